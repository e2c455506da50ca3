/*
 * Rounds 32-bit UTC times to day periods and turns the days into index records, file names and
 * labels. PeriodStart does the rounding that PeriodEnd, PeriodNext and NewPeriodEntry build on, so
 * its cap at the last day reaches them too. Records go out through EncodePeriodEntry and come back
 * through DecodePeriodEntry, which does not judge their contents; IsSoundPeriodEntry is the
 * separate test for that. PeriodLabel alone depends on the engine's settings and host texts.
 */
#include "resultsdb/FleetbasePeriod.h"

#include <cstdio>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ByteCoding.h"
#include "foundation/TimeFunctions.h"

ZAN_NAMESPACE_BEGIN

uint32_t PeriodStart(uint32_t t) {
    // Time 0 is a midnight, so the remainder is the time of day. For 0xFFFFFFFF this gives
    // 4294944000, a day whose end would not fit 32 bits, and the cap answers 4294857600 instead.
    uint32_t start = t - t % kSecondsPerDay;
    return start > kLastPeriodStart ? kLastPeriodStart : start;
}

uint32_t PeriodEnd(uint32_t start) { return PeriodStart(start) + (kSecondsPerDay - 1); }

uint32_t PeriodNext(uint32_t t) { return PeriodStart(t) + kSecondsPerDay; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string PeriodFileName(uint32_t start) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.dat", static_cast<unsigned>(start));
    return name;
}

bool IsPeriodFileName(std::string_view name, uint32_t* start, bool companion) {
    // The length is tested first because substr(8) throws on a name shorter than eight characters.
    if (name.size() != 12 || name.substr(8) != (companion ? ".roi" : ".dat")) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        char c = name[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    // Eight hex digits fill the 32 bits exactly, so value cannot have overflowed. "38616600" gives
    // 945907200, a midnight; "38616601" is one second past it and is refused.
    if (value % kSecondsPerDay != 0 || value > kLastPeriodStart) return false;
    if (start) *start = value;
    return true;
}

FleetbasePeriodEntry NewPeriodEntry(uint32_t t) {
    FleetbasePeriodEntry entry;
    entry.Start = PeriodStart(t);
    entry.End = PeriodEnd(entry.Start);
    entry.LastAnalysed = 0;
    std::string name = PeriodFileName(entry.Start);
    std::snprintf(entry.DataFile, sizeof entry.DataFile, "%s", name.c_str());
    return entry;
}

std::vector<FleetbasePeriodEntry> PeriodEntriesFor(uint32_t first, uint32_t last) {
    std::vector<FleetbasePeriodEntry> entries;
    uint32_t t = first;
    // The first record is always written; each next one while the last
    // record ends before the last time.
    do {
        entries.push_back(NewPeriodEntry(t));
        // After the last day PeriodNext answers a time that PeriodStart takes back to that same
        // day. Hence the test on Start below: with last at 0xFFFFFFFF the test on End alone would
        // stay true and add the day forever.
        t = PeriodNext(entries.back().End);
    } while (entries.back().End < last && entries.back().Start < kLastPeriodStart);
    return entries;
}

PeriodState StateOf(const FleetbasePeriodEntry& entry) {
    if (entry.LastAnalysed == 0) return PeriodState::Empty;
    if (entry.LastAnalysed > entry.End) return PeriodState::Closed;
    return PeriodState::Partial;
}

const char* PeriodStateName(PeriodState state) {
    switch (state) {
        case PeriodState::Empty: return "empty";
        case PeriodState::Partial: return "partial";
        case PeriodState::Closed: return "closed";
    }
    return "?";
}

bool IsCurrentPeriod(const FleetbasePeriodEntry& entry, uint32_t t) {
    return entry.End >= t && StateOf(entry) != PeriodState::Closed;
}

bool IsSoundPeriodEntry(const FleetbasePeriodEntry& entry) {
    if (entry.Start % kSecondsPerDay != 0 || entry.Start > kLastPeriodStart) return false;
    // Start is known to be within the cap here, so neither this sum nor End + 1 below can wrap.
    if (entry.End != entry.Start + (kSecondsPerDay - 1)) return false;
    if (entry.LastAnalysed != 0 && (entry.LastAnalysed < entry.Start || entry.LastAnalysed > entry.End + 1))
        return false;
    return PeriodFileName(entry.Start) == entry.DataFile;
}

void EncodePeriodEntry(const FleetbasePeriodEntry& entry, std::vector<uint8_t>& out) {
    ByteWriter writer(out);
    writer.PutText(entry.DataFile, kPeriodNameSize);
    writer.PutU32(entry.Start);
    writer.PutU32(entry.End);
    writer.PutU32(entry.LastAnalysed);
    // The name field and three numbers take 20 + 12 = 32 bytes, which leaves 32 zero bytes.
    writer.PutZeros(kPeriodRecordSize - writer.written());
}

bool DecodePeriodEntry(const uint8_t* data, size_t size, FleetbasePeriodEntry* out) {
    if (size < kPeriodRecordSize) return false;
    ByteReader reader(data, kPeriodRecordSize);
    // Filled apart from *out, so a failed read leaves the caller's record unchanged.
    FleetbasePeriodEntry entry;
    reader.ReadText(entry.DataFile, kPeriodNameSize);
    reader.ReadU32(&entry.Start);
    reader.ReadU32(&entry.End);
    reader.ReadU32(&entry.LastAnalysed);
    if (!reader.ok()) return false;
    *out = entry;
    return true;
}

std::string PeriodLabel(uint32_t start) {
    struct tm date;
    if (!GmTimeOf(&start, &date)) return "?";
    int year = date.tm_year + 1900, month = date.tm_mon, day = date.tm_mday;
    // tm_mon counts from 0, so the twelve month texts must have consecutive ids from January on;
    // December is the first id + 11.
    const char* name = LoadResourceString(static_cast<uint16_t>(kShortMonthTextId + month));
    char label[64];
    switch (TheEngine().Dates().DateOrder) {
        case 1: std::snprintf(label, sizeof label, "%d/%s/%d", day, name, year); break;
        case 2: std::snprintf(label, sizeof label, "%d/%s/%d", year, name, day); break;
        default: std::snprintf(label, sizeof label, "%s/%d/%d", name, day, year); break;
    }
    return label;
}

ZAN_NAMESPACE_END
