// The exported language-variable table (include/zanthor/LanguageVariables.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "analysis/LanguageVariables.h"
#include "foundation/EngineEnvironment.h"
#include "qv/ExportGuard.h"
#include "zanthor/LanguageVariables.h"

namespace {

// The largest buffer a caller hands fetchvar_GetVarData.
constexpr size_t kLargestValueBuffer = 20480;

}  // namespace

int32_t fetchvar_ReadVarData(char* path) {
    if (!path) return 0;
    return qv::Guarded(0, [&] {
        std::string given = path;
        std::string loaded;
        // The limit leaves room for the ending zero byte in the caller's buffer, which must hold
        // kPathBufferSize bytes.
        bool ok = zan::TheLanguageVariables().LoadPath(given, zan::kPathBufferSize - 1, &loaded);
        // After a failed load this can be the last path tried, so path may change even when the
        // answer is 0.
        if (!loaded.empty() && loaded != given && loaded.size() < zan::kPathBufferSize)
            std::memcpy(path, loaded.c_str(), loaded.size() + 1);
        return ok ? 1 : 0;
    });
}

int32_t fetchvar_GetVarData(const char* name, char* out) {
    if (!out) return 0;
    out[0] = '\0';
    if (!name) return 0;
    int32_t found = qv::Guarded(0, [&] {
        std::string value;
        if (!zan::TheLanguageVariables().Lookup(name, &value)) return 0;
        // A value of 30000 bytes is cut to its first 20479, and the zero byte takes the last
        // place.
        size_t n = std::min(value.size(), kLargestValueBuffer - 1);
        std::memcpy(out, value.data(), n);
        out[n] = '\0';
        return 1;
    });
    // Answer 0 goes with an empty text, however the guarded part ended.
    if (!found) out[0] = '\0';
    return found;
}
