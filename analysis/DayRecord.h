// The per-day record of a run's tables (TemplateTables' day fields), kept
// the same way by both engines.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/TemplateTables.h"

struct ZanDayRecord;

ZAN_NAMESPACE_BEGIN

// Moves the record to the day of `time`, whose day text is `text`. Nothing
// happens while the text names the current day, nor for a time before the
// current day's start. Otherwise the closing day's hits and visits may become
// the extremes (labels 1 to 4; a day without hits or visits is never the
// fewest), are added to the weekday or weekend sums by the day the current
// day started on (UTC), and `time` opens the new day.
void TemplateTables_AdvanceDay(TemplateTables* day, const char (&text)[kDayTextSize], uint32_t time);

// The record as the exports hand it out (zanthor/AnalyzeResult.h): out is
// zeroed, then takes the day counts, the weekday and weekend sums and the
// four extremes with their day texts (each cut to its field). The web
// engine's visit times are its own to add.
void TemplateTables_CopyDayRecord(const TemplateTables& day, ZanDayRecord* out);

// The day text of the last record, kept in the engine while its format, the
// texts it was made with (names of days and months; null for none) and the
// UTC day stay: records come in time order, and most formats name the day
// only. Each engine formats its own way; dateOnly tells whether a format's
// text stays the same for a whole UTC day.
struct DayTextMemo {
    std::string format;
    const void* texts = nullptr;
    bool dateOnly = false;
    int64_t day = -1;
    char text[kDayTextSize] = "";

    // Copies the kept text of that day into out; false when none is kept.
    bool Recall(const char* format, const void* texts, uint32_t time, char (&out)[kDayTextSize]) const;
    // Keeps made as the text of time's day.
    void Keep(const char* format, const void* texts, uint32_t time, bool (*dateOnly)(const char* format),
              const char (&made)[kDayTextSize]);
};

ZAN_NAMESPACE_END
