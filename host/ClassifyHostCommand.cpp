// quorvane classify-host: shows what the web engine's reports say about a
// client host name: its domain, organisation type and country, as the
// reverse-DNS step classifies a resolved name. The labels are the host texts
// (--strings FILE, else $QUORVANE_STRINGS, else the English texts shipped
// with the program).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// A scratch data folder for the registration, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        std::string base = std::filesystem::temp_directory_path(error).string();
        if (error || base.empty()) base = "/tmp";
        std::string pattern = base + "/quorvane-classify-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) path_ = std::string(made) + "/";
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

int RunClassifyHost(const std::vector<std::string>& args) {
    std::string strings = HostStringsPath();
    std::vector<std::string> hosts;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--strings" && i + 1 < args.size())
            strings = args[++i];
        else if (!args[i].empty() && args[i][0] == '-')
            return UsageError("classify-host");
        else
            hosts.push_back(args[i]);
    }
    if (hosts.empty()) return UsageError("classify-host");

    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane classify-host: cannot use the %s engine: %s\n", kWebEngine,
                     engine.error().c_str());
        return 1;
    }
    ScratchFolder data;
    if (data.path().empty()) {
        std::fprintf(stderr, "quorvane classify-host: cannot make a scratch folder\n");
        return 1;
    }
    uint16_t slot =
        engine->ZAN_Register(data.path().c_str(), 0, 0, nullptr, nullptr, strings.c_str(), 0, nullptr, nullptr);
    if (slot == 0xFFFF) {
        std::fprintf(stderr, "quorvane classify-host: the %s engine refused the registration\n", kWebEngine);
        return 1;
    }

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
    engine->ZAN_DeRegister(slot);
    return 0;
}

const std::vector<Option> kClassifyHostOptions = {
    {"--strings", "FILE", "the host text file the labels come from (default: $QUORVANE_STRINGS, else the English texts shipped with the program)"}};

QUORVANE_COMMAND("classify-host", kUsage, "show the domain, organisation type and country of a host name",
                 RunClassifyHost, kClassifyHostOptions);

}  // namespace
}  // namespace quorvane
