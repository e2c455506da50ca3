// quorvane monitor info --app DIR: loads the monitoring cartridge on a suite
// folder and shows what it tells its host: version, number and name; each
// operation it offers with the export that answers it; its folders and
// report filter (QVM_GetData code 5); its profile help text; its protocols.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/CartridgeSession.h"
#include "host/MonitorCommand.h"

namespace quorvane {
namespace {

constexpr int kHighestOperationCode = 64;

// The filter's parts, separated by the byte 1, shown as "A | B".
std::string FilterText(const char* filter) {
    std::string text;
    for (const char* p = filter; *p; ++p) {
        if (*p != '\001') {
            text += *p;
        } else if (p[1] && p[1] != '\001') {
            text += " | ";
        }
    }
    return text;
}

int RunInfo(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--app"}, &line) || !line.arguments().empty() || line.Value("--app").empty())
        return MonitorUsageError("info");
    const std::string app = line.Value("--app");
    auto session = OpenCartridge("info", app);
    if (!session) return 1;

    std::printf("cartridge: %s\nversion: %d.%d\nnumber: %d\n", session->name().c_str(), session->major(),
                session->minor(), session->cartridgeNumber());
    std::printf("operations:\n");
    for (int code = 0; code <= kHighestOperationCode; ++code) {
        if (void* function = session->Operation(code))
            std::printf("  %2d  %s\n", code, CartridgeSession::ExportName(function).c_str());
    }
    if (auto getData = session->Operation<decltype(&QVM_GetData)>(47)) {
        CARTRIDGE_INFO info;
        std::memset(&info, 0, sizeof info);
        std::string base = app;
        getData(base.data(), &info, 5);
        std::printf("cartridge info:\n  number: %d\n  name: %s\n  profiles: %s\n  schedules: %s\n"
                    "  memorized reports: %s\n  report folder: %s\n  report filter: %s\n",
                    info.CartridgeNumber, info.Name, info.ProfilePattern, info.SchedulePattern, info.MemorizedPattern,
                    info.ReportFolder, FilterText(info.ReportFilter).c_str());
    }
    if (auto help = session->Operation<decltype(&QVM_GetProfileHelp)>(26))
        std::printf("profile help: %s\n", help(0, 0));
    const CartridgeLibrary& cartridge = session->library();
    int protocols = cartridge->GetProtocolCount();
    std::printf("protocols: %d\n", protocols);
    for (int i = 0; i < protocols; ++i) std::printf("  %d  %s\n", 13 + i, cartridge->GetProtocolName(13 + i));
    return 0;
}

QUORVANE_MONITOR_COMMAND("info", "--app DIR",
                         "load the cartridge on a suite folder and show what it offers the host", RunInfo);

}  // namespace
}  // namespace quorvane
