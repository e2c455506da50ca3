/* Week schedules of the engines (libZanthor.so, libzanthor_stream.so): seven
 * days (0 Sunday .. 6 Saturday) of 24 hour flags, as a filter's time
 * criterion holds them. A schedule is made, copied and freed only through
 * these functions; each does nothing (or answers 0) for a null schedule.
 *
 * Stored form: the INI section "<name1>_<name2>_WEEK_BOOL_SCHED_T" with keys
 * day0 to day6, each "BOOL_SCHED_T:" followed by 24 digits "0" or "1" for the
 * hours 0 to 23.
 */
#pragma once

#include "qv/Export.h"

#ifdef __cplusplus
namespace qv {
class WEEK_BOOL_SCHED_T;
}
typedef qv::WEEK_BOOL_SCHED_T WEEK_BOOL_SCHED_T;
#else
typedef struct WEEK_BOOL_SCHED_T WEEK_BOOL_SCHED_T;
#endif

struct tm;

/* A new schedule with every hour on, or null when memory is short. Free it
 * with BoolSched_DestroyWeekSchedule. */
QV_API WEEK_BOOL_SCHED_T* BoolSched_CreateWeekSchedule(void);
QV_API void BoolSched_DestroyWeekSchedule(WEEK_BOOL_SCHED_T* schedule);
/* Copies every flag of from into to, when both are non-null. */
QV_API void BoolSched_CopyWeekSchedule(WEEK_BOOL_SCHED_T* from, WEEK_BOOL_SCHED_T* to);

/* Reads / writes the schedule's section named from name1 and name2 in
 * iniFile, when all four pointers are non-null. On reading, a missing day
 * key, or a value without the "BOOL_SCHED_T:" prefix, turns that whole day
 * on; a value cut short leaves its missing hours on. */
QV_API void BoolSched_LoadWeekSchedule(WEEK_BOOL_SCHED_T* schedule, const char* iniFile, const char* name1,
                                       const char* name2);
QV_API void BoolSched_SaveWeekSchedule(WEEK_BOOL_SCHED_T* schedule, const char* iniFile, const char* name1,
                                       const char* name2);
/* Writes the section as text into buffer (room size): the header line
 * "[name1_name2_WEEK_BOOL_SCHED_T]" and the seven key lines, each ending with
 * CR LF. It needs the lengths of the names plus 332 bytes; when it does not
 * fit, buffer becomes empty. Nothing happens unless schedule, file, name1,
 * name2 and buffer are non-null. */
QV_API void BoolSched_SaveWeekToBuffer(WEEK_BOOL_SCHED_T* schedule, const char* file, const char* name1,
                                       const char* name2, char* buffer, unsigned long size);

/* Set / clear one flag; nothing unless day is 0-6 and hour 0-23. */
QV_API void BoolSched_EnableDayTime(WEEK_BOOL_SCHED_T* schedule, int day, int hour);
QV_API void BoolSched_DisableDayTime(WEEK_BOOL_SCHED_T* schedule, int day, int hour);
/* 1 when the flag of (day, hour) is on; 0 when it is off or out of range. */
QV_API int BoolSched_ContainsDayTime(WEEK_BOOL_SCHED_T* schedule, int day, int hour);
/* 1 when the flag of (tm_wday, tm_hour) is on; 0 for a null tm. */
QV_API int BoolSched_ContainsTmStruct(WEEK_BOOL_SCHED_T* schedule, struct tm* t);
/* 1 when the local weekday and hour of time (seconds since 1970) are on. */
QV_API int BoolSched_ContainsTimeStruct(WEEK_BOOL_SCHED_T* schedule, long time);

/* Turns the older form (one hour span, seven day flags) into the schedule:
 * when startHour or endHour is 0 and no day flag is set, nothing changes; no
 * day flag means every day; both hours 0, or either above 23, mean 0 to 23;
 * otherwise every flag is cleared and hours startHour to endHour (inclusive)
 * are set on each selected day. */
QV_API void BoolSched_ConvertHourDayToDayTimeControl(WEEK_BOOL_SCHED_T* schedule, unsigned startHour,
                                                     unsigned endHour, int sunday, int monday, int tuesday,
                                                     int wednesday, int thursday, int friday, int saturday);
