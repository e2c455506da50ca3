/* A fake warehouse library for the engine's tests: every entry point writes
 * its name and arguments to a call list and answers a number of its own, so
 * a test sees exactly what a forwarder passed. Built twice: complete, and
 * (with WAREHOUSE_FAKE_OMIT_LOCK) without Warehouse_Lock. The functions never
 * call one another: the engine exports the same names. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tests/plugins/WarehouseFake.h"

/* The call list as one NUL-terminated text, one line a call. Static storage starts zeroed, so the
   list is empty before the first call. No lock guards it, so calls must not overlap. */
static char calls[8192];

/* Appends at the end that strlen finds, so the text must stay terminated. vsnprintf gets only the
   room that is left and cuts a long line short instead of writing past the array. */
static void Note(const char* format, ...) {
    size_t used = strlen(calls);
    va_list args;
    va_start(args, format);
    vsnprintf(calls + used, sizeof calls - used, format, args);
    va_end(args);
    used = strlen(calls);
    /* The newline needs two bytes, itself and a new terminator. In a full list used is 8191, and
       8192 < 8192 fails, so the newline is dropped and the old terminator stays; later calls then
       add nothing. */
    if (used + 1 < sizeof calls) {
        calls[used] = '\n';
        calls[used + 1] = '\0';
    }
}

/* Answers the live buffer, not a copy: later calls extend the text a test holds, and
   WarehouseFake_Reset empties it. Copy it to compare before and after. */
QV_API const char* WarehouseFake_Calls(void) { return calls; }
/* Clearing the first byte is enough, because Note looks for the end with strlen and writes over
   what is left behind it. */
QV_API void WarehouseFake_Reset(void) { calls[0] = '\0'; }

QV_API int32_t Warehouse_GetVersion(int32_t value) {
    Note("Warehouse_GetVersion(%d)", value);
    return value;
}

QV_API int32_t Warehouse_Init(const char* connection, const char* dataSet) {
    Note("Warehouse_Init(%s,%s)", connection, dataSet);
    return 901;
}

#ifndef WAREHOUSE_FAKE_OMIT_LOCK
/* In the build without this function the other results keep their numbers, since each is a
   literal: Warehouse_UnLock answers 903 in both. */
QV_API int32_t Warehouse_Lock(int32_t ignored) {
    Note("Warehouse_Lock(%d)", ignored);
    return 902;
}
#endif

QV_API int32_t Warehouse_UnLock(int32_t ignored) {
    Note("Warehouse_UnLock(%d)", ignored);
    return 903;
}

/* The result tells which mode arrived: 904 for a nonzero checkOnly, 905 for 0. It takes up two
   numbers, so Warehouse_Done goes on at 906. */
QV_API int32_t Warehouse_CheckFileTimes(int32_t ignored, const char* logName, uint32_t starting, uint32_t ending,
                                        int32_t checkOnly) {
    Note("Warehouse_CheckFileTimes(%d,%s,%u,%u,%d)", ignored, logName, starting, ending, checkOnly);
    return checkOnly ? 904 : 905;
}

QV_API int32_t Warehouse_Done(void) {
    Note("Warehouse_Done()");
    return 906;
}

QV_API int32_t Warehouse_Abort(void) {
    Note("Warehouse_Abort()");
    return 907;
}

/* Reads time and url through the record, so the record must not be null; the line shows its
   contents as well as its address. */
QV_API int32_t Warehouse_Import(WarehouseRecord* record) {
    Note("Warehouse_Import(%p:%u:%s)", (void*)record, record->time, record->url);
    return 908;
}

/* The buffer is noted by address, as it need not hold a text on entry. It is then filled:
   "DSN=fake;" has 9 characters, so size must be at least 10 for the whole of it; a smaller one
   gets a shortened, terminated text. */
QV_API int32_t Warehouse_Browse(void* ownerWindow, char* connection, int32_t size) {
    Note("Warehouse_Browse(%p,%p,%d)", ownerWindow, (void*)connection, size);
    snprintf(connection, (size_t)size, "DSN=fake;");
    return 909;
}

QV_API int32_t Warehouse_ResetTables(const char* dataSet, const char* connection) {
    Note("Warehouse_ResetTables(%s,%s)", dataSet, connection);
    return 910;
}

QV_API int32_t Warehouse_BrowseTable(void* ownerWindow, const char* connection, char* dataSet, int32_t size) {
    Note("Warehouse_BrowseTable(%p,%s,%p,%d)", ownerWindow, connection, (void*)dataSet, size);
    return 911;
}

/* The answer is a fixed marker, good for comparing and passing back but never to be dereferenced.
   Its place in the numbering, 912, is therefore not answered by any function. */
QV_API WarehouseReader* Warehouse_OpenLogfile(const char* openText, uint32_t starting, uint32_t ending) {
    Note("Warehouse_OpenLogfile(%s,%u,%u)", openText, starting, ending);
    return WAREHOUSE_FAKE_READER;
}

QV_API int32_t Warehouse_CloseLogfile(WarehouseReader* reader) {
    Note("Warehouse_CloseLogfile(%p)", (void*)reader);
    return 913;
}

/* Only the addresses are noted; line and length are left as the caller set them, so a test must
   not expect data in them. */
QV_API int32_t Warehouse_ReadLogfile(WarehouseReader* reader, char* line, int32_t size, int32_t* length) {
    Note("Warehouse_ReadLogfile(%p,%p,%d,%p)", (void*)reader, (void*)line, size, (void*)length);
    return 914;
}

/* The low half is printed unsigned and the high half signed: a distance of -1 split into halves is
   listed as 4294967295,-1. */
QV_API int32_t Warehouse_SetFilePointer(WarehouseReader* reader, uint32_t distanceLow, int32_t distanceHigh,
                                        int32_t origin) {
    Note("Warehouse_SetFilePointer(%p,%u,%d,%d)", (void*)reader, distanceLow, distanceHigh, origin);
    return 915;
}

QV_API int32_t Warehouse_GetLogfileInfo(int32_t value) {
    Note("Warehouse_GetLogfileInfo(%d)", value);
    return value;
}

/* Both halves are unsigned here, so position 4294967296 is listed as 0,1. The record is not
   filled. */
QV_API int32_t Warehouse_ReadRecord(WarehouseReader* reader, uint32_t positionLow, uint32_t positionHigh,
                                    WarehouseRecord* record) {
    Note("Warehouse_ReadRecord(%p,%u,%u,%p)", (void*)reader, positionLow, positionHigh, (void*)record);
    return 917;
}

QV_API int32_t Warehouse_EnumServers(const char* dataSource, const char* dataSet, const char* user,
                                     const char* password, char* reply, int32_t size) {
    Note("Warehouse_EnumServers(%s,%s,%s,%s,%p,%d)", dataSource, dataSet, user, password, (void*)reply, size);
    return 918;
}

/* The times are passed as pointers and noted as addresses; the values behind them are neither read
   nor changed. */
QV_API int32_t Warehouse_FindDateTimeOffset(WarehouseReader* reader, uint32_t* starting, uint32_t* ending,
                                            int32_t ignored, uint64_t* lastPosition) {
    Note("Warehouse_FindDateTimeOffset(%p,%p,%p,%d,%p)", (void*)reader, (void*)starting, (void*)ending, ignored,
         (void*)lastPosition);
    return 919;
}

/* Here lastPosition comes before the two times, and these are plain values, the other way round
   from Warehouse_FindDateTimeOffset. */
QV_API int32_t Warehouse_RetrieveWorkingSetSize(WarehouseReader* reader, uint64_t* lastPosition, uint32_t starting,
                                                uint32_t ending) {
    Note("Warehouse_RetrieveWorkingSetSize(%p,%p,%u,%u)", (void*)reader, (void*)lastPosition, starting, ending);
    return 920;
}

QV_API int32_t Warehouse_EnumDataSource(char* reply, int32_t size) {
    Note("Warehouse_EnumDataSource(%p,%d)", (void*)reply, size);
    return 921;
}

/* Takes no dataSet, so its line has three texts before the reply's address, where
   Warehouse_EnumServers and Warehouse_TestDataSource have four. */
QV_API int32_t Warehouse_EnumSetname(const char* dataSource, const char* user, const char* password, char* reply,
                                     int32_t size) {
    Note("Warehouse_EnumSetname(%s,%s,%s,%p,%d)", dataSource, user, password, (void*)reply, size);
    return 922;
}

QV_API int32_t Warehouse_TestDataSource(const char* dataSource, const char* dataSet, const char* user,
                                        const char* password, char* reply, int32_t size) {
    Note("Warehouse_TestDataSource(%s,%s,%s,%s,%p,%d)", dataSource, dataSet, user, password, (void*)reply, size);
    return 923;
}
