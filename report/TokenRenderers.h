// The renderers the token dispatcher (webreport/TokenDispatch.h) hands whole
// token families to: table sections and their row counts, the path, ad,
// user, style and column tokens, the visitor-tracking tokens, the commerce and two-parameter tokens, and the title of a
// TopQueries row's query table.
//
// Each renderer writes its answer into buffer (room for size bytes, always
// terminated). The functions below call the renderer installed for them
// (SetTokenRendererHooks); where none is installed they answer the empty
// text (a row count -1, a column count n unchanged), so a
// template that uses them gets blanks, never an error. The renderers of the
// table sections, paths, ads, users, visitor tracking, style and columns,
// the commerce and two-parameter families and the query-table
// titles install themselves through these hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "report/ReportTokenList.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct SummaryTable;

// A cell of a table section: token is the section word followed by a column
// word; table and tableNumber the report table it reads; extra the first row
// of the bottom totals (0 otherwise); index the row the script stands at.
void RenderTableSection(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                        SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                        const char* parameters);
// The rows of the section a Num... word names; -1 for a word that is not in
// the row-count table.
int32_t SectionRowCount(ReportRun* run, AnalysisContext* context, const char* token, int32_t index, int32_t count);

// Path cells of TopPaths and TopReversePaths: row and step of the path.
void RenderPathsToken(ReportRun* run, char* buffer, size_t size, const char* token, int32_t code, int32_t row,
                      int32_t step);
void RenderReversePathsToken(ReportRun* run, char* buffer, size_t size, const char* token, int32_t code, int32_t row,
                             int32_t step);
// Advertising campaigns of TopAds (index: the campaign's row).
void RenderAdsToken(ReportRun* run, const char* token, char* buffer, size_t size, int32_t index);
// The user tables with their joined columns.
void RenderAuthUsersToken(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                          SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                          const char* parameters);
void RenderUsersToken(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                      SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                      const char* parameters);
// The VisitorTracking section.
void RenderVisitorTrackingToken(ReportRun* run, char* buffer, size_t size, const char* token,
                                const char* sectionWord, SummaryTable* table, uint16_t tableNumber, uint16_t extra,
                                int32_t index, const char* parameters);

// Page-style words: the style field as text; the columns a table keeps of
// n; the remove-column marker of a column that is off.
std::string RenderStyleToken(ReportRun* run, const char* token, int32_t index);
int32_t RenderColumnCountToken(ReportRun* run, const char* token, int32_t n);
std::string RenderEndColumnToken(ReportRun* run, const char* token);

// The commerce (record 0 is Roi) and two-parameter (Query2D) families, with
// the whole parsed call.
void RenderRoiToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run);
void RenderQuery2DToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run);

// The display title of the query table of a TopQueries row name.
std::string QueryTableTitle(const AnalysisContext* context, const char* rowName);

// The installed renderers; a null member answers as said above.
struct TokenRendererHooks {
    decltype(&RenderTableSection) tableSection = nullptr;
    decltype(&SectionRowCount) sectionRowCount = nullptr;
    decltype(&RenderPathsToken) paths = nullptr;
    decltype(&RenderReversePathsToken) reversePaths = nullptr;
    decltype(&RenderAdsToken) ads = nullptr;
    decltype(&RenderAuthUsersToken) authUsers = nullptr;
    decltype(&RenderUsersToken) users = nullptr;
    decltype(&RenderVisitorTrackingToken) visitorTracking = nullptr;
    decltype(&RenderStyleToken) style = nullptr;
    decltype(&RenderColumnCountToken) columnCount = nullptr;
    decltype(&RenderEndColumnToken) endColumn = nullptr;
    decltype(&RenderRoiToken) roi = nullptr;
    decltype(&RenderQuery2DToken) query2D = nullptr;
    decltype(&QueryTableTitle) queryTableTitle = nullptr;
};
// Installs the renderers (for every later token call) and answers the ones
// installed before.
TokenRendererHooks SetTokenRendererHooks(const TokenRendererHooks& hooks);

ZAN_NAMESPACE_END
