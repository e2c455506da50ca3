/* The streaming-media engine's check of a profile's logs before a report run
 * (libzanthor_stream.so only): which log files hold records of a range, and
 * whether log files of one server overlap in time.
 *
 * Statuses written to the host's 16-bit status variable: 0 none;
 * ZAN_STREAM_NO_LOG_DATA no log file of the profile has records in the
 * range; ZAN_STREAM_LOGS_OVERLAP log files of one server share more than
 * 4500 seconds (a run goes on); ZAN_STREAM_DATABASE_OVERLAP the same in a
 * profile with a results database (a run is refused). */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"

#define ZAN_STREAM_NO_LOG_DATA 0x8002
#define ZAN_STREAM_LOGS_OVERLAP 0x8003
#define ZAN_STREAM_DATABASE_OVERLAP 0x8005


/* Opens the profile's log-file list (profile->LogFiles) for [start, end].
 * 0 with *status 0 or ZAN_STREAM_LOGS_OVERLAP: the files stay open until
 * RemoteADT_CloseReport; 0 with ZAN_STREAM_NO_LOG_DATA and 0xFFFF with
 * ZAN_STREAM_DATABASE_OVERLAP: the list is emptied. 0xFFFF also for an ftp
 * or http profile whose logs were not fetched (ZAN_OpenURL), and for a null
 * profile. outPath (may be null, 260 bytes): the first server's path of an
 * ftp or http profile, else the first log opened. profileFile, reserved1
 * and reserved2 are not read. */
QV_API uint16_t ReportSetup_GatherLogFileInfo(AnalysisProfile* profile, const char* profileFile, uint32_t start,
                                              uint32_t end, char* outPath, void* reserved1, void* reserved2,
                                              uint16_t* status);

/* Closes every open file of the list and empties it; the remote logs are
 * no longer in place (an ftp or http profile must fetch them again).
 * Answers 0. */
QV_API uint16_t RemoteADT_CloseReport(FileInfo* list);

/* The status ReportSetup_GatherLogFileInfo would give, from a list of the
 * profile's logs built, opened and freed for the check alone. */
QV_API void ZAN_CheckFileOverLap(AnalysisProfile* profile, uint32_t start, uint32_t end, uint16_t* status);

