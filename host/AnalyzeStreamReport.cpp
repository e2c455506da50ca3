/*
 * Settles where a stream report page goes, has the engine write it, and turns the outcome into an
 * exit code. PrepareStreamReportPage comes first and yields the absolute path that both writers
 * later look for on disk. WriteStreamReport asks the open run for its summary, while
 * WriteStreamRealtimeReport closes that run and passes its range to the engine. Both hand
 * PrintReportFile to the engine as the callback for files and progress, and both test for an
 * interruption before they look at the engine's result.
 */
#include "host/AnalyzeStreamReport.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/TimeText.h"
#include "zanthor/StreamReport.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "analyze";

// The files the engine handed over, printed as they come.
int gFiles = 0;
// Files go to stdout and are flushed one by one, so a reader on a pipe sees each as it comes.
// Progress rewrites a single stderr line, cut to 70 bytes and left without a newline.
int32_t PrintReportFile(int32_t kind, const char* text, int32_t flag) {
    if (kind == 1 && flag == 0 && text) {
        std::printf("file: %s\n", text);
        std::fflush(stdout);
        ++gFiles;
    }
    // The engine's progress texts, on a terminal only.
    if (kind == 0 && text && ::isatty(2)) std::fprintf(stderr, "\r\033[K%.70s", text);
    return 1;
}

// The buffer starts empty, so when the engine leaves no message only the caller's text is printed,
// without a dangling colon. The result is always 1, which lets callers return it directly as the
// exit code.
int Failed(ReportRunSession& report, const char* what) {
    char why[ZAN_SUMMARY_ERROR_SIZE] = "";
    report.fn().ZAN_GetSummaryErrMsg(why);
    std::fprintf(stderr, "quorvane %s: %s%s%s\n", kCommand, what, why[0] ? ": " : "", why);
    return 1;
}

// The page on disk decides, not the engine's answer: a call that reported success but left no
// regular file still ends in 1.
int AnnounceReport(ReportRunSession& report, const std::string& page) {
    std::error_code error;
    if (!fs::is_regular_file(page, error)) return Failed(report, "no report was written");
    std::printf("report: %s\n", page.c_str());
    return 0;
}

}  // namespace

// The extension, compared without case, decides what out means: "out/day.HTML" is the page itself
// in folder "out", while "out/v1.2" has the unlisted extension ".2" and becomes a folder with the
// page "out/v1.2/report.htm". *page is set only on success.
bool PrepareStreamReportPage(const char* command, const std::string& out, std::string* page) {
    std::error_code error;
    fs::path target = fs::absolute(out, error).lexically_normal();
    std::string extension = target.extension().string();
    bool isPage = false;
    for (const char* pageExtension : {".htm", ".html", ".doc", ".xls", ".txt"})
        isPage = isPage || strcasecmp(extension.c_str(), pageExtension) == 0;
    fs::path folder = isPage ? target.parent_path() : target;
    // An error from fs::absolute is kept and skips this step, so the message below reports the
    // first cause.
    if (!error) fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        std::fprintf(stderr, "quorvane %s: cannot make the report folder %s: %s\n", command, out.c_str(),
                     error ? error.message().c_str() : "not a folder");
        return false;
    }
    *page = (isPage ? target : folder / "report.htm").string();
    return true;
}

int WriteStreamReport(ReportRunSession& report, const std::string& page) {
    gFiles = 0;
    std::error_code error;
    fs::remove(page, error);  // an earlier page must not pass for this one
    int32_t made = report.StreamSummarize(&PrintReportFile);
    // Wipes the last progress text, which would otherwise run into the next message.
    if (::isatty(2)) std::fprintf(stderr, "\r\033[K");
    if (report.interrupted()) return report.Interrupted("in the report");
    if (!made) return Failed(report, "no report was written");
    return AnnounceReport(report, page);
}

int WriteStreamRealtimeReport(ReportRunSession& report, const std::string& page, const std::string& style,
                              const std::string& language, const RealtimeOptions& realtime) {
    const EngineExports& fn = report.fn();
    // The engine makes its own run of the range.
    const uint32_t from = report.from(), to = report.to();
    // Range and content list are taken while the run is still open, because CloseRun ends it on
    // the next line.
    std::vector<StreamContentListEntry> content = report.streamContent();
    report.CloseRun();
    // The stream form calls the same export with another signature. Going through void (*)() keeps
    // GCC's -Wcast-function-type quiet, so nothing checks that ZAN_StreamDoRealtimeFn matches the
    // library.
    auto realtimeReport = reinterpret_cast<ZAN_StreamDoRealtimeFn>(reinterpret_cast<void (*)()>(fn.ZAN_DoRealtime));
    gFiles = 0;
    std::error_code error;
    if (!realtime.updateOnly) fs::remove(page, error);  // an earlier page must not pass for this one
    uint16_t status = realtimeReport(report.profile(), page.c_str(), style.empty() ? nullptr : style.c_str(),
                                     nullptr, &PrintReportFile, 0, from, to, nullptr, language.c_str(),
                                     content.data(), static_cast<uint16_t>(content.size()), nullptr,
                                     realtime.updateOnly ? 1 : 0, nullptr);
    if (report.interrupted()) return report.Interrupted("in the realtime report");
    // Update-only mode returns before the page check, since no page is expected; here every
    // nonzero status, a cancellation included, counts as a failed update.
    if (realtime.updateOnly) {
        if (status != 0) return Failed(report, ("the update failed (" + std::to_string(status) + ")").c_str());
        std::printf("the days from %s to %s are up to date; no report was written\n", UtcTimeText(from).c_str(),
                    UtcTimeText(to).c_str());
        return 0;
    }
    if (status == ZAN_STREAM_REPORT_CANCELLED) {
        std::fprintf(stderr, "quorvane %s: the realtime analysis was cancelled\n", kCommand);
        return 1;
    }
    if (status != 0) return Failed(report, ("the realtime report failed (" + std::to_string(status) + ")").c_str());
    return AnnounceReport(report, page);
}

}  // namespace quorvane
