// quorvane classify-host: shows what the web engine's reports say about a
// client host name: its domain, organisation type and country, as the
// reverse-DNS step classifies a resolved name. The labels are the host texts
// (--strings FILE, else $QUORVANE_STRINGS, else the English texts shipped
// with the program).
#include <cstdio>
#include <string>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--strings FILE] HOST...";

// "text" or "text (second)" for a label that carries a second text after its
// terminator.
std::string WithSecond(const char* label) {
    std::string text = label;
    const char* second = label + text.size() + 1;
    if (*second) text += std::string(" (") + second + ")";
    return text;
}

int RunClassifyHost(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine("classify-host", args, &line)) return UsageError("classify-host");
    const std::string strings = line.Value("--strings", HostStringsPath());
    const std::vector<std::string>& hosts = line.arguments();
    for (const std::string& host : hosts)
        if (!host.empty() && host[0] == '-') return UsageError("classify-host");
    if (hosts.empty()) return UsageError("classify-host");

    EngineLibrary engine(kWebEngine);
    EngineSession::Options options;
    options.stringsFile = strings;
    options.network = false;
    auto session = OpenSession("classify-host", engine, options);
    if (!session) return 1;

    for (size_t i = 0; i < hosts.size(); ++i) {
        const std::string& host = hosts[i];
        if (i) std::printf("\n");
        std::printf("host: %s\n", host.c_str());
        if (engine->IsItAnIPAddr(host.c_str())) {
            // The reports classify the name an address resolves to.
            std::printf("a numeric address: resolve it to a name first\n");
            continue;
        }
        char domain[REC_DOMAIN_SIZE], orgType[REC_ORGTYPE_SIZE], country[REC_COUNTRY_SIZE];
        engine->ZAN_ClassifyHost(host.c_str(), domain, orgType, country);
        std::printf("domain: %s\n", domain);
        std::printf("organisation type: %s\n", WithSecond(orgType).c_str());
        std::printf("country: %s\n", WithSecond(country).c_str());
    }
    return 0;
}

const std::vector<Option> kClassifyHostOptions = {
    {"--strings", "FILE", "the host text file the labels come from (default: $QUORVANE_STRINGS, else the English texts shipped with the program)"}};

QUORVANE_COMMAND("classify-host", kUsage, "show the domain, organisation type and country of a host name",
                 RunClassifyHost, kClassifyHostOptions);

}  // namespace
}  // namespace quorvane
