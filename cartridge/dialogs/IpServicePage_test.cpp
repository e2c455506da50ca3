/*
 * Tests the IP service page and the SNMP Get page on their own, then the IP page inside the wizard
 * and the edit sheet. The page tests create a dialog over the fixture's profile, send the sheet
 * notifications themselves, then save, validate and compare the stored settings with the recorded
 * refusals. The wizard tests swap the recorder for a script of user steps, queued before the modal
 * window runs.
 */
#include "cartridge/dialogs/IpServicePage.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/ProfileSheets.h"
#include "cartridge/dialogs/SnmpGetPage.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {
namespace ip_service_page_test {

using namespace qv::ui;
using namespace qvm;

// Keeps each message box request and gives its default answer at once, so a refusal never makes a
// test wait for a user.
class BoxRecorder : public Presenter {
public:
    int MessageBox(Ui&, const MessageBoxRequest& request) override {
        boxes.push_back(request);
        return request.DefaultAnswer();
    }
    std::vector<MessageBoxRequest> boxes;
};

// The pages shown on their own (no sheet), their message boxes recorded. The
// protocol table has two protocols of the test's own after the examples:
// FIXED (port 4000, not to be changed, no validation) and OPENPORT (port
// 5000 that may be changed, no validation).
class IpPagesTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        // The last three fields are the port, whether it may be changed and whether validation is
        // offered, so 5000;1;0 is an open port without validation. The lines must be in the file
        // before Attach, or the tests would not find the two protocols.
        qvtest::WriteFile(Cartridge("rivid.ini"), qvtest::ReadFile(Cartridge("rivid.ini")) +
                                                      "FIXED=Fixed port;Help.;4000;0;0\r\n"
                                                      "OPENPORT=Open port;Help.;5000;1;0\r\n");
        Attach();
        ui.SetPresenter(&boxes);
    }
    // The procedure runs first because it adds the controls and handlers that creation then uses.
    // The page is filled but not activated; a test that needs the activated state sends
    // PSN_SETACTIVE itself.
    std::unique_ptr<Dialog> Show(int resource, void (*proc)(Dialog&)) {
        auto page = std::make_unique<Dialog>(resource, "");
        proc(*page);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&profile)));
        return page;
    }
    // The one box shown since the last call: its text, or "" for none.
    std::string Refusal(Dialog& page, int* focus = nullptr) {
        // The focus is reported even when no box was shown, so callers compare it only after a
        // refusal.
        if (focus) *focus = page.focus();
        if (boxes.boxes.empty()) return "";
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes.back().title, "Invalid Profile Data");
        std::string text = boxes.boxes.back().text;
        // Emptied so that the next call sees its own box alone; two boxes for one validation would
        // fail the count above.
        boxes.boxes.clear();
        return text;
    }

    // The order matters: ui is built on loop and host on ui, and members are constructed in the
    // order of their declaration.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    BoxRecorder boxes;
    Window host{ui};
    MonitorProfile profile;
};

// Runs one path for three kinds of protocol: nothing to choose, port only, and port with
// validation.
TEST_F(IpPagesTest, AFixedPortAndNoValidationHideTheirControlsAndStoreTheProtocolsValues) {
    struct Case {
        const char* protocol;
        bool portShown, validationShown;
        const char* portText;  // what the port edit shows
        int32_t storedPort;
        int32_t storedAdvanced;
    } cases[] = {
        {"FIXED", false, false, "4000", 4000, 0},
        {"OPENPORT", true, false, "5000", 5000, 0},
        {"HTTP", true, true, "80", 80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        profile.GetSettings()->SetType(GetProtocolType(c.protocol));
        // Port 0 makes the page show the protocol's default. IPAdvanced starts at 1 for all three
        // cases, so a stored 0 can only come from the protocol not offering validation.
        profile.GetSettings()->SetPort(0);
        profile.GetSettings()->IPAdvanced = 1;
        auto page = Show(kIpServiceDialog, IpServicePageDlgProc);
        // The box is ticked from the settings at creation, before activation decides whether it is
        // seen.
        EXPECT_EQ(page->Check(kValidationCheck), 1);
        page->Notify(0, PSN_SETACTIVE);
        EXPECT_EQ(page->Text(kSubjectGroup), std::string(c.protocol) + " Monitor");
        EXPECT_EQ(page->control(kPortEdit)->visible, c.portShown);
        EXPECT_EQ(page->control(kPortLabel)->visible, c.portShown);
        EXPECT_EQ(page->control(kValidationCheck)->visible, c.validationShown);
        EXPECT_EQ(page->Text(kPortEdit), c.portText);
        // The hidden edit's text never counts.
        if (!c.portShown) page->SetText(kPortEdit, "1234");
        page->SetText(kHostEdit, "server.example.com");
        SaveIpServicePage(*page, profile);
        EXPECT_EQ(profile.GetSettings()->GetHostName(), "server.example.com");
        EXPECT_EQ(profile.GetSettings()->GetPort(), c.storedPort);
        EXPECT_EQ(profile.GetSettings()->IPAdvanced, c.storedAdvanced);
        EXPECT_TRUE(ValidateIpServicePage(*page, profile));
        page->Destroy();
    }
}

TEST_F(IpPagesTest, IpServiceValidationRefusesAMissingHostThenAPortOutside1To65535) {
    profile.GetSettings()->SetType(GetProtocolType("HTTP"));
    auto page = Show(kIpServiceDialog, IpServicePageDlgProc);
    page->Notify(0, PSN_SETACTIVE);
    // The ports stand on both sides of each limit: 0 and 65536 are refused, 1 and 65535 pass.
    // Empty port text is stored as 0 and so gets the same refusal.
    struct Case {
        const char* host;
        const char* port;
        const char* refusal;  // "" passes
        int focus;
    } cases[] = {
        {"", "80", "You must enter a host name.", kHostEdit},
        {"web", "0", "You must enter a port number.", kPortEdit},
        {"web", "65536", "You must enter a port number.", kPortEdit},
        {"web", "", "You must enter a port number.", kPortEdit},
        {"web", "1", "", 0},
        {"web", "65535", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        // Clears the focus left by the case before, which could otherwise make a refusal that
        // moves nothing look right.
        page->SetFocus(0);
        page->SetText(kHostEdit, c.host);
        page->SetText(kPortEdit, c.port);
        // The validator looks at the profile, so the typed texts have to be saved first.
        SaveIpServicePage(*page, profile);
        int focus = 0;
        // An empty expected refusal means the validator must answer true.
        EXPECT_EQ(ValidateIpServicePage(*page, profile), *c.refusal == 0);
        EXPECT_EQ(Refusal(*page, &focus), c.refusal);
        if (*c.refusal) {
            EXPECT_EQ(focus, c.focus);
        }
    }
}

TEST_F(IpPagesTest, BackStoresTheTypedPortButNotTheHostAndTheNextVisitShowsIt) {
    profile.GetSettings()->SetType(GetProtocolType("FTP"));
    profile.GetSettings()->SetHostName("old-host");
    auto page = Show(kIpServiceDialog, IpServicePageDlgProc);
    page->Notify(0, PSN_SETACTIVE);
    EXPECT_EQ(page->Text(kPortEdit), "21");
    // ApplyInput types as a user would; an empty answer means the input was accepted.
    ASSERT_EQ(page->ApplyInput(Input{kHostEdit, "type", "new-host"}), "");
    ASSERT_EQ(page->ApplyInput(Input{kPortEdit, "type", "2121"}), "");
    EXPECT_EQ(page->Notify(0, PSN_WIZBACK), 2);
    EXPECT_EQ(profile.GetSettings()->GetPort(), 2121);
    EXPECT_EQ(profile.GetSettings()->GetHostName(), "old-host");
    // Going back leaves the controls as they were, so the typed host is still in the edit although
    // it was not stored.
    EXPECT_EQ(page->Text(kHostEdit), "new-host");
    // The 9 is put there to be overwritten: seeing 2121 again proves that activation reads the
    // stored port.
    page->SetText(kPortEdit, "9");
    page->Notify(0, PSN_SETACTIVE);
    EXPECT_EQ(page->Text(kPortEdit), "2121");
}

// The wizard as a person works it, from the General page.
class IpWizardTest : public IpPagesTest {
protected:
    // The base set-up installs the box recorder, so the script has to be set after it to take its
    // place. Boxes then go to the script, and Refusal has nothing to report.
    void SetUp() override {
        IpPagesTest::SetUp();
        ui.SetPresenter(&script);
    }
    // Gives null when the top window is not a property sheet.
    PropertySheet* TopSheet() { return dynamic_cast<PropertySheet*>(ui.Find(ui.Top())); }
    ScriptPresenter script;
};

TEST_F(IpWizardTest, AnotherProtocolChosenAfterBackShowsItsTitleAndDefaultPort) {
    struct Seen {
        std::string title, port;
        bool validation = false;
    };
    std::vector<Seen> seen;
    // Copies what the page shows at that moment, because the same page is activated again later
    // with other values. The lambda returns nothing, as the ASSERT macros require.
    auto look = [&](Ui&) {
        PropertySheet* sheet = TopSheet();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->current(), 4);
        Dialog* page = sheet->page(4);
        seen.push_back({page->Text(kSubjectGroup), page->Text(kPortEdit), page->control(kValidationCheck)->visible});
    };
    profile.StartSheet(kWizardMode);
    script.AddInput(kDescriptionEdit, "type", "Files");
    script.AddInput(kTypeList, "select", "FTP\t - File Transfer Protocol");
    script.Press("Next");
    script.AddCall(look);
    // Back stores FTP's port 21 in the profile. Gopher must still show 70, so the port of the
    // earlier type may not survive the change of type.
    script.Press("Back");
    script.AddInput(kTypeList, "select", "Gopher\t - Gopher");
    script.Press("Next");
    script.AddCall(look);
    // Without a host the following Next would be refused and the audio page never reached.
    script.AddInput(kHostEdit, "type", "127.0.0.1");
    script.Press("Next");
    script.AddCall([&](Ui&) { EXPECT_EQ(TopSheet()->current(), kWizardAudio); });
    script.Press("Cancel");
    // The script is complete by now, since Run is modal and works through it before returning.
    auto wizard = BuildWizard(&profile);
    wizard->Run(&host);
    EXPECT_TRUE(script.Finished()) << script.error();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "FTP Monitor");
    EXPECT_EQ(seen[0].port, "21");
    EXPECT_TRUE(seen[0].validation);
    EXPECT_EQ(seen[1].title, "Gopher Monitor");
    EXPECT_EQ(seen[1].port, "70");
    EXPECT_FALSE(seen[1].validation);
    // The values saved by the last Next are still in this profile after Cancel.
    EXPECT_EQ(profile.GetSettings()->GetPort(), 70);
    EXPECT_EQ(profile.GetSettings()->IPAdvanced, 0);
}

TEST_F(IpWizardTest, OkAfterATypeChangeStopsOnTheTypePageWithTheHostMessage) {
    // The sample profile has to be in the data folder before the cartridge attaches again, or the
    // lookup by file name would find nothing.
    qvtest::WriteFile(Dat("lert0000.amp"), qvtest::ReadFile(qvtest::SourceDir() + "/examples/monitor/lert0000.amp"));
    Reattach();
    AlertCartridge* cartridge = TheCartridge();
    auto edited = cartridge->FindProfileByFile(Dat("lert0000.amp"));
    ASSERT_TRUE(edited);
    PROFILE record{};
    edited->FillHostRecord(&record);
    // A page number that no sheet has, so the last check fails if the script never reaches the
    // call that sets it.
    int pageAfter = -1;
    script.AddInput(kTypeList, "select", "HTTP\t - Hypertext Transfer Protocol");
    // The type page is not visited in this script, yet OK checks its stored host, which is empty
    // after the change to HTTP. The expected box is queued before the press because it appears
    // while OK is being handled.
    script.ExpectMessageBox("Invalid Profile Data", "You must enter a host name.", IDOK);
    script.Press("OK");
    script.AddCall([&](Ui&) { pageAfter = TopSheet()->current(); });
    script.Press("Cancel");
    cartridge->EditProfile(&host, &record, nullptr);
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(pageAfter, kEditTypePage);
}

// Each step adds one value to those before it, so every new refusal shows both that the earlier
// field is now accepted and which field is checked next.
TEST_F(IpPagesTest, SnmpGetValidationGoesHostCommunityOidValueThenComparison) {
    MonitorSettings& s = *profile.GetSettings();
    s.SetType(kSnmpGet);
    auto page = Show(kSnmpGetDialog, SnmpGetPageDlgProc);
    // The steps write to the settings directly and nothing is saved from the page, since a save
    // would replace them with the contents of the controls.
    struct Step {
        std::function<void()> fill;
        const char* refusal;
        int focus;
    } steps[] = {
        {[&] {}, "You must enter a host name.", kHostEdit},
        {[&] { s.SetHostName("agent"); }, "You must enter a community name.", kCommunityEdit},
        {[&] { s.HostDesc = "watchers"; }, "You must enter a valid OID.", kOidEdit},
        {[&] { s.SetHostPath("1.3.6.1.2.1.1.5.0"); }, "You must enter a valid Value", kCompareValueEdit},
        {[&] { s.SNMPComparator = "web"; }, "You must enter a valid comparison", kOperatorList},
        {[&] { s.SNMPCompareId = -1; }, "You must enter a valid comparison", kOperatorList},
        {[&] { s.SNMPCompareId = 6; }, "You must enter a valid comparison", kOperatorList},
        {[&] { s.SNMPCompareId = kSnmpContains; }, "", 0},
    };
    // Comparison 0 is not accepted, which keeps the comparison refusal waiting until the host,
    // community, OID and value are filled in. The steps then try -1 and 6 before a valid code.
    s.SNMPCompareId = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].fill();
        page->SetFocus(0);
        int focus = 0;
        EXPECT_EQ(ValidateSnmpGetPage(*page, profile), *steps[i].refusal == 0);
        EXPECT_EQ(Refusal(*page, &focus), steps[i].refusal);
        if (*steps[i].refusal) {
            EXPECT_EQ(focus, steps[i].focus);
        }
    }
}

TEST_F(IpPagesTest, SnmpGetShowsTheSortedOperatorsAndNoRowForAStoredCodeItLacks) {
    MonitorSettings& s = *profile.GetSettings();
    s.SetType(kSnmpGet);
    // Code 0 is shown as "Equals" and comes back from the save as 1, while 2 and 5 keep their
    // number. Codes 9 and -1 match no row, so both are saved as -1.
    struct Case {
        int32_t stored;
        const char* shown;  // "" for no row
    } cases[] = {{0, "Equals"}, {2, "Does not Equal"}, {5, "Contains substring"}, {9, ""}, {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        s.SNMPCompareId = c.stored;
        auto page = Show(kSnmpGetDialog, SnmpGetPageDlgProc);
        std::vector<std::string> rows;
        for (const ListItem& item : page->itemList(kOperatorList)->items()) rows.push_back(item.text);
        EXPECT_EQ(rows, (std::vector<std::string>{"Contains substring", "Does not Equal", "Equals", "is Greater than",
                                                  "is Less than"}));
        EXPECT_EQ(page->Text(kOperatorList), c.shown);
        SaveSnmpGetPage(*page, profile);
        // Saved as shown: a row's code, or -1, which the validator refuses.
        EXPECT_EQ(s.SNMPCompareId, *c.shown ? (c.stored == 0 ? 1 : c.stored) : -1);
        page->Destroy();
    }
}

TEST_F(IpPagesTest, SnmpGetCommunityDefaultsFromTheCartridgeIniAndIsStoredEnciphered) {
    MonitorSettings& s = *profile.GetSettings();
    s.SetType(kSnmpGet);
    auto page = Show(kSnmpGetDialog, SnmpGetPageDlgProc);
    EXPECT_EQ(page->Text(kCommunityEdit), "public");
    page->Destroy();
    // The page is built again after this write, because the default community is put into the edit
    // when the page is created.
    qv::ini::Write(TheCartridge()->GetIniPath(), "SNMP", "DefaultCommunity", "watchers");
    page = Show(kSnmpGetDialog, SnmpGetPageDlgProc);
    EXPECT_EQ(page->Text(kCommunityEdit), "watchers");
    // A text past the edit's limit (set by code) is cut to the stored field.
    page->SetText(kCompareValueEdit, std::string(300, 'v'));
    page->SetText(kHostEdit, "agent");
    page->SetText(kOidEdit, "1.3.6.1.2.1.1.5.0");
    SaveSnmpGetPage(*page, profile);
    EXPECT_EQ(s.GetHostDesc(), "watchers");
    // Of the 300 characters set above, the first 255 are kept.
    EXPECT_EQ(s.SNMPComparator, std::string(255, 'v'));
    // The operator list was never touched, so a new profile is saved with "Equals".
    EXPECT_EQ(s.SNMPCompareId, kSnmpEquals);
    const std::string file = Dat("snmp.amp");
    ASSERT_TRUE(s.Write(file));
    // Reads the raw text of the file, past the settings class. Finding "qv1:" at offset 0 shows
    // that the community was not written as typed, and loading the file again must give back the
    // plain word.
    const std::string stored = qv::ini::Read(file, "Monitor", "HostDesc").value_or("");
    EXPECT_EQ(stored.rfind("qv1:", 0), 0u) << stored;
    MonitorSettings back(file);
    EXPECT_EQ(back.GetHostDesc(), "watchers");
}

}  // namespace ip_service_page_test
}  // namespace
