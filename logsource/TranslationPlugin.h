// The translation plug-in binding: the one process-wide ZanXltLoader of an
// engine library, which binds the plug-in's five entry points by name, and
// the run-level helpers that open, use and close a translation session.
//
// The plug-in (include/zanthor/Translation.h) is looked for only in the
// folder of the engine library's own file; the loader itself refuses any
// name that is not an absolute path, so the dynamic loader never searches
// the current folder or its search path for it. Once loaded, the plug-in
// stays loaded until the process ends (the loader's destructor, run when the
// engine library is unloaded, forgets it without unloading it).
//
// All calls come from the thread that drives the report run, one run at a
// time; the loader's lock only keeps its own state whole. No plug-in call is
// made while the lock is held, so a plug-in may call the forwarders.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"
#include "zanthor/Translation.h"

ZAN_NAMESPACE_BEGIN

class ZanXltLoader {
public:
    ZanXltLoader() = default;
    ~ZanXltLoader();
    ZanXltLoader(const ZanXltLoader&) = delete;
    ZanXltLoader& operator=(const ZanXltLoader&) = delete;

    // Unloads any previous plug-in, then loads the shared object at path and
    // looks up its five entry points. Answers 1 when the library and all five
    // were found; else 0, with nothing loaded (a library lacking an entry
    // point is freed at once). A null, empty or relative path answers 0
    // without loading anything.
    int LoadPlugin(const char* path);
    // Clears the entry points and frees the module; nothing when not loaded.
    void UnloadPlugin();
    // 1 while a module is loaded, else 0.
    int IsLoaded() const;

    // Loads the plug-in from PluginPath() unless one is loaded. Answers 1
    // when a plug-in is loaded afterwards.
    int EnsureLoaded();
    // Where EnsureLoaded looks: the engine library's folder + the plug-in's
    // file name, unless a test put another path in its place.
    std::string PluginPath() const;
    // Makes EnsureLoaded look at path instead (empty: back to the engine
    // library's folder). For tests; never set from outside input.
    void SetPluginPathForTesting(const std::string& path);

    // The entry points. Each answers 0 without a call when no plug-in is
    // loaded; otherwise it passes its arguments and answers the plug-in's
    // result.
    int32_t Initialize();
    ZanXltSession OpenSession(const char* translationProfile);
    int32_t Translate(ZanXltSession session, ZanRecord* record);
    int32_t CloseSession(ZanXltSession session);
    int32_t Terminate();

private:
    struct EntryPoints {
        ZanXltInitializeFn initialize = nullptr;
        ZanXltOpenSessionFn openSession = nullptr;
        ZanXltCloseSessionFn closeSession = nullptr;
        ZanXltTranslateFn translate = nullptr;
        ZanXltTerminateFn terminate = nullptr;
    };
    EntryPoints Bound() const;
    void UnloadLocked();

    mutable std::mutex lock_;
    void* module_ = nullptr;
    EntryPoints entry_;
    std::string pathOverride_;
};

// The loader of the engine, created on first use and released with the
// engine.
ZanXltLoader& TheZanXltLoader();

// The loader operations on TheZanXltLoader().
int ZanXlt_LoadPlugin(const char* path);
void ZanXlt_UnloadPlugin();
int ZanXlt_IsLoaded();

// Opens the run's translation session: 0 (no translation) for a null or
// empty profile name, when the plug-in cannot be loaded (tried again at the
// next run), when ZanXltInitialize answers 0, or when ZanXltOpenSession
// answers 0 (then ZanXltTerminate is called once). Otherwise the session.
ZanXltSession TranslationSession_Open(const char* translationProfile);
// Hands record to the plug-in when session is not 0; nothing otherwise.
void TranslateRecord(ZanXltSession session, ZanRecord* record);
// Closes a non-zero session (ZanXltCloseSession, then ZanXltTerminate) and
// sets it to 0; nothing for 0.
void TranslationSession_Close(ZanXltSession& session);

ZAN_NAMESPACE_END
