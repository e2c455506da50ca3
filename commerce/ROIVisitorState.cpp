// The visitors' states of the commerce analysis: made, kept for reuse on
// their thread, merged and copied.
#include "commerce/ROIAnalysis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/ThreadExit.h"

ZAN_NAMESPACE_BEGIN

namespace {

// States freed on this thread, kept for the next visitors: most visits
// are short, so a run would otherwise allocate and free two blocks per
// visit. At most kSpareStates are kept; the rest are freed.
//
// The spares are constant-initialised and trivially destroyed, so that a
// visitor's state reaches them with one look-up of the thread's storage
// and no check of a first use; the first state kept arranges their release
// at the thread's end, which frees the states they hold.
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
    [[gnu::noinline]] void MakeRelease() {
        ReleaseAtThreadExit(*this);
        releaseMade = true;
    }
    void Release() {
        while (qvROIVisitorState* state = Take()) delete state;
    }
};

constinit thread_local SpareStates tSpareStates{};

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
