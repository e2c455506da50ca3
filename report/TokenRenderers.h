// The renderers that report/ and the token dispatcher
// (webreport/TokenDispatch.h) reach through a function the engine holds: the cell
// of a table section, which lies above report/ in webreport/ (for the user
// tables, report/UserTables.h), the commerce and two-parameter families, and
// the title of a TopQueries row's query table.
//
// Each renderer writes its answer into buffer (room for size bytes, always
// terminated). The functions below call the current engine's renderer for
// them (TokenRendererHooks, which the library gives the engine when it makes
// it); where it has none (the streaming engine has none of them) they answer
// the empty text, so a template that uses them gets blanks, never an error.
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

// The commerce (record 0 is Roi) and two-parameter (Query2D) families, with
// the whole parsed call.
void RenderRoiToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run);
void RenderQuery2DToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run);

// The display title of the query table of a TopQueries row name.
std::string QueryTableTitle(const AnalysisContext* context, const char* rowName);

// The repeat rows a template section of the commerce family can fill (see
// report/TemplateTools.h); -1 when the section is not the family's (or no
// renderer is installed).
long FamilySectionRows(const AnalysisContext* context, const char* sectionWord);

// The engine's renderers (Engine::Wiring; a test hands its own to its
// engine); a null member answers as said above.
struct TokenRendererHooks {
    decltype(&RenderTableSection) tableSection = nullptr;
    decltype(&RenderRoiToken) roi = nullptr;
    decltype(&RenderQuery2DToken) query2D = nullptr;
    decltype(&QueryTableTitle) queryTableTitle = nullptr;
    decltype(&FamilySectionRows) familySectionRows = nullptr;
};

ZAN_NAMESPACE_END
