// What a closed visit is credited with in the commerce analysis: the levels
// its words meet, remembered per set of words, and the counts of the visits
// waiting at a remembered place.
#include "commerce/ROIAnalysis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

#include "foundation/BitWords.h"

ZAN_NAMESPACE_BEGIN

// Made part of CloseVisitor, its one caller: the call costs a good part of
// what it does for words met before.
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

ZAN_NAMESPACE_END
