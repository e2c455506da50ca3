// The advanced settings dialogs of a pager alert (alphanumeric, numeric,
// web), their Time Range, and the check of the pager settings a profile
// holds itself.
#include "cartridge/dialogs/PagerSettingsDialogs.h"

#include <gtest/gtest.h>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/ModemSettingsDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Written the way TakeBoxes returns a box, title and text joined by ": ".
constexpr const char* kLengthMessage = "Invalid Configuration: Maximum message length must be between 20 and 220.";

// Gives each test a created owner window and a script of user steps. A dialog runs modally inside
// its Run call, so a test first queues inputs, presses and looks and then makes the call, which
// plays them in order. What the pager holds in the end is checked once the call returns.
class PagerDialogsTest : public qvmtest::DetailPageTest {
protected:
    // The base goes first because owner is created on its host.
    void SetUp() override {
        DetailPageTest::SetUp();
        ASSERT_TRUE(owner.Create(&host, 0));
    }
    // Undoes SetUp in reverse, so owner is gone before the base takes its own part down.
    void TearDown() override {
        owner.Destroy();
        DetailPageTest::TearDown();
    }
    // For steps that run while a Dialog is the newest window, since the result of the cast is
    // dereferenced at once.
    Dialog& Top() { return *dynamic_cast<Dialog*>(ui.Find(ui.Top())); }
    // A step that notes what the newest window shows.
    void Look(std::function<void(Dialog&)> look) {
        // The step keeps a copy of look, but whatever look captures by reference must still exist
        // when the script plays it.
        script.AddCall([this, look](Ui&) { look(Top()); });
    }
    // Fails when queued steps are left over, so a Look that never ran cannot pass unnoticed.
    void ExpectFinished() { EXPECT_TRUE(script.Finished()) << script.error(); }
    // The message boxes shown since the last call, as "title: text".
    std::vector<std::string> TakeBoxes() {
        // The script's list is emptied as well, so each call returns only boxes that are new.
        std::vector<std::string> boxes;
        for (const MessageBoxRequest& box : script.boxes) boxes.push_back(box.title + ": " + box.text);
        script.boxes.clear();
        return boxes;
    }

    Dialog owner{31031, "Pager Alert Profile"};
};

// One run goes through six refused lengths and then a good one, which also shows that a refusal
// leaves the dialog usable.
TEST_F(PagerDialogsTest, AlphaNumericTakesLengthAndPasswordTogetherOnlyOnceTheLengthFits) {
    PagerAlert pager;
    pager.SetAlphaPassword("old secret");
    pager.MaxLength = 150;
    std::string dump;
    // The dump is taken while the edit holds "old secret", so the search at the end would find the
    // password if a description gave it away.
    Look([&](Dialog& d) {
        EXPECT_EQ(d.caption(), "Advanced Alpha-Numeric Pager Settings");
        EXPECT_EQ(d.Text(kMaxLengthEdit), "150");
        EXPECT_TRUE(d.control(kAlphaPasswordEdit)->password);
        dump = d.DescribeText() + d.DescribeJson();
    });
    // Typed once, before the refused lengths; it must outlast them and be stored by the final OK.
    script.AddInput(kAlphaPasswordEdit, "type", "new secret");
    // Each refused length keeps the dialog open and stores nothing, not even
    // the password typed before it.
    for (const char* length : {"19", "221", "", "abc", "-20", "99999999999"}) {
        script.AddInput(kMaxLengthEdit, "set", length);
        script.Press("OK");
        // length is captured by value because the loop variable is gone by the time the script
        // plays; the pager lives through the whole test.
        Look([&, length](Dialog& d) {
            EXPECT_FALSE(d.ended()) << length;
            EXPECT_EQ(d.focus(), kMaxLengthEdit) << length;
            EXPECT_STREQ(pager.GetAlphaPassword(), "old secret") << length;
            EXPECT_EQ(pager.MaxLength, 150) << length;
        });
    }
    // The spin stops at the ends of the range.
    script.AddInput(kMaxLengthEdit, "set", "220");
    script.AddInput(kMaxLengthSpin, "spin", "up");
    Look([](Dialog& d) { EXPECT_EQ(d.Text(kMaxLengthEdit), "220"); });
    script.Press("OK");
    EXPECT_EQ(RunAdvancedAlphaPagerDialog(owner, pager), IDOK);
    ExpectFinished();
    // One box for each of the six refused lengths; the accepted 220 adds none.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>(6, kLengthMessage));
    EXPECT_STREQ(pager.GetAlphaPassword(), "new secret");
    EXPECT_EQ(pager.MaxLength, 220);
    EXPECT_EQ(dump.find("old secret"), std::string::npos) << "the password never leaves the dialog in clear";

    // Cancel keeps what OK took; an emptied password is no password.
    script.AddInput(kMaxLengthEdit, "set", "20");
    script.Press("Cancel");
    EXPECT_EQ(RunAdvancedAlphaPagerDialog(owner, pager), 0);
    EXPECT_EQ(pager.MaxLength, 220);
    script.AddInput(kAlphaPasswordEdit, "type", "");
    script.AddInput(kMaxLengthEdit, "set", "20");
    // At 20 the spin has no room downwards. The OK that follows proves it, since 19 would have
    // been refused.
    script.AddInput(kMaxLengthSpin, "spin", "down");
    script.Press("OK");
    EXPECT_EQ(RunAdvancedAlphaPagerDialog(owner, pager), IDOK);
    ExpectFinished();
    EXPECT_EQ(pager.GetAlphaPassword(), nullptr);
    EXPECT_EQ(pager.MaxLength, 20);
}

TEST_F(PagerDialogsTest, AlphaNumericCustomizeMessageEditsThePagersTemplate) {
    PagerAlert pager;
    const std::string before = pager.MessageFormat.str();
    script.AddInput(kPagerCustomizeButton, "click");
    script.AddInput(kAlertMessageEdit, "set", "%%DESCRIPTION%% down");
    script.Press("Cancel");
    script.AddInput(kPagerCustomizeButton, "click");
    script.AddInput(kAlertMessageEdit, "set", "%%DESCRIPTION%% is down");
    // A press goes to the newest window: this OK closes the message dialog, the next one the
    // pager's dialog.
    script.Press("OK");
    script.Press("OK");
    EXPECT_EQ(RunAdvancedAlphaPagerDialog(owner, pager), IDOK);
    ExpectFinished();
    // Makes sure the next check cannot pass merely because a new pager already starts with this
    // text.
    EXPECT_NE(before, "%%DESCRIPTION%% is down");
    EXPECT_EQ(pager.MessageFormat.str(), "%%DESCRIPTION%% is down");
}

// Plays the same steps against four dialogs, whose Run functions share one signature. The modem
// dialog comes from another header and has to answer to the same button id and keep the same rule.
TEST_F(PagerDialogsTest, TimeRangeOfEveryDialogKeepsItsOkEvenWhenTheDialogIsCancelled) {
    struct Case {
        const char* name;
        int (*run)(Dialog&, PagerAlert&);
    } cases[] = {
        {"alphanumeric", RunAdvancedAlphaPagerDialog},
        {"numeric", RunAdvancedNumericPagerDialog},
        {"web", RunAdvancedWebPagerDialog},
        {"modem", RunModemSettingsDialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagerAlert pager;
        // Cancel in the schedule: unchanged.
        script.AddInput(kPagerTimeRangeButton, "click");
        // Grid positions are "day hour", with Monday as day 1. The drag takes in both ends, so it
        // covers the hours 9 to 17.
        script.AddInput(0, "grid-press", "1 9");
        script.AddInput(0, "grid-release", "1 17");
        script.Press("Cancel");
        // OK in the schedule, Cancel in the dialog: Monday 9 to 17 stays off.
        script.AddInput(kPagerTimeRangeButton, "click");
        script.AddInput(0, "grid-press", "1 9");
        script.AddInput(0, "grid-release", "1 17");
        script.Press("OK");
        Look([&](Dialog& d) { EXPECT_FALSE(d.ended()) << "back in the pager's dialog"; });
        script.Press("Cancel");
        // The result is 0 although the schedule has changed, because it speaks only of the
        // dialog's own OK.
        EXPECT_EQ(c.run(owner, pager), 0);
        ExpectFinished();
        // Hours 8 and 18 on Monday and hour 12 on Tuesday show that the drag reached no further
        // than its two ends.
        EXPECT_TRUE(pager.TimeRange.contains(1, 8));
        EXPECT_FALSE(pager.TimeRange.contains(1, 9));
        EXPECT_FALSE(pager.TimeRange.contains(1, 17));
        EXPECT_TRUE(pager.TimeRange.contains(1, 18));
        EXPECT_TRUE(pager.TimeRange.contains(2, 12));
    }
}

// A wrong code in either edit must leave both stored codes as they were, so both are compared
// after each refusal.
TEST_F(PagerDialogsTest, NumericStoresBothCodesOnlyWhenBothCanBeKeyed) {
    PagerAlert pager;
    // The codes a new PagerAlert starts with, which the refusals below must leave in place.
    Look([](Dialog& d) {
        EXPECT_EQ(d.caption(), "Advanced Numeric Pager Settings");
        EXPECT_EQ(d.Text(kDownCodeEdit), "0000");
        EXPECT_EQ(d.Text(kReactivatedCodeEdit), "9999");
    });
    // What is typed into the two edits, which edit must then have the focus, and the text of the
    // box. Where the down code is good and the other is not, the good one must not be stored
    // alone.
    struct Refused {
        const char* down;
        const char* up;
        int focus;
        const char* box;
    } refused[] = {
        {"", "1", kDownCodeEdit, "You must enter a numeric code."},
        {"911", "", kReactivatedCodeEdit, "You must enter a numeric code."},
        {"91a", "1", kDownCodeEdit, "A numeric code may hold only the digits 0 to 9, \"*\", \"#\" and \",\"."},
        {"911", "1 2", kReactivatedCodeEdit, "A numeric code may hold only the digits 0 to 9, \"*\", \"#\" and \",\"."},
    };
    for (const Refused& r : refused) {
        script.AddInput(kDownCodeEdit, "type", r.down);
        script.AddInput(kReactivatedCodeEdit, "type", r.up);
        script.Press("OK");
        // r can be captured by reference because it refers to an element of the array, which
        // outlives the Run call below.
        Look([&pager, &r](Dialog& d) {
            EXPECT_EQ(d.focus(), r.focus) << r.down << "|" << r.up;
            EXPECT_EQ(pager.GetDownID(), "0000");
            EXPECT_EQ(pager.GetActiveID(), "9999");
        });
    }
    // Between them the two codes use digits, "*", "#" and ",", so each permitted kind of character
    // is accepted once.
    script.AddInput(kDownCodeEdit, "type", "911*1");
    script.AddInput(kReactivatedCodeEdit, "type", "#0,1");
    script.Press("OK");
    EXPECT_EQ(RunAdvancedNumericPagerDialog(owner, pager), IDOK);
    ExpectFinished();
    std::vector<std::string> expected;
    // One box per refused press, in the order of the table: the check stops at the first bad code.
    for (const Refused& r : refused) expected.push_back(std::string("Invalid Configuration: ") + r.box);
    EXPECT_EQ(TakeBoxes(), expected);
    EXPECT_EQ(pager.GetDownID(), "911*1");
    EXPECT_EQ(pager.GetActiveID(), "#0,1");

    // "1" would be a valid code, so only Cancel keeps it out of the pager.
    script.AddInput(kDownCodeEdit, "type", "1");
    script.Press("Cancel");
    EXPECT_EQ(RunAdvancedNumericPagerDialog(owner, pager), 0);
    EXPECT_EQ(pager.GetDownID(), "911*1");
}

// Tests the text functions alone, without a dialog.
TEST(WebPagerTemplate, ArgumentFieldsAreFoundAndRewrittenAsDeliveryReadsThem) {
    EXPECT_EQ(SplitWebPageUrl("CUSTOM/http://h/p?a=%arg:A=1%").service, "CUSTOM");
    EXPECT_EQ(SplitWebPageUrl("CUSTOM/http://h/p?a=%arg:A=1%").request, "http://h/p?a=%arg:A=1%");
    EXPECT_EQ(SplitWebPageUrl("Skytel").service, "Skytel");
    EXPECT_EQ(SplitWebPageUrl("Skytel").request, "Skytel");
    EXPECT_EQ(SplitWebPageUrl("/").service, "");
    EXPECT_EQ(SplitWebPageUrl("/").request, "");

    // In the first case only the first "=" divides, so Key holds "x=y". In the second the value of
    // Empty is empty: its closing "%" is at 11 and the next field starts right after it, at 12.
    struct Case {
        const char* request;
        const char* fields;  // "name=value;" each
    } cases[] = {
        {"http://h/?a=%arg:User=me%&b=%arg:Key=x=y%", "User=me;Key=x=y;"},
        {"%arg:Empty=%%arg:B=2%", "Empty=;B=2;"},
        {"%arg:NoEquals%%arg:C=3%", "C=3;"},  // a token without "=" is no field
        {"%id%&%msg%&%arg:Open=1", ""},        // unclosed
        {"no fields at all", ""},
    };
    // The fields are joined into one text, so a single comparison covers their number, order,
    // names and values.
    for (const Case& c : cases) {
        std::string fields;
        for (const WebPagerArgument& a : WebPagerArguments(c.request)) fields += a.name + "=" + a.value + ";";
        EXPECT_EQ(fields, c.fields) << c.request;
    }
    // Two fields are called A; only the first changes, and the text between the fields stays.
    EXPECT_EQ(SetWebPagerArgument("x%arg:A=1%y%arg:B=2%z%arg:A=3%", "A", "new"), "x%arg:A=new%y%arg:B=2%z%arg:A=3%");
    EXPECT_EQ(SetWebPagerArgument("x%arg:A=1%y", "Missing", "v"), "x%arg:A=1%y");
    // An empty value keeps the "=" and both "%", so the field can be found and filled again.
    EXPECT_EQ(SetWebPagerArgument("%arg:A=1%", "A", ""), "%arg:A=%");
}

// The texts of the argument rows the dialog shows, as "label=value;".
std::string ShownRows(Dialog& d) {
    std::string rows;
    // Goes over all seven rows, one more than may be shown, so a seventh row that came into view
    // would turn up in the result.
    for (int row = 0; row < 7; ++row) {
        const Control* label = d.control(kArgumentLabels[row]);
        const Control* edit = d.control(kArgumentEdits[row]);
        // A row's label and edit must appear together, and a visible control must also be enabled.
        EXPECT_EQ(label->visible, edit->visible);
        EXPECT_EQ(label->visible, label->enabled);
        EXPECT_EQ(edit->visible, edit->enabled);
        if (label->visible) rows += label->text + "=" + edit->text + ";";
    }
    return rows;
}

TEST_F(PagerDialogsTest, WebShowsTheServiceAndUpToSixArgumentRows) {
    struct Case {
        const char* url;
        const char* service;
        const char* request;
        // True for one case, "Custom..."; "CUSTOM" and "custom" show that the start of the name is
        // matched with case.
        bool editable;
        // The last case has eight fields, A to H, but six rows; G and H appear only in the request
        // text.
        const char* rows;
    } cases[] = {
        {"send?to=%id%&u=%arg:U=1%", "send?to=%id%&u=%arg:U=1%", "send?to=%id%&u=%arg:U=1%", false, "U=1;"},
        {"Skytel", "Skytel", "Skytel", false, ""},
        {"CUSTOM/http://h/s?pin=%id%", "CUSTOM", "http://h/s?pin=%id%", false, ""},
        {"custom/http://h/s", "custom", "http://h/s", false, ""},
        {"Custom.../http://h/s?u=%arg:User=me%", "Custom...", "http://h/s?u=%arg:User=me%", true, "User=me;"},
        {"Net/http://h/s?a=%arg:A=1%&b=%arg:B=2%&c=%arg:C=3%", "Net", "http://h/s?a=%arg:A=1%&b=%arg:B=2%&c=%arg:C=3%",
         false, "A=1;B=2;C=3;"},
        {"Net/%arg:A=1%%arg:B=2%%arg:C=3%%arg:D=4%%arg:E=5%%arg:F=6%%arg:G=7%%arg:H=8%", "Net",
         "%arg:A=1%%arg:B=2%%arg:C=3%%arg:D=4%%arg:E=5%%arg:F=6%%arg:G=7%%arg:H=8%", false,
         "A=1;B=2;C=3;D=4;E=5;F=6;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        PagerAlert pager;
        pager.WebPageUrl = c.url;
        Look([&c](Dialog& d) {
            EXPECT_EQ(d.caption(), "Advanced Web Pager Settings");
            EXPECT_EQ(d.Text(kWebServiceNameEdit), c.service);
            EXPECT_TRUE(d.control(kWebServiceNameEdit)->readOnly);
            EXPECT_EQ(d.Text(kWebTemplateEdit), c.request);
            EXPECT_EQ(d.control(kWebTemplateEdit)->readOnly, !c.editable);
            EXPECT_EQ(ShownRows(d), c.rows);
        });
        script.Press("Cancel");
        EXPECT_EQ(RunAdvancedWebPagerDialog(owner, pager), 0);
        ExpectFinished();
        // Opening and cancelling must leave even a url without "/" alone, although OK would store
        // it with one.
        EXPECT_EQ(pager.WebPageUrl, c.url);
    }
}

TEST_F(PagerDialogsTest, WebOkRewritesExactlyTheShownFieldsAndKeepsTheTextAroundThem) {
    struct Case {
        const char* url;
        std::vector<std::string> values;  // typed into rows 1..
        // In the second case G and H have no row and keep 7 and 8. "Plain" has no "/" and counts
        // as both service and request, which is why OK stores "Plain/Plain".
        const char* stored;
    } cases[] = {
        {"Net/http://h/s?a=%arg:A=1%&b=%arg:B=2%&c=%arg:C=3%&m=%msg%",
         {"x", "", "z z"},
         "Net/http://h/s?a=%arg:A=x%&b=%arg:B=%&c=%arg:C=z z%&m=%msg%"},
        {"Net/%arg:A=1%-%arg:B=2%-%arg:C=3%-%arg:D=4%-%arg:E=5%-%arg:F=6%-%arg:G=7%-%arg:H=8%",
         {"a", "b", "c", "d", "e", "f"},
         "Net/%arg:A=a%-%arg:B=b%-%arg:C=c%-%arg:D=d%-%arg:E=e%-%arg:F=f%-%arg:G=7%-%arg:H=8%"},
        // Two fields of one name: each row keeps to its own.
        {"Net/%arg:Id=1%&%arg:Id=2%", {"first", "second"}, "Net/%arg:Id=first%&%arg:Id=second%"},
        {"Plain", {}, "Plain/Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        PagerAlert pager;
        pager.WebPageUrl = c.url;
        for (size_t row = 0; row < c.values.size(); ++row)
            script.AddInput(kArgumentEdits[row], "type", c.values[row]);
        script.Press("OK");
        EXPECT_EQ(RunAdvancedWebPagerDialog(owner, pager), IDOK);
        ExpectFinished();
        EXPECT_EQ(pager.WebPageUrl, c.stored);
    }

    // A custom service's request is typed; its rows are those it opened with.
    PagerAlert pager;
    // The row gets its label User from this url. On OK its value "you" goes into the field of that
    // name in the newly typed template, in place of "me".
    pager.WebPageUrl = "Custom.../http://old/?u=%arg:User=me%";
    script.AddInput(kWebTemplateEdit, "type", "http://new/?user=%arg:User=me%&k=1");
    script.AddInput(kArgumentEdits[0], "type", "you");
    script.Press("OK");
    EXPECT_EQ(RunAdvancedWebPagerDialog(owner, pager), IDOK);
    ExpectFinished();
    EXPECT_EQ(pager.WebPageUrl, "Custom.../http://new/?user=%arg:User=you%&k=1");
    // The list was not emptied before, so this covers every run of the test: no OK above may have
    // raised a box.
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PagerDialogsTest, WebRefusesWhatWouldSpoilTheStoredTemplate) {
    const std::string url = "Custom.../http://h/s?a=%arg:A=1%";
    struct Case {
        // The edit that is typed into; after the refusal it must also have the focus.
        int control;
        std::string typed;
        // The last case is one character over the limit: "Custom..." has 9, the "/" 1 and the
        // request 12 + 490 = 502, together 512. The request alone would fit, so it is the sum that
        // is refused.
        const char* box;
    } cases[] = {
        {kArgumentEdits[0], "50%", "The value of A may not hold \"%\" or control characters."},
        {kWebTemplateEdit, "http://h/\r\nX: y", "The request string must be one line without control characters."},
        {kWebTemplateEdit, "http://h/?q=" + std::string(490, 'q'),
         "The service name and request string must not be longer than 511 characters together."},
    };
    for (const Case& c : cases) {
        // Shortened because one of the typed texts has 502 characters.
        SCOPED_TRACE(c.typed.substr(0, 20));
        PagerAlert pager;
        pager.WebPageUrl = url;
        script.AddInput(c.control, "type", c.typed);
        script.Press("OK");
        Look([&c](Dialog& d) {
            EXPECT_FALSE(d.ended());
            EXPECT_EQ(d.focus(), c.control);
        });
        // The refused dialog is still open and the Run call waits for it, so the script has to
        // close it.
        script.Press("Cancel");
        EXPECT_EQ(RunAdvancedWebPagerDialog(owner, pager), 0);
        ExpectFinished();
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{std::string("Invalid Configuration: ") + c.box});
        EXPECT_EQ(pager.WebPageUrl, url);
    }
}

TEST_F(PagerDialogsTest, TheProfilesOwnPagerNeedsAnIdWhenAlphanumericAndANumberByModem) {
    // The first case lacks both id and number and passes only because paging is off. With paging
    // on and both missing, an alphanumeric pager is refused for its id and a numeric one for its
    // number.
    struct Case {
        bool on, numeric, modem;
        const char* id;
        const char* number;
        const char* box;  // null: accepted
        int focus;
    } cases[] = {
        {false, false, true, "", "", nullptr, 0},
        {true, false, false, "", "555", "You must enter a pager id number.", 1168},
        {true, false, true, "", "", "You must enter a pager id number.", 1168},
        {true, false, true, "42", "", "You must enter a phone number.", 1063},
        {true, true, true, "", "", "You must enter a phone number.", 1063},
        {true, true, false, "", "", nullptr, 0},
        {true, false, false, "42", "", nullptr, 0},
        {true, true, true, "", "555", nullptr, 0},
    };
    // A plain dialog with the two edits that can receive the focus. Their ids are written as
    // numbers because the constants for them are local to the implementation.
    Dialog window(1, "Pager Alert");
    window.Add(1168, ControlKind::Edit);
    window.Add(1063, ControlKind::Edit);
    ASSERT_TRUE(window.Create(&host, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.on) + std::to_string(c.numeric) + std::to_string(c.modem) + c.id + "|" + c.number);
        AlertConfig config;
        config.SetPagerEnabled(c.on);
        PagerAlert& pager = *config.GetPagerAlert();
        c.numeric ? pager.SetNumeric() : pager.SetAlphaNumeric();
        c.modem ? pager.SetModemDelivery() : pager.SetWebDelivery();
        pager.SetPagerID(c.id);
        pager.SetNumber(c.number);
        // The verdict must be the same in both modes, as the mode only picks the page passed on
        // with a refusal.
        for (int mode : {kEditMode, kWizardMode}) {
            EXPECT_EQ(ValidatePagerAlertSettings(window, config, mode), c.box == nullptr);
            if (!c.box) {
                EXPECT_TRUE(TakeBoxes().empty());
                continue;
            }
            EXPECT_EQ(TakeBoxes(), std::vector<std::string>{std::string(kInvalidProfileData) + ": " + c.box});
            EXPECT_EQ(window.focus(), c.focus);
        }
    }
}

// Reaches the check from outside, through EditProfile, with OK pressed before the pager page has
// been opened.
TEST_F(PagerDialogsTest, TheEditSheetStopsOnThePagerPageForAnUnvisitedNumericModemPagerWithoutANumber) {
    // The sample is copied before Reattach, so that the file is in place when the cartridge is
    // asked for its profile.
    qvtest::WriteFile(Dat("lert0000.amp"), qvtest::ReadFile(qvtest::SourceDir() + "/examples/monitor/lert0000.amp"));
    Reattach();
    AlertCartridge* cartridge = TheCartridge();
    auto edited = cartridge->FindProfileByFile(Dat("lert0000.amp"));
    ASSERT_TRUE(edited);
    AlertConfig& config = *edited->GetAlertConfig();
    // A numeric pager needs no id, so the empty phone number is the one pager setting left to
    // refuse.
    config.SetPagerEnabled(true);
    config.GetPagerAlert()->SetNumeric();
    config.GetPagerAlert()->SetModemDelivery();
    config.GetPagerAlert()->SetNumber("");
    PROFILE record{};
    edited->FillHostRecord(&record);
    // Not the index of a page, so the last check fails if the step that sets it never runs.
    int pageAfter = -1;
    script.Press("OK");
    // Reads the current page while the sheet is still open after the refused OK; the Cancel after
    // it closes the sheet and lets EditProfile return.
    script.AddCall([&](Ui& u) { pageAfter = dynamic_cast<PropertySheet*>(u.Find(u.Top()))->current(); });
    script.Press("Cancel");
    cartridge->EditProfile(&owner, &record, nullptr);
    ExpectFinished();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{std::string(kInvalidProfileData) + ": You must enter a phone number."});
    EXPECT_EQ(pageAfter, kEditPager);
}

}  // namespace
