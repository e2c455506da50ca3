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
//
// Money texts are written as the engine makes them: the symbols of some
// currencies are Windows-1252 bytes.
//
// Exit status: 0 success; 1 when the settings cannot be read or written, a
// text holds no amount, a currency name is unknown or the engine cannot be
// used; 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"
#include "zanthor/Commerce.h"

namespace quorvane {
namespace {

constexpr const char* kName = "commerce";
constexpr const char* kFile = "Vendalux/Default.ini";

const char* OrNone(const char* text, const char* none = "(none)") { return text[0] ? text : none; }

std::string Money(const EngineExports& fn, double amount) {
    char text[ZAN_MONEY_TEXT_SIZE];
    fn.ZAN_Currency_FormatValue(amount, text, sizeof text);
    return text;
}

void PrintCurrency(const EngineExports& fn) {
    ZanCurrency c{};
    if (fn.ZAN_Currency_Get(-1, &c)) std::printf("%-20s %s (%s), row %d\n", "currency", c.Name, c.Symbol, c.Index);
}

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
        profile = fn.ZAN_ReadProfile(name.c_str(), nullptr);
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
    } else if (sub == "money") {
        if (words.size() < 2 || !line.GivesOnly({"--app", "--currency"})) return UsageError(kName);
    } else {
        return UsageError(kName);
    }
    return WithWebEngine(kName, line.Value("--app"), [&](const EngineExports& fn) {
        if (sub == "show") return Show(fn, line);
        if (sub == "rewrite") return Rewrite(fn);
        return ReadMoneyTexts(fn, line, std::vector<std::string>(words.begin() + 1, words.end()));
    });
}

}  // namespace

const std::vector<Option> kCommerceOptions = {
    shared::kApp,
    {"--profile", "NAME",
     "show only what the include lists of this analysis profile keep (a profile file's path or a name in the profile "
     "folder)"},
    {"--currency", "NAME", "the currency of the money texts, by its exact name (\"US Dollar\", \"Euro\")"}};

QUORVANE_COMMAND("commerce", "show --app DIR [--profile NAME] | money [--app DIR] [--currency NAME] TEXT... | rewrite --app DIR",
                 "show the commerce settings of an application folder (campaigns, products with their levels, "
                 "categories), write them back in the current form, or read money texts and show their settings "
                 "and report texts",
                 RunCommerce, kCommerceOptions);

}  // namespace quorvane
