/* The results database of a profile as the host sees it: where it lies, the
 * removal of a period file's companion, and the period index read for
 * display.
 *
 * A profile with FleetbaseFlag 1 keeps its results database in files: in its
 * database folder (FleetbaseRepository, or "<datfiles>/<Name>.dat") the
 * folder "daily" holds the period index master.dat (one record per UTC day),
 * its time-range cache master_dat.qvc and one period file "%08x.dat" (with a
 * "%08x.roi" companion) per analysed day. The database's span is kept in the
 * profile's FleetbaseFirstTime and FleetbaseLastTime by the log scan
 * (ZAN_CloseURL) and LogFastRefresh; the database is deleted with
 * ZAN_DeleteRealtimeDatabase (zanthor/ProfileSet.h).
 *
 * Every call is made on the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"

/* Room of the folder texts of ConstructFleetbasePath. */
#define FLEETBASE_PATH_SIZE 260

/* Period kinds of ConstructFleetbasePath: "daily", "weekly", "monthly",
 * "quartrly", "yearly". The engine keeps its periods in the daily folder. */
#define FLEETBASE_DAILY 0

/* One record of the period index. */
#define ZAN_PERIOD_EMPTY 0   /* nothing stored yet */
#define ZAN_PERIOD_PARTIAL 1 /* records up to LastAnalysed are stored */
#define ZAN_PERIOD_CLOSED 2  /* the whole day is stored */
typedef struct ZanPeriodRecord {
    char DataFile[21];     /* the period file, "%08x.dat" of Start (empty in a data source) */
    uint32_t Start;        /* 00:00:00 UTC of the day */
    uint32_t End;          /* 23:59:59 UTC of the day */
    uint32_t LastAnalysed; /* 0, a second of the day, or End + 1 */
    int32_t State;         /* ZAN_PERIOD_* */
} ZanPeriodRecord;

/* Results of ZAN_ResultsDatabase_ReadIndex. */
#define ZAN_RESULTSDB_READ 0     /* the index was read */
#define ZAN_RESULTSDB_NONE 1     /* the profile keeps no results database, or has none yet (in a data
                                    source: its tables are not there) */
#define ZAN_RESULTSDB_FAILED 2   /* it cannot be opened (another profile's database is open, its data source
                                    cannot be reached, or its index cannot be read or repaired) */

/* A period file "%08x.dat" as the host shows it (ZAN_ResultsDatabase_ReadPeriodFile). */
#define ZAN_PERIOD_REPORT_TABLES 54
typedef struct ZanPeriodFileSummary {
    int32_t Result;           /* the reader's: 23 read, 21 cannot open, 22 empty, 24 bad */
    uint32_t FileSize;
    uint32_t RecordOffset;    /* the header's three offsets and its version (offset 512) */
    uint32_t CommerceOffset;  /* 0: no commerce block */
    uint32_t QueryPairOffset; /* 0: no two-parameter block */
    uint32_t HeaderVersion;
    /* The TemplateTables record. */
    uint32_t Version;
    uint32_t DayStart;
    uint32_t Hits, Visits, PageViews, FailedHits, CachedHits, HomePageHits;  /* sums of the 32 slots */
    double Bytes;
    uint32_t FormSubmissions, FailedFormSubmissions, TimedVisits, VisitSeconds;
    uint32_t Status400, Status401, Status402, Status403, Status404, Status500, Status501, Status502, Status503;
    /* Rows of each table: all (live and free) and those in its sort index. */
    uint32_t TableRows[ZAN_PERIOD_REPORT_TABLES];
    uint32_t TableCount[ZAN_PERIOD_REPORT_TABLES];
    uint32_t VisitorRows, VisitorCount;
    int32_t CompanionRead;     /* 1 when the realtime visitor table was read from the companion */
    uint32_t CompanionRows;
} ZanPeriodFileSummary;

/* A day stored by ZAN_ResultsDatabase_StoreDay. */
typedef struct ZanStoredDay {
    char DataFile[24];        /* "%08x.dat" of the day's start */
    uint32_t Start, End;      /* the day: 00:00:00 to 23:59:59 UTC */
    uint32_t LastAnalysed;    /* the period record's: End + 1 when the logs go on past the day */
    uint64_t Records;         /* read from the logs for the day */
    char Path[FLEETBASE_PATH_SIZE + 24];  /* of the period file written */
} ZanStoredDay;

#ifdef __cplusplus
extern "C" {
#endif

/* Fills databaseFolder (FLEETBASE_PATH_SIZE bytes) with the profile's
 * database folder and, when kindFolder is given, kindFolder with the folder
 * of the period kind (the database folder, '/' and the kind's name); answers
 * kindFolder when given, else databaseFolder. Folders do not end with a
 * separator. A folder that the profile does not have (no name) or that does
 * not fit the room is answered as the empty text. */
QV_API char* ConstructFleetbasePath(const AnalysisProfile* profile, char* databaseFolder, char* kindFolder,
                                    int32_t kind);

/* Removes the companion of a period file: the path with the text after the
 * last '.' of its file name replaced by "roi". Answers 0 when removed or when
 * the name has no '.', else -1. */
QV_API int32_t FBCartridgeSpecificDelete(const char* periodFilePath);

/* Reads the period index of the profile's results database as it stands
 * (nothing is made or extended; a damaged index is repaired and the user
 * told through the error display). Up to capacity records go to records, in
 * order; *count receives the number of records the index holds (which may
 * be more). ZAN_RESULTSDB_* result. */
QV_API int32_t ZAN_ResultsDatabase_ReadIndex(AnalysisProfile* profile, ZanPeriodRecord* records, uint32_t capacity,
                                             uint32_t* count);

/* Reads a period file and its companion ("%08x.roi" of the file's own day,
 * beside it) as an incremental update would, and fills *summary: the
 * header, the record's totals and the rows of every table. Answers
 * summary->Result (the reader's 23, 21, 22 or 24). Exported by the web
 * engine only. */
QV_API int32_t ZAN_ResultsDatabase_ReadPeriodFile(const char* path, ZanPeriodFileSummary* summary);

/* The commerce and two-parameter blocks of the period file at path as text
 * (a line per product, campaign, referrer, table, row and cell; a block cut
 * short by damage ends with "(damaged)"), cut to textSize - 1 characters.
 * Answers the length of the whole text, or -1 when the file cannot be
 * read. Exported by the web engine only. */
QV_API int32_t ZAN_ResultsDatabase_DescribePeriodBlocks(const char* path, char* text, uint32_t textSize);

/* Analyses the one UTC day that holds `day` (seconds since 1970) of the
 * run's profile into a period of its own (24 hour slots; the visits open at
 * its end stay open) and stores it in the profile's results database in
 * files: the period file "%08x.dat" with its companion in the daily folder,
 * and the day's record of master.dat (made when missing). The run is a
 * counted run or the view of a report run (zanthor/AnalyzeRun.h) that has
 * not read records yet; its own counts are not changed. 1 with *stored
 * filled; 0 with the reason in error (errorSize bytes) when the profile
 * keeps no database in files, its logs hold no record of the day, or the
 * day cannot be analysed or written. Exported by the web engine only. */
typedef struct ZanAnalyzeRun ZanAnalyzeRun;
QV_API int32_t ZAN_ResultsDatabase_StoreDay(ZanAnalyzeRun* run, uint32_t day, ZanStoredDay* stored, char* error,
                                            uint32_t errorSize);

#ifdef __cplusplus
}
#endif
