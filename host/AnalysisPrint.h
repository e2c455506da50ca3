// The stable text form of a finished run (quorvane analyze): the per-day
// record, then every report table the run counted, in table-number order,
// each with its rows in report order (as the end of the run sorted and cut
// them). The form is described in docs/analysis-output.md; tests compare it
// with golden files, so a change of the form is a change of those files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"
#include "zanthor/AnalyzeResult.h"
#include "zanthor/AnalyzeRun.h"

namespace quorvane {

// A row name as one line: the tab between a missing page and its referrer
// shows as "  <- ", other control characters as blanks.
std::string OneLine(const char* name);

// One line of a day record: what, the day and its value, or "(none)".
void PrintDay(std::FILE* out, const char* what, const char* day, uint32_t value, bool none);

// The day record's heading and lines that both engines print: the days,
// the busiest and quietest days, the weekday and weekend sums.
void PrintDayLines(std::FILE* out, const ZanDayRecord& day);

// The busiest and quietest days, the weekday and weekend sums and the timed
// visits of a finished run.
void PrintDayRecord(const EngineExports& fn, const ZanAnalyzeRun* run, std::FILE* out);

// Whether a table row is shown: a named row that is neither free nor closed.
bool RowShown(const ZanAnalyzeRow& row);
// A table's heading: its name and row count (with how many are shown when
// maxRows, 0 for every row, cuts them) and, when any are shown, the column
// line. Answers how many rows are shown.
size_t PrintTableHeading(std::FILE* out, const char* name, size_t rows, uint32_t maxRows);
// One shown row, numbered from 1: hits, visits, bytes and the name.
void PrintTableRow(std::FILE* out, size_t number, const ZanAnalyzeRow& row);

// The tables of the list that the run counted (all of them when the list is
// empty), each with at most maxRows rows (0: every row) in report order.
void PrintReportTables(const EngineExports& fn, const ZanAnalyzeRun* run, const std::vector<int32_t>& tables,
                       uint32_t maxRows, std::FILE* out);

}  // namespace quorvane
