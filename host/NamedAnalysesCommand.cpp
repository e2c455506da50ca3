// quorvane groups / paths: the content groups and the path profiles of an
// application folder, read by the web engine itself as a report run reads
// them.
//
//   groups list --app DIR
//       every group of ContentGroups/Default.ini below the profile folder,
//       in file order: id, name, which hits it counts, its match strings
//   paths list --app DIR
//       every profile of PathsAnalysis/Default.ini below the profile folder,
//       in file order: id, name, root, forward and reverse depth, table rows
//
// A file that is not there lists nothing (a run reads nothing from it).
//
// Exit status: 0 success; 1 when the file cannot be read or the engine
// cannot be used; 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "list --app DIR";

bool ParseArguments(const std::vector<std::string>& args, std::string* app) {
    if (args.size() != 3 || args[0] != "list" || args[1] != "--app" || args[2].empty()) return false;
    *app = args[2];
    return true;
}

const char* PageTypeText(int32_t pageType) {
    if (pageType & 4) return "every hit";
    if (pageType & 1) return "every hit";
    if (pageType & 2) return "pages only";
    return "no hit";
}

int RunGroups(const std::vector<std::string>& args) {
    std::string app;
    if (!ParseArguments(args, &app)) return UsageError("groups");
    return WithWebEngine("groups", app, [](const EngineExports& fn) {
        int32_t loaded = 0;
        void* groups = fn.ZAN_ContentGroups_Load(&loaded);
        if (!groups || !loaded) {
            fn.ZAN_ContentGroups_Free(groups);
            if (ProfileSettingsMissing(fn, "ContentGroups/Default.ini")) {
                std::printf("no ContentGroups/Default.ini in the profile folder: 0 groups\n");
                return 0;
            }
            std::fprintf(stderr, "quorvane groups: cannot read ContentGroups/Default.ini of the profile folder\n");
            return 1;
        }
        int32_t count = fn.ZAN_ContentGroups_Count(groups);
        std::printf("content groups of ContentGroups/Default.ini, in file order:\n");
        for (int32_t i = 0; i < count; ++i) {
            ZanContentGroup g{};
            if (!fn.ZAN_ContentGroups_Get(groups, i, &g)) continue;
            std::printf("%s  %s\n", g.IDText, g.ProfileName);
            std::printf("  %-8s %s (page type %d)\n", "counts", PageTypeText(g.PageType), g.PageType);
            for (int32_t m = 0; m < g.MatchCount; ++m) {
                char words[ZAN_GROUP_MATCH_SIZE];
                if (fn.ZAN_ContentGroups_GetMatch(groups, i, m, words, sizeof words))
                    std::printf("  %-8s \"%s\"%s\n", m == 0 ? "match" : "or", words,
                                words[0] ? "" : " (every URL)");
            }
            if (g.MatchCount == 0) std::printf("  %-8s (none: the group counts nothing)\n", "match");
        }
        std::printf("%d group%s\n", count, count == 1 ? "" : "s");
        fn.ZAN_ContentGroups_Free(groups);
        return 0;
    });
}

int RunPaths(const std::vector<std::string>& args) {
    std::string app;
    if (!ParseArguments(args, &app)) return UsageError("paths");
    return WithWebEngine("paths", app, [](const EngineExports& fn) {
        int32_t loaded = 0;
        void* profiles = fn.ZAN_PathsProfiles_Load(&loaded);
        if (!profiles || !loaded) {
            if (ProfileSettingsMissing(fn, "PathsAnalysis/Default.ini")) {
                fn.ZAN_PathsProfiles_Free(profiles);
                std::printf("no PathsAnalysis/Default.ini in the profile folder: 0 profiles\n"
                            "a run follows the built-in profile \"All Entry Pages\" (root *, depth 5)\n");
                return 0;
            }
            std::fprintf(stderr,
                         "quorvane paths: cannot read PathsAnalysis/Default.ini of the profile folder; "
                         "a run follows the built-in profile \"All Entry Pages\" (root *, depth 5)\n");
            fn.ZAN_PathsProfiles_Free(profiles);
            return 1;
        }
        int32_t count = fn.ZAN_PathsProfiles_Count(profiles);
        std::printf("path profiles of PathsAnalysis/Default.ini, in file order:\n");
        for (int32_t i = 0; i < count; ++i) {
            ZanPathsProfile p{};
            if (!fn.ZAN_PathsProfiles_Get(profiles, i, &p)) continue;
            std::printf("%s  %s\n", p.IDText, p.ProfileName);
            std::printf("  %-10s %s\n", "root", p.Root[0] ? p.Root : "(none)");
            std::printf("  %-10s %d forward, %d reverse\n", "steps", p.Depth, p.ReverseDepth);
            std::printf("  %-10s %d\n", "table rows", p.MaxTableEntries);
        }
        std::printf("%d profile%s\n", count, count == 1 ? "" : "s");
        if (count == 0) std::printf("a run follows the built-in profile \"All Entry Pages\" (root *, depth 5)\n");
        fn.ZAN_PathsProfiles_Free(profiles);
        return 0;
    });
}

}  // namespace

const std::vector<Option> kGroupsOptions = {
    {"--app", "DIR", "the application folder whose profile folder holds the definitions"}};

QUORVANE_COMMAND("groups", kUsage, "list the content groups of an application folder with their ids", RunGroups, kGroupsOptions);
const std::vector<Option> kPathsOptions = {
    {"--app", "DIR", "the application folder whose profile folder holds the definitions"}};

QUORVANE_COMMAND("paths", kUsage, "list the path profiles of an application folder with their ids", RunPaths, kPathsOptions);

}  // namespace quorvane
