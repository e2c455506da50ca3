// The web-log source of a stream profile as the host edits it: the exports
// ZAN_GetWebLogProtocol, ZAN_GetWebLogPath, ZAN_SetWebLogPath and the user
// name and password pairs (include/zanthor/AnalysisProfile.h). A text that
// does not fit its field is refused whole, never cut or written past it.
#include <cstring>

#include "platform/trace/Trace.h"
#include "profile/WebLogSource.h"
#include "qv/ExportGuard.h"
#include "zanthor/AnalysisProfile.h"

namespace {

// Copies a field out into a buffer of the field's size.
template <size_t N>
void CopyOut(char* out, const char (&field)[N]) {
    size_t length = strnlen(field, N - 1);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

// Copies text into the field when it fits whole (terminator included);
// false, with the field unchanged, when it does not.
template <size_t N>
bool CopyInWhole(char (&field)[N], const char* text, const char* what) {
    size_t length = std::strlen(text);
    if (length + 1 > N) {
        qvTrace("%s: a text of %zu characters does not fit the field of %zu; nothing changed", what, length, N - 1);
        return false;
    }
    std::memcpy(field, text, length + 1);
    return true;
}

}  // namespace

int32_t ZAN_GetWebLogProtocol(const StreamAnalysisProfile* profile, char* out) {
    return qv::Guarded(0, [&]() -> int32_t {
        if (!profile) {
            if (out) *out = '\0';
            return 0;
        }
        char path[ANALYSISPROFILE_WEBLOG_PATH_SIZE];
        CopyOut(path, profile->WebLogPath);
        const char* rest = nullptr;
        int32_t code = zan::WebLogProtocol(path, &rest);
        if (out) std::memmove(out, rest, std::strlen(rest) + 1);
        return code;
    });
}

int32_t ZAN_GetWebLogPath(const StreamAnalysisProfile* profile, char* out) {
    return qv::Guarded(0, [&] { return ZAN_GetWebLogProtocol(profile, out); });
}

int32_t ZAN_SetWebLogPath(StreamAnalysisProfile* profile, int32_t protocol, const char* path) {
    if (!profile || !path) return 0;
    return qv::Guarded(0, [&] {
        if (zan::ComposeWebLogPath(protocol, path, profile->WebLogPath, sizeof profile->WebLogPath)) return 1;
        qvTrace("ZAN_SetWebLogPath: prefix and path do not fit in %zu characters; nothing changed",
                sizeof profile->WebLogPath - 1);
        return 0;
    });
}

void ZAN_GetWebLogUsername(const StreamAnalysisProfile* profile, char* out) {
    qv::Guarded([&] {
        if (!out) return;
        if (profile) CopyOut(out, profile->WebLogUsername);
        else *out = '\0';
    });
}

int32_t ZAN_SetWebLogUsername(StreamAnalysisProfile* profile, const char* username) {
    if (!profile || !username) return 0;
    return qv::Guarded(0, [&] { return CopyInWhole(profile->WebLogUsername, username, "ZAN_SetWebLogUsername") ? 1 : 0; });
}

void ZAN_GetWebLogPassword(const StreamAnalysisProfile* profile, char* out) {
    qv::Guarded([&] {
        if (!out) return;
        if (profile) CopyOut(out, profile->WebLogPassword);
        else *out = '\0';
    });
}

int32_t ZAN_SetWebLogPassword(StreamAnalysisProfile* profile, const char* password) {
    if (!profile || !password) return 0;
    return qv::Guarded(0, [&] { return CopyInWhole(profile->WebLogPassword, password, "ZAN_SetWebLogPassword") ? 1 : 0; });
}
