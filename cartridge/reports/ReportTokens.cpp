/*
 * Finds the code of a report token by name and formats the values that reports show. The date and
 * time functions share LocalTime and the fixed name arrays, so their text follows the time zone of
 * the process but not its language. GetLogFieldValue works on its own: it picks one field out of a
 * status-log entry and gives its first word or what follows it.
 */
#include "cartridge/reports/ReportTokens.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cartridge/reports/ReportFolders.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

// The row with the null name has to stay last, because lookups stop on it and know no count.
// Lookups also stop at the first match, so of two rows with one name the later is not reached;
// that does no harm while both carry the same code.
const ReportToken kTokens[] = {
    {"Var_Alert_Report_Title", 1},
    {"Var_Alert_Profile_Name", 2},
    {"Var_Alert_Date_And_Time", 3},
    {"Var_Alert_Timeframe", 4},
    {"Var_Alert_Downtime", 5},
    {"Var_Alert_Downtime_in_Percent", 6},
    {"Var_Alert_Min_Downtime", 7},
    {"Var_Alert_Max_Downtime", 8},
    {"Var_Alert_Average_Downtime", 9},
    {"Var_Alert_Min_Uptime", 10},
    {"Var_Alert_Max_Uptime", 11},
    {"Var_Alert_Average_Uptime", 12},
    {"Var_Alert_Total_Alerts", 13},
    {"Var_Alert_Total_Events", 14},
    {"Var_Alert_Event_Index", 15},
    {"Var_Alert_Event_Type", 16},
    {"Var_Alert_Extended_Error_Code", 17},
    {"Var_Alert_Action_Taken_Type", 18},
    {"Var_Alert_Action_Taken_Value", 19},
    {"Var_Alert_Event_Date", 20},
    {"Var_Alert_Event_Time", 21},
    {"Var_Alert_Num_Actions_Taken", 22},
    {"Var_Alert_Device_Name", 23},
    {"Var_Alert_Device_Type", 24},
    {"Var_Alert_Start_Date", 25},
    {"Var_Alert_Start_Time", 26},
    {"Var_Alert_End_Date", 27},
    {"Var_Alert_End_Time", 28},
    {"Var_Alert_Host_Name", 29},
    {"Var_Alert_Profile_Type", 30},
    {"Var_Alert_Host_Device", 31},
    {"Var_Alert_Status", 32},
    {"Var_Alert_Last_Changed", 33},
    {"Var_Alert_Num_Profiles", 34},
    {"Var_Alert_Extended_Error_Desc", 35},
    {"Var_Alert_Login_ID", 36},
    {"Var_Alert_Action_Details", 37},
    {"Var_Alert_Previous_State", 38},
    {"Var_Alert_Status_Description", 39},
    {"Var_Alert_Auto_Frequency", 40},
    {"Var_Alert_Extended_Status_Code", 41},
    {"Var_Alert_Extended_Status_Desc", 42},
    {"Var_Alert_Current_State", 43},
    {"Var_Alert_Uptime", 44},
    {"Var_Alert_Uptime_In_Percent", 45},
    {"Var_Alert_Recovery_Text", 46},
    {"Default_Report_Language", 47},
    {"Var_Alert_Profile_Name", 2},
    {nullptr, 0},
};

// Indexed by tm_wday, where Sunday is 0; kMonths is indexed by tm_mon, where January is 0. The
// order of both arrays is therefore fixed.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// localtime_r writes to the caller's buffer, so threads that format at the same time don't
// overwrite each other's result.
bool LocalTime(int64_t time, std::tm* out) {
    const std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, out) != nullptr;
}

}  // namespace

const ReportToken* ReportTokenTable() { return kTokens; }

int FindReportToken(const char* name) {
    if (!name) return -1;
    for (const ReportToken* row = kTokens; row->Name; ++row)
        if (QVUI_stricmpf(row->Name, name) == 0) return row->Code;
    return -1;
}

std::string& GetLogFieldValue(const QVLS_ReadField* fields, int count, int32_t id, int ordinal, int skip,
                              std::string& out) {
    // Emptied before any check, so a value left from an earlier call can't pass for a found field.
    out.clear();
    if (!fields || count <= 0) return out;
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        if (fields[i].id != id) continue;
        // seen counts only fields with this id. With the ids 6, 5, 6 and ordinal 1, the first 6
        // raises seen to 1 and the last field is taken.
        if (seen++ != ordinal) continue;
        // The text is at most 255 characters and always ended within 256.
        std::string text(fields[i].text, strnlen(fields[i].text, sizeof fields[i].text));
        size_t blank = text.find(' ');
        if (skip == 0) {
            out = blank == std::string::npos ? text : text.substr(0, blank);
        } else {
            // The whole text stands unless something other than separators follows the blank.
            out = text;
            if (blank != std::string::npos) {
                // Counts from the blank to the end, the blank included: for "RUN x" it is 5 - 3 =
                // 2.
                int left = static_cast<int>(text.size() - blank);
                if (const char* rest = SkipSeparators(text.c_str() + blank, &left)) out = rest;
            }
        }
        return out;
    }
    return out;
}

std::string FormatDuration(int64_t seconds) {
    if (seconds == 0) return "0";
    std::string out;
    char part[64];
    // For 3725 this gives 1 hour, 62 % 60 = 2 minutes and 5 seconds. Hours are not turned into
    // days. Division rounds toward zero, so -61 gives "-1 minutes -1 seconds".
    const int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours != 0) {
        std::snprintf(part, sizeof part, "%lld hours ", static_cast<long long>(hours));
        out += part;
    }
    if (minutes != 0) {
        std::snprintf(part, sizeof part, "%lld minutes ", static_cast<long long>(minutes));
        out += part;
    }
    if (rest != 0) {
        std::snprintf(part, sizeof part, "%lld seconds", static_cast<long long>(rest));
        out += part;
    }
    return out;
}

std::string FormatReportDate(int64_t time) {
    std::tm tm{};
    // 0 means no time here and is caught before the conversion, which would make a date around the
    // start of 1970 of it. Negative times are converted like others.
    if (time == 0 || !LocalTime(time, &tm)) return "n/a";
    char out[64];
    std::snprintf(out, sizeof out, "%s, %s %d, %d", kWeekdays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12], tm.tm_mday,
                  tm.tm_year + 1900);
    return out;
}

std::string FormatReportTime(int64_t time) {
    std::tm tm{};
    if (time == 0 || !LocalTime(time, &tm)) return "n/a";
    char out[32];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

std::string FormatReportDateTimeOf(int64_t time) {
    std::tm tm{};
    // Here 0 is formatted as a time like any other; only a failed conversion gives "n/a".
    if (!LocalTime(time, &tm)) return "n/a";
    char out[96];
    std::snprintf(out, sizeof out, "%s, %s %d, %d at %02d:%02d:%02d", kWeekdays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

std::string FormatReportDateTime() { return FormatReportDateTimeOf(static_cast<int64_t>(std::time(nullptr))); }

}  // namespace qvm
