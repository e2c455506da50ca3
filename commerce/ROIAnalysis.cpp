#include "commerce/ROIAnalysis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "commerce/ROIStoredState.h"
#include "customanalysis/NumericRangeList.h"
#include "foundation/BitWords.h"
#include "foundation/TextHash.h"
#include "foundation/qvTime.h"
#include "logsource/QueryParamMap.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"
#include "profile/LogProtocol.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Longest entry page a campaign can name (its field holds 259 characters).
constexpr size_t kEntryPageSize = qvROIAdCampaignProfile::kPageSize;

// More than any distance between a log's local time and the true time it
// stands for (a zone's offset and an hour of daylight saving): three days.
constexpr int64_t kLocalShift = 3 * 24 * 3600;

// Removes every level of more than 32 rules, with a trace: its rules would
// share bits and the state keeps one word per rank.
void DropOverlongLevels(qvROIProductProfile* product) {
    auto& levels = product->Levels;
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

qvROIBitTriple MasksOf(const qvROIProductProfile& product) {
    qvROIBitTriple masks{};
    for (int rank = 0; rank < kROILevels; ++rank)
        if (const qvROILevel* level = product.FindLevel(rank)) masks[static_cast<size_t>(rank)] = ROIFullMask(level->size());
    return masks;
}

// The entry page of a visit's first hit into entry (room kEntryPageSize):
// its page text; empty when that is empty or too long for a campaign's
// entry page.
void EntryPageOf(std::string_view page, char* entry) {
    entry[0] = '\0';
    if (page.empty() || page.size() >= kEntryPageSize) return;
    std::memcpy(entry, page.data(), page.size());
    entry[page.size()] = '\0';
}

// The value of the hit's first parameter of that name (ASCII case
// ignored), as QueryParamMap::Find answers it: the map keeps its entries in
// the order of their names folded so, equal names in text order, so the
// first entry met is the one Find's search lands on. A hit has few
// parameters: going through them costs less than the search.
[[gnu::always_inline]] inline const char* ParameterValue(const QueryParamMap& params, const std::string& name) {
    for (size_t i = 0, n = params.size(); i < n; ++i) {
        const QueryParamMap::Entry entry = params.at(i);
        if (qv::text::EqualsNoCase(std::string_view(entry.name, entry.nameLength), name)) return entry.value;
    }
    return nullptr;
}

// The leading number of a value that begins with a digit, as
// ReadRangeNumber reads it: up to nine digits are read here (they cannot
// pass the largest number), a longer run by ReadRangeNumber.
int32_t LeadingNumber(const char* value) {
    constexpr int kShortDigits = 9;
    int32_t number = 0;
    for (int i = 0; i < kShortDigits; ++i) {
        const char c = value[i];
        if (c < '0' || c > '9') return number;
        number = number * 10 + (c - '0');
    }
    const char next = value[kShortDigits];
    return next < '0' || next > '9' ? number : ReadRangeNumber(value);
}

}  // namespace

void qvROIAnalysisSet::Configure(const qvROIConfig& settings, int intervalCount, int intervalLength, int64_t startTime,
                                 int64_t endTime, const FilterString* defaultDocuments) {
    // Waiting visits were credited by the settings in place: counted first.
    CountWaitingVisits();
    config_ = settings;
    SetTimeRange(intervalCount, intervalLength, startTime, endTime);
    ContentGroupList* groups = nullptr;
    ContentGroups_LoadList(&groups);
    contentGroups_.reset(groups);
    if (!contentGroups_) contentGroups_ = std::make_unique<ContentGroupList>();
    requiredBits_.clear();
    for (qvROIProductProfile& product : config_.Products) {
        product.TrimDefaultDocuments(defaultDocuments);
        product.DropUnknownContentGroups(*contentGroups_);
        DropOverlongLevels(&product);
        requiredBits_.push_back(MasksOf(product));
    }
    for (qvROIAdCampaignProfile& campaign : config_.AdCampaigns) campaign.TrimEntryPage(defaultDocuments);
    ProductRemap.clear();
    BuildPrefilter();
    IndexRulePatterns();
    campaignLengths_.clear();
    campaignLengths_.reserve(config_.AdCampaigns.size());
    for (const qvROIAdCampaignProfile& campaign : config_.AdCampaigns)
        campaignLengths_.push_back(campaign.IDMethod == qvROIAdCampaignProfile::kByReferrer ? std::strlen(campaign.Referrer())
                                   : campaign.IDMethod == qvROIAdCampaignProfile::kByEntryPage
                                       ? std::strlen(campaign.EntryPage())
                                       : kNoCampaignText);
}

void qvROIAnalysisSet::IndexRulePatterns() {
    patterns_.clear();
    patternRules_.clear();
    patternBits_.clear();
    numberBits_.clear();
    numberGroups_.clear();
    otherRules_.clear();
    parameterNames_.clear();
    conditionNames_.clear();
    levelRules_.assign(config_.Products.size(), {});
    for (size_t j = 0; j < config_.Products.size(); ++j) {
        for (int rank = 0; rank < kROILevels; ++rank) {
            qvROILevel* level = config_.Products[j].FindLevel(rank);
            if (!level) continue;
            const uint32_t mask = requiredBits_[j][static_cast<size_t>(rank)];
            levelRules_[j][static_cast<size_t>(rank)] =
                level->RequireAll != 0 ? LevelRule{0, mask} : LevelRule{mask, 0};
            // A level holds at most 32 rules (longer ones are dropped above).
            for (size_t l = 0; l < level->size() && l < 32; ++l) {
                qvQualifyingHit& rule = (*level)[l];
                RuleBit bit{static_cast<uint32_t>(j), static_cast<uint32_t>(rank), uint32_t{1} << l, &rule};
                if (rule.Kind() != kURLQualification) {
                    otherRules_.push_back(bit);
                    continue;
                }
                auto& url = static_cast<qvURLQualifyingHit&>(rule);
                auto same = std::find_if(patterns_.begin(), patterns_.end(), [&](const qvURLQualifyingHit& known) {
                    return known.MatchType() == url.MatchType() && known.URL() == url.URL();
                });
                if (same == patterns_.end()) {
                    qvURLQualifyingHit pattern;
                    pattern.SetMatchType(url.MatchType());
                    pattern.SetURL(url.URL().c_str());
                    same = patterns_.insert(patterns_.end(), std::move(pattern));
                    patternRules_.emplace_back();
                    patternBits_.emplace_back();
                    numberBits_.emplace_back();
                    numberGroups_.emplace_back();
                }
                const auto k = static_cast<size_t>(same - patterns_.begin());
                if (url.Parameters().empty()) {
                    std::vector<PatternBits>& merged = patternBits_[k];
                    const uint32_t word = bit.product * kROILevels + bit.rank;
                    auto entry = std::find_if(merged.begin(), merged.end(),
                                              [&](const PatternBits& b) { return b.word == word; });
                    if (entry == merged.end()) entry = merged.insert(merged.end(), PatternBits{word, 0});
                    entry->bits |= bit.bit;
                    continue;
                }
                bit.firstName = static_cast<uint32_t>(conditionNames_.size());
                for (const qvURLParameterRule& condition : url.Parameters()) {
                    const std::string_view name(condition.GetName());
                    auto known = std::find(parameterNames_.begin(), parameterNames_.end(), name);
                    if (known == parameterNames_.end()) known = parameterNames_.insert(parameterNames_.end(), std::string(name));
                    conditionNames_.push_back(static_cast<uint32_t>(known - parameterNames_.begin()));
                }
                if (url.Parameters().size() == 1) {
                    const qvURLParameterRule& condition = url.Parameters().front();
                    const auto& ranges = condition.Numbers().Ranges();
                    if (condition.MatchType() == qvURLParameterRule::kNumeric && ranges.size() == 1) {
                        bit.numberName = conditionNames_[bit.firstName];
                        bit.low = ranges.front().first;
                        bit.high = ranges.front().second;
                    }
                }
                if (bit.numberName != RuleBit::kNotSimple) {
                    numberBits_[k].push_back({bit.product * kROILevels + bit.rank, bit.bit, bit.low, bit.high});
                    numberGroups_[k].push_back({bit.numberName, 0, 0});  // sorted into groups below
                    continue;
                }
                patternRules_[k].push_back(bit);
            }
        }
    }
    // A pattern whose plain bits reach many of a state's words sets them as
    // one mask over all the words, a vector OR per four words, instead of
    // word by word.
    const size_t wordCount = config_.Products.size() * kROILevels;
    patternDense_.assign(patternBits_.size(), {});
    for (size_t k = 0; k < patternBits_.size(); ++k) {
        if (patternBits_[k].size() * 4 <= wordCount) continue;
        std::vector<uint32_t>& dense = patternDense_[k];
        dense.assign(wordCount, 0);
        for (const PatternBits& b : patternBits_[k]) dense[b.word] |= b.bits;
        patternBits_[k].clear();
    }
    // Each pattern's number rules in the order of their parameters and,
    // within a parameter, of their lowest numbers (stable: then in rule
    // order), and the groups over them. A hit's number then stops its
    // group's rules at the first whose lowest number lies above it.
    for (size_t k = 0; k < numberBits_.size(); ++k) {
        std::vector<NumberBit>& rules = numberBits_[k];
        std::vector<NumberGroup>& groups = numberGroups_[k];
        std::vector<size_t> order(rules.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) {
                             if (groups[a].name != groups[b].name) return groups[a].name < groups[b].name;
                             return rules[a].low < rules[b].low;
                         });
        std::vector<NumberBit> sorted;
        std::vector<NumberGroup> grouped;
        sorted.reserve(rules.size());
        for (size_t i : order) {
            const uint32_t name = groups[i].name;
            if (grouped.empty() || grouped.back().name != name)
                grouped.push_back({name, static_cast<uint32_t>(sorted.size()), static_cast<uint32_t>(sorted.size())});
            sorted.push_back(rules[i]);
            grouped.back().end = static_cast<uint32_t>(sorted.size());
            if (rules[i].low != rules[i].high) grouped.back().single = false;
        }
        rules = std::move(sorted);
        groups = std::move(grouped);
    }
    pageMatches_.clear();
    if (!patterns_.empty() && patterns_.size() <= 64) pageMatches_.assign(kPageMatchPlaces, PageMatch{});
    creditMemo_.clear();
    waitingPlaces_ = 0;
    if (!config_.Products.empty() && config_.Products.size() <= kCreditMemoProducts)
        creditMemo_.resize(kCreditPlaces);
    creditHints_.assign(creditMemo_.empty() ? 0 : kCreditHints, 0);
    hitValues_.assign(parameterNames_.size(), nullptr);
    // At least kClearedTogether states, so that a hit of a few named
    // parameters clears them with one store.
    hitValueKnown_.assign(std::max(parameterNames_.size(), kClearedTogether), 0);
    hitNumbers_.assign(parameterNames_.size(), 0);
}

bool qvROIAnalysisSet::ConditionsHold(const RuleBit& r, const ZanRecord* hit) {
    auto& url = static_cast<qvURLQualifyingHit&>(*r.rule);
    std::vector<qvURLParameterRule>& conditions = url.Parameters();
    if (conditions.empty()) return true;
    const QueryParamMap* params = hit->lpQueryParams;
    if (!params) return false;
    for (size_t m = 0; m < conditions.size(); ++m) {
        const uint32_t name = conditionNames_[r.firstName + m];
        if (!hitValueKnown_[name]) {
            hitValues_[name] = ParameterValue(*params, parameterNames_[name]);
            hitValueKnown_[name] = kValueKnown;
        }
        const char* value = hitValues_[name];
        if (!value) return false;
        qvURLParameterRule& condition = conditions[m];
        if (condition.MatchType() != qvURLParameterRule::kNumeric) {
            if (!condition.Matches(value)) return false;
            continue;
        }
        // A numeric condition needs a value that begins with a digit; its
        // leading number is read once per hit for all the conditions.
        if (value[0] < '0' || value[0] > '9') return false;
        if (hitValueKnown_[name] != kNumberKnown) {
            hitNumbers_[name] = LeadingNumber(value);
            hitValueKnown_[name] = kNumberKnown;
        }
        if (!condition.MatchesNumber(hitNumbers_[name])) return false;
    }
    return true;
}

// Made part of AnalyzeHit, its one caller, which asks it for each named
// parameter of a matched pattern's number rules: the call cost a good part
// of the look-up.
[[gnu::always_inline]] inline const int32_t* qvROIAnalysisSet::HitNumber(uint32_t name, const ZanRecord* hit) {
    if (hitValueKnown_[name] == kNumberKnown) return &hitNumbers_[name];
    if (hitValueKnown_[name] == kNoNumber) return nullptr;
    if (!hitValueKnown_[name]) {
        const QueryParamMap* params = hit->lpQueryParams;
        hitValues_[name] = params ? ParameterValue(*params, parameterNames_[name]) : nullptr;
        hitValueKnown_[name] = kValueKnown;
    }
    const char* value = hitValues_[name];
    if (!value || value[0] < '0' || value[0] > '9') {
        hitValueKnown_[name] = kNoNumber;
        return nullptr;
    }
    hitNumbers_[name] = LeadingNumber(value);
    hitValueKnown_[name] = kNumberKnown;
    return &hitNumbers_[name];
}

void qvROIAnalysisSet::BuildPrefilter() {
    prefilterEnabled_ = true;
    prefilter_.clear();
    size_t urlRules = 0;
    for (qvROIProductProfile& product : config_.Products) {
        for (int rank = 0; rank < kROILevels; ++rank) {
            qvROILevel* level = product.FindLevel(rank);
            if (!level) continue;
            for (size_t l = 0; l < level->size(); ++l) {
                const qvQualifyingHit& rule = (*level)[l];
                if (rule.Kind() != kURLQualification) {
                    prefilterEnabled_ = false;
                    break;
                }
                const auto& url = static_cast<const qvURLQualifyingHit&>(rule);
                if (url.MatchType() != qvURLQualifyingHit::kWildcard) {
                    prefilterEnabled_ = false;
                    break;
                }
                ++urlRules;
                bool known = false;
                for (const qvURLQualifyingHit& pattern : prefilter_)
                    if (pattern.URL() == url.URL()) known = true;
                if (known) continue;
                qvURLQualifyingHit pattern;
                pattern.SetURL(url.URL().c_str());
                prefilter_.push_back(std::move(pattern));
            }
        }
    }
    if (prefilter_.empty()) prefilterEnabled_ = false;
    // Worth it only when the rules share their patterns: at most half as
    // many patterns as rules.
    if (!prefilterEnabled_ || prefilter_.size() > (urlRules >> 1)) {
        prefilterEnabled_ = false;
        prefilter_.clear();
    }
}

void qvROIAnalysisSet::SetTimeRange(int intervalCount, int intervalLength, int64_t startTime, int64_t endTime) {
    CountWaitingVisits();
    tablesBuilt_ = false;
    valuesApplied_ = false;
    intervalCount_ = intervalCount;
    intervalLength_ = intervalLength;
    startTime_ = startTime;
    endTime_ = endTime;
}

void qvROIAnalysisSet::MoveTimeRange(int intervalCount, int intervalLength, int64_t startTime, int64_t endTime) {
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
    valuesApplied_ = true;
    tablesBuilt_ = true;
}

// PagesOf, MatchedPatterns and CreditsOf run once per hit or visit and are
// made part of their callers (this file only calls them): their calls cost
// a good part of what they do for a page or words met before.
[[gnu::always_inline]] inline qvROIAnalysisSet::Pages qvROIAnalysisSet::PagesOf(const ZanRecord* hit) const {
    Pages pages;
    const char* url = hit->szURL;
    const char* end = url + strnlen(url, sizeof hit->szURL);
    const char* query = hit->lpszURLQuery;
    if (query && query > url && query <= end && query[-1] == '?') end = query - 1;
    if (hit->szSite[0] == '\0' || overrideMultiHome_) {
        const char* path = hit->lpszURLPath && hit->lpszURLPath >= url ? hit->lpszURLPath : url;
        if (path > end) path = end;
        pages.text[pages.count++] = std::string_view(path, static_cast<size_t>(end - path));
        return pages;
    }
    pages.text[pages.count++] = std::string_view(url, static_cast<size_t>(end - url));
    const char* rest = SkipProtocolPrefix(url);
    if (rest != url && rest <= end) pages.text[pages.count++] = std::string_view(rest, static_cast<size_t>(end - rest));
    return pages;
}

bool qvROIAnalysisSet::RuleMatches(qvQualifyingHit& rule, const ZanRecord* hit, const Pages& pages) {
    if (rule.Kind() != kURLQualification) return rule.Matches(hit);
    auto& url = static_cast<qvURLQualifyingHit&>(rule);
    for (int i = 0; i < pages.count; ++i)
        if (url.MatchesPage(hit, pages.text[i])) return true;
    return false;
}

bool qvROIAnalysisSet::Passes(const ZanRecord* hit, const Pages& pages) {
    if (!prefilterEnabled_) return true;
    for (qvURLQualifyingHit& pattern : prefilter_)
        if (RuleMatches(pattern, hit, pages)) return true;
    return false;
}

bool qvROIAnalysisSet::PassesPrefilter(const ZanRecord* hit) { return !hit || Passes(hit, PagesOf(hit)); }

namespace {

// Whether the n bytes at a and at b are the same: texts of eight bytes or
// more a word at a time (the last word taken from the last eight bytes),
// shorter ones by memcmp. No byte beyond either text is read.
bool SamePageText(const char* a, const char* b, size_t n) {
    constexpr size_t kWord = sizeof(uint64_t);
    if (n < kWord) return std::memcmp(a, b, n) == 0;
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    uint64_t differ = word(a + n - kWord) ^ word(b + n - kWord);
    for (size_t i = 0; i + kWord <= n; i += kWord) differ |= word(a + i) ^ word(b + i);
    return differ == 0;
}

}  // namespace

[[gnu::always_inline]] inline uint64_t qvROIAnalysisSet::MatchedPatterns(const Pages& pages) {
    auto match = [&] {
        uint64_t matched = 0;
        for (size_t k = 0; k < patterns_.size(); ++k)
            for (int i = 0; i < pages.count; ++i)
                if (patterns_[k].MatchesURL(pages.text[i])) {
                    matched |= uint64_t{1} << k;
                    break;
                }
        return matched;
    };
    const std::string_view page = pages.text[0];
    // Long texts (and the empty one) are matched every time.
    if (page.empty() || page.size() > PageMatch::kTextSize) return match();
    const uint64_t hash = TextHash(page);
    PageMatch& place = pageMatches_[hash % pageMatches_.size()];
    const auto count = static_cast<uint32_t>(pages.count);
    if (place.length == page.size() && place.hash == hash && place.count == count &&
        SamePageText(place.text, page.data(), page.size()))
        return place.patterns;
    place.patterns = match();
    place.hash = hash;
    place.count = count;
    place.length = static_cast<uint32_t>(page.size());
    std::memcpy(place.text, page.data(), page.size());
    return place.patterns;
}

void qvROIAnalysisSet::AnalyzeHit(qvROIVisitorState* visitor, const ZanRecord* hit, uint32_t slot, int first,
                                  int32_t referrer) {
    if (!visitor || !hit) return;
    const Pages pages = PagesOf(hit);
    if (first) {
        visitor->IntervalSlot = static_cast<int32_t>(slot);
        visitor->ReferrerIndex = referrer;
        visitor->AdCampaignIndex = -1;
        visitor->AdCampaignID = 0;
        // The entry page is copied out for the first campaign whose text
        // has its length; most visits reach none. An empty text identifies
        // nothing: a campaign with an empty entry page or referrer would
        // otherwise take every such visit.
        char page[kEntryPageSize];
        const char* entryPage = nullptr;
        bool entryMade = false;
        const std::string_view firstPage = pages.text[0];
        const char* referrerText = hit->lpszReferrer && hit->lpszReferrer[0] ? hit->lpszReferrer : nullptr;
        // The local time costs a time-zone look-up: made only for a campaign
        // that the texts name.
        std::optional<qvTime> time;
        const size_t pageLength =
            !firstPage.empty() && firstPage.size() < kEntryPageSize ? firstPage.size() : kNoCampaignText;
        const size_t referrerLength = referrerText ? std::strlen(referrerText) : kNoCampaignText;
        const bool measured = campaignLengths_.size() == config_.AdCampaigns.size();
        for (size_t i = 0; i < config_.AdCampaigns.size(); ++i) {
            const qvROIAdCampaignProfile& campaign = config_.AdCampaigns[i];
            if (measured && campaignLengths_[i] !=
                                (campaign.IDMethod == qvROIAdCampaignProfile::kByReferrer ? referrerLength : pageLength))
                continue;
            if (!entryMade) {
                EntryPageOf(firstPage, page);
                entryPage = page[0] ? page : nullptr;
                entryMade = true;
            }
            if (!campaign.IdentifiedBy(entryPage, referrerText)) continue;
            // The true time of a log time lies within a zone's offset and
            // an hour of daylight saving of it, well within kLocalShift: a
            // campaign whose period holds the log time with kLocalShift to
            // spare either side holds the true time too, and one whose
            // period lies kLocalShift beyond it does not. Only in between is
            // the true time made.
            const int64_t logTime = static_cast<int64_t>(hit->tTime);
            const int64_t start = campaign.StartTime.Value();
            const int64_t end = campaign.EndTime.Value();
            if (end < logTime - kLocalShift || start > logTime + kLocalShift) continue;
            if (start > logTime - kLocalShift || end < logTime + kLocalShift) {
                if (!time) time.emplace(hit->tTime, 0);
                if (!campaign.MatchesVisit(*time, entryPage, referrerText)) continue;
            }
            visitor->AdCampaignIndex = static_cast<int32_t>(i);
            visitor->AdCampaignID = campaign.Header().GetID();
            break;
        }
    }
    if (visitor->LevelBits.size() != requiredBits_.size() || requiredBits_.empty()) return;
    // No prefilter here: while it is on, its patterns are exactly the
    // patterns below and there are no other rules, so a hit it stops would
    // set no bit anyway.
    if (hitValueKnown_.size() == kClearedTogether) {
        constexpr uint64_t kUnknown = 0;
        static_assert(sizeof kUnknown == kClearedTogether);
        std::memcpy(hitValueKnown_.data(), &kUnknown, sizeof kUnknown);
    } else {
        std::fill(hitValueKnown_.begin(), hitValueKnown_.end(), uint8_t{0});
    }
    // The state's words in a row, product by product (a triple is three
    // words without padding), so that a rule's word is one index.
    static_assert(sizeof(qvROIBitTriple) == kROILevels * sizeof(uint32_t));
    uint32_t* const words = visitor->LevelBits.front().data();
    // What this hit matched, mixed into the visit's trace at the end.
    uint64_t trace = 0;
    auto mix = [&trace](uint64_t value) { trace = (trace ^ value) * 0x9E3779B97F4A7C15ull; };
    // Made part of the loops below, as its call costs much of what a
    // pattern's bits do.
    auto setBits = [&](size_t k) __attribute__((always_inline)) {
        mix(k + 1);
        if (!patternDense_[k].empty()) bitwords::OrWords(words, patternDense_[k].data(), patternDense_[k].size());
        const PatternBits* b = patternBits_[k].data();
        for (const PatternBits* const end = b + patternBits_[k].size(); b != end; ++b) words[b->word] |= b->bits;
        const NumberBit* const rules = numberBits_[k].data();
        for (const NumberGroup& group : numberGroups_[k]) {
            const int32_t* found = HitNumber(group.name, hit);
            if (!found) continue;
            const int32_t number = *found;
            mix(static_cast<uint32_t>(number));
            const NumberBit* const end = rules + group.end;
            if (group.single) {
                // Rules of one number each: those of this number lie together.
                const NumberBit* r = std::lower_bound(rules + group.begin, end, number,
                                                      [](const NumberBit& rule, int32_t n) { return rule.low < n; });
                for (; r != end && r->low == number; ++r) words[r->word] |= r->bit;
                continue;
            }
            for (const NumberBit* r = rules + group.begin; r != end && r->low <= number; ++r)
                if (number <= r->high) words[r->word] |= r->bit;
        }
        for (const RuleBit& r : patternRules_[k])
            if (ConditionsHold(r, hit)) {
                visitor->LevelBits[r.product][r.rank] |= r.bit;
                mix(reinterpret_cast<uintptr_t>(&r));
            }
    };
    if (!pageMatches_.empty()) {
        for (uint64_t matched = MatchedPatterns(pages); matched != 0; matched &= matched - 1)
            setBits(static_cast<size_t>(std::countr_zero(matched)));
    } else {
        for (size_t k = 0; k < patterns_.size(); ++k) {
            bool matched = false;
            for (int i = 0; i < pages.count && !matched; ++i) matched = patterns_[k].MatchesURL(pages.text[i]);
            if (matched) setBits(k);
        }
    }
    for (const RuleBit& r : otherRules_)
        if (r.rule->Matches(hit)) {
            visitor->LevelBits[r.product][r.rank] |= r.bit;
            mix(reinterpret_cast<uintptr_t>(&r));
        }
    // A hit that matched nothing leaves the words, and the trace, as they were.
    if (trace != 0) {
        visitor->HitTrace = (visitor->HitTrace + trace) * 0xFF51AFD7ED558CCDull;
        visitor->HitTrace ^= visitor->HitTrace >> 29;
    }
}

[[gnu::always_inline]] inline qvROIAnalysisSet::CreditMemo& qvROIAnalysisSet::CreditsOf(
    const std::vector<qvROIBitTriple>& words, uint64_t trace) {
    const size_t bytes = words.size() * sizeof(qvROIBitTriple);
    const auto* data = reinterpret_cast<const unsigned char*>(words.data());
    // The place the last visit of this trace found: taken when it holds the
    // same words. A place holds words of its own hash only, so it is the
    // place the hash below would choose.
    uint32_t& hint = creditHints_[trace % creditHints_.size()];
    if (hint != 0) {
        CreditMemo& place = creditMemo_[hint - 1];
        if (place.used && place.words.size() == words.size() && bitwords::SameBytes(place.words.data(), data, bytes))
            return place;
    }
    // Two running sums over the 16-byte pieces, lane by lane: the sum of
    // the pieces and the sum of those sums, which weighs each piece by its
    // place. A vector add per sum and piece; the place of a set is checked
    // by comparing its words, so the hash only has to spread the sets.
    uint64_t sum[2] = {0, 0};
    uint64_t weighted[2] = {0, 0};
    size_t at = 0;
#if defined(__SSE2__)
    __m128i pieces = _mm_setzero_si128();
    __m128i places = _mm_setzero_si128();
    const unsigned char* piece = data;
    for (const unsigned char* const pairsEnd = data + (bytes & ~size_t{31}); piece != pairsEnd; piece += 32) {
        pieces = _mm_add_epi64(pieces, _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece)));
        places = _mm_add_epi64(places, pieces);
        pieces = _mm_add_epi64(pieces, _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + 16)));
        places = _mm_add_epi64(places, pieces);
    }
    at = static_cast<size_t>(piece - data);
    if (at + 16 <= bytes) {
        pieces = _mm_add_epi64(pieces, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
        places = _mm_add_epi64(places, pieces);
        at += 16;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum), pieces);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weighted), places);
#else
    for (; at + 16 <= bytes; at += 16) {
        uint64_t piece[2];
        std::memcpy(piece, data + at, sizeof piece);
        sum[0] += piece[0];
        sum[1] += piece[1];
        weighted[0] += sum[0];
        weighted[1] += sum[1];
    }
#endif
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (const uint64_t value : {sum[0], sum[1], weighted[0], weighted[1]}) hash = (hash ^ value) * 0xFF51AFD7ED558CCDull;
    for (; at + sizeof(uint64_t) <= bytes; at += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    }
    if (at < bytes) {
        uint32_t word;
        std::memcpy(&word, data + at, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    }
    // A multiply carries low bits up only: the high bits are folded down
    // before the place is chosen.
    hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    const size_t chosen = hash % creditMemo_.size();
    CreditMemo& place = creditMemo_[chosen];
    hint = static_cast<uint32_t>(chosen + 1);
    if (place.used && place.hash == hash && place.words.size() == words.size() &&
        std::memcmp(place.words.data(), words.data(), bytes) == 0)
        return place;
    // The visits waiting with the words the place held are counted before
    // it takes others.
    if (place.waiting != 0) CountWaiting(place);
    // Unused until it is whole: a copy that runs out of memory leaves no
    // half-made place behind.
    place.used = false;
    place.words = words;
    place.credits.clear();
    place.credits.reserve(words.size());
    ForEachCredit(words, [&](size_t product, int rank) { place.credits.push_back(CreditPlace(product, rank)); });
    place.hash = hash;
    place.used = true;
    return place;
}

void qvROIAnalysisSet::CloseVisitor(qvROIVisitorState* visitor) {
    if (!tablesBuilt_) BuildTables();
    if (!visitor || visitor->LevelBits.size() != requiredBits_.size()) return;
    if (visitor->IntervalSlot < 0 || visitor->IntervalSlot >= intervalCount_) return;
    if (visitor->AdCampaignIndex == -2) {
        visitor->AdCampaignIndex = -1;
        if (visitor->AdCampaignID != 0)
            for (size_t i = 0; i < config_.AdCampaigns.size(); ++i)
                if (config_.AdCampaigns[i].Header().GetID() == visitor->AdCampaignID) {
                    visitor->AdCampaignIndex = static_cast<int32_t>(i);
                    break;
                }
    }
    const auto slot = static_cast<uint32_t>(visitor->IntervalSlot);
    // No row counts a slot beyond the counters' (and none is made for it).
    if (slot >= SlotCounter::kSlots) return;
    // The visit's two rows are found once: its campaign's (none for an
    // index beyond the rows) and its referrer's, which the first count
    // makes when the referrer is new.
    const int32_t campaign = visitor->AdCampaignIndex;
    qvROIResultsRow* campaignRow = campaign == -1 ? &campaignResults_.NoCampaignRow
                                   : static_cast<uint32_t>(campaign) < campaignResults_.Rows.size()
                                       ? &campaignResults_.Rows[static_cast<uint32_t>(campaign)]
                                       : nullptr;
    qvROIResultsRow* referrerRow = nullptr;
    int referrerAt = referrerResults_.FindRow(visitor->ReferrerIndex);
    if (referrerAt >= 0) referrerRow = &referrerResults_.Rows[static_cast<size_t>(referrerAt)];
    auto count = [&](int32_t product, int32_t rank) {
        if (campaignRow) campaignRow->AddVisitor(slot, product, rank);
        if (referrerRow) {
            referrerRow->AddVisitor(slot, product, rank);
            return;
        }
        if (!referrerResults_.AddVisitor(slot, product, rank, visitor->ReferrerIndex)) return;
        referrerAt = referrerResults_.FindRow(visitor->ReferrerIndex);
        if (referrerAt >= 0) referrerRow = &referrerResults_.Rows[static_cast<size_t>(referrerAt)];
    };
    // Once both rows are known and have a cell for every product (as rows
    // built from these settings do), a product's count is the two level
    // counters' increments, the checks of AddVisitor made once here.
    const size_t products = requiredBits_.size();
    auto direct = [&] {
        return referrerRow && referrerRow->ProductCells.size() == products &&
               (!campaignRow || campaignRow->ProductCells.size() == products);
    };
    bool countDirect = direct();
    // A visit whose hits matched no rule (its trace untouched) mostly has
    // no bit set, and then meets no level: counted so without looking up
    // credits. Its words are checked, as other writers may have set some.
    static_assert(sizeof(qvROIBitTriple) == kROILevels * sizeof(uint32_t));
    if (visitor->HitTrace == 0 &&
        (products == 0 || bitwords::NoBitSet(visitor->LevelBits.front().data(), products * kROILevels))) {
        count(-1, 0);
        return;
    }
    if (countDirect && !creditMemo_.empty()) {
        CreditMemo& memo = CreditsOf(visitor->LevelBits, visitor->HitTrace);
        if (memo.credits.empty()) {
            count(-1, 0);
            return;
        }
        // The visit waits at its place with the visits of the same rows and
        // slot; those of other rows or another slot are counted first.
        const int32_t campaignAt = !campaignRow ? kNoCampaignRow : campaign;
        if (memo.waiting != 0 &&
            (memo.campaign != campaignAt || memo.referrerRow != referrerAt || memo.slot != slot ||
             memo.waiting == kMostWaiting))
            CountWaiting(memo);
        if (memo.waiting == 0) {
            memo.campaign = campaignAt;
            memo.referrerRow = referrerAt;
            memo.slot = slot;
            ++waitingPlaces_;
        }
        ++memo.waiting;
        return;
    }
    bool qualified = false;
    ForEachCredit(visitor->LevelBits, [&](size_t product, int rank) {
        if (countDirect) {
            if (campaignRow) campaignRow->ProductCells[product].Levels[rank].Increment(slot);
            referrerRow->ProductCells[product].Levels[rank].Increment(slot);
        } else {
            count(static_cast<int32_t>(product), rank);
            countDirect = direct();
        }
        qualified = true;
    });
    if (!qualified) count(-1, 0);
}

void qvROIAnalysisSet::CountWaiting(CreditMemo& place) const {
    const uint32_t n = place.waiting;
    place.waiting = 0;
    --waitingPlaces_;
    // The rows were found and checked (a cell per product) when the visits
    // closed; rows are only ever appended until a reader (which counts the
    // waiting visits first) changes them.
    qvROIResultsRow* campaignRow = place.campaign == kNoCampaignRow ? nullptr
                                   : place.campaign == -1
                                       ? &campaignResults_.NoCampaignRow
                                       : &campaignResults_.Rows[static_cast<uint32_t>(place.campaign)];
    qvROIResultsRow& referrerRow = referrerResults_.Rows[static_cast<uint32_t>(place.referrerRow)];
    // A credit's counter lies at its place from the first cell's first
    // level counter (the rows' cells are the set's products). The slot is
    // below kSlots (checked when the visits closed); masked, it is known to
    // be, and no count checks it again.
    auto counterAt = [](qvROIProductCell* cells, uint32_t at) {
        return reinterpret_cast<SlotCounter*>(reinterpret_cast<char*>(&cells[0].Levels[0]) + at);
    };
    const uint32_t slot = place.slot & (SlotCounter::kSlots - 1);
    qvROIProductCell* const referrerCells = referrerRow.ProductCells.data();
    qvROIProductCell* const campaignCells = campaignRow ? campaignRow->ProductCells.data() : nullptr;
    for (const uint32_t at : place.credits) {
        if (n == 1) {
            if (campaignCells) counterAt(campaignCells, at)->Increment(slot);
            counterAt(referrerCells, at)->Increment(slot);
        } else {
            if (campaignCells) counterAt(campaignCells, at)->Add(slot, n);
            counterAt(referrerCells, at)->Add(slot, n);
        }
    }
}

void qvROIAnalysisSet::CountAllWaiting() const {
    for (CreditMemo& place : creditMemo_)
        if (place.waiting != 0) CountWaiting(place);
}

void qvROIAnalysisSet::Finish() {
    if (!tablesBuilt_) BuildTables();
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
        const bool applied = valuesApplied_;
        BuildTables();
        valuesApplied_ = applied;
    }
    if (requiredBits_.empty()) return;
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
        qvROIConfig config;
        const std::string file = ROIConfig_FilePath();
        if (file.empty() || !config.Load(file.c_str())) return 0;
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
        clone->Configure(set->Config(), set->IntervalCount(), set->IntervalLength(), startTime, endTime, nullptr);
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
        target->Merge(*source, map, std::min<uint32_t>(slotCount, slotMapLength), firstSlot);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace {

// States freed on this thread, kept for the next visitors: most visits
// are short, so a run would otherwise allocate and free two blocks per
// visit. At most kSpareStates are kept; the rest are freed.
//
// The spares are constant-initialised and trivially destroyed, so that a
// visitor's state reaches them with one look-up of the thread's storage
// and no check of a first use; the states they hold are freed when the
// thread ends by a SpareStatesRelease, made when the first is kept.
struct SpareStates {
    static constexpr size_t kSpareStates = 1024;
    std::array<qvROIVisitorState*, kSpareStates> states{};
    size_t count = 0;
    bool releaseMade = false;

    qvROIVisitorState* Take() {
        if (count == 0) return nullptr;
        return states[--count];
    }
    bool Keep(qvROIVisitorState* state) {
        if (count == kSpareStates) return false;
        states[count++] = state;
        if (!releaseMade) [[unlikely]]
            MakeRelease();
        return true;
    }
    // Out of line, and after the state is stored: the store then uses the
    // caller's one look-up of the spares.
    [[gnu::noinline]] void MakeRelease();
};

constinit thread_local SpareStates tSpareStates{};

struct SpareStatesRelease {
    SpareStatesRelease() = default;
    SpareStatesRelease(const SpareStatesRelease&) = delete;
    SpareStatesRelease& operator=(const SpareStatesRelease&) = delete;
    ~SpareStatesRelease() {
        SpareStates& spares = tSpareStates;
        while (qvROIVisitorState* state = spares.Take()) delete state;
    }
};

void SpareStates::MakeRelease() {
    [[maybe_unused]] thread_local SpareStatesRelease release;
    releaseMade = true;
}

}  // namespace

qvROIVisitorState* ROIVisitor_New(const qvROIAnalysisSet* set) {
    if (!set || set->ProductCount() == 0) return nullptr;
    try {
        std::unique_ptr<qvROIVisitorState> state(tSpareStates.Take());
        if (state) {
            state->AdCampaignIndex = -1;
            state->IntervalSlot = 0;
            state->ReferrerIndex = -1;
            state->AdCampaignID = 0;
            state->HitTrace = 0;
        } else {
            state = std::make_unique<qvROIVisitorState>();
        }
        if (state->LevelBits.size() == set->ProductCount())
            std::memset(state->LevelBits.data(), 0, state->LevelBits.size() * sizeof(qvROIBitTriple));
        else
            state->LevelBits.assign(set->ProductCount(), qvROIBitTriple{});
        return state.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ROIVisitor_Free(qvROIVisitorState*& state) {
    if (state && !tSpareStates.Keep(state)) delete state;
    state = nullptr;
}

void ROIVisitor_Merge(qvROIVisitorState* target, const qvROIVisitorState* source) {
    if (!target || !source) return;
    const size_t products = std::min(target->LevelBits.size(), source->LevelBits.size());
    for (size_t i = 0; i < products; ++i)
        for (size_t k = 0; k < kROILevels; ++k) target->LevelBits[i][k] |= source->LevelBits[i][k];
}

qvROIVisitorState* ROIVisitor_Copy(const qvROIVisitorState* state) {
    if (!state) return nullptr;
    return new (std::nothrow) qvROIVisitorState(*state);
}

ZAN_NAMESPACE_END
