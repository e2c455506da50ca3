// quorvane monitor queue --app DIR: the alerts waiting in the suite's alert
// queue folder (qvm_alrt/queue): one line per queue file, in delivery order
// within each kind: the kind, the file's number, the time it was written
// (UTC), RetryCount (failed attempts so far) and, for e-mail, the recipients.
// A file that is not a complete alert (it stays and is skipped) is marked
// "incomplete".
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/MonitorCommand.h"
#include "host/TimeText.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"

namespace quorvane {
namespace {

// How one kind of alert is shown and recognised: the word printed, the file extension, the section
// that must hold TestMode, and the section with RetryCount. The last is null for audio, which then
// shows 0.
struct Kind {
    const char* word;
    const char* extension;
    const char* section;
    const char* retrySection;
};

// The order of this table is the order in which the kinds are printed.
const Kind kKinds[] = {{"audio", "aap", "Audio", nullptr},
                       {"email", "eap", "Email", "EmailServer"},
                       {"pager", "pap", "Pager", "PagerServer"},
                       {"snmp", "sap", "SNMP", "SNMPServer"}};

// One queue file of the kind being listed. The write time keeps its nanoseconds because the sort
// needs them.
struct Row {
    std::string name;
    unsigned long number = 0;
    struct timespec written {};
};

// Takes names of the form lert, number, dot, extension, in any letter case. "LERT0012.EAP" matches
// "eap" and gives 12. The number is written only on a match.
bool Matches(const std::string& name, const char* extension, unsigned long* number) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string suffix = std::string(".") + extension;
    // The length test comes first: it keeps the subtraction below from wrapping and the prefix and
    // suffix from overlapping. For "eap" the name must have at least 8 characters.
    if (lower.size() < 4 + suffix.size() || lower.compare(0, 4, "lert") != 0 ||
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    *number = std::strtoul(lower.c_str() + 4, nullptr, 10);
    return true;
}

int RunQueue(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--app"}, &line) || !line.arguments().empty() || line.Value("--app").empty())
        return MonitorUsageError("queue");
    std::string app = line.Value("--app");
    if (app.back() != '/') app += '/';
    // The slash is added after resolving, because file names are appended straight to this text
    // below.
    const std::string folder = qv::fs::ResolvePath(app + "qvm_alrt/queue") + "/";
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as an empty queue, so the command still succeeds.
    if (!dir) {
        std::printf("no queue folder %s: no alerts waiting\n", folder.c_str());
        return 0;
    }
    // The folder is read once and the names are then gone through for each kind. "." and ".." are
    // in the list too, but Matches turns them away.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    size_t total = 0;
    for (const Kind& kind : kKinds) {
        std::vector<Row> rows;
        for (const std::string& name : names) {
            Row row;
            if (!Matches(name, kind.extension, &row.number)) continue;
            struct stat st {};
            // A file can be delivered and removed between the reading of the folder and this call;
            // it is left out and the rest are still listed.
            if (::stat((folder + name).c_str(), &st) != 0) continue;
            row.name = name;
            row.written = st.st_mtim;
            rows.push_back(row);
        }
        // The order the queue delivers in: oldest file first, then number.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            // Files written in the same second are told apart by nanoseconds, and only equal times
            // fall back to the number, so 3 comes before 12.
            if (a.written.tv_sec != b.written.tv_sec) return a.written.tv_sec < b.written.tv_sec;
            if (a.written.tv_nsec != b.written.tv_nsec) return a.written.tv_nsec < b.written.tv_nsec;
            return a.number < b.number;
        });
        for (const Row& row : rows) {
            qv::ini::Document doc;
            doc.Load(folder + row.name);
            // Stays "0" if the kind has no retry section or the file has no RetryCount yet.
            std::string retry = "0";
            if (kind.retrySection)
                if (auto value = doc.Get(kind.retrySection, "RetryCount")) retry = std::string(*value);
            std::string line = std::string(kind.word) + "  " + row.name + "  #" + std::to_string(row.number) + "  " +
                               UtcTimeText(static_cast<uint32_t>(row.written.tv_sec)) + "  RetryCount=" + retry;
            // Only the presence of TestMode is tested, not its value. An incomplete e-mail file
            // does not get its recipients printed, since the address is looked up only in the
            // other branch.
            if (!doc.Get(kind.section, "TestMode")) {
                line += "  incomplete (kept, skipped)";
            } else if (auto address = doc.Get(kind.section, "Address"); address && kind.section == std::string("Email")) {
                line += "  to " + std::string(*address);
            }
            std::printf("%s\n", line.c_str());
            ++total;
        }
    }
    // Counts the files of all four kinds, incomplete ones included.
    std::printf("%zu queue files\n", total);
    return 0;
}

QUORVANE_MONITOR_COMMAND("queue", "--app DIR",
                         "list the alerts waiting in the queue folder (kind, number, time, RetryCount)", RunQueue);

}  // namespace
}  // namespace quorvane
