// The commerce analysis of a report run: the run's qvROIAnalysisSet
// (ROIAnalysis.h) attached to its analysis context. The web analysis walks
// the context's attachments: this one gives each new visitor its commerce
// state (which then hears of the visitor's hits and the close of its visit),
// takes the slots of a day or a stored period, and merges a period's
// results into the run's.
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

#include "webanalysis/AnalysisContext.h"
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
    // A new visitor's commerce state (ROIVisitor_New); null when the set
    // has no products.
    VisitorState* NewVisitor(AnalysisContext& context) override;
    // The set takes the context's slots and range, its counts starting
    // again.
    void TakeRange(AnalysisContext& context) override;
    // The period's commerce results merged into the set: its referrers
    // re-keyed to the run's rows by name, its hours to the run's slots.
    bool MergePeriod(AnalysisContext& main, AnalysisContext& period, const int32_t* slotMap, uint32_t startHour,
                     std::string* what) override;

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

ZAN_NAMESPACE_END
