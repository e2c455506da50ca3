// The content groups of a run (profile/ContentGroups.h) and their counts in
// TopContentGroups: one row per group, named by the group's ProfileName,
// which counts every hit of the group's pages and one visit per visit.
//
// The run's groups hang on its context as an attachment (RunAttachment):
// loaded and selected by CreateRunAnalysis through the loader installed with
// ContentGroups_InstallLoader, freed with the context; a context cloned for a
// stored period has none. Web engine only.
#pragma once

#include <cstdint>

#include "webanalysis/AnalysisContext.h"
#include "analysis/HitSteps.h"
#include "foundation/Flavor.h"
#include "profile/ContentGroups.h"

ZAN_NAMESPACE_BEGIN

// The groups of a context: null when it has none.
const ContentGroupList* ContentGroupsOf(const AnalysisContext* context);
// Gives the context its groups (tests and the loader); an empty list is
// kept as it is (no counts).
void ContentGroups_Attach(AnalysisContext* context, ContentGroupList groups);

// The loader CreateRunAnalysis runs for the content groups: ContentGroups_
// LoadList, then the include list. Installed by the library.
std::unique_ptr<RunAttachment> ContentGroups_LoadForRun(AnalysisContext& context, ReportRun& run,
                                                        const RunIncludeLists& include);

// Counts a successful hit (method not "other", visitor row known) in every
// group whose pages it belongs to. Nothing (1) when the context has no
// groups or TopContentGroups is not enabled; 0 when a row cannot be added.
int ContentGroups_CountHit(AnalysisContext* context, SummaryTable* tables, const ZanRecord* record,
                           NameTableItem* visitor, uint32_t slot);
// One group: when its page type takes the hit class and the URL text
// matches, the group's row counts a hit, and a visit at the group's first
// hit of the visit (key list 12). 0 when memory runs out.
int ContentGroup_CountHit(AnalysisContext* context, const ContentGroupProfile& group, SummaryTable* tables,
                          const char* url, uint32_t hitClass, NameTableItem* visitor, uint32_t slot);

// The step of the per-hit analysis, in its place among the accumulators of a
// successful hit (SuccessfulHitTablesStep).
int ContentGroupsStep(HitAnalysis& hit);

ZAN_NAMESPACE_END
