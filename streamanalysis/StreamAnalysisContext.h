// The streaming-media engine's analysis context of a report run: what both
// engines' contexts hold (analysis/AnalysisContextBase.h: the settings of
// the module INI and of the profile, the lookup data, the report
// vocabulary, the time slots and their texts, the run's temporary files,
// the limits of the cached tables and the TemplateTables block with the 66
// tables), and the engine's own: the report and output kinds, its calendar
// slots, the per-day summary's least values and the day record's text.
//
// The run's analysis set-up (streamanalysis/StreamRunAnalysis.h) builds it
// and hangs it on the run, which owns it until ReportRun_DestroyAnalysis. A
// context is used on the host's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/AnalysisContextBase.h"
#include "analysis/NameTableItem.h"
#include "analysis/PageURL.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The context's size value.
inline constexpr uint32_t kAnalysisContextSize = 32193;

// Report kinds of a run: an ordinary report, and the reports of a referrer
// log and of an agent log.
inline constexpr uint16_t kReportKindDefault = 1;
inline constexpr uint16_t kReportKindReferrerLog = 7;
inline constexpr uint16_t kReportKindAgentLog = 8;

// Output kinds of a report file.
inline constexpr uint16_t kOutputHtml = 0;
inline constexpr uint16_t kOutputDocument = 1;
inline constexpr uint16_t kOutputText = 3;

struct ReportRun;

struct AnalysisContext : AnalysisContextBase {
    // Made with the engine's own visit closer.
    AnalysisContext();
    ~AnalysisContext();

    uint16_t reportKind = 0;  // kReportKind*: 1 at creation
    // What the report file is, set by the report writer from its extension:
    // kOutputHtml, kOutputDocument (Word or Excel) or kOutputText.
    uint16_t outputKind = 0;

    // The first slot starts at startTime (the range start, rounded down to
    // the day for day slots); or the slots are calendar ones (1 by day, 2 by
    // month).
    uint32_t startTime = 0;
    uint32_t calendarSlots = 0;
    uint32_t sessionTimeout = 0;  // seconds

    // The per-day summary's least-hits and least-users values (-1 until a
    // day closes).
    int32_t leastDayHits = -1;
    int32_t leastDayUsers = -1;

    // The report style's "Sort By" (2: users before hits).
    uint32_t sortBy = 0;

    // The UTC day the day record was last moved to under a date-only
    // format, with the format, the texts and the day text it was moved with
    // (day -1: none). Every record asks to move the record; one of that day
    // finds the same text there and is told so without making it again.
    struct DayAdvanced {
        int64_t day = -1;
        const void* texts = nullptr;
        std::string format;
        char text[kDayTextSize] = {};
    } dayAdvanced;

    // What the origin tables make of a client's domain, kept for the
    // domains met lately (a client's records repeat its domain), each at a
    // place picked by a print of the domain and compared in full: the
    // domain's org type (its place in orgTypes, -1: none) and the country
    // code its last label names (upper case; empty: none).
    struct DomainFacts {
        bool made = false;
        uint8_t length = 0;
        char domain[64] = {};
        int32_t orgType = -1;
        char code[8] = {};
    };
    static constexpr size_t kDomainFactsCount = 16;
    DomainFacts domainFacts[kDomainFactsCount];
};

// A new context (size 32193, version 769, the TemplateTables header 2144,
// 769, no tables); null when memory runs out. Free with AnalysisContext_Free.
AnalysisContext* AnalysisContext_New();
// Frees the lists, the profile's texts and the vocabulary's copies, closes
// the company file, and with removeTempFile removes the run's temporary
// files when this context claimed them (otherwise it only forgets them).
void AnalysisContext_FreeContents(AnalysisContext* context, bool removeTempFile);
// AnalysisContext_FreeContents with removal, the tables, then the context;
// null does nothing.
void AnalysisContext_Free(AnalysisContext* context);

// The slot of a time by the context's slotting (calendar or fixed length);
// a time outside the slotted range gives the nearest slot.
uint32_t StreamSlotOfTime(const AnalysisContext* context, uint32_t time);

// A visitor whose visit ends: its last page (when it has one) gets one hit
// and one visit in TopExit, at the slot of the last page's time. Rows marked
// "other" or free and rows without a last page are left alone.
void CountVisitExitPage(AnalysisContext* context, NameTableItem* visitor);
// CountVisitExitPage for every row of the visitor table (the end of the
// analysis).
void CloseAllVisits(AnalysisContext* context);

// Frees the vocabulary of the run's context and clears it; a run without a
// context is left alone.
void ReportRun_FreeStrings(ReportRun* run);
// Frees the run's vocabulary and its context (removing the temporary files
// it claimed) and clears the run's pointer. Answers 1; null does nothing.
int ReportRun_DestroyAnalysis(ReportRun* run);

ZAN_NAMESPACE_END
