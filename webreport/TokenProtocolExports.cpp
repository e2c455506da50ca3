// The exported token protocol (include/zanthor/ReportToken.h). The web
// engine only. No exception leaves an export.
#include "foundation/Flavor.h"

#include "qv/ExportGuard.h"
#include "webreport/TokenProtocol.h"
#include "zanthor/ReportToken.h"

namespace {

// The host sees the run only as an opaque type; this cast is the one place where the exports turn
// it back.
zan::ReportRun* RunOf(ZanReportRun* run) { return reinterpret_cast<zan::ReportRun*>(run); }

// Has static storage, so the pointer stays valid after the call returns.
const char kNoAnswer[] = "";

}  // namespace

const char* NewGetSummaryCallback(ZanReportRun* run, const char* token, int32_t index, int32_t count,
                                  const char* parameters, char* status) {
    return qv::Guarded(static_cast<const char*>(kNoAnswer), [&] {
        return zan::GetSummaryToken(RunOf(run), token, index, count, parameters, status);
    });
}

int32_t NewTakeStatus(ZanReportRun* run, int32_t done, int32_t total, const char* text, int32_t stop) {
    // The fallback of 0 is also the answer for stop, so a script is halted when the call fails
    // inside.
    return qv::Guarded(0, [&] { return zan::TakeScriptStatus(RunOf(run), done, total, text, stop); });
}

int32_t NewFileActions(ZanReportRun* run, int32_t action, const char* path) {
    // Here 0 reads as a failed copy.
    return qv::Guarded(0, [&] { return zan::ScriptFileAction(RunOf(run), action, path); });
}
