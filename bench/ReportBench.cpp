// bench_report: the standard report of a generated log, the whole way a user
// takes it: from the log's lines to the finished page and its graphs.
//
//   bench_report [LINES] [--visitors] [--log PATH] [--keep]
//   bench_report [LINES] [--visitors] --instructions
//   bench_report [LINES] --queries [--instructions]
//   bench_report [LINES] --stream [--instructions] [--keep]
//   bench_report [LINES] --stream-w3c realistic|new-clients [--instructions] [--keep]
//   bench_report --time PROGRAM [ARG...]
//
// Writes the combined log of bench/BenchLog.h (LINES lines, default
// 1,000,000; to PATH with --log, where it is kept), then runs the built
// quorvane program on it, each run a process of its own, timed from its
// start to its exit, with its peak memory (the child's maximum resident
// set):
//   1. analyze LOG --totals: makes the profile of the log (the first run of
//      a user: the log scanned for its times), reads and counts the lines
//      into every table and ends the analysis (the tables sorted and cut),
//      without a report;
//   2. the same with the profile reused (its time cache answers the scan),
//      counting the tables the standard template shows: the analysis alone;
//   3. analyze LOG --out DIR: the same analysis and the standard report,
//      the page and its graphs written into DIR.
// Prints the lines per second of 3 (the whole run) and of 2, the time the
// report adds (3 less 2: the tokens and the graphs), the peak memory of
// each run, and the page's size and its images. The exit status is 2 when
// a run failed or wrote no page. With --keep the scratch folder (the log,
// the application folder, the page) is left, and its path said.
//
// --visitors writes the month of returning visitors of bench/BenchLog.h
// (VisitorLog: visitors drawn from a population, pages with their images,
// agents and referrers of a real site) instead, for the runs above and for
// --instructions.
//
// --time runs any program the same way and prints its seconds, CPU time
// and peak memory.
//
// --instructions counts instructions instead (under valgrind's callgrind,
// so the figures do not depend on the machine's load): the whole run to the
// report (3 above) and its parts, each at LINES lines (default 100,000) and
// at a quarter of them, so that each part splits into a cost per report
// (fixed) and a cost per line:
//   reading   `quorvane parse --quiet LOG`: reading and parsing the lines;
//   accounting  run 2 less reading: classifying and counting into the tables;
//   report    run 3 less run 2: the page's tokens and its graphs.
// For one function's share, run a printed command under
//   valgrind --tool=callgrind
// and read the output with callgrind_annotate.
//
// --queries measures the query analysis (bench/BenchQueries.h): a log whose
// every URL carries a query string is analysed (the analysis alone, 2
// above) twice, once in an application folder without query profiles and
// once in one with twenty (ten of one parameter, ten of two, two of them
// patterns, a map file for one parameter): wall time and peak memory of
// each, or with --instructions the instructions per line of each (callgrind,
// at LINES and a quarter of them) and what the profiles add.
//
// --stream measures the streaming-media engine's whole road: a log of the
// generator's standard mix (examples/make-stream-logs: half Windows Media
// W3C lines, half RealServer lines, each with the web pages of the same
// clients), two servers of one stream profile, run as
// `quorvane analyze PROFILE --stream --from ... --to ... --totals --tables all`
// (read, parse, reorder, filter, analyse, close the visits, sort; no DNS),
// and the same run to the standard stream report,
// `quorvane analyze PROFILE --stream ... --out DIR --style Stream` (the
// shipped template.var, every section with its graphs, in the shipped stream
// style: frames, the table of contents, a file per chapter), beside the web
// engine's analysis alone (2 above) and its whole run to the standard report
// (3 above) of a combined log of as many lines. The application folder is
// filled from the source tree's appdata/, so the reports use the template
// and styles as shipped. Prints the wall time, lines per second and peak
// memory of each run, what each report adds and the files it wrote; with
// --instructions the instructions of each engine's runs at LINES and a
// quarter of them, split as above into reading (`quorvane parse --quiet
// [--stream]` of the logs), accounting, report and the whole run, each a
// cost per line and a fixed cost. With --keep the scratch folder (logs,
// application folder, both reports) is left, and its path said.
//
// --stream-w3c measures the streaming-media engine on one media server's
// W3C log, a profile of one server, beside the web engine on a web log of
// as many lines whose clients come and go alike:
//   realistic    the generator's full field list (examples/make-stream-logs
//                --fields full: the player, its codecs, packets and buffering
//                of every stream) from 5,000 clients that return through the
//                day, beside the month of returning visitors (--visitors);
//   new-clients  the twenty fields of bench/BenchStreamLog.h, every line from
//                a client of its own (each a visitor row and a TopUsers row),
//                beside the standard web log (a new client on nearly every
//                line).
// The stream run is `quorvane analyze PROFILE --stream --from ... --to ...
// --totals --tables all`, the web run the analysis alone (2 above). Prints
// each run's wall time, CPU time and peak memory and the peak memory per
// line; with --instructions each run's instructions per line and fixed
// (callgrind, at LINES and a quarter of them) and the stream engine's share
// of the web engine's.
//
// --commerce measures the commerce analysis with them (bench/BenchCommerce.h):
// the query log's analysis alone without any custom analysis, with the
// twenty query profiles, with them and commerce settings of thirty products
// (three levels of four wildcard rules each, the URL prefilter on), and the
// same with one regular-expression rule more (the prefilter off): wall time
// and peak memory of each, and with --instructions the instructions per
// line of each and what each adds to the run without them. It then writes
// the standard report of the shop, whose commerce chapter shows the
// campaigns and products: the report's own cost (its run less the analysis
// alone), in wall time and, with --instructions, split into a part per line
// and a fixed part. With --keep the scratch folder (the logs, the four
// application folders) is left, and its path said.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchCommerce.h"
#include "bench/BenchLog.h"
#include "bench/BenchQueries.h"
#include "bench/BenchStreamLog.h"

namespace {

namespace fs = std::filesystem;

// With --keep the scratch folder is left and its path said; else it goes.
void KeepOrRemove(const fs::path& folder, bool keep) {
    if (keep) {
        std::printf("kept: %s\n", folder.c_str());
        return;
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

// The log the runs read: the standard benchmark log (a new client on nearly
// every line), or with --visitors the month of returning visitors.
bool gVisitors = false;

bool WriteChosenLog(const std::string& path, long lines) {
    return gVisitors ? WriteVisitorLog(path, lines) : WriteBenchLog(path, lines);
}

struct Measure {
    int status = -1;       // exit status, -1 when it did not exit
    double seconds = 0;    // wall time from start to exit
    double cpuSeconds = 0; // the child's user and system time
    long peakKB = 0;       // the child's maximum resident set
};

// Runs argv with its standard output to outPath (or /dev/null) and standard
// error left as it is.
Measure RunTimed(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null",
                 const std::string& errPath = "") {
    Measure m;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) return m;
    if (pid == 0) {
        if (FILE* out = std::freopen(outPath.c_str(), "w", stdout); !out) ::_exit(126);
        if (!errPath.empty())
            if (FILE* err = std::freopen(errPath.c_str(), "w", stderr); !err) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKB = usage.ru_maxrss;
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) m.status = WEXITSTATUS(status);
    return m;
}

// The report tables the standard template shows ("%%NAMEBeginSection..."),
// those the engine knows (in `quorvane tables`), joined by commas.
std::string TemplateTables(const fs::path& folder) {
    std::string known, text, list;
    std::string listing = (folder / "tables.txt").string();
    if (RunTimed({QV_QUORVANE, "tables"}, listing).status != 0) return {};
    if (FILE* in = std::fopen(listing.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) known.append(buffer, n);
        std::fclose(in);
    }
    if (FILE* in = std::fopen(QV_SOURCE_DIR "/appdata/qvm_log/template/standard.rpl", "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
    }
    const std::string end = "BeginSection";
    for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1)) {
        size_t start = text.rfind("%%", at);
        if (start == std::string::npos) continue;
        std::string name = text.substr(start + 2, at - start - 2);
        if (known.find(" " + name + " ") == std::string::npos || (","+ list + ",").find("," + name + ",") != std::string::npos)
            continue;
        list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

std::string CommandText(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

int TimeProgram(int argc, char** argv) {
    std::vector<std::string> command(argv + 2, argv + argc);
    Measure m = RunTimed(command);
    std::printf("seconds: %.3f\nCPU seconds: %.3f\npeak memory: %ld KB\nexit status: %d\n", m.seconds,
                m.cpuSeconds, m.peakKB, m.status);
    return m.status == 0 ? 0 : 2;
}

void Show(const char* what, const Measure& m, long lines) {
    std::printf("%-34s %7.3f s  %10.0f lines per second  CPU %7.3f s  peak %6ld KB%s\n", what, m.seconds,
                static_cast<double>(lines) / m.seconds, m.cpuSeconds, m.peakKB, m.status == 0 ? "" : "  FAILED");
}

// The instructions callgrind counts for argv (its "Collected" total), or -1
// when the run failed.
double Instructions(const std::vector<std::string>& argv, const fs::path& folder) {
    std::vector<std::string> run{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    run.insert(run.end(), argv.begin(), argv.end());
    std::string err = (folder / "callgrind.txt").string();
    if (RunTimed(run, "/dev/null", err).status != 0) return -1;
    std::string text;
    if (FILE* in = std::fopen(err.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
    }
    size_t at = text.find("Collected :");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 11);
}

// The runs of one log for --instructions: reading, the analysis alone and
// the whole run, each the instructions of the whole process.
struct Counts {
    double reading = -1, analysis = -1, whole = -1;
    bool Ok() const { return reading > 0 && analysis > 0 && whole > 0; }
};

Counts CountRuns(const fs::path& folder, long lines) {
    Counts counts;
    std::string log = (folder / ("access-" + std::to_string(lines) + ".log")).string();
    if (!WriteChosenLog(log, lines)) return counts;
    std::vector<std::string> base{QV_QUORVANE, "analyze", "--app", (folder / "app").string(),
                                  "--data", (folder / "data").string(), log};
    std::vector<std::string> first = base, totals = base, report = base;
    first.push_back("--totals");
    totals.push_back("--totals");
    if (std::string tables = TemplateTables(folder); !tables.empty()) totals.insert(totals.end(), {"--tables", tables});
    report.insert(report.end(), {"--out", (folder / "page").string()});
    if (RunTimed(first).status != 0) return counts;  // the profile made and its time cache filled
    counts.reading = Instructions({QV_QUORVANE, "parse", "--quiet", log}, folder);
    counts.analysis = Instructions(totals, folder);
    counts.whole = Instructions(report, folder);
    std::printf("%ld lines: reading %.0f, analysis %.0f, whole run %.0f instructions\n", lines, counts.reading,
                counts.analysis, counts.whole);
    std::printf("  whole run: %s\n", CommandText(report).c_str());
    std::fflush(stdout);
    return counts;
}

int CountInstructions(long lines) {
    fs::path folder = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app");
    fs::create_directories(folder / "data");
    ::setenv("TZ", "UTC", 1);
    long small = std::max(2L, lines / 4);
    Counts a = CountRuns(folder, small);
    Counts b = CountRuns(folder, lines);
    std::error_code error;
    fs::remove_all(folder, error);
    if (!a.Ok() || !b.Ok()) {
        std::fprintf(stderr, "bench_report: a run under callgrind failed (is valgrind installed?)\n");
        return 2;
    }
    auto show = [&](const char* what, double atSmall, double atLines) {
        double perLine = (atLines - atSmall) / static_cast<double>(lines - small);
        double fixed = atLines - perLine * static_cast<double>(lines);
        std::printf("%-12s %10.0f per line  %8.1f M fixed  %10.0f per line of %ld in all\n", what, perLine,
                    fixed / 1e6, atLines / static_cast<double>(lines), lines);
    };
    std::printf("instructions (callgrind, whole process):\n");
    show("reading", a.reading, b.reading);
    show("accounting", a.analysis - a.reading, b.analysis - b.reading);
    show("report", a.whole - a.analysis, b.whole - b.analysis);
    show("whole run", a.whole, b.whole);
    return 0;
}

// The analysis alone of the query log in an application folder without and
// one with the query profiles.
int CompareQueries(long lines, bool instructions) {
    fs::path folder = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    for (const char* app : {"plain", "queries"}) fs::create_directories(folder / app / "app");
    fs::create_directories(folder / "data");
    ::setenv("TZ", "UTC", 1);
    if (!WriteBenchQueryProfiles((folder / "queries" / "app").string())) {
        std::fprintf(stderr, "bench_report: cannot write the query profiles\n");
        return 1;
    }
    auto command = [&](const char* app, const std::string& log) {
        std::vector<std::string> argv{QV_QUORVANE, "analyze", "--app", (folder / app / "app").string(),
                                      "--data", (folder / "data").string(), log, "--totals"};
        if (std::string tables = TemplateTables(folder); !tables.empty()) argv.insert(argv.end(), {"--tables", tables});
        return argv;
    };
    auto logOf = [&](long n) {
        std::string log = (folder / ("query-" + std::to_string(n) + ".log")).string();
        return WriteBenchQueryLog(log, n) ? log : std::string();
    };
    int status = 0;
    if (!instructions) {
        std::string log = logOf(lines);
        if (log.empty()) return 1;
        Measure m[2];
        const char* apps[2] = {"plain", "queries"};
        for (int k = 0; k < 2; ++k) {
            RunTimed(command(apps[k], log));  // the profile of the log made, its times scanned
            m[k] = RunTimed(command(apps[k], log));
            if (m[k].status != 0) status = 2;
        }
        std::printf("query log: %ld lines, every URL with a query\n", lines);
        Show("analysis, no query profiles:", m[0], lines);
        Show("analysis, 20 query profiles:", m[1], lines);
        std::printf("the profiles add %.1f%% wall time, %ld KB peak memory\n",
                    100.0 * (m[1].seconds - m[0].seconds) / m[0].seconds, m[1].peakKB - m[0].peakKB);
        std::printf("analysis run: %s\n", CommandText(command("queries", log)).c_str());
    } else {
        long small = std::max(2L, lines / 4);
        double counts[2][2] = {{-1, -1}, {-1, -1}};  // [profiles][small, lines]
        long sizes[2] = {small, lines};
        for (int n = 0; n < 2; ++n) {
            std::string log = logOf(sizes[n]);
            if (log.empty()) return 1;
            for (int k = 0; k < 2; ++k) {
                const char* app = k ? "queries" : "plain";
                RunTimed(command(app, log));
                counts[k][n] = Instructions(command(app, log), folder);
                if (counts[k][n] < 0) status = 2;
            }
        }
        if (status == 0) {
            double perLine[2];
            for (int k = 0; k < 2; ++k) perLine[k] = (counts[k][1] - counts[k][0]) / static_cast<double>(lines - small);
            std::printf("instructions of the analysis alone (callgrind, whole process), query log:\n");
            std::printf("%-24s %10.0f per line  %8.1f M fixed\n", "no query profiles", perLine[0],
                        (counts[0][1] - perLine[0] * static_cast<double>(lines)) / 1e6);
            std::printf("%-24s %10.0f per line  %8.1f M fixed\n", "20 query profiles", perLine[1],
                        (counts[1][1] - perLine[1] * static_cast<double>(lines)) / 1e6);
            std::printf("the profiles add %.1f%% per line (budget of the custom and commerce analyses: 20%%)\n",
                        100.0 * (perLine[1] - perLine[0]) / perLine[0]);
        } else {
            std::fprintf(stderr, "bench_report: a run under callgrind failed (is valgrind installed?)\n");
        }
    }
    std::error_code error;
    fs::remove_all(folder, error);
    return status;
}

// The analysis alone of the query log: without custom analyses, with the
// query profiles, with them and the commerce settings, and with a
// regular-expression rule among those.
int CompareCommerce(long lines, bool instructions, bool keep) {
    fs::path folder = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    struct App {
        const char* name;
        const char* what;
        bool queries, commerce, regularExpression;
    };
    const App apps[] = {
        {"plain", "no custom analyses", false, false, false},
        {"queries", "20 query profiles", true, false, false},
        {"commerce", "queries + commerce", true, true, false},
        {"regex", "... + 1 regular expr.", true, true, true},
    };
    constexpr int kApps = 4;
    fs::create_directories(folder / "data");
    ::setenv("TZ", "UTC", 1);
    for (const App& app : apps) {
        const std::string dir = (folder / app.name / "app").string();
        fs::create_directories(dir);
        if ((app.queries && !WriteBenchQueryProfiles(dir)) ||
            (app.commerce && !WriteBenchCommerceSettings(dir, app.regularExpression))) {
            std::fprintf(stderr, "bench_report: cannot write the settings of %s\n", app.name);
            return 1;
        }
    }
    auto command = [&](const App& app, const std::string& log) {
        std::vector<std::string> argv{QV_QUORVANE, "analyze", "--app", (folder / app.name / "app").string(),
                                      "--data", (folder / "data").string(), log, "--totals"};
        if (std::string tables = TemplateTables(folder); !tables.empty()) argv.insert(argv.end(), {"--tables", tables});
        return argv;
    };
    // The first run makes the profile of the log; it then includes every
    // campaign and product.
    auto prepare = [&](const App& app, const std::string& log) {
        RunTimed(command(app, log));
        return !app.commerce || IncludeBenchCommerce((folder / app.name / "app").string());
    };
    auto logOf = [&](long n) {
        std::string log = (folder / ("query-" + std::to_string(n) + ".log")).string();
        return WriteBenchQueryLog(log, n) ? log : std::string();
    };
    int status = 0;
    std::string log = logOf(lines);
    if (log.empty()) return 1;
    Measure m[kApps];
    for (int k = 0; k < kApps; ++k) {
        if (!prepare(apps[k], log)) status = 2;
        m[k] = RunTimed(command(apps[k], log));
        if (m[k].status != 0) status = 2;
    }
    std::printf("query log: %ld lines, every URL with a query\n", lines);
    for (int k = 0; k < kApps; ++k) {
        const std::string what = std::string("analysis, ") + apps[k].what + ":";
        Show(what.c_str(), m[k], lines);
    }
    std::printf("analysis run: %s\n", CommandText(command(apps[2], log)).c_str());
    // The standard report of the shop, with its commerce chapter: the run
    // to the page less the analysis alone is the report's own cost.
    const App& shop = apps[2];
    auto reportCommand = [&](const std::string& of) {
        std::vector<std::string> argv{QV_QUORVANE, "analyze", "--app", (folder / shop.name / "app").string(),
                                      "--data", (folder / "data").string(), of, "--out", (folder / "page").string()};
        return argv;
    };
    const Measure report = RunTimed(reportCommand(log));
    if (report.status != 0 || !fs::is_regular_file(folder / "page" / "report.htm")) status = 2;
    Show("report with commerce:", report, lines);
    std::printf("the report adds (tokens, graphs, commerce chapter): %.3f s\nreport run: %s\n",
                report.seconds - m[2].seconds, CommandText(reportCommand(log)).c_str());
    if (instructions && status == 0) {
        long small = std::max(2L, lines / 4);
        std::string smallLog = logOf(small);
        if (smallLog.empty()) return 1;
        double perLine[kApps] = {}, fixed[kApps] = {};
        double analysisAt[2] = {}, reportAt[2] = {};  // the shop's runs at small and at lines
        for (int k = 0; k < kApps && status == 0; ++k) {
            if (!prepare(apps[k], smallLog)) status = 2;
            const double a = Instructions(command(apps[k], smallLog), folder);
            const double b = Instructions(command(apps[k], log), folder);
            if (a < 0 || b < 0) status = 2;
            perLine[k] = (b - a) / static_cast<double>(lines - small);
            fixed[k] = b - perLine[k] * static_cast<double>(lines);
            if (&apps[k] == &shop) {
                analysisAt[0] = a, analysisAt[1] = b;
                reportAt[0] = Instructions(reportCommand(smallLog), folder);
                reportAt[1] = Instructions(reportCommand(log), folder);
                if (reportAt[0] < 0 || reportAt[1] < 0) status = 2;
            }
        }
        if (status == 0) {
            std::printf("instructions of the analysis alone (callgrind, whole process), query log:\n");
            for (int k = 0; k < kApps; ++k)
                std::printf("%-24s %10.0f per line  %8.1f M fixed  %+6.1f%% per line over no custom analyses\n",
                            apps[k].what, perLine[k], fixed[k] / 1e6, 100.0 * (perLine[k] - perLine[0]) / perLine[0]);
            std::printf("budget of the custom and commerce analyses together: +20%% per line\n");
            const double own[2] = {reportAt[0] - analysisAt[0], reportAt[1] - analysisAt[1]};
            const double ownPerLine = (own[1] - own[0]) / static_cast<double>(lines - small);
            std::printf("the report's own cost with commerce (report run less analysis alone): %.1f M at %ld lines, "
                        "%.1f M at %ld: %.0f per line, %.1f M fixed\n",
                        own[0] / 1e6, small, own[1] / 1e6, lines, ownPerLine,
                        (own[1] - ownPerLine * static_cast<double>(lines)) / 1e6);
        } else {
            std::fprintf(stderr, "bench_report: a run under callgrind failed (is valgrind installed?)\n");
        }
    }
    KeepOrRemove(folder, keep);
    return status;
}

// Writes the stream logs of the standard mix (half W3C, half RealServer
// lines) and the profile that reads them as two servers; the profile's
// name, or empty when the generator failed.
std::string WriteStreamBench(const fs::path& folder, long lines) {
    const std::string tag = std::to_string(lines);
    const std::string w3c = (folder / ("media-" + tag + ".log")).string();
    const std::string real = (folder / ("real-" + tag + ".log")).string();
    const std::string generator = QV_SOURCE_DIR "/examples/make-stream-logs";
    const long half = lines / 2;
    if (RunTimed({generator, "--kind", "w3c", "--fields", "twenty", "--lines", std::to_string(half), w3c}).status != 0 ||
        RunTimed({generator, "--kind", "tail", "--lines", std::to_string(lines - half), "--seed", "2", real}).status != 0)
        return {};
    // The streaming-media engine keeps its profiles in the data folder.
    const fs::path profiles = folder / "data";
    fs::create_directories(profiles);
    const std::string name = "1" + std::string(7 - std::min<size_t>(7, tag.size()), '0') + tag.substr(0, 7);
    FILE* out = std::fopen((profiles / (name + ".slp")).c_str(), "wb");
    if (!out) return {};
    std::fprintf(out,
                 "[Profile]\r\nVersion=5\r\nDescription=Stream bench\r\nHomePageBaseDir=http://media.example/\r\n"
                 "HomePageDefaults=index.html\r\nIsServerCluster=1\r\nServerName=wms\r\nLogFilePath=%s\r\n"
                 "ServerName2=real\r\nLogFilePath2=%s\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n",
                 w3c.c_str(), real.c_str());
    std::fclose(out);
    return name;
}

// The pages and the pictures of a report's folder.
struct ReportFiles {
    bool page = false;  // report.htm, the page the user asked for, is there
    int pages = 0, images = 0;
    uintmax_t pageBytes = 0, imageBytes = 0;
};

ReportFiles CountReportFiles(const fs::path& folder) {
    ReportFiles files;
    std::error_code error;
    files.page = fs::is_regular_file(folder / "report.htm", error);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".htm") {
            ++files.pages;
            files.pageBytes += entry.file_size(error);
        } else if (ext == ".png" || ext == ".gif" || ext == ".jpg") {
            ++files.images;
            files.imageBytes += entry.file_size(error);
        }
    }
    return files;
}

// One engine's figures in --stream: the analysis alone and the whole run to
// the report, timed at LINES, and with --instructions each run's
// instructions at a quarter of LINES and at LINES.
struct EngineRuns {
    const char* name;
    Measure analysis, whole;
    ReportFiles files;
    Counts at[2];  // [small, lines]
};

// The split of one part of the runs into a cost per line and a fixed cost.
void ShowPart(const char* what, double atSmall, double atLines, long small, long lines) {
    const double perLine = (atLines - atSmall) / static_cast<double>(lines - small);
    const double fixed = atLines - perLine * static_cast<double>(lines);
    std::printf("  %-12s %10.0f per line  %8.1f M fixed  %10.0f per line of %ld in all\n", what, perLine,
                fixed / 1e6, atLines / static_cast<double>(lines), lines);
}

double PerLine(double atSmall, double atLines, long small, long lines) {
    return (atLines - atSmall) / static_cast<double>(lines - small);
}

// The stream engine beside the web engine on logs of as many lines: each
// engine's analysis alone and its whole run to its standard report.
int CompareStream(long lines, bool instructions, bool keep) {
    fs::path folder = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app");
    fs::create_directories(folder / "data");
    ::setenv("TZ", "UTC", 1);
    // The application folder is filled from the source tree's shipped files:
    // the reports use the template and the styles as they are shipped.
    ::setenv("QUORVANE_APPDATA", QV_SOURCE_DIR "/appdata", 1);
    const std::string webPage = (folder / "web-report").string(), streamPage = (folder / "stream-report").string();
    auto streamBase = [&](const std::string& profile) {
        return std::vector<std::string>{QV_QUORVANE, "analyze", "--app", (folder / "app").string(), "--data",
                                        (folder / "data").string(), profile, "--stream", "--from", "2026-03-02",
                                        "--to", "2026-03-02 23:59:59"};
    };
    auto streamCommand = [&](const std::string& profile) {
        std::vector<std::string> argv = streamBase(profile);
        argv.insert(argv.end(), {"--totals", "--tables", "all"});
        return argv;
    };
    // The stream report: every section of the shipped template, in the
    // shipped stream style (frames, a table of contents, a file per chapter).
    auto streamReport = [&](const std::string& profile) {
        std::vector<std::string> argv = streamBase(profile);
        argv.insert(argv.end(), {"--out", streamPage, "--style", "Stream"});
        return argv;
    };
    auto webCommand = [&](const std::string& log) {
        std::vector<std::string> argv{QV_QUORVANE, "analyze", "--app", (folder / "app").string(),
                                      "--data", (folder / "data").string(), log, "--totals"};
        if (std::string tables = TemplateTables(folder); !tables.empty()) argv.insert(argv.end(), {"--tables", tables});
        return argv;
    };
    auto webReport = [&](const std::string& log) {
        return std::vector<std::string>{QV_QUORVANE, "analyze", "--app", (folder / "app").string(), "--data",
                                        (folder / "data").string(), log, "--out", webPage};
    };
    struct Logs {
        std::string profile, web, w3c, real;
    };
    auto logsOf = [&](long n) {
        Logs logs;
        const std::string tag = std::to_string(n);
        logs.web = (folder / ("access-" + tag + ".log")).string();
        if (!WriteBenchLog(logs.web, n)) return Logs{};
        logs.profile = WriteStreamBench(folder, n);
        if (logs.profile.empty()) return Logs{};
        logs.w3c = (folder / ("media-" + tag + ".log")).string();
        logs.real = (folder / ("real-" + tag + ".log")).string();
        RunTimed(webCommand(logs.web));  // the web log's profile made, its times scanned
        RunTimed(streamCommand(logs.profile));  // the stream logs' times scanned
        return logs;
    };
    int status = 0;
    Logs logs = logsOf(lines);
    if (logs.profile.empty()) {
        std::fprintf(stderr, "bench_report: cannot write the logs (examples/make-stream-logs)\n");
        return 1;
    }
    EngineRuns web{"web engine", {}, {}, {}, {}}, stream{"stream engine", {}, {}, {}, {}};
    web.analysis = RunTimed(webCommand(logs.web));
    web.whole = RunTimed(webReport(logs.web));
    web.files = CountReportFiles(webPage);
    stream.analysis = RunTimed(streamCommand(logs.profile), (folder / "stream.txt").string());
    stream.whole = RunTimed(streamReport(logs.profile), (folder / "stream-report.txt").string());
    stream.files = CountReportFiles(streamPage);
    for (const EngineRuns* e : {&web, &stream})
        if (e->analysis.status != 0 || e->whole.status != 0 || !e->files.page) status = 2;
    std::printf("lines: %ld (stream: half Windows Media W3C, half RealServer, with web pages)\n", lines);
    Show("web, analysis alone:", web.analysis, lines);
    Show("web, whole run to the report:", web.whole, lines);
    Show("stream, analysis alone:", stream.analysis, lines);
    Show("stream, whole run to the report:", stream.whole, lines);
    for (const EngineRuns* e : {&web, &stream}) {
        std::printf("%s: the report adds %.3f s (CPU %.3f s); %d pages, %ju bytes, %d pictures, %ju bytes%s\n",
                    e->name, e->whole.seconds - e->analysis.seconds, e->whole.cpuSeconds - e->analysis.cpuSeconds,
                    e->files.pages, e->files.pageBytes, e->files.images, e->files.imageBytes,
                    e->files.page ? "" : "  (no report.htm)");
    }
    std::printf("goal: stream engine's peak memory below 51200 KB: %s\n",
                stream.whole.status == 0 && stream.analysis.status == 0 && stream.whole.peakKB < 51200 &&
                        stream.analysis.peakKB < 51200
                    ? "met"
                    : "not met");
    std::printf("stream run: %s\nstream report run: %s\nweb report run: %s\n",
                CommandText(streamCommand(logs.profile)).c_str(), CommandText(streamReport(logs.profile)).c_str(),
                CommandText(webReport(logs.web)).c_str());
    std::fflush(stdout);
    if (instructions && status == 0) {
        const long small = std::max(2L, lines / 4);
        const long sizes[2] = {small, lines};
        Logs smallLogs = logsOf(small);
        if (smallLogs.profile.empty()) status = 2;
        for (int n = 0; n < 2 && status == 0; ++n) {
            const Logs& at = n ? logs : smallLogs;
            Counts& w = web.at[n];
            w.reading = Instructions({QV_QUORVANE, "parse", "--quiet", at.web}, folder);
            w.analysis = Instructions(webCommand(at.web), folder);
            w.whole = Instructions(webReport(at.web), folder);
            Counts& s = stream.at[n];
            s.reading = Instructions({QV_QUORVANE, "parse", "--quiet", "--stream", at.w3c, at.real}, folder);
            s.analysis = Instructions(streamCommand(at.profile), folder);
            s.whole = Instructions(streamReport(at.profile), folder);
            if (!w.Ok() || !s.Ok()) status = 2;
            std::printf("%ld lines: web reading %.0f, analysis %.0f, whole run %.0f; stream reading %.0f, analysis "
                        "%.0f, whole run %.0f instructions\n",
                        sizes[n], w.reading, w.analysis, w.whole, s.reading, s.analysis, s.whole);
            std::fflush(stdout);
        }
        if (status == 0) {
            std::printf("instructions (callgrind, whole process):\n");
            for (const EngineRuns* e : {&web, &stream}) {
                const Counts &a = e->at[0], &b = e->at[1];
                std::printf("%s:\n", e->name);
                ShowPart("reading", a.reading, b.reading, small, lines);
                ShowPart("accounting", a.analysis - a.reading, b.analysis - b.reading, small, lines);
                ShowPart("report", a.whole - a.analysis, b.whole - b.analysis, small, lines);
                ShowPart("whole run", a.whole, b.whole, small, lines);
            }
            const double webWhole = PerLine(web.at[0].whole, web.at[1].whole, small, lines);
            const double streamWhole = PerLine(stream.at[0].whole, stream.at[1].whole, small, lines);
            const double webAnalysis = PerLine(web.at[0].analysis, web.at[1].analysis, small, lines);
            const double streamAnalysis = PerLine(stream.at[0].analysis, stream.at[1].analysis, small, lines);
            std::printf("goal: the stream engine's whole run at most the web engine's per line (%.0f, %.0f): %s\n",
                        streamWhole, webWhole, streamWhole <= webWhole ? "met" : "not met");
            std::printf("goal: the stream engine's analysis at most the web engine's per line (%.0f, %.0f): %s\n",
                        streamAnalysis, webAnalysis, streamAnalysis <= webAnalysis ? "met" : "not met");
        } else {
            std::fprintf(stderr, "bench_report: a run under callgrind failed (is valgrind installed?)\n");
        }
    }
    KeepOrRemove(folder, keep);
    return status;
}

// One media server's W3C log beside a web log of as many lines: the stream
// engine's analysis and the web engine's, timed, and with --instructions
// counted at a quarter of LINES and at LINES.
int CompareStreamW3c(long lines, const std::string& kind, bool instructions, bool keep) {
    const bool realistic = kind == "realistic";
    if (!realistic && kind != "new-clients") {
        std::fprintf(stderr, "bench_report: --stream-w3c takes realistic or new-clients\n");
        return 1;
    }
    fs::path folder = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app");
    fs::create_directories(folder / "data");
    ::setenv("TZ", "UTC", 1);
    ::setenv("QUORVANE_APPDATA", QV_SOURCE_DIR "/appdata", 1);
    // The day the stream log covers: the generator's default start, or the
    // day of bench/BenchStreamLog.h.
    const char* day = realistic ? "2026-03-02" : "2015-05-17";
    // The new-client log: n lines of bench/BenchStreamLog.h spread evenly
    // over the day (however many there are), each from a client of its own.
    auto WriteNewClientsStreamLog = [](const std::string& path, long n) {
        constexpr long kStart = 1431820800;  // 2015-05-17 00:00:00 UTC
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out) return false;
        std::fputs(kBenchStreamHeader, out);
        for (long i = 0; i < n; ++i) PutBenchStreamLine(out, i, static_cast<time_t>(kStart + i * 86400 / n), i, i);
        return std::fclose(out) == 0;
    };
    auto streamCommand = [&](const std::string& profile) {
        return std::vector<std::string>{QV_QUORVANE, "analyze", "--app", (folder / "app").string(), "--data",
                                        (folder / "data").string(), profile, "--stream", "--from", day, "--to",
                                        std::string(day) + " 23:59:59", "--totals", "--tables", "all"};
    };
    auto webCommand = [&](const std::string& log) {
        std::vector<std::string> argv{QV_QUORVANE, "analyze", "--app", (folder / "app").string(),
                                      "--data", (folder / "data").string(), log, "--totals"};
        if (std::string tables = TemplateTables(folder); !tables.empty()) argv.insert(argv.end(), {"--tables", tables});
        return argv;
    };
    struct Logs {
        std::string profile, media, web;
    };
    auto logsOf = [&](long n) {
        Logs logs;
        const std::string tag = std::to_string(n);
        logs.media = (folder / ("media-" + tag + ".log")).string();
        logs.web = (folder / ("access-" + tag + ".log")).string();
        const bool written =
            realistic ? RunTimed({QV_SOURCE_DIR "/examples/make-stream-logs", "--kind", "w3c", "--fields", "full",
                                  "--clients", "5000", "--lines", tag, logs.media})
                                .status == 0 &&
                            WriteVisitorLog(logs.web, n)
                      : WriteNewClientsStreamLog(logs.media, n) && WriteBenchLog(logs.web, n);
        if (!written) return Logs{};
        const std::string name = "2" + std::string(7 - std::min<size_t>(7, tag.size()), '0') + tag.substr(0, 7);
        FILE* out = std::fopen((folder / "data" / (name + ".slp")).c_str(), "wb");
        if (!out) return Logs{};
        std::fprintf(out,
                     "[Profile]\r\nVersion=5\r\nDescription=Stream W3C bench\r\nHomePageBaseDir=http://media.example/\r\n"
                     "HomePageDefaults=index.html\r\nServerName=wms\r\nLogFilePath=%s\r\n[Filter1]\r\nName=Include "
                     "All\r\nFilterType=include\r\n",
                     logs.media.c_str());
        std::fclose(out);
        logs.profile = name;
        RunTimed(webCommand(logs.web));         // the web log's profile made, its times scanned
        RunTimed(streamCommand(logs.profile));  // the stream log's times scanned
        return logs;
    };
    int status = 0;
    Logs logs = logsOf(lines);
    if (logs.profile.empty()) {
        std::fprintf(stderr, "bench_report: cannot write the logs\n");
        return 1;
    }
    const Measure web = RunTimed(webCommand(logs.web));
    const Measure stream = RunTimed(streamCommand(logs.profile), (folder / "stream.txt").string());
    if (web.status != 0 || stream.status != 0) status = 2;
    std::printf("lines: %ld (%s: %s)\n", lines, kind.c_str(),
                realistic ? "56 W3C fields, 5,000 returning clients; web: returning visitors"
                          : "20 W3C fields, a new client on every line; web: a new client on nearly every line");
    Show("web, analysis alone:", web, lines);
    Show("stream, analysis alone:", stream, lines);
    std::printf("peak memory per line: web %.0f bytes, stream %.0f bytes (%.2fx)\n", web.peakKB * 1024.0 / lines,
                stream.peakKB * 1024.0 / lines, static_cast<double>(stream.peakKB) / static_cast<double>(web.peakKB));
    std::printf("stream run: %s\nweb run: %s\n", CommandText(streamCommand(logs.profile)).c_str(),
                CommandText(webCommand(logs.web)).c_str());
    std::fflush(stdout);
    if (instructions && status == 0) {
        const long small = std::max(2L, lines / 4);
        Logs smallLogs = logsOf(small);
        double w[2] = {-1, -1}, s[2] = {-1, -1};
        if (smallLogs.profile.empty()) status = 2;
        for (int n = 0; n < 2 && status == 0; ++n) {
            const Logs& at = n ? logs : smallLogs;
            w[n] = Instructions(webCommand(at.web), folder);
            s[n] = Instructions(streamCommand(at.profile), folder);
            if (w[n] < 0 || s[n] < 0) status = 2;
        }
        if (status == 0) {
            std::printf("instructions (callgrind, whole process):\n");
            ShowPart("web", w[0], w[1], small, lines);
            ShowPart("stream", s[0], s[1], small, lines);
            const double webPerLine = PerLine(w[0], w[1], small, lines);
            const double streamPerLine = PerLine(s[0], s[1], small, lines);
            std::printf("stream per line over web per line: %.2fx\n", streamPerLine / webPerLine);
        } else {
            std::fprintf(stderr, "bench_report: a run under callgrind failed (is valgrind installed?)\n");
        }
    }
    KeepOrRemove(folder, keep);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--time") == 0) return TimeProgram(argc, argv);
    long lines = 1000000;
    std::string logPath, streamW3c;
    bool keep = false, instructions = false, linesGiven = false, queries = false, commerce = false, stream = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--log" && i + 1 < argc)
            logPath = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (a == "--instructions")
            instructions = true;
        else if (a == "--queries")
            queries = true;
        else if (a == "--commerce")
            commerce = true;
        else if (a == "--stream")
            stream = true;
        else if (a == "--stream-w3c" && i + 1 < argc)
            streamW3c = argv[++i];
        else if (a == "--visitors")
            gVisitors = true;
        else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos && std::atol(a.c_str()) >= 2)
            lines = std::atol(a.c_str()), linesGiven = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_report [LINES (2 or more)] [--visitors] [--log PATH] [--keep]\n"
                         "       bench_report [LINES] [--visitors] --instructions\n"
                         "       bench_report [LINES] --queries [--instructions]\n"
                         "       bench_report [LINES] --commerce [--instructions] [--keep]\n"
                         "       bench_report [LINES] --stream [--instructions] [--keep]\n"
                         "       bench_report [LINES] --stream-w3c realistic|new-clients [--instructions] [--keep]\n"
                         "       bench_report --time PROGRAM [ARG...]\n");
            return 1;
        }
    }
    if (!streamW3c.empty())
        return CompareStreamW3c(linesGiven ? lines : (instructions ? 100000 : 1000000), streamW3c, instructions, keep);
    if (stream) return CompareStream(linesGiven ? lines : (instructions ? 100000 : 1000000), instructions, keep);
    if (commerce) return CompareCommerce(linesGiven ? lines : (instructions ? 100000 : 1000000), instructions, keep);
    if (queries) return CompareQueries(linesGiven ? lines : (instructions ? 100000 : 1000000), instructions);
    if (instructions) return CountInstructions(linesGiven ? lines : 100000);
    fs::path folder = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app");
    fs::create_directories(folder / "data");
    if (logPath.empty()) logPath = (folder / "access.log").string();
    logPath = fs::absolute(logPath).string();
    if (!WriteChosenLog(logPath, lines)) {
        std::fprintf(stderr, "bench_report: cannot write %s\n", logPath.c_str());
        return 1;
    }
    std::string page = (folder / "page").string();
    std::vector<std::string> base{QV_QUORVANE, "analyze", "--app", (folder / "app").string(),
                                  "--data", (folder / "data").string(), logPath};
    // The analysis alone counts the tables the report shows, and ends with
    // the summary's sort and cut, but writes no page.
    std::vector<std::string> totals = base, report = base;
    totals.push_back("--totals");
    if (std::string tables = TemplateTables(folder); !tables.empty()) totals.insert(totals.end(), {"--tables", tables});
    report.insert(report.end(), {"--out", page});

    ::setenv("TZ", "UTC", 1);
    std::vector<std::string> everything = base;
    everything.push_back("--totals");
    Measure first = RunTimed(everything);
    Measure analysis = RunTimed(totals, (folder / "totals.txt").string());
    Measure whole = RunTimed(report);

    // The page and its numbered images.
    std::error_code error;
    uintmax_t pageBytes = 0, imageBytes = 0;
    int images = 0;
    bool pageWritten = fs::is_regular_file(fs::path(page) / "report.htm", error);
    if (pageWritten) pageBytes = fs::file_size(fs::path(page) / "report.htm", error);
    for (const auto& entry : fs::directory_iterator(page, error)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".png" || ext == ".gif" || ext == ".jpg") {
            ++images;
            imageBytes += entry.file_size(error);
        }
    }

    std::printf("lines: %ld (%s, %.1f MB)\n", lines, logPath.c_str(),
                static_cast<double>(fs::file_size(logPath, error)) / 1e6);
    Show("first run (profile made, scan):", first, lines);
    Show("analysis alone (report's tables):", analysis, lines);
    Show("whole run to the report:", whole, lines);
    std::printf("the report adds (tokens, graphs): %.3f s\n", whole.seconds - analysis.seconds);
    if (pageWritten)
        std::printf("page: report.htm %ju bytes, %d images, %ju bytes\n", pageBytes, images, imageBytes);
    else
        std::printf("page: none written into %s\n", page.c_str());
    std::printf("goal: 1500000 lines per second, peak memory below 51200 KB: %s\n",
                whole.status == 0 && pageWritten && lines / whole.seconds >= 1.5e6 && whole.peakKB < 51200
                    ? "met"
                    : "not met");
    std::printf("analysis run: %s\nreport run: %s\n", CommandText(totals).c_str(), CommandText(report).c_str());
    KeepOrRemove(folder, keep);
    bool ok = first.status == 0 && analysis.status == 0 && whole.status == 0 && pageWritten;
    return ok ? 0 : 2;
}
