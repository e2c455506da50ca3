// quorvane commerce: the commerce settings of an application folder and the
// money texts, read and written by the web engine itself.
//
//   commerce show --app DIR [--profile NAME]
//       the current currency, the value of a visitor who qualifies for
//       nothing, the campaigns, the products with their levels and rules and
//       the categories with their members, in file order; with --profile
//       only what that analysis profile's include lists keep, in the order a
//       run has them
//   commerce money [--app DIR] [--currency NAME] TEXT...
//       for each text the amount read from it, its settings text and its
//       report text in the current currency (the one of the folder's
//       settings with --app, the named one with --currency)
//   commerce rewrite --app DIR
//       reads the settings and writes them back in the current form
//   commerce tally --app DIR PROFILE VISITS [--from T --to T] [--slots N]
//                  [--merge VISITS2 --slot-map MAP]
//       counts closed visits into the campaign and referrer tables of the
//       settings the profile includes, completes them and prints every row
//       and the totals with their figures. VISITS holds one visit a line:
//       slot, product index (-1: qualified for none), level (0 to 2),
//       campaign index (-1: none) and referrer index; blank lines and lines
//       beginning with '#' are skipped, a bad line is reported with its
//       number and not counted. The range is the one of --from and --to, or
//       else from the earliest campaign start to the latest campaign end.
//       With --merge the visits of VISITS2 are counted into tables of their
//       own and merged into the first through MAP, the stored slot of each
//       increment slot in order ("5,6,-1": slot 0 to 5, slot 1 to 6, slot 2
//       dropped).
//
// Money texts are written as the engine makes them: the symbols of some
// currencies are Windows-1252 bytes.
//
// Exit status: 0 success; 1 when the settings cannot be read or written, a
// text holds no amount, a currency name is unknown or the engine cannot be
// used; 2 usage error.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommercePrint.h"
#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"
#include "host/TimeText.h"
#include "zanthor/Commerce.h"

namespace quorvane {
namespace {

constexpr const char* kName = "commerce";
constexpr const char* kFile = "Vendalux/Default.ini";

const char* OrNone(const char* text, const char* none = "(none)") { return text[0] ? text : none; }

void PrintCampaign(const EngineExports& fn, void* settings, int32_t i) {
    ZanCommerceCampaign c{};
    if (!fn.ZAN_Commerce_GetCampaign(settings, i, &c)) return;
    std::printf("  %s  %s\n", OrNone(c.IDText, "(no id)"), c.ProfileName);
    std::printf("    %-10s first day %s, last day %s\n", "period", OrNone(c.FirstDay, "(no date)"),
                OrNone(c.LastDay, "(no date)"));
    std::printf("    %-10s %s\n", "cost", Money(fn, c.Cost).c_str());
    if (c.IDMethod == 1)
        std::printf("    %-10s by referrer %s\n", "visitors", OrNone(c.Referrer));
    else if (c.IDMethod == 2)
        std::printf("    %-10s by entry page %s\n", "visitors", OrNone(c.EntryPage));
    else
        std::printf("    %-10s none (identification %d)\n", "visitors", c.IDMethod);
    std::printf("    %-10s %s\n", "image", OrNone(c.ImagePath));
}

void PrintRule(const ZanQualification& r) {
    if (r.Kind == 1) {
        std::printf("      content group %s\n", OrNone(r.ContentGroupIDText, "(no id)"));
        return;
    }
    std::printf("      URL %s (%s%s)\n", r.Description,
                r.URLMatch == 1 ? "regular expression" : r.URLMatch == 0 ? "wildcard text" : "unknown match kind",
                r.Usable ? "" : "; a text that does not compile or parse: matches nothing");
}

void PrintProduct(const EngineExports& fn, void* settings, int32_t i) {
    ZanCommerceProduct p{};
    if (!fn.ZAN_Commerce_GetProduct(settings, i, &p)) return;
    std::printf("  %s  %s\n", OrNone(p.IDText, "(no id)"), p.ProfileName);
    for (int32_t n = 0; n < p.LevelCount; ++n) {
        ZanCommerceLevel level{};
        if (!fn.ZAN_Commerce_GetLevel(settings, i, n, &level)) continue;
        std::printf("    level rank %d  value %s  %s\n", level.Rank, Money(fn, level.Value).c_str(),
                    level.RequireAll ? "every rule" : "any rule");
        for (int32_t j = 0; j < level.QualificationCount; ++j) {
            ZanQualification r{};
            if (fn.ZAN_Commerce_GetLevelRule(settings, i, n, j, &r)) PrintRule(r);
        }
        if (level.QualificationCount == 0) std::printf("      (no rule: never reached)\n");
        // A rule is one bit of the level's 32-bit word.
        if (level.QualificationCount > 32)
            std::printf("      (%d rules, more than 32: a run drops the level and never counts it)\n",
                        level.QualificationCount);
    }
    if (p.LevelCount == 0) std::printf("    (no level)\n");
}

// The name of the product of that id among the settings, or empty.
std::string ProductName(const EngineExports& fn, void* settings, int32_t products, uint64_t id) {
    for (int32_t i = 0; i < products; ++i) {
        ZanCommerceProduct p{};
        if (fn.ZAN_Commerce_GetProduct(settings, i, &p) && p.ProfileID == id) return p.ProfileName;
    }
    return std::string();
}

void PrintCategory(const EngineExports& fn, void* settings, int32_t i, int32_t products) {
    ZanCommerceCategory c{};
    if (!fn.ZAN_Commerce_GetCategory(settings, i, &c)) return;
    std::printf("  %s  %s\n", OrNone(c.IDText, "(no id)"), c.ProfileName);
    for (int32_t m = 0; m < c.MemberCount; ++m) {
        uint64_t id = 0;
        char text[ZAN_PROFILEID_TEXT_SIZE] = "";
        if (!fn.ZAN_Commerce_GetMember(settings, i, m, &id, text)) continue;
        const std::string name = ProductName(fn, settings, products, id);
        std::printf("    member %s  %s\n", OrNone(text, "(no id)"), name.empty() ? "(no such product)" : name.c_str());
    }
    if (c.MemberCount == 0) std::printf("    (no member)\n");
}

// Loads the settings of the folder; null, with the reason printed, when
// they cannot be read.
void* LoadSettings(const EngineExports& fn) {
    int32_t loaded = 0;
    void* settings = fn.ZAN_Commerce_Load(&loaded);
    if (settings && loaded) return settings;
    std::fprintf(stderr,
                 "quorvane commerce: cannot read %s of the profile folder, or its NonQualifiedUserValue holds no "
                 "amount; a run has no commerce analysis\n",
                 kFile);
    fn.ZAN_Commerce_Free(settings);
    return nullptr;
}

// Narrows the settings by the include lists of an analysis profile (a path,
// or a name in the profile folder); false, with the reason printed, when
// the profile cannot be read.
bool ApplyProfile(const EngineExports& fn, void* settings, const std::string& name) {
    AnalysisProfile* profile = nullptr;
    if (name.find('/') != std::string::npos) {
        profile = ReadProfileAt(fn, name.c_str());
    } else {
        const std::string file = name.find('.') == std::string::npos ? name + ".wlp" : name;
        profile = fn.ZAN_GetSet(file.c_str());
    }
    if (!profile) {
        std::fprintf(stderr, "quorvane commerce: cannot read the profile %s\n", name.c_str());
        return false;
    }
    fn.ZAN_Commerce_ApplyIncludeLists(settings, profile->IncludeAdCampaigns, profile->IncludeProductCategories,
                                      profile->IncludeProducts);
    fn.AnalysisProfile_Free(profile);
    return true;
}

int Show(const EngineExports& fn, const CommandLine& line) {
    if (ProfileSettingsMissing(fn, kFile)) {
        std::printf("no %s in the profile folder: no campaigns, products or categories; a run has no commerce "
                    "analysis\n",
                    kFile);
        return kExitDone;
    }
    void* settings = LoadSettings(fn);
    if (!settings) return kExitFailed;
    if (line.Has("--profile")) {
        if (!ApplyProfile(fn, settings, line.Value("--profile"))) {
            fn.ZAN_Commerce_Free(settings);
            return kExitFailed;
        }
        std::printf("commerce settings of %s that the profile %s includes:\n", kFile, line.Value("--profile").c_str());
    } else {
        std::printf("commerce settings of %s, in file order:\n", kFile);
    }
    ZanCommerceSettings s{};
    fn.ZAN_Commerce_Get(settings, &s);
    PrintCurrency(fn);
    std::printf("%-20s %s\n", "non-qualified value", Money(fn, s.NonQualifiedUserValue).c_str());
    std::printf("campaigns: %d\n", s.CampaignCount);
    for (int32_t i = 0; i < s.CampaignCount; ++i) PrintCampaign(fn, settings, i);
    std::printf("products: %d\n", s.ProductCount);
    for (int32_t i = 0; i < s.ProductCount; ++i) PrintProduct(fn, settings, i);
    std::printf("categories: %d\n", s.CategoryCount);
    for (int32_t i = 0; i < s.CategoryCount; ++i) PrintCategory(fn, settings, i, s.ProductCount);
    fn.ZAN_Commerce_Free(settings);
    return kExitDone;
}

int Rewrite(const EngineExports& fn) {
    void* settings = LoadSettings(fn);
    if (!settings) return kExitFailed;
    ZanCommerceSettings s{};
    fn.ZAN_Commerce_Get(settings, &s);
    const int32_t saved = fn.ZAN_Commerce_Save(settings);
    fn.ZAN_Commerce_Free(settings);
    if (!saved) {
        std::fprintf(stderr, "quorvane commerce: cannot write %s; the file stays as it was\n", kFile);
        return kExitFailed;
    }
    std::printf("%s written: %d campaign%s, %d product%s, %d categor%s\n", kFile, s.CampaignCount,
                s.CampaignCount == 1 ? "" : "s", s.ProductCount, s.ProductCount == 1 ? "" : "s", s.CategoryCount,
                s.CategoryCount == 1 ? "y" : "ies");
    return kExitDone;
}

int ReadMoneyTexts(const EngineExports& fn, const CommandLine& line, const std::vector<std::string>& texts) {
    int status = kExitDone;
    if (line.Has("--app")) {
        // The folder's settings choose their currency as a run's reading does.
        int32_t loaded = 0;
        fn.ZAN_Commerce_Free(fn.ZAN_Commerce_Load(&loaded));
        if (!loaded)
            std::fprintf(stderr, "quorvane commerce: %s of the profile folder cannot be read whole\n", kFile);
    }
    if (line.Has("--currency") && !fn.ZAN_Currency_Select(line.Value("--currency").c_str())) {
        std::fprintf(stderr,
                     "quorvane commerce: no currency is named \"%s\" (names are exact, such as \"US Dollar\"); the "
                     "current one stays\n",
                     line.Value("--currency").c_str());
        status = kExitFailed;
    }
    PrintCurrency(fn);
    for (const std::string& text : texts) {
        double amount = 0;
        if (!fn.ZAN_Currency_ParseValue(text.c_str(), &amount)) {
            std::printf("\"%s\"  no amount: the text holds no decimal digit\n", text.c_str());
            status = kExitFailed;
            continue;
        }
        char settingsText[ZAN_MONEY_TEXT_SIZE];
        fn.ZAN_Currency_SettingsText(amount, settingsText, sizeof settingsText);
        std::printf("\"%s\"  amount %.15g  settings %s  report %s\n", text.c_str(), amount, settingsText,
                    Money(fn, amount).c_str());
    }
    return status;
}

// --- tally -------------------------------------------------------------------

// A whole decimal integer (sign allowed); false for anything else.
bool ReadInteger(const std::string& word, long long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < std::numeric_limits<int32_t>::min() ||
        n > std::numeric_limits<int32_t>::max())
        return false;
    *value = n;
    return true;
}

std::vector<std::string> Words(const std::string& line, char separator) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == separator || c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Counts the visits of a file into the tables; false when the file cannot
// be read or a line was bad (each reported with its number).
bool CountVisits(const EngineExports& fn, void* tables, const std::string& path, int32_t slots,
                 const ZanCommerceSettings& s) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvane commerce: cannot read %s\n", path.c_str());
        return false;
    }
    bool clean = true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> words = Words(line, ' ');
        if (words.empty() || words[0][0] == '#') continue;
        long long v[5] = {};
        const char* why = nullptr;
        if (words.size() != 5 || !std::all_of(words.begin(), words.end(), [&, i = 0](const std::string& w) mutable {
                return ReadInteger(w, &v[i++]);
            }))
            why = "not five whole numbers (slot, product, level, campaign, referrer)";
        else if (v[0] < 0 || v[0] >= slots)
            why = "no such slot";
        else if (v[1] < -1 || v[1] >= s.ProductCount)
            why = "no such product";
        else if (v[2] < 0 || v[2] > 2)
            why = "no such level (0 to 2)";
        else if (v[3] < -1 || v[3] >= s.CampaignCount)
            why = "no such campaign";
        if (why) {
            std::fprintf(stderr, "quorvane commerce: %s:%d: %s; the visit is not counted\n", path.c_str(), number, why);
            clean = false;
            continue;
        }
        fn.ZAN_CommerceTables_AddVisitor(tables, static_cast<uint32_t>(v[0]), static_cast<int32_t>(v[1]),
                                         static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3]),
                                         static_cast<int32_t>(v[4]));
    }
    return clean;
}

// The range of --from and --to, else the campaigns' own span.
bool TallyRange(const EngineExports& fn, void* settings, const CommandLine& line, int64_t* from, int64_t* to) {
    if (line.Has("--from")) {
        uint32_t a = 0, b = 0;
        if (!ParseUtcTime(line.Value("--from"), &a) || !ParseUtcTime(line.Value("--to"), &b) || b < a) {
            std::fprintf(stderr, "quorvane commerce: --from and --to must be times, --from not after --to\n");
            return false;
        }
        *from = a;
        *to = b;
        return true;
    }
    ZanCommerceSettings s{};
    fn.ZAN_Commerce_Get(settings, &s);
    *from = *to = 0;
    for (int32_t i = 0; i < s.CampaignCount; ++i) {
        ZanCommerceCampaign c{};
        if (!fn.ZAN_Commerce_GetCampaign(settings, i, &c)) continue;
        if (i == 0 || c.StartTime < *from) *from = c.StartTime;
        if (i == 0 || c.EndTime > *to) *to = c.EndTime;
    }
    return true;
}

int Tally(const EngineExports& fn, const CommandLine& line) {
    const auto& words = line.arguments();
    long long slots = 32;
    if (line.Has("--slots") && (!ReadInteger(line.Value("--slots"), &slots) || slots < 1 || slots > 32)) {
        std::fprintf(stderr, "quorvane commerce: --slots takes a number of slots from 1 to 32\n");
        return kExitUsage;
    }
    std::vector<int32_t> slotMap;
    if (line.Has("--slot-map")) {
        for (const std::string& word : Words(line.Value("--slot-map"), ',')) {
            long long n = 0;
            if (!ReadInteger(word, &n) || n < -1 || n > 31) {
                std::fprintf(stderr, "quorvane commerce: --slot-map takes slots from 0 to 31 (or -1) separated "
                                     "by commas\n");
                return kExitUsage;
            }
            slotMap.push_back(static_cast<int32_t>(n));
        }
    }
    void* settings = LoadSettings(fn);
    if (!settings) return kExitFailed;
    if (!ApplyProfile(fn, settings, words[1])) {
        fn.ZAN_Commerce_Free(settings);
        return kExitFailed;
    }
    int64_t from = 0, to = 0;
    if (!TallyRange(fn, settings, line, &from, &to)) {
        fn.ZAN_Commerce_Free(settings);
        return kExitUsage;
    }
    ZanCommerceSettings s{};
    fn.ZAN_Commerce_Get(settings, &s);
    void* tables = fn.ZAN_CommerceTables_Build(settings, static_cast<int32_t>(slots), from, to);
    bool clean = tables && CountVisits(fn, tables, words[2], static_cast<int32_t>(slots), s);
    if (tables && line.Has("--merge")) {
        void* increment = fn.ZAN_CommerceTables_Build(settings, static_cast<int32_t>(slots), from, to);
        clean = increment && CountVisits(fn, increment, line.Value("--merge"), static_cast<int32_t>(slots), s) && clean;
        if (increment)
            fn.ZAN_CommerceTables_Merge(tables, increment, slotMap.data(), static_cast<int32_t>(slotMap.size()),
                                        static_cast<uint32_t>(slotMap.size()), 0);
        fn.ZAN_CommerceTables_Free(increment);
    }
    if (tables) {
        fn.ZAN_CommerceTables_Complete(tables);
        char first[32] = "", last[32] = "";
        const time_t a = static_cast<time_t>(from), b = static_cast<time_t>(to);
        struct tm fa {}, fb {};
        if (gmtime_r(&a, &fa)) std::strftime(first, sizeof first, "%Y-%m-%d %H:%M:%S", &fa);
        if (gmtime_r(&b, &fb)) std::strftime(last, sizeof last, "%Y-%m-%d %H:%M:%S", &fb);
        std::printf("commerce results of the profile %s, range %s to %s UTC, %lld slot%s\n", words[1].c_str(), first,
                    last, slots, slots == 1 ? "" : "s");
        PrintCurrency(fn);
        PrintTables(fn, tables);
    }
    fn.ZAN_CommerceTables_Free(tables);
    fn.ZAN_Commerce_Free(settings);
    return tables && clean ? kExitDone : kExitFailed;
}

int RunCommerce(const std::vector<std::string>& args) {
    CommandLine line;
    std::string why;
    const Command* declared = FindCommand(kName);
    if (!declared || !ReadCommandLine(*declared, args, &line, &why)) {
        if (!why.empty()) std::fprintf(stderr, "quorvane %s: %s\n", kName, why.c_str());
        return UsageError(kName);
    }
    const auto& words = line.arguments();
    if (words.empty()) return UsageError(kName);
    const std::string sub = words[0];
    if (sub == "show") {
        if (words.size() != 1 || !line.Has("--app") || !line.GivesOnly({"--app", "--profile"})) return UsageError(kName);
    } else if (sub == "rewrite") {
        if (words.size() != 1 || !line.Has("--app") || !line.GivesOnly({"--app"})) return UsageError(kName);
    } else if (sub == "tally") {
        if (words.size() != 3 || !line.Has("--app") ||
            !line.GivesOnly({"--app", "--from", "--to", "--slots", "--merge", "--slot-map"}))
            return UsageError(kName);
    } else if (sub == "money") {
        if (words.size() < 2 || !line.GivesOnly({"--app", "--currency"})) return UsageError(kName);
    } else {
        return UsageError(kName);
    }
    return WithWebEngine(kName, line.Value("--app"), [&](const EngineExports& fn) {
        if (sub == "show") return Show(fn, line);
        if (sub == "rewrite") return Rewrite(fn);
        if (sub == "tally") return Tally(fn, line);
        return ReadMoneyTexts(fn, line, std::vector<std::string>(words.begin() + 1, words.end()));
    });
}

}  // namespace

const std::vector<Option> kCommerceOptions = {
    shared::kApp,
    {"--profile", "NAME",
     "show only what the include lists of this analysis profile keep (a profile file's path or a name in the profile "
     "folder)"},
    {"--currency", "NAME", "the currency of the money texts, by its exact name (\"US Dollar\", \"Euro\")"},
    shared::kFrom,
    shared::kTo,
    {"--slots", "N", "tally: the number of time slots, 1 to 32 (default 32)"},
    {"--merge", "VISITS2", "tally: count these visits into tables of their own and merge them into the first",
     "--slot-map"},
    {"--slot-map", "MAP",
     "tally: the slot of the first tables each slot of the merged visits goes to, in slot order, separated by "
     "commas (-1 drops a slot)",
     "--merge"}};

QUORVANE_COMMAND("commerce",
                 "show --app DIR [--profile NAME] | money [--app DIR] [--currency NAME] TEXT... | rewrite --app DIR | "
                 "tally --app DIR PROFILE VISITS [--from TIME --to TIME] [--slots N] [--merge VISITS2 --slot-map MAP]",
                 "show the commerce settings of an application folder (campaigns, products with their levels, "
                 "categories), write them back in the current form, read money texts and show their settings "
                 "and report texts, or count visits into the commerce results tables and show their figures",
                 RunCommerce, kCommerceOptions);

}  // namespace quorvane
