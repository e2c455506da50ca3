// What a hit matches in the commerce analysis: the rules of the products'
// levels indexed by their URL patterns, the prefilter, the pages of a hit,
// the campaign a visit's first hit names, and the bits a hit sets in its
// visitor's state.
#include "commerce/ROIAnalysis.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "customanalysis/NumericRangeList.h"
#include "foundation/BitWords.h"
#include "foundation/TextHash.h"
#include "foundation/qvTime.h"
#include "logsource/QueryParamMap.h"
#include "platform/text/Ascii.h"
#include "profile/LogProtocol.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Longest entry page a campaign can name (its field holds 259 characters).
constexpr size_t kEntryPageSize = qvROIAdCampaignProfile::kPageSize;

// More than any distance between a log's local time and the true time it
// stands for (a zone's offset and an hour of daylight saving): three days.
constexpr int64_t kLocalShift = 3 * 24 * 3600;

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

// PagesOf and MatchedPatterns run once per hit and are made part of their
// callers (this file only calls them): their calls cost a good part of what
// they do for a page met before.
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

ZAN_NAMESPACE_END
