// The commerce analysis of a report run: the run's qvROIAnalysisSet
// (ROIAnalysis.h) attached to its analysis context, and the calls the
// per-hit analysis, the closing of visits, the day-by-day road and the merge
// of periods make into it through the hooks they offer (installed by the
// library).
//
// The set is loaded last when a run's context is made (the slots are chosen
// by then): the commerce settings of the profile folder narrowed by the
// profile's three include lists, the run's slots and range, the profile's
// default documents. A run whose settings do not load has no commerce
// analysis (the settings reader traces why) and runs as before; without one
// no visitor row gets a state, so nothing else changes.
//
// A context cloned for a stored period or a realtime increment gets a set
// with a copy of the settings and the clone's range; the context frees its
// set. Used on the thread that drives the run.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/AnalysisContext.h"
#include "commerce/ROIAnalysis.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;

class ROIRunAnalysis : public RunAttachment {
public:
    explicit ROIRunAnalysis(qvROIAnalysisSet* set) : set_(set) {}
    ~ROIRunAnalysis() override { ROIAnalysis_Free(set_); }
    ROIRunAnalysis(const ROIRunAnalysis&) = delete;
    ROIRunAnalysis& operator=(const ROIRunAnalysis&) = delete;

    // A copy of the settings with the clone's range; null when memory is
    // short (the clone then has no commerce analysis).
    std::unique_ptr<RunAttachment> CloneFor(const AnalysisContext& clone, const ReportRun& run) const override;
    // The tables are built again, empty, for the same slots and range.
    void RenewForPeriod() override;
    // ROIAnalysis_Finish.
    void FinishAnalysis() override;

    qvROIAnalysisSet* Set() const { return set_; }

private:
    qvROIAnalysisSet* set_;
};

// The commerce set of a context, or null when it has none.
qvROIAnalysisSet* ROIAnalysisOf(const AnalysisContext* context);

// The run's commerce analysis (ROIAnalysis_New and ROIAnalysis_Configure
// with the context's slots and range and the profile's lists); null when
// the settings do not load or memory is short.
std::unique_ptr<RunAttachment> ROIAnalysis_LoadForRun(AnalysisContext& context, ReportRun& run,
                                                      const RunIncludeLists& include);

// The hooks, each a no-op for a context without commerce.
// The context's slots and range taken (MoveTimeRange: results read back
// from a stored period are kept).
void ROIAnalysis_TakeContextRange(AnalysisContext* context);
// A new visitor row's state (null: not followed).
void* ROIAnalysis_NewVisitorState(AnalysisContext* context);
// A hit of the visitor (newVisitor: it opens the visit); 1 done.
int ROIAnalysis_HitOfVisitor(AnalysisContext* context, void* state, ZanRecord* record, uint32_t slot, int newVisitor,
                             int32_t referringSiteRow);
// The visit closed: its state counted.
void ROIAnalysis_CloseVisitorState(AnalysisContext* context, void* state);
// Frees a row's state.
void ROIAnalysis_FreeVisitorState(void* state);
// The carry row's bits joined into the row's, which is counted.
void ROIAnalysis_JoinVisitorStates(AnalysisContext* context, void* target, void* source);
// A copy of the state for the next day, which holds the visit from its first
// slot on.
void* ROIAnalysis_HandOnVisitorState(const void* state);
// A period's results merged into the run's: its referrers re-keyed to the
// run's rows, its hours to the run's slots. 1 done, 0 out of memory.
int ROIAnalysis_MergePeriod(AnalysisContext* main, AnalysisContext* period, const int32_t* referrerMap,
                            uint32_t referrerCount, const int32_t* slotMap, uint32_t startHour);

ZAN_NAMESPACE_END
