// The log scan of an analysis profile: its log-file list is built from a
// server list and the time span and size of its logs found, with the date
// order of numeric log dates detected when the profile has none decided
// yet; and the fast refresh that updates a profile's log information for
// display without unpacking anything.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Result bit of a scan that found no log times (and the results database
// holds none either); the other bits are those of FileInfo_Build.
inline constexpr int kScanNoTimes = 8;

// Builds the profile's log list from serverList (unpacking archives) into
// profile->LogFiles and sets FirstRecordTime, LastRecordTime and
// TotalLogSizeKB from its logs, through the profile's time cache. When the
// logs do not read with the profile's date order and none is decided
// (LogFileFormat 0), the other date orders are tried; the first that reads
// every log becomes LogFileFormat and the profile file is rewritten.
// Answers 1 when times were found; otherwise the three fields are 0 and the
// answer is 1 when the results database holds records, else the build's
// bits (without kListFileTaken) with kScanNoTimes. kListUnreadable is added
// in every case when a log could not be read. The streaming-media engine
// answers 1 when times were found or the profile knows a span of its logs
// (FleetbaseFirstTime or FleetbaseLastTime), else 0 (kListUnreadable added
// as above). Every held
// configuration file is closed at the end.
int AnalysisProfile_ScanLogFiles(void* hostContext, AnalysisProfile* profile, ServerList* serverList);
// The scan with the web engine's answer in both engines (the bits above),
// for the transfers that pass them on to the host.
int ScanProfileLogFiles(void* hostContext, AnalysisProfile* profile, ServerList* serverList);

// The date-order codes tried in turn for the engine's DateOrder (0
// month-day-year, 1 day-month-year, 2 year-month-day): the first is the one
// the system's order stands for, the other two follow.
void DateOrderAttempts(int dateOrder, int32_t codes[3]);

// The fast refresh test: the span and size of the profile's own logs, read
// through the time cache when the logs with the earliest and the latest
// modification time are plain logs. Answers the scan's result (1), or 0.
int FastRefreshTest(AnalysisProfile* profile);

ZAN_NAMESPACE_END
