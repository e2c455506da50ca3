// The streaming-media engine's analysis of a report run, from its set-up to
// its close: the context built from the module INI, the profile file and
// the application folder's lookup files; the working template trimmed to
// the host's content list and pre-scanned, so that only the tables the
// template asks for are analysed; the table flags of referrer-log and
// agent-log reports and of realtime reports; and the end of the analysis
// before the report.
//
// The run owns its context (streamanalysis/StreamAnalysisContext.h) until
// ReportRun_DestroyAnalysis, which removes the run's working template and
// images file when this context claimed them; a cloned context only knows
// their names. The table list and the big-table limit are the engine's,
// for the run made last. Host thread only.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/StoredNames.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;
struct ReportStrings;

// Builds the run's context (any previous one is freed first): vocabulary,
// lists, organisation types, country, time slots and their texts, the
// profile file's description and home page, the working template
// (PrepareReportTemplate) and its pre-scan, the limits, the company file,
// the advertising campaigns and the intranet list; with createTables the 66
// tables and the visitor table. 1 with the context on the run; 0 with none
// (no memory, or a vocabulary that could not be loaded).
int CreateRunAnalysis(ReportRun* run, bool createTables);

// Builds newRun's context from sourceRun's: vocabulary, lists, country,
// slots, profile texts, the temporary files' names (not their ownership),
// limits, campaigns and intranet entries; its own company file from
// newRun's application folder; with createTables new tables. 0 when
// sourceRun has no context or memory runs out (newRun keeps none then).
int CloneRunAnalysis(ReportRun* newRun, const ReportRun* sourceRun, bool createTables);

// Closes the analysis before the report: the last day of the per-day
// summary, every open visit, and the sorting of every table with the merge
// of duplicate companies. A run without a context is left alone.
void FinishRunAnalysis(ReportRun* run);

// The template of a report kind: "referlog.var" (7), "agentlog.var" (8),
// else the engine's "template.var".
const char* ReportTemplateName(uint16_t reportKind);

// Claims the images path ("Base/Images/" of the application folder) and the
// working template ("Template/" of the main folder) as TEMPn.HTM files of
// the context (MakeTempReportName), and writes the working template: the
// template of the context's report kind trimmed to the run's content list.
// Answers TrimSections' result.
int PrepareReportTemplate(ReportRun* run, AnalysisContext* context);

// folder followed by "TEMPn.HTM", n the smallest number from 0 up whose file
// this call could create exclusively (the file is left, empty, for the
// caller); empty when none can be made.
std::string MakeTempReportName(const std::string& folder);

// Marks the tables a referrer-log (7) or agent-log (8) report cannot fill
// as having no data, so that their sections are removed; other kinds change
// nothing.
void ResetTableFlags(uint16_t reportKind);

// The module INI [Defaults] BigTableCutoff (default 10000), read on the
// first call and kept; a value of 0 is read again on the next call.
uint32_t GetBigTableCutoff();
// Forgets the kept value (the next GetBigTableCutoff reads it again).
void ResetBigTableCutoff();

// Before a realtime report: every table on and with data; then off and
// without data the companies, users and paths tables (9, 10, 38) with more
// rows than GetBigTableCutoff, the referrers, browsers, platforms, cities,
// referring sites and players tables (11, 12, 13, 23, 44) with only one row
// (their "other" row), and every table without rows.
void ApplyBigTableCutoff(ReportRun* run);

// Every table of the list on.
void EnableAllTables();

// Puts the row names of a stored period, analysed with storedStrings, into
// the context's current report strings: the visitors' legends, the short
// weekday names, the return-code texts of the server and client errors,
// the five generic texts of the form errors and the domain suffixes (a row
// matching no stored text keeps its name). When every table was renamed,
// the creation time is written anew and the most and least active days'
// labels take the current month names; when a renaming failed (memory ran
// out) they keep the stored period's texts. Answers 1 either way: the
// report goes on in a mixed language rather than not at all. The rows are
// renamed by rename (null: SummaryTable_RenameRow).
int TranslateStoredNames(AnalysisContext* context, const ReportStrings& storedStrings,
                         StoredRowRenameFn rename = nullptr);

ZAN_NAMESPACE_END
