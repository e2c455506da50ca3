/* The warehouse forwarders of the web engine (libZanthor.so), and the
 * entry points of the warehouse library (libWarehouse.so) they reach.
 *
 * The host drives the warehouse import through the engine: the engine exports
 * the 24 Warehouse_* functions below, and each binds the like-named function
 * of the warehouse library on its first call and passes its arguments and
 * result through unchanged. Nothing inside the engine calls them.
 * Warehouse_IsNewData and Warehouse_UpdateFileTimes both reach the library's
 * Warehouse_CheckFileTimes, adding a fifth argument: 1 (check only) and 0
 * (record the range).
 *
 * Where the library is looked for: only WAREHOUSE_LIBRARY_FILE in the folder
 * of the engine library's own file, by its full path. The engine never
 * searches the current folder or the loader's search path, and it looks each
 * entry point up in that library alone (the library exports names that the
 * engine exports too).
 *
 * Binding. Each forwarder binds once per process, on its first call. A
 * forwarder that finds no library, or a library without its entry point,
 * writes "Failed to Load <library>:<entry point>" to the trace output once
 * and from then on answers without calling anything: 0 (a null reader for
 * Warehouse_OpenLogfile), and -1 for Warehouse_GetVersion. Other forwarders
 * still try to load the library on their own first call. The library is
 * loaded once for all forwarders and stays loaded for the life of the
 * process.
 *
 * Results of the library (what the forwarders pass back): 10 done, 100 no
 * data set found, 110 no more rows, 120 unknown driver, 130 data set locked,
 * 140 range already imported, 150 no import session open; Warehouse_Init,
 * Warehouse_Import, Warehouse_Done, Warehouse_Abort, Warehouse_ResetTables
 * and the enumerations answer 0 for success and -1 for failure.
 *
 * Times are seconds since 1970, compared as unsigned 32-bit numbers; a
 * record's time is the hit's local wall-clock time counted as UTC, as the
 * engine's records carry it (a data set stores universal time and the reader
 * gives local seconds back). A 64-bit row position travels as two 32-bit
 * halves, low half first.
 *
 * Reply texts written into a caller's buffer are key=value pairs, each
 * followed by "&" (the server list: names each followed by ";"). Values are
 * percent-encoded where they would break the pairs: '%' as "%25", '&' as
 * "%26", '=' as "%3D"; a host decodes each '%' and the two hexadecimal
 * digits after it into that byte (docs/warehouse.md). A pair that does not
 * fit the buffer is left out whole; the text is always terminated.
 *
 * Open texts and connection texts hold passwords: the library never writes
 * them into a trace, a message or an error text.
 *
 * The streaming-media engine (libzanthor_stream.so) has no forwarders.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* File name of the warehouse library, in the engine library's folder. */
#define WAREHOUSE_LIBRARY_FILE "libWarehouse.so"

/* Field widths of WarehouseRecord, terminator included. */
#define WAREHOUSE_HOST_SIZE 100
#define WAREHOUSE_USER_SIZE 100
#define WAREHOUSE_SERVER_SIZE 100
#define WAREHOUSE_METHOD_SIZE 10
#define WAREHOUSE_URL_SIZE 254
#define WAREHOUSE_QUERY_SIZE 254
#define WAREHOUSE_PROTOCOL_SIZE 50
#define WAREHOUSE_STATUS_SIZE 50
#define WAREHOUSE_SIZE_SIZE 50
#define WAREHOUSE_REFERER_SIZE 254
#define WAREHOUSE_AGENT_SIZE 254
#define WAREHOUSE_COOKIE_SIZE 254
#define WAREHOUSE_MACHINE_SIZE 104

#ifdef __cplusplus
extern "C" {
#endif

/* The flat record of one hit that Warehouse_Import takes and
 * Warehouse_ReadRecord fills: 1838 bytes, no padding; every text is
 * zero-terminated within its field. */
#pragma pack(push, 1)
typedef struct WarehouseRecord {
    uint32_t time; /* seconds since 1970 */
    char host[WAREHOUSE_HOST_SIZE];
    char user[WAREHOUSE_USER_SIZE];
    char server[WAREHOUSE_SERVER_SIZE];
    char method[WAREHOUSE_METHOD_SIZE];
    char url[WAREHOUSE_URL_SIZE];
    char query[WAREHOUSE_QUERY_SIZE];
    char protocol[WAREHOUSE_PROTOCOL_SIZE];
    char status[WAREHOUSE_STATUS_SIZE];
    char size[WAREHOUSE_SIZE_SIZE];
    char referer[WAREHOUSE_REFERER_SIZE];
    char agent[WAREHOUSE_AGENT_SIZE];
    char cookie[WAREHOUSE_COOKIE_SIZE];
    char machine[WAREHOUSE_MACHINE_SIZE]; /* the machine that wrote the log */
} WarehouseRecord;
#pragma pack(pop)

/* A data set opened for reading like a log; owned by the caller from
 * Warehouse_OpenLogfile to Warehouse_CloseLogfile. */
typedef struct WarehouseReader WarehouseReader;

/* The warehouse library's entry points, with what each takes and answers. */

/* Answers value unchanged. Warehouse_GetLogfileInfo is the same function. */
typedef int32_t (*WarehouseGetVersionFn)(int32_t value);
typedef int32_t (*WarehouseGetLogfileInfoFn)(int32_t value);
/* Opens the import session on a full ODBC connection text and prepares the
 * data set's tables: 0 open (also when open already for the same connection
 * text and data set), 120 unknown driver (neither PostgreSQL nor SQLite),
 * -1 when the data source cannot be reached, when a session is open for
 * another connection text or data set, when the data-set name is not 1 to
 * 40 letters and digits (refused before any SQL), or when a table of the
 * data set is missing after creation. */
typedef int32_t (*WarehouseInitFn)(const char* connection, const char* dataSet);
/* The argument is ignored. Lock: 10 taken, 130 locked by someone else, 150
 * no session. UnLock: 10, or 150 no session. */
typedef int32_t (*WarehouseLockFn)(int32_t ignored);
typedef int32_t (*WarehouseUnLockFn)(int32_t ignored);
/* 140 when [starting, ending] meets the range stored for the log name, else
 * 10; 150 no session; -1 when the name is null or longer than 300
 * characters, the range cannot be read, or (checkOnly 0) the import has
 * failed. With checkOnly 0 the log's buffered rows are written, the range
 * recorded and the log's transaction committed together; a failure rolls
 * the log back and fails the import. The name is a bound value. */
typedef int32_t (*WarehouseCheckFileTimesFn)(int32_t ignored, const char* logName, uint32_t starting,
                                             uint32_t ending, int32_t checkOnly);
/* Adds one hit (the record may be changed: texts cut within their fields,
 * lower-cased except the agent, apostrophes made backquotes); 0, or -1
 * without a session or once the import has failed. A failed write (also in
 * the batch that the 50,000th record of a session writes) rolls the open
 * log back and fails the import: Warehouse_Import, Warehouse_UpdateFileTimes
 * and Warehouse_Done then answer -1 until the next Warehouse_Init.
 * Done writes the rest and commits it, then ends the session; Abort rolls
 * the open log back and ends the session. Both 0, or -1 (no session, or
 * Done of a failed import, which still ends the session). */
typedef int32_t (*WarehouseImportFn)(WarehouseRecord* record);
typedef int32_t (*WarehouseDoneFn)(void);
typedef int32_t (*WarehouseAbortFn)(void);
/* Drops the data set's tables: 0 when none is left (also when there were
 * none), -1 when the data source cannot be reached, the data-set name is
 * not 1 to 40 letters and digits, or a table is still there. */
typedef int32_t (*WarehouseResetTablesFn)(const char* dataSet, const char* connection);
/* Opens "source:set:user:password" for reading the hits of a time range
 * (local seconds; both 0: all); a reader, or null: for a null text, one that
 * is not four fields split by ':' (a password cannot hold one), a data-set
 * name that is not 1 to 40 letters and digits, a data source that does not
 * answer or whose driver is neither PostgreSQL nor SQLite, or a data set
 * without its hit table. The connection text is "DSN=source;" then
 * "UID=user;" and "PWD=password;" for the fields given (a value holding
 * ';', '{' or '}' braced). Every reader has its own connections, caches and
 * buffers. Positions count the hits of the range in the order they were
 * imported, from 0; the row count is the number of those hits. */
typedef WarehouseReader* (*WarehouseOpenLogfileFn)(const char* openText, uint32_t starting, uint32_t ending);
/* Frees the reader; 0. */
typedef int32_t (*WarehouseCloseLogfileFn)(WarehouseReader* reader);
/* Writes the record at the current position as a combined-log line ended
 * by CR LF ("host - user [dd/Mon/yyyy:HH:MM:SS +zzzz] "method path?query
 * protocol" status size "referrer" "agent"") with its terminator into the
 * line buffer of `size` bytes, sets *length to the line's length and
 * advances the position; past the rows it writes the empty line (length 0)
 * and still advances. Answers 1 once the position is above the row count,
 * else 0. A line that does not fit is not written: *length is then the room
 * it needs (terminator included, so larger than size) and the position
 * stays. */
typedef int32_t (*WarehouseReadLogfileFn)(WarehouseReader* reader, char* line, int32_t size, int32_t* length);
/* Moves the position by a signed 64-bit distance from origin 0 begin,
 * 1 current, 2 end, kept within 0 and the row count; the low half of the new
 * position, or -1 (nothing moved) for another origin or a null reader. */
typedef int32_t (*WarehouseSetFilePointerFn)(WarehouseReader* reader, uint32_t distanceLow, int32_t distanceHigh,
                                             int32_t origin);
/* Reads the hit at a row position; 10 read, 110 no such row (the record
 * is then cleared). A machine stored empty reads "<unnamed server>", an id
 * its dimension lacks "?". Reading the next position (or one near the last)
 * runs no statement except at the end of a page of rows. */
typedef int32_t (*WarehouseReadRecordFn)(WarehouseReader* reader, uint32_t positionLow, uint32_t positionHigh,
                                         WarehouseRecord* record);
/* Re-selects the hits of [*starting, *ending] and gives the position of the
 * last of them; 10. */
typedef int32_t (*WarehouseFindDateTimeOffsetFn)(WarehouseReader* reader, uint32_t* starting, uint32_t* ending,
                                                 int32_t ignored, uint64_t* lastPosition);
/* The position of the last hit of a time range; 10. */
typedef int32_t (*WarehouseRetrieveWorkingSetSizeFn)(WarehouseReader* reader, uint64_t* lastPosition,
                                                     uint32_t starting, uint32_t ending);
/* The choosers. ownerWindow stands for a qv::ui::Window of the host
 * (platform/ui/Dialog.h), which shows the dialog and works it; without one
 * the dialog cannot be shown. Browse: a list of the data sources the driver
 * manager knows (list view 1000, OK 1, Cancel 2); 0 when one was chosen and
 * its connection text, as the driver completes it, written (cut to the
 * buffer), else -1. */
typedef int32_t (*WarehouseBrowseFn)(void* ownerWindow, char* connection, int32_t size);
/* Dialog 101 "Warehouse Data Sets" (list view 1000 with the column
 * "Setname", OK 1, Cancel 2): 0 chosen (its name written, cut to the
 * buffer), 1 cancelled, 100 no data set found or no connection, -1 when the
 * dialog cannot be shown. */
typedef int32_t (*WarehouseBrowseTableFn)(void* ownerWindow, const char* connection, char* dataSet, int32_t size);
/* Reply texts: the data sources ("db<n>=<name>&dbdriver<n>=<driver>&");
 * the data sets of a data source ("ds<n>=<name>&"); the servers of a data
 * set ("<name>;" each, "<unnamed server>" for the empty one; -1 when the
 * data-set name is not letters and digits, on failure, or when the buffer is
 * too small); the check of a data source and data-set name (0 valid and
 * reachable, -1 otherwise, the reply saying why). */
typedef int32_t (*WarehouseEnumDataSourceFn)(char* reply, int32_t size);
typedef int32_t (*WarehouseEnumSetnameFn)(const char* dataSource, const char* user, const char* password, char* reply,
                                          int32_t size);
typedef int32_t (*WarehouseEnumServersFn)(const char* dataSource, const char* dataSet, const char* user,
                                          const char* password, char* reply, int32_t size);
typedef int32_t (*WarehouseTestDataSourceFn)(const char* dataSource, const char* dataSet, const char* user,
                                             const char* password, char* reply, int32_t size);

#if !defined(ZAN_FLAVOR_STREAM) || !ZAN_FLAVOR_STREAM
/* The engine's forwarders: the library's entry point of the same name (of
 * Warehouse_CheckFileTimes for the two that say so), same arguments, same
 * result. Without it they answer 0 (Warehouse_GetVersion -1). */
QV_API int32_t Warehouse_GetVersion(int32_t value);
QV_API int32_t Warehouse_Init(const char* connection, const char* dataSet);
QV_API int32_t Warehouse_Lock(int32_t ignored);
QV_API int32_t Warehouse_UnLock(int32_t ignored);
/* Warehouse_CheckFileTimes(ignored, logName, starting, ending, 1): 140 when
 * the range lies inside a range recorded for logName; 10 otherwise, and the
 * recorded ranges it meets decide which of the records that follow were
 * imported already (a log that grew). The checks before a log's first
 * record add up (a log known by two names). */
QV_API int32_t Warehouse_IsNewData(int32_t ignored, const char* logName, uint32_t starting, uint32_t ending);
/* Warehouse_CheckFileTimes(ignored, logName, starting, ending, 0): records
 * the range, merged with the recorded ranges it meets, with the count of the
 * log's records in its last second, and commits the log. */
QV_API int32_t Warehouse_UpdateFileTimes(int32_t ignored, const char* logName, uint32_t starting, uint32_t ending);
QV_API int32_t Warehouse_Done(void);
/* Rolls the open log back and closes the import session; a lock this
 * session took is then removed (after the rollback, which an embedded
 * database needs before it lets the lock row go). */
QV_API int32_t Warehouse_Abort(void);
/* 0 the record is written (or left out by the record filter), 140 the
 * ranges its log's checks met hold it already, -1 failure. */
QV_API int32_t Warehouse_Import(WarehouseRecord* record);
QV_API int32_t Warehouse_Browse(void* ownerWindow, char* connection, int32_t size);
QV_API int32_t Warehouse_ResetTables(const char* dataSet, const char* connection);
QV_API int32_t Warehouse_BrowseTable(void* ownerWindow, const char* connection, char* dataSet, int32_t size);
QV_API WarehouseReader* Warehouse_OpenLogfile(const char* openText, uint32_t starting, uint32_t ending);
QV_API int32_t Warehouse_CloseLogfile(WarehouseReader* reader);
QV_API int32_t Warehouse_ReadLogfile(WarehouseReader* reader, char* line, int32_t size, int32_t* length);
QV_API int32_t Warehouse_SetFilePointer(WarehouseReader* reader, uint32_t distanceLow, int32_t distanceHigh,
                                        int32_t origin);
QV_API int32_t Warehouse_GetLogfileInfo(int32_t value);
QV_API int32_t Warehouse_ReadRecord(WarehouseReader* reader, uint32_t positionLow, uint32_t positionHigh,
                                    WarehouseRecord* record);
QV_API int32_t Warehouse_EnumServers(const char* dataSource, const char* dataSet, const char* user,
                                     const char* password, char* reply, int32_t size);
QV_API int32_t Warehouse_FindDateTimeOffset(WarehouseReader* reader, uint32_t* starting, uint32_t* ending,
                                            int32_t ignored, uint64_t* lastPosition);
QV_API int32_t Warehouse_RetrieveWorkingSetSize(WarehouseReader* reader, uint64_t* lastPosition, uint32_t starting,
                                                uint32_t ending);
QV_API int32_t Warehouse_EnumDataSource(char* reply, int32_t size);
QV_API int32_t Warehouse_EnumSetname(const char* dataSource, const char* user, const char* password, char* reply,
                                     int32_t size);
QV_API int32_t Warehouse_TestDataSource(const char* dataSource, const char* dataSet, const char* user,
                                        const char* password, char* reply, int32_t size);
#endif

#ifdef __cplusplus
}
#endif
