// quorvane template trim and template lang: the two tools the host runs on
// template files before its report script reads them.
//
//   template trim [--app DIR] [--data DIR] PROFILE --template NAME
//                 [--tables all|LIST] -o OUT [--from TIME --to TIME] [--lang NAME]
//       makes a report run of the profile (ZAN_Cre8Report) whose content list
//       is the template's sections with those of LIST included (names without
//       "BeginSection"; default all), and writes the template NAME of the
//       template folder trimmed to it (TrimSections) to OUT. Without --from
//       and --to the whole of the logs is the range.
//   template lang [--app DIR] FILE --lang NAME
//       replaces the language strings LANG_STR<name> of the template FILE by
//       the texts of the language file NAME.rpl of the template folder
//       (fetchvar_ReadVarData, with its fallbacks; ReplaceLanguageVar)
//
// Exit status: 0 written; 1 when the engine, the profile, its logs, the run
// or a file cannot be used; 2 usage error, a template name outside the
// template folder, or a section the template lacks.
#include "host/TemplateToolCommands.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/ReportRunSession.h"
#include "host/TimeText.h"

namespace quorvane {
namespace {

// Names the command in which UsageError and ReadCheckedCommandLine look up the usage, so trim,
// lang and prescan share one entry. Messages that tell the tools apart spell out the tool name
// themselves.
constexpr const char* kTemplate = "template";

// Splits "a,b,c" into its non-empty names.
std::vector<std::string> Names(const std::string& list) {
    // Walks from comma to comma; the end of the text closes the last name. Empty pieces are
    // dropped: "a,,b" gives "a" and "b", and an empty list gives no names at all. Blanks are kept
    // as part of a name.
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) names.push_back(list.substr(start, end - start));
        // Steps past the comma. After the last name this is size + 1, which ends the loop; a list
        // ending in a comma gets one more round with an empty piece.
        start = end + 1;
    }
    return names;
}

// Works for both engines' entry types. ElementName must be an array in Entry, since its sizeof
// bounds the read.
template <typename Entry>
std::string SectionName(const Entry& entry) {
    // strnlen stops at the end of the field, so a name that fills it without a terminating zero is
    // still read correctly.
    std::string name(entry.ElementName, ::strnlen(entry.ElementName, sizeof entry.ElementName));
    constexpr size_t kSuffix = sizeof "BeginSection" - 1;
    // The length test comes first so the pointer never lands before the start of the name.
    // "HostsBeginSection" has 17 characters and the suffix 12, which leaves "Hosts"; a name
    // without the suffix is returned whole.
    if (name.size() >= kSuffix && strcasecmp(name.c_str() + name.size() - kSuffix, "BeginSection") == 0)
        name.resize(name.size() - kSuffix);
    return name;
}

// The section list of the template name in the engine's template folder,
// in the engine's form of the entries (the streaming engine's 274 bytes
// apart); false after a message when it cannot be read.
template <typename Entry>
bool ReadFolderSections(const char* program, const char* command, const EngineLibrary& engine,
                        const std::string& name, std::vector<Entry>* content) {
    // ZAN_GetTemplatePath fills this buffer, and its answer is joined to the name with nothing
    // between them, so the folder text has to end in its own separator.
    char folder[260] = "";
    std::string path = std::string(engine->ZAN_GetTemplatePath(folder)) + name;
    uint16_t count = 0;
    ContentListEntry* list = nullptr;
    // The engine allocates the list and hands it over through the pointer; on failure content is
    // left as the caller passed it.
    if (!engine->ZAN_ReadTemplateSectionList(path.c_str(), &count, &list, nullptr)) {
        std::fprintf(stderr, "%s %s: cannot read the template %s\n", program, command, path.c_str());
        return false;
    }
    // The call is declared with the web engine's entry type, whichever engine is loaded. Entry
    // must therefore be the type of the loaded engine: with the other one, every entry after the
    // first would be read at a wrong offset.
    const auto* entries = reinterpret_cast<const Entry*>(list);
    // Copies the entries before the engine's list is released. The count is 16 bits wide, so
    // content never holds more than 65535 entries.
    content->assign(entries, entries + count);
    std::free(list);
    return true;
}

// What trim needs beyond the profile, range, language and session settings of a report run. Being
// derived, it can be passed where ReadTemplateContent and ReportRunSession take the base options.
struct TrimOptions : RangeRunOptions {
    std::string templateName;
    std::string output;
    bool stream = false;
};

bool ReadTrimOptions(const std::vector<std::string>& args, TrimOptions* options) {
    CommandLine line;
    // The first argument, the tool's own word, is skipped, so args must not be empty. GivesOnly
    // turns away options that belong to the other template tools.
    if (!ReadCheckedCommandLine(kTemplate, std::vector<std::string>(args.begin() + 1, args.end()), &line) ||
        !line.GivesOnly({"--app", "--data", "--template", "-o", "--tables", "--from", "--to", "--lang", "--stream"}))
        return false;
    options->stream = line.Has("--stream");
    options->templateName = line.Value("--template");
    options->output = line.Value("-o");
    // Both have no usable default, so leaving one out is a usage error.
    if (options->templateName.empty() || options->output.empty()) return false;
    // Sets the widest range before ReadRangeRunOptions looks at the command line. The end is
    // 4294967294 because ReadTimeValue refuses the next value, 0xFFFFFFFF.
    options->from = "0";
    options->to = "4294967294";
    return ReadRangeRunOptions(line, options);
}

}  // namespace

// Checks the name as text only and does not look at the disk. Both slashes count as separators, so
// the answer is the same for either way of writing a path.
bool TemplateNameInsideFolder(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    // Takes the name apart at each slash. "a/../b" gives "a", then the two characters from 2 to 4,
    // which are ".." and refuse the name. "..a" is a component of three characters and passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

int ReadTemplateContent(const char* command, const RangeRunOptions& options, const std::string& name,
                        const std::string& tables, std::vector<ContentListEntry>* content) {
    // Comes before the engine is loaded, so a name that is refused costs nothing and answers 2
    // rather than 1.
    if (!TemplateNameInsideFolder(name)) {
        std::fprintf(stderr, "quorvane %s: the template %s is not a name inside the template folder\n", command,
                     name.c_str());
        return 2;
    }
    // This engine object serves the reading of the list only; the entries outlive it because
    // ReadFolderSections copies them into content.
    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane %s: cannot use the %s engine: %s\n", command, kWebEngine,
                     engine.error().c_str());
        return 1;
    }
    // Must precede ReadFolderSections, since the template folder follows from the application
    // folder. The path is given its closing slash here; without --app the engine keeps its own
    // folder.
    if (!options.session.applicationFolder.empty()) {
        std::string folder = options.session.applicationFolder;
        if (folder.back() != '/') folder += '/';
        engine->ZAN_InitApplicationPath(folder.c_str());
    }
    if (!ReadFolderSections("quorvane", command, engine, name, content)) return 1;
    return IncludeNamedSections(command, name, tables, content);
}

// The shared marking behind the web and streaming forms. It rewrites every Include flag, so
// nothing of the flags the engine read from the template survives.
template <typename Entry>
int IncludeSections(const char* command, const std::string& templateName, const std::string& tables,
                    std::vector<Entry>* content) {
    bool all = strcasecmp(tables.c_str(), "all") == 0;
    // "all" leaves out the sections of joined user tables: a run whose
    // profile joins a user table renames that table's own element to them.
    for (Entry& entry : *content)
        entry.Include = all && SectionName(entry).find("Joinwell") == std::string::npos ? 1 : 0;
    // With a list instead of "all", every entry is now off and the loop below switches on the
    // named ones. A joined user table's section can be included that way, by naming it.
    if (all) return 0;
    for (const std::string& wanted : Names(tables)) {
        bool found = false;
        for (Entry& entry : *content) {
            // Goes on after a match, so if the template lists a section twice both entries are
            // included. Case does not matter.
            if (strcasecmp(SectionName(entry).c_str(), wanted.c_str()) != 0) continue;
            entry.Include = 1;
            found = true;
        }
        // Stops at the first unknown name. The sections named before it stay marked, so content is
        // not to be used after a 2.
        if (!found) {
            std::fprintf(stderr, "quorvane %s: the template %s has no section %s\n", command, templateName.c_str(),
                         wanted.c_str());
            return 2;
        }
    }
    return 0;
}

// Gives other commands a plain function for the web engine's entries, as the template above is
// defined in this source file only.
int IncludeNamedSections(const char* command, const std::string& templateName, const std::string& tables,
                         std::vector<ContentListEntry>* content) {
    return IncludeSections(command, templateName, tables, content);
}

// Unlike ReadTemplateContent it takes an engine that is already open, and leaves the application
// folder to the session the caller opened. The engine has to be the streaming one, to match
// StreamContentListEntry.
int ReadStreamTemplateContent(const char* command, const EngineLibrary& engine, const std::string& name,
                              const std::string& tables, std::vector<StreamContentListEntry>* content) {
    if (!TemplateNameInsideFolder(name)) {
        std::fprintf(stderr, "quorvane %s: the template %s is not a name inside the template folder\n", command,
                     name.c_str());
        return 2;
    }
    if (!ReadFolderSections("quorvane", command, engine, name, content)) return 1;
    return IncludeSections(command, name, tables, content);
}

// The caller owns the profile and releases it with AnalysisProfile_Free, as TemplateTrimStream
// does.
AnalysisProfile* ReadCommandProfile(const char* command, const EngineLibrary& engine, const std::string& profile,
                                    std::string* file) {
    // Selects the filesystem overloads that report errors here instead of throwing.
    std::error_code error;
    *file = profile;
    AnalysisProfile* read = nullptr;
    // A slash makes the text a path even if no such file exists. A bare name is a path only when a
    // regular file of that name is in the current folder, which then wins over the profile folder.
    if (file->find('/') != std::string::npos || std::filesystem::is_regular_file(*file, error)) {
        *file = std::filesystem::absolute(*file, error).string();
        read = ReadProfileAt(engine.exports(), file->c_str());
    } else {
        // Any dot counts as an extension: "site" becomes "site.wlp", or "site.slp" for the
        // streaming engine, while "site.old" is looked up as it stands.
        if (file->find('.') == std::string::npos) *file += engine.stream() ? ".slp" : ".wlp";
        read = engine->ZAN_GetSet(file->c_str());
    }
    if (!read) std::fprintf(stderr, "quorvane %s: cannot read the profile %s\n", command, profile.c_str());
    return read;
}

namespace {

// template trim --stream: the streaming engine's run set-up writes its own
// working template; the same trimming goes to OUT.
int TemplateTrimStream(const TrimOptions& options) {
    // Declared before the session that uses it, so it is destroyed after it.
    EngineLibrary engine(kStreamEngine);
    auto session = OpenSession("template trim", engine, options.session);
    if (!session) return 1;
    std::vector<StreamContentListEntry> content;
    // The session has to be open by now, because the list comes from the template folder the
    // engine is set to. A non-zero status is already the exit status, with its message printed.
    if (int status = ReadStreamTemplateContent("template trim", engine, options.templateName, options.tables, &content))
        return status;
    uint32_t from = 0, to = 0;
    // Checked before the profile is read, so this return has nothing to release. ParseUtcRange has
    // said what is wrong before the usage is shown.
    if (!ParseUtcRange("template trim", options.from, options.to, &from, &to)) return UsageError(kTemplate);
    std::string file;
    AnalysisProfile* profile = ReadCommandProfile("template trim", engine, options.profile, &file);
    if (!profile) return 1;
    // The count fits 16 bits because ReadFolderSections got it from a 16-bit count.
    ZanStreamRunContext* context =
        engine->ZAN_StreamRunContext_New(profile, file.c_str(), from, to, content.data(),
                                         static_cast<uint16_t>(content.size()), options.language.c_str(), nullptr);
    // Failures from here on are collected in status instead of returned, so that the context and
    // the profile are released on one path.
    int status = 0;
    if (!context) {
        std::fprintf(stderr, "quorvane template trim: the run could not be set up\n");
        status = 1;
    } else if (!engine->TrimSections(options.output.c_str(), engine->ZAN_StreamRunContext_Run(context),
                                     options.templateName.c_str())) {
        std::fprintf(stderr, "quorvane template trim: the trimmed template was not written\n");
        status = 1;
    }
    // The context was built from the profile, so it goes first.
    engine->ZAN_StreamRunContext_Free(context);
    engine->AnalysisProfile_Free(profile);
    if (status) return status;
    size_t kept = 0;
    // Counts the flags chosen through --tables; it does not look into the written file.
    for (const StreamContentListEntry& entry : content) kept += entry.Include ? 1 : 0;
    std::printf("wrote %s: %s trimmed to %zu of %zu sections\n", options.output.c_str(),
                options.templateName.c_str(), kept, content.size());
    return 0;
}

}  // namespace

// Needs --stream and exactly one file. It loads the engine without opening a session, so FILE is a
// path of its own and not a name in the template folder.
int TemplatePrescan(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kTemplate, std::vector<std::string>(args.begin() + 1, args.end()), &line) ||
        !line.GivesOnly({"--stream"}) || !line.Has("--stream") || line.arguments().size() != 1)
        return UsageError(kTemplate);
    EngineLibrary engine(kStreamEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane template: cannot use the %s engine: %s\n", kStreamEngine,
                     engine.error().c_str());
        return 1;
    }
    const std::string& path = line.arguments()[0];
    // The result stays in the engine as table states, which the loop below asks for one by one;
    // the pre-scan must therefore run first.
    engine->ZAN_PrescanTemplateTables(path.c_str());
    std::printf("template %s: tables the pre-scan marks used\n", path.c_str());
    unsigned used = 0;
    // The tables are numbered from 0, and the first number without a name ends the list.
    for (int32_t table = 0; engine->ZAN_GetStreamTableName(table); ++table) {
        ZanStreamTableState state{};
        // A table whose state cannot be had is passed over like one that is not used.
        if (!engine->ZAN_GetStreamTableState(table, &state) || !state.Enabled) continue;
        ++used;
        std::printf("  %2d  %-24s highest row %u\n", table, engine->ZAN_GetStreamTableName(table),
                    static_cast<unsigned>(state.HighestRow));
    }
    std::printf("%u of 66 tables used\n", used);
    return 0;
}

int TemplateTrim(const std::vector<std::string>& args) {
    TrimOptions options;
    // Set before the options are read, and so in force for both the web and the streaming run.
    options.session.installAppData = true;
    if (!ReadTrimOptions(args, &options)) return UsageError(kTemplate);
    if (options.stream) return TemplateTrimStream(options);
    ReportRunSession::Request request;
    // Tells the session to run with the content list given here, which the next step fills.
    request.ownContent = true;
    // Read before the report session opens, so a wrong template name or section ends the command
    // before a run is set up.
    if (int status = ReadTemplateContent("template trim", options, options.templateName, options.tables,
                                         &request.content))
        return status;
    ReportRunSession report("template trim", options);
    if (int status = report.Open(request)) return status;
    // Trims by the state of the run, so it has to follow a successful Open. The run belongs to
    // report, which is why nothing is released by hand here, unlike in TemplateTrimStream.
    if (!report.fn().TrimSections(options.output.c_str(), report.run(), options.templateName.c_str())) {
        std::fprintf(stderr, "quorvane template trim: the trimmed template was not written\n");
        return 1;
    }
    size_t kept = 0;
    for (const ContentListEntry& entry : request.content) kept += entry.Include ? 1 : 0;
    std::printf("wrote %s: %s trimmed to %zu of %zu sections\n", options.output.c_str(), options.templateName.c_str(),
                kept, request.content.size());
    return 0;
}

int TemplateLang(const std::vector<std::string>& args) {
    EngineSession::Options sessionOptions;
    sessionOptions.installAppData = true;
    sessionOptions.network = false;
    CommandLine line;
    if (!ReadCheckedCommandLine(kTemplate, std::vector<std::string>(args.begin() + 1, args.end()), &line) ||
        !line.GivesOnly({"--app", "--data", "--lang"}) || line.arguments().size() != 1 || line.Value("--lang").empty())
        return UsageError(kTemplate);
    ReadProfileOptions(line, &sessionOptions);
    const std::string language = line.Value("--lang");
    // The name becomes part of a file path, so separators are refused. This is stricter than
    // TemplateNameInsideFolder: ".." is refused anywhere, even in "a..b".
    if (language.find_first_of("/\\") != std::string::npos || language.find("..") != std::string::npos) {
        std::fprintf(stderr, "quorvane template lang: %s is not a language name\n", language.c_str());
        return 2;
    }
    const std::string& file = line.arguments()[0];
    EngineLibrary engine(kWebEngine);
    auto session = OpenSession("template lang", engine, sessionOptions);
    if (!session) return 1;
    char folder[260] = "";
    char languagePath[260] = "";
    // The arguments are joined directly, so "german" gives the template folder followed by
    // "german.rpl". snprintf cuts a path longer than 259 characters.
    std::snprintf(languagePath, sizeof languagePath, "%s%s.rpl", engine->ZAN_GetTemplatePath(folder),
                  language.c_str());
    // Loads the texts into the engine. ReplaceLanguageVar is given no language, only the file, so
    // it depends on this call having succeeded.
    if (!engine->fetchvar_ReadVarData(languagePath)) {
        std::fprintf(stderr, "quorvane template lang: no language file could be loaded\n");
        return 1;
    }
    if (!engine->ReplaceLanguageVar(file.c_str(), nullptr, nullptr)) {
        std::fprintf(stderr, "quorvane template lang: %s was not rewritten\n", file.c_str());
        return 1;
    }
    std::printf("wrote %s: language strings replaced from %s\n", file.c_str(), languagePath);
    return 0;
}

}  // namespace quorvane
