// The live status of every monitor profile as one block of records, for the
// background report: MonitorDataRecord is the packed 1040-byte record that
// also travels between processes (little-endian, offsets below).
//
// BuildMonitorData copies each run-time record of this process's list under
// the record's own lock, so a copy is never half old and half new while a
// pass rewrites it. GetMonitorData answers the records in the monitoring
// process; any other process asks the monitoring process of its suite
// (MonitorDataExchange.h) and answers -1 when there is none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvm/Reports.h"

namespace qvm {

// Host at 0, LastResult 256, Disabled 260, DisplayState 264, Description
// 268, TypeName 524, StateSinceTime 780, StatusText 784 (qvm/Reports.h).
using MonitorDataRecord = ::MONITOR_DATA_RECORD;
static_assert(sizeof(MonitorDataRecord) == 1040, "the exchanged record is 1040 bytes");
static_assert(offsetof(MonitorDataRecord, StatusText) == 784, "packed as exchanged");

struct MonitorStatus;

// One record's copy, taken under the record's lock; allDisabled is the
// monitor's own switch ([General] DisableAlertModule).
void FillMonitorDataRecord(const MonitorStatus& record, bool allDisabled, MonitorDataRecord* out);

// -1 when data is null or *data already points to a block; else the number
// of records: 0 (with *data untouched) when there are none, otherwise a new
// block of that many records, in list order, in *data (-1 when it cannot be
// had). The caller frees the block with FreeMonitorData.
int BuildMonitorData(MonitorDataRecord** data);
// As BuildMonitorData in the monitoring process; elsewhere the records of
// the suite's monitoring process, or -1 when none answers.
int GetMonitorData(MonitorDataRecord** data);
void FreeMonitorData(MonitorDataRecord* data);

}  // namespace qvm
