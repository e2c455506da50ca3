// The commerce analysis set: its settings made ready for a run, its time
// range and tables, the merge of a period's results, and the flat layer the
// engine calls. What a hit matches lies in ROIMatching.cpp, what a closed
// visit is credited with in ROICrediting.cpp, and the visitors' states in
// ROIVisitorState.cpp.
#include "commerce/ROIAnalysis.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "commerce/ROIStoredState.h"
#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Removes every level of more than 32 rules, with a trace: its rules would
// share bits and the state keeps one word per rank.
void DropOverlongLevels(qvROIProductProfile* product) {
    auto& levels = product->Levels;
    // erase returns the position after the removed level, so the iterator steps on only when a
    // level stays; stepping after an erase as well would miss the next level.
    for (auto it = levels.begin(); it != levels.end();) {
        if (it->size() <= kROIMaxLevelRules) {
            ++it;
            continue;
        }
        qvTrace("Commerce product %s: its level of rank %d has %zu rules, more than %zu: the level is never counted",
                product->Header().GetName(), static_cast<int>(it->Rank), it->size(), kROIMaxLevelRules);
        it = levels.erase(it);
    }
}

// Gives each rank the mask of the level FindLevel picks: 3 rules give 0x7, 32 give 0xFFFFFFFF, and
// a rank without a level keeps 0. The rule count fixes the mask, so this must run after the last
// removal.
qvROIBitTriple MasksOf(const qvROIProductProfile& product) {
    qvROIBitTriple masks{};
    for (int rank = 0; rank < kROILevels; ++rank)
        if (const qvROILevel* level = product.FindLevel(rank)) masks[static_cast<size_t>(rank)] = ROIFullMask(level->size());
    return masks;
}

}  // namespace

void qvROIAnalysisSet::Configure(const qvROIConfig& settings, int intervalCount, int intervalLength, int64_t startTime,
                                 int64_t endTime, const FilterString* defaultDocuments) {
    // Waiting visits were credited by the settings in place: counted first.
    CountWaitingVisits();
    config_ = settings;
    // Marks the tables as not built, since rows made for the earlier products and campaigns no
    // longer fit; the next operation that needs them builds them anew.
    SetTimeRange(intervalCount, intervalLength, startTime, endTime);
    ContentGroupList* groups = nullptr;
    ContentGroups_LoadList(&groups);
    contentGroups_.reset(groups);
    // With no list loaded an empty one stands in, because the loop below passes a reference; the
    // content-group rules of the levels it looks up are then dropped.
    if (!contentGroups_) contentGroups_ = std::make_unique<ContentGroupList>();
    requiredBits_.clear();
    for (qvROIProductProfile& product : config_.Products) {
        product.TrimDefaultDocuments(defaultDocuments);
        product.DropUnknownContentGroups(*contentGroups_);
        DropOverlongLevels(&product);
        // One entry per product, in the same order, so a position in requiredBits_ is also a
        // position in Products and in a visitor's LevelBits.
        requiredBits_.push_back(MasksOf(product));
    }
    for (qvROIAdCampaignProfile& campaign : config_.AdCampaigns) campaign.TrimEntryPage(defaultDocuments);
    ProductRemap.clear();
    BuildPrefilter();
    // The index can keep plain pointers to rules inside config_, so it is made after trimming and
    // dropping are finished. Replacing config_ or erasing a level later without indexing again
    // would leave those pointers dangling.
    IndexRulePatterns();
    campaignLengths_.clear();
    campaignLengths_.reserve(config_.AdCampaigns.size());
    // Measured after the entry pages were trimmed: "/shop/index.html" cut to "/shop/" counts 6,
    // not 16. A campaign of another method still gets an entry, so positions match AdCampaigns,
    // and its value is the largest size_t, which no real text reaches.
    for (const qvROIAdCampaignProfile& campaign : config_.AdCampaigns)
        campaignLengths_.push_back(campaign.IDMethod == qvROIAdCampaignProfile::kByReferrer ? std::strlen(campaign.Referrer())
                                   : campaign.IDMethod == qvROIAdCampaignProfile::kByEntryPage
                                       ? std::strlen(campaign.EntryPage())
                                       : kNoCampaignText);
}

void qvROIAnalysisSet::SetTimeRange(int intervalCount, int intervalLength, int64_t startTime, int64_t endTime) {
    // Done while the old slot layout still applies: a visit left waiting would later be counted
    // into tables built for other slots.
    CountWaitingVisits();
    tablesBuilt_ = false;
    valuesApplied_ = false;
    intervalCount_ = intervalCount;
    intervalLength_ = intervalLength;
    startTime_ = startTime;
    endTime_ = endTime;
}

void qvROIAnalysisSet::MoveTimeRange(int intervalCount, int intervalLength, int64_t startTime, int64_t endTime) {
    // Without built tables there are no counts to keep, so the plain reset is enough. Otherwise
    // tablesBuilt_ stays true, which keeps a later Finish from replacing the rows.
    if (!tablesBuilt_) return SetTimeRange(intervalCount, intervalLength, startTime, endTime);
    intervalCount_ = intervalCount;
    intervalLength_ = intervalLength;
    startTime_ = startTime;
    endTime_ = endTime;
    AdCampaignResults().ApplyValues(intervalCount_, config_.NonQualifiedUserValue, startTime_, endTime_);
    ReferrerResults().ApplyValues(intervalCount_, config_.NonQualifiedUserValue);
    valuesApplied_ = true;
}

void qvROIAnalysisSet::GetTimeRange(int64_t* startTime, int64_t* endTime) const {
    if (startTime) *startTime = startTime_;
    if (endTime) *endTime = endTime_;
}

void qvROIAnalysisSet::BuildTables() {
    CountWaitingVisits();
    campaignResults_.Build(intervalCount_, config_.Products, config_.AdCampaigns, config_.NonQualifiedUserValue,
                            startTime_, endTime_);
    referrerResults_.Build(intervalCount_, config_.Products, config_.NonQualifiedUserValue);
    // Build was given the values and the range already, so Finish need not apply them again.
    valuesApplied_ = true;
    tablesBuilt_ = true;
}

void qvROIAnalysisSet::Finish() {
    if (!tablesBuilt_) BuildTables();
    // Built tables can still lack their values after a Merge that had to build them itself.
    if (!valuesApplied_) {
        AdCampaignResults().ApplyValues(intervalCount_, config_.NonQualifiedUserValue, startTime_, endTime_);
        ReferrerResults().ApplyValues(intervalCount_, config_.NonQualifiedUserValue);
        valuesApplied_ = true;
    }
    AdCampaignResults().Complete(config_.Categories);
    ReferrerResults().Complete(config_.Categories);
}

void qvROIAnalysisSet::Merge(const qvROIAnalysisSet& increment, const std::vector<int>& slotMap, uint32_t slotCount,
                             uint32_t firstSlot) {
    if (!tablesBuilt_) {
        // BuildTables sets valuesApplied_; putting the earlier value back lets Finish still apply
        // the values after the merge. For a newly configured set it goes false, true, false, and
        // Finish then calls ApplyValues.
        const bool applied = valuesApplied_;
        BuildTables();
        valuesApplied_ = applied;
    }
    if (requiredBits_.empty()) return;
    // The const accessors count the increment's waiting visits too, so its mutable tables can
    // change even though it is passed as const.
    AdCampaignResults().MergeFrom(increment.AdCampaignResults(), slotMap, slotCount, firstSlot);
    ReferrerResults().MergeFrom(increment.ReferrerResults(), slotMap, slotCount, firstSlot);
}

void qvROIAnalysisSet::RemapReferrers(const std::vector<int>& map) { ReferrerResults().RemapKeys(map); }

bool qvROIAnalysisSet::AdoptVisitor(qvROIVisitorState* visitor) const {
    return ROIVisitor_Adopt(visitor, ProductRemap, campaignResults_.CampaignRemap, requiredBits_.size());
}

// ---- The flat layer -------------------------------------------------------

qvROIAnalysisSet* ROIAnalysis_New() { return new (std::nothrow) qvROIAnalysisSet; }

int ROIAnalysis_Configure(qvROIAnalysisSet* set, const char* path, int intervalCount, int intervalLength,
                          int64_t startTime, int64_t endTime, const FilterString* defaultDocuments,
                          const FilterString* adCampaigns, const FilterString* productCategories,
                          const FilterString* products) {
    (void)path;  // the settings always lie in the profile folder
    if (!set) return 0;
    try {
        // Loaded and narrowed in a local copy, so a file that cannot be read returns 0 before the
        // set is touched.
        qvROIConfig config;
        const std::string file = ROIConfig_FilePath();
        if (file.empty() || !config.Load(file.c_str())) return 0;
        // Must come before Configure, which derives product positions, masks and campaign lengths
        // from whatever the lists leave.
        ROIConfig_ApplyIncludeLists(&config, adCampaigns, productCategories, products);
        set->Configure(config, intervalCount, intervalLength, startTime, endTime, defaultDocuments);
        return 1;
    } catch (const std::bad_alloc&) {
        qvTrace("Commerce settings: out of memory while configuring the analysis: no commerce analysis");
        return 0;
    }
}

void ROIAnalysis_Free(qvROIAnalysisSet*& set) {
    delete set;
    set = nullptr;
}

int ROIAnalysis_GetTimeRange(const qvROIAnalysisSet* set, int64_t* startTime, int64_t* endTime) {
    if (!set) return 0;
    set->GetTimeRange(startTime, endTime);
    return 1;
}

qvROIAnalysisSet* ROIAnalysis_CloneConfig(const qvROIAnalysisSet* set, int64_t startTime, int64_t endTime) {
    if (!set) return nullptr;
    try {
        auto clone = std::make_unique<qvROIAnalysisSet>();
        // Null for the default documents: the settings are copied as the source set holds them,
        // after its own trimming. Results and waiting visits are not copied.
        clone->Configure(set->Config(), set->IntervalCount(), set->IntervalLength(), startTime, endTime, nullptr);
        // Not part of the settings, so Configure does not carry it over.
        clone->SetOverrideMultiHome(set->OverrideMultiHome());
        return clone.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ROIAnalysis_SetTimeRange(qvROIAnalysisSet* set, int intervalCount, int intervalLength, int64_t startTime,
                              int64_t endTime) {
    if (set) set->SetTimeRange(intervalCount, intervalLength, startTime, endTime);
}

int ROIAnalysis_AnalyzeHit(qvROIAnalysisSet* set, qvROIVisitorState* state, const ZanRecord* hit, uint32_t slot,
                           int first, int32_t referrer) {
    if (!set || !state || !hit) return 1;
    set->AnalyzeHit(state, hit, slot, first, referrer);
    return 1;
}

int ROIAnalysis_CloseVisitor(qvROIAnalysisSet* set, qvROIVisitorState* state) {
    if (!set || !state) return 0;
    // Unlike a hit, a close can allocate, as when it builds the tables first, so memory can run
    // out here.
    try {
        set->CloseVisitor(state);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int ROIAnalysis_AdoptVisitor(qvROIAnalysisSet* set, qvROIVisitorState* state) {
    if (!set || !state) return 0;
    try {
        return set->AdoptVisitor(state) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int ROIAnalysis_Finish(qvROIAnalysisSet* set) {
    if (!set) return 0;
    try {
        set->Finish();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void ROIAnalysis_RemapReferrers(qvROIAnalysisSet* set, const int32_t* map, uint32_t length) {
    if (!set) return;
    try {
        // A null map becomes an empty one whatever length says, and then each referrer row key
        // turns into -1.
        set->RemapReferrers(map ? std::vector<int>(map, map + length) : std::vector<int>());
    } catch (const std::bad_alloc&) {
        // Without the map no key is known in the run: every row goes to -1.
        set->RemapReferrers(std::vector<int>());
    }
}

int ROIAnalysis_Merge(qvROIAnalysisSet* target, const qvROIAnalysisSet* source, const int32_t* slotMap,
                      uint32_t slotMapLength, uint32_t slotCount, uint32_t firstSlot) {
    if (!target || !source) return 1;
    try {
        const std::vector<int> map = slotMap ? std::vector<int>(slotMap, slotMap + slotMapLength) : std::vector<int>();
        // Cuts the slot count to the entries the map has: with slotCount 10 and 7 entries, slots
        // firstSlot to 6 are merged.
        target->Merge(*source, map, std::min<uint32_t>(slotCount, slotMapLength), firstSlot);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

ZAN_NAMESPACE_END
