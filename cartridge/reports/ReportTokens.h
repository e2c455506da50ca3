// The vocabulary of the monitoring reports' tokens and the formatting that
// both value callbacks share: durations, dates and times, and the words of a
// status-log field.
//
// The token table holds 48 rows for the codes 1 to 47 (the name
// Var_Alert_Profile_Name stands in two rows, both with code 2), ended by a
// row with a null name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/statuslog/StatusLog.h"

namespace qvm {

struct ReportToken {
    const char* Name;
    int Code;
};

// The table, ended by {nullptr, 0}.
const ReportToken* ReportTokenTable();

// The code of the first row whose name equals name without regard to case
// (the whole name; a token carries no row suffix); -1 when there is none.
int FindReportToken(const char* name);

// The text of the ordinal-th field (from 0) with the given id, into out (an
// empty text when there is none or the fields are missing). With 0 words to
// skip only the first word (up to the first blank); with 1 the text after
// the first blank with separators skipped, or the whole text when it has no
// blank or only separators follow it. Answers out.
std::string& GetLogFieldValue(const QVLS_ReadField* fields, int count, int32_t id, int ordinal, int skip,
                              std::string& out);

// "0" for 0; else "%d hours " (hours not 0), "%d minutes " (minutes within
// the hour not 0) and "%d seconds" (seconds within the minute not 0) in that
// order: 3725 gives "1 hours 2 minutes 5 seconds", 7200 "2 hours ".
std::string FormatDuration(int64_t seconds);
// The local date as "Mon, Jan 4, 1999"; "n/a" for 0 or a time the local-time
// conversion refuses. Names are fixed English abbreviations.
std::string FormatReportDate(int64_t time);
// The local time as "09:05:02"; "n/a" for 0.
std::string FormatReportTime(int64_t time);
// The current local time as "Mon, Jan 4, 1999 at 09:05:02".
std::string FormatReportDateTime();
// The same for a given time (tests).
std::string FormatReportDateTimeOf(int64_t time);

}  // namespace qvm
