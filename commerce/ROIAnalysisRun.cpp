/*
 * Connects the commerce analysis to a report run by turning the run's attachment and visitor
 * callbacks into ROIAnalysis and ROIVisitor calls. A set is made and configured first, then handed
 * to a ROIRunAnalysis, which frees it when destroyed. Hits, closes and merges find the set again
 * through the context they are given, so a visitor state must be used with a context whose set has
 * the same products.
 */
#include "commerce/ROIAnalysisRun.h"

#include <cstdlib>
#include <new>

#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/PeriodMerge.h"

ZAN_NAMESPACE_BEGIN

std::unique_ptr<RunAttachment> ROIRunAnalysis::CloneFor(const AnalysisContext& clone, const ReportRun&) const {
    qvROIAnalysisSet* set = ROIAnalysis_CloneConfig(set_, clone.rangeStart, clone.rangeEnd);
    if (!set) return nullptr;
    auto attachment = std::unique_ptr<ROIRunAnalysis>(new (std::nothrow) ROIRunAnalysis(set));
    // With nothrow new a failed allocation gives null and the constructor never runs, so the set
    // has no owner yet and must be freed here.
    if (!attachment) ROIAnalysis_Free(set);
    return attachment;
}

void ROIRunAnalysis::RenewForPeriod() {
    int64_t start = 0, end = 0;
    ROIAnalysis_GetTimeRange(set_, &start, &end);
    // Writing back the set's own values is done for the side effect: a new range drops the tables,
    // and the next close builds empty ones.
    ROIAnalysis_SetTimeRange(set_, set_->IntervalCount(), set_->IntervalLength(), start, end);
}

void ROIRunAnalysis::FinishAnalysis() { ROIAnalysis_Finish(set_); }


qvROIAnalysisSet* ROIAnalysisOf(const AnalysisContext* context) {
    if (!context) return nullptr;
    // The cast relies on a ROIRunAnalysis being what is stored under kCommerce.
    auto* attachment = static_cast<ROIRunAnalysis*>(context->attachment(RunAttachmentKind::kCommerce));
    return attachment ? attachment->Set() : nullptr;
}

std::unique_ptr<RunAttachment> ROIAnalysis_LoadForRun(AnalysisContext& context, ReportRun& run,
                                                      const RunIncludeLists& include) {
    qvROIAnalysisSet* set = ROIAnalysis_New();
    if (!set) return nullptr;
    if (!ROIAnalysis_Configure(set, nullptr, context.slotCount, static_cast<int>(context.slotLength),
                               context.rangeStart, context.rangeEnd, context.defaultPages.get(), include.adCampaigns,
                               include.productCategories, include.products)) {
        ROIAnalysis_Free(set);
        return nullptr;
    }
    set->SetOverrideMultiHome(run.overrideMultiHome || (run.profile && run.profile->OverrideMultiHome));
    auto attachment = std::unique_ptr<ROIRunAnalysis>(new (std::nothrow) ROIRunAnalysis(set));
    if (!attachment) ROIAnalysis_Free(set);
    return attachment;
}

VisitorState* ROIRunAnalysis::NewVisitor(AnalysisContext&) { return ROIVisitor_New(set_); }

void ROIRunAnalysis::TakeRange(AnalysisContext& context) {
    set_->MoveTimeRange(context.slotCount, static_cast<int>(context.slotLength), context.rangeStart,
                        context.rangeEnd);
}

bool ROIRunAnalysis::MergePeriod(AnalysisContext& main, AnalysisContext& period, const int32_t* slotMap,
                                 uint32_t startHour, std::string* what) {
    qvROIAnalysisSet* source = ROIAnalysisOf(&period);
    // A period without a commerce set has nothing to add and counts as merged; false would report
    // a failure.
    if (!source) return true;
    // The period's referrers re-keyed to the run's rows, its hours to the
    // run's slots.
    int32_t* map = nullptr;
    uint32_t count = 0;
    const SummaryTable* mainSites = main.templateTables.tables ? &main.templateTables.tables[TopReferingSites] : nullptr;
    const SummaryTable* periodSites =
        period.templateTables.tables ? &period.templateTables.tables[TopReferingSites] : nullptr;
    bool merged = BuildReferrerMap(mainSites, periodSites, &map, &count) != 0;
    if (merged) {
        // Re-keying changes the period's own set, so it must come before the merge, and a second
        // pass would map rows that are already mapped.
        ROIAnalysis_RemapReferrers(source, map, count);
        constexpr uint32_t kPeriodHours = 24;
        merged = ROIAnalysis_Merge(set_, source, slotMap, kPeriodHours, kPeriodHours, startHour) != 0;
    }
    std::free(map);
    if (!merged && what) *what = "the commerce tables";
    return merged;
}

bool qvROIVisitorState::Hit(AnalysisContext* context, ZanRecord* record, uint32_t slot, bool newVisitor,
                            int32_t referringSiteRow) {
    return ROIAnalysis_AnalyzeHit(ROIAnalysisOf(context), this, record, slot, newVisitor ? 1 : 0, referringSiteRow) !=
           0;
}

void qvROIVisitorState::Close(AnalysisContext* context) { ROIAnalysis_CloseVisitor(ROIAnalysisOf(context), this); }

void qvROIVisitorState::JoinAndClose(AnalysisContext* context, const VisitorState* source) {
    // The words are joined first so that the close credits the visit as a whole: halves 0x1 and
    // 0x2 of a require-all level make 0x3.
    ROIVisitor_Merge(this, static_cast<const qvROIVisitorState*>(source));
    ROIAnalysis_CloseVisitor(ROIAnalysisOf(context), this);
}

VisitorState* qvROIVisitorState::HandOn() const {
    qvROIVisitorState* copy = ROIVisitor_Copy(this);
    // The next day's slots begin at its midnight: the visit goes on from
    // its first one.
    if (copy) copy->IntervalSlot = 0;
    return copy;
}

void qvROIVisitorState::Release() {
    // ROIVisitor_Free clears the pointer variable it is given, and "this" cannot be assigned, so a
    // local holds it.
    qvROIVisitorState* self = this;
    ROIVisitor_Free(self);
}

ZAN_NAMESPACE_END
