// quorvane id: the ids of named profiles (URL replacements, content groups,
// path profiles, ...) that analysis profiles name in their include lists.
//
//   id new [COUNT]   prints COUNT new id texts (default 1, at most 1000), one
//                    per line, made by the web engine as it makes them for a
//                    new profile
//   id show TEXT...  prints what each id text holds: the seconds since 1970
//                    it was made at, its random part and its milliseconds
//
// Exit status: 0 success; 1 when the engine cannot be used or a text shown is
// not a valid id; 2 usage error.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"
#include "zanthor/NamedProfiles.h"

namespace quorvane {
namespace {

constexpr const char* kName = "id";
constexpr int kMostAtOnce = 1000;

bool IsDigit62(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int New(const EngineExports& fn, int count) {
    char text[ZAN_PROFILEID_TEXT_SIZE];
    for (int i = 0; i < count; ++i) std::printf("%s\n", fn.ZAN_ProfileID_ToText(fn.ZAN_ProfileID_New(), text));
    return 0;
}

// One id text; false when it is not a valid id.
bool Show(const EngineExports& fn, const std::string& given) {
    bool digits = !given.empty();
    for (char c : given) digits = digits && IsDigit62(c);
    if (!digits) {
        std::fprintf(stderr, "quorvane id: '%s' is not an id text: ids are written with the digits 0-9, A-Z and a-z\n",
                     given.c_str());
        return false;
    }
    uint64_t id = fn.ZAN_ProfileID_FromText(given.c_str());
    char text[ZAN_PROFILEID_TEXT_SIZE];
    fn.ZAN_ProfileID_ToText(id, text);
    const uint32_t seconds = static_cast<uint32_t>(id >> 32);
    const unsigned random = static_cast<unsigned>((id >> 16) & 0xFFFF);
    const unsigned milliseconds = static_cast<unsigned>(id & 0xFFFF);
    const bool valid = fn.ZAN_ProfileID_IsValid(id) != 0;

    std::printf("%s\n", given.c_str());
    if (given != text) std::printf("  %-13s %s (the text has more than 11 digits; the id wraps)\n", "text", text);
    std::printf("  %-13s %" PRIu64 " (0x%08X %08X)\n", "value", id, seconds, static_cast<uint32_t>(id));
    std::printf("  %-13s %u (%s UTC)\n", "seconds", seconds, UtcTimeText(seconds).c_str());
    std::printf("  %-13s %u\n", "random", random);
    std::printf("  %-13s %u%s\n", "milliseconds", milliseconds,
                milliseconds > 999 ? " (more than 999: not an id made from the clock)" : "");
    std::printf("  %-13s %s\n", "valid", valid ? "yes" : "no: the high 32 bits must exceed 0xFFFF");
    return valid;
}

int RunId(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError(kName);
    int count = 1;
    if (args[0] == "new") {
        if (args.size() > 2) return UsageError(kName);
        if (args.size() == 2) {
            char* end = nullptr;
            long value = std::strtol(args[1].c_str(), &end, 10);
            if (args[1].empty() || *end || value < 1 || value > kMostAtOnce) return UsageError(kName);
            count = static_cast<int>(value);
        }
    } else if (args[0] != "show" || args.size() < 2) {
        return UsageError(kName);
    }

    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane id: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    const EngineExports& fn = engine.exports();
    if (args[0] == "new") return New(fn, count);
    bool allValid = true;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) std::printf("\n");
        allValid = Show(fn, args[i]) && allValid;
    }
    return allValid ? 0 : 1;
}

}  // namespace

const std::vector<Option> kIdOptions = {};

QUORVANE_COMMAND("id", "new [COUNT] | show TEXT...",
                 "make new ids for named profiles, or show the time and parts an id text holds", RunId, kIdOptions);

}  // namespace quorvane
