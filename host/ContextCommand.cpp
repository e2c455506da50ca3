// quorvane context: the analysis context a report run of a profile and a
// time range gets before its first hit, built by the web engine and shown:
//
//   context [--app DIR] [--data DIR] PROFILE --from TIME --to TIME
//           [--tables all|NAME,NAME,...] [--rows N] [--lang NAME]
//
// the time slots (how many, how long, the interval scale they follow), the
// texts of the range and of the report's creation, the limits of the cached
// tables and of a visit, the report tables the run would fill with the rows
// a report shows and keeps and their MaxTableSizes limits, the organisation
// types with their labels, the home country, the intranet entries
// (QVINTRA.TXT) and advertising campaigns (ADVIEWS.TXT) of the application
// folder, the home page and default pages of the profile, and the run's two
// temporary files; then the context is freed (and the files removed).
//
// With --stream the streaming engine builds its run's analysis instead: the
// content list is the sections of its template (--tables: those named),
// and the context is shown as that engine describes it (report kind, lists,
// organisation types, country, limits, company file, advertising entries
// with their words, intranet entries, home page and default documents, the
// images path and working template, the tables the template's pre-scan
// enabled); freeing it removes the working template.
//
// PROFILE is a profile file's path or a name in the profile folder ("wlp",
// or "slp" with --stream, added when it has none). TIME is a date "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or
// seconds since 1970. --tables names the report tables the report shows
// (default: all of them), each with N rows (default 10). NAME is the report
// language (default ENGLISH).
//
// Exit status: 0 success; 1 when the engine, the profile or the context
// cannot be used; 2 usage error.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/ScanCommand.h"
#include "host/TableChoice.h"
#include "host/TemplateToolCommands.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"
#include "zanthor/RunContext.h"

namespace quorvane {
namespace {

constexpr const char* kName = "context";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE --from TIME --to TIME [--tables all|LIST] [--rows N] [--lang NAME] [--stream]";

using Options = RangeRunOptions;

std::string LimitText(int32_t limit) { return limit == -1 ? "none" : std::to_string(limit); }

const char* KindText(int32_t kind) {
    switch (kind) {
        case ZAN_INTRANET_SUBNET: return "subnet";
        case ZAN_INTRANET_ADDRESS_RANGE: return "address range";
        default: return "host pattern";
    }
}

// The file name of a path (the temporary files are shown by folder and name).
std::string ShortPath(const char* path) {
    std::string text = path;
    if (text.empty()) return "(none could be made)";
    size_t name = text.find_last_of('/');
    if (name == std::string::npos || name == 0) return text;
    size_t folder = text.find_last_of('/', name - 1);
    size_t parent = folder == std::string::npos || folder == 0 ? std::string::npos : text.find_last_of('/', folder - 1);
    return ".../" + text.substr(parent == std::string::npos ? 0 : parent + 1);
}

void PrintContext(const EngineExports& fn, const ZanRunContext* context) {
    ZanRunContextInfo info{};
    fn.ZAN_RunContext_GetInfo(context, &info);
    std::printf("description: %s\n", info.Description[0] ? info.Description : "(none)");
    std::printf("range: %s\n", info.RangeText);
    std::printf("created: %s\n", info.CreationTimeText);
    std::printf("slots: %u x %u seconds, kind %u (%s), slot 0 from %s\n", static_cast<unsigned>(info.SlotCount),
                static_cast<unsigned>(info.SlotLength), static_cast<unsigned>(info.SlotKind), info.ScaleName,
                UtcTimeText(info.FirstSlotStart).c_str());
    std::printf("limits: MaxTopCount %u, MaxCachedCount %u, CachedTime %u seconds (also the visit time-out)\n",
                static_cast<unsigned>(info.MaxTopCount), static_cast<unsigned>(info.MaxCachedCount),
                static_cast<unsigned>(info.CachedTime));
    std::printf("types: %u document, %u download\n", static_cast<unsigned>(info.DocumentTypeCount),
                static_cast<unsigned>(info.DownloadTypeCount));

    std::printf("tables:\n");
    unsigned enabled = 0;
    for (int32_t n = 0; fn.ZAN_GetReportTableName(n); ++n) {
        ZanRunTable table{};
        if (!fn.ZAN_RunContext_GetTable(context, n, &table) || !table.Enabled) continue;
        ++enabled;
        std::printf("  %-32s rows %-5u keep %-5d limit %s\n", fn.ZAN_GetReportTableName(n),
                    static_cast<unsigned>(table.RowLimit), table.KeepRows, LimitText(table.MaxRows).c_str());
    }
    std::printf("  (%u of 54 tables enabled)\n", enabled);

    std::printf("organisation types: %u\n", static_cast<unsigned>(info.OrgTypeCount));
    for (int32_t i = 0; i < info.OrgTypeCount; ++i) {
        char suffix[ZAN_RC_TEXT_SIZE], label[ZAN_RC_TEXT_SIZE];
        if (fn.ZAN_RunContext_GetOrgType(context, i, suffix, label)) std::printf("  %-8s %s\n", suffix, label);
    }
    std::printf("home country: %s\n", info.HomeCountry);

    std::printf("intranet entries (QVINTRA.TXT): %u\n", static_cast<unsigned>(info.IntranetCount));
    for (int32_t i = 0; i < info.IntranetCount; ++i) {
        ZanIntranetEntry entry{};
        if (!fn.ZAN_RunContext_GetIntranetEntry(context, i, &entry)) continue;
        std::printf("  %s: %s, %s, %s, %s; %s %s\n", entry.Name, entry.Company, entry.City, entry.State,
                    entry.Country, KindText(entry.Kind), entry.Covers);
    }
    std::printf("advertising campaigns (ADVIEWS.TXT): %u\n", static_cast<unsigned>(info.AdCount));
    for (int32_t i = 0; i < info.AdCount; ++i) {
        ZanAdEntry entry{};
        if (!fn.ZAN_RunContext_GetAdEntry(context, i, &entry)) continue;
        std::printf("  %s: views %s; clicks %s\n", entry.Name, entry.ViewCount ? entry.Views : "(none)",
                    entry.ClickCount ? entry.Clicks : "(none)");
    }

    std::printf("home page: %s", info.HomePagePath);
    if (info.HomePageURL[0]) std::printf(" (as given: %s)", info.HomePageURL);
    std::printf("\ndefault pages:");
    for (int32_t i = 0; i < info.DefaultPageCount; ++i) {
        char page[ZAN_RC_TEXT_SIZE];
        if (fn.ZAN_RunContext_GetDefaultPage(context, i, page)) std::printf(" %s", page);
    }
    if (!info.DefaultPageCount) std::printf(" (none)");
    std::printf("%s\n", info.DefaultPageIsPage ? " (a document type: counted as pages)" : "");
    std::printf("company file: %s\n", info.CompanyFile == 2 ? "COMPANY.BIG" : info.CompanyFile == 1 ? "COMPANY.SML" : "none");
    std::printf("translation: %s\n", info.Translation ? "on" : "off");
    std::printf("temporary files: %s, %s\n", ShortPath(info.ImageTempFile).c_str(),
                ShortPath(info.TemplateTempFile).c_str());
}

// The streaming engine's run set-up: the run's content list is every
// section of its template (or those --tables names), the context is
// described as the engine sees it, then freed with its working template.
int RunStreamContext(const Options& options, uint32_t from, uint32_t to) {
    EngineLibrary engine(kStreamEngine);
    auto session = OpenSession(kName, engine, options.session);
    if (!session) return 1;
    std::vector<StreamContentListEntry> content;
    if (int status = ReadStreamTemplateContent(kName, engine, engine->ZAN_GetTemplateFilename(), options.tables,
                                               &content))
        return status;
    std::string file;
    AnalysisProfile* profile = ReadCommandProfile(kName, engine, options.profile, &file);
    if (!profile) return 1;
    ZanStreamRunContext* context =
        engine->ZAN_StreamRunContext_New(profile, file.c_str(), from, to, content.data(),
                                         static_cast<uint16_t>(content.size()), options.language.c_str(), nullptr);
    if (!context) {
        std::fprintf(stderr, "quorvane context: the analysis context could not be built\n");
        engine->AnalysisProfile_Free(profile);
        return 1;
    }
    std::printf("profile: %s (streaming engine)\n", file.c_str());
    std::string text(engine->ZAN_StreamRunContext_Describe(context, nullptr, 0) + 1, '\0');
    engine->ZAN_StreamRunContext_Describe(context, text.data(), static_cast<uint32_t>(text.size()));
    std::fputs(text.c_str(), stdout);
    // The working template is the run's: freeing the context removes it.
    std::string working;
    const std::string marker = "working template: ";
    if (size_t at = text.find(marker); at != std::string::npos)
        working = text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
    engine->ZAN_StreamRunContext_Free(context);
    engine->AnalysisProfile_Free(profile);
    std::error_code error;
    if (!working.empty())
        std::printf("freed: the working template %s\n",
                    std::filesystem::exists(working, error) ? "is still there" : "was removed");
    return 0;
}

int RunContext(const std::vector<std::string>& args) {
    Options options;
    options.session.network = false;
    options.session.installAppData = true;
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || !ReadRangeRunOptions(line, &options)) return UsageError(kName);
    uint32_t from = 0, to = 0;
    if (!ParseUtcRange(kName, options.from, options.to, &from, &to)) return UsageError(kName);
    if (line.Has("--stream")) return RunStreamContext(options, from, to);

    EngineLibrary engine(kWebEngine);
    const EngineExports& fn = engine.exports();
    auto session = OpenSession("context", engine, options.session);
    if (!session) return 1;
    std::vector<ContentListEntry> content;
    if (!BuildTableContentList(fn, "context", options.tables, static_cast<uint16_t>(options.rows), &content)) return 2;

    // A path names the file; a bare name is a profile of the profile folder.
    std::error_code error;
    std::string file = options.profile;
    AnalysisProfile* profile = nullptr;
    if (file.find('/') != std::string::npos || std::filesystem::is_regular_file(file, error)) {
        file = std::filesystem::absolute(file, error).string();
        profile = ReadProfileAt(fn, file.c_str());
    } else {
        if (file.find('.') == std::string::npos) file += ".wlp";
        profile = fn.ZAN_GetSet(file.c_str());
    }
    if (!profile) {
        std::fprintf(stderr, "quorvane context: cannot read the profile %s\n", options.profile.c_str());
        return 1;
    }
    ZanRunContext* context = fn.ZAN_RunContext_New(profile, file.c_str(), from, to, content.data(),
                                                   static_cast<uint16_t>(content.size()), options.language.c_str());
    if (!context) {
        std::fprintf(stderr, "quorvane context: the analysis context could not be built\n");
        fn.AnalysisProfile_Free(profile);
        return 1;
    }
    std::printf("profile: %s\n", file.c_str());
    PrintContext(fn, context);
    fn.ZAN_RunContext_Free(context);
    fn.AnalysisProfile_Free(profile);
    return 0;
}

const std::vector<Option> kContextOptions = {
    shared::kApp,
    shared::kData,
    shared::kFrom,
    shared::kTo,
    shared::kTables,
    shared::kRows,
    shared::kLang,
    shared::kStream};

QUORVANE_COMMAND("context", kUsage,
                 "build the analysis context of a profile and a time range and show it: time slots, limits, tables, "
                 "lookup lists, home page",
                 RunContext, kContextOptions);

}  // namespace
}  // namespace quorvane
