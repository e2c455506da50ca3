#include "logsource/TranslationPlugin.h"

#include <dlfcn.h>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"

ZAN_NAMESPACE_BEGIN

namespace {

template <typename Fn>
bool Bind(void* module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(::dlsym(module, name));
    return slot != nullptr;
}

}  // namespace

ZanXltLoader::~ZanXltLoader() {
    // The engine goes (at the latest when its library is unloaded): the
    // plug-in stays in the process until it ends. Unloading it from within the engine's own
    // unloading made the process crash at its exit, in code of the engine
    // that was gone by then.
    std::lock_guard<std::mutex> guard(lock_);
    entry_ = EntryPoints{};
    module_ = nullptr;
}

int ZanXltLoader::LoadPlugin(const char* path) {
    std::lock_guard<std::mutex> guard(lock_);
    UnloadLocked();
    // Only a full path: a bare or relative name would let the dynamic loader
    // look in the current folder or along its search path.
    if (!path || path[0] != '/') return 0;
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) return 0;
    EntryPoints entry;
    if (!Bind(module, "ZanXltInitialize", entry.initialize) ||
        !Bind(module, "ZanXltOpenSession", entry.openSession) ||
        !Bind(module, "ZanXltTranslate", entry.translate) ||
        !Bind(module, "ZanXltCloseSession", entry.closeSession) ||
        !Bind(module, "ZanXltTerminate", entry.terminate)) {
        ::dlclose(module);
        return 0;
    }
    module_ = module;
    entry_ = entry;
    return 1;
}

void ZanXltLoader::UnloadPlugin() {
    std::lock_guard<std::mutex> guard(lock_);
    UnloadLocked();
}

void ZanXltLoader::UnloadLocked() {
    entry_ = EntryPoints{};
    if (module_) ::dlclose(module_);
    module_ = nullptr;
}

int ZanXltLoader::IsLoaded() const {
    std::lock_guard<std::mutex> guard(lock_);
    return module_ ? 1 : 0;
}

std::string ZanXltLoader::PluginPath() const {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!pathOverride_.empty()) return pathOverride_;
    }
    std::string own = OwnModulePath();
    size_t slash = own.rfind('/');
    if (slash == std::string::npos) return std::string();  // no folder known: nothing is loaded
    return own.substr(0, slash + 1) + ZAN_XLT_PLUGIN_FILE;
}

void ZanXltLoader::SetPluginPathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    pathOverride_ = path;
}

int ZanXltLoader::EnsureLoaded() {
    if (IsLoaded()) return 1;
    std::string path = PluginPath();
    return LoadPlugin(path.c_str());
}

ZanXltLoader::EntryPoints ZanXltLoader::Bound() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entry_;
}

int32_t ZanXltLoader::Initialize() {
    EntryPoints e = Bound();
    return e.initialize ? e.initialize() : 0;
}

ZanXltSession ZanXltLoader::OpenSession(const char* translationProfile) {
    EntryPoints e = Bound();
    return e.openSession ? e.openSession(translationProfile) : 0;
}

int32_t ZanXltLoader::Translate(ZanXltSession session, ZanRecord* record) {
    EntryPoints e = Bound();
    return e.translate ? e.translate(session, record) : 0;
}

int32_t ZanXltLoader::CloseSession(ZanXltSession session) {
    EntryPoints e = Bound();
    return e.closeSession ? e.closeSession(session) : 0;
}

int32_t ZanXltLoader::Terminate() {
    EntryPoints e = Bound();
    return e.terminate ? e.terminate() : 0;
}

// A state of the engine: made at its first use, destroyed with the engine.
ZanXltLoader& TheZanXltLoader() { return TheEngine().State<ZanXltLoader>(); }

int ZanXlt_LoadPlugin(const char* path) {
    return TheZanXltLoader().LoadPlugin(path);
}

void ZanXlt_UnloadPlugin() {
    TheZanXltLoader().UnloadPlugin();
}

int ZanXlt_IsLoaded() {
    return TheZanXltLoader().IsLoaded();
}

ZanXltSession TranslationSession_Open(const char* translationProfile) {
    if (!translationProfile || !translationProfile[0]) return 0;
    ZanXltLoader& xlt = TheZanXltLoader();
    if (!xlt.EnsureLoaded()) return 0;
    if (xlt.Initialize() == 0) return 0;
    ZanXltSession session = xlt.OpenSession(translationProfile);
    if (session == 0) xlt.Terminate();
    return session;
}

void TranslateRecord(ZanXltSession session, ZanRecord* record) {
    if (session != 0 && record) TheZanXltLoader().Translate(session, record);
}

void TranslationSession_Close(ZanXltSession& session) {
    if (session == 0) return;
    ZanXltLoader& xlt = TheZanXltLoader();
    xlt.CloseSession(session);
    xlt.Terminate();
    session = 0;
}

ZAN_NAMESPACE_END
