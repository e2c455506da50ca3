/*
 * Carries out the report script's callbacks on top of two pieces of state kept by the engine, an
 * answer buffer and a progress maximum. A token call clears the buffer, lets DispatchReportToken
 * fill it and hands the same buffer out each time. A progress call updates the maximum first, then
 * tells the run's status callback, then the host, and only then looks at the script's own stop. A
 * file to copy passes a chain of checks, and the first that fails leaves its reason in the summary
 * error text.
 */
#include "webreport/TokenProtocol.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "platform/fs/Path.h"
#include "webreport/TokenDispatch.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The engine's answer buffer and the script's progress maximum.
struct ScriptState {
    char answer[kTokenAnswerSize];
    int32_t progressMaximum;
};

ScriptState& Script() { return TheEngine().State<ScriptState>(); }

// The run keeps the callback as an untyped pointer, so its real signature has to be that of
// ZAN_StatusFn. Null means there is nobody to tell, and callers test for it.
ZAN_StatusFn StatusCallbackOf(const ReportRun* run) {
    return run ? reinterpret_cast<ZAN_StatusFn>(run->statusCallback) : nullptr;
}

// Answers 0 itself, so a check can record its reason and leave in one statement.
int32_t CopyFailed(const std::string& path, const std::string& why) {
    SetSummaryErrorText("Cannot copy \"" + path + "\" into the report folder: " + why + ".");
    return 0;
}

// The part of path after its last separator ('/' or '\').
std::string FileNameOf(const std::string& path) {
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int32_t CopyIntoOutputFolder(const ReportRun* run, const char* path) {
    std::string source = path ? path : "";
    if (source.empty()) return CopyFailed(source, "no file was named");
    std::string folder = run ? qv::fs::FolderOf(qv::fs::ToSlashes(run->outputPath)) : std::string();
    if (folder.empty()) return CopyFailed(source, "the report has no output folder");
    std::string name = FileNameOf(source);
    // A path ending in a separator has an empty name, and "." or ".." would make the target a
    // folder.
    if (name.empty() || name == "." || name == "..") return CopyFailed(source, "the path names no file");
    std::string from = qv::fs::ResolvePath(source);
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return CopyFailed(source, std::strerror(errno));
    // This comes before the read because opening a pipe could wait for a writer without end.
    if (!S_ISREG(info.st_mode)) return CopyFailed(source, "it is not a regular file");
    std::string to = folder + name;
    struct stat target {};
    // The file is already where it belongs.
    if (::stat(to.c_str(), &target) == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino) return 1;
    // The source is read whole before anything is written, so a failed read leaves an older copy
    // as it was.
    std::string bytes;
    if (!qv::fs::ReadFile(from, &bytes)) return CopyFailed(source, std::strerror(errno ? errno : EIO));
    if (!qv::fs::WriteFileAtomic(to, bytes)) return CopyFailed(source, std::strerror(errno ? errno : EIO));
    return 1;
}

}  // namespace

const char* GetSummaryToken(ReportRun* run, const char* token, int32_t index, int32_t count, const char* parameters,
                            char* status) {
    if (status) std::memcpy(status, kTokenStatusText, std::strlen(kTokenStatusText) + 1);
    char* answer = Script().answer;
    answer[0] = '\0';
    if (token) DispatchReportToken(run, token, answer, kTokenAnswerSize, index, count, parameters);
    answer[kTokenAnswerSize - 1] = '\0';
    return answer;
}

int32_t TakeScriptStatus(ReportRun* run, int32_t done, int32_t total, const char* text, int32_t stop) {
    int32_t& maximum = Script().progressMaximum;
    if (total == 0)
        maximum = 0;
    else if (total > maximum)
        maximum = total;
    if (ZAN_StatusFn status = StatusCallbackOf(run)) status(0, text ? text : "", 0);
    int32_t result = 1;
    if (maximum != 0) {
        // The division drops the remainder: 30 of 80 is 37.
        uint32_t percent = static_cast<uint32_t>(done) * 100u / static_cast<uint32_t>(maximum);
        if (DispatchProgress(0, nullptr, text ? text : "", 0, static_cast<uint16_t>(percent), 0) == kDispatchCancel) {
            SetSummaryErrorText("");
            result = 0;
        }
    }
    // A cancel has already set result to 0, so the script's text cannot replace the emptied error
    // text.
    if (result == 1 && stop != 0) {
        SetSummaryErrorText(text ? text : "");
        result = 0;
    }
    return result;
}

int32_t ScriptFileAction(ReportRun* run, int32_t action, const char* path) {
    if (action == 0) return CopyIntoOutputFolder(run, path);
    if (action == 1) {
        if (ZAN_StatusFn status = StatusCallbackOf(run)) status(1, path ? path : "", 1);
    }
    return 1;
}

int32_t ScriptProgressMaximum() { return Script().progressMaximum; }

ZAN_NAMESPACE_END
