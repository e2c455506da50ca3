// The grid of the Edit Schedule dialog as data: the week's working copy, a
// drag over its cells with the rule that paints it, the runs of monitored
// hours of each day, and the pixel geometry a renderer uses to map the mouse
// to cells.
//
// A drag starts with a press on a cell inside the grid: when the pressed
// hour is off the drag turns hours on, when it is on it turns them off. The
// cell under the mouse follows, held to the grid's edge cells when the mouse
// leaves the grid; the release sets every hour of the block from the anchor
// to that cell. A press outside the grid, and a release without a press,
// change nothing.
#pragma once

#include <utility>
#include <vector>

#include "common/WeekSchedule.h"

namespace qvm {

struct ScheduleCell {
    int day = 0;   // 0 Sunday .. 6 Saturday
    int hour = 0;  // 0 .. 23
    bool operator==(const ScheduleCell&) const = default;
};

// The grid's geometry in client pixels: margin m (the OK button's distance
// from the client area's top), the size of the text "Midnight" and of
// "Wednesday".
struct ScheduleGridLayout {
    int margin = 0;
    int labelWidth = 0, labelHeight = 0;
    int hourLabelOffset = 0;
    int dayButtonWidth = 0;
    int rowHeight = 0;
    int hourWidth = 10;
    int gridWidth = 240;
    int gridLeft = 0, gridRight = 0, gridTop = 0, gridBottom = 0;
    int barInset = 0, barHeight = 0;
    int legendTop = 0, legendBottom = 0;
};
ScheduleGridLayout MakeScheduleGridLayout(int margin, int midnightWidth, int midnightHeight, int wednesdayWidth,
                                          int wednesdayHeight);

struct ScheduleHit {
    ScheduleCell cell;  // clamped to the grid
    bool inside = false;  // strictly inside the grid's outer border
};
// The cell under a point, clamped to the grid; inside only strictly between
// the grid's left and right and its top and bottom edges.
ScheduleHit HitTestScheduleGrid(const ScheduleGridLayout& layout, int x, int y);

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect&) const = default;
};
// The block of cells from (firstHour, firstDay) to (lastHour, lastDay) in
// pixels: what the renderer inverts while a drag goes on, and repaints when
// it ends.
PixelRect InvertScheduleCells(const ScheduleGridLayout& layout, int firstHour, int firstDay, int lastHour, int lastDay);
PixelRect InvalidateScheduleCells(const ScheduleGridLayout& layout, int firstHour, int firstDay, int lastHour,
                                  int lastDay);

// The runs of consecutive monitored hours of a day, as (first hour, last
// hour); a run ends with the day.
std::vector<std::pair<int, int>> MonitoredRuns(const qv::WEEK_BOOL_SCHED_T& schedule, int day);

// The working copy and the drag over it.
class ScheduleDrag {
public:
    explicit ScheduleDrag(const qv::WEEK_BOOL_SCHED_T& schedule) : copy_(schedule) {}

    // By cells (a renderer that already knows the cell). Press answers
    // whether a drag started; a cell outside the grid starts none.
    bool Press(int day, int hour);
    void Move(int day, int hour);
    // Ends the drag on a cell (clamped to the grid) and paints the block;
    // false when no drag was going on.
    bool Release(int day, int hour);

    // By pixels.
    bool PressAt(const ScheduleGridLayout& layout, int x, int y);
    void MoveTo(const ScheduleGridLayout& layout, int x, int y);
    bool ReleaseAt(const ScheduleGridLayout& layout, int x, int y);

    // The block from the anchor to the current cell: (top-left, bottom-right).
    std::pair<ScheduleCell, ScheduleCell> Block() const;

    const qv::WEEK_BOOL_SCHED_T& schedule() const { return copy_; }
    qv::WEEK_BOOL_SCHED_T& schedule() { return copy_; }
    bool dragging() const { return dragging_; }
    bool paintOn() const { return paintOn_; }
    ScheduleCell anchor() const { return anchor_; }
    ScheduleCell current() const { return current_; }

private:
    qv::WEEK_BOOL_SCHED_T copy_;
    bool dragging_ = false;
    bool paintOn_ = true;
    ScheduleCell anchor_, current_;
};

}  // namespace qvm
