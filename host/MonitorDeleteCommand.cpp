// quorvane monitor delete --app DIR FILE: deletes a monitor profile the way
// the host does: finds its record by enumerating the profiles
// (QVM_FindProfile) and hands it to QVM_DeleteProfile, which removes the
// profile, its file and the scheduler's events of it.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/CartridgeSession.h"
#include "host/MonitorCommand.h"

namespace quorvane {
namespace {

const char* FileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int RunDelete(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--app"}, &line) || line.arguments().size() != 1 || line.Value("--app").empty())
        return MonitorUsageError("delete");
    const std::string app = line.Value("--app");
    const std::vector<std::string>& args = line.arguments();
    const std::string name = FileNameOf(args[0].c_str());
    auto session = OpenCartridge("delete", app);
    if (!session) return 1;
    auto find = session->Operation<decltype(&QVM_FindProfile)>(5);
    auto remove = session->Operation<decltype(&QVM_DeleteProfile)>(3);
    if (!find || !remove) {
        std::fprintf(stderr, "quorvane monitor delete: the cartridge does not offer profile deletion\n");
        return 1;
    }
    PROFILE* previous = nullptr;
    for (;;) {
        PROFILE* record = nullptr;
        if (find(nullptr, previous, nullptr, &record) != 1 || !record) break;
        if (::strcasecmp(FileNameOf(record->ProfileFile), name.c_str()) == 0) {
            std::string description = record->Description;
            if (remove(nullptr, record) != 1) {
                std::fprintf(stderr, "quorvane monitor delete: the cartridge refused to delete %s\n", name.c_str());
                return 1;
            }
            std::printf("deleted %s (%s)\n", name.c_str(), description.c_str());
            return 0;
        }
        previous = record;
    }
    std::fprintf(stderr, "quorvane monitor delete: no monitor profile %s in %s\n", name.c_str(), app.c_str());
    return 1;
}

QUORVANE_MONITOR_COMMAND("delete", "--app DIR FILE", "delete a monitor profile (lertNNNN.amp) with its file",
                         RunDelete);

}  // namespace
}  // namespace quorvane
