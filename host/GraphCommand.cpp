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
// With --stream the streaming-media engine runs a stream profile ("slp"),
// and each graph is asked as its report writer asks a template's graph
// cell: the token WORD followed by the description in its brackets
// (TopHoursGraph[BARS=50,{Hits by hour},3D,Timeline{Hour},Hits{Hits},
// 0-23:Total]), a section's name followed by "Graph". The description is
// the whole of the graph: the graph type, 3-D look and last row that the
// template's own section gives in a report do not apply. The images are
// named as above; a graph the engine draws nothing for (no rows, a
// description that does not parse, a picture that could not be made) is a
// failure.
//
// Exit status: 0 every graph drawn, 1 when the run or a graph failed (the
// reason on stderr), 2 for a usage error, 130 when interrupted.
#include <cstdio>
#include <strings.h>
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
    "--out PATH [--from TIME --to TIME] [--tables all|LIST] [--rows N] [--lang NAME] [--stream]";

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
    bool stream = false;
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
    options->stream = line.Has("--stream");
    return ReadRangeRunOptions(line, options);
}

// The description as it stands in a template: in its brackets.
std::string Bracketed(const std::string& spec) {
    std::string text = spec;
    if (text.empty() || text.front() != '[') text.insert(text.begin(), '[');
    if (text.back() != ']') text += ']';
    return text;
}

// The streaming-media engine's run: made, read and ended for the report,
// then each graph cell asked of it.
int RunStreamGraphs(const Options& options, const std::string& out) {
    ReportRunSession report(kName, options);
    ReportRunSession::Request request;
    request.stream = true;
    request.outputPath = out;
    if (int status = report.Open(request)) return status;
    if (int status = report.ReadRecords()) return status;
    const EngineExports& fn = report.fn();
    ZanReportRun* run = report.run();
    if (!fn.ZAN_StreamRun_Finish(run)) return report.FailedRun();
    // The sections of the graphs asked leave the content list, whose entries
    // would give their graphs the template's type, look and last row.
    for (const Graph& graph : options.graphs) {
        std::string section = graph.token;
        if (section.size() > 5 && strcasecmp(section.c_str() + section.size() - 5, "Graph") == 0)
            section.resize(section.size() - 5);
        section += "BeginSection";
        for (StreamContentListEntry& entry : report.streamContent())
            if (strncasecmp(entry.ElementName, section.c_str(), sizeof entry.ElementName) == 0)
                entry.ElementName[0] = '\0';
    }
    std::vector<char> value(ZAN_STREAM_TOKEN_VALUE_SIZE);
    int status = 0;
    for (const Graph& graph : options.graphs) {
        std::string token = graph.token + Bracketed(graph.spec);
        int32_t marker = 0;
        fn.ZAN_StreamRun_GetTokenValue(run, token.c_str(), value.data(), static_cast<uint32_t>(value.size()), &marker);
        if (value[0] && !marker) {
            std::printf("%s\n", value.data());
            continue;
        }
        char why[ZAN_SUMMARY_ERROR_SIZE] = "";
        fn.ZAN_GetSummaryErrMsg(why);
        std::fprintf(stderr, "quorvane %s: no graph for %s%s%s\n", kName, token.c_str(), why[0] ? ": " : "", why);
        status = 1;
    }
    return status;
}

int RunGraph(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    std::error_code error;
    std::filesystem::path out = std::filesystem::absolute(options.out, error);
    if (error) return UsageError(kName);
    std::filesystem::create_directories(out.parent_path(), error);
    if (options.stream) return RunStreamGraphs(options, out.string());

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
    shared::kLang,
    {"--stream", nullptr, "run the streaming-media engine over a stream profile (\"slp\") and draw each graph as its report writer draws a template's graph cell WORD[DESCRIPTION]"}};

QUORVANE_COMMAND("graph", kUsage,
                 "run a report of a profile's logs as the host does and draw the graphs that graph tokens ask for "
                 "beside its output path; prints each image's name",
                 RunGraph, kGraphOptions);

}  // namespace
}  // namespace quorvane
