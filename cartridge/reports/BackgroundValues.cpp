// The token values of the background report: one monitor profile per row.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cartridge/engine/MonitorThread.h"
#include "cartridge/reports/ReportContext.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportTokens.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "qvm/Reports.h"

namespace qvm {
namespace {

// The tests compare this text letter for letter, so any change of spelling changes what the caller
// reads.
constexpr const char* kRetrieved = "TOKEN RETREIVED SUCCESSFULLY";
constexpr const char* kRetrievalError = "TOKEN RETRIEVAL ERROR";
constexpr const char* kBad = "BAD";

// A record field may fill its array with no terminator; strnlen then stops at size, so 256 bytes
// of 'D' give a string of 256.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string StatusWord(int32_t displayState) {
    switch (displayState) {
        case 0: return "UP";
        case 2: return "DOWN";
        case 3: return "DISABLED";
        default: return "INDETERMINATE";
    }
}

// A text starting with "Testing" in any case gives way to words for the state: "testing now" with
// state 1 becomes "Down / Verifying", while state 7 keeps the text.
std::string StatusDescription(const MonitorDataRecord& record) {
    std::string text = Text(record.StatusText, sizeof record.StatusText);
    if (text.size() < 7 || strncasecmp(text.c_str(), "Testing", 7) != 0) return text;
    switch (record.DisplayState) {
        case 0: return "Up";
        case 1: return "Down / Verifying";
        case 2: return "Down";
        case 3: return "Disabled";
        default: return text;
    }
}

}  // namespace

// One instance serves the whole process. It holds a bare pointer to the records, so they must
// outlive its use or be detached first.
BackgroundReportState& TheBackgroundReport() {
    static BackgroundReportState state;
    return state;
}

// The names go before the array through which they are reached. Clearing pointer and count makes a
// second call return early.
void FreeReportFileList(ReportContext* context) {
    if (!context || !context->FileList) return;
    for (int32_t i = 0; i < context->FileCount; ++i) std::free(context->FileList[i]);
    std::free(context->FileList);
    context->FileList = nullptr;
    context->FileCount = 0;
}

// The value of one token of the background report; *status as the script
// reads it.
std::string BackgroundValue(const ReportContext* context, const char* token, int32_t row, const char** status) {
    *status = kRetrieved;
    const int code = FindReportToken(token);
    // The name is judged before the row, so an unknown token is BAD even with row 99.
    if (code < 0) {
        *status = kBad;
        return "";
    }
    const BackgroundReportState& state = TheBackgroundReport();
    // This applies even to tokens that need no record, such as the title or the count: with no
    // records they report an error too.
    if (row < 0 || row >= state.Count || !state.Records) {
        *status = kRetrievalError;
        return "";
    }
    const MonitorDataRecord& record = state.Records[row];
    switch (code) {
        case 1:
            return context && context->Report ? Text(context->Report->ReportTitle, sizeof context->Report->ReportTitle)
                                               : "";
        case 2: return Text(record.Description, sizeof record.Description);
        case 3: return FormatReportDateTime();
        case 30: return Text(record.TypeName, sizeof record.TypeName);
        case 31: return Text(record.Host, sizeof record.Host);
        case 32: return StatusWord(record.DisplayState);
        case 33: {
            std::string date = FormatReportDate(record.StateSinceTime);
            // A time without a date, such as 0, stays a plain "n/a" with no clock time added.
            return date == "n/a" ? date : date + ", " + FormatReportTime(record.StateSinceTime);
        }
        case 34: return std::to_string(state.Count);
        case 39: return StatusDescription(record);
        case 40: {
            // Loaded once, so that the zero check and the product see the same number.
            const uint32_t minutes = AutoReportMinutes.load();
            if (minutes == 0 || !context || !context->Background) return "";
            // Half the period in seconds: 5 minutes give 150. Widening to 64 bits first keeps a
            // large setting from wrapping.
            return std::to_string(uint64_t{minutes} * 30);
        }
        case 47: return DefaultReportLanguage("");
        // A token known to the table but not answered here is empty and still counts as retrieved.
        default: return "";
    }
}

}  // namespace qvm

const char* GetSummaryValueBackground(void* context, const char* token, int32_t row, int32_t, const char*,
                                      char* status) {
    // Valid until the next call: one report runs at a time.
    static char value[1024];
    // Emptied first, so that a call ending before the copy does not leave the previous answer in
    // the buffer.
    value[0] = '\0';
    return qv::Guarded(static_cast<const char*>(value), [&] {
        const char* text = "BAD";
        std::string answer =
            qvm::BackgroundValue(static_cast<const qvm::ReportContext*>(context), token, row, &text);
        if (status) std::strcpy(status, text);
        QVUI_BufCopy(value, answer.c_str(), sizeof value);
        return static_cast<const char*>(value);
    });
}
