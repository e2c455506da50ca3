/* Log sources of a profile: the server list and its entries, as the engines
 * (libZanthor.so, libzanthor_stream.so) export them for the host's profile
 * pages.
 *
 * A plain list has one protocol for all its sources (the list's Protocol); a
 * server cluster (IsCluster 1) gives every entry its own protocol and name.
 * Protocol codes are those of zanthor/LogSource.h: 0 local file, 1 FTP,
 * 2 HTTP, 4 ODBC.
 *
 * Both records are packed and keep their field order and text widths: the
 * host reads them in memory, and the list is embedded in the analysis
 * profile record. Entries and lists are allocated with the suite library's
 * QVUI_MyAlloc and freed with QVUI_MyFree; a list owns its entries.
 *
 * Texts copied into a record are cut to the field's size minus one and
 * always terminated. Texts copied out of a record go to buffers the caller
 * provides, which must hold the whole field (the SERVERINFO_* sizes below).
 * Null records and texts are accepted everywhere: a function then does
 * nothing, and answers 0, null or an empty text. Every call comes from one
 * thread at a time for a given list.
 *
 * The streaming-media engine keeps forms of its own (below): an entry
 * without a protocol, the list's fields in another order. It lacks the
 * exports marked "web engine only". Its list functions that need a list (or
 * a buffer) answer a null one as above, and in a debug build stop with an
 * assertion, so that the engine's own mistakes show in its tests.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#define SERVERINFO_NAME_SIZE 256
#define SERVERINFO_PATH_SIZE 300
#define SERVERINFO_USERNAME_SIZE 64
#define SERVERINFO_PASSWORD_SIZE 64
#define SERVERLIST_CORRUPT_FILE_SIZE 300
/* Room for a display name: the longest protocol prefix ("unkProtocol://"),
 * a whole path and the terminating zero. */
#define SERVERLIST_DISPLAY_NAME_SIZE 314
/* What a path shows when there is no entry to take it from. */
#define SERVERLIST_NO_FILE "<no file>"

/* The streaming-media engine's forms. A translation unit of that engine is
 * compiled with ZAN_FLAVOR_STREAM set to 1 and sees them under the plain
 * names ServerInfo and ServerList; everything else (the web engine, the
 * host) sees the web forms under the plain names and the stream forms as
 * StreamServerInfo and StreamServerList. */
#if defined(ZAN_FLAVOR_STREAM) && ZAN_FLAVOR_STREAM
#define ZAN_SERVERLIST_STREAM_FORM 1
#define ZAN_STREAM_SERVERINFO ServerInfo
#define ZAN_STREAM_SERVERLIST ServerList
#else
#define ZAN_SERVERLIST_STREAM_FORM 0
#define ZAN_STREAM_SERVERINFO StreamServerInfo
#define ZAN_STREAM_SERVERLIST StreamServerList
#endif

#pragma pack(push, 1)

/* One log source of the streaming-media engine (684 bytes): no protocol of
 * its own, the list's protocol applies to every entry. */
typedef struct ZAN_STREAM_SERVERINFO {
    char Name[SERVERINFO_NAME_SIZE];
    char Path[SERVERINFO_PATH_SIZE];
    char Username[SERVERINFO_USERNAME_SIZE];  /* in clear in memory */
    char Password[SERVERINFO_PASSWORD_SIZE];
} ZAN_STREAM_SERVERINFO;

/* The log sources of a stream profile (320 bytes as a 32-bit host counts
 * them; the pointer is native here), fields in the stream engine's order. */
typedef struct ZAN_STREAM_SERVERLIST {
    int32_t Protocol;
    int32_t IsCluster;
    uint32_t Count;
    struct ZAN_STREAM_SERVERINFO** Items;  /* Count entries, owned by the list */
    int32_t Corrupt;
    char CorruptFile[SERVERLIST_CORRUPT_FILE_SIZE];
} ZAN_STREAM_SERVERLIST;

#if ZAN_SERVERLIST_STREAM_FORM
typedef ServerInfo StreamServerInfo;
typedef ServerList StreamServerList;
#else
/* One log source. */
typedef struct ServerInfo {
    int32_t Protocol;                         /* protocol code (cluster members) */
    char Name[SERVERINFO_NAME_SIZE];          /* display name of the server */
    char Path[SERVERINFO_PATH_SIZE];          /* log path without protocol prefix; several joined by "|" */
    char Username[SERVERINFO_USERNAME_SIZE];  /* FTP, HTTP or ODBC credentials, in clear in memory */
    char Password[SERVERINFO_PASSWORD_SIZE];
} ServerInfo;

/* The log sources of a profile (or of the engine's current transfer). */
typedef struct ServerList {
    int32_t Protocol;    /* protocol code of a plain list */
    int32_t IsCluster;   /* 1 for a server cluster */
    uint32_t Count;      /* number of entries in Items */
    int32_t Corrupt;     /* set when a damaged or unmatched log file was found */
    char CorruptFile[SERVERLIST_CORRUPT_FILE_SIZE];  /* the first such file */
    ServerInfo** Items;  /* Count entries, owned by the list */
} ServerList;
#endif

#pragma pack(pop)

#ifdef __cplusplus
extern "C" {
#endif

/* --- Entries ----------------------------------------------------------- */

/* A new entry with that name and path, empty credentials and protocol 0, or
 * null when it cannot be allocated. A name or path longer than its field is
 * cut to it. */
QV_API ServerInfo* ServerInfo_New(const char* name, const char* path);
/* Frees an entry that no list owns. */
QV_API void ServerInfo_Free(ServerInfo* entry);
/* Copies the four texts and the protocol of source into destination. */
QV_API void ServerInfo_Copy(ServerInfo* destination, const ServerInfo* source);

/* Copy a text out of an entry (out must hold the field's size) or into it
 * (cut to the field). ServerInfo_GetPath of no entry gives an empty text. */
QV_API void ServerInfo_GetName(const ServerInfo* entry, char* out);
QV_API void ServerInfo_SetName(ServerInfo* entry, const char* name);
QV_API void ServerInfo_GetPath(const ServerInfo* entry, char* out);
QV_API void ServerInfo_SetPath(ServerInfo* entry, const char* path);
QV_API void ServerInfo_GetUsername(const ServerInfo* entry, char* out);
QV_API void ServerInfo_SetUsername(ServerInfo* entry, const char* username);
QV_API void ServerInfo_GetPassword(const ServerInfo* entry, char* out);
QV_API void ServerInfo_SetPassword(ServerInfo* entry, const char* password);

#if !ZAN_SERVERLIST_STREAM_FORM
/* Web engine only. */
QV_API int32_t ServerInfo_GetProtocol(const ServerInfo* entry);
QV_API void ServerInfo_SetProtocol(ServerInfo* entry, int32_t protocol);
#endif

/* 1 when name, path, user name and password are equal (exact case), else 0
 * (also when either is null). The protocol is not compared. */
QV_API int32_t ServerInfo_IsEqual(const ServerInfo* a, const ServerInfo* b);

/* --- Lists ------------------------------------------------------------- */

/* A new empty list, or null. */
QV_API ServerList* ServerList_New(void);
/* Sets every field to zero or empty, without freeing anything the list held. */
QV_API void ServerList_Init(ServerList* list);
/* A new list with that protocol and one entry named "LocalMachine" with that
 * path, or null. */
QV_API ServerList* ServerList_NewWithOnePath(int32_t protocol, const char* path);
/* Frees every entry and the array; the count becomes 0. */
QV_API void ServerList_FreeContents(ServerList* list);
/* Frees the entries, then the list itself. */
QV_API void ServerList_Free(ServerList* list);

QV_API uint32_t ServerList_Count(const ServerList* list);
QV_API int32_t ServerList_GetProtocol(const ServerList* list);
QV_API void ServerList_SetProtocol(ServerList* list, int32_t protocol);
QV_API int32_t ServerList_GetIsCluster(const ServerList* list);
QV_API void ServerList_SetIsCluster(ServerList* list, int32_t isCluster);

/* Appends the entry; the list takes it over. Answers the new count. When the
 * array cannot be grown the entry is not added (it stays the caller's) and
 * the old count is answered. */
QV_API uint32_t ServerList_Add(ServerList* list, ServerInfo* entry);
/* Appends a new entry (protocol 0) with these texts. Answers the new count,
 * or 0 when the entry cannot be made or added. */
QV_API uint32_t ServerList_AddServer(ServerList* list, const char* name, const char* path, const char* username,
                                     const char* password);
/* Frees entry index and moves the later ones down; nothing when index is out
 * of range. */
QV_API void ServerList_Delete(ServerList* list, uint32_t index);
/* Entry index (still the list's), or null when index is out of range. */
QV_API ServerInfo* ServerList_Get(const ServerList* list, uint32_t index);

/* Makes destination a copy of source: protocol, cluster flag and a new copy
 * of every entry (the destination's entries are freed first). The damaged-
 * file flag and path of the destination are kept. Answers the number of
 * entries copied (0 when either list is null; the count when both are one
 * list, which is left as it is). */
QV_API uint32_t ServerList_Copy(ServerList* destination, const ServerList* source);
#if !ZAN_SERVERLIST_STREAM_FORM
/* Web engine only. */
/* Overwrites protocol and texts of entry index; nothing when index is out of
 * range. */
QV_API void ServerList_CopyItem(ServerList* list, int32_t protocol, const char* name, const char* path,
                                const char* username, const char* password, uint32_t index);
#endif

/* The protocol prefix of the list (in a cluster: of its first entry)
 * followed by the first entry's path, or by "<no file>" when the list has no
 * entry (then the list's own protocol gives the prefix, cluster or not). out
 * holds SERVERLIST_DISPLAY_NAME_SIZE bytes. A null list gives an empty text. */
QV_API void ServerList_GetDisplayName(const ServerList* list, char* out);
/* Path of entry index, or "<no file>" when out of range. */
QV_API void ServerList_GetPath(const ServerList* list, uint32_t index, char* out);
/* Name of entry index, or an empty text when out of range. */
QV_API void ServerList_GetServerName(const ServerList* list, uint32_t index, char* out);

/* 1 when a and b are one list, or have equal protocol, cluster flag, count
 * and entries (ServerInfo_IsEqual, pairwise by index); otherwise 0. */
QV_API int32_t ServerList_IsEqual(const ServerList* a, const ServerList* b);

/* The damaged-file flag and path that the log scan records. */
QV_API void ServerList_SetCorruptFlag(ServerList* list, int32_t flag);
QV_API int32_t ServerList_IsCorrupt(const ServerList* list);
QV_API void ServerList_SetCorruptFile(ServerList* list, const char* path);
/* out holds SERVERLIST_CORRUPT_FILE_SIZE bytes. */
QV_API void ServerList_GetCorruptFile(const ServerList* list, char* out);

#if !ZAN_SERVERLIST_STREAM_FORM
/* Web engine only. */
/* Index of the first entry with exactly that name, or -1. */
QV_API int32_t ServerList_FindServerOffset(const ServerList* list, const char* name);

/* Joins the entries' paths into one log path for the log-file list:
 * "file:///" followed by the paths separated by "|". out (size bytes) is
 * zeroed first. Paths are taken in order while the joined text stays below
 * 299 characters and fits in out; once a path is left out, all later ones
 * are too. Nothing is written for a null or empty list or a null out. */
QV_API void ConvertClusterToLogFilePath(const ServerList* list, char* out, uint32_t size);

/* 1 when start plus the lengths of all entries' paths is limit or more, else
 * 0. With no list, or a limit of 0, start alone is compared (so a limit of 0
 * always answers 1). */
QV_API int32_t IsTotalServerPathTooLarge(const ServerList* list, uint32_t start, uint32_t limit);
#endif

#ifdef __cplusplus
}
#endif
