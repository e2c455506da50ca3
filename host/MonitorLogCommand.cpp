// quorvane monitor log --file FILE [--profile-id N]: the entries of a status
// log as the reports read them (through the status-log library): the time of
// each entry, then its fields as ID=TEXT. With --profile-id only the entries
// of that profile (field 8).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/MonitorCommand.h"
#include "host/TimeText.h"
#include "platform/statuslog/StatusLog.h"

namespace quorvane {
namespace {

int RunLog(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--file", "--profile-id"}, &line) || !line.arguments().empty())
        return MonitorUsageError("log");
    const std::string file = line.Value("--file"), profile = line.Value("--profile-id");
    if (file.empty()) return MonitorUsageError("log");
    QVLS_LogRecord log;
    if (!QVLS_LogStatusFileStartup(file.c_str(), &log)) {
        std::fprintf(stderr, "quorvane monitor log: cannot read %s\n", file.c_str());
        return 1;
    }
    char work[512];
    uint32_t unused = 0;
    int count = 0, shown = 0, read = 0;
    while (QVLS_ReadField* entry = QVLS_ReadEntryFromLogStatusFile(nullptr, &log, 0, &unused, 4, &count, work)) {
        ++read;
        bool wanted = profile.empty();
        for (int i = 0; i < count && !wanted; ++i) wanted = entry[i].id == 8 && profile == entry[i].text;
        if (wanted) {
            std::string line = UtcTimeText(entry[0].time);
            for (int i = 0; i < count; ++i) line += "  " + std::to_string(entry[i].id) + "=" + entry[i].text;
            std::printf("%s\n", line.c_str());
            ++shown;
        }
        QVLS_FreeMemory(&entry, count);
    }
    QVLS_LogStatusFileCleanup(&log);
    std::printf("%d of %d entries\n", shown, read);
    return 0;
}

QUORVANE_MONITOR_COMMAND("log", "--file FILE [--profile-id N]",
                         "show the entries of a status log (time, then ID=TEXT per field)", RunLog);

}  // namespace
}  // namespace quorvane
