/*
 * Sorts the figures and texts of a streaming record into the classes and names that reports count
 * by. Numbers are classed by fixed bounds; codes and agent texts are looked up in constant tables,
 * searched from the front, so the first fitting entry wins. The patterns are in capitals and
 * compared byte by byte, so the lookups ending in Upper need text already raised, as UpperCopy
 * does. NameOfAgentText joins these steps: it cuts the text, raises a copy, and asks the player or
 * the browser table. Nothing here keeps state between calls.
 */
#include "streamanalysis/StreamHitClasses.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

ZAN_NAMESPACE_BEGIN

int ConnectionSpeedClass(uint32_t bandwidth) {
    // A bandwidth of 0 has no class, so callers must test for -1 before using the answer as an
    // index.
    if (bandwidth == 0) return -1;
    // Each bound belongs to the lower class: 28800 gives 2, 28801 gives 3, and anything above
    // 56000 gives 4.
    if (bandwidth <= 9600) return 0;
    if (bandwidth <= 14400) return 1;
    if (bandwidth <= 28800) return 2;
    if (bandwidth <= 56000) return 3;
    return 4;
}

// Classes are steps of ten percent, rounded down: 45 of 60 is 75 percent, class 7. Class 10 takes
// 100 percent and more, as when the duration exceeds the length; a length of 0 gives class 0. The
// product is formed in 64 bits because duration * 100 would overflow 32 bits from 42949673 on.
int ViewPercentClass(uint32_t duration, uint32_t length) {
    uint64_t percent = length == 0 ? 0 : static_cast<uint64_t>(duration) * 100u / length;
    return percent >= 100 ? 10 : static_cast<int>(percent / 10);
}

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

constexpr CodeText kReturnCodes[] = {
    {200, "Request completed."},
    {201, "Object created."},
    {202, "Async Completion."},
    {203, "Partial Completion."},
    {204, "No Info to Return."},
    {300, "Server Couldn't Decide what to Return."},
    {301, "Object Permanently Moved."},
    {302, "Object Temporarily Moved."},
    {303, "Redirection with New Access Method."},
    {304, "If-Modified-Since was not modified."},
    {400, "Invalid Syntax."},
    {401, "Access Denied."},
    {402, "Payment Required."},
    {403, "Request Forbidden."},
    {404, "Object Not Found."},
    {405, "Method is not allowed."},
    {406, "No Response Acceptable to Client Found."},
    {407, "Proxy Authentication Required."},
    {408, "Server Timed Out Waiting for Requests."},
    {409, "User Should Resubmit with More Info."},
    {410, "The Resource is No Longer Available."},
    {411, "Couldn't Authorize Client."},
    {500, "Internal Server Error."},
    {501, "Required Not Supported."},
    {502, "Error Response Received From Gateway."},
    {503, "Temporarily Overloaded."},
    {504, "Timed Out Waiting for Gateway."},
};

// The pattern may occur anywhere in the text and must be written in capitals, or it will not be
// found in raised text.
struct PatternName {
    const char* pattern;
    const char* name;
};

constexpr PatternName kPlayers[] = {
    {"MPLAYER2.EXE", "Microsoft Media Player"},
    {"PLAY32", "Real Network Player"},
    {"PLAY16", "Real Network Player"},
    {"PLUS32", "Real Network Player"},
};

// Words count inside longer ones too: "OBOT" also finds "ROBOT". A short new word can therefore
// catch unrelated agents.
constexpr const char* kSpiderWords[] = {
    "SPYDER",   "SPIDER",   "SLURP",         "SCOOTER", "INFOSEEK",  "GULLIVER", "LYCOS",
    "FIDO",     "NETSITE",  "SURFBOT",       "WWW-COLLECTOR", "BACKRUB", "CRAWLER", "ENIGMABOT",
    "LINKBOT",  "WEBFIND",  "HAPPYBOT",      "DOCUMAGIX", "WHACKER", "OBOT",
};

// The order decides when an agent holds several patterns: one with both "MSIE" and "AOLBROWSER" is
// Microsoft Internet Explorer, one with "WEBTV" and "MSIE" is WebTV.
constexpr PatternName kBrowsers[] = {
    {"WEBTV", "WebTV"},
    {"NCSA MOSAIC", "NCSA Mosaic"},
    {"QMOSAIC", "Quarterdeck Mosaic"},
    {"OMNIWEB", "OmniWeb"},
    {"IBM WEBEXPLORER", "IBM WebExplorer"},
    {"LYNX", "Lynx"},
    {"MICROSOFT INTERNET EXPLORER", "Microsoft Internet Explorer"},
    {"MSIE", "Microsoft Internet Explorer"},
    {"SCOUTGET", "Scoutget"},
    {"QUORVANE", "Quorvane"},
    {"AIR_MOSAIC", "Spry AIR Mosaic"},
    {"SPRY_MOSAIC", "Spry AIR Mosaic"},
    {"SPYGLASS_MOSAIC", "SpyGlass Mosaic"},
    {"ENHANCED_MOSAIC", "SpyGlass Mosaic"},
    {"COMPUSERVE", "Compuserve"},
    {"AOLBROWSER", "America Online Browser"},
    {"NETCRUISER", "Netcom NetCruiser"},
    {"IWENG", "IWENG"},
    {"GNNWORK", "GNNworks"},
    {"FFINET", "FFiNet DLL"},
};

struct PlatformEntry {
    const char* pattern;
    const char* name;
    const char* alsoPattern;  // must occur too; null: none
};

// 29 entries, searched in this order.
constexpr PlatformEntry kPlatforms[] = {
    {"WIN95", "Windows 95", nullptr},
    {"WINDOWS 95", "Windows 95", nullptr},
    {"WINDOWS_95", "Windows 95", nullptr},
    {"WIN98", "Windows 98", nullptr},
    {"WINDOWS 98", "Windows 98", nullptr},
    {"WINDOWS_98", "Windows 98", nullptr},
    {"WINNT", "Windows NT", nullptr},
    {"WINDOWS NT", "Windows NT", nullptr},
    {"WINDOWS_NT", "Windows NT", nullptr},
    {"WINDOWS X86", "Windows 3.x", nullptr},
    {"WIN16", "Windows 3.x", nullptr},
    {"WIN32", "Windows Win32s", nullptr},
    {"WINDOWS", "Windows 3.x", "16BIT"},
    {"WINDOWS", "Windows Win32s", "32BIT"},
    {"WINDOWS", "Windows Win32s", "32-BIT"},
    {"MACINTOSH", "Macintosh 68K", "68K"},
    {"MACINTOSH", "Macintosh PowerPC", "PPC"},
    {"MACINTOSH", "Macintosh", nullptr},
    {"MAC_POWERPC", "Macintosh OS8 PowerPC", "MAC OS8"},
    {"MAC_POWERPC", "Macintosh PowerPC", nullptr},
    {"MAC_PPC", "Macintosh PowerPC", nullptr},
    {"MAC_68000", "Macintosh 68K", nullptr},
    {"LINUX", "Linux", nullptr},
    {"AIR_MOSAIC", "Windows 3.x", "16BIT"},
    {"AIR_MOSAIC", "Windows Win32s", "32BIT"},
    {"SUN", "SunOS", nullptr},
    {"HP-UX", "Hewlett Packard Unix (HP9000)", nullptr},
    {"X WINDOW", "X Windows", nullptr},
    {"OS/2", "OS/2", nullptr},
};
// Stops the build when an entry is added or dropped without changing the count here.
static_assert(std::size(kPlatforms) == 29);

bool Holds(std::string_view text, std::string_view pattern) { return text.find(pattern) != std::string_view::npos; }

// N is deduced from the array, so the player and browser tables share this search whatever their
// lengths. Null means that no pattern occurs.
template <size_t N>
const char* FirstNamed(std::string_view upper, const PatternName (&table)[N]) {
    for (const PatternName& entry : table)
        if (Holds(upper, entry.pattern)) return entry.name;
    return nullptr;
}

}  // namespace

const char* StreamReturnCodeText(uint32_t code) {
    for (const CodeText& entry : kReturnCodes)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// Answers the number of bytes written without the terminator, not the length the whole text would
// need. Code 299 gives "299 Unknown"; code 404 with a size of 8 gives "404 Obj" and 7. A null or
// empty buffer is left alone and answers 0.
size_t ReturnCodeClass(uint32_t code, char* out, size_t size) {
    if (!out || size == 0) return 0;
    const char* text = StreamReturnCodeText(code);
    // "%d %s", cut to size - 1 bytes: written for every record.
    char number[16];
    // The longest int, "-2147483648", takes 11 characters, so the conversion cannot run out of
    // room and its error code needs no check. to_chars writes no terminator; the length comes from
    // end.
    const char* end = std::to_chars(number, number + sizeof number, static_cast<int>(code)).ptr;
    size_t n = 0;
    auto put = [&](const char* from, size_t length) {
        // n never passes size - 1, so the subtraction cannot wrap below zero and a byte stays free
        // for the terminator. Once the room is used up, further pieces add nothing.
        const size_t k = std::min(length, size - 1 - n);
        std::memcpy(out + n, from, k);
        n += k;
    };
    put(number, static_cast<size_t>(end - number));
    put(" ", 1);
    if (!text) text = "Unknown";
    put(text, std::strlen(text));
    out[n] = '\0';
    return n;
}

const char* PlayerOfUpper(std::string_view upperExe) { return FirstNamed(upperExe, kPlayers); }

const char* BrowserOfUpper(std::string_view upperAgent) { return FirstNamed(upperAgent, kBrowsers); }

bool IsSpiderUpper(std::string_view upperAgent) {
    for (const char* word : kSpiderWords)
        if (Holds(upperAgent, word)) return true;
    return false;
}

// Entries with a second pattern stand before the plain entry of the same name, which would
// otherwise hide them: "MACINTOSH" with "PPC" is Macintosh PowerPC, "MACINTOSH" alone is
// Macintosh. "WINDOWS" without a version or a bit width fits no entry of its own and the search
// goes on.
const char* PlatformOfUpper(std::string_view upperOs) {
    for (const PlatformEntry& entry : kPlatforms)
        if (Holds(upperOs, entry.pattern) && (!entry.alsoPattern || Holds(upperOs, entry.alsoPattern)))
            return entry.name;
    return nullptr;
}

// Single blanks stay: "a b  c" gives "a b". The result is a view into the caller's text, and is
// empty when the text begins with two blanks.
std::string_view CutAtDoubleBlank(std::string_view text) {
    size_t at = text.find("  ");
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// Raises a to z alone and leaves other bytes as they are, whatever the locale. Text beyond size -
// 1 bytes is cut. The view answered points into out, so it lasts no longer than that buffer.
std::string_view UpperCopy(std::string_view text, char* out, size_t size) {
    if (size == 0) return {};
    size_t n = std::min(text.size(), size - 1);
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[n] = '\0';
    return std::string_view(out, n);
}

// The name must be read with *length, since it may be a part of the caller's text with no
// terminator at its end. An empty text answers otherName.
const char* NameOfAgentText(std::string_view text, bool players, const char* otherName, size_t* length) {
    // Cutting here first makes the raised copy fit its buffer whole, so the lookup and the
    // returned text cover the same bytes.
    text = text.substr(0, std::min(text.size(), kAgentNameSize - 1));
    auto answer = [&](const char* name, size_t n) {
        *length = n;
        return name;
    };
    if (text.empty()) return answer(otherName, std::string_view(otherName).size());
    char upperBuffer[kAgentNameSize];
    std::string_view upper = UpperCopy(text, upperBuffer, sizeof upperBuffer);
    bool mozilla = Holds(upper, "MOZILLA");
    bool compatible = Holds(upper, "COMPATIBLE");
    const char* name = nullptr;
    // This test comes before the tables, so "Mozilla/4.0 (WinNT)" is Netscape whichever table was
    // asked for. "Mozilla/4.0 (compatible; MSIE 5.0)" goes on to the browser table, and a
    // compatible agent without an entry there gets the general name.
    if (mozilla && !compatible)
        name = "Netscape";
    else if (const char* named = players ? PlayerOfUpper(upper) : BrowserOfUpper(upper))
        name = named;
    else if (mozilla && compatible)
        name = "Other Netscape Compatible";
    if (name) return answer(name, std::string_view(name).size());
    // An unknown agent keeps its own spelling. The answer points into the caller's text, not into
    // upperBuffer, which ends with this call.
    return answer(text.data(), text.size());
}

ZAN_NAMESPACE_END
