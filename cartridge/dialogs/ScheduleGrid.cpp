/*
 * Computes the schedule grid's pixel geometry and applies mouse drags to a working copy of the
 * week. Pixel positions pass through HitTestScheduleGrid to become cells, which Press, Move and
 * Release turn into a block. The copy changes only on Release, so a renderer has to show the
 * pending block itself until then.
 */
#include "cartridge/dialogs/ScheduleGrid.h"

#include <algorithm>

namespace qvm {
namespace {

constexpr int kDays = qv::WEEK_BOOL_SCHED_T::kDays;
constexpr int kHours = qv::WEEK_BOOL_SCHED_T::kHours;

ScheduleCell Clamped(int day, int hour) { return {std::clamp(day, 0, kDays - 1), std::clamp(hour, 0, kHours - 1)}; }

// Takes hour before day, the reverse of Clamped and Press. The + 1 puts right and bottom on the
// far edge of the last cell: with gridLeft 79 and hourWidth 10, hours 2 to 3 span 99 to 119.
PixelRect CellsRect(const ScheduleGridLayout& l, int firstHour, int firstDay, int lastHour, int lastDay) {
    return {l.gridLeft + l.hourWidth * firstHour, l.gridTop + l.rowHeight * firstDay, l.gridLeft + l.hourWidth * (lastHour + 1),
            l.gridTop + l.rowHeight * (lastDay + 1)};
}

}  // namespace

ScheduleGridLayout MakeScheduleGridLayout(int margin, int midnightWidth, int midnightHeight, int wednesdayWidth,
                                          int wednesdayHeight) {
    ScheduleGridLayout l;
    l.margin = margin;
    l.labelWidth = midnightWidth;
    l.labelHeight = midnightHeight;
    l.hourLabelOffset = -(midnightWidth / 2);
    l.dayButtonWidth = wednesdayWidth + 9;
    l.rowHeight = wednesdayHeight + 5;
    l.gridLeft = margin + l.dayButtonWidth;
    // gridWidth must stay kHours * hourWidth (24 * 10 = 240), or the right edge no longer agrees
    // with the cells that hit testing computes.
    l.gridRight = l.gridLeft + l.gridWidth;
    l.gridTop = margin + l.labelHeight + 22;
    // Needs rowHeight and gridTop first. Margin 10, a "Midnight" height of 13 and a "Wednesday"
    // height of 15 give rows of 20, top 45 and bottom 185.
    l.gridBottom = l.gridTop + kDays * l.rowHeight;
    l.barInset = l.rowHeight / 4 + 1;
    l.barHeight = l.rowHeight / 2;
    l.legendTop = l.gridBottom + margin;
    l.legendBottom = l.legendTop + l.rowHeight;
    return l;
}

ScheduleHit HitTestScheduleGrid(const ScheduleGridLayout& l, int x, int y) {
    ScheduleHit hit;
    const int day = l.rowHeight > 0 ? (y - l.gridTop) / l.rowHeight : 0;
    const int hour = l.hourWidth > 0 ? (x - l.gridLeft) / l.hourWidth : 0;
    // A point left of or above the grid counts as the first cell.
    hit.cell = Clamped(y < l.gridTop ? 0 : day, x < l.gridLeft ? 0 : hour);
    // Points on the border still get a clamped cell but are not inside: with gridLeft 79, x = 79
    // gives hour 0 outside and x = 80 hour 0 inside.
    hit.inside = l.gridLeft < x && x < l.gridRight && l.gridTop < y && y < l.gridBottom;
    return hit;
}

PixelRect InvertScheduleCells(const ScheduleGridLayout& l, int firstHour, int firstDay, int lastHour, int lastDay) {
    return CellsRect(l, firstHour, firstDay, lastHour, lastDay);
}

PixelRect InvalidateScheduleCells(const ScheduleGridLayout& l, int firstHour, int firstDay, int lastHour, int lastDay) {
    return CellsRect(l, firstHour, firstDay, lastHour, lastDay);
}

std::vector<std::pair<int, int>> MonitoredRuns(const qv::WEEK_BOOL_SCHED_T& schedule, int day) {
    std::vector<std::pair<int, int>> runs;
    for (int hour = 0; hour < kHours; ++hour) {
        if (!schedule.contains(day, hour)) continue;
        // Extends the last run only when this hour directly follows it: hours 8, 9, 10 and 14 give
        // (8, 10) and (14, 14).
        if (!runs.empty() && runs.back().second == hour - 1)
            runs.back().second = hour;
        else
            runs.emplace_back(hour, hour);
    }
    return runs;
}

bool ScheduleDrag::Press(int day, int hour) {
    if (day < 0 || day >= kDays || hour < 0 || hour >= kHours) return false;
    dragging_ = true;
    // Decided once from the pressed cell, so a mixed block ends up uniform instead of having each
    // hour flipped.
    paintOn_ = !copy_.contains(day, hour);
    anchor_ = current_ = ScheduleCell{day, hour};
    return true;
}

void ScheduleDrag::Move(int day, int hour) {
    if (dragging_) current_ = Clamped(day, hour);
}

bool ScheduleDrag::Release(int day, int hour) {
    if (!dragging_) return false;
    dragging_ = false;
    current_ = Clamped(day, hour);
    // Taken after current_ is set. Anchor day 3 hour 10 and release at day 1 hour 14 paint days 1
    // to 3, hours 10 to 14.
    const auto [first, last] = Block();
    for (int d = first.day; d <= last.day; ++d)
        for (int h = first.hour; h <= last.hour; ++h) paintOn_ ? copy_.enable(d, h) : copy_.disable(d, h);
    return true;
}

bool ScheduleDrag::PressAt(const ScheduleGridLayout& layout, int x, int y) {
    const ScheduleHit hit = HitTestScheduleGrid(layout, x, y);
    // The inside test is needed because the hit cell is clamped; without it a press beside the
    // grid would start a drag on an edge cell.
    return hit.inside && Press(hit.cell.day, hit.cell.hour);
}

void ScheduleDrag::MoveTo(const ScheduleGridLayout& layout, int x, int y) {
    const ScheduleHit hit = HitTestScheduleGrid(layout, x, y);
    Move(hit.cell.day, hit.cell.hour);
}

bool ScheduleDrag::ReleaseAt(const ScheduleGridLayout& layout, int x, int y) {
    const ScheduleHit hit = HitTestScheduleGrid(layout, x, y);
    return Release(hit.cell.day, hit.cell.hour);
}

std::pair<ScheduleCell, ScheduleCell> ScheduleDrag::Block() const {
    return {ScheduleCell{std::min(anchor_.day, current_.day), std::min(anchor_.hour, current_.hour)},
            ScheduleCell{std::max(anchor_.day, current_.day), std::max(anchor_.hour, current_.hour)}};
}

}  // namespace qvm
