// The binding behind the engine's warehouse forwarders
// (include/zanthor/Warehouse.h): one process-wide WarehouseBindings of the
// web engine, which loads the warehouse library by its full path and binds
// each forwarder's entry point once, on the forwarder's first call.
//
// The library is looked for only in the folder of the engine library's own
// file; a path that is not absolute is never handed to the dynamic loader.
// Entry points are looked up on the library's own handle, never in the
// process's global scope: the engine exports the same names.
//
// A forwarder binds once: when the library or its entry point is missing it
// writes "Failed to Load <library>:<entry point>" to the trace output once
// and stays unbound for the life of the process, while another forwarder's
// first call still tries to load the library. A library once loaded stays
// loaded until the process ends (a forwarder may be running in it).
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The 24 forwarders, in the order of the engine's export list.
enum class WarehouseForwarder : size_t {
    GetVersion,
    Init,
    Lock,
    UnLock,
    IsNewData,
    UpdateFileTimes,
    Done,
    Abort,
    Import,
    Browse,
    ResetTables,
    BrowseTable,
    OpenLogfile,
    CloseLogfile,
    ReadLogfile,
    SetFilePointer,
    GetLogfileInfo,
    ReadRecord,
    EnumServers,
    FindDateTimeOffset,
    RetrieveWorkingSetSize,
    EnumDataSource,
    EnumSetname,
    TestDataSource,
};
inline constexpr size_t kWarehouseForwarderCount = 24;

// The library function a forwarder reaches ("Warehouse_CheckFileTimes" for
// IsNewData and UpdateFileTimes, else the forwarder's own name).
const char* WarehouseEntryPointName(WarehouseForwarder forwarder);

class WarehouseBindings {
public:
    // libraryPath: the full path of the warehouse library; empty means the
    // engine library's folder + WAREHOUSE_LIBRARY_FILE, found on first use.
    explicit WarehouseBindings(std::string libraryPath = std::string());
    WarehouseBindings(const WarehouseBindings&) = delete;
    WarehouseBindings& operator=(const WarehouseBindings&) = delete;

    // The forwarder's entry point, bound on its first call; null when the
    // library or the entry point was missing then.
    void* EntryPoint(WarehouseForwarder forwarder);

    // The path the library is loaded from (empty when no folder is known).
    std::string LibraryPath();
    // How often the dynamic loader was asked for the library.
    int LoadAttempts() const;

    // Forgets every binding and the loaded library's handle (the library
    // itself stays in the process) and looks at libraryPath from now on
    // (empty: the engine library's folder). For tests.
    void ResetForTesting(const std::string& libraryPath);

private:
    struct Binding {
        bool made = false;
        void* entry = nullptr;
    };
    void* LoadedLibraryLocked();

    mutable std::mutex lock_;
    std::string path_;
    bool pathKnown_ = false;
    void* module_ = nullptr;
    int loadAttempts_ = 0;
    std::array<Binding, kWarehouseForwarderCount> bindings_{};
};

// The bindings of the engine.
WarehouseBindings& TheWarehouseBindings();

ZAN_NAMESPACE_END
