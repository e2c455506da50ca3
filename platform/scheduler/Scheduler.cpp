/*
 * Keeps a profile's schedule files and the scheduler's log on disk. Deletion lists the "*.ams"
 * files beside a profile, reads each one and unlinks those whose [Main] section names that
 * profile; creation writes a section of the same kind. Logging works out the log's path afresh on
 * every call and appends one stamped line under a file lock. Nothing is kept in memory between
 * calls.
 */
#include "platform/scheduler/Scheduler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <fnmatch.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

int QVSCHED_DeleteScheduledEventsGivenProfile(int, const char* profileFile) {
    if (!profileFile || !*profileFile) return 0;
    // Two forms are kept: the slashed name is compared with the text inside the schedule files,
    // while the resolved one only locates the folder and its lock.
    std::string profile = qv::fs::ToSlashes(profileFile);
    std::string resolved = qv::fs::ResolvePath(profile);
    std::string folder = qv::fs::FolderOf(resolved);
    // The folder's lock serialises this with the writers of its INI files.
    qv::ini::FolderLock lock(resolved);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    // Names are gathered before any file goes, so the folder does not change while readdir walks
    // it.
    std::vector<std::string> schedules;
    while (dirent* entry = ::readdir(dir))
        if (::fnmatch("*.ams", entry->d_name, FNM_CASEFOLD) == 0) schedules.push_back(folder + entry->d_name);
    ::closedir(dir);
    int deleted = 0;
    for (const auto& path : schedules) {
        qv::ini::Document doc;
        // A schedule that cannot be loaded is passed over, so it does not keep the others from
        // being deleted.
        if (!doc.Load(path)) continue;
        auto associated = doc.Get("Main", "AssociatedProfileFilename");
        if (!associated || QVUI_stricmpf(std::string(*associated).c_str(), profile.c_str()) != 0) continue;
        if (::unlink(path.c_str()) == 0) {
            ++deleted;
        } else {
            qvTrace("scheduler: cannot delete %s", path.c_str());
        }
    }
    return deleted;
}

char* QVSCHED_GetScheduleLogFilename(void*, char* out) {
    if (!out) return out;
    char folder[QVUI_MAX_PATH] = {};
    QVUI_GetLocalDirectory(nullptr, folder);
    std::string path = qv::fs::ToSlashes(folder);
    // An empty folder gets no slash, which would move the log to the root: "/suite" gives
    // "/suite/scheduler.log", "" gives plain "scheduler.log".
    if (!path.empty() && path.back() != '/') path += '/';
    path = qv::fs::ResolvePath(path + "scheduler.log");
    QVUI_BufCopy(out, path.c_str(), QVUI_MAX_PATH);
    return out;
}

int QVSCHED_WriteSchedulerLogFile(void* module, const char* text, int) {
    char path[QVUI_MAX_PATH] = {};
    QVSCHED_GetScheduleLogFilename(module, path);
    if (!*path) return 0;
    std::string line;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    char stamp[32] = "";
    if (localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
    line = stamp;
    // Each line-end character becomes its own blank, so "\r\n" leaves two. A null text gives a
    // line with the stamp alone.
    for (const char* p = text ? text : ""; *p; ++p) line += (*p == '\r' || *p == '\n') ? ' ' : *p;
    line += '\n';
    // With O_APPEND the end of the file is found at the write itself, so a writer that waited for
    // the lock lands after the line written meanwhile.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    ::flock(fd, LOCK_EX);
    const bool ok = qv::fs::WriteAll(fd, line.data(), line.size());
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok ? 1 : 0;
}

int QVSCHED_CreateOnDemandReportScheduleFile(int, const char* schedulePath, const char* reportFile,
                                             const char* profileFile, int flags) {
    if (!schedulePath || !*schedulePath || !reportFile || !profileFile) return 0;
    const std::string path = qv::fs::ResolvePath(qv::fs::ToSlashes(schedulePath));
    // Only the schedule's own path is resolved; the report and profile names are stored exactly as
    // given.
    const std::vector<qv::ini::Change> keys = {
        {"Main", "StartTime", std::to_string(static_cast<long long>(std::time(nullptr)))},
        {"Main", "RepeatType", std::string("0")},
        {"Main", "RepeatFrequency", std::string("0")},
        {"Main", "SaveAsFilename", std::string()},
        {"Main", "AssociatedProfileFilename", std::string(profileFile)},
        {"Main", "Username", std::string()},
        {"Main", "Password", std::string()},
        {"Main", "MemorizedReportFilename", std::string(reportFile)},
        {"Main", "Flags", std::to_string(flags)},
    };
    if (!qv::ini::WriteMany(path, keys)) {
        qvTrace("scheduler: cannot write %s", path.c_str());
        return 0;
    }
    return 1;
}
