// quorvane: the host program of the analysis and monitoring libraries.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        quorvane::PrintProgramHelp(stderr);
        return quorvane::kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        quorvane::PrintProgramHelp(stdout);
        return quorvane::kExitDone;
    }
    if (first == "--version" || first == "-V") {
        std::printf("quorvane %s\n", QV_VERSION);
        return quorvane::kExitDone;
    }
    // The manual page, written from the same declarations as the help (the
    // build makes share/man/man1/quorvane.1 with it).
    if (first == "--man-page") {
        quorvane::PrintManPage(stdout);
        return quorvane::kExitDone;
    }
    if (first.rfind("-", 0) == 0) {
        std::fprintf(stderr, "quorvane: unknown option '%s' (see quorvane --help)\n", argv[1]);
        return quorvane::kExitUsage;
    }
    const quorvane::Command* command = quorvane::FindCommand(first);
    if (!command) {
        std::fprintf(stderr, "quorvane: unknown command '%s' (see quorvane --help)\n", argv[1]);
        return quorvane::kExitUsage;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (quorvane::AsksForHelp(args)) {
        quorvane::PrintCommandHelp(*command, stdout);
        return quorvane::kExitDone;
    }
    // Every command line is checked against the command's options first, so
    // that an unknown option, a missing or refused value is named before the
    // command runs.
    quorvane::CommandLine line;
    if (!quorvane::ReadCommandLineOrSayWhy(*command, args, &line)) return quorvane::kExitUsage;
    return command->run(line.words());
}
