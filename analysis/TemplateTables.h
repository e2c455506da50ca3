// The root of a run's tables: the run's totals, its per-day record, the
// 32-slot totals, the status-code counters, the 54 report tables and the
// visitor table (the streaming-media engine's form, with its 66 tables, is
// first below). Its stored form is 1840 bytes in exactly this field order
// (docs/stored-files.md); the in-memory record keeps the order but holds
// real pointers for the tables.
#pragma once

#include <cstdint>

#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kDayTextSize = 60;

#if ZAN_FLAVOR_STREAM
// The streaming-media engine's block: the per-day record, the 32-slot
// totals, the media totals, the error counters, the 66 report tables and the
// visitor table. Its size and version values come first; the stored form is
// written field by field.
inline constexpr uint32_t kTemplateTablesSize = 2144;

struct TemplateTables {
    uint32_t size = kTemplateTablesSize;
    uint32_t version = kStoredFormVersion;
    // The per-day record (streamanalysis/StreamDaySummary.h).
    uint32_t dayStart = 0;  // time of the record that opened the current day; 0 before the first
    char dayText[kDayTextSize] = {};
    uint32_t dayHits = 0;
    uint32_t dayVisits = 0;
    uint32_t dayCount = 0;
    uint32_t weekdayHits = 0;
    uint32_t weekdayVisits = 0;
    uint32_t weekdayCount = 0;
    uint32_t weekendHits = 0;
    uint32_t weekendVisits = 0;
    uint32_t weekendCount = 0;
    // Two day fields kept, stored and merged without being filled.
    uint32_t dayKept1 = 0;
    uint32_t dayKept2 = 0;
    char label1[kDayTextSize] = {};  // the day with the most hits
    uint32_t maxValue1 = 0;
    char label2[kDayTextSize] = {};  // the day with the fewest hits (never a day without hits)
    uint32_t minValue1 = 0xFFFFFFFFu;
    char label3[kDayTextSize] = {};  // the day with the most visits
    uint32_t maxValue2 = 0;
    char label4[kDayTextSize] = {};  // the day with the fewest visits
    uint32_t minValue2 = 0xFFFFFFFFu;
    // Per-slot totals.
    uint32_t visitsBySlot[32] = {};
    uint32_t domesticHitsBySlot[32] = {};
    uint32_t foreignHitsBySlot[32] = {};
    uint32_t unknownCountryHitsBySlot[32] = {};
    uint32_t pageViews = 0;
    uint32_t hitsBySlot[32] = {};
    uint32_t homePageHitsBySlot[32] = {};
    uint32_t furtherBySlot[32] = {};
    double bytesBySlot[32] = {};
    uint32_t failedHitsBySlot[32] = {};
    uint32_t otherMethodBySlot[32] = {};
    // Two counters the analysis keeps, stores and merges without filling.
    uint32_t keptCounter1 = 0;
    uint32_t keptCounter2 = 0;
    // Media totals.
    uint32_t furtherCounter = 0;
    uint32_t packetsSent = 0;    // records with flag 0x80
    uint32_t packetsResent = 0;  // records with flag 0x100
    uint64_t total64 = 0;
    uint32_t bufferTime = 0;     // successful hits
    uint32_t hitsWithoutClientOs = 0;
    uint32_t maxTotalClients = 0;
    uint32_t playedSeconds = 0;
    uint32_t playedSecondsWithoutLength = 0;
    uint32_t qualitySum = 0;
    uint32_t qualityCount = 0;
    // Kept with TopServerErrors and TopClientErrors.
    uint32_t serverErrors[4] = {};
    uint32_t clientErrors[5] = {};
    // 32 counts that nothing fills, kept as a stored period holds them.
    uint64_t keptCounts[32] = {};
    uint32_t tableCount = 0;               // 66 while the tables exist
    SummaryTable* tables = nullptr;        // the 66 report tables, owned
    SummaryTable* visitorTable = nullptr;  // the visitor table (an array of one), owned
};

// Sets the block up for a new run: size and version, the day record (the
// two fewest-values 0xFFFFFFFF), the per-slot arrays, the totals, the table
// count and the table references (the caller has freed the tables).
void TemplateTables_Reset(TemplateTables* block);
// Makes the 66 empty report tables and the visitor table (table count 66);
// 0 when memory runs out (nothing is kept then).
int TemplateTables_AllocTables(TemplateTables* block);
// Its two halves: the 66 report tables (table count 66), and the visitor
// table; each 0 when memory runs out (nothing is kept then).
int TemplateTables_NewDescriptors(TemplateTables* block);
int TemplateTables_NewVisitorDescriptor(TemplateTables* block);
// Frees the rows of each table (released by its number, the visitor rows by
// 0xFFFF), the tables and, when given, the rows of a carry-over visitor
// table (the array stays the caller's), and clears the count and the
// references; with pump the host's progress callback runs once per row.
void TemplateTables_FreeTables(TemplateTables* block, SummaryTable* carryOver = nullptr, bool pump = false);

#else
inline constexpr uint32_t kTemplateTablesSize = 1840;

struct TemplateTables {
    uint32_t size = kTemplateTablesSize;
    uint32_t version = kStoredFormVersion;
    uint32_t dayStart = 0;  // time of the current day's first hit; 0 before the first hit
    char dayText[kDayTextSize] = {};
    uint32_t dayHits = 0;
    uint32_t dayVisits = 0;
    uint32_t dayCount = 0;
    uint32_t weekdayHits = 0;
    uint32_t weekdayVisits = 0;
    uint32_t weekdayCount = 0;
    uint32_t weekendHits = 0;
    uint32_t weekendVisits = 0;
    uint32_t weekendCount = 0;
    uint32_t timedVisits = 0;
    uint32_t visitSeconds = 0;
    char label1[kDayTextSize] = {};  // the day with the most hits
    uint32_t maxValue1 = 0;
    char label2[kDayTextSize] = {};  // the day with the fewest hits
    uint32_t minValue1 = 0xFFFFFFFFu;
    char label3[kDayTextSize] = {};  // the day with the most visits
    uint32_t maxValue2 = 0;
    char label4[kDayTextSize] = {};  // the day with the fewest visits
    uint32_t minValue2 = 0xFFFFFFFFu;
    uint32_t visitsBySlot[32] = {};
    uint32_t domesticHitsBySlot[32] = {};
    uint32_t foreignHitsBySlot[32] = {};
    uint32_t numericHitsBySlot[32] = {};
    uint32_t pageViews = 0;
    uint32_t hitsBySlot[32] = {};
    uint32_t homePageHitsBySlot[32] = {};
    uint32_t cachedHitsBySlot[32] = {};
    double bytesBySlot[32] = {};
    uint32_t failedHitsBySlot[32] = {};
    uint32_t otherMethodBySlot[32] = {};
    uint32_t formSubmissions = 0;
    uint32_t failedFormSubmissions = 0;
    uint32_t status500Count = 0;
    uint32_t status501Count = 0;
    uint32_t status502Count = 0;
    uint32_t status503Count = 0;
    uint32_t status400Count = 0;
    uint32_t status401Count = 0;
    uint32_t status402Count = 0;
    uint32_t status403Count = 0;
    uint32_t status404Count = 0;
    uint32_t tableCount = 0;                // 54 while the tables exist
    SummaryTable* tables = nullptr;         // the 54 report tables, owned
    SummaryTable* visitorTable = nullptr;   // the visitor table (an array of one), owned
};

// Sets the block up for a new period: size and version, the day record, the
// totals and every per-slot array to 0, the two fewest-values to 0xFFFFFFFF,
// and the status counters, table count and table references to 0 (the
// caller has freed or handed over the tables, and makes new ones with
// TemplateTables_AllocTables). The analysis context renews its own parts
// (string map, carry-over visitor table; the commerce and query analyses
// through AnalysisContext_RenewAttachments).
void TemplateTables_Reset(TemplateTables* block);

// Makes the 54 report tables and the visitor table (table count 54); 0
// when memory runs out (nothing is kept then).
int TemplateTables_AllocTables(TemplateTables* block);

// Frees the 54 tables (each with its number), the visitor table and, when
// given, the carry-over visitor table (its rows; the array stays the
// caller's), and clears the count and the references; with pump the host's
// progress callback runs once per row.
void TemplateTables_FreeTables(TemplateTables* block, SummaryTable* carryOver, bool pump);
#endif

ZAN_NAMESPACE_END
