/* Analysis profiles of the engines (libZanthor.so, libzanthor_stream.so):
 * the record that says where a site's logs are and how to analyse them, its
 * life cycle, the folder and file names of profile files, and the two joins
 * of report rows with outside ODBC tables that hang off it.
 *
 * The host reads and writes the fields of these records directly, so the
 * layouts below are part of the interface: packed, fields in this order,
 * texts zero-terminated in fixed arrays.
 *
 * Ownership: a profile owns its server entries, its filter list, its seven
 * include lists, both join tables with their columns and the contents of its
 * log-file list. Records from AnalysisProfile_New (and from the profile
 * readers) are the host's and are freed with AnalysisProfile_Free. Join
 * tables and columns are allocated by the engine (zero-filled) and freed
 * with FreeJoinwell / FreeJoinwellColumns.
 *
 * Folders: the profile folder is the module INI value [defaults] profilepath
 * when it is set, else the engine's data-files folder; folder texts end with
 * a separator, and the engine writes '/' (stored texts may use '\' or '/').
 * A profile's file is folder + Name + "." + Extension. Memorized reports use
 * the same folder. The streaming-media engine's profile folder is the data
 * folder given to ZAN_Register (its data-files folder before registration);
 * its ConstructAnalysisProfilePath always names the data-files folder
 * ("qvm_stream/datfiles/"), its BuildLogProfileFilename the profile folder.
 *
 * Every call is made on the host's thread; a record used by a report run
 * must not be changed or freed until the run ends.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/FileInfo.h"
#include "zanthor/Filters.h"
#include "zanthor/ServerList.h"

/* Field sizes (bytes, terminating zero included). */
#define ANALYSISPROFILE_NAME_SIZE 260
#define ANALYSISPROFILE_EXTENSION_SIZE 32
#define ANALYSISPROFILE_DESCRIPTION_SIZE 81
#define ANALYSISPROFILE_LOGFILEPATH_SIZE 301
#define ANALYSISPROFILE_CREDENTIAL_SIZE 41
#define ANALYSISPROFILE_TEXT_SIZE 260
#define ANALYSISPROFILE_RESERVEDTEXT2_SIZE 48
#define ANALYSISPROFILE_ODBC_SIZE 1024
#define ANALYSISPROFILE_LOGOWNER_SIZE 100
#define ANALYSISPROFILE_TRANSLATION_SIZE 256
/* Unused room of the streaming-media form. */
#define ANALYSISPROFILE_STREAM_RESERVED_SOURCE_SIZE 383
#define ANALYSISPROFILE_STREAM_RESERVED_BLOCK_SIZE 266
/* Room of the web-log texts' out buffers (terminator included). */
#define ANALYSISPROFILE_WEBLOG_PATH_SIZE ANALYSISPROFILE_LOGFILEPATH_SIZE
#define ANALYSISPROFILE_WEBLOG_CREDENTIAL_SIZE ANALYSISPROFILE_CREDENTIAL_SIZE
/* Name of the server entry the web-log source becomes. */
#define ANALYSISPROFILE_WEBLOG_SERVER "Pendravoll"
/* Output buffers of the folder and path functions below. */
#define ANALYSISPROFILE_PATH_SIZE 260

#define JOINWELL_DSN_SIZE 4096
#define JOINWELL_TEXT_SIZE 300
#define JOINWELL_SPARE_SIZE 312
/* Room of the value buffer a report run gives each joined column. */
#define JOINWELL_VALUE_SIZE 300

/* Version of a new profile record (and of the profile file it is written to). */
#define ANALYSISPROFILE_VERSION 5

/* Results of the ZAN_*ZanthEntry functions. */
#define ZANTHENTRY_OK 0
#define ZANTHENTRY_FAILED 0xFFFF

/* DNSLookup choices. */
enum {
    PROFILE_DNS_NONE = 0,             /* no reverse look-ups */
    PROFILE_DNS_LOOKUP = 1,           /* look every client up */
    PROFILE_DNS_UNTIL_FIRST_NAME = 2  /* until the first client that is already a name */
};

/* FleetbaseFlag: where the profile keeps its results database. */
enum {
    PROFILE_FLEETBASE_NONE = 0,
    PROFILE_FLEETBASE_FILES = 1,
    PROFILE_FLEETBASE_ODBC = 2
};

/* LogSourceFlags, besides the FILEINFO_SOURCE_* flags of the log-file list. */
enum {
    PROFILE_SOURCE_FTP = 0x02,
    PROFILE_SOURCE_HTTP = 0x04
};

/* Which form of the profile a translation unit sees as AnalysisProfile. */
#if defined(ZAN_FLAVOR_STREAM) && ZAN_FLAVOR_STREAM
#define ZAN_ANALYSISPROFILE_STREAM_FORM 1
#define ZAN_STREAM_ANALYSISPROFILE AnalysisProfile
#else
#define ZAN_ANALYSISPROFILE_STREAM_FORM 0
#define ZAN_STREAM_ANALYSISPROFILE StreamAnalysisProfile
#endif

#pragma pack(push, 1)

/* One joined column of a join. */
typedef struct JoinwellColumn {
    int32_t DataType;                       /* ODBC data type of the column */
    int32_t ColumnNumber;
    char DataColumn[JOINWELL_TEXT_SIZE];    /* column name in the outside table */
    char* ValueBuffer;                      /* run time: the report's value buffer, null otherwise */
    int32_t ValueLength;                    /* run time: the fetched length */
    int32_t ReportSequence;                 /* output order of the column (0, 1, 2, ...) */
    struct JoinwellColumn* Next;
} JoinwellColumn;

/* One join of report rows with an outside ODBC table. */
typedef struct JoinwellTable {
    int32_t Enabled;
    char DSN[JOINWELL_DSN_SIZE];            /* ODBC connection text (enciphered in the file) */
    char TableName[JOINWELL_TEXT_SIZE];
    char KeyColumn[JOINWELL_TEXT_SIZE];
    char ReportTitle[JOINWELL_TEXT_SIZE];
    char SpareText[JOINWELL_SPARE_SIZE];    /* copied with the record, never stored */
    int32_t ShowOnlyJoinwell;               /* show only rows that found joined data */
    JoinwellColumn* Columns;                /* in file order, owned */
} JoinwellTable;

/* A record time of the profile's logs. Only Seconds is read; the two words
 * are carried along by copies (0 and 33 in a new record). */
typedef struct ProfileTimeStamp {
    uint32_t Seconds;                       /* seconds since 1970, 0 when none was found */
    uint16_t Spare1;
    uint16_t Spare2;
} ProfileTimeStamp;

/* The streaming-media engine's form (extension "slp"): 5197 bytes as a
 * 32-bit host counts them (pointers are native here). Where it matches the
 * web form the field keeps the web form's name and meaning; it has no copies
 * of the first source, no include lists and no translation profile, and adds
 * DontShowOverlapMsg, the host's value and the web-log source, which every
 * load turns into a last server entry named "Pendravoll" and every write
 * leaves out of the server keys. A translation unit of that engine (compiled
 * with ZAN_FLAVOR_STREAM set to 1) sees this form as AnalysisProfile; the
 * host and the web engine see it as StreamAnalysisProfile. */
typedef struct ZAN_STREAM_ANALYSISPROFILE {
    uint16_t Version;                                      /* 5 */
    char Name[ANALYSISPROFILE_NAME_SIZE];                  /* file base name (hexadecimal digits) */
    char Extension[ANALYSISPROFILE_EXTENSION_SIZE];        /* "slp" */
    char Description[ANALYSISPROFILE_DESCRIPTION_SIZE];
    char ReservedSource[ANALYSISPROFILE_STREAM_RESERVED_SOURCE_SIZE]; /* not used; zero */
    ZAN_STREAM_SERVERLIST Servers;                         /* the log sources, "Pendravoll" last when loaded */
    char ReservedText[ANALYSISPROFILE_TEXT_SIZE];          /* not stored; copied */
    char HomePageDefaults[ANALYSISPROFILE_TEXT_SIZE];
    char HomePageBaseDir[ANALYSISPROFILE_TEXT_SIZE];
    char HomePageUsername[ANALYSISPROFILE_CREDENTIAL_SIZE];
    char HomePagePassword[ANALYSISPROFILE_CREDENTIAL_SIZE];
    uint8_t DNSLookup;                                     /* PROFILE_DNS_* */
    int32_t OverrideMultiHome;
    uint8_t FastRefresh;                                   /* not stored; cleared by copies and enumeration */
    char ReservedText2[ANALYSISPROFILE_RESERVEDTEXT2_SIZE];/* not stored; copied */
    uint32_t TotalLogSizeKB;                               /* not stored: kilobytes of the logs */
    ProfileTimeStamp FirstRecordTime;                      /* not stored */
    ProfileTimeStamp LastRecordTime;                       /* not stored */
    int32_t RealtimeAnalysis;
    uint16_t FleetbaseFlag;                                /* PROFILE_FLEETBASE_* */
    uint16_t ReservedWord;                                 /* 0 after every read */
    int32_t RealtimeRunMode;                               /* not stored: the realtime report's run option */
    int32_t RealtimeNothingAdded;                          /* not stored: set by the realtime updates */
    int32_t IncrementalUpdate;
    char ReservedBlock[ANALYSISPROFILE_STREAM_RESERVED_BLOCK_SIZE]; /* not used; zero */
    uint32_t LogTotal;                                     /* not stored */
    uint32_t FleetbaseFirstTime;                           /* not stored: first record time of the logs */
    uint32_t FleetbaseLastTime;                            /* not stored: last record time of the logs */
    int32_t LogFileFormat;
    char ODBCDataSource[ANALYSISPROFILE_ODBC_SIZE];        /* enciphered in the file */
    char FleetbaseRepository[ANALYSISPROFILE_TEXT_SIZE];
    char LogOwner[ANALYSISPROFILE_LOGOWNER_SIZE];
    char ODBCFleetbase[ANALYSISPROFILE_ODBC_SIZE];         /* enciphered in the file */
    void* FleetbaseConnection;                             /* run time; cleared on load and by enumeration */
    FileInfo LogFiles;                                     /* run time: the list of log files */
    uint16_t LogSourceFlags;                               /* 1 when new */
    int32_t DontShowOverlapMsg;
    uint32_t HostValue;                                    /* the host's own; never stored, cleared by copies */
    ProfileFilter* Filters;                                /* owned */
    JoinwellTable* JoinwellIP;                             /* owned, null when absent */
    JoinwellTable* JoinwellAuthUser;
    char WebLogPath[ANALYSISPROFILE_LOGFILEPATH_SIZE];     /* scheme prefix and path; "" for none */
    char WebLogUsername[ANALYSISPROFILE_CREDENTIAL_SIZE];
    char WebLogPassword[ANALYSISPROFILE_CREDENTIAL_SIZE];  /* in clear in memory, enciphered in the file */
} ZAN_STREAM_ANALYSISPROFILE;

#if ZAN_ANALYSISPROFILE_STREAM_FORM
typedef AnalysisProfile StreamAnalysisProfile;
#else
/* The analysis profile, web form. "Not stored" fields live in memory only;
 * the others are keys of the profile file with the field's name unless said.
 * The streaming-media engine has a form of its own, StreamAnalysisProfile
 * below. */
typedef struct AnalysisProfile {
    uint16_t Version;                                      /* 5 for a new record */
    char Name[ANALYSISPROFILE_NAME_SIZE];                  /* file base name; new profiles get eight hex digits */
    char Extension[ANALYSISPROFILE_EXTENSION_SIZE];        /* "wlp" ("slp" in the streaming-media engine) */
    char Description[ANALYSISPROFILE_DESCRIPTION_SIZE];    /* the profile's title */
    char LogFilePath[ANALYSISPROFILE_LOGFILEPATH_SIZE];    /* copies of the first log source's path, */
    char LogFileUsername[ANALYSISPROFILE_CREDENTIAL_SIZE]; /* user name and password, for the host */
    char LogFilePassword[ANALYSISPROFILE_CREDENTIAL_SIZE];
    ServerList Servers;                                    /* the log sources */
    char ReservedText[ANALYSISPROFILE_TEXT_SIZE];          /* empty; copied */
    char HomePageDefaults[ANALYSISPROFILE_TEXT_SIZE];      /* default page names of the home page */
    char HomePageBaseDir[ANALYSISPROFILE_TEXT_SIZE];       /* its base folder or URL */
    char HomePageUsername[ANALYSISPROFILE_CREDENTIAL_SIZE];
    char HomePagePassword[ANALYSISPROFILE_CREDENTIAL_SIZE];
    uint8_t DNSLookup;                                     /* PROFILE_DNS_* */
    int32_t OverrideMultiHome;
    uint8_t FastRefresh;                                   /* not stored: a fast refresh is possible */
    char ReservedText2[ANALYSISPROFILE_RESERVEDTEXT2_SIZE];/* empty; copied */
    int32_t TotalLogSizeKB;                                /* not stored: size of the logs in started KB */
    ProfileTimeStamp FirstRecordTime;                      /* not stored: earliest record of the logs */
    ProfileTimeStamp LastRecordTime;                       /* not stored: latest record */
    int32_t RealtimeAnalysis;                              /* incremental updates wanted */
    uint16_t FleetbaseFlag;                                /* PROFILE_FLEETBASE_* */
    uint16_t ReservedWord;                                 /* 0 after every read */
    int32_t RealtimeRunMode;                               /* not stored: handed to the update's report run */
    int32_t RealtimeNothingAdded;                          /* not stored: answer of the last incremental update */
    int32_t IncrementalUpdate;                             /* download mode of FTP and HTTP logs */
    int32_t ReservedInt;                                   /* 0; copied */
    uint32_t FleetbaseFirstTime;                           /* not stored: range of the results database */
    uint32_t FleetbaseLastTime;
    int32_t LogFileFormat;                                 /* date order of the logs: 0 undecided, 8..10, 34..36 */
    char ODBCDataSource[ANALYSISPROFILE_ODBC_SIZE];        /* ODBC log source (enciphered in the file) */
    char FleetbaseRepository[ANALYSISPROFILE_TEXT_SIZE];   /* results database folder when not the default */
    char LogOwner[ANALYSISPROFILE_LOGOWNER_SIZE];
    char ODBCFleetbase[ANALYSISPROFILE_ODBC_SIZE];         /* ODBC results database (enciphered in the file) */
    void* FleetbaseConnection;                             /* run time: its open connection */
    FileInfo LogFiles;                                     /* run time: the list of log files */
    uint16_t LogSourceFlags;                               /* FILEINFO_SOURCE_* and PROFILE_SOURCE_*; 1 when new */
    ProfileFilter* Filters;                                /* owned */
    FilterString* IncludeContentGroups;                    /* include lists of named profiles: */
    FilterString* IncludeQueries;                          /* null none read, a single "*" all */
    FilterString* IncludeURLReplacements;
    FilterString* IncludePathsAnalysisProfiles;
    JoinwellTable* JoinwellIP;                             /* joins on the client address and on the */
    JoinwellTable* JoinwellAuthUser;                       /* user name; owned, null when absent */
    FilterString* IncludeAdCampaigns;
    FilterString* IncludeProducts;
    FilterString* IncludeProductCategories;
    char TranslationProfile[ANALYSISPROFILE_TRANSLATION_SIZE]; /* empty for none */
} AnalysisProfile;
#endif

#pragma pack(pop)

#ifdef __cplusplus
extern "C" {
#endif

/* --- Records ------------------------------------------------------------- */

/* A new record set up by AnalysisProfile_Init, or null when memory is short. */
QV_API AnalysisProfile* AnalysisProfile_New(void);
/* Gives the record the values of a new profile and answers it: Version 5,
 * both record times {0, 0, 33}, LogSourceFlags 1, every other number 0,
 * every text empty, every list and table null, no server entries and an
 * empty log-file list. What the record held is not freed. Null gives null. */
QV_API AnalysisProfile* AnalysisProfile_Init(AnalysisProfile* profile);
/* Frees what the destination owns, then makes it a copy of the source:
 * every field, lists and tables deeply, except that the destination keeps
 * its own LogFileUsername, LogFilePassword, results-database connection and
 * the damaged-file note of its server list. Both join tables are always
 * present in the copy (a missing one becomes an empty table), the copied
 * columns carry no value buffer, and the log-file list starts empty, bound
 * to the destination. Answers 1, or 0 when an argument is null or memory ran
 * short (the destination then lacks the parts that could not be copied).
 * Copying a record onto itself changes nothing. */
QV_API int32_t AnalysisProfile_CopyNonRuntime(AnalysisProfile* destination, const AnalysisProfile* source);
/* Frees the filter list, both join tables, the contents of the log-file
 * list, the server entries and the seven include lists, and sets them null
 * or empty; the record itself stays and may be freed again. Answers 1, or 0
 * for a null record. */
QV_API int32_t AnalysisProfile_FreeInternals(AnalysisProfile* profile);
/* AnalysisProfile_FreeInternals, then the record. Null is ignored. */
QV_API void AnalysisProfile_Free(AnalysisProfile* profile);

/* --- Folder and file names ----------------------------------------------- */

/* The profile folder into out (ANALYSISPROFILE_PATH_SIZE bytes; cut to fit)
 * and answers out. MemorizedReport_GetPath gives the same folder. Web engine
 * only. */
QV_API char* AnalysisProfile_GetPath(char* out);
QV_API char* MemorizedReport_GetPath(char* out);
/* The full path of the profile's file (folder + Name + "." + Extension) into
 * out (ANALYSISPROFILE_PATH_SIZE bytes) and answers out. A path that does
 * not fit gives an empty text, never a shortened path. */
QV_API char* ConstructAnalysisProfilePath(char* out, const AnalysisProfile* profile);
QV_API char* BuildLogProfileFilename(char* out, const AnalysisProfile* profile);
/* The next free profile name in the profile folder: the largest name of
 * exactly eight hexadecimal digits with the profile extension, plus one, as
 * "%08X" (00000001 in an empty folder; names that are not eight hexadecimal
 * digits are not counted; after FFFFFFFF the lowest unused number). The name
 * goes to outName (ANALYSISPROFILE_NAME_SIZE bytes), the extension to
 * outExtension (ANALYSISPROFILE_EXTENSION_SIZE bytes), the full path to
 * outPath (ANALYSISPROFILE_PATH_SIZE bytes) when it is not null. Answers the
 * path: outPath, or without it a buffer of the engine that its next call
 * overwrites (null when that buffer cannot be made). No file is created; ZAN_CreateZanthEntry and
 * ZAN_DuplicateZanthEntry claim their name by creating its file. */
QV_API char* BuildUniqueZanthFileName(char* outPath, char* outName, char* outExtension);

/* --- Profile entries ------------------------------------------------------ */

/* Gives the profile the next free name (Name and Extension), claiming it by
 * creating its file exclusively (no existing file is ever replaced); a
 * profile without filters gets an include filter named "Include All"
 * ("Include Everything" in the streaming-media engine); then writes the
 * profile file. Answers ZANTHENTRY_OK, or ZANTHENTRY_FAILED when no name
 * could be claimed, the filter could not be made or the write failed (the
 * claimed file is removed again; the record keeps the name it was given). */
QV_API uint16_t ZAN_CreateZanthEntry(AnalysisProfile* profile);
/* Writes the profile file (see WriteZanthFile, zanthor/ProfileFile.h):
 * ZANTHENTRY_OK, or ZANTHENTRY_FAILED with the old file left as it was. */
QV_API uint16_t ZAN_UpdateZanthEntry(AnalysisProfile* profile);

/* Gives target the next free name (Name and Extension), creating its file
 * exclusively (a name taken meanwhile is skipped, no file is ever replaced),
 * and copies the source's profile file from the profile folder into it. The
 * target's other fields are not touched. Answers ZANTHENTRY_OK, or
 * ZANTHENTRY_FAILED when no name could be claimed or the copy failed (no
 * file is left behind then; the target keeps the name it was given). */
QV_API uint16_t ZAN_DuplicateZanthEntry(const AnalysisProfile* source, AnalysisProfile* target);

/* --- Filters of a profile ------------------------------------------------- */

/* Links filter into the profile's filter list (the profile takes it over):
 * into an empty list it becomes the only filter; a negative position
 * appends it; position 0 puts it first; position p after the p-th filter,
 * or last when the list is shorter. A null filter or profile does nothing. */
QV_API void AddFilterToProfile(ProfileFilter* filter, AnalysisProfile* profile, int32_t position);
/* Frees the profile's filter list and sets it null. */
QV_API void FreeFiltersForProfile(AnalysisProfile* profile);

/* --- Joins ---------------------------------------------------------------- */

/* A zero-filled table / column, or null when memory is short. */
QV_API JoinwellTable* AllocJoinwell(void);
QV_API JoinwellColumn* AllocJoinwellData(void);
/* Frees a column list (the report's value buffers are not the list's). */
QV_API void FreeJoinwellColumns(JoinwellColumn* column);
/* Frees a table with its columns. Null is ignored. */
QV_API void FreeJoinwell(JoinwellTable* table);
/* A new table: zero-filled for a null source, else a copy of every field
 * and of every column in order, sharing nothing with the source (copied
 * columns carry no value buffer). Null when memory is short. */
QV_API JoinwellTable* MakeCopyOfJoinwell(const JoinwellTable* table);

/* --- The web-log source (streaming-media engine only) ------------------------ */

/* Protocol codes of WebLogPath by its prefix (case-insensitive): "http://" 2,
 * "ftp://" 1, "file:///" 0, "odbc://" 4, none of them 0. */

/* The protocol code of the profile's WebLogPath; the path after its prefix
 * (the whole text when it has none) goes to out (ANALYSISPROFILE_WEBLOG_PATH_SIZE
 * bytes) when out is not null. A null profile answers 0 and an empty text. */
QV_API int32_t ZAN_GetWebLogProtocol(const StreamAnalysisProfile* profile, char* out);
/* The same copy into out; answers the protocol code. */
QV_API int32_t ZAN_GetWebLogPath(const StreamAnalysisProfile* profile, char* out);
/* WebLogPath = the prefix of the code (0 "file:///", 1 "ftp://", 2 "http://",
 * 4 "odbc://", any other "file:///") followed by path. Answers 1, or 0 with
 * nothing changed when prefix and path do not fit the field (300
 * characters) or an argument is null. */
QV_API int32_t ZAN_SetWebLogPath(StreamAnalysisProfile* profile, int32_t protocol, const char* path);
/* Copy WebLogUsername or WebLogPassword into out
 * (ANALYSISPROFILE_WEBLOG_CREDENTIAL_SIZE bytes), or set it from a text of
 * at most 40 characters: the setters answer 1, or 0 with nothing changed for
 * a longer text or a null argument. */
QV_API void ZAN_GetWebLogUsername(const StreamAnalysisProfile* profile, char* out);
QV_API int32_t ZAN_SetWebLogUsername(StreamAnalysisProfile* profile, const char* username);
QV_API void ZAN_GetWebLogPassword(const StreamAnalysisProfile* profile, char* out);
QV_API int32_t ZAN_SetWebLogPassword(StreamAnalysisProfile* profile, const char* password);

#ifdef __cplusplus
}
#endif
