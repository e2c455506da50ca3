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

long FamilySectionRows(const AnalysisContext* context, const char* sectionWord) {
    return gHooks.familySectionRows ? gHooks.familySectionRows(context, sectionWord) : -1;
}

ZAN_NAMESPACE_END
