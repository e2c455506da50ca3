#include "host/EngineLibrary.h"

#include <cstring>
#include <vector>

namespace quorvane {

EngineLibrary::EngineLibrary(const char* name) : EngineLibrary(name, LibraryFolder()) {}

EngineLibrary::EngineLibrary(const char* name, const std::string& folder)
    : name_(name), stream_(std::strcmp(name, kStreamEngine) == 0), library_(name, folder) {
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
#define QV_ENGINE_EXPORT(name) library_.Bind(exports_.name, #name, &missing);
#define QV_WEB_ENGINE_EXPORT(name) library_.Bind(exports_.name, #name, webOnly);
#include "host/EngineExports.inc"
#undef QV_WEB_ENGINE_EXPORT
#undef QV_ENGINE_EXPORT
    if (missing.empty()) return;
    error_ = library_.path() + " lacks";
    for (size_t i = 0; i < missing.size(); ++i) error_ += (i ? ", " : " ") + missing[i];
}

}  // namespace quorvane
