// quorvane ini: read and write private-profile (INI) files as the system does.
#include <cstdio>

#include "host/Command.h"
#include "host/SharedOptions.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"

namespace quorvane {
namespace {

// False, saying so, when the file to read is not there (a name that differs
// only in case is the file, as for every INI read).
bool FileToRead(const std::string& file) {
    if (qv::fs::Exists(qv::fs::ResolvePath(file))) return true;
    std::fprintf(stderr, "quorvane ini: no file %s\n", file.c_str());
    return false;
}

int RunIni(const std::vector<std::string>& args) {
    const bool reads = (args.size() == 4 && args[0] == "get") || (args.size() == 2 && args[0] == "sections") ||
                       (args.size() == 3 && args[0] == "keys");
    if (reads && !FileToRead(args[1])) return 1;
    if (args.size() == 4 && args[0] == "get") {
        auto value = qv::ini::Read(args[1], args[2], args[3]);
        if (!value) {
            std::fprintf(stderr, "quorvane: [%s] %s not found in %s\n", args[2].c_str(), args[3].c_str(),
                         args[1].c_str());
            return 1;
        }
        std::printf("%s\n", value->c_str());
        return 0;
    }
    if ((args.size() == 5 || args.size() == 4) && (args[0] == "set" || args[0] == "delete")) {
        const char* value = args[0] == "set" && args.size() == 5 ? args[4].c_str() : nullptr;
        if (args[0] == "set" && !value) return UsageError("ini");
        if (!qv::ini::Write(args[1], args[2], args[3], value)) {
            std::perror(("quorvane: cannot write " + args[1]).c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "sections") {
        for (const auto& name : qv::ini::Sections(args[1])) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (args.size() == 3 && args[0] == "keys") {
        for (const auto& name : qv::ini::Keys(args[1], args[2])) std::printf("%s\n", name.c_str());
        return 0;
    }
    return UsageError("ini");
}

const std::vector<Option> kIniOptions = {};

QUORVANE_COMMAND("ini", "get|set|delete FILE SECTION KEY [VALUE] | sections FILE | keys FILE SECTION",
                 "read or change a key of an INI file", RunIni, kIniOptions);

}  // namespace
}  // namespace quorvane
