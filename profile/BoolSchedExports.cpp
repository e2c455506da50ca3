// The C interface of the week schedule (include/zanthor/WeekSchedule.h): each
// export checks its pointers and ranges and calls the class.
#include <new>

#include "common/WeekSchedule.h"
#include "foundation/Flavor.h"
#include "qv/ExportGuard.h"
#include "zanthor/WeekSchedule.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Days run from 0, Sunday, to 6, Saturday, and hours from 0 to 23. Day 7 or hour 24 fails here,
// before the class sees it: the setters then do nothing and the query answers 0.
bool ValidDayHour(int day, int hour) { return day >= 0 && day <= 6 && hour >= 0 && hour <= 23; }

}  // namespace
ZAN_NAMESPACE_END

using zan::ValidDayHour;

// The nothrow form turns a failed allocation into null, so callers must test the result. They own
// the schedule and hand it back to BoolSched_DestroyWeekSchedule.
WEEK_BOOL_SCHED_T* BoolSched_CreateWeekSchedule(void) {
    return qv::Guarded(nullptr, [&] { return new (std::nothrow) WEEK_BOOL_SCHED_T(); });
}

// Null needs no check, since delete ignores it.
void BoolSched_DestroyWeekSchedule(WEEK_BOOL_SCHED_T* schedule) {
    qv::Guarded([&] { delete schedule; });
}

void BoolSched_CopyWeekSchedule(WEEK_BOOL_SCHED_T* from, WEEK_BOOL_SCHED_T* to) {
    qv::Guarded([&] { if (from && to) *to = *from; });
}

void BoolSched_LoadWeekSchedule(WEEK_BOOL_SCHED_T* schedule, const char* iniFile, const char* name1,
                                const char* name2) {
    qv::Guarded([&] { if (schedule && iniFile && name1 && name2) schedule->load(iniFile, name1, name2); });
}

void BoolSched_SaveWeekSchedule(WEEK_BOOL_SCHED_T* schedule, const char* iniFile, const char* name1,
                                const char* name2) {
    qv::Guarded([&] { if (schedule && iniFile && name1 && name2) schedule->save(iniFile, name1, name2); });
}

// A null pointer among the arguments leaves the buffer as it was; it is not emptied.
void BoolSched_SaveWeekToBuffer(WEEK_BOOL_SCHED_T* schedule, const char* file, const char* name1, const char* name2,
                                char* buffer, unsigned long size) {
    qv::Guarded([&] {
        if (schedule && file && name1 && name2 && buffer) schedule->SaveToBuffer(file, name1, name2, buffer, size);
    });
}

void BoolSched_EnableDayTime(WEEK_BOOL_SCHED_T* schedule, int day, int hour) {
    qv::Guarded([&] { if (schedule && ValidDayHour(day, hour)) schedule->enable(day, hour); });
}

void BoolSched_DisableDayTime(WEEK_BOOL_SCHED_T* schedule, int day, int hour) {
    qv::Guarded([&] { if (schedule && ValidDayHour(day, hour)) schedule->disable(day, hour); });
}

int BoolSched_ContainsDayTime(WEEK_BOOL_SCHED_T* schedule, int day, int hour) {
    // The conditional applies to the whole && chain, so a null schedule, a bad day or hour and a
    // disabled hour all give the same 0.
    return qv::Guarded(0, [&] { return schedule && ValidDayHour(day, hour) && schedule->contains(day, hour) ? 1 : 0; });
}

int BoolSched_ContainsTmStruct(WEEK_BOOL_SCHED_T* schedule, struct tm* t) {
    // The fields of t go to the class without the range check used for day and hour.
    return qv::Guarded(0, [&] { return schedule && t && schedule->contains(t) ? 1 : 0; });
}

int BoolSched_ContainsTimeStruct(WEEK_BOOL_SCHED_T* schedule, long time) {
    return qv::Guarded(0, [&] { return schedule && schedule->contains(time) ? 1 : 0; });
}

// A nonzero day flag selects that day. The hours are passed on unchecked: 9 and 17 with Monday set
// enable Monday 9 but not Monday 18.
void BoolSched_ConvertHourDayToDayTimeControl(WEEK_BOOL_SCHED_T* schedule, unsigned startHour, unsigned endHour,
                                              int sunday, int monday, int tuesday, int wednesday, int thursday,
                                              int friday, int saturday) {
    if (!schedule) return;
    qv::Guarded([&] {
        // The order matters: the index is the day number, with Sunday at 0.
        const int days[7] = {sunday, monday, tuesday, wednesday, thursday, friday, saturday};
        qv::ConvertHourDayToSchedule(*schedule, startHour, endHour, days);
    });
}
