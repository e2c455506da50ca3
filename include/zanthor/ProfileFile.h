/* Analysis profile files of the engines (libZanthor.so: ".wlp",
 * libzanthor_stream.so: ".slp"): reading a profile file into a record,
 * writing a record to its file, and the realtime-report settings of older
 * files.
 *
 * A profile file is INI-style text (CR LF line ends): the [Profile] section,
 * the filter sections ([Filter1], [Filter2], ... each with its week
 * schedule), then [JoinwellIP] and [JoinwellAuthUser]. Credentials and data
 * source texts are stored enciphered. Reading a file of an older
 * installation rewrites its clear-text and scrambled credentials in the
 * enciphered form before the file is read.
 *
 * Every call is made on the host's thread.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"

/* Room of the report path of ZAN_MigrateLogRealtimeReport. */
#define PROFILEFILE_REPORT_PATH_SIZE 260

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the profile file at path into profile, which is set up anew (callers
 * pass a new or emptied record: what it held is not freed). Name and
 * Extension come from the path. Answers the profile's Version, or 0 when the
 * file cannot be read, is empty, has no Version key (or 0), or a filter
 * section has a FilterType other than include or exclude; the record may then
 * be partly filled and the caller frees it. */
QV_API int32_t ReadZanthFile(const char* path, AnalysisProfile* profile);

/* Writes the profile to its file in the profile folder (folder + Name + "." +
 * Extension), whole, through a temporary file renamed over the old one.
 * Answers 1 when the file was written completely; 0 otherwise, the old file
 * being left as it was. */
QV_API int32_t WriteZanthFile(AnalysisProfile* profile);

/* The realtime-report settings of a file written before version 5: when the
 * profile's file has a Version below 5 and FleetbaseFlag, RealtimeAnalysis
 * and RealtimeReports set, *frequency = RealtimeReportFrequency, *interval =
 * RealtimeReportInterval and path (PROFILEFILE_REPORT_PATH_SIZE bytes) =
 * ReportSaveToPath. The outputs are 0 and empty otherwise. Answers 1 when a
 * report path was found, else 0 (also for an unreadable or empty file). */
QV_API int32_t ZAN_MigrateLogRealtimeReport(const AnalysisProfile* profile, uint16_t* frequency, int32_t* interval,
                                            char* path);

#ifdef __cplusplus
}
#endif
