// quorvane: the host program of the analysis and monitoring libraries.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Command.h"

namespace {

void PrintHelp() {
    std::printf(
        "quorvane: web-log analysis, streaming-media analysis and service monitoring\n"
        "\n"
        "usage: quorvane COMMAND [ARGS...]\n"
        "\n"
        "commands:\n");
    for (const auto& command : quorvane::Commands())
        std::printf("  %-12s %s\n  %-12s   quorvane %s %s\n", command.name, command.summary, "", command.name,
                    command.usage);
    std::printf(
        "\n"
        "environment:\n"
        "  QUORVANE_LIB_DIR     folder holding the engine libraries (default: ../lib beside the program's folder)\n"
        "  QUORVANE_KEY_FILE    key file for stored credentials (default: ~/.quorvane/secret.key)\n"
        "  QUORVANE_FTP_PASSWORD  the password of 'quorvane upload' (else it is asked on the terminal), and of a\n"
        "                       remote log that 'quorvane profile create' is given as ftp://USER@HOST/... or http://\n"
        "  QUORVANE_TRACE       'stderr' or a file that receives debug traces\n"
        "  QUORVANE_STRINGS     the host text file (default: the English texts shipped with the program)\n"
        "  QUORVANE_SYSTEM_PROFILE  an INI whose [intl] section gives the system's date order and separators\n"
        "  QUORVANE_APPDATA     the shipped report vocabulary, language file and styles (default:\n"
        "                       ../share/quorvane/appdata beside the program's folder) that vocab and style copy\n"
        "                       into an application folder lacking them\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        PrintHelp();
        return argc < 2 ? 2 : 0;
    }
    const quorvane::Command* command = quorvane::FindCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "quorvane: unknown command '%s' (see quorvane --help)\n", argv[1]);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("usage: quorvane %s %s\n  %s\n", command->name, command->usage, command->summary);
        return 0;
    }
    return command->run(args);
}
