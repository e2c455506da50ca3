#include "host/ReportScript.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "host/ReportPage.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"
#include "platform/text/Ascii.h"
#include "zanthor/Network.h"
#include "zanthor/ReportToken.h"

namespace quorvane {
namespace {

const ReportScriptSetup* gSetup = nullptr;
// The whole text of the script's last failure (the engine keeps a cut copy).
std::string gFailure;

using qv::text::EndsWithNoCase;

// Removes an image that the page does not name, when it is one of the
// page's own: a file beside the page whose name begins with the page's name
// less its extension (the graphs of report.htm are report00.gif, ...). The
// image is named by its file name, or by its whole path.
void RemoveImageBeside(const std::string& page, const std::string& image) {
    std::string folder = qv::fs::FolderOf(page);
    size_t slash = image.find_last_of("/\\");
    std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
    if (slash != std::string::npos && qv::fs::FolderOf(qv::fs::ToSlashes(image)) != folder) return;
    std::string stem = page.substr(folder.size());
    stem = stem.substr(0, stem.rfind('.'));
    if (name.empty() || stem.empty() || name.compare(0, stem.size(), stem) != 0) return;
    ::unlink((folder + name).c_str());
}

// Removes the prepared template when the script ends.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

class Script {
public:
    Script(ZanReportRun* run, ZAN_GetSummaryFn getSummary, ZAN_TakeStatusFn takeStatus, ZAN_FileActionsFn fileActions)
        : run_(run), getSummary_(getSummary), takeStatus_(takeStatus), fileActions_(fileActions) {}

    int32_t Run(const char* definitionPath) {
        gFailure.clear();
        if (!gSetup || !gSetup->fn) return Fail("The report script has no engine to prepare its template with.");
        const EngineExports& fn = *gSetup->fn;
        ScriptReportDefinition definition;
        std::string error;
        if (!ReadScriptReportDefinition(definitionPath ? definitionPath : "", &definition, &error)) return Fail(error);
        size_t included = 0;
        for (const ReportDefinitionObject& object : definition.objects) included += object.include ? 1 : 0;
        takeStatus_(run_, 0, 0,
                    ("Report " + definition.description + ": " + std::to_string(included) + " objects").c_str(), 0);

        // The template trimmed to the run's content list, its language
        // strings replaced, in a temporary file beside the page.
        std::string page = qv::fs::ResolvePath(definition.saveReportAs);
        TemporaryFile prepared{page + ".template." + std::to_string(::getpid())};
        const std::string& name = gSetup->templateName;
        if (!fn.TrimSections(prepared.path.c_str(), run_, name.c_str()))
            return Fail("The template " + name + " could not be prepared for the report (" + prepared.path + ").");
        if (!fn.ReplaceLanguageVar(prepared.path.c_str(), run_, nullptr))
            return Fail("The language texts of the template " + name + " could not be put in.");
        std::string text;
        if (!qv::fs::ReadFile(prepared.path, &text))
            return Fail("Cannot read the prepared template " + prepared.path + ": " + std::strerror(errno) + ".");

        ReportPageOptions options;
        options.hideBlankChapters = definition.hideBlankChapters;
        options.answer = [this](const ReportTokenCall& call) {
            char status[64] = "";
            const char* answer =
                getSummary_(run_, call.word.c_str(), call.index, call.count, call.parameters.c_str(), status);
            return std::string(answer ? answer : "");
        };
        options.progress = [this](int done, int total, const std::string& section) {
            std::string line = "Section " + std::to_string(done) + " of " + std::to_string(total) + ": " + section;
            return takeStatus_(run_, done, total, line.c_str(), 0) != 0;
        };
        ReportPage rendered = RenderReportPage(text, options);
        // Stopped: the engine keeps the reason (or none, when the user
        // cancelled).
        if (rendered.stopped) return 1;

        // A graph drawn for a section that was then removed (its table held
        // nothing) is named by no page: it does not stay beside it.
        for (const std::string& image : UnreferencedImages(rendered))
            RemoveImageBeside(page, image);
        std::string bytes = EndsWithNoCase(page, ".txt") ? HtmlToText(rendered.text) : std::move(rendered.text);
        if (!qv::fs::WriteFileAtomic(page, bytes))
            return Fail("Cannot write the report " + page + ": " + std::strerror(errno ? errno : EIO) + ".");
        fileActions_(run_, 1, page.c_str());
        takeStatus_(run_, rendered.sections, rendered.sections, ("Report written to " + page).c_str(), 0);
        return 0;
    }

private:
    int32_t Fail(const std::string& text) {
        gFailure = text;
        takeStatus_(run_, 0, 0, text.c_str(), 1);
        return 1;
    }

    ZanReportRun* run_;
    ZAN_GetSummaryFn getSummary_;
    ZAN_TakeStatusFn takeStatus_;
    ZAN_FileActionsFn fileActions_;
};

}  // namespace

ReportScriptScope::ReportScriptScope(const ReportScriptSetup& setup) : previous_(gSetup) {
    gSetup = &setup;
    gFailure.clear();
}
ReportScriptScope::~ReportScriptScope() { gSetup = previous_; }

bool ReadScriptReportDefinition(const std::string& path, ScriptReportDefinition* definition, std::string* error) {
    if (path.empty() || !qv::fs::Exists(path)) {
        *error = "The report definition " + (path.empty() ? std::string("(none)") : path) + " cannot be read.";
        return false;
    }
    // The definition is read once, as it stands: a report names hundreds of
    // objects, each by three keys.
    const bool read = qv::ini::ReadKept(path, [definition](const qv::ini::Document& doc) {
        const auto text = [&doc](std::string_view section, std::string_view key) {
            return std::string(doc.Get(section, key).value_or(""));
        };
        definition->saveReportAs = text("General", "savereportas");
        definition->reportFormat = text("General", "reportformat");
        definition->reportLanguage = text("General", "reportlanguage");
        definition->reportStyle = text("General", "reportstyle");
        definition->description = text("General", "description");
        const std::string hide = text("Content", "hideblankchapters");
        definition->hideBlankChapters = !hide.empty() && (hide[0] == 'Y' || hide[0] == 'y' || hide[0] == '1');
        const long objects = qv::ini::ParseInt(text("Content", "reportobjects"));
        for (long n = 1; n <= objects && n <= 4096; ++n) {
            const std::string section = "Object" + std::to_string(n);
            ReportDefinitionObject object;
            object.name = text(section, "Name");
            object.type = text(section, "type");
            const std::string include = text(section, "include");
            object.include = !include.empty() && (include[0] == 'Y' || include[0] == 'y');
            definition->objects.push_back(std::move(object));
        }
    });
    if (!read || definition->saveReportAs.empty()) {
        *error = "The report definition " + path + " names no output file (savereportas).";
        return false;
    }
    return true;
}

std::string ReportFailureText(const EngineExports& fn) {
    char kept[ZAN_SUMMARY_ERROR_SIZE] = "";
    fn.ZAN_GetSummaryErrMsg(kept);
    if (kept[0] && gFailure.size() > std::strlen(kept) && gFailure.compare(0, std::strlen(kept), kept) == 0)
        return gFailure;
    return kept;
}

int32_t RunReportScript(const char*, const char*, const char*, const char*, const char* definitionPath,
                        ZanReportRun* run, void* getSummary, void* takeStatus, void* fileActions) {
    if (!getSummary || !takeStatus || !fileActions) return 1;
    Script script(run, reinterpret_cast<ZAN_GetSummaryFn>(getSummary), reinterpret_cast<ZAN_TakeStatusFn>(takeStatus),
                  reinterpret_cast<ZAN_FileActionsFn>(fileActions));
    // Called through the engine: nothing may leave as an exception.
    try {
        return script.Run(definitionPath);
    } catch (const std::exception& e) {
        reinterpret_cast<ZAN_TakeStatusFn>(takeStatus)(run, 0, 0, (std::string("The report script failed: ") + e.what()).c_str(), 1);
    } catch (...) {
        reinterpret_cast<ZAN_TakeStatusFn>(takeStatus)(run, 0, 0, "The report script failed.", 1);
    }
    return 1;
}

}  // namespace quorvane
