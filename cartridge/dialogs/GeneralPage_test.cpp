/*
 * Checks the General page and the timing controls of a type page by showing them modelessly on a
 * test Ui and reading back the controls, the profile and the message boxes raised. The fixture's
 * Show creates a page with the shared profile as its parameter, so a test can change the profile
 * before or after the page is shown. BoxRecorder answers the boxes at once, which lets validation
 * that warns the user run to its end without anyone present. Most expectations then compare the
 * recorded title, text and focused control.
 */
#include "cartridge/dialogs/GeneralPage.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PlaceholderPage.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/Ui.h"

namespace {
namespace general_page_test {

using namespace qv::ui;
using namespace qvm;

// Answers every message box with its default button and keeps them.
class BoxRecorder : public Presenter {
public:
    // The request is stored before it is answered, so a test can count the boxes and read them in
    // the order they came.
    int MessageBox(Ui&, const MessageBoxRequest& request) override {
        boxes.push_back(request);
        return request.DefaultAnswer();
    }
    std::vector<MessageBoxRequest> boxes;
};

class GeneralPageTest : public qvmtest::CartridgeTest {
protected:
    // The base fixture is set up first, and the recorder is in place before a test body can raise
    // a box.
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&boxes);
    }
    // A page shown modelessly on the test's Ui, with the profile as its
    // parameter (its message boxes reach the recorder).
    std::unique_ptr<Dialog> Show(int resource, void (*build)(Dialog&, int), int arg) {
        // The page is built, with its handlers, before Create, because Create runs the init
        // handler that fills the controls from the profile. EXPECT is used because GoogleTest's
        // fatal ASSERT macros cannot stand in a function that returns a value.
        auto page = std::make_unique<Dialog>(resource, "");
        build(*page, arg);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&profile)));
        return page;
    }
    // Finds rows by text, so the tests do not depend on how many protocols the table holds.
    int RowOf(Dialog& page, const std::string& text) { return page.itemList(kTypeList)->Find(text); }

    // Order matters here: ui is built on loop and host on ui, and members are constructed from top
    // to bottom.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    BoxRecorder boxes;
    Window host{ui};
    MonitorProfile profile;
};

// Takes an index it ignores, to fit the build parameter of Show, which TypePage below does use.
void General(Dialog& d, int) { GeneralPageDlgProc(d); }
void TypePage(Dialog& d, int index) { TypePageDlgProc(d, index); }

TEST_F(GeneralPageTest, TheTypeListGroupsTheTypesUnderHeadingsWithTheProtocolsAfterDns) {
    // Set before the page is shown, since the init handler reads the stored type to choose the
    // row.
    profile.GetSettings()->SetType(kFileMonitor);
    auto page = Show(kGeneralWizardDialog, General, 0);
    const auto& rows = page->itemList(kTypeList)->items();
    // An ASSERT, because the rows are indexed next. The fixed rows come to 18 (heading, DNS and
    // the 16 after the protocols), so more than 20 also means that at least three protocols were
    // listed.
    ASSERT_GT(rows.size(), 20u);
    EXPECT_EQ(rows[0].text, "<H>IP Device Monitors");
    EXPECT_EQ(rows[0].data, -1);
    EXPECT_EQ(rows[1].text, "DNS\t - Domain Name Server");
    EXPECT_EQ(rows[2].text, "PING\t - ICMP Echo (Ping)");
    EXPECT_EQ(rows[2].data, kFirstProtocolType);
    EXPECT_EQ(rows.back().text, "URL\t - Web Page");
    // The stored type is selected, with its help text shown.
    EXPECT_EQ(page->Text(kTypeList), "File\t - File change and file existence");
    EXPECT_EQ(page->Text(kTypeHelpText), "Alerts when a local or remote file changes, appears or disappears.");
    EXPECT_TRUE(page->control(kTypeList)->enabled);
    // A protocol's help text is its text from the protocol table.
    EXPECT_EQ(TypeHelpText(kFirstProtocolType),
              "Sends ICMP echo requests to the host and reports it down when no reply comes back.");
}

TEST_F(GeneralPageTest, ASelectedHeadingRowMovesToTheTypeInTheDirectionOfTravel) {
    auto page = Show(kGeneralWizardDialog, General, 0);
    const int dns = RowOf(*page, "DNS\t - Domain Name Server");
    const int disk = RowOf(*page, "<H>Disk and File Monitors");
    const int netware = RowOf(*page, "Netware Server\t - IPX/SPX Machines");
    const int file = RowOf(*page, "File\t - File change and file existence");
    // The cases below rely on the heading lying directly between the Netware and File rows; if a
    // type were added there, this stops the test before the cases mislead.
    ASSERT_EQ(netware + 1, disk);
    struct Case {
        const char* what;
        int row, last, expected;
    } cases[] = {
        {"first heading clicked from far below", 0, file, dns},
        {"up from DNS onto the first heading turns round", 0, dns, dns},
        {"down onto a heading from the row above", disk, netware, file},
        {"up onto a heading from the row below", disk, file, netware},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // StepOffHeading is called with the heading already selected, as it is after a user's
        // click, and must move the list's own selection as well as answer the row.
        page->itemList(kTypeList)->Select(c.row);
        EXPECT_EQ(StepOffHeading(*page, c.row, c.last), c.expected);
        EXPECT_EQ(page->itemList(kTypeList)->selected(), c.expected);
    }
    // Through the list itself: the page remembers the last row, shows the
    // help text and resets the port (the wizard does not close).
    profile.GetSettings()->SetPort(8080);
    // Selecting the File row first makes it the remembered row. The heading chosen next is one
    // above it, which counts as moving up, so the selection ends on Netware.
    ASSERT_EQ(page->ApplyInput(Input{kTypeList, "select", "#" + std::to_string(file)}), "");
    ASSERT_EQ(page->ApplyInput(Input{kTypeList, "select", "<H>Disk and File Monitors"}), "");
    EXPECT_EQ(page->itemList(kTypeList)->selected(), netware);
    EXPECT_EQ(page->Text(kTypeHelpText), TypeHelpText(kNetwareServer));
    EXPECT_EQ(profile.GetSettings()->GetPort(), 0);
    // TypeChosen asks for a reopened sheet only in edit mode and with a sheet around the page.
    EXPECT_FALSE(profile.GetReopenSheet());
}

// Saves twice from the same page: first with nothing worth taking, when the old values must stay,
// then with a real text and type row, when both must change.
TEST_F(GeneralPageTest, SaveTakesTheDescriptionAndTypeButNeitherAnEmptyTextNorAHeading) {
    profile.SetDescription("Old");
    profile.GetSettings()->SetType(kDns);
    auto page = Show(kGeneralWizardDialog, General, 0);
    page->SetText(kDescriptionEdit, "");
    page->itemList(kTypeList)->Select(0);  // a heading
    SaveGeneralPage(*page, profile);
    EXPECT_EQ(profile.GetDescription(), "Old");
    EXPECT_EQ(profile.GetSettings()->GetType(), kDns);
    page->SetText(kDescriptionEdit, "New one");
    page->itemList(kTypeList)->Select(RowOf(*page, "URL\t - Web Page"));
    SaveGeneralPage(*page, profile);
    EXPECT_EQ(profile.GetDescription(), "New one");
    EXPECT_EQ(profile.GetSettings()->GetType(), kUrl);
}

TEST_F(GeneralPageTest, ValidateProfileRefusesAMissingDescriptionAndAnUnlistedType) {
    auto page = Show(kGeneralWizardDialog, General, 0);
    // The fresh profile has no description, and that is tested before the type, so one box appears
    // and not two.
    EXPECT_FALSE(ValidateProfile(*page, profile));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Invalid Profile Data");
    EXPECT_EQ(boxes.boxes[0].text, "You must enter a profile description.");
    EXPECT_EQ(page->focus(), kDescriptionEdit);
    // A protocol that left rivid.ini: the user is told and chooses a type.
    profile.SetDescription("Gone protocol");
    // A number well beyond the protocols in the table stands for a type without a row.
    profile.GetSettings()->SetType(kFirstProtocolType + 500);
    EXPECT_FALSE(ValidateProfile(*page, profile));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].title, "Invalid Profile Data");
    EXPECT_EQ(boxes.boxes[1].text, "Unknown monitor type");
    EXPECT_EQ(page->focus(), kTypeList);
    profile.GetSettings()->SetType(kDns);
    EXPECT_TRUE(ValidateProfile(*page, profile));
    // DNS has no case in CannotRunWarning, so passing adds no third box.
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

// Relies on Netware being unavailable where the test runs. The first validation warns and sets
// Disabled; the second finds it set and skips the question, so the count stays at one.
TEST_F(GeneralPageTest, ATypeThisMachineCannotRunWarnsOnceAndIsStoredDisabled) {
    auto page = Show(kGeneralWizardDialog, General, 0);
    profile.SetDescription("Novell");
    profile.GetSettings()->SetType(kNetwareServer);
    EXPECT_TRUE(ValidateProfile(*page, profile));  // warned, not refused
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Invalid Profile Type");
    EXPECT_EQ(boxes.boxes[0].text,
              "Warning! The Novell Server Monitor requires a working Novell Client be installed on this machine.");
    EXPECT_EQ(boxes.boxes[0].Icon(), "warning");
    EXPECT_TRUE(profile.GetSettings()->Disabled);
    EXPECT_TRUE(ValidateProfile(*page, profile));
    EXPECT_EQ(boxes.boxes.size(), 1u) << "a disabled profile is not tested again";
}

// Runs values and units through the controls, the save and the check. Unit 0 is seconds and unit 1
// minutes: 29 seconds fails, 30 seconds and 1 minute pass. The upper limit is on the number and
// not on the duration, as a downtime of 14441 seconds is refused while 14440 minutes passes.
TEST_F(GeneralPageTest, MonitorTimingRefusesTooShortZeroAndTooLongTimes) {
    auto page = Show(16020, TypePage, 2);
    struct Case {
        int poll, pollUnit, fail, failUnit;
        const char* message;  // null: passes
        int focus;
    } cases[] = {
        {29, 0, 1, 1, "You must enter a valid polling frequency. The minimum polling frequency is 30 sec.", kPollTimeEdit},
        {30, 0, 1, 1, nullptr, 0},
        {1, 1, 1, 1, nullptr, 0},
        {0, 1, 1, 1, "You must enter a valid polling frequency. The minimum polling frequency is 30 sec.", kPollTimeEdit},
        {5, 1, 0, 0, "You must enter a valid minimum downtime required to trigger this alert.", kFailTimeEdit},
        {5, 1, 0, 1, "You must enter a valid minimum downtime required to trigger this alert.", kFailTimeEdit},
        {14440, 1, 14440, 1, nullptr, 0},
        {99999, 1, 1, 1, "You must enter a valid polling frequency. The minimum polling frequency is 30 sec.", kPollTimeEdit},
        {5, 1, 14441, 0, "You must enter a valid minimum downtime required to trigger this alert.", kFailTimeEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.poll) + "/" + std::to_string(c.pollUnit) + " " + std::to_string(c.fail) + "/" +
                     std::to_string(c.failUnit));
        boxes.boxes.clear();
        // Clears the focus left by the case before, so the focus check at the end proves that this
        // case's refusal moved it.
        page->SetFocus(0);
        // Through the controls, as the page saves them.
        page->SetText(kPollTimeEdit, std::to_string(c.poll));
        page->itemList(kPollUnitList)->Select(c.pollUnit);
        page->SetText(kFailTimeEdit, std::to_string(c.fail));
        page->itemList(kFailUnitList)->Select(c.failUnit);
        SaveMonitorTiming(*page, profile);
        // Saving stores the number as typed even when it is out of range; refusing it is left to
        // ValidateMonitorTiming.
        EXPECT_EQ(profile.GetSettings()->GetPollTime(), c.poll);
        EXPECT_EQ(profile.GetSettings()->GetFailTimeUnit(), c.failUnit);
        EXPECT_EQ(ValidateMonitorTiming(*page, profile), c.message == nullptr);
        if (!c.message) {
            EXPECT_TRUE(boxes.boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(boxes.boxes[0].title, "Invalid Profile Data");
        EXPECT_EQ(page->focus(), c.focus);
    }
}

// At 14440 a step up changes nothing, and at 1 a step down changes nothing. Typing is limited by
// length alone: 999999 loses its last digit and stays at 99999, above the spin's range, and the
// validation has to catch it.
TEST_F(GeneralPageTest, TheSpinsClampToTheirRangeWhileTheEditTakesFiveDigits) {
    auto page = Show(16020, TypePage, 2);
    page->SetText(kPollTimeEdit, "14440");
    ASSERT_EQ(page->ApplyInput(Input{kPollTimeSpin, "spin", "up"}), "");
    EXPECT_EQ(page->Text(kPollTimeEdit), "14440");
    page->SetText(kFailTimeEdit, "1");
    ASSERT_EQ(page->ApplyInput(Input{kFailTimeSpin, "spin", "down"}), "");
    EXPECT_EQ(page->Text(kFailTimeEdit), "1");
    ASSERT_EQ(page->ApplyInput(Input{kFailTimeSpin, "spin", "up"}), "");
    EXPECT_EQ(page->Text(kFailTimeEdit), "2");
    ASSERT_EQ(page->ApplyInput(Input{kPollTimeEdit, "type", "999999"}), "");
    EXPECT_EQ(page->Text(kPollTimeEdit), "99999");
}

// The two lists treat an odd unit differently. A poll unit of -1 is shown as Minutes and saved as
// 1, while a fail unit of 2 selects no row, and saving without a selection leaves the 2 in the
// profile.
TEST_F(GeneralPageTest, TimeUnitListsKeepAStoredUnitTheyHaveNoRowFor) {
    profile.GetSettings()->SetPollTimeUnit(-1);
    profile.GetSettings()->SetFailTimeUnit(2);
    auto page = Show(16020, TypePage, 2);
    EXPECT_EQ(page->Text(kPollUnitList), "Minutes");  // a negative unit shows Minutes
    EXPECT_EQ(page->itemList(kFailUnitList)->selected(), -1);
    SaveMonitorTiming(*page, profile);
    EXPECT_EQ(profile.GetSettings()->GetPollTimeUnit(), 1);
    EXPECT_EQ(profile.GetSettings()->GetFailTimeUnit(), 2);
}

TEST_F(GeneralPageTest, TypeRowsAreDrawnAsHeadingsOrBoldNamesWithTheirDescriptions) {
    // The lower-case marker shows that headings are recognised in either case.
    TypeRowLook heading = DrawTypeListItem("<h>SNMP Monitors");
    EXPECT_TRUE(heading.heading);
    EXPECT_EQ(heading.bold, "SNMP Monitors");
    EXPECT_EQ(heading.boldLeft, 2);
    TypeRowLook row = DrawTypeListItem("SNMP Get\t - SNMP Polling Request");
    EXPECT_FALSE(row.heading);
    EXPECT_EQ(row.bold, "SNMP Get");
    EXPECT_EQ(row.plain, " - SNMP Polling Request");
    EXPECT_EQ(row.boldLeft, 10);
    EXPECT_EQ(MeasureTypeListItem(13).width, 1024);
    EXPECT_EQ(MeasureTypeListItem(13).height, 15);
}

}  // namespace general_page_test
}  // namespace
