/*
 * Writes the report page of a run through the host's report script. Preparing the request settles
 * the page's path, clears old images and leaves a hook that reads the template's sections later;
 * the write functions then run the summary or the realtime report. During the run the status
 * callback stores the page's path in a file-level variable, which is cleared before each run and
 * read afterwards to tell whether a page was made and to count its images.
 */
#include "host/AnalyzeReport.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/Command.h"
#include "host/ReportScript.h"
#include "host/TemplateToolCommands.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// An image of the page whose file name without extension is stem: stem
// followed by digits and an image extension.
bool IsReportImage(const std::string& name, const std::string& stem) {
    // With the stem "report", "report01.gif" and "report2.PNG" match. "report.gif" fails for lack
    // of digits, and "report2x.gif" fails because "x.gif" is left as the extension.
    if (name.compare(0, stem.size(), stem) != 0) return false;
    size_t i = stem.size();
    size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == digits) return false;
    std::string extension = name.substr(i);
    return strcasecmp(extension.c_str(), ".gif") == 0 || strcasecmp(extension.c_str(), ".jpg") == 0 ||
           strcasecmp(extension.c_str(), ".png") == 0;
}

// Fills content with the template's sections and then narrows it to those named by tables. Returns
// 0, 1 when the template cannot be read or has no sections, or the usage error's status when the
// names are not accepted.
int ReadSections(const char* command, ReportRunSession& session, const std::string& name, const std::string& tables,
                 std::vector<ContentListEntry>* content) {
    char folder[ZAN_REPORT_PATH_SIZE] = "";
    std::string path = std::string(session.fn().ZAN_GetTemplatePath(folder)) + name;
    uint16_t count = 0;
    ContentListEntry* list = nullptr;
    if (!session.fn().ZAN_ReadTemplateSectionList(path.c_str(), &count, &list, nullptr) || count == 0) {
        std::fprintf(stderr, "quorvane %s: cannot read the sections of the template %s\n", command, path.c_str());
        std::free(list);
        return 1;
    }
    // The entries are copied before the engine's array is released; the failure path above
    // releases it too, where a null list does no harm.
    content->assign(list, list + count);
    std::free(list);
    return IncludeNamedSections(command, name, tables, content) == 0 ? 0 : UsageError(command);
}

// The page the script handed over, and its progress on a terminal.
std::string gPage;
bool gShowProgress = false;
int32_t ReportStatus(int32_t kind, const char* text, int32_t) {
    // Kind 1 carries the page's path and is kept even when progress is off. Kind 0 is progress
    // text, redrawn over the same terminal line and cut to 70 characters.
    if (kind == 1 && text) gPage = text;
    if (kind == 0 && gShowProgress && text) std::fprintf(stderr, "\r\033[Kreport: %.70s", text);
    return 1;
}

}  // namespace

void ReportOutputOptions::Read(const CommandLine& line) { templateName = line.Value("--template", templateName); }

// The fallback is a static string, so the returned reference stays valid after the call; otherwise
// it refers to this object's own name.
const std::string& ReportOutputOptions::TemplateOrStandard() const {
    static const std::string standard = kStandardTemplate;
    return templateName.empty() ? standard : templateName;
}

bool PrepareReportRequest(const char* command, const std::string& dir, const std::string& templateName,
                          const std::string& tables, ReportRunSession::Request* request) {
    // Checked before anything touches the disk, so a refused name leaves no folder behind and
    // removes no images.
    if (!TemplateNameInsideFolder(templateName)) {
        std::fprintf(stderr, "quorvane %s: the template %s is not a name inside the template folder\n", command,
                     templateName.c_str());
        return false;
    }
    std::error_code error;
    // Made absolute so that the page's path does not depend on the working directory later on.
    fs::path target = fs::absolute(dir, error).lexically_normal();
    std::string extension = target.extension().string();
    bool isPage = false;
    for (const char* pageExtension : {".htm", ".html", ".doc", ".xls", ".txt"})
        isPage = isPage || strcasecmp(extension.c_str(), pageExtension) == 0;
    // "out/Sales.HTML" names the page itself, in the folder out; "out/r" is taken as a folder and
    // gives "out/r/report.htm". The extension alone decides, whatever already exists at that path.
    fs::path folder = isPage ? target.parent_path() : target;
    fs::path page = isPage ? target : folder / kReportPageName;
    if (!error) fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        std::fprintf(stderr, "quorvane %s: cannot make the report folder %s: %s\n", command, dir.c_str(),
                     error ? error.message().c_str() : "not a folder");
        return false;
    }
    // The images of an earlier report would pass for this one's.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && IsReportImage(entry.path().filename().string(), page.stem().string()))
            fs::remove(entry.path(), error);
    request->outputPath = page.string();
    // Runs later, with the session open, so the names are copied into it. The command is copied
    // only as a pointer, and its text must outlive the request.
    request->readContent = [command, templateName, tables](ReportRunSession& session,
                                                           std::vector<ContentListEntry>* content) {
        return ReadSections(command, session, templateName, tables, content);
    };
    return true;
}

namespace {

// Prints the page the script handed over with its image count; 0.
int PrintWrittenPage() {
    // The count covers what is in the folder now; it matches this run because PrepareReportRequest
    // removed the images with the same stem.
    const std::string& page = gPage;
    size_t images = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(page).parent_path(), error))
        if (IsReportImage(entry.path().filename().string(), fs::path(page).stem().string())) ++images;
    std::printf("report: %s (%zu image%s)\n", page.c_str(), images, images == 1 ? "" : "s");
    return 0;
}

}  // namespace

int WriteAnalyzeReport(ReportRunSession& report, const std::string& templateName) {
    ReportScriptSetup setup;
    setup.fn = &report.fn();
    setup.templateName = templateName;
    ReportScriptScope scope(setup);
    // A path left from an earlier run would otherwise be taken for this run's page.
    gPage.clear();
    // Progress uses control codes, so it is shown only when stderr is a terminal.
    gShowProgress = ::isatty(2);
    int32_t made = report.Summarize(&RunReportScript, &ReportStatus);
    // Wipes the progress line so that the messages below start on a clean one.
    if (gShowProgress) std::fprintf(stderr, "\r\033[K");
    // Comes before the result is looked at, so that an interrupt is not reported as a failed
    // report.
    if (report.interrupted()) return report.Interrupted("in the report");
    if (!made) {
        const std::string why = ReportFailureText(report.fn());
        std::fprintf(stderr, "quorvane analyze: no report was written: %s\n", why.empty() ? "cancelled" : why.c_str());
        return 1;
    }
    if (gPage.empty()) {
        // A characterization run: its page took the report's place.
        std::fprintf(stderr, "quorvane analyze: the characterization page took the place of the report\n");
        return 0;
    }
    return PrintWrittenPage();
}

int WriteRealtimeAnalyzeReport(ReportRunSession& report, const std::string& templateName,
                               const RealtimeOptions& realtime, uint32_t rows) {
    ReportScriptSetup setup;
    setup.fn = &report.fn();
    setup.templateName = templateName;
    ReportScriptScope scope(setup);
    gPage.clear();
    gShowProgress = ::isatty(2);
    int status = RunRealtimeReport(report, realtime, rows, &RunReportScript, &ReportStatus);
    if (gShowProgress) std::fprintf(stderr, "\r\033[K");
    // RunRealtimeReport has already printed the reason, so the status is passed on without another
    // message.
    if (status != 0) return status;
    // Unlike in WriteAnalyzeReport, success without a page counts as a failure here.
    if (gPage.empty()) {
        std::fprintf(stderr, "quorvane analyze: the realtime report wrote no page\n");
        return 1;
    }
    return PrintWrittenPage();
}

}  // namespace quorvane
