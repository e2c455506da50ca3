// quorvane queries / rule / customtables: the query profiles, qualification
// rules and custom-table profiles of an application folder, read (and, for
// the query profiles, written) by the web engine itself.
//
//   queries list --app DIR [--include LIST]
//       every profile of DynamicPages/Default.ini below the profile folder,
//       in file order; with --include only the profiles the include list
//       selects, in ProfileID order, each with its profile index in a run
//   queries rewrite --app DIR
//       reads the file and writes it back in the current form
//   rule test --ini FILE --section SECTION [--prefix P] [--app DIR] URL...
//       the qualification rules of a section of a settings file and, for
//       each URL taken as a hit, the rules that accept it; with --app the
//       content-group rules are bound to the folder's content groups (the
//       rules of unknown groups are dropped, as a run drops them)
//   customtables list --app DIR
//       every profile of customtables/Default.ini, in file order, with its
//       columns
//
// Exit status: 0 success; 1 when a file cannot be read or written, the
// rules cannot all be read, or the engine cannot be used; 2 usage error.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/QueryAnalysisCommand.h"
#include "host/SharedOptions.h"
#include "zanthor/CustomAnalyses.h"
#include "zanthor/Filters.h"

namespace quorvane {
namespace {

// Reads the command line against the command's options; the words that are
// not options go to *arguments. False (the reason printed) on a bad line.
bool ReadLine(const char* name, const std::vector<std::string>& args, CommandLine* line) {
    std::string why;
    // The options are those registered under this name at the end of the file, so name must be the
    // registered word. For a name that is not registered the function returns false without a
    // message, because why stays empty.
    const Command* declared = FindCommand(name);
    if (!declared || !ReadCommandLine(*declared, args, line, &why)) {
        if (!why.empty()) std::fprintf(stderr, "quorvane %s: %s\n", name, why.c_str());
        return false;
    }
    return true;
}

// Returns one of its two arguments and copies nothing, so the result lives only as long as text
// does. text must not be null, since its first character is read.
const char* OrNone(const char* text, const char* none = "(none)") { return text[0] ? text : none; }

// --- queries -----------------------------------------------------------------

void ShowQueryProfile(const EngineExports& fn, void* list, int32_t i) {
    // Prints one profile with its parameters; i is both the index asked for and the number shown.
    // A profile the engine does not hand over is skipped without a line.
    ZanQueryProfile p{};
    if (!fn.ZAN_QueryProfiles_Get(list, i, &p)) return;
    std::printf("%d  %s  %s\n", i, OrNone(p.IDText, "(no id)"), p.ProfileName);
    // The match kind and the note about a bad rule share one pair of brackets: URLMatch 0 with
    // PageUsable 0 prints "(wildcard text; does not compile: matches nothing)". Values other than
    // 0 and 1 are shown as unknown and not taken for one of the two kinds.
    std::printf("  %-10s %s (%s%s)\n", "page", OrNone(p.Page),
                p.URLMatch == 1 ? "regular expression" : p.URLMatch == 0 ? "wildcard text" : "unknown match kind",
                p.PageUsable ? "" : "; does not compile: matches nothing");
    std::printf("  %-10s %s\n", "profile",
                p.IsRegExp ? "pattern: pages that match the page rule" : "plain: the page text exactly");
    for (int32_t j = 0; j < p.ParameterCount; ++j) {
        ZanQueryParameter q{};
        if (!fn.ZAN_QueryProfiles_GetParameter(list, i, j, &q)) continue;
        std::printf("  %-10s %s  map file %s  display name %s\n", "parameter", q.Name, OrNone(q.MapFile),
                    OrNone(q.DisplayParm, "(the name)"));
    }
    if (p.ParameterCount == 0) std::printf("  %-10s (none: the profile counts nothing)\n", "parameter");
}

// The sub-command word ("list", "tree", ...): the first word that is no
// option and no option's value; empty when there is none.
std::string SubCommandOf(const std::vector<std::string>& args) {
    // An option without "=" is taken to have its value in the next word, which is skipped: "--app
    // d tree p" gives tree, and so does "--app=d tree p". This holds only while the command's
    // options all take a value; a bare flag would hide the word after it. A value missing at the
    // end just ends the loop.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) return args[i];
        if (args[i].find('=') == std::string::npos) ++i;  // its value
    }
    return std::string();
}

int RunQueries(const std::vector<std::string>& args) {
    // tree and pairs look at a report run of a profile.
    const std::string sub = SubCommandOf(args);
    // tree and pairs leave here, before this command line is read, because their functions read
    // the remaining words themselves. The sub-command word is taken out of a copy; the search
    // cannot fail, as sub came from the same words.
    if (sub == "tree" || sub == "pairs") {
        std::vector<std::string> rest = args;
        rest.erase(std::find(rest.begin(), rest.end(), sub));
        return sub == "tree" ? RunQueriesTree(rest) : RunQueriesPairs(rest);
    }
    CommandLine line;
    if (!ReadLine("queries", args, &line)) return UsageError("queries");
    const auto& words = line.arguments();
    // --app is demanded here and not by the option table, because tree and pairs share that table
    // and may be given without it.
    if (words.size() != 1 || (words[0] != "list" && words[0] != "rewrite") || !line.Has("--app"))
        return UsageError("queries");
    const bool rewrite = words[0] == "rewrite";
    // The rewrite branch below returns before an include list would be looked at, so the
    // combination is refused instead of silently dropping the option.
    if (rewrite && line.Has("--include")) return UsageError("queries");
    return WithWebEngine("queries", line.Value("--app"), [&](const EngineExports& fn) {
        int32_t loaded = 0;
        // The list and the loaded flag are separate results: a list may come back although the
        // file was not loaded, so both are checked. From here on, every way out of the lambda has
        // to free the list once.
        void* list = fn.ZAN_QueryProfiles_Load(&loaded);
        if (!list || !loaded) {
            // For list, a file that does not exist means zero profiles and success. For rewrite
            // there is nothing to write back, so the same case falls through to the error.
            if (!rewrite && ProfileSettingsMissing(fn, "DynamicPages/Default.ini")) {
                fn.ZAN_QueryProfiles_Free(list);
                std::printf("no DynamicPages/Default.ini in the profile folder: 0 query profiles\n");
                return kExitDone;
            }
            std::fprintf(stderr,
                         "quorvane queries: cannot read DynamicPages/Default.ini of the profile folder; a run has "
                         "no query analysis\n");
            fn.ZAN_QueryProfiles_Free(list);
            return kExitFailed;
        }
        int32_t count = fn.ZAN_QueryProfiles_Count(list);
        if (rewrite) {
            // The outcome is kept in saved so that one call frees the list for both success and
            // failure. count was read earlier because the final message needs it after the list is
            // gone.
            int32_t saved = fn.ZAN_QueryProfiles_Save(list);
            fn.ZAN_QueryProfiles_Free(list);
            if (!saved) {
                std::fprintf(stderr, "quorvane queries: cannot write DynamicPages/Default.ini; the file stays as it was\n");
                return kExitFailed;
            }
            std::printf("%d query profile%s written to DynamicPages/Default.ini\n", count, count == 1 ? "" : "s");
            return kExitDone;
        }
        if (line.Has("--include")) {
            std::string include = line.Value("--include");
            // Starts as null because the failure branch also passes it to FreeFilterStrings and
            // must not hand over an unset pointer.
            FilterString* filter = nullptr;
            if (!fn.FilterStringToStruct(include.c_str(), &filter, 1)) {
                std::fprintf(stderr, "quorvane queries: out of memory\n");
                fn.FreeFilterStrings(filter);
                fn.ZAN_QueryProfiles_Free(list);
                return kExitFailed;
            }
            // The selection changes the list itself, so the count has to be read again: if 2 of 5
            // profiles are selected, the old count would make the loop ask for indexes 2 to 4. The
            // filter is not used after this call and is freed at once.
            fn.ZAN_QueryProfiles_Select(list, filter);
            fn.FreeFilterStrings(filter);
            count = fn.ZAN_QueryProfiles_Count(list);
            std::printf("query profiles of DynamicPages/Default.ini selected by \"%s\", by profile index:\n",
                        include.c_str());
        } else {
            std::printf("query profiles of DynamicPages/Default.ini, in file order:\n");
        }
        // After a selection, i is the profile's index in a run; without one it is just the
        // position in the file.
        for (int32_t i = 0; i < count; ++i) ShowQueryProfile(fn, list, i);
        std::printf("%d profile%s\n", count, count == 1 ? "" : "s");
        fn.ZAN_QueryProfiles_Free(list);
        return kExitDone;
    });
}

// --- rule --------------------------------------------------------------------

void ShowRule(const ZanQualification& r, int32_t i) {
    // Kind 1 is a content-group rule, and everything else is shown as a URL rule. Binding happens
    // only with --app, so without that option a content-group rule is listed as not bound.
    if (r.Kind == 1) {
        std::printf("%d  content group %s: %s\n", i, OrNone(r.ContentGroupIDText, "(no id)"),
                    r.Bound ? r.Description : "(not bound: matches nothing)");
        return;
    }
    std::printf("%d  URL %s (%s%s)\n", i, r.Description,
                r.URLMatch == 1 ? "regular expression" : r.URLMatch == 0 ? "wildcard text" : "unknown match kind",
                r.Usable ? "" : "; a text that does not compile or parse: matches nothing");
}

int RunRule(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadLine("rule", args, &line)) return UsageError("rule");
    const auto& words = line.arguments();
    // At least two words are needed, "test" and one URL. --ini and --section are checked here as
    // well, since the command cannot find the rules without them.
    if (words.size() < 2 || words[0] != "test" || !line.Has("--ini") || !line.Has("--section"))
        return UsageError("rule");
    const std::vector<std::string> urls(words.begin() + 1, words.end());
    const std::string file = line.Value("--ini");
    const std::string section = line.Value("--section");
    const std::string prefix = line.Value("--prefix");
    return WithWebEngine("rule", line.Value("--app"), [&](const EngineExports& fn) {
        // Starts at -1 so that a read which sets nothing counts as a failure. Below zero means the
        // file could not be read, 0 that the reading stopped at a rule of unknown type, and 1 that
        // all rules were read.
        int32_t status = -1;
        void* rules = fn.ZAN_Qualifications_Read(file.c_str(), section.c_str(), prefix.c_str(), &status);
        if (!rules || status < 0) {
            std::fprintf(stderr, "quorvane rule: cannot read %s\n", file.c_str());
            fn.ZAN_Qualifications_Free(rules);
            return kExitFailed;
        }
        int32_t count = fn.ZAN_Qualifications_Count(rules);
        // The number of rules read is also the number of the rule that stopped the reading: after
        // two good rules (0 and 1) with the prefix Level0, the message names
        // Level0Qualification2Type. It must come before the binding below, which can drop rules
        // and so lower the count. The rules read so far are still shown and tested.
        if (status == 0)
            std::fprintf(stderr,
                         "quorvane rule: [%s] %sQualification%dType is neither 0 (URL) nor 1 (content group); "
                         "the reading stopped there\n",
                         section.c_str(), prefix.c_str(), count);
        if (line.Has("--app")) {
            int32_t dropped = 0;
            if (!fn.ZAN_Qualifications_BindContentGroups(rules, &dropped))
                std::fprintf(stderr, "quorvane rule: cannot read ContentGroups/Default.ini of the profile folder\n");
            if (dropped)
                std::printf("%d content-group rule%s dropped: %s group is not among the content groups\n", dropped,
                            dropped == 1 ? "" : "s", dropped == 1 ? "its" : "their");
            // Dropped rules have left the list, so the old count would run past its end. The
            // numbers shown from here on are positions in the shortened list, not the numbers in
            // the settings file's keys.
            count = fn.ZAN_Qualifications_Count(rules);
        }
        std::printf("rules of [%s] in %s (key prefix \"%s\"):\n", section.c_str(), file.c_str(), prefix.c_str());
        for (int32_t i = 0; i < count; ++i) {
            ZanQualification r{};
            if (fn.ZAN_Qualifications_Get(rules, i, &r)) ShowRule(r, i);
        }
        std::printf("%d rule%s\n", count, count == 1 ? "" : "s");
        for (const std::string& url : urls) {
            std::string holds, fails;
            // Each rule number goes to one of the two texts, and only a result of exactly 1 counts
            // as a match. With three rules of which 0 and 2 accept the URL, this prints "holds 0
            // 2" and "fails 1". The numbers are those of the rule list printed above.
            for (int32_t i = 0; i < count; ++i) {
                std::string& to = fn.ZAN_Qualifications_Matches(rules, i, url.c_str()) == 1 ? holds : fails;
                to += (to.empty() ? "" : " ") + std::to_string(i);
            }
            std::printf("\n%s\n  %-6s %s\n  %-6s %s\n", url.c_str(), "holds", OrNone(holds.c_str()), "fails",
                        OrNone(fails.c_str()));
        }
        fn.ZAN_Qualifications_Free(rules);
        // A reading that stopped early (status 0) ends with the failure status even though its
        // rules were listed and tested, so a script can tell that the answer covers only part of
        // the rules.
        return status == 1 ? kExitDone : kExitFailed;
    });
}

// --- customtables ------------------------------------------------------------

int RunCustomTables(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadLine("customtables", args, &line)) return UsageError("customtables");
    const auto& words = line.arguments();
    if (words.size() != 1 || words[0] != "list" || !line.Has("--app")) return UsageError("customtables");
    return WithWebEngine("customtables", line.Value("--app"), [&](const EngineExports& fn) {
        int32_t loaded = 0;
        void* list = fn.ZAN_CustomTables_Load(&loaded);
        // Follows the same pattern as the query profiles: the flag is checked besides the pointer,
        // and the list is freed on each way out. As this command only reads, a missing file is
        // simply zero tables and success.
        if (!list || !loaded) {
            if (ProfileSettingsMissing(fn, "customtables/Default.ini")) {
                fn.ZAN_CustomTables_Free(list);
                std::printf("no customtables/Default.ini in the profile folder: 0 custom tables\n");
                return kExitDone;
            }
            std::fprintf(stderr, "quorvane customtables: cannot read customtables/Default.ini of the profile folder\n");
            fn.ZAN_CustomTables_Free(list);
            return kExitFailed;
        }
        int32_t count = fn.ZAN_CustomTables_Count(list);
        std::printf("custom tables of customtables/Default.ini, in file order:\n");
        for (int32_t i = 0; i < count; ++i) {
            ZanCustomTable t{};
            // A table that cannot be fetched is passed over, but the total printed at the end
            // still includes it, as it comes from the list's count and not from the lines shown.
            if (!fn.ZAN_CustomTables_Get(list, i, &t)) continue;
            std::printf("%s  %s\n", OrNone(t.IDText, "(no id)"), t.ProfileName);
            if (t.Description[0]) std::printf("  %-10s %s\n", "about", t.Description);
            std::printf("  %-10s %d\n", "sort type", t.SortType);
            for (int32_t c = 0; c < t.ColumnCount; ++c) {
                ZanCustomTableColumn col{};
                if (!fn.ZAN_CustomTables_GetColumn(list, i, c, &col)) continue;
                // Leaves the line open so that the query profile's id can follow for a column that
                // has one; the newline is printed separately afterwards. Column type 1 is a
                // measure, and any other value is shown as a dimension.
                std::printf("  %-10s %s %s (%d)", "column", col.ColumnType == 1 ? "measure" : "dimension",
                            col.DataTypeName, col.DataType);
                if (col.QueryIDText[0]) std::printf(" query profile %s", col.QueryIDText);
                std::printf("\n");
            }
            // The heading is printed even when a table has no columns, so such a table does not
            // look like one whose output was cut short.
            if (t.ColumnCount == 0) std::printf("  %-10s (none that can be used)\n", "column");
        }
        std::printf("%d table%s\n", count, count == 1 ? "" : "s");
        fn.ZAN_CustomTables_Free(list);
        return kExitDone;
    });
}

}  // namespace

// One table serves list, rewrite, tree and pairs, so it cannot say which option belongs to which
// word. Rules of that kind, such as --app being required for list, are checked in RunQueries.
const std::vector<Option> kQueriesOptions = {
    shared::kApp,
    {"--include", "LIST",
     "list only the profiles an include list selects (id texts separated by blanks or commas, or * for every "
     "profile), by their profile index in a run"},
    shared::kData,
    shared::kFromWhole,
    shared::kTo,
    {"--realtime", "CODE",
     "with pairs, make the tables of the range the realtime range code CODE names (0 to 48, as analyze --realtime "
     "takes it) from the profile's results database, its days first brought up to date, instead of the logs"}};

// The name given here is the one ReadLine looks up, so it must stay the same as the string
// RunQueries passes to ReadLine and UsageError.
QUORVANE_COMMAND("queries",
                 "list [--include LIST] | rewrite  --app DIR | tree PROFILE [--app DIR] [--data DIR] | pairs PROFILE "
                 "[--app DIR] [--data DIR] [--from TIME --to TIME] [--realtime CODE]",
                 "list the query profiles of an application folder, or write their file back in the current form; "
                 "show the query tree and map files of a run of a profile, or run it and show its two-parameter "
                 "tables",
                 RunQueries, kQueriesOptions);

// --app is optional for this command: URL rules can be tested without an application folder, and
// only content-group rules need one to be bound.
const std::vector<Option> kRuleOptions = {
    {"--ini", "FILE", "the settings file that holds the rules"},
    {"--section", "SECTION", "the section of the file that holds the rules"},
    {"--prefix", "P", "the key prefix of the rules (Level0 for the first level of a commerce product; default none)"},
    {"--app", "DIR",
     "bind the content-group rules to the content groups of this application folder (without it they match "
     "nothing)"}};

QUORVANE_COMMAND("rule", "test --ini FILE --section SECTION [--prefix P] [--app DIR] URL...",
                 "show the qualification rules of a settings file and which of them accept each URL", RunRule,
                 kRuleOptions);

// The table only makes --app known; that it must be given is checked in RunCustomTables.
const std::vector<Option> kCustomTablesOptions = {shared::kApp};

QUORVANE_COMMAND("customtables", "list --app DIR", "list the custom-table profiles of an application folder with their columns",
                 RunCustomTables, kCustomTablesOptions);

}  // namespace quorvane
