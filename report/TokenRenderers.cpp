#include "report/TokenRenderers.h"

ZAN_NAMESPACE_BEGIN

namespace {

TokenRendererHooks gHooks;

void Empty(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
}

void Terminate(char* buffer, size_t size) {
    if (buffer && size) buffer[size - 1] = '\0';
}

}  // namespace

TokenRendererHooks SetTokenRendererHooks(const TokenRendererHooks& hooks) {
    TokenRendererHooks before = gHooks;
    gHooks = hooks;
    return before;
}

void RenderTableSection(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                        SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                        const char* parameters) {
    Empty(buffer, size);
    if (!gHooks.tableSection) return;
    gHooks.tableSection(run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
    Terminate(buffer, size);
}

int32_t SectionRowCount(ReportRun* run, AnalysisContext* context, const char* token, int32_t index, int32_t count) {
    return gHooks.sectionRowCount ? gHooks.sectionRowCount(run, context, token, index, count) : -1;
}

void RenderPathsToken(ReportRun* run, char* buffer, size_t size, const char* token, int32_t code, int32_t row,
                      int32_t step) {
    Empty(buffer, size);
    if (!gHooks.paths) return;
    gHooks.paths(run, buffer, size, token, code, row, step);
    Terminate(buffer, size);
}

void RenderReversePathsToken(ReportRun* run, char* buffer, size_t size, const char* token, int32_t code, int32_t row,
                             int32_t step) {
    Empty(buffer, size);
    if (!gHooks.reversePaths) return;
    gHooks.reversePaths(run, buffer, size, token, code, row, step);
    Terminate(buffer, size);
}

void RenderAdsToken(ReportRun* run, const char* token, char* buffer, size_t size, int32_t index) {
    Empty(buffer, size);
    if (!gHooks.ads) return;
    gHooks.ads(run, token, buffer, size, index);
    Terminate(buffer, size);
}

void RenderAuthUsersToken(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                          SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                          const char* parameters) {
    Empty(buffer, size);
    if (!gHooks.authUsers) return;
    gHooks.authUsers(run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
    Terminate(buffer, size);
}

void RenderUsersToken(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                      SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                      const char* parameters) {
    Empty(buffer, size);
    if (!gHooks.users) return;
    gHooks.users(run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
    Terminate(buffer, size);
}

void RenderVisitorTrackingToken(ReportRun* run, char* buffer, size_t size, const char* token,
                                const char* sectionWord, SummaryTable* table, uint16_t tableNumber, uint16_t extra,
                                int32_t index, const char* parameters) {
    Empty(buffer, size);
    if (!gHooks.visitorTracking) return;
    gHooks.visitorTracking(run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
    Terminate(buffer, size);
}

std::string RenderStyleToken(ReportRun* run, const char* token, int32_t index) {
    return gHooks.style ? gHooks.style(run, token, index) : std::string();
}

int32_t RenderColumnCountToken(ReportRun* run, const char* token, int32_t n) {
    return gHooks.columnCount ? gHooks.columnCount(run, token, n) : n;
}

std::string RenderEndColumnToken(ReportRun* run, const char* token) {
    return gHooks.endColumn ? gHooks.endColumn(run, token) : std::string();
}

void RenderRoiToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run) {
    Empty(buffer, size);
    if (!gHooks.roi) return;
    gHooks.roi(list, buffer, size, run);
    Terminate(buffer, size);
}

void RenderQuery2DToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run) {
    Empty(buffer, size);
    if (!gHooks.query2D) return;
    gHooks.query2D(list, buffer, size, run);
    Terminate(buffer, size);
}

std::string QueryTableTitle(const AnalysisContext* context, const char* rowName) {
    return gHooks.queryTableTitle ? gHooks.queryTableTitle(context, rowName) : std::string();
}

ZAN_NAMESPACE_END
