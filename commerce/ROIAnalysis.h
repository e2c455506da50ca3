// The commerce analysis of one analysis context: which campaign brought each
// visit, which products it reached and how far, counted into the campaign
// and referrer results tables (ROIResultsTables.h).
//
// qvROIAnalysisSet owns a private copy of the commerce settings (narrowed to
// what the run includes), the two results tables, the run's time slots and
// what it derives from the settings: for each product the mask of every rule
// of each of its three levels, and a URL prefilter. The per-hit analysis
// keeps one qvROIVisitorState per open visitor: every hit of the visit sets
// the bits of the rules it satisfies (AnalyzeHit; the visit's first hit also
// decides its campaign, slot and referrer), and when the visit ends
// CloseVisitor credits it once per product, at the highest level it reached,
// or once as non-qualified when it reached none.
//
// The rest of the engine reaches the set through the flat functions below
// (ROIAnalysis_*, ROIVisitor_*). Each accepts null pointers: an operation on
// a missing set or state does nothing and answers 0 (or null). None throws.
//
// Rules of a level map to bits of one 32-bit word, so a level holds at most
// 32 rules: Configure drops a level with more (with a trace), and it is
// never counted. A level of exactly 32 rules has all 32 bits in its mask.
//
// A hit allocates nothing: it only sets bits of its visitor's state. The set
// is used on the host's thread only; matching moves the rules' compiled
// patterns, so one set is never shared between threads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/NameTableItem.h"
#include "commerce/ROIConfig.h"
#include "commerce/ROIResultsTables.h"
#include "commerce/ROITokens.h"
#include "customanalysis/QualifyingHit.h"
#include "foundation/Flavor.h"
#include "profile/ContentGroups.h"
#include "zanthor/Filters.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

// One word per level rank (0, 1, 2): bit l is rule l of that level.
using qvROIBitTriple = std::array<uint32_t, kROILevels>;

// The most rules a level may hold: one bit of its word each.
inline constexpr size_t kROIMaxLevelRules = 32;

// The mask of every rule of a level of n rules (n up to 32): the low n bits.
constexpr uint32_t ROIFullMask(size_t n) {
    return n >= kROIMaxLevelRules ? 0xFFFFFFFFu : (uint32_t{1} << n) - 1u;
}

// The commerce state of one open visitor, owned by its visitor row; it
// hears of the visit through the commerce analysis of the context it is
// given (commerce/ROIAnalysisRun.cpp).
struct qvROIVisitorState final : VisitorState {
    // ROIAnalysis_AnalyzeHit.
    bool Hit(AnalysisContext* context, ZanRecord* record, uint32_t slot, bool newVisitor,
             int32_t referringSiteRow) override;
    // ROIAnalysis_CloseVisitor.
    void Close(AnalysisContext* context) override;
    // ROIVisitor_Merge, then ROIAnalysis_CloseVisitor.
    void JoinAndClose(AnalysisContext* context, const VisitorState* source) override;
    // ROIVisitor_Copy, its visit going on from the next day's first slot.
    VisitorState* HandOn() const override;
    // ROIVisitor_Free.
    void Release() override;

    // One triple per product of the set, in the set's product order.
    std::vector<qvROIBitTriple> LevelBits;
    // The visit's campaign: its position among the set's campaigns; -1 none;
    // -2 known only by AdCampaignID (resolved when the visit is closed).
    int32_t AdCampaignIndex = -1;
    // The time slot of the visit's first hit.
    int32_t IntervalSlot = 0;
    // The visit's row of the run's referring-site table (0 when none).
    int32_t ReferrerIndex = -1;
    // The ProfileID of the visit's campaign; 0 when none.
    uint64_t AdCampaignID = 0;
    // A running mix of what the visit's hits matched (their patterns and
    // numbers), kept by AnalyzeHit: a hint to where the credits of the same
    // words were last found. Only a hint: the words found there are
    // compared with the state's, so a state whose words were set otherwise
    // is counted the same. Not stored.
    uint64_t HitTrace = 0;
};

class qvROIAnalysisSet {
public:
    // Empty: no settings, no rows, every number 0, tables not built.
    qvROIAnalysisSet() = default;
    qvROIAnalysisSet(const qvROIAnalysisSet&) = delete;
    qvROIAnalysisSet& operator=(const qvROIAnalysisSet&) = delete;

    // Takes a copy of the settings and the run's slots and range, loads the
    // content groups of the profile folder, cuts the default documents
    // (the words of the profile's HomePageDefaults; null: none) from the
    // products' wildcard rules and the campaigns' entry pages, binds the
    // content-group rules (those of groups not there are dropped), drops
    // every level of more than 32 rules with a trace, computes the masks and
    // builds the URL prefilter. May throw std::bad_alloc.
    void Configure(const qvROIConfig& settings, int intervalCount, int intervalLength, int64_t startTime,
                   int64_t endTime, const FilterString* defaultDocuments);
    // Stores the slots and the range; the tables are built again (empty) by
    // the next operation that needs them.
    void SetTimeRange(int intervalCount, int intervalLength, int64_t startTime, int64_t endTime);
    // The same for a set that holds results to keep (a stored period read
    // back): built tables keep their counts and take the new range and
    // values; tables not built yet are left to be built.
    void MoveTimeRange(int intervalCount, int intervalLength, int64_t startTime, int64_t endTime);
    void GetTimeRange(int64_t* startTime, int64_t* endTime) const;
    int IntervalCount() const { return intervalCount_; }
    int IntervalLength() const { return intervalLength_; }

    // Both tables made empty for the settings, the slots and the range.
    void BuildTables();
    // One hit of an open visit, in time order; first is non-zero on the
    // hit that opens it (which sets the visit's slot, referrer and campaign).
    // A state sized for other products gets no rule bits.
    void AnalyzeHit(qvROIVisitorState* visitor, const ZanRecord* hit, uint32_t slot, int first, int32_t referrer);
    // Counts a closed visit (tables built first when needed). A state sized
    // for other products, or of a slot beyond the analysis, counts nothing.
    void CloseVisitor(qvROIVisitorState* visitor);
    // The tables built when needed, the values put in, every figure derived;
    // may run again (after a merge) with the same result.
    void Finish();
    // Adds an increment's results: its slots firstSlot to slotCount - 1 go
    // to the slots slotMap gives. Tables built first when needed.
    void Merge(const qvROIAnalysisSet& increment, const std::vector<int>& slotMap, uint32_t slotCount,
               uint32_t firstSlot);
    // Referrer row key k becomes map[k] (any k outside the map -1).
    void RemapReferrers(const std::vector<int>& map);
    // Fits a state read back with a stored period to the current products
    // (ProductRemap) and campaigns; false, the state unchanged, when its
    // product count is not the stored one.
    bool AdoptVisitor(qvROIVisitorState* visitor) const;
    // Whether the hit may satisfy some product's rule: always while the
    // prefilter is off.
    bool PassesPrefilter(const ZanRecord* hit);
    // The page texts rules, patterns and entry pages see: the path of a hit
    // that names no site of its own (the home site's) or of every hit when
    // override is set (the profile takes every hit as the home site's);
    // otherwise the whole URL, and it again without its scheme. Never the
    // query. Off until set.
    void SetOverrideMultiHome(bool override) { overrideMultiHome_ = override; }
    bool OverrideMultiHome() const { return overrideMultiHome_; }

    // Answers a commerce text token (ROITokens.h) into buffer (room for size
    // bytes): the value, or an error text. Words are taken from the front
    // of tokens. 0 when a value was written; -1 otherwise (an error text,
    // or the buffer left as it was).
    int EvalToken(char* buffer, size_t size, qvROITokenList& tokens);
    // Fills graph from a commerce graph token (the words after Roi_Graph);
    // 0 done, -1 when the token gives no graph (what was added before the
    // failure stays). Writes no text anywhere.
    int EvalGraphToken(RoiGraphData* graph, qvROITokenList& tokens);

    const qvROIConfig& Config() const { return config_; }
    size_t ProductCount() const { return requiredBits_.size(); }
    const std::vector<qvROIBitTriple>& RequiredBits() const { return requiredBits_; }
    bool PrefilterEnabled() const { return prefilterEnabled_; }
    size_t PrefilterPatterns() const { return prefilter_.size(); }
    bool TablesBuilt() const { return tablesBuilt_; }

    // The two results tables. Closed visits of the same credits, rows and
    // slot are counted together, when the tables are next asked for: every
    // reader goes through these, which count the waiting visits first (a
    // reference kept while more visits close does not see them).
    qvROIAdCampaignResults& AdCampaignResults() {
        CountWaitingVisits();
        return campaignResults_;
    }
    const qvROIAdCampaignResults& AdCampaignResults() const {
        CountWaitingVisits();
        return campaignResults_;
    }
    qvROIReferrerResults& ReferrerResults() {
        CountWaitingVisits();
        return referrerResults_;
    }
    const qvROIReferrerResults& ReferrerResults() const {
        CountWaitingVisits();
        return referrerResults_;
    }
    // The product and category positions of the report's rows: a sort asked
    // in one row's token holds for the rows asked after it.
    qvROIDisplayOrder CellOrder;
    // For each product of a stored state read back, its position among the
    // current products or -1 (made by the stored form's reader).
    std::vector<int> ProductRemap;

private:
    // Up to two texts of one hit, pointing into its URL.
    struct Pages {
        std::string_view text[2];
        int count = 0;
    };
    void BuildPrefilter();
    Pages PagesOf(const ZanRecord* hit) const;
    bool Passes(const ZanRecord* hit, const Pages& pages);
    static bool RuleMatches(qvQualifyingHit& rule, const ZanRecord* hit, const Pages& pages);
    void IndexRulePatterns();

    qvROIConfig config_;
    int intervalCount_ = 0;
    int intervalLength_ = 0;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    bool tablesBuilt_ = false;
    bool valuesApplied_ = false;
    std::vector<qvROIBitTriple> requiredBits_;
    std::unique_ptr<ContentGroupList> contentGroups_;
    std::vector<qvURLQualifyingHit> prefilter_;
    // The bit a rule sets in its visitor's state: product, rank and bit,
    // and the rule when more than its pattern decides (null otherwise).
    struct RuleBit {
        uint32_t product = 0;
        uint32_t rank = 0;
        uint32_t bit = 0;
        qvQualifyingHit* rule = nullptr;
        // A URL rule's conditions: the positions in conditionNames_ of the
        // names of its conditions, in order, from firstName.
        uint32_t firstName = 0;
        // A rule whose one condition asks for a number from low to high
        // (the common "id=5"): the position of its parameter's name among
        // parameterNames_, tested without the rule; kNotSimple otherwise.
        static constexpr uint32_t kNotSimple = 0xFFFFFFFFu;
        uint32_t numberName = kNotSimple;
        int32_t low = 0;
        int32_t high = 0;
    };
    // The leading number of the hit's value of parameter name (a position
    // among parameterNames_), looked up and read once per hit; null when
    // the hit has no such value or it does not begin with a digit.
    const int32_t* HitNumber(uint32_t name, const ZanRecord* hit);
    // The conditions of a URL rule against the hit's parameters, as
    // qvURLQualifyingHit::MatchesParameters tests them, each distinct name
    // looked up once per hit.
    bool ConditionsHold(const RuleBit& r, const ZanRecord* hit);
    // The distinct URL patterns (text and kind) of the products' rules, each
    // with the bits of the rules that use it, and the rules of other kinds:
    // many rules share few patterns, so a hit matches each pattern once and
    // visits only the rules of the patterns it matched.
    std::vector<qvURLQualifyingHit> patterns_;
    std::vector<std::vector<RuleBit>> patternRules_;
    // The bits of a pattern's rules that ask nothing more of a hit, merged
    // into one entry per product and rank: a hit that matches the pattern
    // sets them without looking at the rules. word is the position of the
    // product's word of that rank among a state's words taken in a row
    // (product * kROILevels + rank).
    struct PatternBits {
        uint32_t word = 0;
        uint32_t bits = 0;
    };
    std::vector<std::vector<PatternBits>> patternBits_;
    // The same bits as one mask over all of a state's words in a row, for a
    // pattern whose bits reach many words (its patternBits_ then empty);
    // empty for the others.
    std::vector<std::vector<uint32_t>> patternDense_;
    // A pattern's rules that ask for one number from low to high (RuleBit's
    // numberName), grouped by their parameter: the hit's number is looked
    // up once per group, then each rule is two comparisons. patternRules_
    // keeps the pattern's other rules.
    struct NumberBit {
        uint32_t word = 0;
        uint32_t bit = 0;
        int32_t low = 0;
        int32_t high = 0;
    };
    struct NumberGroup {
        uint32_t name = 0;
        uint32_t begin = 0;
        uint32_t end = 0;
        // Every rule of the group asks for one number (low == high).
        bool single = true;
    };
    std::vector<std::vector<NumberBit>> numberBits_;
    std::vector<std::vector<NumberGroup>> numberGroups_;
    std::vector<RuleBit> otherRules_;
    // The patterns a hit's page texts match, bit k for pattern k (up to 64
    // patterns), and the cache of that answer: a site has far fewer pages
    // than hits, so most hits find their page here and match no pattern.
    // The cache is a fixed table of short page texts made by Configure, one
    // place per hash, a newer page taking the place of an older one; a hit
    // allocates nothing.
    uint64_t MatchedPatterns(const Pages& pages);
    struct PageMatch {
        static constexpr size_t kTextSize = 96;
        uint64_t hash = 0;
        uint64_t patterns = 0;
        uint32_t length = 0;  // 0: the place is empty
        uint32_t count = 0;   // the page texts of the hit (1 or 2)
        char text[kTextSize];
    };
    static constexpr size_t kPageMatchPlaces = 512;
    std::vector<PageMatch> pageMatches_;
    // The distinct parameter names of the rules' conditions, the names of
    // each rule's conditions (positions among them), and the values of one
    // hit (looked up when first needed).
    std::vector<std::string> parameterNames_;
    std::vector<uint32_t> conditionNames_;
    std::vector<const char*> hitValues_;
    // 0 (not looked up yet), kValueKnown, kNumberKnown (the value begins
    // with a digit and hitNumbers_ holds its leading number) or kNoNumber
    // (looked up: the hit has no value or it does not begin with a digit).
    static constexpr uint8_t kValueKnown = 1;
    static constexpr uint8_t kNumberKnown = 2;
    static constexpr uint8_t kNoNumber = 3;
    static constexpr size_t kClearedTogether = 8;
    std::vector<uint8_t> hitValueKnown_;
    std::vector<int32_t> hitNumbers_;
    // What CloseVisitor needs of each product, by rank: a visit met the
    // level when its word (not 0) shares a bit with anyMask (the mask of
    // every rule of a level that asks for any of them) or equals allMask
    // (that of a level that asks for all); both are 0 for a missing level.
    struct LevelRule {
        uint32_t anyMask = 0;
        uint32_t allMask = 0;
        bool Met(uint32_t bits) const { return bits != 0 && ((bits & anyMask) != 0 || bits == allMask); }
    };
    std::vector<std::array<LevelRule, kROILevels>> levelRules_;
    // The length of each campaign's identifying text (its referrer or its
    // entry page, by its method; kNoCampaignText for another method), made
    // by Configure: a visit's first hit compares the texts of the campaigns
    // of its texts' lengths only.
    static constexpr size_t kNoCampaignText = ~size_t{0};
    std::vector<size_t> campaignLengths_;
    // Calls credit(product, rank) for each product whose levels the words
    // met, at the highest rank met, in product order.
    template <class F>
    void ForEachCredit(const std::vector<qvROIBitTriple>& words, F&& credit) const {
        const size_t products = std::min(words.size(), levelRules_.size());
        for (size_t i = 0; i < products; ++i) {
            const qvROIBitTriple& visited = words[i];
            // Most visitors met no rule of most products.
            if ((visited[0] | visited[1] | visited[2]) == 0) continue;
            const std::array<LevelRule, kROILevels>& levels = levelRules_[i];
            for (int rank = kROILevels - 1; rank >= 0; --rank) {
                if (!levels[static_cast<size_t>(rank)].Met(visited[static_cast<size_t>(rank)])) continue;
                credit(i, rank);
                break;
            }
        }
    }
    // The credits of a visit's level words (the highest rank it met of each
    // product it met a level of, in product order), kept for the words of
    // recent visits: the visits of a site meet few distinct sets of rules,
    // so most closes find their credits here instead of testing the levels
    // of every product. A table of kCreditPlaces places, one per hash, made
    // by Configure for sets of up to kCreditMemoProducts products; a place
    // allocates its copies once, when first used.
    // A credit is kept as the place of its level counter in a row: the
    // distance in bytes from the first product cell's first level counter
    // to the credited product's counter of the credited rank, the same in
    // every row whose cells are the set's products.
    //
    // The closed visits of a place's words that wait to be counted: all of
    // one campaign row (kNoCampaignRow: none; -1 the no-campaign row), one
    // referrer row (its storage index) and one slot. A visit of other rows
    // or another slot, a new words for the place, and every reader of the
    // tables count them first.
    struct CreditMemo {
        uint64_t hash = 0;
        bool used = false;
        std::vector<qvROIBitTriple> words;
        std::vector<uint32_t> credits;
        int32_t campaign = 0;
        int32_t referrerRow = 0;
        uint32_t slot = 0;
        uint32_t waiting = 0;
    };
    static constexpr int32_t kNoCampaignRow = -2;
    // More visits than this wait nowhere: the place is counted then.
    static constexpr uint32_t kMostWaiting = 1u << 20;
    static uint32_t CreditPlace(size_t product, int rank) {
        return static_cast<uint32_t>(product * sizeof(qvROIProductCell) +
                                     static_cast<size_t>(rank) * sizeof(SlotCounter));
    }
    static constexpr size_t kCreditPlaces = 128;
    static constexpr size_t kCreditMemoProducts = 64;
    mutable std::vector<CreditMemo> creditMemo_;
    CreditMemo& CreditsOf(const std::vector<qvROIBitTriple>& words, uint64_t trace);
    // For each hint place (a visit's HitTrace modulo their count), the
    // credit place plus one where the credits of the last visit of that
    // trace were found; 0 none.
    static constexpr size_t kCreditHints = 1024;
    std::vector<uint32_t> creditHints_;
    // Counts the visits waiting at a place, or at every place, into the
    // tables.
    void CountWaiting(CreditMemo& place) const;
    void CountWaitingVisits() const {
        if (waitingPlaces_ != 0) CountAllWaiting();
    }
    void CountAllWaiting() const;
    mutable size_t waitingPlaces_ = 0;
    mutable qvROIAdCampaignResults campaignResults_;
    mutable qvROIReferrerResults referrerResults_;
    bool prefilterEnabled_ = false;
    bool overrideMultiHome_ = false;
};

// ---- The flat layer -------------------------------------------------------

// A new empty set; null when memory is short.
qvROIAnalysisSet* ROIAnalysis_New();
// Reads "Default.ini" of the folder "Vendalux" of the profile folder (path is
// not used), narrows it by the analysis profile's three include lists and
// configures the set with it. 1 when configured; 0, the set left as it was,
// when the file cannot be read (a trace says why) or memory is short.
int ROIAnalysis_Configure(qvROIAnalysisSet* set, const char* path, int intervalCount, int intervalLength,
                          int64_t startTime, int64_t endTime, const FilterString* defaultDocuments,
                          const FilterString* adCampaigns, const FilterString* productCategories,
                          const FilterString* products);
// Destroys the set and clears the pointer.
void ROIAnalysis_Free(qvROIAnalysisSet*& set);
// 1 with the set's range; 0 for no set.
int ROIAnalysis_GetTimeRange(const qvROIAnalysisSet* set, int64_t* startTime, int64_t* endTime);
// A new set with a copy of the set's settings, its slots and the given range
// (no default documents cut again); null for no set or short memory.
qvROIAnalysisSet* ROIAnalysis_CloneConfig(const qvROIAnalysisSet* set, int64_t startTime, int64_t endTime);
void ROIAnalysis_SetTimeRange(qvROIAnalysisSet* set, int intervalCount, int intervalLength, int64_t startTime,
                              int64_t endTime);
// 1 (nothing to fail: a hit only sets bits); nothing done when a pointer is
// missing.
int ROIAnalysis_AnalyzeHit(qvROIAnalysisSet* set, qvROIVisitorState* state, const ZanRecord* hit, uint32_t slot,
                           int first, int32_t referrer);
// 1 counted (or nothing to count); 0 when memory ran out.
int ROIAnalysis_CloseVisitor(qvROIAnalysisSet* set, qvROIVisitorState* state);
int ROIAnalysis_AdoptVisitor(qvROIAnalysisSet* set, qvROIVisitorState* state);
// 1 done; 0 for no set or short memory.
int ROIAnalysis_Finish(qvROIAnalysisSet* set);
void ROIAnalysis_RemapReferrers(qvROIAnalysisSet* set, const int32_t* map, uint32_t length);
// Adds source's results into target through the slot map (slotMapLength
// entries; the source's slots firstSlot to slotCount - 1). 1 done, 0 when
// memory ran out; 1 and nothing done when either set is missing.
int ROIAnalysis_Merge(qvROIAnalysisSet* target, const qvROIAnalysisSet* source, const int32_t* slotMap,
                      uint32_t slotMapLength, uint32_t slotCount, uint32_t firstSlot);

// A new state for the set's products; null when the set has none (the
// visitor is then not followed) or memory is short.
qvROIVisitorState* ROIVisitor_New(const qvROIAnalysisSet* set);
// Destroys the state and clears the pointer.
void ROIVisitor_Free(qvROIVisitorState*& state);
// ORs each word of source into target over the products both have.
void ROIVisitor_Merge(qvROIVisitorState* target, const qvROIVisitorState* source);
// A copy of the state; null for none or short memory.
qvROIVisitorState* ROIVisitor_Copy(const qvROIVisitorState* state);

ZAN_NAMESPACE_END
