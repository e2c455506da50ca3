/*
 * Keeps one process-wide table of dlopen handles behind a mutex and resolves entry points through
 * it with dlsym, tracing each failure.
 */
#include "warehouse/ModuleTable.h"

#include <dlfcn.h>

#include "warehouse/DebugTrace.h"

namespace warehouse {

ModuleTable& ModuleTable::Instance() {
    static ModuleTable table;
    return table;
}

void* ModuleTable::Module(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    // operator[] adds a null entry before the load, so Knows answers true even after a failed
    // dlopen, and the null makes the next call try again.
    void*& handle = modules_[name];
    if (!handle) handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

bool ModuleTable::Knows(const std::string& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    return modules_.count(name) != 0;
}

void* LookUpEntryPoint(const char* module, const char* entry) {
    void* address = nullptr;
    if (module && entry)
        if (void* handle = ModuleTable::Instance().Module(module)) address = ::dlsym(handle, entry);
    if (!address) qv_dprintf("Failed to Load %s:%s\n", module ? module : "", entry ? entry : "");
    return address;
}

}  // namespace warehouse
