/*
 * Turns a forwarder number into the address of a function in a library loaded at run time.
 * EntryPoint answers from the forwarder's slot if it was tried before; otherwise it has
 * LoadedLibraryLocked open the library, or reuse the open handle, and looks up the name from
 * kEntryPoints there. Path, handle, slots and load counter are shared, so after construction they
 * are touched only under the lock, which LoadedLibraryLocked expects its caller to hold.
 */
#include "logsource/WarehouseBinding.h"

#include <dlfcn.h>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "platform/trace/Trace.h"
#include "zanthor/Warehouse.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Indexed by the enum's value, so the order must match WarehouseForwarder: IsNewData is 4 and
// UpdateFileTimes is 5, and both slots name the same function.
constexpr std::array<const char*, kWarehouseForwarderCount> kEntryPoints = {
    "Warehouse_GetVersion",
    "Warehouse_Init",
    "Warehouse_Lock",
    "Warehouse_UnLock",
    "Warehouse_CheckFileTimes",  // IsNewData: check only
    "Warehouse_CheckFileTimes",  // UpdateFileTimes: record the range
    "Warehouse_Done",
    "Warehouse_Abort",
    "Warehouse_Import",
    "Warehouse_Browse",
    "Warehouse_ResetTables",
    "Warehouse_BrowseTable",
    "Warehouse_OpenLogfile",
    "Warehouse_CloseLogfile",
    "Warehouse_ReadLogfile",
    "Warehouse_SetFilePointer",
    "Warehouse_GetLogfileInfo",
    "Warehouse_ReadRecord",
    "Warehouse_EnumServers",
    "Warehouse_FindDateTimeOffset",
    "Warehouse_RetrieveWorkingSetSize",
    "Warehouse_EnumDataSource",
    "Warehouse_EnumSetname",
    "Warehouse_TestDataSource",
};

std::string BesideThisLibrary() {
    std::string own = OwnModulePath();
    size_t slash = own.rfind('/');
    if (slash == std::string::npos) return std::string();
    return own.substr(0, slash + 1) + WAREHOUSE_LIBRARY_FILE;
}

}  // namespace

const char* WarehouseEntryPointName(WarehouseForwarder forwarder) {
    return kEntryPoints[static_cast<size_t>(forwarder)];
}

WarehouseBindings::WarehouseBindings(std::string libraryPath)
    : path_(std::move(libraryPath)), pathKnown_(!path_.empty()) {}

std::string WarehouseBindings::LibraryPath() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!pathKnown_) {
        path_ = BesideThisLibrary();
        // Set even when no folder was found, so an empty path is remembered too.
        pathKnown_ = true;
    }
    return path_;
}

void* WarehouseBindings::LoadedLibraryLocked() {
    if (module_) return module_;
    if (!pathKnown_) {
        path_ = BesideThisLibrary();
        pathKnown_ = true;
    }
    // Only a full path: a bare name would let the dynamic loader take any
    // library of that name along its search path or in the current folder.
    if (path_.empty() || path_[0] != '/') return nullptr;
    // Counted before the outcome is known, so failed loads count, but paths refused above do not.
    ++loadAttempts_;
    // RTLD_NOW makes a library with unresolved symbols fail here rather than in the middle of a
    // later call.
    module_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    return module_;  // a failed load is tried again by the next binding
}

void* WarehouseBindings::EntryPoint(WarehouseForwarder forwarder) {
    std::lock_guard<std::mutex> guard(lock_);
    Binding& binding = bindings_[static_cast<size_t>(forwarder)];
    if (binding.made) return binding.entry;
    // Marked before the attempt, so a failure is final: the next call returns the stored null
    // without loading or tracing again.
    binding.made = true;
    const char* name = WarehouseEntryPointName(forwarder);
    if (void* module = LoadedLibraryLocked()) binding.entry = ::dlsym(module, name);
    if (!binding.entry) {
        const char* library = path_.empty() ? WAREHOUSE_LIBRARY_FILE : path_.c_str();
        qvTrace("Failed to Load %s:%s\n", library, name);
    }
    return binding.entry;
}

int WarehouseBindings::LoadAttempts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return loadAttempts_;
}

void WarehouseBindings::ResetForTesting(const std::string& libraryPath) {
    std::lock_guard<std::mutex> guard(lock_);
    path_ = libraryPath;
    pathKnown_ = !libraryPath.empty();
    module_ = nullptr;  // the handle is dropped, never closed: see the header
    loadAttempts_ = 0;
    bindings_ = {};
}

WarehouseBindings& TheWarehouseBindings() { return TheEngine().State<WarehouseBindings>(); }

ZAN_NAMESPACE_END
