// The commerce (Roi) token family of a report run (the two-parameter
// family, Query2D, is in Query2DTokens.h). The dispatcher (TokenDispatch.h) hands them, through the renderer
// hooks of report/TokenRenderers.h, the whole parsed call: record 0 is the
// family word, the last record the token word, and each renderer walks the
// list from the front, one record per level. A walk that meets a missing
// object (no commerce analysis, a profile, table or row past the end, an
// unexpected word) answers the empty text.
//
// Roi texts are the commerce analysis's (qvROIAnalysisSet::EvalToken),
// error texts included; a Roi_Graph token draws a graph of the values the
// analysis supplies (EvalGraphToken) through the report's graph drawer and
// answers the image's name, or nothing when no image was made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/ReportRun.h"
#include "commerce/ROIAnalysis.h"
#include "foundation/Flavor.h"
#include "report/ReportTokenList.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// The renderers themselves; report/TokenRenderers.h's functions of the same
// names call them once the library has installed them.
namespace families {

void RenderRoiToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run);
// list starts with the Roi_Graph record (the graph description its text)
// followed by the results table's record.
void RenderRoiGraph(AnalysisContext* context, qvROIAnalysisSet* commerce, ReportTokenList& list, char* buffer,
                    size_t size);
// Each label read as a decimal row number n becomes the name of row n of the
// run's TopReferingSites snapshot (at most 127 characters; empty when there
// is no such row).
void RoiReferrerLabels(const AnalysisContext* context, std::vector<std::string>* labels);
// A stacked graph's money axis (graph->Grouped, several series) scaled again
// over the sums of each point's positive and negative values, so that it
// reaches the top and bottom of the stacks; a graph without a money axis or
// with one series is left as it is.
void ScaleStackedAxis(RoiGraphData* graph);

// The repeat rows a template section of this family can fill: the rows
// of the campaign table (sections whose word begins "RoiCampaign") or
// of the referrer table ("RoiReferrer"); -1 for any other section.
long FamilySectionRows(const AnalysisContext* context, const char* sectionWord);
// The answer of a section end ("RoiCampaignsEndSection", "Query2DEndSection")
// or chapter end of the commerce or two-parameter family: the section or
// chapter stays when the run has the family's results (a section
// "Query2DTable<t>" when it has table t) ("%%Keep%%", or
// nothing for a chapter) and goes otherwise ("%%Remove%%",
// "%%RemoveChapter%%"). Null for any other token.
const char* FamilyStructureAnswer(const AnalysisContext* context, const char* token);

}  // namespace families

ZAN_NAMESPACE_END
