// Binding entry points of other libraries by name, on first use.
//
// ModuleTable maps a module's file name to its handle; a module is loaded
// the first time an entry point of it is bound and stays loaded until the
// process ends. A module that could not be loaded is tried again by the next
// binding. BindEntryPoint fills one slot once: a slot that stays empty is
// traced as "Failed to Load <module>:<entry point>" and its caller answers
// its unbound result from then on. ODBC itself is bound by platform/odbc.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace warehouse {

class ModuleTable {
public:
    static ModuleTable& Instance();
    // The module's handle, loading it when it has none yet; null when it
    // cannot be loaded. A name with a "/" is a path; others are looked for
    // the way the loader looks for libraries.
    void* Module(const std::string& name);
    // True when the name has an entry (loaded or not).
    bool Knows(const std::string& name) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, void*> modules_;
};

// Looks entry up in module; null (traced) when either is missing.
void* LookUpEntryPoint(const char* module, const char* entry);

template <typename Fn>
void BindEntryPoint(Fn& slot, const char* module, const char* entry) {
    slot = reinterpret_cast<Fn>(LookUpEntryPoint(module, entry));
}

}  // namespace warehouse
