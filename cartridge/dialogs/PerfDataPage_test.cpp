#include "cartridge/dialogs/PerfDataPage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "cartridge/engine/PerfDataReader.h"
#include "platform/perfdata/PerfData.h"

namespace {

using namespace qv::ui;
using namespace qvm;
namespace pd = qv::perfdata;

// A machine of the test's own. Processor (80) and LogicalDisk (120) both
// have an instance "total" and the counter 84; Memory (40) has no
// instances; counter 46 has no name and is not listed.
class StandInSource : public pd::PerfSource {
public:
    // Index 46 is left out on purpose: Memory samples it, yet the tests expect only two rows for
    // Memory, so a counter without a name must not reach the list.
    bool LoadNames(std::map<int32_t, std::string>* names) override {
        *names = {{40, "Memory"},          {80, "Processor"},       {120, "LogicalDisk"}, {42, "Available Bytes"},
                  {44, "Committed Bytes"}, {82, "Interrupts"},      {84, "User Time"},    {122, "Free Megabytes"}};
        return true;
    }
    bool Sample(int32_t object, std::vector<pd::ObjectSample>* out) override {
        // The samples are out of name order so that the page's sorting shows: the disk instances
        // arrive as root, home, total and are expected as home, root, total, and the objects 40,
        // 80, 120 as LogicalDisk, Memory, Processor.
        const std::vector<pd::ObjectSample> all = {Object(40, {42, 44, 46}, {}), Object(80, {84, 82}, {"cpu1", "cpu0", "total"}),
                                                   Object(120, {122, 84}, {"root", "home", "total"})};
        // Object 0 asks for all objects. An index that no object has, such as 999, adds nothing
        // and still counts as a successful sample, which is how a vanished object looks to the
        // page.
        for (const pd::ObjectSample& o : all)
            if (object == 0 || o.NameIndex == object) out->push_back(o);
        return true;
    }

private:
    // Builds one object whose counters are 4-byte raw values laid end to end; an empty instance
    // list makes an object without instances.
    static pd::ObjectSample Object(int32_t index, const std::vector<int32_t>& counters, const std::vector<std::string>& instances) {
        pd::ObjectSample o;
        o.NameIndex = index;
        o.HelpIndex = index + 1;
        o.HasInstances = !instances.empty();
        uint32_t offset = 0;
        for (int32_t c : counters) {
            // Each counter starts where the one before it ended: Memory's three get offsets 0, 4
            // and 8, and offset ends at 12, the block size used below. The help index is the name
            // index plus one.
            o.Counters.push_back({c, c + 1, 0, pd::kRawCount32, 4, offset});
            offset += 4;
        }
        // An object without instances still needs one block to hold its values, so it gets a
        // single unnamed entry while HasInstances stays false.
        for (const std::string& name : instances.empty() ? std::vector<std::string>{""} : instances) {
            pd::InstanceSample in;
            in.Name = name;
            in.Block.assign(offset, 0);
            o.Instances.push_back(in);
        }
        return o;
    }
};

class PerfDataPageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kNtPerfMon);
        // The factory makes a fresh source on every call, so no state passes from one sample or
        // page to another.
        SetPerfSourceForTesting([] { return std::make_unique<StandInSource>(); });
        // Takes any three strings, so a made-up machine name can be chosen without a network.
        SetConnectionTestForTesting([](const std::string&, const std::string&, const std::string&) { return true; });
    }
    // Both replacements are set through free functions, not on the page, so they would outlive
    // this test and reach the next one if they weren't cleared here.
    void TearDown() override {
        SetConnectionTestForTesting({});
        SetPerfSourceForTesting({});
        DetailPageTest::TearDown();
    }
    // Next on the page: true when it saved and passed (no message box).
    bool NextPasses(Dialog& page) {
        // Comparing the count before and after means that a box still waiting from an earlier step
        // doesn't matter. A new box stays in the script for TakeBox to read.
        const size_t boxes = script.boxes.size();
        page.Notify(0, PSN_WIZNEXT);
        return script.boxes.size() == boxes;
    }
    static std::vector<std::string> Rows(Dialog& page, int list) {
        std::vector<std::string> rows;
        for (const ListItem& item : page.itemList(list)->items()) rows.push_back(item.text);
        return rows;
    }
    // The selected row's text, or "(none)".
    static std::string Selected(Dialog& page, int list) {
        const ItemList* rows = page.itemList(list);
        // The sign is tested before the cast, because a negative selection turned into size_t
        // would index far past the rows.
        return rows->selected() < 0 ? "(none)" : rows->items()[static_cast<size_t>(rows->selected())].text;
    }
    // Queues the answers first, since the dialog runs and uses them up inside Press. Empty text
    // leaves the name the dialog offers, and answers queued by the caller beforehand, such as a
    // user name, are played first. A failed ASSERT here ends only this helper, not the calling
    // test.
    void SelectSystem(Dialog& page, const std::string& typed) {
        if (!typed.empty()) script.AddInput(kSystemNameEdit, "set", typed);
        script.Press("OK");
        ASSERT_TRUE(page.Press(kPerfSelectSystem));
        EXPECT_TRUE(script.Finished()) << script.error();
    }
};

// The page opens with these six. Once the object, counter or system is changed, the tests expect
// only the shorter list below, which is the first four in the same order.
const std::vector<std::string> kAllComparisons = {"Equal", "Greater than", "Less than", "Not Equal", "String Contains",
                                                  "String doesn't Contain"};
const std::vector<std::string> kNumericComparisons = {"Equal", "Greater than", "Less than", "Not Equal"};

TEST_F(PerfDataPageTest, ANewProfileOnThisComputerSelectsTheFirstObjectItsFirstRowsAndEqual) {
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    EXPECT_EQ(page->Text(kPerfSystemName), "Local Machine");
    EXPECT_EQ(Rows(*page, kPerfObjectList), (std::vector<std::string>{"LogicalDisk", "Memory", "Processor"}));
    EXPECT_EQ(Selected(*page, kPerfObjectList), "LogicalDisk");
    EXPECT_EQ(Rows(*page, kPerfInstanceList), (std::vector<std::string>{"home", "root", "total"}));
    EXPECT_EQ(Selected(*page, kPerfInstanceList), "home");
    EXPECT_EQ(Rows(*page, kPerfCounterList), (std::vector<std::string>{"Free Megabytes", "User Time"}));
    EXPECT_EQ(Selected(*page, kPerfCounterList), "Free Megabytes");
    EXPECT_EQ(Rows(*page, kPerfCompareList), kAllComparisons);
    EXPECT_EQ(Selected(*page, kPerfCompareList), "Equal");
    EXPECT_EQ(page->control(kPerfComparatorEdit)->limit, 128u);
    EXPECT_TRUE(page->control(kPerfComparatorEdit)->numberOnly);
    EXPECT_EQ(page->control(kPerfThresholdEdit)->limit, 10u);
    // An empty threshold is 0; an empty comparator is refused.
    page->SetText(kPerfThresholdEdit, "");
    // Next saves before it validates, so the settings checked below already hold the page's
    // choices although the page was refused.
    EXPECT_FALSE(NextPasses(*page));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a valid comparator.");
    EXPECT_EQ(page->focus(), kPerfComparatorEdit);
    EXPECT_EQ(Settings().PerfmonThreshold, 0);
    EXPECT_EQ(Settings().PerfmonObjectID, 120);
    EXPECT_EQ(Settings().PerfmonCounterID, 122);
    EXPECT_EQ(Settings().GetHostDesc(), "home");
    // The path joins the object and counter names with a comma; the instance isn't part of it and
    // goes into the host description instead.
    EXPECT_EQ(Settings().GetHostPath(), "LogicalDisk,Free Megabytes");
    EXPECT_EQ(Settings().PerfmonCompare, kPerfEqual);
    EXPECT_EQ(Settings().GetHostName(), "");
    ASSERT_EQ(page->ApplyInput(Input{kPerfComparatorEdit, "type", "500"}), "");
    ASSERT_EQ(page->ApplyInput(Input{kPerfThresholdEdit, "type", "3"}), "");
    EXPECT_TRUE(NextPasses(*page));
    EXPECT_EQ(Settings().PerfmonComparator, "500");
    EXPECT_EQ(Settings().PerfmonThreshold, 3);
}

TEST_F(PerfDataPageTest, AStoredProfileShowsItsChoicesAndAVanishedObjectSelectsTheFirst) {
    Settings().PerfmonObjectID = 80;
    Settings().PerfmonCounterID = 84;
    Settings().HostDesc = "CPU0";
    Settings().PerfmonCompare = kPerfStringNotContains;
    Settings().PerfmonComparator = "77";
    Settings().PerfmonThreshold = -1;
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    EXPECT_EQ(Selected(*page, kPerfObjectList), "Processor");
    // The stored text is CPU0 and the machine's row is cpu0.
    EXPECT_EQ(Selected(*page, kPerfInstanceList), "cpu0") << "found without regard to case";
    EXPECT_EQ(Selected(*page, kPerfCounterList), "User Time");
    EXPECT_EQ(Selected(*page, kPerfCompareList), "String doesn't Contain");
    EXPECT_EQ(page->Text(kPerfComparatorEdit), "77");
    // The stored -1 is shown as an unsigned 32-bit number, 2^32 - 1, whose ten digits just fit the
    // edit's limit of 10.
    EXPECT_EQ(page->Text(kPerfThresholdEdit), "4294967295");
    page->Destroy();
    // The object is gone from the machine: the first object and its lists.
    Settings().PerfmonObjectID = 999;
    // The instance is still stored as CPU0, which LogicalDisk lacks, so its first row is taken.
    // Counter 84 is looked up separately and is found, so instance and counter fall back
    // independently.
    auto again = Show(kPerfDataDialog, PerfDataPageDlgProc);
    EXPECT_EQ(Selected(*again, kPerfObjectList), "LogicalDisk");
    EXPECT_EQ(Selected(*again, kPerfInstanceList), "home");
    EXPECT_EQ(Selected(*again, kPerfCounterList), "User Time") << "LogicalDisk has counter 84 too";
}

TEST_F(PerfDataPageTest, AnotherObjectKeepsTheInstanceAndCounterItHasAndOnlyNumericComparisons) {
    Settings().PerfmonObjectID = 80;
    Settings().PerfmonCounterID = 84;
    Settings().HostDesc = "total";
    Settings().PerfmonCompare = kPerfLessThan;
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    ASSERT_EQ(page->ApplyInput(Input{kPerfObjectList, "select", "LogicalDisk"}), "");
    EXPECT_EQ(Selected(*page, kPerfInstanceList), "total");
    EXPECT_EQ(Selected(*page, kPerfCounterList), "User Time");
    // The list is shortened by the change of object, but Less than is in both lists and stays
    // selected.
    EXPECT_EQ(Rows(*page, kPerfCompareList), kNumericComparisons);
    EXPECT_EQ(Selected(*page, kPerfCompareList), "Less than");
    // Memory has no instances and neither counter: empty, then first rows.
    ASSERT_EQ(page->ApplyInput(Input{kPerfObjectList, "select", "Memory"}), "");
    EXPECT_TRUE(Rows(*page, kPerfInstanceList).empty());
    EXPECT_EQ(Selected(*page, kPerfInstanceList), "(none)");
    EXPECT_EQ(Rows(*page, kPerfCounterList), (std::vector<std::string>{"Available Bytes", "Committed Bytes"}));
    EXPECT_EQ(Selected(*page, kPerfCounterList), "Available Bytes");
    ASSERT_EQ(page->ApplyInput(Input{kPerfComparatorEdit, "type", "1"}), "");
    // Saves directly rather than through Next, so that only the storing is tested and no validator
    // runs.
    SavePerfDataPage(*page, profile, PerfDataPageStateOf(*page).PageSystem);
    EXPECT_EQ(Settings().GetHostDesc(), "") << "an object without instances stores no instance";
    EXPECT_EQ(Settings().GetHostPath(), "Memory,Available Bytes");
    // The 84 that the profile started with is replaced by the index of the row selected for
    // Memory.
    EXPECT_EQ(Settings().PerfmonCounterID, 42);
}

TEST_F(PerfDataPageTest, AStringComparisonGivesWayToEqualWhenTheCounterIsTouched) {
    Settings().PerfmonObjectID = 40;
    Settings().PerfmonCompare = kPerfStringContains;
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    EXPECT_EQ(Selected(*page, kPerfCompareList), "String Contains");
    // No counter was stored, so the page opened on Available Bytes and this is a real change of
    // row. String Contains isn't in the shorter list, and the selection falls back to its first
    // row.
    ASSERT_EQ(page->ApplyInput(Input{kPerfCounterList, "select", "Committed Bytes"}), "");
    EXPECT_EQ(Rows(*page, kPerfCompareList), kNumericComparisons);
    EXPECT_EQ(Selected(*page, kPerfCompareList), "Equal");
}

TEST_F(PerfDataPageTest, SelectSystemEmptiesTheListsAndThisComputerIsStoredAsNoName) {
    Settings().PerfmonObjectID = 80;
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    // Cancelled: nothing changes.
    script.Press("Cancel");
    ASSERT_TRUE(page->Press(kPerfSelectSystem));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(Selected(*page, kPerfObjectList), "Processor");
    EXPECT_EQ(page->Text(kPerfSystemName), "Local Machine");
    // This computer, as the dialog offers it.
    SelectSystem(*page, "");
    // The caption tells the two states apart: Local Machine is what a page opens with, Local
    // System what it shows after this computer was chosen in the dialog.
    EXPECT_EQ(page->Text(kPerfSystemName), "Local System");
    // The object names are loaded again but none is selected, and without an object there are no
    // instances or counters to list.
    EXPECT_EQ(Rows(*page, kPerfObjectList).size(), 3u);
    EXPECT_EQ(Selected(*page, kPerfObjectList), "(none)");
    EXPECT_TRUE(Rows(*page, kPerfInstanceList).empty());
    EXPECT_TRUE(Rows(*page, kPerfCounterList).empty());
    EXPECT_EQ(Rows(*page, kPerfCompareList), kNumericComparisons);
    ASSERT_EQ(page->ApplyInput(Input{kPerfComparatorEdit, "type", "5"}), "");
    // The comparator was filled in just before, so the missing object is the only reason left to
    // refuse.
    EXPECT_FALSE(NextPasses(*page));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a valid object name.");
    EXPECT_EQ(page->focus(), kPerfObjectList);
    EXPECT_EQ(Settings().GetHostName(), "");
    EXPECT_EQ(Settings().PerfmonCounterID, 0);
    // Choosing an object again fills its lists.
    ASSERT_EQ(page->ApplyInput(Input{kPerfObjectList, "select", "Memory"}), "");
    EXPECT_EQ(Selected(*page, kPerfCounterList), "Available Bytes");
    // The comparator 5 typed earlier is still in its edit, so choosing an object, which selects a
    // counter too, completes the page.
    EXPECT_TRUE(NextPasses(*page));
}

TEST_F(PerfDataPageTest, AnotherMachineShowsEmptyListsAndANameOverFifteenCharactersIsRefused) {
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    // Sixteen characters would be cut to another machine's name.
    SelectSystem(*page, "ABCDEFGHIJKLMNOP");
    // The limit counts the name without its two leading backslashes: the 16 letters A to P are
    // refused, while the 15 letters A to O pass below, although they are stored as 17 characters.
    EXPECT_EQ(TakeBox(), "Invalid Data: The system name \"\\\\ABCDEFGHIJKLMNOP\" is too long: a system name has at most 15 characters.");
    EXPECT_EQ(page->Text(kPerfSystemName), "Local Machine");
    EXPECT_EQ(Selected(*page, kPerfObjectList), "LogicalDisk");
    // A refusal must leave the page's own system as it was, not only the caption and the lists.
    EXPECT_EQ(PerfDataPageStateOf(*page).PageSystem.SystemName, "");
    // Fifteen are taken; only this computer has data.
    script.AddInput(kUserNameEdit, "type", "ops");
    SelectSystem(*page, "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(page->Text(kPerfSystemName), "\\\\ABCDEFGHIJKLMNO");
    EXPECT_TRUE(Rows(*page, kPerfObjectList).empty());
    EXPECT_TRUE(Rows(*page, kPerfCounterList).empty());
    ASSERT_EQ(page->ApplyInput(Input{kPerfComparatorEdit, "type", "5"}), "");
    EXPECT_FALSE(NextPasses(*page));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a valid object name.");
    // The machine and user are stored although Next was refused, which is what lets the page open
    // on that machine again below.
    EXPECT_EQ(Settings().GetHostName(), "\\\\ABCDEFGHIJKLMNO");
    EXPECT_EQ(Settings().GetUserName(), "ops");
    EXPECT_EQ(Settings().PerfmonObjectID, 0);
    // With no row selected both names are empty, and only the separating comma remains.
    EXPECT_EQ(Settings().GetHostPath(), ",");
    page->Destroy();
    // Opened again on that machine: the same empty lists, no crash.
    auto again = Show(kPerfDataDialog, PerfDataPageDlgProc);
    EXPECT_EQ(again->Text(kPerfSystemName), "\\\\ABCDEFGHIJKLMNO");
    EXPECT_TRUE(Rows(*again, kPerfObjectList).empty());
    // A newly opened page offers the string comparisons again, even with no object to choose.
    EXPECT_EQ(Rows(*again, kPerfCompareList), kAllComparisons);
}

// Each refused row lacks just one of the three values, so its message shows which check stopped
// it; the last row has all three and passes.
TEST_F(PerfDataPageTest, TheValidatorAsksForObjectCounterThenComparatorAndPassesTheGeneralPage) {
    struct Case {
        int32_t object, counter;
        const char* comparator;
        const char* message;  // null: passes
    } cases[] = {
        {0, 84, "1", "You must enter a valid object name."},
        {80, 0, "1", "You must enter a counter name."},
        {80, 84, "", "You must enter a valid comparator."},
        {80, 84, "1", nullptr},
    };
    // A window without the page's controls, as the General page's is.
    Dialog general(112, "General");
    ASSERT_TRUE(general.Create(&host));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "passes");
        Settings().PerfmonObjectID = c.object;
        Settings().PerfmonCounterID = c.counter;
        Settings().PerfmonComparator = c.comparator;
        // The window has no edits or lists to read, so the answer must come from the profile
        // alone.
        EXPECT_EQ(ValidateTypePage(general, profile, 0), c.message == nullptr);
        if (c.message) {
            // Each refusal's box is taken within its own row, so the next row finds only its own.
            EXPECT_EQ(TakeBox(), std::string("Invalid Profile Data: ") + c.message);
        }
    }
    general.Destroy();
}

TEST_F(PerfDataPageTest, ThisMachinesOwnCountersFillTheLists) {
    // An empty factory brings back the machine's own source, and this must happen before the page
    // opens and samples it.
    SetPerfSourceForTesting({});
    if (!pd::PerfDataAvailable()) GTEST_SKIP() << "no /proc on this machine";
    Settings().PerfmonObjectID = pd::kMemoryObject;
    auto page = Show(kPerfDataDialog, PerfDataPageDlgProc);
    EXPECT_EQ(Selected(*page, kPerfObjectList), "Memory");
    EXPECT_FALSE(Rows(*page, kPerfCounterList).empty());
    EXPECT_NE(Selected(*page, kPerfCounterList), "(none)");
    ASSERT_EQ(page->ApplyInput(Input{kPerfComparatorEdit, "type", "1"}), "");
    EXPECT_TRUE(NextPasses(*page));
    // Which counters exist and which comes first depend on the computer, so the path is compared
    // with the selected row and not with a fixed name.
    EXPECT_EQ(Settings().GetHostPath(), "Memory," + Selected(*page, kPerfCounterList));
}

}  // namespace
