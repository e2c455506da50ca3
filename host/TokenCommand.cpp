// quorvane token: one report token asked of a finished report run, the way
// the host's report script asks it. The run of the profile over the range is
// made and read (host/ReportRunSession.h), the summary hands the run to a
// report engine of ours, and that engine asks the token once through the
// engine's token callback (NewGetSummaryCallback, zanthor/ReportToken.h):
//
//   token [--app DIR] [--data DIR] PROFILE WORD [WORD...] --from TIME --to TIME
//         [--index I] [--count C] [--params P] [--tables all|LIST] [--rows N]
//         [--lang NAME]
//
// WORD is a template token (HeaderTotalHits, TopHoursWorkHoursHits,
// SummaryByDayMostActiveDayEver, a section word followed by a column word);
// --index the row, slot or entry the script stands at (default 0); --params
// the enclosing sections as the script writes them ("Word:value" elements,
// innermost first, separated by ';'; default empty) and --count their
// number (default: the number of elements of --params). Several words are
// asked in turn of the same run, each with the same index, count and
// parameters, as a script asks one word after another (a word that
// prepares others, such as VisitorTrackingThreshold, first).
//
// The cells of the user tables (TopUsers..., TopAuthUsers...) other than
// Desc read what the row's Desc looked up in the profile's joined table, so
// the command asks the row's Desc first, as a report script does.
//
// With --stream the streaming-media engine runs a stream profile ("slp")
// and every word is asked the way its report writer asks a template token
// (the engine writes its report itself and has no callback for a script):
// --index I makes the word WORD[I] unless it names its own row index, and
// each answer is followed by "marker: raised" or "marker: down", the marker
// flag that makes the value a control marker ("%%Remove%%", ...) or, empty,
// drops the template line. --count and --params are not read then.
//
// Output: "answer: " and the token's text (the empty text shows as
// nothing), then "status: " and the status text of the call; with several
// words each pair follows a line "word: " and the word.
//
// Exit status: 0 when the token was asked (an unknown word answers the
// empty text); 1 when the engine, the profile, its logs or the run cannot be
// used, or the report engine was never called; 2 usage error; 130
// interrupted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "token";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE WORD [WORD...] --from TIME --to TIME [--index I] [--count C] [--params P] "
    "[--tables all|LIST] [--rows N] [--lang NAME] [--stream]";

struct Options : RangeRunOptions {
    std::vector<std::string> words;
    long index = 0;
    long count = -1;  // -1: the number of elements of params
    std::string params;
    bool indexGiven = false;
    bool stream = false;
};

bool ToLong(const std::string& text, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtol(text.c_str(), &end, 10);
    return !*end && *out >= INT32_MIN && *out <= INT32_MAX;
}

// The command's own options, the words after PROFILE (WORD...) and the
// options of a range run.
bool ReadOptions(const std::vector<std::string>& args, Options* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || line.arguments().size() < 2) return false;
    for (const auto& [name, value] : line.given()) {
        if (name == "--params")
            options->params = value;
        else if ((name == "--index" || name == "--count") &&
                 !ToLong(value, name == "--index" ? &options->index : &options->count))
            return false;
    }
    if (!ReadRangeRunOptions(line, options, line.arguments().size() - 1)) return false;
    options->indexGiven = line.Has("--index");
    options->stream = line.Has("--stream");
    options->words.assign(line.arguments().begin() + 1, line.arguments().end());
    if (options->count < 0) {
        // Every "Word:value" element of the parameter text.
        options->count = 0;
        for (size_t start = 0; start < options->params.size();) {
            size_t end = options->params.find(';', start);
            if (options->params.find(':', start) < end) ++options->count;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return true;
}

// What our report engine asks and what the engine answered, word by word.
struct TokenQuestion {
    const Options* options = nullptr;
    bool asked = false;
    std::vector<std::string> answers;
    std::vector<std::string> statuses;
};
TokenQuestion gQuestion;

int32_t AskToken(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run,
                 void* getSummary, void*, void*) {
    auto ask = reinterpret_cast<ZAN_GetSummaryFn>(getSummary);
    if (!ask || !gQuestion.options) return 1;
    const Options& o = *gQuestion.options;
    for (const std::string& word : o.words) {
        char status[64] = "";
        for (const char* section : {"TopUsers", "TopAuthUsers"}) {
            size_t n = std::strlen(section);
            if (word.size() > n && strncasecmp(word.c_str(), section, n) == 0 &&
                strcasecmp(word.c_str() + n, "Desc") != 0) {
                std::string desc = std::string(section) + "Desc";
                ask(run, desc.c_str(), static_cast<int32_t>(o.index), static_cast<int32_t>(o.count),
                    o.params.c_str(), status);
            }
        }
        const char* answer = ask(run, word.c_str(), static_cast<int32_t>(o.index), static_cast<int32_t>(o.count),
                                 o.params.c_str(), status);
        gQuestion.answers.push_back(answer ? answer : "");
        gQuestion.statuses.push_back(status);
    }
    gQuestion.asked = true;
    return 0;
}

// The streaming-media engine's run: made, read and ended for the report,
// then each word asked of it.
int RunStreamToken(const Options& options) {
    ReportRunSession report(kName, options);
    ReportRunSession::Request request;
    request.stream = true;
    if (int status = report.Open(request)) return status;
    if (int status = report.ReadRecords()) return status;
    const EngineExports& fn = report.fn();
    ZanReportRun* run = report.run();
    if (!fn.ZAN_StreamRun_Finish(run)) return report.FailedRun();
    std::vector<char> value(ZAN_STREAM_TOKEN_VALUE_SIZE);
    for (const std::string& word : options.words) {
        std::string token = word;
        if (options.indexGiven && token.find('[') == std::string::npos)
            token += "[" + std::to_string(options.index) + "]";
        int32_t marker = 0;
        fn.ZAN_StreamRun_GetTokenValue(run, token.c_str(), value.data(), static_cast<uint32_t>(value.size()), &marker);
        if (options.words.size() > 1) std::printf("word: %s\n", token.c_str());
        std::printf("answer: %s\n", value.data());
        std::printf("marker: %s\n", marker ? "raised" : "down");
    }
    return 0;
}

int RunToken(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    if (options.stream) return RunStreamToken(options);

    ReportRunSession report(kName, options);
    gQuestion = TokenQuestion{};
    gQuestion.options = &options;
    int status = report.Run(ReportRunSession::Request{}, &AskToken);
    gQuestion.options = nullptr;
    if (status) return status;
    if (!gQuestion.asked) {
        char why[ZAN_SUMMARY_ERROR_SIZE] = "";
        report.fn().ZAN_GetSummaryErrMsg(why);
        std::fprintf(stderr, "quorvane token: the report engine was not started: %s\n",
                     why[0] ? why : "no reason given");
        return 1;
    }
    for (size_t i = 0; i < options.words.size(); ++i) {
        if (options.words.size() > 1) std::printf("word: %s\n", options.words[i].c_str());
        std::printf("answer: %s\n", gQuestion.answers[i].c_str());
        std::printf("status: %s\n", gQuestion.statuses[i].c_str());
    }
    return 0;
}

const std::vector<Option> kTokenOptions = {
    shared::kApp,
    shared::kData,
    shared::kFrom,
    shared::kTo,
    {"--index", "I", "the row, slot or entry the script stands at (default 0)"},
    {"--count", "C", "the number of enclosing sections (default: the number of elements of --params)"},
    {"--params", "P", "the enclosing sections as the script writes them (\"Word:value\" elements, innermost first, separated by ;)"},
    shared::kTables,
    shared::kRows,
    shared::kLang,
    {"--stream", nullptr, "run the streaming-media engine over a stream profile (\"slp\") and ask each word as its report writer asks a template token; print the answer and whether the marker flag was raised (--index I asks WORD[I])"}};

QUORVANE_COMMAND("token", kUsage,
                 "run a profile's report over a time range and ask report tokens of it, one after another, as the "
                 "report script does; print each answer and its status text",
                 RunToken, kTokenOptions);

}  // namespace
}  // namespace quorvane
