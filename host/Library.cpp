/*
 * Derives the library and data folders from the running program's own path and loads a shared
 * library from there. A failed load leaves a null handle and a stored reason, and later symbol
 * lookups then give null.
 */
#include "host/Library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace quorvane {

std::string ProgramPrefix() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "./";
    std::string path(exe, static_cast<size_t>(n));
    // /opt/q/bin/quorvane becomes /opt/q/bin here and /opt/q/ below.
    std::string folder = path.substr(0, path.rfind('/'));  // .../bin
    return folder.substr(0, folder.rfind('/') + 1);         // .../
}

std::string LibraryFolder() {
    if (const char* env = std::getenv("QUORVANE_LIB_DIR"); env && *env) {
        std::string folder = env;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    return ProgramPrefix() + "lib/";
}

std::string SharedDataFolder() { return ProgramPrefix() + "share/quorvane/"; }

Library::Library(const std::string& name) : Library(name, LibraryFolder()) {}

Library::Library(const std::string& name, const std::string& folder)
    : path_(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "lib" + name + ".so") {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* why = dlerror();
        error_ = why ? why : "cannot open " + path_;
    }
}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

void* Library::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace quorvane
