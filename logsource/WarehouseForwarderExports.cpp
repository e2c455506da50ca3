// The exported warehouse forwarders (include/zanthor/Warehouse.h). The web
// engine only: the streaming-media engine has no warehouse exports. Each
// passes its arguments to the entry point bound by TheWarehouseBindings()
// and answers its result; no exception leaves an export.
#include "foundation/Flavor.h"

#if !ZAN_FLAVOR_STREAM

#include "logsource/WarehouseBinding.h"
#include "qv/ExportGuard.h"
#include "zanthor/Warehouse.h"

// Turns each exported C-style call into a call through a function pointer looked up at run time.
// An export names a forwarder and the matching function type, and Forward looks up the pointer,
// casts it and calls it with the export's arguments. The lookup runs inside the guarded lambda, so
// a throw from the binding table is covered as well as one from the entry point. Nothing is cached
// or checked here: arguments go on as received, and the binding is asked again on every call.
// Records pass by pointer with no conversion, so both sides must agree on the layout whose size is
// asserted here.
static_assert(sizeof(WarehouseRecord) == 1838, "WarehouseRecord is 1838 bytes, no padding");

namespace {

using zan::TheWarehouseBindings;
using zan::WarehouseForwarder;

// Calls the forwarder's entry point, typed Fn, with args; `unbound` when the
// forwarder has none.
template <typename Fn, typename Result, typename... Args>
Result Forward(WarehouseForwarder forwarder, Result unbound, Args... args) {
    // The cast accepts any function type, so the compiler cannot notice an Fn that does not fit
    // the forwarder. Calling through a wrong type is undefined behaviour, so change the enumerator
    // and the Fn of an export together.
    auto entry = reinterpret_cast<Fn>(TheWarehouseBindings().EntryPoint(forwarder));
    // Args are taken by value, so a pointer argument is copied but still refers to the caller's
    // memory, and the entry point writes straight into it. Result is deduced from `unbound` alone,
    // and the entry point's answer is converted to that type.
    return entry ? entry(args...) : unbound;
}

}  // namespace

int32_t Warehouse_GetVersion(int32_t value) {
    // The one export that falls back to -1. The value is given twice, to the guard and to Forward,
    // and the two should stay equal so that a caller sees one failure value.
    return qv::Guarded(int32_t{-1}, [&] {
        return Forward<WarehouseGetVersionFn>(WarehouseForwarder::GetVersion, int32_t{-1}, value);
    });
}

int32_t Warehouse_Init(const char* connection, const char* dataSet) {
    // With 0 as the fallback, a caller cannot tell an unbound forwarder from an entry point that
    // itself answered 0. The other exports that use 0 behave the same way.
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseInitFn>(WarehouseForwarder::Init, int32_t{0}, connection, dataSet);
    });
}

int32_t Warehouse_Lock(int32_t ignored) {
    return qv::Guarded(int32_t{0}, [&] {
        // Despite its name, the argument is still handed on, because the entry point's type has a
        // place for it.
        return Forward<WarehouseLockFn>(WarehouseForwarder::Lock, int32_t{0}, ignored);
    });
}

int32_t Warehouse_UnLock(int32_t ignored) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseUnLockFn>(WarehouseForwarder::UnLock, int32_t{0}, ignored);
    });
}

int32_t Warehouse_IsNewData(int32_t ignored, const char* logName, uint32_t starting, uint32_t ending) {
    return qv::Guarded(int32_t{0}, [&] {
        // The trailing 1 is not from the caller. This export and Warehouse_UpdateFileTimes share
        // one function type with a fifth argument, 1 here and 0 there, so a call with (0, name,
        // 10, 20) arrives as (0, name, 10, 20, 1).
        return Forward<WarehouseCheckFileTimesFn>(WarehouseForwarder::IsNewData, int32_t{0}, ignored, logName, starting,
                                              ending, int32_t{1});
    });
}

int32_t Warehouse_UpdateFileTimes(int32_t ignored, const char* logName, uint32_t starting, uint32_t ending) {
    return qv::Guarded(int32_t{0}, [&] {
        // Same function type as Warehouse_IsNewData but a different forwarder, with 0 as the added
        // last argument. Swapping either the enumerator or the constant would still compile.
        return Forward<WarehouseCheckFileTimesFn>(WarehouseForwarder::UpdateFileTimes, int32_t{0}, ignored, logName,
                                              starting, ending, int32_t{0});
    });
}

int32_t Warehouse_Done(void) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseDoneFn>(WarehouseForwarder::Done, int32_t{0});
    });
}

int32_t Warehouse_Abort(void) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseAbortFn>(WarehouseForwarder::Abort, int32_t{0});
    });
}

int32_t Warehouse_Import(WarehouseRecord* record) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseImportFn>(WarehouseForwarder::Import, int32_t{0}, record);
    });
}

int32_t Warehouse_Browse(void* ownerWindow, char* connection, int32_t size) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseBrowseFn>(WarehouseForwarder::Browse, int32_t{0}, ownerWindow, connection, size);
    });
}

int32_t Warehouse_ResetTables(const char* dataSet, const char* connection) {
    return qv::Guarded(int32_t{0}, [&] {
        // The data set comes before the connection, the reverse of Warehouse_Init. Both are const
        // char*, so swapped arguments would compile unnoticed.
        return Forward<WarehouseResetTablesFn>(WarehouseForwarder::ResetTables, int32_t{0}, dataSet, connection);
    });
}

int32_t Warehouse_BrowseTable(void* ownerWindow, const char* connection, char* dataSet, int32_t size) {
    return qv::Guarded(int32_t{0}, [&] {
        // Here the connection is input only and dataSet is the writable buffer that size goes
        // with, whereas in Warehouse_Browse the connection is the writable one.
        return Forward<WarehouseBrowseTableFn>(WarehouseForwarder::BrowseTable, int32_t{0}, ownerWindow, connection,
                                           dataSet, size);
    });
}

WarehouseReader* Warehouse_OpenLogfile(const char* openText, uint32_t starting, uint32_t ending) {
    return qv::Guarded(static_cast<WarehouseReader*>(nullptr), [&] {
        // The null needs its cast: a bare nullptr would make Result std::nullptr_t, and the reader
        // returned by the entry point could not be converted to it.
        return Forward<WarehouseOpenLogfileFn>(WarehouseForwarder::OpenLogfile, static_cast<WarehouseReader*>(nullptr),
                                           openText, starting, ending);
    });
}

int32_t Warehouse_CloseLogfile(WarehouseReader* reader) {
    return qv::Guarded(int32_t{0}, [&] {
        // The reader is passed on without a null check, and no reader is tracked here, so pairing
        // each open with a close is left to the caller.
        return Forward<WarehouseCloseLogfileFn>(WarehouseForwarder::CloseLogfile, int32_t{0}, reader);
    });
}

int32_t Warehouse_ReadLogfile(WarehouseReader* reader, char* line, int32_t size, int32_t* length) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseReadLogfileFn>(WarehouseForwarder::ReadLogfile, int32_t{0}, reader, line, size, length);
    });
}

int32_t Warehouse_SetFilePointer(WarehouseReader* reader, uint32_t distanceLow, int32_t distanceHigh, int32_t origin) {
    return qv::Guarded(int32_t{0}, [&] {
        // The distance stays in two halves, the low one unsigned and the high one signed. They are
        // neither joined nor sign-extended here, so the caller must split a negative distance
        // across both.
        return Forward<WarehouseSetFilePointerFn>(WarehouseForwarder::SetFilePointer, int32_t{0}, reader, distanceLow,
                                              distanceHigh, origin);
    });
}

int32_t Warehouse_GetLogfileInfo(int32_t value) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseGetLogfileInfoFn>(WarehouseForwarder::GetLogfileInfo, int32_t{0}, value);
    });
}

int32_t Warehouse_ReadRecord(WarehouseReader* reader, uint32_t positionLow, uint32_t positionHigh,
                             WarehouseRecord* record) {
    return qv::Guarded(int32_t{0}, [&] {
        // Both halves of the position are unsigned here, unlike the signed high half of
        // Warehouse_SetFilePointer.
        return Forward<WarehouseReadRecordFn>(WarehouseForwarder::ReadRecord, int32_t{0}, reader, positionLow,
                                          positionHigh, record);
    });
}

int32_t Warehouse_EnumServers(const char* dataSource, const char* dataSet, const char* user, const char* password,
                              char* reply, int32_t size) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseEnumServersFn>(WarehouseForwarder::EnumServers, int32_t{0}, dataSource, dataSet, user,
                                           password, reply, size);
    });
}

int32_t Warehouse_FindDateTimeOffset(WarehouseReader* reader, uint32_t* starting, uint32_t* ending, int32_t ignored,
                                     uint64_t* lastPosition) {
    return qv::Guarded(int32_t{0}, [&] {
        // starting and ending are pointers here, so the entry point can change the caller's
        // values. Warehouse_RetrieveWorkingSetSize takes them by value and has lastPosition ahead
        // of them.
        return Forward<WarehouseFindDateTimeOffsetFn>(WarehouseForwarder::FindDateTimeOffset, int32_t{0}, reader,
                                                  starting, ending, ignored, lastPosition);
    });
}

int32_t Warehouse_RetrieveWorkingSetSize(WarehouseReader* reader, uint64_t* lastPosition, uint32_t starting,
                                         uint32_t ending) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseRetrieveWorkingSetSizeFn>(WarehouseForwarder::RetrieveWorkingSetSize, int32_t{0}, reader,
                                                      lastPosition, starting, ending);
    });
}

int32_t Warehouse_EnumDataSource(char* reply, int32_t size) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseEnumDataSourceFn>(WarehouseForwarder::EnumDataSource, int32_t{0}, reply, size);
    });
}

int32_t Warehouse_EnumSetname(const char* dataSource, const char* user, const char* password, char* reply,
                              int32_t size) {
    return qv::Guarded(int32_t{0}, [&] {
        return Forward<WarehouseEnumSetnameFn>(WarehouseForwarder::EnumSetname, int32_t{0}, dataSource, user, password,
                                           reply, size);
    });
}

int32_t Warehouse_TestDataSource(const char* dataSource, const char* dataSet, const char* user, const char* password,
                                 char* reply, int32_t size) {
    return qv::Guarded(int32_t{0}, [&] {
        // Takes the same parameter list as Warehouse_EnumServers, so the enumerator is what sends
        // the call to a different entry point.
        return Forward<WarehouseTestDataSourceFn>(WarehouseForwarder::TestDataSource, int32_t{0}, dataSource, dataSet,
                                              user, password, reply, size);
    });
}

#endif
