// The token values of a device's report: the summary of its status-log
// history and its listed events, one per row.
#include <charconv>
#include <cstring>
#include <string>

#include "cartridge/reports/DeviceReport.h"
#include "cartridge/reports/DeviceValues.h"
#include "cartridge/reports/ReportContext.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportTokens.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "qvm/Reports.h"

namespace qvm {
namespace {

// These texts go to the script as they are and the tests compare them literally, so a change of
// spelling changes the interface.
constexpr const char* kRetrieved = "TOKEN RETREIVED SUCCESSFULLY";
constexpr const char* kUnknown = "TOKEN WAS UNKNOWN";
constexpr const char* kRetrievalError = "TOKEN RETRIEVAL ERROR";

// Stops at the array's size, so a field filled to its last byte without a terminator is still read
// within bounds.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A field of the chosen event (empty before the first choice).
std::string EventField(const DeviceReportState& state, int32_t id, int ordinal, int skip) {
    std::string out;
    const ReportEvent* event = state.Listed(state.CurrentEvent);
    if (!event) return out;
    // The ordinal picks among several fields of the same id. Field 11 of the tests, "1 ok", shows
    // the skip: 0 gives "1" and 1 gives "ok".
    return GetLogFieldValue(event->Fields, event->FieldCount, id, ordinal, skip, out);
}

int64_t EventTime(const DeviceReportState& state) {
    const ReportEvent* event = state.Listed(state.CurrentEvent);
    // The first field's time stands for the entry; 0 also means that no event is chosen.
    return event && event->Fields && event->FieldCount > 0 ? event->Fields[0].time : 0;
}

const char* RangeName(int range) {
    switch (range) {
        case 0: return "All of log";
        case 1: return "Today";
        case 2: return "Yesterday";
        case 3: return "This month";
        case 4: return "Last month";
        case 5: return "Last 50 log entries";
        default: return "";
    }
}

}  // namespace

std::string ReportPercent(int64_t part, int64_t other) {
    if (part + other <= 0) return "0";
    // A part of 270 beside 90 gives 75.000000; single precision turns 1 beside 2 into 33.333336,
    // which the tests expect.
    const float percent = static_cast<float>(part) / static_cast<float>(part + other) * 100.0f;
    if (percent == 0.0f) return "0";
    // Six decimals as "%f" writes them, in the C locale whatever the user's.
    char out[64];
    // to_chars ignores the locale and writes no terminator, so the string ends at result.ptr.
    auto result = std::to_chars(out, out + sizeof out, static_cast<double>(percent), std::chars_format::fixed, 6);
    return std::string(out, result.ptr);
}

std::string DeviceValue(const ReportContext* context, const char* token, int32_t row, const char** status) {
    *status = kRetrieved;
    // The code is the case number below, so the token table and this switch must be changed
    // together.
    const int code = FindReportToken(token);
    if (code < 0) {
        *status = kUnknown;
        return "";
    }
    // Read without a lock: the run that calls the script holds the report mutex and keeps the
    // state until the script returns.
    DeviceReportState& state = TheDeviceReport();
    const ReportTotals& totals = state.Totals;
    const MemorizedReport* report = context ? context->Report : nullptr;
    switch (code) {
        case 1: return report ? Text(report->ReportTitle, sizeof report->ReportTitle) : "";
        case 2:
            return context && context->Profile ? Text(context->Profile->Description, sizeof context->Profile->Description)
                                               : "";
        case 3: return FormatReportDateTime();
        case 4: return report ? RangeName(report->TimeRange) : "";
        case 5: return FormatDuration(totals.DownTime);
        case 6: return ReportPercent(totals.DownTime, totals.UpTime);
        // A minimum still at -1 was never set and shows as no time.
        case 7: return FormatDuration(totals.MinDown < 0 ? 0 : totals.MinDown);
        case 8: return FormatDuration(totals.MaxDown);
        case 9:
            // The average over the down periods in whole seconds: 90 over 2 gives 45. The count is
            // checked first, which rules out a division by zero.
            return FormatDuration(totals.DownTime && totals.DownCount ? totals.DownTime / totals.DownCount : 0);
        case 10: return FormatDuration(totals.MinUp < 0 ? 0 : totals.MinUp);
        case 11: return FormatDuration(totals.MaxUp);
        case 12: return FormatDuration(totals.UpTime && totals.UpCount ? totals.UpTime / totals.UpCount : 0);
        // The closing entry has already been taken off this count.
        case 14: return std::to_string(state.EventCount);
        case 15: return std::to_string(row);
        case 16: {
            const ReportEvent* event = state.Listed(row);
            if (!event) {
                *status = kRetrievalError;
                return "";
            }
            // The row chosen here is the one the per-event values use until the next choice, so
            // the script has to ask for this value first in each row. A row outside the window
            // leaves the earlier choice in place.
            state.CurrentEvent = row;
            return ReportEventKind(*event);
        }
        case 17: return EventField(state, 5, 0, 0);
        // Here row counts the action fields of the chosen event, not the events of the report.
        case 18: return EventField(state, 6, row, 0);
        case 19: return EventField(state, 6, row, 1);
        case 20: {
            const int64_t time = EventTime(state);
            return time ? FormatReportDate(time) : "";
        }
        case 21: {
            const int64_t time = EventTime(state);
            return time ? FormatReportTime(time) : "";
        }
        case 22: {
            const ReportEvent* event = state.Listed(state.CurrentEvent);
            return event ? std::to_string(event->ActionCount) : "";
        }
        case 23: return state.DeviceName;
        case 24: return state.DeviceType;
        case 25: return FormatReportDate(totals.FirstTime);
        case 26: return FormatReportTime(totals.FirstTime);
        case 27: return FormatReportDate(totals.LastTime);
        case 28: return FormatReportTime(totals.LastTime);
        case 29: return state.HostName;
        case 35: return EventField(state, 5, 0, 1);
        case 36: return EventField(state, 9, 0, 0);
        case 37: return EventField(state, 6, 0, 0);
        case 38: {
            // Goes by the row asked for, not by the chosen event; row 0 has nothing before it.
            const ReportEvent* before = row > 0 ? state.Listed(row - 1) : nullptr;
            if (!before) return "";
            std::string kind = ReportEventKind(*before);
            // Monitor entries are no state of the device, and the search does not go further back
            // past them.
            if (kind == "HELLO" || kind == "GOODBYE" || kind == "CARTRIDGE_CRASH") return "";
            return kind;
        }
        case 41: return EventField(state, 11, 0, 0);
        case 42: return EventField(state, 11, 0, 1);
        case 43: return EventField(state, 10, 0, 0);
        case 44: return FormatDuration(totals.UpTime);
        case 45: return ReportPercent(totals.UpTime, totals.DownTime);
        case 46: return EventField(state, 12, 0, 0);
        case 47: return DefaultReportLanguage("");
        default: return "";  // 13, 30 to 34, 39, 40: empty
    }
}

}  // namespace qvm

const char* GetSummaryValue(void* context, const char* token, int32_t row, int32_t, const char*, char* status) {
    // Valid until the next call: one report runs at a time.
    static char value[1024];
    // Emptied so that an earlier answer cannot be left in the buffer, which is also the guard's
    // first argument.
    value[0] = '\0';
    return qv::Guarded(static_cast<const char*>(value), [&] {
        const char* text = "TOKEN WAS UNKNOWN";
        std::string answer = qvm::DeviceValue(static_cast<const qvm::ReportContext*>(context), token, row, &text);
        if (status) std::strcpy(status, text);
        QVUI_BufCopy(value, answer.c_str(), sizeof value);
        return static_cast<const char*>(value);
    });
}
