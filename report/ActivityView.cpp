/*
 * Lets the host page through the files of a run as numbered view buffers and hang a value on each.
 * Every call first looks up the run's activity block, and does nothing or gives a neutral answer
 * when the run has no files. Moving to a file, by number or by a step that wraps around, stores
 * its index as the viewed one and asks the shared pool to open it; descriptor, path and attached
 * value are then those of the viewed file.
 */
#include "report/ActivityView.h"

#include "report/ActivityFiles.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The run's activity block when it has files, else null.
ActivityRun* WithFiles(ReportRun* run) {
    ActivityRun* activity = ActivityOf(run);
    return activity && !activity->files.empty() ? activity : nullptr;
}

int32_t Count(const ActivityRun* activity) { return static_cast<int32_t>(activity->files.size()); }

int32_t View(ReportRun* run, ActivityRun* activity, int32_t n) {
    // Stored before the opening, so that making room may already close the file viewed until now.
    activity->viewed = n;
    ActivityFile_EnsureOpen(run, n);
    return activity->files[static_cast<size_t>(n)]->attachedValue;
}

}  // namespace

int ActivityView_Descriptor(ReportRun* run) {
    ActivityRun* activity = WithFiles(run);
    // A viewed file that could not be opened earlier gets another try here; -1 when that fails
    // too.
    if (!activity || !ActivityFile_EnsureOpen(run, activity->viewed)) return -1;
    return activity->files[static_cast<size_t>(activity->viewed)]->fd;
}

std::string ActivityView_Path(ReportRun* run) {
    ActivityRun* activity = WithFiles(run);
    return activity ? activity->files[static_cast<size_t>(activity->viewed)]->fileName : std::string();
}

void ActivityView_Attach(ReportRun* run, int32_t value) {
    if (ActivityRun* activity = WithFiles(run)) activity->files[static_cast<size_t>(activity->viewed)]->attachedValue = value;
}

int32_t ActivityView_Count(ReportRun* run) {
    ActivityRun* activity = WithFiles(run);
    return activity ? Count(activity) : 0;
}

int32_t ActivityView_Viewed(ReportRun* run) {
    ActivityRun* activity = WithFiles(run);
    return activity ? activity->viewed : 0;
}

const char* ActivityView_Key(ReportRun* run, int32_t n) {
    ActivityRun* activity = WithFiles(run);
    if (!activity || n < 0 || n >= Count(activity)) return nullptr;
    return activity->files[static_cast<size_t>(n)]->key;
}

int32_t ActivityView_Set(ReportRun* run, int32_t n) {
    ActivityRun* activity = WithFiles(run);
    if (!activity || n < 0 || n >= Count(activity)) return 0;
    return View(run, activity, n);
}

int32_t ActivityView_Previous(ReportRun* run) {
    ActivityRun* activity = WithFiles(run);
    if (!activity) return 0;
    // With 3 files, 0 goes to 2 and 2 to 1.
    return View(run, activity, activity->viewed == 0 ? Count(activity) - 1 : activity->viewed - 1);
}

int32_t ActivityView_Next(ReportRun* run) {
    ActivityRun* activity = WithFiles(run);
    if (!activity) return 0;
    // With 3 files, 2 goes to 0; a single file stays viewed.
    return View(run, activity, activity->viewed >= Count(activity) - 1 ? 0 : activity->viewed + 1);
}

ZAN_NAMESPACE_END
