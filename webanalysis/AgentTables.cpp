#include "webanalysis/AgentTables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "webanalysis/AccumulatorSupport.h"
#include "foundation/Engine.h"
#include "foundation/StrMap.h"

ZAN_NAMESPACE_BEGIN

using namespace accumulate;

namespace {

// The classic tokens, then the crawlers of today's logs (most hold none of
// the classic ones: "GOOGLEBOT" has no "OBOT").
constexpr std::array<const char*, 49> kSpiderTokens = {
    "CRAWLER",  "SPIDER",   "SLURP",     "SCOOTER",   "INFOSEEK", "GULLIVER",      "LYCOS",
    "FIDO",     "NETSITE",  "SURFBOT",   "WWW-COLLECTOR", "BACKRUB", "SPYDER",     "ENIGMABOT",
    "LINKBOT",  "WEBFIND",  "HAPPYBOT",  "DOCUMAGIX", "WHACKER",  "KEYNOTE-",      "OBOT",
    "QUORVANE AUTOSYNC", "QUORVANE ALERT", "QUORVANE", "ARACHNOIDEA", "KIT-FIREBALL", "HARVEST",
    "GOOGLEBOT", "GOOGLE-INSPECTIONTOOL", "ADSBOT-GOOGLE", "MEDIAPARTNERS-GOOGLE", "FEEDFETCHER-GOOGLE",
    "BINGBOT", "BINGPREVIEW", "MSNBOT", "YANDEXBOT", "YANDEXIMAGES", "APPLEBOT", "FACEBOOKEXTERNALHIT",
    "AHREFSBOT", "SEMRUSHBOT", "MJ12BOT", "PETALBOT", "GPTBOT", "CCBOT", "SEZNAMBOT", "AMAZONBOT",
    "TWITTERBOT", "LINKEDINBOT",
};
constexpr std::array<const char*, 1> kSpiderExclusions = {"U.S. ROBOTICS"};

struct BrowserPattern {
    const char* pattern;
    const char* name;
};
// The classic browsers, then today's. Every agent is matched against it
// first, so the order matters where agents hold several names: Edge,
// Opera and Samsung Internet agents also say "Chrome/", Chrome agents
// "Safari/".
constexpr std::array<BrowserPattern, 33> kBrowsers = {{
    {"MSIE", "Microsoft Internet Explorer"},
    {"MICROSOFT INTERNET EXPLORER", "Microsoft Internet Explorer"},
    {"WEBTV", "WebTV"},
    {"NCSA MOSAIC", "NCSA Mosaic"},
    {"QMOSAIC", "Quarterdeck Mosaic"},
    {"OMNIWEB", "OmniWeb"},
    {"IBM WEBEXPLORER", "IBM WebExplorer"},
    {"LYNX", "Lynx"},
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
    {"EDG/", "Microsoft Edge"},
    {"EDGE/", "Microsoft Edge"},
    {"EDGA/", "Microsoft Edge"},
    {"EDGIOS/", "Microsoft Edge"},
    {"OPR/", "Opera"},
    {"OPERA", "Opera"},
    {"SAMSUNGBROWSER/", "Samsung Internet"},
    {"CHROME/", "Chrome"},
    {"CRIOS/", "Chrome"},
    {"FIREFOX/", "Firefox"},
    {"FXIOS/", "Firefox"},
    {"SAFARI/", "Safari"},
    {"APPLEWEBKIT/", "Safari"},
}};

struct PlatformPattern {
    const char* pattern;
    const char* name;
    const char* second;  // must occur after pattern; null when none
};
// Today's systems first: their agents also hold the classic patterns (an
// Android agent says "Linux", a Firefox 115 on Windows 10 has a "5." after
// "Windows NT", a Mac says "Macintosh").
constexpr std::array<PlatformPattern, 42> kPlatforms = {{
    {"WINDOWS NT 10.", "Windows 10/11", nullptr},
    {"WINDOWS NT 6.3", "Windows 8.1", nullptr},
    {"WINDOWS NT 6.2", "Windows 8", nullptr},
    {"WINDOWS NT 6.1", "Windows 7", nullptr},
    {"WINDOWS NT 6.0", "Windows Vista", nullptr},
    {"WINDOWS NT 5.1", "Windows XP", nullptr},
    {"WINDOWS PHONE", "Windows Phone", nullptr},
    {"IPHONE", "iOS", nullptr},
    {"IPAD", "iOS", nullptr},
    {"IPOD", "iOS", nullptr},
    {"ANDROID", "Android", nullptr},
    {"CROS ", "ChromeOS", nullptr},
    {"MAC OS X", "macOS", nullptr},
    {"WIN95", "Windows 95", nullptr},
    {"WINDOWS 95", "Windows 95", nullptr},
    {"WIN98", "Windows 98", nullptr},
    {"WINDOWS 98", "Windows 98", nullptr},
    {"WINNT", "Windows NT", nullptr},
    {"WINDOWS NT", "Windows 2000", "5."},
    {"WINDOWS NT", "Windows NT", nullptr},
    {"WINDOWS X86", "Windows 3.x", nullptr},
    {"WIN16", "Windows 3.x", nullptr},
    {"WINDOWS 3.1", "Windows 3.x", nullptr},
    {"WINDOWS+3.1", "Windows 3.x", nullptr},
    {"WINDOWS", "Windows 3.x", "16BIT"},
    {"WIN32", "Windows Win32s", nullptr},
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
}};

constexpr const char* kExplorer = "Microsoft Internet Explorer";
constexpr const char* kNetscape = "Netscape";
constexpr const char* kOtherCompatible = "Other Netscape Compatible";

// The five tables an agent has a row in, in the order of its cache entry.
constexpr std::array<uint16_t, 5> kAgentTables = {TopSpiders, TopBrowsers, TopExplorer, TopNetscape, TopPlatforms};
enum AgentSlot { kSpiderRow, kBrowserRow, kExplorerRow, kNetscapeRow, kPlatformRow };

// The cache entry of an agent: its row in each of the five tables, -1 where
// it has none (a malloc'ed block, freed by the string map's owner).
struct AgentRows {
    int32_t rows[5];
};
static_assert(sizeof(AgentRows) == 20);

bool Contains(const char* text, const char* token) { return std::strstr(text, token) != nullptr; }

// The agents met lately, each with the cache entry it named: a visitor's
// hits, and the agents most hits come from, find their entry here by
// comparing bytes instead of hashing the whole agent again. An agent has
// two places, picked by a probe of a few of its words and its length, so
// that at most two are compared per hit; an agent that matches the one
// remembered there byte for byte (over the characters that name the entry,
// at the same length, or both longer) names the same entry. A new agent
// takes its first place, and the agent it finds there moves to that one's
// second place. The memo holds entries of one cache and is forgotten
// whenever that cache is emptied or freed.
struct RememberedAgent {
    size_t length = 0;  // strnlen(agent, kAgentNameLength + 1)
    uint64_t probe = 0;
    const AgentRows* rows = nullptr;
    char text[kAgentNameLength];
};
// The places: a few hundred distinct agents make a month of a site's
// hits, most of them from a few dozen.
constexpr unsigned kRememberedAgentBits = 9;
constexpr size_t kRememberedAgents = size_t{1} << kRememberedAgentBits;

// The probe of the first n bytes of an agent of that length (as
// RememberedAgent keeps it): its first, middle and last eight bytes (all
// of a shorter head) mixed with the length. Agents alike differ mostly in
// a version within them, or near their end.
uint64_t AgentProbe(const char* agent, size_t n, size_t length) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t head = 0, middle = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, agent, 8);
        std::memcpy(&middle, agent + n / 2 - 4, 8);
        std::memcpy(&tail, agent + n - 8, 8);
    } else {
        std::memcpy(&head, agent, n);
    }
    uint64_t mixed = (head * kMix) ^ (middle * 0xC2B2AE3D27D4EB4Full) ^ ((tail ^ length) * 0x165667B19E3779F9ull);
    return (mixed ^ (mixed >> 29)) * kMix;
}

}  // namespace

struct AgentMemo {
    const StrMap* cache = nullptr;
    std::array<RememberedAgent, kRememberedAgents> agents;
};

namespace {

// The engine's memo, found once per context: a hit asks for it twice at
// most.
AgentMemo& Memo(AnalysisContext* context) {
    if (!context->agentMemo) context->agentMemo = &TheEngine().State<AgentMemo>();
    return *context->agentMemo;
}

// Empties the memo for cache (null: none): only the marks of its entries
// are cleared, not their texts, which no entry without rows is read for.
void ResetMemo(AgentMemo& memo, const StrMap* cache) {
    memo.cache = cache;
    for (RememberedAgent& known : memo.agents) known.rows = nullptr;
}

// An agent's first and second places.
RememberedAgent& FirstPlace(AgentMemo& memo, uint64_t probe) {
    return memo.agents[probe >> (64 - kRememberedAgentBits)];
}
RememberedAgent& SecondPlace(AgentMemo& memo, uint64_t probe) {
    return memo.agents[static_cast<size_t>(probe) & (kRememberedAgents - 1)];
}

bool Names(const RememberedAgent& known, const char* agent, size_t length, uint64_t probe) {
    return known.rows && known.probe == probe && known.length == length &&
           std::memcmp(known.text, agent, std::min(length, kAgentNameLength)) == 0;
}

const AgentRows* RememberedRows(AgentMemo& memo, const StrMap* cache, const char* agent, size_t length,
                                uint64_t probe) {
    if (cache != memo.cache) return nullptr;
    if (const RememberedAgent& first = FirstPlace(memo, probe); Names(first, agent, length, probe)) return first.rows;
    if (const RememberedAgent& second = SecondPlace(memo, probe); Names(second, agent, length, probe))
        return second.rows;
    return nullptr;
}

void Remember(AgentMemo& memo, const StrMap* cache, const char* agent, size_t length, uint64_t probe,
              const AgentRows* rows) {
    if (cache != memo.cache) ResetMemo(memo, cache);
    RememberedAgent& entry = FirstPlace(memo, probe);
    if (entry.rows) {
        RememberedAgent& moved = SecondPlace(memo, entry.probe);
        if (&moved != &entry) moved = entry;
    }
    entry.length = length;
    entry.probe = probe;
    entry.rows = rows;
    std::memcpy(entry.text, agent, std::min(length, kAgentNameLength));
}

// Counts the hit (and a visit for a new visitor) in the row of name; the
// row's number goes to *number. False when memory ran out.
bool CountIn(AnalysisContext* context, uint16_t table, const char* name, uint32_t slot, int newVisitor,
             int32_t* number) {
    RowRef ref = Row(context, table, name);
    if (!ref.row) return false;
    NameTableItem_CountHitAndVisit(ref.row, slot, newVisitor != 0);
    *number = ref.number;
    return true;
}

}  // namespace

int IsSpiderAgent(const char* upperAgent) {
    if (!upperAgent) return 0;
    bool token = false;
    for (const char* t : kSpiderTokens)
        if (Contains(upperAgent, t)) {
            token = true;
            break;
        }
    if (!token) return 0;
    for (const char* t : kSpiderExclusions)
        if (Contains(upperAgent, t)) return 0;
    return 1;
}

std::string BrowserNameOf(const char* agent, const char* upperAgent, const char* others) {
    if (!*upperAgent) return others;
    // Every agent of today says "Mozilla" without "compatible": the table
    // comes first, so a browser it names keeps its name.
    for (const BrowserPattern& b : kBrowsers)
        if (Contains(upperAgent, b.pattern)) return b.name;
    if (Contains(upperAgent, "MOZILLA")) return Contains(upperAgent, "COMPATIBLE") ? kOtherCompatible : kNetscape;
    return std::string(agent, strnlen(agent, kAgentNameLength));
}

const char* PlatformNameOf(const char* upperAgent) {
    for (const PlatformPattern& p : kPlatforms) {
        const char* at = std::strstr(upperAgent, p.pattern);
        if (!at) continue;
        if (!p.second || Contains(at + std::strlen(p.pattern), p.second)) return p.name;
    }
    return nullptr;
}

std::string MSIEVersionText(const char* agent) {
    std::string text = "Explorer ";
    if (Contains(agent, "Microsoft Internet Explorer/4")) {
        text += "4.";
    } else if (const char* at = std::strstr(agent, "MSIE ")) {
        text.append(at + 5, strnlen(at + 5, 2));
    } else {
        text += "1.";
    }
    text += 'x';
    return text;
}

std::string NetscapeVersionText(const char* agent, const char* browser) {
    std::string text = browser;
    const char* slash = std::strchr(agent, '/');
    const char* dot = slash ? std::strchr(slash + 1, '.') : nullptr;
    if (!dot) return text;
    text += ' ';
    text.append(slash + 1, static_cast<size_t>(dot - slash));
    text += 'x';
    return text;
}

namespace {

// Counts the hit (and a visit for a new visitor) in the agent's rows.
[[gnu::always_inline]] inline void CountRows(AnalysisContext* context, const AgentRows& rows, uint32_t slot,
                                             int newVisitor) {
    for (size_t i = 0; i < kAgentTables.size(); ++i) {
        if (rows.rows[i] < 0) continue;
        const RowArray& items = Table(context, kAgentTables[i])->items;
        if (static_cast<size_t>(rows.rows[i]) >= items.size()) continue;
        if (NameTableItem* row = items[static_cast<size_t>(rows.rows[i])])
            NameTableItem_CountHitAndVisit(row, slot, newVisitor != 0);
    }
}

// Agents_CountHit for an agent the memo does not know: found in the cache
// (and remembered), else classified, counted and kept for its next hits.
// Out of line: a run meets a few hundred agents over its many
// hits, and the hits of agents the memo knows keep their code compact
// without it.
[[gnu::noinline]] int CountAgentNotRemembered(ReportTableDescriptors& d, AnalysisContext* context,
                                                         const char* agent, size_t length, uint64_t probe,
                                                         uint32_t slot, int newVisitor) {
    // The cache is keyed by the agent's first kAgentNameLength characters
    // in any case (the map ignores letter case): an agent no longer than
    // that is looked up as it stands, a longer one by a plain copy of its
    // head.
    const size_t n = std::min(length, kAgentNameLength);
    char upper[kAgentNameLength + 1];
    StrMap* cache = context->stringMap.get();
    AgentMemo& memo = Memo(context);
    if (cache) {
        if (length > kAgentNameLength) {
            std::memcpy(upper, agent, n);
            upper[n] = '\0';
        }
        void* cached = nullptr;
        if (StrMap_Get(cache, length > kAgentNameLength ? upper : agent, &cached) && cached) {
            const auto* known = static_cast<const AgentRows*>(cached);
            Remember(memo, cache, agent, length, probe, known);
            CountRows(context, *known, slot, newVisitor);
            return 1;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(agent[i]);
        upper[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    upper[n] = '\0';

    AgentRows rows{{-1, -1, -1, -1, -1}};
    if (IsSpiderAgent(upper)) {
        ClearEmpty(d, TopSpiders);
        char name[kAgentNameLength + 1];
        CopyCut(name, agent, kAgentNameLength);
        if (!StartsWithNoCase(name, "Mozilla"))
            if (char* slash = std::strchr(name, '/')) *slash = '\0';
        if (!CountIn(context, TopSpiders, name, slot, newVisitor, &rows.rows[kSpiderRow])) return 0;
    } else {
        std::string browser = BrowserNameOf(agent, upper, OthersText(context));
        if (!CountIn(context, TopBrowsers, browser.c_str(), slot, newVisitor, &rows.rows[kBrowserRow])) return 0;
        if (browser == kExplorer) {
            ClearEmpty(d, TopExplorer);
            std::string version = MSIEVersionText(agent);
            if (!CountIn(context, TopExplorer, version.c_str(), slot, newVisitor, &rows.rows[kExplorerRow]))
                return 0;
        } else if (browser == kNetscape) {
            ClearEmpty(d, TopNetscape);
            std::string version = NetscapeVersionText(agent, kNetscape);
            if (!CountIn(context, TopNetscape, version.c_str(), slot, newVisitor, &rows.rows[kNetscapeRow]))
                return 0;
        }
        const char* platform = PlatformNameOf(upper);
        if (!platform) platform = OthersText(context);
        if (*platform &&
            !CountIn(context, TopPlatforms, platform, slot, newVisitor, &rows.rows[kPlatformRow]))
            return 0;
    }

    if (!cache) return 1;
    // The cache is bounded: the agent that would make it hold more than
    // kAgentCacheLimit agents empties it first.
    if (StrMap_Count(cache) >= kAgentCacheLimit) {
        AgentTables_ForgetCache(cache);
        StrMap_Clear(cache, std::free);
    }
    auto* entry = static_cast<AgentRows*>(std::malloc(sizeof(AgentRows)));
    if (!entry) return 1;
    *entry = rows;
    if (!StrMap_Insert(cache, upper, entry)) {
        std::free(entry);
        return 1;
    }
    Remember(memo, cache, agent, length, probe, entry);
    return 1;
}

}  // namespace

int Agents_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor) {
    return Agents_CountHit(TheReportTableDescriptors(), context, record, slot, newVisitor);
}

int Agents_CountHit(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                    int newVisitor) {
    if (std::none_of(kAgentTables.begin(), kAgentTables.end(), [&](uint16_t t) { return Enabled(d, t); })) return 1;

    char* agent = record->lpszAgent;
    char empty[1] = "";
    if (!agent) agent = empty;
    // The pass that turns '+' into blanks ends at the agent's end, which
    // gives its length.
    char* end = ::strchrnul(agent, '+');
    for (; *end; end = ::strchrnul(end + 1, '+')) *end = ' ';
    if (*agent) {
        ClearEmpty(d, TopBrowsers);
        ClearEmpty(d, TopPlatforms);
    }
    const size_t length = std::min(static_cast<size_t>(end - agent), kAgentNameLength + 1);
    const uint64_t probe = AgentProbe(agent, std::min(length, kAgentNameLength), length);
    // Mostly an agent the memo knows: its rows are counted at once.
    if (StrMap* cache = context->stringMap.get()) [[likely]]
        if (const AgentRows* known = RememberedRows(Memo(context), cache, agent, length, probe)) {
            CountRows(context, *known, slot, newVisitor);
            return 1;
        }
    return CountAgentNotRemembered(d, context, agent, length, probe, slot, newVisitor);
}

void AgentTables_ForgetCache(const StrMap* cache) {
    AgentMemo* memo = TheEngine().FindState<AgentMemo>();
    if (memo && cache == memo->cache) ResetMemo(*memo, nullptr);
}

ZAN_NAMESPACE_END
