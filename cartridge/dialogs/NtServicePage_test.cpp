/*
 * Checks the service page against a made-up service manager, so the expected rows do not depend on
 * the units of the machine running the tests. The fixture hooks its own lister and a connection
 * test that accepts any login into the code under test. Each test then shows the page on the
 * fixture's profile, works its controls and reads back the rows, the settings and the message
 * boxes. Answers to the modal system dialog are queued in the script before its button is pressed,
 * because the press returns only once that dialog has closed.
 */
#include "cartridge/dialogs/NtServicePage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/services/UnitList.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Units by host; a host may refuse with an error number of its own.
class Lister : public qv::services::UnitLister {
public:
    // The host is recorded before anything else, so a refused call appears in hosts too. A refusal
    // wins over units stored for the same host. A host in neither map succeeds with no units,
    // because byHost[host] creates an empty entry.
    bool List(const std::string& host, unsigned, std::vector<qv::services::UnitEntry>* units, int* error) override {
        hosts.push_back(host);
        if (auto it = refusals.find(host); it != refusals.end()) {
            *error = it->second;
            return false;
        }
        *units = byHost[host];
        return true;
    }
    std::map<std::string, std::vector<qv::services::UnitEntry>> byHost;
    std::map<std::string, int> refusals;
    std::vector<std::string> hosts;
};

// Owns the lister that the code under test reaches through a raw pointer, so the hook must be
// taken out before the fixture is destroyed.
class NtServicePageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kNtService);
        // The empty host name is this machine. atd.service has no description, so its row shows
        // the unit name; it also exists on OTHER, which lets a test follow one unit from system to
        // system.
        lister.byHost[""] = {{"ssh.service", "OpenBSD Secure Shell server"},
                             {"cron.service", "Regular background program processing daemon"},
                             {"atd.service", ""}};
        lister.byHost["OTHER"] = {{"zeta.service", "Zeta"}, {"atd.service", ""}};
        // Three error numbers for three different messages: EACCES leads to the access denied
        // text, ENOENT to the missing database text and EHOSTUNREACH to the unknown error text.
        lister.refusals["LOCKED"] = EACCES;
        lister.refusals["GONE"] = ENOENT;
        lister.refusals["FAR"] = EHOSTUNREACH;
        qv::services::SetUnitListerForTesting(&lister);
        // Accepting any system and login lets the system dialog be confirmed without a reachable
        // host.
        SetConnectionTestForTesting([](const std::string&, const std::string&, const std::string&) { return true; });
    }
    // Undoes SetUp in reverse order. A hook left in place would still point at this fixture's
    // lister after the fixture is gone.
    void TearDown() override {
        SetConnectionTestForTesting({});
        qv::services::SetUnitListerForTesting(nullptr);
        DetailPageTest::TearDown();
    }
    std::vector<std::string> Rows(const Dialog& page) {
        std::vector<std::string> rows;
        for (const ListItem& item : page.control(kNtServiceList)->items.items()) rows.push_back(item.text);
        return rows;
    }
    // Confirms "Select a System" with a system name.
    void SelectSystem(Dialog& page, const std::string& system, const std::string& password = "") {
        // Queued in the order the dialog consumes them: both edits first, then the button that
        // closes it.
        script.AddInput(kSystemNameEdit, "set", system);
        script.AddInput(kPasswordEdit, "set", password);
        script.AddInput(0, "press", "OK");
        // A failed ASSERT_TRUE leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_TRUE(page.Press(kSelectSystemButton));
        EXPECT_TRUE(script.Finished()) << script.error();
    }
    Lister lister;
};

TEST_F(NtServicePageTest, ListsTheSystemsServicesSortedByDisplayNameAndSelectsTheStoredUnit) {
    Settings().SetHostPath("ssh");  // a stored name without its suffix
    auto page = Show(kNtServicePageDialog, NtServicePageDlgProc);
    EXPECT_EQ(page->Text(kSystemNameText), "Local System");
    // The order ignores case: by byte value "OpenBSD" would come before "atd.service", since "O"
    // is 0x4F and "a" is 0x61.
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"atd.service", "OpenBSD Secure Shell server",
                                                      "Regular background program processing daemon"}));
    EXPECT_EQ(page->Text(kNtServiceList), "OpenBSD Secure Shell server");
    EXPECT_EQ(SelectedServiceUnit(*page), "ssh.service");
    EXPECT_TRUE(page->control(kNtServiceList)->enabled);
    // Row 2 is "Regular background program processing daemon", so saving must store that text as
    // HostName and cron.service, not the row text, as HostPath.
    page->control(kNtServiceList)->items.Select(2);
    SaveNtServicePage(*page, profile);
    EXPECT_EQ(Settings().GetHostName(), "Regular background program processing daemon");
    EXPECT_EQ(Settings().GetHostPath(), "cron.service");
    EXPECT_TRUE(ValidateNtServicePage(*page, profile));
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(NtServicePageTest, AnUnknownStoredServiceSelectsTheFirstRow) {
    Settings().SetHostPath("nothere.service");
    auto page = Show(kNtServicePageDialog, NtServicePageDlgProc);
    EXPECT_EQ(page->Text(kNtServiceList), "atd.service");
}

TEST_F(NtServicePageTest, AnUnreadableListShowsOneDisabledRowAndSavesNoService) {
    // The literal is \\FAR once its escapes are read, while the lister knows the host as FAR, so
    // the page has to take the leading backslashes off before it asks.
    Settings().HostDesc = "\\\\FAR";
    auto page = Show(kNtServicePageDialog, NtServicePageDlgProc);
    // Opening the page reports nothing: only a confirmed Select a System does.
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{kNoServiceDatabase}));
    EXPECT_FALSE(page->control(kNtServiceList)->enabled);
    // Old values are put in first, so the empty strings below can only come from the save.
    Settings().SetHostName("old");
    Settings().SetHostPath("old.service");
    SaveNtServicePage(*page, profile);
    EXPECT_EQ(Settings().GetHostName(), "");
    EXPECT_EQ(Settings().GetHostPath(), "");
    EXPECT_FALSE(ValidateNtServicePage(*page, profile));
    EXPECT_EQ(TakeBox(), "Invalid Service Selection: Select an NT Service.");
    EXPECT_EQ(page->focus(), kNtServiceList);
    // The general entry point must reach the same check for a profile of this type, with the same
    // title and text.
    EXPECT_FALSE(ValidateTypePage(*page, profile, kWizardMode));
    EXPECT_EQ(TakeBox(), "Invalid Service Selection: Select an NT Service.");
}

TEST_F(NtServicePageTest, TheReasonIsShownOnceAfterEachConfirmedSelectASystem) {
    auto page = Show(kNtServicePageDialog, NtServicePageDlgProc);
    // Typed in lower case and without backslashes; the page shows the stored form, \\LOCKED.
    SelectSystem(*page, "locked", "S3cret-Pw");
    EXPECT_EQ(page->Text(kSystemNameText), "\\\\LOCKED");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Error getting NT Services List");
    // rfind with position 0 can match only at the start of the text, so this tests the beginning
    // and leaves the rest of the message open.
    EXPECT_EQ(script.boxes[0].text.rfind("Access Denied Error attempting to access the NT Services\nDatabase.", 0), 0u);
    script.boxes.clear();
    // Filled again without a confirmed Select a System: no box.
    FillServiceList(page.get(), "", &profile);
    EXPECT_TRUE(script.boxes.empty());
    SelectSystem(*page, "locked", "S3cret-Pw");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_NE(script.boxes[0].text.find("Access Denied"), std::string::npos);
    script.boxes.clear();
    // The login is kept for the probe, never shown.
    EXPECT_EQ(Settings().GetHostDesc(), "\\\\LOCKED");
    EXPECT_EQ(Settings().GetPassword(), "S3cret-Pw");
    EXPECT_EQ(ui.DescribeText(page->id()).find("S3cret-Pw"), std::string::npos);

    struct Case {
        const char* system;
        const char* start;
    } cases[] = {{"gone", "Error: NT Services Database does not exist."},
                 {"far", "Unknown Error accessing NT Services Database."}};
    // The page is used again for each system, so the boxes are cleared at the end of each round;
    // otherwise the count of 1 would fail in the second one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        SelectSystem(*page, c.system);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].text.rfind(c.start, 0), 0u) << script.boxes[0].text;
        script.boxes.clear();
    }
}

TEST_F(NtServicePageTest, TheSelectedServiceStaysSelectedOnAnotherSystemThatHasIt) {
    auto page = Show(kNtServicePageDialog, NtServicePageDlgProc);
    // No unit is stored in the profile here, so what the next fill has to carry over is the
    // selected row itself.
    ASSERT_EQ(page->Text(kNtServiceList), "atd.service");  // the first row
    SelectSystem(*page, "other");
    EXPECT_EQ(lister.hosts.back(), "OTHER");
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"atd.service", "Zeta"}));
    EXPECT_EQ(SelectedServiceUnit(*page), "atd.service");
    // Row 1 on OTHER is Zeta, a unit this machine lacks, which forces the fallback when the system
    // changes back.
    page->control(kNtServiceList)->items.Select(1);
    // Back to this machine, which has no "zeta": the first row.
    SelectSystem(*page, "Local System");
    EXPECT_EQ(page->Text(kSystemNameText), "Local System");
    EXPECT_EQ(SelectedServiceUnit(*page), "atd.service");
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(NtServicePageTest, ACancelledSelectASystemKeepsTheSystemAndTheSelection) {
    // cron.service is not the first row, so a list filled again without its selection would show
    // up as atd.service in the last check.
    Settings().SetHostPath("cron.service");
    auto page = Show(kNtServicePageDialog, NtServicePageDlgProc);
    script.AddInput(kSystemNameEdit, "set", "other");
    script.AddInput(0, "press", "Cancel");
    ASSERT_TRUE(page->Press(kSelectSystemButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(Settings().GetHostDesc(), "");
    EXPECT_EQ(SelectedServiceUnit(*page), "cron.service");
}

}  // namespace
