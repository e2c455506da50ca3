/*
 * Loads the optional record filter library and runs records through it. StartFilterSession loads
 * the library when needed, initialises it and opens a session; FilterDrops passes records to that
 * session; EndFilterSession closes it and terminates the library. All share one process-wide
 * FilterPlugin, so there is one session at a time, and each must be ended before the next start.
 * The library stays loaded between sessions.
 */
#include "warehouse/FilterPlugin.h"

#include <dlfcn.h>

#include "warehouse/DebugTrace.h"

namespace warehouse {

namespace {

using HrpInitializeFn = int32_t (*)(uint32_t*, uint32_t*, uint32_t*, char*);
using HrpOpenSessionFn = uintptr_t (*)(int32_t);
using HrpFilterFn = int32_t (*)(uintptr_t, WarehouseRecord*);
using HrpCloseSessionFn = int32_t (*)(uintptr_t);
using HrpTerminateFn = int32_t (*)(void);

// module decides whether the function pointers may be called: Load leaves it set when all five
// were found, while after a failed Load some pointers may still hold old addresses.
struct FilterPlugin {
    void* module = nullptr;
    std::string path;
    HrpInitializeFn initialize = nullptr;
    HrpOpenSessionFn openSession = nullptr;
    HrpFilterFn filter = nullptr;
    HrpCloseSessionFn closeSession = nullptr;
    HrpTerminateFn terminate = nullptr;
    uintptr_t session = 0;

    void Unload() {
        if (module) ::dlclose(module);
        *this = FilterPlugin{};
    }
    bool Load(const std::string& file) {
        Unload();
        path = file;
        // RTLD_NOW makes an unresolved function symbol fail here instead of at a later call.
        module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return false;
        initialize = reinterpret_cast<HrpInitializeFn>(::dlsym(module, "HrpInitialize"));
        openSession = reinterpret_cast<HrpOpenSessionFn>(::dlsym(module, "HrpOpenSession"));
        filter = reinterpret_cast<HrpFilterFn>(::dlsym(module, "HrpFilter"));
        closeSession = reinterpret_cast<HrpCloseSessionFn>(::dlsym(module, "HrpCloseSession"));
        terminate = reinterpret_cast<HrpTerminateFn>(::dlsym(module, "HrpTerminate"));
        if (initialize && openSession && filter && closeSession && terminate) return true;
        qv_dprintf("Warehouse: %s lacks an entry point and is not used\n", file.c_str());
        ::dlclose(module);
        module = nullptr;
        return false;
    }
};

FilterPlugin& Plugin() {
    static FilterPlugin plugin;
    return plugin;
}

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string FilterPluginFolder() {
    if (!FolderOverride().empty()) return FolderOverride();
    Dl_info info{};
    static const int anchor = 0;
    if (::dladdr(&anchor, &info) && info.dli_fname) {
        const std::string file = info.dli_fname;
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos) return file.substr(0, slash + 1);
    }
    return {};
}

void SetFilterPluginFolder(const std::string& folder) {
    FolderOverride() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool StartFilterSession() {
    FilterPlugin& p = Plugin();
    p.session = 0;
    const std::string folder = FilterPluginFolder();
    if (folder.empty()) return false;  // never a search by bare name
    const std::string file = folder + kFilterPluginFile;
    // A failed Load leaves module null, so the next session tries again. A changed folder replaces
    // the library already loaded.
    if (!p.module || p.path != file) {
        if (!p.Load(file)) return false;
        qv_dprintf("Warehouse: record filter %s\n", file.c_str());
    }
    uint32_t words[3] = {};
    char text[100] = {};
    // An answer of 0 means failure; the values written to the four arguments are not used.
    if (p.initialize(&words[0], &words[1], &words[2], text) == 0) return false;
    p.session = p.openSession(0);
    if (p.session == 0) {
        // Balances the successful initialise, since EndFilterSession does nothing without a
        // session.
        p.terminate();
        return false;
    }
    return true;
}

bool FilterDrops(WarehouseRecord* record) {
    FilterPlugin& p = Plugin();
    return p.module && p.session != 0 && p.filter(p.session, record) == kFilterDrop;
}

void EndFilterSession() {
    FilterPlugin& p = Plugin();
    if (!p.module || p.session == 0) return;
    // The session is closed before the library is terminated, and clearing the handle makes a
    // second call do nothing.
    p.closeSession(p.session);
    p.session = 0;
    p.terminate();
}

bool FilterPluginLoaded() { return Plugin().module != nullptr; }

}  // namespace warehouse
