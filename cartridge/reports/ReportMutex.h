// One report at a time in every process of the suite folder: the named
// mutex "AlertReportMutex" (one handle per process, made on first use), and
// the background-running flag that keeps a second automatic report from
// queueing behind the first.
//
// A thread that waits for the mutex waits in slices of 50 ms and runs the
// report pump between them (the thread's pending work, such as its windows),
// never spinning the processor.
#pragma once

#include <functional>

#include "cartridge/reports/ReportContext.h"

namespace qvm {

// Takes the report mutex for the context: 0 when the report must not run
// (a background context while an automatic report runs: skipped, not
// queued; or a mutex that cannot be made, with "Error:Unable to create a
// mutex object."). For a background context the flag is set while it holds
// the mutex.
int CreateReportMutex(void* window, ReportContext* context);
// Gives the mutex back (and clears the flag for a background context).
void ReleaseReportMutex(ReportContext* context);
// Whether an automatic report holds the mutex.
bool BackgroundReportRunning();

// What runs between two slices of a wait (null: nothing).
void SetReportPump(std::function<void()> pump);

}  // namespace qvm
