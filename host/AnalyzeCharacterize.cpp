/*
 * Turns the style and output options into a run request and reports where the characterization
 * page went. A characterize-only run is summarized and checked here, while for a combined run the
 * page is only named, so its summary must already be done.
 */
#include "host/AnalyzeCharacterize.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quorvane {
namespace {

constexpr const char* kOnlyWord = "CharacterizeAnalysis";
constexpr const char* kAndAnalyzeWord = "CharacterizeAndAnalyze";
constexpr const char* kPageName = "characterize.htm";

}  // namespace

void CharacterizeOptions::Read(const CommandLine& line) {
    // The present value is passed as the fallback, so an absent option leaves the field unchanged.
    style = line.Value("--style", style);
    out = line.Value("--out", out);
}

// "CharacterizeAndAnalyze" does not contain this word, so the two kinds of run stay apart.
bool CharacterizeOptions::only() const { return style.find(kOnlyWord) != std::string::npos; }

ReportRunSession::Request CharacterizeOptions::Request() const {
    ReportRunSession::Request request;
    request.styleName = style;
    if (!out.empty()) {
        std::error_code error;
        std::filesystem::path path = std::filesystem::absolute(out, error);
        // If the path cannot be made absolute, it is passed on as typed.
        request.outputPath = error ? out : path.lexically_normal().string();
    }
    return request;
}

int FinishCharacterizeOnly(ReportRunSession& report, const CharacterizeOptions&) {
    const std::string& page = report.outputPath();
    // An old page at the path must not pass for the new one.
    std::error_code error;
    auto before = std::filesystem::last_write_time(page, error);
    bool existed = !error;
    report.Summarize();
    auto after = std::filesystem::last_write_time(page, error);
    // Success needs a path, a file there after the summary, and, if one was there before, a
    // changed write time. The second last_write_time call has reset error, so here it speaks only
    // of the file after the summary.
    if (page.empty() || error || (existed && after == before)) {
        std::fprintf(stderr, "quorvane analyze: no characterization page was written%s\n",
                     page.empty() ? " (give --out PATH)" : "");
        return 1;
    }
    std::printf("characterization page: %s\n", page.c_str());
    return 0;
}

void NoteCharacterizePage(ReportRunSession& report, const CharacterizeOptions& options) {
    // A style holding both words counts as characterize-only and gets no note.
    if (options.only() || options.style.find(kAndAnalyzeWord) == std::string::npos) return;
    char folder[ZAN_REPORT_PATH_SIZE] = "";
    report.fn().ZAN_GetReportsPath(folder);
    std::fprintf(stderr, "quorvane analyze: characterization page: %s%s\n", folder, kPageName);
}

}  // namespace quorvane
