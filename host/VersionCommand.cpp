// quorvane version: the program's version and the libraries it can load.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/Command.h"
#include "host/Library.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

// Prints the program's version, then tries to load each of four libraries from the library folder.
// One whose file is absent is reported but does no harm to the result, since a build may leave it
// out; one that is there and does not load makes the exit status 1.
int RunVersion(const std::vector<std::string>& args) {
    if (!args.empty()) return UsageError("version");
    std::printf("quorvane %s\n", QV_VERSION);
    int failures = 0;
    for (const char* name : {kWebEngine, kStreamEngine, kWarehouse, kCartridge}) {
        std::string path = LibraryFolder() + "lib" + name + ".so";
        // F_OK asks only whether the file exists, so a damaged one goes on to the load below.
        if (access(path.c_str(), F_OK) != 0) {
            std::printf("  %-15s not part of this build\n", name);
            continue;
        }
        Library library(name);
        if (library.ok()) {
            std::printf("  %-15s loaded  %s\n", name, library.path().c_str());
        } else {
            std::printf("  %-15s FAILED  %s\n", name, library.error().c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

const std::vector<Option> kVersionOptions = {};

QUORVANE_COMMAND("version", "", "print the version and load every library", RunVersion, kVersionOptions);

}  // namespace
}  // namespace quorvane
