#include "logsource/LogSourcePath.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "foundation/UtilityHooks.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

using qv::text::AsciiLower;
using qv::text::AsciiUpper;

bool StartsExact(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The engine's fixed "now" of the date tokens (a test's clock), set on the
// host's thread.
struct LogPathClock {
    std::atomic<int64_t> fixedNow{0};
};

// The engine's date-order selector, set on the host's thread.
struct DateOrder {
    std::atomic<int32_t> code{0};
};
std::atomic<int32_t>& TheDateOrder() { return TheEngine().State<DateOrder>().code; }

// --- Date tokens -------------------------------------------------------------

// English month abbreviations, used only when the host's texts cannot be had
// (the engine is not registered): a log name never spells the missing-text
// marker.
constexpr const char* kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class Case { Keep, Lower, Upper };

// One field of a time formatted as the report date formatter writes it (for
// the local breakdown of `when`); empty when the time cannot be broken down.
std::string FormatField(int64_t when, const char* format, Case letterCase = Case::Keep) {
    time_t t = static_cast<time_t>(when);
    struct tm local;
    if (!::localtime_r(&t, &local)) return {};
    char text[128];
    FormatDateTime(text, sizeof text, format, &local, nullptr);
    std::string field = text;
    if (std::strcmp(format, "%b") == 0 && field == kMissingHostText && local.tm_mon >= 0 && local.tm_mon < 12)
        field = kEnglishMonths[local.tm_mon];
    for (char& c : field) c = letterCase == Case::Lower ? AsciiLower(c) : letterCase == Case::Upper ? AsciiUpper(c) : c;
    return field;
}

enum class When { Reference, Yesterday };

struct Token {
    const char* text;
    bool anyCase;
    When when;
    const char* format;
    Case letterCase;
};

// Tried in this order after the "%date" tokens; the first that matches wins.
constexpr Token kTokens[] = {
    {"%hour%", true, When::Reference, "%H", Case::Keep},
    {"%minute%", true, When::Reference, "%M", Case::Keep},
    {"%second%", true, When::Reference, "%S", Case::Keep},
    {"%month%", true, When::Reference, "%m", Case::Keep},
    {"%mm%", true, When::Reference, "%m", Case::Keep},
    {"%Mon%", false, When::Reference, "%b", Case::Keep},
    {"%mon%", false, When::Reference, "%b", Case::Lower},
    {"%MON%", false, When::Reference, "%b", Case::Upper},
    {"%mon%", true, When::Reference, "%b", Case::Keep},
    {"%day%", true, When::Reference, "%d", Case::Keep},
    {"%dd%", true, When::Reference, "%d", Case::Keep},
    {"%year%", true, When::Reference, "%y", Case::Keep},
    {"%yy%", true, When::Reference, "%y", Case::Keep},
    {"%yyyy%", true, When::Reference, "%Y", Case::Keep},
    {"%ymonth%", true, When::Yesterday, "%m", Case::Keep},
    {"%yday%", true, When::Yesterday, "%d", Case::Keep},
    {"%yyear%", true, When::Yesterday, "%y", Case::Keep},
};

// Days of a "%date-N%" token: the decimal digits right behind its sign. The
// count is capped far beyond any useful date so that it cannot overflow.
int64_t ReadDays(std::string_view digits) {
    int64_t days = 0;
    for (size_t i = 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        if (days < 100000000) days = days * 10 + (digits[i] - '0');
    return days;
}

// The path with its "..\" or ".\" start resolved against the base folder.
std::string ResolveRelativeStart(std::string_view path, std::string_view baseFolder) {
    if (path.size() >= 3 && path[0] == '.' && path[1] == '.' && IsSeparator(path[2])) {
        std::string_view folder = baseFolder;
        if (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
        std::string resolved;
        if (folder.size() < baseFolder.size() && (folder.empty() || folder.back() == ':')) {
            resolved = baseFolder;  // a root ("/", "C:\\") is its own parent
        } else {
            size_t cut = folder.find_last_of("\\/:");
            if (cut != std::string_view::npos) resolved = folder.substr(0, cut + 1);
        }
        resolved += path.substr(3);
        return resolved;
    }
    if (path.size() >= 2 && path[0] == '.' && IsSeparator(path[1])) {
        std::string resolved(baseFolder);
        resolved += path.substr(2);
        return resolved;
    }
    return std::string(path);
}

}  // namespace

// --- Normalising local log paths -----------------------------------------------

std::string NormalizeLogPath(std::string_view path, std::string_view baseFolder, int64_t now) {
    const std::string work = ResolveRelativeStart(path, baseFolder);
    const std::string_view text = work;
    const int64_t yesterday = now - kSecondsPerDay;
    int64_t reference = now;

    std::string out;
    out.reserve(work.size());
    size_t copied = 0;  // text before this position is in out
    size_t at = 0;
    while ((at = text.find('%', at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        size_t length = 0;
        std::string replacement;
        // The streaming-media engine knows no "%date+": such a text stays
        // as written.
        if (qv::text::StartsWithNoCase(rest, "%date-") ||
            (!Flavor::kStream && qv::text::StartsWithNoCase(rest, "%date+"))) {
            const size_t signEnd = 6;
            int64_t days = ReadDays(rest.substr(signEnd));
            reference = rest[5] == '-' ? now - days * kSecondsPerDay : now + days * kSecondsPerDay;
            size_t close = rest.find('%', signEnd);
            length = close == std::string_view::npos ? rest.size() : close + 1;
        } else {
            for (const Token& token : kTokens) {
                const bool starts =
                    token.anyCase ? qv::text::StartsWithNoCase(rest, token.text) : StartsExact(rest, token.text);
                if (!starts) continue;
                length = std::strlen(token.text);
                replacement = FormatField(token.when == When::Yesterday ? yesterday : reference, token.format,
                                          token.letterCase);
                break;
            }
        }
        if (length == 0) {  // a "%" that starts no token stays
            ++at;
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out += replacement;
        at += length;
        copied = at;
    }
    out.append(text.substr(copied));
    return out;
}

std::string NormalizeLogPath(std::string_view path, std::string_view baseFolder) {
    return NormalizeLogPath(path, baseFolder, LogPathNow());
}

int64_t LogPathNow() {
    int64_t fixed = TheEngine().State<LogPathClock>().fixedNow.load();
    return fixed != 0 ? fixed : static_cast<int64_t>(std::time(nullptr));
}

void SetLogPathNow(Engine& engine, int64_t seconds) { engine.State<LogPathClock>().fixedNow.store(seconds); }

void NormalizeLogPathCallback(std::string& destination, const char* path) {
    destination = NormalizeLogPath(path ? path : "", TheEngine().DataFolder());
}

// --- Date order -------------------------------------------------------------------

int SetLogDateOrder(int32_t code) {
    switch (code) {
    case 8: case 9: case 10: case 34: case 35: case 36:
        TheDateOrder().store(code);
        return 1;
    default:
        TheDateOrder().store(0);
        return 0;
    }
}

int32_t LogDateOrder() { return TheDateOrder().load(); }

ZAN_NAMESPACE_END

// --- Exports --------------------------------------------------------------------

void NormalizeLogPath(char* path, const char* baseFolder) {
    if (!path) return;
    bool done = qv::Guarded(false, [&] {
        std::string result = zan::NormalizeLogPath(path, baseFolder ? baseFolder : "");
        size_t room = std::strlen(path) + 1;
        if (room < LOG_PATH_BUFFER_SIZE) room = LOG_PATH_BUFFER_SIZE;
        if (result.size() + 1 > room) {
            qvTrace("NormalizeLogPath: %zu characters do not fit the path buffer; path kept", result.size());
            return true;
        }
        std::memcpy(path, result.c_str(), result.size() + 1);
        return true;
    });
    if (!done) qvTrace("NormalizeLogPath: out of memory; path kept");
}

