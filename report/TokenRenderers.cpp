/*
 * Looks up a function pointer in the engine's hooks on each call and passes the arguments on
 * unchanged. The three functions that fill a buffer clear it first and terminate it last, so the
 * text is well formed with or without a renderer.
 */
#include "report/TokenRenderers.h"

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

const TokenRendererHooks& Hooks() { return TheEngine().Wiring<TokenRendererHooks>(); }

void Empty(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
}

// Overwrites the last byte whatever the renderer wrote there: with size 4, an unterminated abcd
// becomes abc. A shorter text keeps its own earlier terminator.
void Terminate(char* buffer, size_t size) {
    if (buffer && size) buffer[size - 1] = '\0';
}

}  // namespace

void RenderTableSection(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                        SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                        const char* parameters) {
    // Clearing comes before the hook test, so the early return leaves a readable text too.
    Empty(buffer, size);
    auto render = Hooks().tableSection;
    if (!render) return;
    render(run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
    Terminate(buffer, size);
}

void RenderRoiToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run) {
    Empty(buffer, size);
    auto render = Hooks().roi;
    if (!render) return;
    render(list, buffer, size, run);
    Terminate(buffer, size);
}

void RenderQuery2DToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run) {
    Empty(buffer, size);
    auto render = Hooks().query2D;
    if (!render) return;
    render(list, buffer, size, run);
    Terminate(buffer, size);
}

std::string QueryTableTitle(const AnalysisContext* context, const char* rowName) {
    auto title = Hooks().queryTableTitle;
    return title ? title(context, rowName) : std::string();
}

long FamilySectionRows(const AnalysisContext* context, const char* sectionWord) {
    auto rows = Hooks().familySectionRows;
    return rows ? rows(context, sectionWord) : -1;
}

ZAN_NAMESPACE_END
