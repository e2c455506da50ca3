// quorvane wct: the report definition a report run writes for the host's
// report script, shown.
//
//   wct [--app DIR] [--data DIR] PROFILE --template NAME --out REPORT
//       [--tables all|LIST] [--style NAME] [--title TEXT] [--lang NAME]
//       [--from TIME --to TIME]
//
// The content list is the template NAME of the template folder with the
// sections of LIST included (names without "BeginSection"; default all);
// ZAN_Cre8Report makes the run with it, the output path REPORT (its
// extension gives the report format: .doc Word, .xls .txt .cma Excel,
// anything else HTML), the page style, title and language, and writes the
// report definition report_<process id>.wct in the data-files folder, its
// sections grouped by the chapters of chapters.txt there. The definition is
// printed (lines ending in LF) after a line naming its path; ZAN_CloseReport
// removes it when the command ends. Without --from and --to the whole of
// the logs is the range.
//
// Exit status: 0 shown; 1 when the engine, the profile, its logs or the run
// cannot be used (also without chapters.txt); 2 usage error, a template
// name outside the template folder, or a section the template lacks.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/TemplateToolCommands.h"
#include "host/SharedOptions.h"
#include "platform/fs/Path.h"

namespace quorvane {
namespace {

constexpr const char* kName = "wct";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE --template NAME --out REPORT [--tables all|LIST] [--style NAME] "
    "[--title TEXT] [--lang NAME] [--from TIME --to TIME]";

struct Options : RangeRunOptions {
    std::string templateName;
    std::string output;
    std::string style;
    std::string title;
};

bool ReadOptions(const std::vector<std::string>& args, Options* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line)) return false;
    options->templateName = line.Value("--template");
    options->output = line.Value("--out");
    options->style = line.Value("--style");
    options->title = line.Value("--title");
    if (options->templateName.empty() || options->output.empty()) return false;
    options->from = "0";
    options->to = "4294967294";
    return ReadRangeRunOptions(line, options);
}

int RunWct(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    ReportRunSession::Request request;
    request.ownContent = true;
    request.outputPath = options.output;
    request.styleName = options.style;
    request.title = options.title;
    if (int status = ReadTemplateContent(kName, options, options.templateName, options.tables, &request.content))
        return status;
    ReportRunSession report(kName, options);
    if (int status = report.Open(request)) return status;

    char path[WCT_PATH_SIZE] = "";
    report.fn().wct_GetWctFilePath(path);
    std::string text;
    if (!qv::fs::ReadFile(path, &text)) {
        std::fprintf(stderr, "quorvane wct: the run wrote no report definition %s\n", path);
        return 1;
    }
    std::printf("report definition %s:\n", path);
    for (char c : text)
        if (c != '\r') std::putchar(c);
    return 0;
}

const std::vector<Option> kWctOptions = {
    shared::kApp,
    shared::kData,
    shared::kTemplate,
    {"--out", "REPORT", "the report's output path; its extension gives the format (.doc Word, .xls .txt .cma Excel, else HTML)"},
    shared::kTables,
    shared::kStyle,
    {"--title", "TEXT", "the report's title"},
    shared::kLang,
    shared::kFromWhole,
    shared::kTo};

QUORVANE_COMMAND("wct", kUsage,
                 "print the report definition (chapters, graphs, tables, format) a report run of a profile writes",
                 RunWct, kWctOptions);

}  // namespace
}  // namespace quorvane
