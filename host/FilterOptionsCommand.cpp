// quorvane filter-options: prints the filter choices the streaming-media
// engine offers for a report element of a kind (ADT_GetFilterOptionList):
// the heading, then one line per option with its label and value, the texts
// taken from the host's strings file. The command lays out a report block of
// one report with one element of that kind, as the host's report editor
// keeps them.
//
//   filter-options --kind KIND --stream [--app DIR]
//
// KIND: decimal or 0x-hexadecimal (0x3000 streams, 0x3400 servers, any
// other kind the general list). Exit status: 0 listed, 1 the engine refused,
// 2 usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "filter-options";

bool CheckKind(const std::string& value, std::string* why) {
    char* end = nullptr;
    unsigned long kind = std::strtoul(value.c_str(), &end, 0);
    if (value.empty() || *end != '\0' || kind > 0xFFFF || value[0] == '-') {
        *why = "a number from 0 to 0xFFFF (0x3000 streams, 0x3400 servers)";
        return false;
    }
    return true;
}

int RunFilterOptions(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, args, &line)) return kExitUsage;
    if (!line.arguments().empty() || !line.Has("--kind")) return UsageError(kName);
    if (!line.Has("--stream")) {
        std::fprintf(stderr, "quorvane filter-options: the option lists are the streaming-media engine's; give --stream\n");
        return kExitUsage;
    }
    const auto kind = static_cast<uint16_t>(std::strtoul(line.Value("--kind").c_str(), nullptr, 0));

    EngineLibrary engine(kStreamEngine);
    EngineSession::Options options;
    options.applicationFolder = line.Value("--app");
    options.network = false;
    auto session = OpenSession(kName, engine, options);
    if (!session) return kExitFailed;

    std::vector<unsigned char> block(ZAN_REPORT_LAYOUT_SIZE(1), 0);
    auto* layout = reinterpret_cast<ZanReportLayout*>(block.data());
    layout->ReportCount = 1;
    layout->Reports[0].ElementCount = 1;
    layout->Reports[0].Elements[0].Kind = kind;

    char* list = nullptr;
    int32_t count = 0;
    uint16_t status = 0;
    if (engine->ADT_GetFilterOptionList(layout, 0, 0, &list, &count, &status) != 0) {
        std::fprintf(stderr, "quorvane filter-options: the engine could not build the list (status 0x%04X)\n", status);
        std::free(list);
        return kExitFailed;
    }
    // The heading, then per option its label, its value and an empty text.
    const char* at = list;
    std::printf("%s\n", at);
    at += std::strlen(at) + 1;
    for (int32_t i = 0; i < count; ++i) {
        const char* label = at;
        const char* value = label + std::strlen(label) + 1;
        std::printf("  %s = %s\n", label, value);
        at = value + std::strlen(value) + 1;
        at += std::strlen(at) + 1;
    }
    std::printf("%d option%s\n", count, count == 1 ? "" : "s");
    std::free(list);
    return 0;
}

const std::vector<Option> kOptions = {
    {"--kind", "KIND", "the element's kind: 0x3000 streams, 0x3400 servers, any other the general list", nullptr,
     &CheckKind},
    shared::kStream,
    shared::kApp,
};

QUORVANE_COMMAND(kName, "--kind KIND --stream [--app DIR]",
                 "print the filter options of a report element of a kind (streaming-media engine)", RunFilterOptions,
                 kOptions);

}  // namespace
}  // namespace quorvane
