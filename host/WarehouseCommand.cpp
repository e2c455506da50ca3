// quorvane warehouse: the warehouse library as the host reaches it, through
// the web engine's forwarders.
//
//   warehouse version [NUMBER]   asks the warehouse library for its version
//                                through Warehouse_GetVersion (NUMBER, 1 by
//                                default, is the version the host asks
//                                about; the library answers it back)
//
// The engine loads libWarehouse.so only from its own folder. Without it (or
// when it lacks the function) the forwarder answers -1 and writes
// "Failed to Load ..." once to the trace output (QUORVANE_TRACE).
//
// Exit status: 0 the library answered; 1 the engine or the library cannot be
// used; 2 usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "zanthor/Warehouse.h"

namespace quorvane {
namespace {

constexpr const char* kName = "warehouse";

int Version(const EngineExports& fn, int32_t asked) {
    int32_t answer = fn.Warehouse_GetVersion(asked);
    const std::string library = LibraryFolder() + WAREHOUSE_LIBRARY_FILE;
    if (answer == -1 && asked != -1) {
        std::printf("warehouse version: -1 (no %s with Warehouse_GetVersion)\n", library.c_str());
        return 1;
    }
    std::printf("warehouse version: %d (%s)\n", answer, library.c_str());
    return 0;
}

int RunWarehouse(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "version" || args.size() > 2) return UsageError(kName);
    int32_t asked = 1;
    if (args.size() == 2) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(args[1].c_str(), &end, 10);
        if (args[1].empty() || *end || errno || value < INT32_MIN || value > INT32_MAX) return UsageError(kName);
        asked = static_cast<int32_t>(value);
    }
    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane warehouse: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    return Version(engine.exports(), asked);
}

}  // namespace

QUORVANE_COMMAND("warehouse", "version [NUMBER]",
                 "ask the warehouse library beside the web engine for its version, through the engine", RunWarehouse);

}  // namespace quorvane
