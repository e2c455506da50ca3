/*
 * Polls one performance counter and decides whether it is up by comparing it with a limit given as
 * text. PerfMonProbe makes a new reader, and so a new sample, for each poll and passes the value
 * to ComparePerfValue, which parses the limit to suit the value's size class and applies the
 * comparison code. An answer of -1 marks a limit that is not a number and is reported as down with
 * a message. For ordered number comparisons the previous state counts too, as the threshold
 * applies only while the monitor was not up.
 */
#include "cartridge/engine/PerfMonProbe.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/text/Ascii.h"

namespace qvm {
namespace {

using qv::text::IsBlank;

// A decimal number of the whole text (blanks around it allowed).
std::optional<uint32_t> ParseU32(const std::string& text) {
    const char* p = text.c_str();
    while (IsBlank(*p)) ++p;
    if (*p < '0' || *p > '9') return std::nullopt;  // no sign: strtoul would wrap "-1"
    errno = 0;
    char* end = nullptr;
    // Parsed in 64 bits so that the range check can see the excess: 4294967296 is refused instead
    // of becoming 0. errno is cleared first because strtoull sets it only on failure.
    const unsigned long long v = std::strtoull(p, &end, 10);
    while (IsBlank(*end)) ++end;
    if (errno == ERANGE || *end || v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<int64_t> ParseI64(const std::string& text) {
    const char* p = text.c_str();
    while (IsBlank(*p)) ++p;
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    // strtoll answers 0 for text without a number, so "" and "-" have to be turned away here.
    if (*digits < '0' || *digits > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    while (IsBlank(*end)) ++end;
    if (errno == ERANGE || *end) return std::nullopt;
    return static_cast<int64_t>(v);
}

// The limit moved by delta, held within [lo, hi].
template <typename T>
T Move(T limit, int64_t delta) {
    // The sum is tried in long double because it could overflow T. An unsigned limit of 5 moved by
    // -10 gives 0, not 4294967291.
    const long double moved = static_cast<long double>(limit) + static_cast<long double>(delta);
    if (moved <= static_cast<long double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (moved >= static_cast<long double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(limit + static_cast<T>(delta));
}

template <typename T>
int CompareNumber(T value, T limit, const char* valueText, const std::string& limitText, int32_t code,
                  int32_t threshold, bool wasUp) {
    // The gap between coming up and going down: with code 1, limit 90 and threshold 5, a monitor
    // that was not up needs 95, and then stays up down to 90. Codes 2 and 8 mirror this with 85.
    // The threshold is widened before it is negated, as the lowest int32_t has no positive
    // counterpart.
    switch (code) {
        case 1:
        case 4: return value >= (wasUp ? limit : Move(limit, threshold)) ? 1 : 0;
        case 2:
        case 8: return value <= (wasUp ? limit : Move(limit, -static_cast<int64_t>(threshold))) ? 1 : 0;
        // Searches the decimal digits, so a limit of "5" is found in 150, and an empty limit in
        // any value.
        case 16: return std::strstr(valueText, limitText.c_str()) ? 1 : 0;
        case 32: return std::strstr(valueText, limitText.c_str()) ? 0 : 1;
        case 64: return value == limit ? 1 : 0;
        case 128: return value != limit ? 1 : 0;
        default: return 0;
    }
}

// Has to name every code whose case above uses the parsed limit. For the two text codes any limit
// is allowed and the number stays an unused 0.
bool NeedsNumber(int32_t code) { return code == 1 || code == 2 || code == 4 || code == 8 || code == 64 || code == 128; }

}  // namespace

int ComparePerfValue(const PerfValue& value, int32_t code, const std::string& limit, int32_t threshold, bool wasUp) {
    if (!value.Valid) return 0;
    switch (value.SizeClass()) {
        case qv::perfdata::kSize32: {
            char text[16];
            std::snprintf(text, sizeof text, "%" PRIu32, value.Value32());
            uint32_t number = 0;
            if (NeedsNumber(code)) {
                const auto parsed = ParseU32(limit);
                if (!parsed) return -1;
                number = *parsed;
            }
            return CompareNumber<uint32_t>(value.Value32(), number, text, limit, code, threshold, wasUp);
        }
        case qv::perfdata::kSize64: {
            char text[24];
            std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(value.Value64()));
            int64_t number = 0;
            if (NeedsNumber(code)) {
                const auto parsed = ParseI64(limit);
                if (!parsed) return -1;
                number = *parsed;
            }
            return CompareNumber<int64_t>(value.Value64(), number, text, limit, code, threshold, wasUp);
        }
        case qv::perfdata::kSizeText: {
            // Orders by bytes and not by number, so "10" comes before "9". Threshold and previous
            // state play no part for text.
            const int order = std::strcmp(value.Text.c_str(), limit.c_str());
            switch (code) {
                case 1:
                case 4: return order >= 0 ? 1 : 0;
                case 2:
                case 8: return order <= 0 ? 1 : 0;
                case 16: return value.Text.find(limit) != std::string::npos ? 1 : 0;
                case 32: return value.Text.find(limit) != std::string::npos ? 0 : 1;
                case 64: return order == 0 ? 1 : 0;
                case 128: return order != 0 ? 1 : 0;
                default: return 0;
            }
        }
        default: return 0;  // no value to compare
    }
}

int PerfMonProbe(const ProbeTarget& target, char* message, size_t size) {
    const PerfMonTarget& perf = target.PerfMon;
    PerfDataReader reader(target.Host);
    const PerfValue value = reader.GetCounterValue(perf.ObjectID, target.HostDesc, perf.CounterID);
    if (!value.Valid) {
        // Separates a failed sample from one that was read but lacks the object, instance or
        // counter, or could not supply its value.
        const bool machine = reader.Unreachable() || reader.GetError() != 0;
        std::snprintf(message, size, "%s", machine ? kPerfCannotReach : kPerfCannotRead);
        return 0;
    }
    const int r = ComparePerfValue(value, perf.Compare, perf.Comparator, perf.Threshold, perf.State == 1);
    if (r < 0) {
        std::snprintf(message, size, "%s", kPerfBadLimit);
        return 0;
    }
    // The message is left as the caller set it, for 0 as well as for 1.
    return r;
}

}  // namespace qvm
