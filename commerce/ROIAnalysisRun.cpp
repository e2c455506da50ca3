#include "commerce/ROIAnalysisRun.h"

#include <new>

#include "analysis/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

qvROIVisitorState* StateOf(void* state) { return static_cast<qvROIVisitorState*>(state); }

}  // namespace

std::unique_ptr<RunAttachment> ROIRunAnalysis::CloneFor(const AnalysisContext& clone, const ReportRun&) const {
    qvROIAnalysisSet* set = ROIAnalysis_CloneConfig(set_, clone.rangeStart, clone.rangeEnd);
    if (!set) return nullptr;
    auto attachment = std::unique_ptr<ROIRunAnalysis>(new (std::nothrow) ROIRunAnalysis(set));
    if (!attachment) ROIAnalysis_Free(set);
    return attachment;
}

void ROIRunAnalysis::RenewForPeriod() {
    int64_t start = 0, end = 0;
    ROIAnalysis_GetTimeRange(set_, &start, &end);
    ROIAnalysis_SetTimeRange(set_, set_->IntervalCount(), set_->IntervalLength(), start, end);
}

void ROIRunAnalysis::FinishAnalysis() { ROIAnalysis_Finish(set_); }


qvROIAnalysisSet* ROIAnalysisOf(const AnalysisContext* context) {
    if (!context) return nullptr;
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

void ROIAnalysis_TakeContextRange(AnalysisContext* context) {
    if (qvROIAnalysisSet* set = ROIAnalysisOf(context))
        set->MoveTimeRange(context->slotCount, static_cast<int>(context->slotLength), context->rangeStart,
                           context->rangeEnd);
}

void* ROIAnalysis_NewVisitorState(AnalysisContext* context) {
    // Asked for every new visitor: a run without a commerce analysis answers
    // at once.
    qvROIAnalysisSet* set = ROIAnalysisOf(context);
    return set ? ROIVisitor_New(set) : nullptr;
}

int ROIAnalysis_HitOfVisitor(AnalysisContext* context, void* state, ZanRecord* record, uint32_t slot, int newVisitor,
                             int32_t referringSiteRow) {
    return ROIAnalysis_AnalyzeHit(ROIAnalysisOf(context), StateOf(state), record, slot, newVisitor, referringSiteRow);
}

void ROIAnalysis_CloseVisitorState(AnalysisContext* context, void* state) {
    ROIAnalysis_CloseVisitor(ROIAnalysisOf(context), StateOf(state));
}

void ROIAnalysis_FreeVisitorState(void* state) {
    qvROIVisitorState* owned = StateOf(state);
    ROIVisitor_Free(owned);
}

void ROIAnalysis_JoinVisitorStates(AnalysisContext* context, void* target, void* source) {
    ROIVisitor_Merge(StateOf(target), StateOf(source));
    ROIAnalysis_CloseVisitor(ROIAnalysisOf(context), StateOf(target));
}

void* ROIAnalysis_HandOnVisitorState(const void* state) {
    qvROIVisitorState* copy = ROIVisitor_Copy(static_cast<const qvROIVisitorState*>(state));
    // The next day's slots begin at its midnight: the visit goes on from
    // its first one.
    if (copy) copy->IntervalSlot = 0;
    return copy;
}

int ROIAnalysis_MergePeriod(AnalysisContext* main, AnalysisContext* period, const int32_t* referrerMap,
                            uint32_t referrerCount, const int32_t* slotMap, uint32_t startHour) {
    qvROIAnalysisSet* target = ROIAnalysisOf(main);
    qvROIAnalysisSet* source = ROIAnalysisOf(period);
    if (!target || !source) return 1;
    ROIAnalysis_RemapReferrers(source, referrerMap, referrerCount);
    constexpr uint32_t kPeriodHours = 24;
    return ROIAnalysis_Merge(target, source, slotMap, kPeriodHours, kPeriodHours, startHour);
}

ZAN_NAMESPACE_END
