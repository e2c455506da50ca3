// quorvane graph PROFILE --token WORD --spec "[DESCRIPTION]" --out PATH: runs
// a report of the profile's logs as the host does (over --from/--to, the
// whole of its logs by default), then draws the graph a graph token asks
// for, from the table its word names, and prints the image's name. Several
// --token/--spec pairs draw several graphs of the same report, numbered in
// order beside the output: rep00.gif, rep01.gif, ...
//
//   --out PATH   the report's output path; the images are "<stem>NN.<type>"
//                in its folder (the type by the module INI [Report]
//                "Graph Type": gif, jpg; png for .doc and .xls outputs;
//                nothing is drawn for .txt outputs)
//
// The range, table and profile options are those of analyze; --rows
// defaults to 50, the most rows a graph shows.
//
// Exit status: 0 every graph drawn, 1 when the run or a graph failed (the
// reason on stderr), 2 for a usage error, 130 when interrupted.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "graph";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE --token WORD --spec DESCRIPTION [--token WORD --spec DESCRIPTION ...] "
    "--out PATH [--from TIME --to TIME] [--tables all|LIST] [--rows N] [--lang NAME]";

// The whole time a 32-bit time can name: the run reads what its logs hold.
constexpr const char* kEarliest = "0";
constexpr const char* kLatest = "4294967294";

struct Graph {
    std::string token;
    std::string spec;
};

struct Options : RangeRunOptions {
    std::vector<Graph> graphs;
    std::string out;
};

// Reads --token, --spec and --out and the range options. False when a
// --token lacks its --spec or a --spec has no --token before it.
bool ReadOptions(const std::vector<std::string>& args, Options* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line)) return false;
    bool pendingToken = false;
    for (const auto& [name, value] : line.given()) {
        if (name == "--token") {
            if (pendingToken) return false;
            options->graphs.push_back({value, ""});
            pendingToken = true;
        } else if (name == "--spec") {
            if (!pendingToken) return false;
            options->graphs.back().spec = value;
            pendingToken = false;
        }
    }
    options->out = line.Value("--out");
    if (pendingToken || options->graphs.empty() || options->out.empty()) return false;
    options->from = kEarliest;
    options->to = kLatest;
    options->rows = 50;
    return ReadRangeRunOptions(line, options);
}

int RunGraph(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    std::error_code error;
    std::filesystem::path out = std::filesystem::absolute(options.out, error);
    if (error) return UsageError(kName);
    std::filesystem::create_directories(out.parent_path(), error);

    ReportRunSession report(kName, options);
    ReportRunSession::Request request;
    request.outputPath = out.string();
    if (int status = report.Open(request)) return status;
    const EngineExports& fn = report.fn();
    fn.InitGSWLibrary(1, nullptr);
    if (int status = report.ReadRecords()) return status;
    if (!report.Counts()) return report.FailedRun();
    // No report engine: the summary ends the analysis (the tables sorted and
    // cut) and reads the graph settings for the output path.
    report.Summarize();
    if (report.interrupted()) return report.Interrupted("in the summary");

    int status = 0;
    for (const Graph& graph : options.graphs) {
        char name[4096];
        if (fn.ZAN_DrawRunGraph(report.run(), graph.token.c_str(), graph.spec.c_str(), name, sizeof name) == 1) {
            std::printf("%s\n", name);
            continue;
        }
        char why[1024] = "";
        fn.ZAN_GetSummaryErrMsg(why);
        std::fprintf(stderr, "quorvane %s: no graph for %s %s%s%s\n", kName, graph.token.c_str(), graph.spec.c_str(),
                     why[0] ? ": " : "", why);
        status = 1;
    }
    return status;
}

const std::vector<Option> kGraphOptions = {
    shared::kApp,
    shared::kData,
    {"--token", "WORD", "a graph token: the word names the table the graph is drawn from (repeated for several graphs, each followed by its --spec)"},
    {"--spec", "DESCRIPTION", "the graph description of the token before it, as a template writes it in brackets"},
    {"--out", "PATH", "the report's output path: the images are STEMNN.TYPE in its folder (gif or jpg by the module INI; png for .doc and .xls; none for .txt)"},
    shared::kFromWhole,
    shared::kTo,
    shared::kTables,
    {"--rows", "N", "rows drawn of each table (default 50, the most a graph shows; 0: every row)", nullptr, &CheckRowCount},
    shared::kLang};

QUORVANE_COMMAND("graph", kUsage,
                 "run a report of a profile's logs as the host does and draw the graphs that graph tokens ask for "
                 "beside its output path; prints each image's name",
                 RunGraph, kGraphOptions);

}  // namespace
}  // namespace quorvane
