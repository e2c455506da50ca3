#include "platform/services/EventJournal.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace qv::services {
namespace {

// A folder that holds anything.
bool HasEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    // A folder that is missing or cannot be opened counts as empty.
    if (!dir) return false;
    bool any = false;
    while (const struct dirent* entry = ::readdir(dir)) {
        // readdir also returns the folder itself and its parent, which would make an empty folder
        // look filled.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

}  // namespace

// Priorities outside 0 to 7, such as the -1 of an entry without one, give type 0.
int EventTypeOfPriority(int priority) {
    if (priority >= 0 && priority <= 3) return 1;
    if (priority == 4) return 2;
    if (priority >= 5 && priority <= 7) return 4;
    return 0;
}

int EventLogOfFacility(int facility) {
    switch (facility) {
        case 4:   // auth
        case 10:  // authpriv
            return kSecurityLog;
        case 0:  // kern
        case 3:  // daemon
        case 5:  // syslog
        case 9:  // cron
            return kSystemLog;
        default: return kApplicationLog;
    }
}

const char* FacilityName(int facility) {
    static const char* const names[] = {"kern",   "user",   "mail",   "daemon", "auth",   "syslog",
                                        "lpr",    "news",   "uucp",   "cron",   "authpriv", "ftp",
                                        "ntp",    "audit",  "alert",  "clock",  "local0", "local1",
                                        "local2", "local3", "local4", "local5", "local6", "local7"};
    if (facility < 0 || facility >= static_cast<int>(sizeof names / sizeof names[0])) return nullptr;
    return names[facility];
}

const char* EventLogName(int log) {
    switch (log) {
        case kSecurityLog: return "Security";
        case kSystemLog: return "System";
        default: return "Application";
    }
}

// Entries without an identifier are not filed but still count towards most, so the limit bounds
// the work and not the number of sources. Reaching it is a success, just like the end of the
// journal.
bool CollectEventSources(JournalReader& reader, std::set<std::string> (&sources)[3], uint64_t most) {
    if (!reader.SeekRealtime(0)) return false;
    JournalEntry entry;
    for (uint64_t read = 0; read < most; ++read) {
        const int r = reader.Next(&entry);
        if (r == 0) return true;
        if (r < 0) return false;
        if (entry.Identifier.empty()) continue;
        const int log = EventLogOfFacility(entry.Facility);
        // The identifier is a view that lives only until the next Next call, so the set stores its
        // own copy.
        if (log >= 0 && log < 3) sources[log].emplace(entry.Identifier);
    }
    return true;
}

std::string StandInJournalFile() {
    const char* file = std::getenv("QUORVANE_JOURNAL_FILE");
    // A variable that is not set gives a null pointer, from which no string may be built; set but
    // empty, it means the same as not set.
    return file ? file : "";
}

bool JournalAvailable() {
    // Only the name is tested here, not whether the file can be read.
    if (!StandInJournalFile().empty()) return true;
    struct stat st {};
    if (::stat("/run/systemd/journal/socket", &st) == 0) return true;
    return HasEntries("/run/log/journal") || HasEntries("/var/log/journal");
}

}  // namespace qv::services
