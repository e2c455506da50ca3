#include "host/EngineLibrary.h"

#include <vector>

namespace quorvane {

EngineLibrary::EngineLibrary(const char* name) : EngineLibrary(name, LibraryFolder()) {}

EngineLibrary::EngineLibrary(const char* name, const std::string& folder)
    : name_(name), stream_(name_ == kStreamEngine), library_(name_, folder) {
    Bind();
}

void EngineLibrary::Bind() {
    if (!library_.ok()) {
        error_ = library_.error();
        return;
    }
    std::vector<std::string> missing;
    // A web-engine export missing from the streaming-media engine is not
    // counted; it is still looked up, so its member shows whether it is there.
    std::vector<std::string>* webOnly = stream_ ? nullptr : &missing;
    // Likewise the streaming-media engine's own in the web engine.
    std::vector<std::string>* streamOnly = stream_ ? &missing : nullptr;
#define QV_ENGINE_EXPORT(name) library_.Bind(exports_.name, #name, &missing);
#define QV_WEB_ENGINE_EXPORT(name) library_.Bind(exports_.name, #name, webOnly);
#define QV_STREAM_ENGINE_EXPORT(name) library_.Bind(exports_.name, #name, streamOnly);
#include "host/EngineExports.inc"
#undef QV_STREAM_ENGINE_EXPORT
#undef QV_WEB_ENGINE_EXPORT
#undef QV_ENGINE_EXPORT
    if (missing.empty()) return;
    // A few names say enough; a library that is no engine at all lacks them all.
    constexpr size_t kNamesShown = 8;
    error_ = library_.path() + " lacks";
    for (size_t i = 0; i < missing.size() && i < kNamesShown; ++i) error_ += (i ? ", " : " ") + missing[i];
    if (missing.size() > kNamesShown) error_ += " and " + std::to_string(missing.size() - kNamesShown) + " more exports";
}

AnalysisProfile* ReadProfileAt(const EngineExports& fn, const char* path) {
    if (fn.ZAN_ReadProfile) return fn.ZAN_ReadProfile(path, nullptr);
    AnalysisProfile* profile = fn.AnalysisProfile_New();
    if (profile && !fn.ReadZanthFile(path, profile)) {
        fn.AnalysisProfile_Free(profile);
        profile = nullptr;
    }
    return profile;
}

}  // namespace quorvane
