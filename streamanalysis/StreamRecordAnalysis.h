// The streaming-media engine's analysis of one record of a report run: the
// step that every record passes once it left the reorder window, reverse
// DNS and the filters. Media records (a Windows Media W3C line, format 13,
// and a RealServer line, 14) are counted into the stream tables and totals
// of the run's context; the web records of the same logs only feed their
// visitor's context: the entry page, the referrer, the browser agent and the
// page that leads to the streams.
//
// Filters decide per visitor: the first record of a new visitor row (and
// every referrer-log record) is put to the run's filters, and a rejected
// row ignores all its later records until it expires.
//
// Once the tables have their rows, a record allocates nothing: rows are
// found by hashed names, and the URL and class texts are built in buffers on
// the stack. Host thread only.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// Counts record into context. run may be null (no filters, no home-page
// override). 1, also for a record that is ignored; 0 when a table could not
// take its row (memory): the caller ends the run's analysis then.
int AnalyzeRecord(ReportRun* run, AnalysisContext* context, ZanRecord* record);
// AnalyzeRecord on the run's context; 0 when the run has none.
int AnalyzeRunRecord(ReportRun* run, ZanRecord* record);

// Sets the hit-class bits of a stream record: every record is a hit and a
// page (REC_HIT | REC_PAGE); there is no URL normalisation.
void ClassifyHit(ReportRun* run, ZanRecord* record);

// The tables a referrer log fills (TopReferingSites, TopReferers), and those
// an agent log fills (TopPlayers, TopBrowsers, TopPlatforms, TopSpiders,
// TopNetscape, TopExplorer, TopNetShow, TopRealNetwork, TopEntry, TopExit),
// switched on.
void EnableReferrerLogTables();
void EnableAgentLogTables();

// Frees *slot and stores a copy of text in it (null text: slot cleared).
// 1, or 0 when memory runs out (the slot is then cleared).
int SetOwnedString(char** slot, const char* text);

// [Defaults] ViewPercentCutoff of the module INI (default 200), read on the
// first call and kept for the process; ResetViewPercentCutoff forgets it.
uint32_t ViewPercentCutoff();
void ResetViewPercentCutoff();

ZAN_NAMESPACE_END
