// quorvane monitor status --app DIR: the live status of every monitor
// profile as the suite's monitoring process (quorvane monitor run) has it,
// asked for over the cartridge's status exchange (QVM_GetMonitorData), one
// line per profile in list order:
//   description | type | host | state | status text | last change
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/CartridgeSession.h"
#include "host/MonitorCommand.h"

namespace quorvane {
namespace {

const char* StateName(int32_t state) {
    switch (state) {
        case 0: return "Up";
        case 1: return "Verifying";
        case 2: return "Down";
        case 3: return "Disabled";
        default: return "Unknown";
    }
}

std::string LocalTime(int32_t time) {
    if (time == 0) return "n/a";
    std::time_t t = time;
    std::tm tm{};
    char text[64] = "n/a";
    if (localtime_r(&t, &tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

int RunStatus(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--app"}, &line) || !line.arguments().empty() || line.Value("--app").empty())
        return MonitorUsageError("status");
    const std::string app = line.Value("--app");
    auto session = OpenCartridge("status", app);
    if (!session) return 1;
    MONITOR_DATA_RECORD* data = nullptr;
    const int count = session->library()->QVM_GetMonitorData(&data);
    if (count < 0) {
        std::fprintf(stderr, "quorvane monitor status: no monitoring process of %s answers (is quorvane monitor run "
                             "running?)\n", app.c_str());
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const MONITOR_DATA_RECORD& r = data[i];
        std::printf("%s | %s | %s | %s | %s | %s\n", r.Description, r.TypeName, r.Host, StateName(r.DisplayState),
                    r.StatusText, LocalTime(r.StateSinceTime).c_str());
    }
    session->library()->QVM_FreeMonitorData(data);
    std::printf("%d profile%s\n", count, count == 1 ? "" : "s");
    return 0;
}

QUORVANE_MONITOR_COMMAND("status", "--app DIR",
                         "the live status of every profile, asked of the suite's running monitor (monitor run)",
                         RunStatus);

}  // namespace
}  // namespace quorvane
