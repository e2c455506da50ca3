/*
 * Runs the Advanced Monitor Settings dialog against a cartridge loaded from three small profile
 * files. A scripted presenter plays the user: a test queues its inputs, calls Run, which blocks
 * until the dialog ends, and then compares the profile, the noted rows and the recorded message
 * boxes. The queue must be filled before Run, and each step acts on whatever window is open when
 * its turn comes. The profiles are the cartridge's own objects, so changes made by one run are
 * still there for the next run in the same test.
 */
#include "cartridge/dialogs/AdvancedMonitorSettingsDialog.h"

#include <gtest/gtest.h>

#include <map>

#include "cartridge/CartridgeTestFixture.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"
#include "cartridge/dialogs/EditScheduleDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Text of a minimal profile file. With depends it gains a dependency section with one entry; a
// null pointer leaves the section out.
std::string Profile(const char* description, const char* id, const char* depends = nullptr) {
    std::string text = std::string("[Profile]\r\nDescription=") + description + "\r\nProfileID=" + id +
                       "\r\nMinorVersion=2\r\n[Monitor]\r\nMonitorType=Disk Space\r\nHostPath=/\r\n";
    if (depends) text += std::string("[Up_Dependency_List]\r\nl0=") + depends + "\r\n";
    return text;
}

// Answers message boxes from a list (the default button once it runs out)
// and keeps them as "title: text".
class AnswerScript : public ScriptPresenter {
public:
    // Records the box before answering, so boxes also holds those that were answered by default.
    int MessageBox(Ui&, const MessageBoxRequest& request) override {
        boxes.push_back(request.title + ": " + request.text);
        if (answers.empty()) return request.DefaultAnswer();
        const int answer = answers.front();
        // Answers are used up from the front, one per box, in the order the boxes appear.
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> boxes;
    std::vector<int> answers;
};

constexpr const char* kFlushQuestion =
    "Flush History: Quorvane uses the log file to generate reports for this profile.  Do you want to flush the log "
    "file for this profile?";

// Three profiles of the cartridge: "web" (lert0000), "Database" (lert0001),
// "cache" (lert0002, waiting for Database).
class AdvancedSettingsTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        // The files are written before Attach, and the cartridge's profile list is read after it.
        qvtest::WriteFile(Dat("lert0000.amp"), Profile("web", "100"));
        qvtest::WriteFile(Dat("lert0001.amp"), Profile("Database", "101"));
        qvtest::WriteFile(Dat("lert0002.amp"), Profile("cache", "102", "lert0001.amp"));
        Attach();
        ui.SetPresenter(&script);
        for (const auto& p : TheCartridge()->Profiles) byName[p->GetDescription()] = p;
        // Stops here if a profile is absent, since byName[...] would otherwise quietly create a
        // null entry for the tests to use.
        ASSERT_EQ(byName.size(), 3u);
        web = byName["web"];
    }
    void TearDown() override {
        // The test's shared pointers are dropped before the base class takes the cartridge down.
        web.reset();
        byName.clear();
        CartridgeTest::TearDown();
    }
    // Runs the dialog on the profile through the script's steps; its result.
    int Run(MonitorProfile& edited) {
        // Stands in for the General page. Its parameter is what matters, because
        // RunAdvancedMonitorSettings takes the profile from there.
        Dialog owner(31004, "General");
        EXPECT_TRUE(owner.Create(&host, reinterpret_cast<intptr_t>(&edited)));
        const int result = RunAdvancedMonitorSettings(owner);
        // Fails when queued steps remain, for example because the dialog closed earlier than the
        // test expected.
        EXPECT_TRUE(script.Finished()) << script.error();
        return result;
    }
    // A step that notes the rows of the list as "[x] text".
    void NoteRows() {
        // Queued as a step because the rows exist only while the dialog is open.
        script.AddCall([this](Ui& u) {
            auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
            // A row state of 2 is noted as ticked.
            for (const auto& row : dialog->listView(kDependencyList)->rows())
                rows.push_back((row.state == 2 ? "[x] " : "[ ] ") + row.cells[0]);
        });
    }

    // Declared in order of use: the loop serves the Ui and the Ui serves the host window, so
    // destruction in reverse order takes down the users first.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    AnswerScript script;
    Window host{ui};
    std::map<std::string, std::shared_ptr<MonitorProfile>> byName;
    std::shared_ptr<MonitorProfile> web;
    std::vector<std::string> rows;
};

TEST_F(AdvancedSettingsTest, TheListOffersTheOtherProfilesSortedAndOkKeepsTheTickedFiles) {
    // Cache starts ticked. A "check" input flips its row, so the steps below tick Database and
    // untick cache, leaving Database alone.
    web->UpDependencyList = {Dat("lert0002.amp")};
    NoteRows();
    script.AddInput(kDependencyList, "check", "Database");
    script.AddInput(kDependencyList, "check", "cache");
    script.AddInput(kDisableProfileCheck, "check", "1");
    script.Press("OK");
    EXPECT_EQ(Run(*web), IDOK);
    // The profile does not list itself; rows sort without regard to case.
    EXPECT_EQ(rows, (std::vector<std::string>{"[x] cache", "[ ] Database"}));
    EXPECT_EQ(web->UpDependencyList, (TextList{Dat("lert0001.amp")}));
    EXPECT_TRUE(web->GetSettings()->Disabled);
}

TEST_F(AdvancedSettingsTest, ANewProfileIsOfferedEveryProfileAndTheMenuCommandsTickAll) {
    // Has no file name, so no row is left out as its own, and all three profiles appear. The ring
    // search also returns at once for it.
    MonitorProfile fresh;
    fresh.SetDescription("new one");
    script.AddCall([this](Ui& u) {
        auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
        rows.push_back(std::to_string(dialog->listView(kDependencyList)->rows().size()));
        // Opens the pop-up menu, so the next queued input goes to the menu and the "OK" after it
        // to the dialog.
        dialog->Notify(kDependencyList, kListRightClick);
    });
    script.AddInput(kSelectAllCommand, "click");  // the pop-up menu
    script.Press("OK");
    EXPECT_EQ(Run(fresh), IDOK);
    EXPECT_EQ(rows, (std::vector<std::string>{"3"}));
    EXPECT_EQ(fresh.UpDependencyList.size(), 3u);
}

TEST_F(AdvancedSettingsTest, SelectNoneAndOkLeaveNoDependencyAndADeletedOneGoesOnlyWithOk) {
    // The file lert0009.amp belongs to no profile and therefore has no row. It survives Cancel,
    // which stores nothing, and is lost with OK, which rebuilds the list from the rows.
    web->UpDependencyList = {Dat("lert0001.amp"), Dat("lert0009.amp")};  // 0009 was deleted
    script.Press("Cancel");
    EXPECT_EQ(Run(*web), 0);
    EXPECT_EQ(web->UpDependencyList.size(), 2u) << "Cancel keeps the list as it was";

    script.AddCall([](Ui& u) {
        auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
        // Before the command Database is ticked and cache is not; inverted, only cache remains.
        dialog->Command(kInvertAllCommand, BN_CLICKED);  // Database off, cache on
    });
    script.Press("OK");
    EXPECT_EQ(Run(*web), IDOK);
    EXPECT_EQ(web->UpDependencyList, (TextList{Dat("lert0002.amp")})) << "the deleted profile is dropped";

    script.AddCall([](Ui& u) {
        auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
        // Sent straight to the dialog without the pop-up menu, which the command handler accepts
        // as well.
        dialog->Command(kSelectNoneCommand, BN_CLICKED);
    });
    script.Press("OK");
    EXPECT_EQ(Run(*web), IDOK);
    EXPECT_TRUE(web->UpDependencyList.empty());
}

TEST_F(AdvancedSettingsTest, AChoiceThatClosesARingIsRefusedAndARingInTheFilesIsNamedAtOpen) {
    // cache waits for Database; Database waiting for cache closes a ring.
    MonitorProfile& database = *byName["Database"];
    // The first OK is refused and the dialog stays open with cache ticked. The later steps tick
    // web and untick cache, so the second OK passes with web alone.
    script.AddInput(kDependencyList, "check", "cache");
    script.Press("OK");
    script.AddInput(kDependencyList, "check", "web");
    script.AddInput(kDependencyList, "check", "cache");
    script.Press("OK");
    EXPECT_EQ(Run(database), IDOK);
    // One entry shows that the second OK raised no further complaint.
    EXPECT_EQ(script.boxes, (std::vector<std::string>{std::string(kInvalidProfileData) +
                                                      ": This dependency would make profiles wait for each other: "
                                                      "Database -> cache -> Database."}));
    EXPECT_EQ(database.UpDependencyList, (TextList{Dat("lert0000.amp")}));

    // A ring written by hand into the files is named when the dialog opens,
    // and can be broken there.
    script.boxes.clear();
    // Set directly on the object, which bypasses the check in the dialog and leaves Database and
    // cache waiting for each other.
    database.UpDependencyList = {Dat("lert0002.amp")};
    // Unticks Database in cache's own list. The ring was reported once at opening, and OK finds
    // none any more.
    script.AddInput(kDependencyList, "check", "Database");
    script.Press("OK");
    EXPECT_EQ(Run(*byName["cache"]), IDOK);
    EXPECT_EQ(script.boxes, (std::vector<std::string>{std::string(kInvalidProfileData) +
                                                      ": This dependency would make profiles wait for each other: "
                                                      "cache -> Database -> cache."}));
    EXPECT_TRUE(byName["cache"]->UpDependencyList.empty());
}

TEST_F(AdvancedSettingsTest, ScheduleAndFlushStayAfterCancel) {
    auto record = NewMonitorStatus(web.get());
    const uint32_t before = web->ProfileID;
    script.AddInput(kEditScheduleButton, "click");
    // The drag runs from hour 0 to hour 3 of Sunday and clears what it covers: hour 2 is off
    // afterwards, and hour 4 is still on.
    script.AddInput(0, "grid-press", "sun 0");
    script.AddInput(0, "grid-release", "sun 3");
    script.Press("OK");  // Edit Schedule
    script.AddInput(kFlushLogButton, "click");
    script.AddInput(kFlushLogButton, "click");
    // The first flush is declined and the second confirmed, so the question appears twice.
    script.answers = {IDNO, IDYES};
    script.Press("Cancel");
    // The result is 0 for Cancel, yet the schedule and the ProfileID checked below have changed,
    // because each was stored when its own step was confirmed.
    EXPECT_EQ(Run(*web), 0);
    EXPECT_EQ(script.boxes, (std::vector<std::string>{kFlushQuestion, kFlushQuestion}));
    EXPECT_FALSE(web->Schedule.contains(0, 2));
    EXPECT_TRUE(web->Schedule.contains(0, 4));
    EXPECT_NE(web->ProfileID, before);
    // The new ProfileID is in the file at once, and the log links it to the old.
    EXPECT_NE(qvtest::ReadFile(Dat("lert0000.amp")).find("ProfileID=" + std::to_string(web->ProfileID)),
              std::string::npos);
    // The newest log entry is the one from the flush; its seventh field carries the ProfileID from
    // before.
    auto entries = qvmtest::ReadStatusLog(Cartridge("qvm_alrt.log"));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back()[5], (std::pair<int32_t, std::string>{6, "LOGFILE"}));
    EXPECT_EQ(entries.back()[6], (std::pair<int32_t, std::string>{7, std::to_string(before)}));
}

}  // namespace
