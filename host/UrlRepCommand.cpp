// quorvane urlrep: the URL-replacement rules of an application folder, read
// and applied by the web engine itself, as a report run uses them.
//
//   urlrep list --app DIR [--predefined] [--include LIST]
//       every rule of URLReplacement/Default.ini (Predefined.ini with
//       --predefined) below the profile folder, in file order; with
//       --include only the rules the include list selects, in the order a
//       run tries them
//   urlrep apply --app DIR [--predefined] [--include LIST] URL...
//       rewrites each URL with the first rule that applies and shows the
//       session id it cut out
//
// LIST is an include list as analysis profiles hold it (IncludeURLReplacements):
// id texts separated by blanks, or "*" for every rule; a run selects its
// rules with it and tries them in the order of their ids, oldest first.
// apply uses "*" when no list is given.
//
// Exit status: 0 success (apply: a rule applied to every URL); 1 when the
// rules cannot be read or the engine cannot be used (apply: also when a URL
// stays as it is); 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineSession.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "platform/fs/Path.h"
#include "zanthor/Filters.h"
#include "zanthor/HitRecord.h"
#include "zanthor/NamedProfiles.h"

namespace quorvane {
namespace {

constexpr const char* kName = "urlrep";
constexpr const char* kUsage = "list | apply URL...  --app DIR [--predefined] [--include LIST]";

struct Arguments {
    std::string action;
    std::string app;
    bool predefined = false;
    bool hasInclude = false;
    std::string include;
    std::vector<std::string> urls;
};

bool ParseArguments(const std::vector<std::string>& args, Arguments* out) {
    if (args.empty() || (args[0] != "list" && args[0] != "apply")) return false;
    out->action = args[0];
    // apply takes URLs, also after "--"; list takes none.
    const bool apply = out->action == "apply";
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, std::vector<std::string>(args.begin() + 1, args.end()), &line, apply) ||
        (!apply && !line.arguments().empty()))
        return false;
    out->app = line.Value("--app");
    out->hasInclude = line.Has("--include");
    out->include = line.Value("--include");
    out->predefined = line.Has("--predefined");
    out->urls = line.arguments();
    if (out->app.empty()) return false;
    return out->action == "list" || !out->urls.empty();
}

// A rule's text in quotes, so that an empty text and blanks show.
std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

void ShowRule(const ZanURLReplacementRule& r) {
    std::printf("%s  %s\n", r.IDText[0] ? r.IDText : "(no id)", r.ProfileName);
    std::string gate;
    if (!r.UseGateString)
        gate = r.GateString[0] ? "(off) " + Quoted(r.GateString) : "(off)";
    else
        gate = r.GateString[0] ? Quoted(r.GateString) : "(on, but no text: every URL passes)";
    std::printf("  %-12s %s\n", "gate", gate.c_str());
    std::string leadin = r.LeadinMatchName;
    if (r.LeadinMatchType != 0) leadin += " " + Quoted(r.LeadinString);
    std::printf("  %-12s %s\n", "lead-in", leadin.c_str());
    std::string trailer = r.TrailerMatchName;
    if (r.TrailerMatchType != 2) trailer += " " + Quoted(r.TrailerString);
    std::printf("  %-12s %s\n", "trailer", trailer.c_str());
    std::printf("  %-12s %s\n", "replacement", Quoted(r.ReplacementString).c_str());
    std::printf("  %-12s %s\n", "session id", r.UseToTrackSession ? "yes: the stretch cut out names the visit" : "no");
    if (r.TestURL[0]) std::printf("  %-12s %s\n", "test URL", r.TestURL);
}

int List(const EngineExports& fn, void* rules, const Arguments& a, const std::string& file) {
    int n = fn.ZAN_URLReplacement_Count(rules);
    if (a.hasInclude)
        std::printf("rules of %s selected by \"%s\", in the order a run tries them:\n", file.c_str(), a.include.c_str());
    else
        std::printf("rules of %s, in file order:\n", file.c_str());
    ZanURLReplacementRule rule;
    for (int i = 0; i < n; ++i) {
        if (!fn.ZAN_URLReplacement_GetRule(rules, i, &rule)) continue;
        std::printf("\n");
        ShowRule(rule);
    }
    std::printf("\n%d rule%s", n, n == 1 ? "" : "s");
    if (!a.hasInclude) std::printf("; a run tries the rules its include list selects in the order of their ids");
    std::printf("\n");
    return 0;
}

int Apply(const EngineExports& fn, void* rules, const Arguments& a) {
    bool all = true;
    char out[REC_URL_SIZE];
    char session[REC_SESSIONID_SIZE];
    ZanURLReplacementRule rule;
    for (size_t i = 0; i < a.urls.size(); ++i) {
        const std::string& url = a.urls[i];
        if (i) std::printf("\n");
        std::printf("%s\n", url.c_str());
        int32_t applied = fn.ZAN_URLReplacement_Apply(rules, url.c_str(), out, sizeof out, session, sizeof session);
        if (applied == 0) {
            std::printf("  %-8s %s (no rule applies)\n", "result", url.c_str());
            all = false;
            continue;
        }
        std::printf("  %-8s %s\n", "result", out);
        std::printf("  %-8s %s\n", "session", session[0] ? session : "(none)");
        if (fn.ZAN_URLReplacement_GetRule(rules, applied - 1, &rule)) std::printf("  %-8s %s  %s\n", "rule", rule.IDText, rule.ProfileName);
    }
    return all ? 0 : 1;
}

int RunUrlRep(const std::vector<std::string>& args) {
    Arguments a;
    if (!ParseArguments(args, &a)) return UsageError(kName);
    EngineLibrary engine(kWebEngine);
    const EngineExports& fn = engine.exports();
    EngineSession::Options options;
    options.applicationFolder = a.app;
    options.network = false;
    auto session = OpenSession("urlrep", engine, options);
    if (!session) return 1;

    char file[4096];
    fn.ZAN_URLReplacement_GetFilePath(a.predefined ? 1 : 0, file, sizeof file);
    int32_t loaded = 0;
    void* rules = fn.ZAN_URLReplacement_Load(a.predefined ? 1 : 0, &loaded);
    if (!rules || !loaded) {
        fn.ZAN_URLReplacement_Free(rules);
        if (a.action == "list" && file[0] && !qv::fs::Exists(qv::fs::ResolvePath(file))) {
            std::printf("no %s: 0 rules\n", file);
            return 0;
        }
        std::fprintf(stderr, "quorvane urlrep: cannot read the rules of %s\n", file[0] ? file : "(no profile folder)");
        return 1;
    }
    if (a.hasInclude || a.action == "apply") {
        FilterString* include = nullptr;
        if (!fn.FilterStringToStruct(a.hasInclude ? a.include.c_str() : "*", &include, 1)) {
            std::fprintf(stderr, "quorvane urlrep: out of memory\n");
            fn.FreeFilterStrings(include);
            fn.ZAN_URLReplacement_Free(rules);
            return 1;
        }
        fn.ZAN_URLReplacement_Select(rules, include);
        fn.FreeFilterStrings(include);
    }
    int status = a.action == "list" ? List(fn, rules, a, file) : Apply(fn, rules, a);
    fn.ZAN_URLReplacement_Free(rules);
    return status;
}

}  // namespace

const std::vector<Option> kUrlrepOptions = {
    shared::kApp,
    {"--predefined", nullptr, "use the predefined rules (Predefined.ini) instead of the user's (Default.ini)"},
    {"--include", "LIST", "only the rules an include list selects (id texts separated by blanks, or * for every rule), in the order a run tries them"}};

QUORVANE_COMMAND("urlrep", kUsage,
                 "list the URL-replacement rules of an application folder, or rewrite URLs with them as a run does",
                 RunUrlRep, kUrlrepOptions);

}  // namespace quorvane
