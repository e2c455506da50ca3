// One period of a results database: a UTC day, its record in the period
// index (master.dat) with its stored 64-byte form, the daily period
// arithmetic, the state of a period and its date label.
//
// Times are 32-bit seconds since 1970, all in UTC. The last day whose end
// still fits 32 bits (the day before 2106-02-07) is the last period there
// can be: later times are taken as that day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/TimeSlots.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kSecondsPerDay = 86400;
// Size of a period record in master.dat, and of its data file name field.
inline constexpr size_t kPeriodRecordSize = 64;
inline constexpr size_t kPeriodNameSize = 20;
// The start of the last period whose end (and end + 1, "closed") fits.
inline constexpr uint32_t kLastPeriodStart = 4294857600u;  // 2106-02-06 00:00:00

// An analysis context that holds one period counts it in 24 slots of an
// hour each, marked as a stored day (analysis/TimeSlots.h).
inline constexpr int kPeriodSlotCount = 24;
inline constexpr int kPeriodSlotSeconds = 3600;
inline constexpr int kPeriodSlotKind = kStoredDaySlotKind;

// A period record. In master.dat: the data file name (20 bytes, terminated),
// start, end and last analysed time (u32 each) and 32 reserved zero bytes.
struct FleetbasePeriodEntry {
    char DataFile[kPeriodNameSize + 1] = {};  // "%08x.dat" of the start
    uint32_t Start = 0;                       // UTC midnight
    uint32_t End = 0;                         // Start + 86399
    // 0: nothing stored yet; Start..End: every record up to and including
    // this second is stored; End + 1: the period is closed (complete).
    uint32_t LastAnalysed = 0;
};

enum class PeriodState { Empty, Partial, Closed };

// The daily period arithmetic. PeriodStart: 00:00:00 of the UTC date of t.
// PeriodEnd: 23:59:59 of the date that starts at start. PeriodNext: 00:00:00
// of the next UTC date (the calendar's days follow each other by 86400
// seconds in UTC). Times beyond the last period are taken as its day.
uint32_t PeriodStart(uint32_t t);
uint32_t PeriodEnd(uint32_t start);
uint32_t PeriodNext(uint32_t t);
// The Gregorian rule: divisible by 4 and not by 100, or by 400.
bool IsLeapYear(int year);

// "%08x.dat" of the period start (eight lower-case hex digits).
std::string PeriodFileName(uint32_t start);
// True when name is the data file name of a period: eight lower-case hex
// digits of a UTC midnight and ".dat" (or the companion's ".roi" when
// companion is set), nothing else. *start (when given) receives the time.
// Only such names ever become paths in the database's folder.
bool IsPeriodFileName(std::string_view name, uint32_t* start = nullptr, bool companion = false);

// The empty record of the day that holds t.
FleetbasePeriodEntry NewPeriodEntry(uint32_t t);
// The empty records of every day from the day of first through the day of
// last (one record when last is not after first's day).
std::vector<FleetbasePeriodEntry> PeriodEntriesFor(uint32_t first, uint32_t last);

// Empty (last analysed 0), closed (beyond the end) or partial.
PeriodState StateOf(const FleetbasePeriodEntry& entry);
const char* PeriodStateName(PeriodState state);  // "empty", "partial", "closed"
// A period is current for a time t when it ends at or after t and is not
// closed.
bool IsCurrentPeriod(const FleetbasePeriodEntry& entry, uint32_t t);
// True when the record is one the engine writes: its start a UTC midnight,
// its end start + 86399, its name that of its start, its last analysed time
// 0 or within start..end + 1.
bool IsSoundPeriodEntry(const FleetbasePeriodEntry& entry);

// Appends the 64 stored bytes of the record.
void EncodePeriodEntry(const FleetbasePeriodEntry& entry, std::vector<uint8_t>& out);
// Reads a record from the first 64 bytes of a block; false when the block
// is shorter.
bool DecodePeriodEntry(const uint8_t* data, size_t size, FleetbasePeriodEntry* out);

// The date of a period start for progress texts and messages, in the
// engine's date order: "23/Dec/1999" (day first), "1999/Dec/23" (year
// first) or "Dec/23/1999" (any other order), the month named by the host's
// short month texts.
std::string PeriodLabel(uint32_t start);

ZAN_NAMESPACE_END
