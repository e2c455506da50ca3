#include "webreport/VisitorTrackingTokens.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/ValueFormat.h"
#include "webreport/TableSection.h"
#include "webreport/VisitHistogram.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char kThreshold[] = "VisitorTrackingThreshold";
constexpr const char kUsersPercent[] = "VisitorTrackingUsersPercent";
constexpr const char kUsers[] = "VisitorTrackingUsers";

// The text after prefix when token begins with it (any case), else null.
const char* After(const char* token, const char* prefix, size_t length) {
    return ::strncasecmp(token, prefix, length) == 0 ? token + length : nullptr;
}

// The histogram bin a word names (1 to 10), 0 for any other number. The
// digits are read up to the first other character; more digits than a bin
// number has name no bin.
uint32_t BinOf(const char* digits) {
    uint32_t n = 0;
    for (size_t i = 0; digits[i] >= '0' && digits[i] <= '9'; ++i) {
        n = n * 10 + static_cast<uint32_t>(digits[i] - '0');
        if (n > kVisitHistogramBins) return 0;
    }
    return n;
}

}  // namespace

void VisitorTrackingTokenRenderer(ReportRun* run, char* buffer, size_t size, const char* token,
                                  const char* sectionWord, SummaryTable* table, uint16_t tableNumber,
                                  uint16_t extra, int32_t index, const char* parameters) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (!run || !run->analysis || !token) return;
    const TemplateTables* totals = &run->analysis->templateTables;
    if (After(token, kThreshold, sizeof kThreshold - 1)) {
        std::snprintf(buffer, size, "%s", TheReportTableDescriptors()[VisitorTracking].full == 1 ? "yes" : "no");
        VisitHistogram_Refresh(totals);
        return;
    }
    if (const char* digits = After(token, kUsersPercent, sizeof kUsersPercent - 1)) {
        if (uint32_t bin = BinOf(digits)) FormatPercent(buffer, size, VisitHistogram_Bin(bin - 1), VisitorCount(totals));
        return;
    }
    if (const char* digits = After(token, kUsers, sizeof kUsers - 1)) {
        if (uint32_t bin = BinOf(digits)) std::snprintf(buffer, size, "%u", VisitHistogram_Bin(bin - 1));
        return;
    }
    TableSection_Render(run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
}

ZAN_NAMESPACE_END
