// The exported view buffers of a run (include/zanthor/ActivityView.h), the
// same in both engines. No exception leaves an export.
#include "foundation/Flavor.h"

#include <cstring>

#include "qv/ExportGuard.h"
#include "report/ActivityView.h"
#include "zanthor/ActivityView.h"

namespace {

// The host's handle is the engine's run under an opaque type. The cast checks nothing, so a null
// handle reaches the ActivityView functions as null.
zan::ReportRun* RunOf(ZanReportRun* run) { return reinterpret_cast<zan::ReportRun*>(run); }

}  // namespace

int32_t ADT_GetReportASCII_fh(ZanReportRun* run) {
    return qv::Guarded(-1, [&] { return zan::ActivityView_Descriptor(RunOf(run)); });
}

char* ADT_GetReportASCII_Filename(ZanReportRun* run, char* buffer) {
    if (!buffer) return nullptr;
    return qv::Guarded(static_cast<char*>(nullptr), [&]() -> char* {
        std::string path = zan::ActivityView_Path(RunOf(run));
        // Null, not an empty text, tells the host that no file is viewed; its buffer is left as it
        // was.
        if (path.empty()) return nullptr;
        // A longer path is cut so that the terminator still fits, so the host's buffer has to hold
        // ZAN_ACTIVITY_PATH_SIZE bytes. Its real size cannot be checked here.
        size_t n = std::min(path.size(), static_cast<size_t>(ZAN_ACTIVITY_PATH_SIZE - 1));
        std::memcpy(buffer, path.data(), n);
        buffer[n] = '\0';
        return buffer;
    });
}

void ADT_AttachLongToReport(ZanReportRun* run, int32_t value) {
    qv::Guarded([&] { zan::ActivityView_Attach(RunOf(run), value); });
}

int32_t ADT_ViewReportCount(ZanReportRun* run) {
    return qv::Guarded(0, [&] { return zan::ActivityView_Count(RunOf(run)); });
}

int32_t ADT_GetViewReportBufferNum(ZanReportRun* run) {
    return qv::Guarded(0, [&] { return zan::ActivityView_Viewed(RunOf(run)); });
}

const char* ADT_GetViewReportDescPtr(ZanReportRun* run, int32_t n) {
    return qv::Guarded(static_cast<const char*>(nullptr), [&] { return zan::ActivityView_Key(RunOf(run), n); });
}

int32_t ADT_SetViewReportBuffer(ZanReportRun* run, int32_t n) {
    // A 0 is either the file's attached value or the sign that n is no file; a host that must tell
    // them apart compares n with ADT_ViewReportCount first.
    return qv::Guarded(0, [&] { return zan::ActivityView_Set(RunOf(run), n); });
}

int32_t ADT_PreviousViewReportBuffer(ZanReportRun* run) {
    return qv::Guarded(0, [&] { return zan::ActivityView_Previous(RunOf(run)); });
}

int32_t ADT_NextViewReportBuffer(ZanReportRun* run) {
    return qv::Guarded(0, [&] { return zan::ActivityView_Next(RunOf(run)); });
}
