/*
 * Tests the weekly hour grid first as plain geometry and drag state, without a window, then
 * through a modal dialog driven by a script, and tests the alert message editor in the same
 * scripted way. The grid tests turn hours and days into pixels with X and Y, feed them to a
 * ScheduleDrag and compare the painted week as text made by Runs. The dialog tests queue their
 * inputs, checks and button press before the modal call, since that call returns only after the
 * dialog has ended.
 */
#include "cartridge/dialogs/EditScheduleDialog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"
#include "cartridge/dialogs/ScheduleGrid.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;
using qv::WEEK_BOOL_SCHED_T;

// margin 7, "Midnight" 44 x 13, "Wednesday" 60 x 13: the grid runs from
// x 76 to 316 and y 42 to 168, rows 18 high, the legend from y 175.
const ScheduleGridLayout kLayout = MakeScheduleGridLayout(7, 44, 13, 60, 13);

// Aims 5 pixels into a column 10 pixels wide, clear of the borders: X(8) is 76 + 80 + 5 = 161.
int X(int hour) { return kLayout.gridLeft + 10 * hour + 5; }
int Y(int day) { return kLayout.gridTop + kLayout.rowHeight * day + 5; }

// Clears the week explicitly, so no test depends on what a newly made schedule holds.
WEEK_BOOL_SCHED_T Empty() {
    WEEK_BOOL_SCHED_T week;
    week.SetAll(false);
    return week;
}

// The days and hours that are on, as "day:first-last" runs.
std::string Runs(const WEEK_BOOL_SCHED_T& week) {
    // Both hours of a run are inclusive, so Monday from 8 to 17 prints as "1:8-17"; a week with
    // nothing on gives an empty string.
    std::string out;
    for (int d = 0; d < 7; ++d)
        for (auto [first, last] : MonitoredRuns(week, d))
            out += (out.empty() ? "" : " ") + std::to_string(d) + ":" + std::to_string(first) + "-" + std::to_string(last);
    return out;
}

// The right and bottom edges follow from the cells: 76 + 24 * 10 = 316 and 42 + 7 * 18 = 168.
TEST(ScheduleGrid, TheLayoutFollowsTheTextSizes) {
    EXPECT_EQ(kLayout.gridLeft, 76);
    EXPECT_EQ(kLayout.gridRight, 316);
    EXPECT_EQ(kLayout.gridTop, 42);
    EXPECT_EQ(kLayout.rowHeight, 18);
    EXPECT_EQ(kLayout.gridBottom, 168);
    EXPECT_EQ(kLayout.barInset, 5);
    EXPECT_EQ(kLayout.barHeight, 9);
    EXPECT_EQ(kLayout.legendTop, 175);
    EXPECT_EQ(kLayout.hourLabelOffset, -22);
    // The arguments are hour, day, hour, day, and both end cells are covered: columns 8 to 17
    // reach from 76 + 80 = 156 to 76 + 180 = 256, rows 1 to 5 from 42 + 18 = 60 to 42 + 108 = 150.
    EXPECT_EQ(InvertScheduleCells(kLayout, 8, 1, 17, 5), (PixelRect{156, 60, 256, 150}));
    EXPECT_EQ(InvalidateScheduleCells(kLayout, 0, 0, 23, 6), (PixelRect{76, 42, 316, 168}));
}

// A point on a border line counts as outside, so the nearest points that start a drag lie one
// pixel further in, at 77,43 and 315,167.
TEST(ScheduleGrid, OnlyAPressStrictlyInsideTheGridStartsADrag) {
    struct Case {
        const char* what;
        int x, y;
        bool starts;
    } cases[] = {
        {"day button", 20, Y(1), false},
        {"time axis", X(6), 30, false},
        {"legend", X(6), 180, false},
        {"left border", 76, Y(1), false},
        {"right border", 316, Y(1), false},
        {"top border", X(3), 42, false},
        {"bottom border", X(3), 168, false},
        {"first cell", 77, 43, true},
        {"last cell", 315, 167, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleDrag drag(Empty());
        EXPECT_EQ(drag.PressAt(kLayout, c.x, c.y), c.starts);
        EXPECT_EQ(drag.dragging(), c.starts);
        // A release without a drag changes nothing.
        EXPECT_EQ(drag.ReleaseAt(kLayout, X(5), Y(5)), c.starts);
        if (!c.starts) {
            EXPECT_EQ(Runs(drag.schedule()), "");
        }
    }
}

// The three drags share one ScheduleDrag, so each starts from the week the one before left behind.
// The pressed hour decides the whole block: pressed while off it paints on, pressed while on it
// clears.
TEST(ScheduleGrid, ADragPaintsItsBlockByTheStateOfThePressedHour) {
    ScheduleDrag drag(Empty());
    // Monday 08 (off) to Friday 17: the working week's hours on.
    ASSERT_TRUE(drag.PressAt(kLayout, X(8), Y(1)));
    EXPECT_TRUE(drag.paintOn());
    drag.MoveTo(kLayout, X(12), Y(3));
    // A ScheduleCell names the day first and the hour second, the reverse of the x and y order of
    // the pixels.
    EXPECT_EQ(drag.current(), (ScheduleCell{3, 12}));
    ASSERT_TRUE(drag.ReleaseAt(kLayout, X(17), Y(5)));
    EXPECT_EQ(Runs(drag.schedule()), "1:8-17 2:8-17 3:8-17 4:8-17 5:8-17");
    // From an on hour, backwards: the block is cleared.
    ASSERT_TRUE(drag.PressAt(kLayout, X(12), Y(3)));
    EXPECT_FALSE(drag.paintOn());
    ASSERT_TRUE(drag.ReleaseAt(kLayout, X(10), Y(2)));
    // The corners are put in order whichever way the drag went: from day 3 hour 12 back to day 2
    // hour 10 clears hours 10 to 12 on both days and splits their runs in two.
    EXPECT_EQ(Runs(drag.schedule()), "1:8-17 2:8-9 2:13-17 3:8-9 3:13-17 4:8-17 5:8-17");
    // Released far outside: the block runs to the nearest edge cells.
    ASSERT_TRUE(drag.PressAt(kLayout, X(20), Y(5)));
    drag.MoveTo(kLayout, -50, 2000);
    EXPECT_EQ(drag.current(), (ScheduleCell{6, 0}));
    ASSERT_TRUE(drag.ReleaseAt(kLayout, 5000, 5000));
    EXPECT_EQ(drag.current(), (ScheduleCell{6, 23}));
    // Only the release point counts for the block. The move to hour 0 leaves no trace, and hours
    // 20 to 23 of days 5 and 6 are painted.
    EXPECT_EQ(Runs(drag.schedule()), "1:8-17 2:8-9 2:13-17 3:8-9 3:13-17 4:8-17 5:8-17 5:20-23 6:20-23");
}

// Hour 23 of day 1 and hour 0 of day 2 follow each other in time, yet stay two runs.
TEST(ScheduleGrid, RunsEndWithTheDay) {
    WEEK_BOOL_SCHED_T week = Empty();
    for (int h = 0; h < 24; ++h) week.enable(0, h);
    week.enable(1, 23);
    week.enable(2, 0);
    EXPECT_EQ(Runs(week), "0:0-23 1:23-23 2:0-0");
}

class ScheduleDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ui.SetPresenter(&script); }
    // The order of these members matters: the Ui is built on the loop and the host window on the
    // Ui, and they are destroyed in reverse.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    Window host{ui};
};

TEST_F(ScheduleDialogTest, OkTakesThePaintedCopyAndCancelLeavesTheScheduleAsItWas) {
    for (const char* button : {"Cancel", "OK"}) {
        SCOPED_TRACE(button);
        WEEK_BOOL_SCHED_T week = Empty();
        week.enable(0, 3);
        // Grid inputs give the day and then the hour, so this drag runs from day 1 hour 8 to day 5
        // hour 17.
        script.AddInput(kScheduleGridControl, "grid-press", "1 8");
        script.AddInput(kScheduleGridControl, "grid-release", "5 17");
        script.AddCall([&](Ui&) {
            auto* dialog = dynamic_cast<Dialog*>(ui.Find(ui.Top()));
            // Runs while the dialog is still open: day 3 hour 12 lies inside the painted block and
            // shows in the control, though the caller's week still has just its first hour.
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->control(kScheduleGridControl)->hours[3][12]);
            EXPECT_EQ(Runs(week), "0:3-3") << "the caller's schedule waits for OK";
        });
        script.Press(button);
        const bool ok = std::strcmp(button, "OK") == 0;
        EXPECT_EQ(EditSchedule(&host, &week), ok ? IDOK : 0);
        EXPECT_TRUE(script.Finished()) << script.error();
        // The hour set beforehand survives OK as well, which shows that the working copy starts
        // from the caller's schedule.
        EXPECT_EQ(Runs(week), ok ? "0:3-3 1:8-17 2:8-17 3:8-17 4:8-17 5:8-17" : "0:3-3");
    }
}

// The backslash sequences are typed characters, not line breaks, and come back unchanged. An empty
// text confirmed with OK is a valid result, while Cancel answers 0 and keeps the old text.
TEST_F(ScheduleDialogTest, TheMessageEditorKeepsEscapesAsTypedAndStoresAnEmptyText) {
    struct Case {
        const char* typed;
        const char* button;
        std::string stored;
        int result;
    } cases[] = {
        {"Down: %%PROFILE%%\\r\\nSince %%TIME%%", "OK", "Down: %%PROFILE%%\\r\\nSince %%TIME%%", IDOK},
        {"", "OK", "", IDOK},
        {"Changed", "Cancel", "Old \\t text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char buffer[kAlertMessageRoom];
        std::strcpy(buffer, "Old \\t text");
        script.AddCall([&](Ui&) {
            auto* dialog = dynamic_cast<Dialog*>(ui.Find(ui.Top()));
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->Text(kAlertMessageEdit), "Old \\t text");
            EXPECT_FALSE(dialog->control(kAlertMessageEdit)->multiLine);
        });
        script.AddInput(kAlertMessageEdit, "type", c.typed);
        script.Press(c.button);
        EXPECT_EQ(CustomizeAlertMessage(&host, buffer), c.result);
        EXPECT_TRUE(script.Finished()) << script.error();
        EXPECT_EQ(std::string(buffer), c.stored);
    }
    // The edit takes 2047 characters; the buffer keeps its terminating zero.
    char buffer[kAlertMessageRoom + 8];
    // The array is 8 bytes longer than the editor's room and filled with 'z', so a write past the
    // room would show in the byte checked at the end.
    std::memset(buffer, 'z', sizeof buffer);
    buffer[0] = '\0';
    script.AddInput(kAlertMessageEdit, "type", std::string(3000, 'm'));
    script.Press("OK");
    EXPECT_EQ(CustomizeAlertMessage(&host, buffer), IDOK);
    EXPECT_EQ(std::strlen(buffer), kAlertMessageRoom - 1);
    EXPECT_EQ(buffer[kAlertMessageRoom], 'z');
}

}  // namespace
