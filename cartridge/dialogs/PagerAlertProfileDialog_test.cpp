// The Pager Alert Profile dialog on a named profile: the web paging
// services offered by pager type, the service "CUSTOM", the enabling of the
// controls, what OK stores and refuses, and Test.
#include "cartridge/dialogs/PagerAlertProfileDialog.h"

#include <gtest/gtest.h>

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/dialogs/AlertProfileDialogTestFixture.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PagerSettingsDialogs.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "platform/ini/Ini.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// The two Beacon templates differ, so a WebPageUrl shows which section its template was read from.
constexpr const char* kAcme = "http://acme.example/page?id=%id%&msg=%msg%";
constexpr const char* kBeaconAlpha = "http://beacon.example/send?to=%id%&text=%msg%";
constexpr const char* kBeaconNumeric = "http://beacon.example/num?to=%id%&code=%msg%";
// Has two named arguments with default values, Server and Page; the test of the advanced buttons
// replaces the first value.
constexpr const char* kCustomTemplate = "http://%arg:Server=localhost%%arg:Page=/page%?id=%id%&msg=%msg%";

class PagerAlertProfileDialogTest
    : public qvmtest::AlertProfileDialogTest<kPagerAlertProfileDialog, PagerAlertProfileDlgProc> {
protected:
    // The numeric section has no Acme, so changing the type while Acme is chosen forces the
    // fallback to another service. An ASSERT that fails here leaves only this helper, and the test
    // goes on.
    void WriteServices() {
        const std::string ini = TheCartridge()->GetIniPath();
        ASSERT_TRUE(qv::ini::WriteSection(ini, kAlphaWebServices,
                                          {std::string("Acme=") + kAcme, std::string("Beacon=") + kBeaconAlpha,
                                           std::string("CUSTOM=") + kCustomTemplate}));
        ASSERT_TRUE(qv::ini::WriteSection(ini, kNumericWebServices,
                                          {std::string("Beacon=") + kBeaconNumeric,
                                           std::string("CUSTOM=") + kCustomTemplate}));
    }
    static std::vector<std::string> Services(Dialog& dialog) {
        std::vector<std::string> rows;
        for (const auto& item : dialog.control(kWebServiceList)->items.items()) rows.push_back(item.text);
        return rows;
    }
    // Answers "(none)" for a list without a selection, so a comparison fails with a readable text
    // and no row is read at index -1.
    static std::string Chosen(Dialog& dialog) {
        const ItemList& items = dialog.control(kWebServiceList)->items;
        return items.selected() < 0 ? "(none)" : items.items()[static_cast<size_t>(items.selected())].text;
    }
    // The pager of the profile under edit. The dialog works on it in place, so the tests set it up
    // before Open and read the results from it afterwards.
    PagerAlert& Pager() { return *named.Alerts->GetPagerAlert(); }
};

TEST_F(PagerAlertProfileDialogTest, TheServicesFollowThePagerTypeAndKeepTheStoredServiceWhereTheSectionHasIt) {
    WriteServices();
    // The stored request differs from Beacon's template in the INI, so the test can tell a kept
    // URL from a rewritten one.
    Pager().WebPageUrl = "Beacon/http://beacon.example/old";
    auto dialog = Open();
    EXPECT_EQ(Services(*dialog), (std::vector<std::string>{"Acme", "Beacon", "CUSTOM"}));
    EXPECT_EQ(Chosen(*dialog), "Beacon");
    EXPECT_EQ(Pager().WebPageUrl, "Beacon/http://beacon.example/old") << "a listed service is kept as stored";

    // Both sections list Beacon. FillWebServices therefore finds the stored service again, selects
    // it and returns before it writes WebPageUrl.
    Input(*dialog, kNumericPagerRadio, "check");
    EXPECT_EQ(dialog->Check(kAlphaPagerRadio), 0);
    EXPECT_EQ(Services(*dialog), (std::vector<std::string>{"Beacon", "CUSTOM"}));
    EXPECT_EQ(Chosen(*dialog), "Beacon");
    EXPECT_EQ(Pager().WebPageUrl, "Beacon/http://beacon.example/old");

    Input(*dialog, kAlphaPagerRadio, "check");
    // Choosing a row, unlike refilling the list, writes the URL from the service name, a slash and
    // the section's template.
    Input(*dialog, kWebServiceList, "select", "Acme");
    EXPECT_EQ(Pager().WebPageUrl, std::string("Acme/") + kAcme);
    // The numeric section has no Acme: its first service is taken.
    Input(*dialog, kNumericPagerRadio, "check");
    EXPECT_EQ(Chosen(*dialog), "Beacon");
    EXPECT_EQ(Pager().WebPageUrl, std::string("Beacon/") + kBeaconNumeric);
}

TEST_F(PagerAlertProfileDialogTest, AServiceIsMatchedInExactCaseAndAnEmptySectionLeavesOnlyTheSlash) {
    WriteServices();
    // "beacon" differs from the listed "Beacon" in its first letter only. No row matches, so row
    // 0, Acme, is selected and its template replaces the stored request.
    Pager().WebPageUrl = "beacon/http://beacon.example/old";
    auto dialog = Open();
    EXPECT_EQ(Chosen(*dialog), "Acme");
    EXPECT_EQ(Pager().WebPageUrl, std::string("Acme/") + kAcme);

    qv::ini::DeleteSection(TheCartridge()->GetIniPath(), kAlphaWebServices);
    qv::ini::DeleteSection(TheCartridge()->GetIniPath(), kNumericWebServices);
    // The profile names a service again, but both sections are gone. The list stays empty and the
    // name and the request are both dropped, which leaves the slash between them.
    Pager().WebPageUrl = "Acme/http://acme.example/page";
    auto bare = Open();
    EXPECT_TRUE(Services(*bare).empty());
    EXPECT_EQ(Pager().WebPageUrl, "/");
}

TEST_F(PagerAlertProfileDialogTest, TheCustomServiceKeepsTheUsersOwnTemplatePerPagerType) {
    WriteServices();
    // The request has slashes of its own. Cutting at the first one takes off just "CUSTOM/", and
    // the rest is kept as the alphanumeric template; the numeric one stays empty.
    Pager().WebPageUrl = "CUSTOM/http://127.0.0.1:8080/p?id=%id%";
    auto dialog = Open();
    EXPECT_EQ(Chosen(*dialog), "CUSTOM");
    EXPECT_EQ(CustomAlphaWebUrl(), "http://127.0.0.1:8080/p?id=%id%");
    EXPECT_EQ(CustomNumericWebUrl(), "");
    // Choosing Acme overwrites WebPageUrl, so the user's request can come back only from the
    // template the dialog has kept.
    Input(*dialog, kWebServiceList, "select", "Acme");
    Input(*dialog, kWebServiceList, "select", "CUSTOM");
    EXPECT_EQ(Pager().WebPageUrl, "CUSTOM/http://127.0.0.1:8080/p?id=%id%");
    // A type without a template of its own starts from the installation's.
    Input(*dialog, kNumericPagerRadio, "check");
    EXPECT_EQ(Chosen(*dialog), "CUSTOM");
    // The numeric section lists CUSTOM too, so the change of type selected it without touching
    // WebPageUrl. Choosing it explicitly finds the numeric template empty and loads the one from
    // the INI.
    Input(*dialog, kWebServiceList, "select", "CUSTOM");
    EXPECT_EQ(Pager().WebPageUrl, std::string("CUSTOM/") + kCustomTemplate);
    // Each dialog starts without custom templates.
    Pager().WebPageUrl = "Acme/x";
    auto again = Open();
    EXPECT_EQ(CustomAlphaWebUrl(), "");
    EXPECT_EQ(CustomNumericWebUrl(), "");
}

TEST_F(PagerAlertProfileDialogTest, TheAdvancedButtonsOpenTheDialogOfTheTypeAndDeliveryAndCustomTakesTheWebTemplate) {
    WriteServices();
    Pager().WebPageUrl = std::string("CUSTOM/") + kCustomTemplate;
    auto dialog = Open();
    std::vector<std::string> opened;
    // Records the caption of the topmost window, which shows which dialog a button has opened.
    auto note = [&](Ui& ui) { opened.push_back(dynamic_cast<Dialog*>(ui.Find(ui.Top()))->caption()); };
    // Web on CUSTOM: the first argument (the server) changed.
    script.AddCall(note);
    // The steps are queued before the click, because the advanced dialog is modal and runs to its
    // end inside that click.
    script.AddInput(kArgumentEdits[0], "type", "127.0.0.1:8080");
    script.Press("OK");
    Input(*dialog, kDeliveryAdvanced, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    const std::string edited = "http://%arg:Server=127.0.0.1:8080%%arg:Page=/page%?id=%id%&msg=%msg%";
    EXPECT_EQ(Pager().WebPageUrl, "CUSTOM/" + edited);
    // The edit reached the kept template as well as the pager, so the way through Acme and back to
    // CUSTOM below restores the edited server.
    EXPECT_EQ(CustomAlphaWebUrl(), edited);
    Input(*dialog, kWebServiceList, "select", "Acme");
    Input(*dialog, kWebServiceList, "select", "CUSTOM");
    EXPECT_EQ(Pager().WebPageUrl, "CUSTOM/" + edited);
    // The others, each cancelled.
    for (int button : {kPagerTypeAdvanced, kDeliveryAdvanced}) {
        // The first pass opens the alphanumeric dialog inside the second if, checks the numeric
        // radio, and opens the numeric dialog with the lines after it. The second pass checks the
        // modem radio and opens the modem settings. With the web dialog from above that makes four
        // captions, in the order expected below.
        if (button == kDeliveryAdvanced) Input(*dialog, kModemDeliveryRadio, "check");
        if (button == kPagerTypeAdvanced) {
            script.AddCall(note);
            script.Press("Cancel");
            Input(*dialog, button, "click");
            Input(*dialog, kNumericPagerRadio, "check");
        }
        script.AddCall(note);
        script.Press("Cancel");
        Input(*dialog, button, "click");
        EXPECT_TRUE(script.Finished()) << script.error();
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"Advanced Web Pager Settings", "Advanced Alpha-Numeric Pager Settings",
                                                "Advanced Numeric Pager Settings", "Modem Settings"}));
}

TEST_F(PagerAlertProfileDialogTest, EachEditIsEnabledWithItsRadioButton) {
    WriteServices();
    // Starts from the settings that are not the defaults, so the checks after Open show that the
    // radios and the texts were read from the profile.
    Pager().SetNumeric();
    Pager().SetModemDelivery();
    Pager().SetNumber("5551234");
    Pager().SetPIN("42");
    named.SetDescription("Night pager");
    auto dialog = Open();
    EXPECT_EQ(dialog->Check(kNumericPagerRadio), 1);
    EXPECT_EQ(dialog->Check(kModemDeliveryRadio), 1);
    EXPECT_EQ(dialog->Text(kAlertProfileNameEdit), "Night pager");
    EXPECT_EQ(dialog->Text(kPhoneNumberEdit), "5551234");
    EXPECT_EQ(dialog->Text(kPagerPinEdit), "42");
    // From the opening state the second case changes both radios and the third changes the
    // delivery alone, so each pair is shown to work without the other.
    struct Case { int type, delivery; } cases[] = {{kNumericPagerRadio, kModemDeliveryRadio},
                                                   {kAlphaPagerRadio, kWebDeliveryRadio},
                                                   {kAlphaPagerRadio, kModemDeliveryRadio}};
    for (const Case& c : cases) {
        Input(*dialog, c.type, "check");
        Input(*dialog, c.delivery, "check");
        const bool alpha = c.type == kAlphaPagerRadio, web = c.delivery == kWebDeliveryRadio;
        EXPECT_EQ(dialog->control(kPagerIdEdit)->enabled, alpha);
        EXPECT_EQ(dialog->control(kPagerIdLabel)->enabled, alpha);
        EXPECT_EQ(dialog->control(kPagerPinEdit)->enabled, !alpha);
        EXPECT_EQ(dialog->control(kWebServiceList)->enabled, web);
        EXPECT_EQ(dialog->control(kPhoneNumberEdit)->enabled, !web);
        // The other radio of each pair must be cleared; the dialog does this itself in CheckOne.
        EXPECT_EQ(dialog->Check(alpha ? kNumericPagerRadio : kAlphaPagerRadio), 0);
        EXPECT_EQ(dialog->Check(web ? kModemDeliveryRadio : kWebDeliveryRadio), 0);
        // The two Advanced buttons and Test stay enabled in each of these combinations.
        for (int id : {kPagerTypeAdvanced, kDeliveryAdvanced, kAlertProfileTestButton})
            EXPECT_TRUE(dialog->control(id)->enabled);
    }
}

TEST_F(PagerAlertProfileDialogTest, OkStoresTheFieldsAndRefusesWhatTheTypeAndDeliveryNeed) {
    WriteServices();
    // One row for each refusal, then two that pass. The row without an id has a number and the row
    // without a number has a name, so each fails for a single reason. A focus of 0 goes with the
    // rows that pass, where it is not compared.
    struct Case {
        const char* name;
        const char* description;
        int type, delivery;
        const char* id;
        const char* number;
        const char* message;  // "" passes
        int focus;
    } cases[] = {
        {"no name", "", kAlphaPagerRadio, kWebDeliveryRadio, "12", "", "You must enter a valid pager profile name.",
         kAlertProfileNameEdit},
        {"alphanumeric without id", "Pager", kAlphaPagerRadio, kWebDeliveryRadio, "", "5551234",
         "You must enter a pager id number.", kPagerIdEdit},
        {"modem without number", "Pager", kNumericPagerRadio, kModemDeliveryRadio, "", "",
         "You must enter a phone number.", kPhoneNumberEdit},
        {"numeric by web needs neither", "Pager", kNumericPagerRadio, kWebDeliveryRadio, "", "", "", 0},
        {"alphanumeric by modem", "Pager", kAlphaPagerRadio, kModemDeliveryRadio, "12", "5551234", "", 0},
    };
    // The cases share one named profile, so each sets both radios and all the texts and does not
    // depend on what the case before it stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open();
        dialog->SetText(kAlertProfileNameEdit, c.description);
        Input(*dialog, c.type, "check");
        Input(*dialog, c.delivery, "check");
        dialog->SetText(kPagerIdEdit, c.id);
        // Set in each case, also for alphanumeric pagers whose PIN edit is disabled; the PIN must
        // be stored all the same.
        dialog->SetText(kPagerPinEdit, "9");
        dialog->SetText(kPhoneNumberEdit, c.number);
        Input(*dialog, IDOK, "click");
        const bool pass = std::string(c.message).empty();
        EXPECT_EQ(dialog->ended(), pass);
        // TakeBox answers "0 boxes" when no message was shown, otherwise the title, a colon and
        // the text.
        EXPECT_EQ(TakeBox(), pass ? "0 boxes" : std::string(kInvalidProfileData) + ": " + c.message);
        if (!pass) {
            EXPECT_EQ(dialog->focus(), c.focus);
            continue;
        }
        EXPECT_EQ(named.Type, "PAGER");
        EXPECT_TRUE(named.Alerts->IsPagerEnabled());
        // Mode is 0 for alphanumeric and 1 for numeric; DeliveryMode is 0 for web and 1 for modem.
        EXPECT_EQ(Pager().Mode, c.type == kAlphaPagerRadio ? 0 : 1);
        EXPECT_EQ(Pager().DeliveryMode, c.delivery == kWebDeliveryRadio ? 0 : 1);
        EXPECT_EQ(Pager().GetPagerID(), c.id);
        EXPECT_EQ(Pager().GetPIN(), "9");
        EXPECT_EQ(Pager().GetNumber(), c.number);
    }
}

TEST_F(PagerAlertProfileDialogTest, TestQueuesOnlyThePageOfACopy) {
    WriteServices();
    AlertCartridge* cartridge = TheCartridge();
    // E-mail is switched on in the profile so that the test would notice if Test also sent the
    // e-mail alert.
    named.Alerts->SetEmailEnabled(true);
    named.SetDescription("Night pager");
    // An alphanumeric pager without an id fails validation, so the first click must show the
    // message and queue nothing.
    Pager().SetPagerID("");
    auto dialog = Open();
    Input(*dialog, kAlertProfileTestButton, "click");
    EXPECT_EQ(TakeBox(), std::string(kInvalidProfileData) + ": You must enter a pager id number.");
    EXPECT_FALSE(cartridge->GetPagerQueue()->TestPending());

    dialog->SetText(kPagerIdEdit, "12");
    script.Press("OK");  // closes the Test Alert Status dialog
    Input(*dialog, kAlertProfileTestButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_TRUE(cartridge->GetPagerQueue()->TestPending());
    EXPECT_FALSE(cartridge->GetEmailQueue()->TestPending()) << "only the page is tested";
    // MakeTestPage sets the message of the pager it is given, so an empty message here shows that
    // it was given another one.
    EXPECT_EQ(Pager().Message, "") << "the profile's own pager is not the one sent";
    EXPECT_FALSE(dialog->ended());
}

TEST_F(PagerAlertProfileDialogTest, TheTestPageIsTheFixedTextOrTheDownCode) {
    // A new PagerAlert is alphanumeric, so this half needs no setup and gets the fixed text.
    PagerAlert alpha;
    MakeTestPage(alpha);
    EXPECT_EQ(alpha.Message, "This is a test alarm.");
    EXPECT_EQ(alpha.ProfileName, "Test Page");
    PagerAlert numeric;
    numeric.SetNumeric();
    // For a numeric pager the message is its own down code, so "911" must arrive unchanged.
    numeric.SetDownID("911");
    MakeTestPage(numeric);
    EXPECT_EQ(numeric.Message, "911");
    EXPECT_EQ(numeric.ProfileName, "Test Page");
}

}  // namespace
