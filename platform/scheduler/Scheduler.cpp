#include "platform/scheduler/Scheduler.h"

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

int QVSCHED_DeleteScheduledEventsGivenProfile(int, const char* profileFile) {
    if (!profileFile || !*profileFile) return 0;
    std::string profile = qv::fs::ToSlashes(profileFile);
    std::string resolved = qv::fs::ResolvePath(profile);
    std::string folder = qv::fs::FolderOf(resolved);
    // The folder's lock serialises this with the writers of its INI files.
    qv::ini::FolderLock lock(resolved);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> schedules;
    while (dirent* entry = ::readdir(dir))
        if (::fnmatch("*.ams", entry->d_name, FNM_CASEFOLD) == 0) schedules.push_back(folder + entry->d_name);
    ::closedir(dir);
    int deleted = 0;
    for (const auto& path : schedules) {
        qv::ini::Document doc;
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
