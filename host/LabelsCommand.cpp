// quorvane labels: one report run of a profile over a time range (as analyze
// runs it, host/ReportRunSession.h), then the labels the report gives the
// run's time: the analysed range with the name of its interval scale, and
// each time slot's start and span; and the histogram of visits per visitor
// that the report's VisitorTracking section shows, with its bar labels, the
// visitors in each bar and their share of all visitors, and the visitor
// counts of the report header.
//
//   labels [--app DIR] [--data DIR] PROFILE --from TIME --to TIME [--lang NAME]
//
// The run counts the VisitorTracking table with every row it keeps. PROFILE
// is a profile file's path or a name in the profile folder; TIME is a date
// "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or seconds since 1970; --lang names the
// report language whose words the labels use (default ENGLISH).
//
// Exit status: 0 shown; 1 when the engine, the profile, its logs or the run
// cannot be used; 2 usage error; 130 interrupted.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "labels";
constexpr const char* kUsage = "[--app DIR] [--data DIR] PROFILE --from TIME --to TIME [--lang NAME]";

bool ReadOptions(const std::vector<std::string>& args, RangeRunOptions* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || !ReadRangeRunOptions(line, options)) return false;
    options->tables = "VisitorTracking";
    options->rows = 0;
    return true;
}

int RunLabels(const std::vector<std::string>& args) {
    RangeRunOptions options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);

    ReportRunSession report(kName, options);
    if (int status = report.Run()) return status;
    ZanAnalyzeRun* counts = report.Counts();

    const EngineExports& fn = report.fn();
    std::printf("profile: %s (%s)\n", report.profilePath().c_str(), report.profile()->Description);
    char text[256];
    fn.ZAN_ReportLabels_Range(counts, text, sizeof text);
    std::printf("analysis range: %s\n", text);
    uint32_t slots = fn.ZAN_ReportLabels_SlotCount(counts);
    std::printf("time slots: %" PRIu32 "\n", slots);
    std::printf("%5s  %-24s  %s\n", "slot", "start", "span");
    for (uint32_t slot = 0; slot < slots; ++slot) {
        char start[64], span[128];
        fn.ZAN_ReportLabels_Slot(counts, slot, start, sizeof start, span, sizeof span);
        std::printf("%5" PRIu32 "  %-24s  %s\n", slot, start, span);
    }

    ZanVisitorCounts visitors;
    fn.ZAN_GetVisitorCounts(counts, &visitors);
    fn.ZAN_VisitHistogram_Refresh(counts);
    std::printf("visitors: %" PRIu32 " (one-time %" PRIu32 ", multi-time %" PRIu32 ")\n", visitors.Visitors,
                visitors.OneTimeVisitors, visitors.MultiTimeVisitors);
    std::printf("visits per visitor:\n");
    for (uint32_t n = 0; n < ZAN_VISIT_HISTOGRAM_BINS; ++n) {
        char label[64], percent[32];
        uint32_t bin = fn.ZAN_VisitHistogram_Bin(n);
        fn.ZAN_VisitCountLabel(label, sizeof label, n);
        fn.ZAN_FormatPercent(percent, sizeof percent, bin, visitors.Visitors);
        std::printf("  %-18s  %8" PRIu32 "  %8s\n", label, bin, percent);
    }
    return 0;
}

const std::vector<Option> kLabelsOptions = {
    shared::kApp,
    shared::kData,
    shared::kFrom,
    shared::kTo,
    shared::kLang};

QUORVANE_COMMAND("labels", kUsage,
                 "run a report of a profile over a time range and print its time labels (the analysed range, each "
                 "slot's start and span) and the histogram of visits per visitor with its bar labels",
                 RunLabels, kLabelsOptions);

}  // namespace
}  // namespace quorvane
