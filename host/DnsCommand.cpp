// quorvane dns: the reverse-DNS cache that report runs use.
//
//   dns lookup ADDRESS... [--app DIR] [--data DIR]
//       the host name of each IPv4 address as a report run finds it: from
//       the cache ("cache"), else by a look-up ("looked up", or "no name"
//       when the address has none; the run keeps the address then) whose
//       answer the cache keeps for the next run.
//   dns flush [--app DIR] [--data DIR]
//       empties the cache (ZAN_FlushDNSCache).
//
// The cache files NSLOOKUP.DTX and NSLOOKUP.DIN live in the registration's
// data folder: --data DIR, else the data-files folder of the application
// folder (--app DIR, else the engine's own folder), as for a host that
// registers with its data-files folder.
//
// Exit status: 0 success (also when an address has no name), 1 failure, 2
// usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "lookup ADDRESS... | flush [--app DIR] [--data DIR]";

int RunDns(const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "lookup" && args[0] != "flush")) return UsageError("dns");
    const std::string& action = args[0];
    EngineSession::Options options;
    options.network = false;
    CommandLine line;
    if (!ReadCheckedCommandLine("dns", std::vector<std::string>(args.begin() + 1, args.end()), &line))
        return UsageError("dns");
    options.applicationFolder = line.Value("--app");
    options.dataFolder = line.Value("--data");
    const std::vector<std::string>& addresses = line.arguments();
    for (const std::string& address : addresses)
        if (action != "lookup" || (!address.empty() && address[0] == '-')) return UsageError("dns");
    if (action == "lookup" && addresses.empty()) return UsageError("dns");

    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane dns: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    if (options.dataFolder.empty()) {
        // The data-files folder of the application folder.
        if (!options.applicationFolder.empty()) engine->ZAN_InitApplicationPath(options.applicationFolder.c_str());
        char path[1024] = {};
        engine->ZAN_GetDatfilesPath(path);
        options.dataFolder = path;
    }
    auto session = OpenSession("dns", engine, options);
    if (!session) return 1;

    if (action == "flush") {
        engine->ZAN_FlushDNSCache(0);
        std::printf("emptied the DNS cache in %s\n", session->dataFolder().c_str());
        return 0;
    }
    int status = 0;
    for (const std::string& address : addresses) {
        char name[100];
        int32_t result = engine->ZAN_LookupDNSName(address.c_str(), name, sizeof name);
        switch (result) {
            case 4: std::printf("%-15s %s (cache)\n", address.c_str(), name); break;
            case 2: std::printf("%-15s %s (looked up)\n", address.c_str(), name); break;
            case 3: std::printf("%-15s %s (no name)\n", address.c_str(), name); break;
            default:
                std::fprintf(stderr, "quorvane dns: %s is no IPv4 address\n", address.c_str());
                status = 1;
        }
    }
    return status;
}

const std::vector<Option> kDnsOptions = {
    shared::kApp,
    shared::kData};

QUORVANE_COMMAND("dns", kUsage, "look up addresses through the reverse-DNS cache of report runs, or empty it", RunDns, kDnsOptions);

}  // namespace
}  // namespace quorvane
