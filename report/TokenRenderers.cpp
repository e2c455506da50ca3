#include "report/TokenRenderers.h"

ZAN_NAMESPACE_BEGIN

namespace {

void Empty(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
}

}  // namespace

void RenderTableSection(ReportRun*, char* buffer, size_t size, const char*, const char*, SummaryTable*, uint16_t,
                        uint16_t, int32_t, const char*) {
    Empty(buffer, size);
}

int32_t SectionRowCount(ReportRun*, AnalysisContext*, const char*, int32_t, int32_t) { return -1; }

void RenderPathsToken(ReportRun*, char* buffer, size_t size, const char*, int32_t, int32_t, int32_t) {
    Empty(buffer, size);
}

void RenderReversePathsToken(ReportRun*, char* buffer, size_t size, const char*, int32_t, int32_t, int32_t) {
    Empty(buffer, size);
}

void RenderAdsToken(ReportRun*, const char*, char* buffer, size_t size, int32_t) { Empty(buffer, size); }

void RenderAuthUsersToken(ReportRun*, char* buffer, size_t size, const char*, const char*, SummaryTable*, uint16_t,
                          uint16_t, int32_t, const char*) {
    Empty(buffer, size);
}

void RenderUsersToken(ReportRun*, char* buffer, size_t size, const char*, const char*, SummaryTable*, uint16_t,
                      uint16_t, int32_t, const char*) {
    Empty(buffer, size);
}

void RenderVisitorTrackingToken(ReportRun*, char* buffer, size_t size, const char*, const char*, SummaryTable*,
                                uint16_t, uint16_t, int32_t, const char*) {
    Empty(buffer, size);
}

std::string RenderStyleToken(ReportRun*, const char*, int32_t) { return {}; }

int32_t RenderColumnCountToken(ReportRun*, const char*, int32_t n) { return n; }

std::string RenderEndColumnToken(ReportRun*, const char*) { return {}; }

void RenderRoiToken(ReportTokenList&, char* buffer, size_t size, ReportRun*) { Empty(buffer, size); }

void RenderQuery2DToken(ReportTokenList&, char* buffer, size_t size, ReportRun*) { Empty(buffer, size); }

int SlotRangeLabel(const AnalysisContext*, uint32_t, std::string* out) {
    if (out) out->clear();
    return 0;
}

std::string QueryTableTitle(const AnalysisContext*, const char*) { return {}; }

ZAN_NAMESPACE_END
