// The visits a period step of the realtime update takes over from the stored
// day before, and what closes the visits of the context the step analyses
// its records into.
//
// A stored day read from its start goes on with the visits of the day
// before still open at its midnight: their rows are copied into the step's
// visitor table flagged kRowHandedIn. When such a row expires while the
// step's records are analysed, the visitor either hit again in the day (its
// last use at or after the day's start: the visit went on here and closes
// here) or did not (the day before closes it). The step keeps what it took
// over on the context it analyses into (AnalysisContextBase::handedIn) for
// the length of that analysis (HandedInScope); the engine notes each such
// end its own way (HandedInVisits::Ended).
//
// The context of a run the update's period step works on closes its visits
// with an UpdateVisitCloser, put there once when that run is made
// (CloseVisitsAsUpdate): with no step's visits on the context it closes
// every visit as the engine's own closer does.
#pragma once

#include <cstdint>

#include "analysis/AnalysisContextBase.h"
#include "analysis/SummaryTable.h"
#include "analysis/VisitHandOnFlags.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The visits a period step took over, as the step's context carries them.
class HandedInVisits {
public:
    // dayStart: the start of the stored day the step adds records to.
    explicit HandedInVisits(uint32_t dayStart) : dayStart_(dayStart) {}
    HandedInVisits(const HandedInVisits&) = delete;
    HandedInVisits& operator=(const HandedInVisits&) = delete;

    uint32_t dayStart() const { return dayStart_; }

    // The visit of a taken-over visitor (a row with a name, flagged
    // kRowHandedIn) ends as its row expires: continued when the visitor hit
    // again in the day (the context's own closer then closes the visit),
    // else the visit is left as it is for the day before to close.
    virtual void Ended(const NameTableItem& visitor, bool continued) = 0;

protected:
    ~HandedInVisits() = default;

private:
    uint32_t dayStart_;
};

// The closer of an update's context: a visitor taken over by the step whose
// visits the context carries is reported to them (HandedInVisits::Ended)
// and closed by own only when it hit again in the day; every other visit
// is closed by own.
class UpdateVisitCloser final : public VisitCloser {
public:
    // own: the engine's own closer (must outlive this one; may be null: no
    // visit is closed).
    explicit constexpr UpdateVisitCloser(const VisitCloser* own) : own_(own) {}
    void Close(AnalysisContextBase* context, NameTableItem* visitor) const override;

private:
    const VisitCloser* own_;
};

// Makes context close its visits as the context of an update's run does:
// an UpdateVisitCloser over the engine's own closer. Called once, when the
// run the period steps work on is made; a null context is left alone. Each
// engine defines it beside its own closer.
void CloseVisitsAsUpdate(AnalysisContextBase* context);

// True when context closes its visits as an update's context does.
bool ClosesVisitsAsUpdate(const AnalysisContextBase& context);

// A step's taken-over visits on its context for the length of the scope
// (the step's analysis of its records); the context carries none once the
// scope ends, however it ends. A null handed puts none on the context.
class HandedInScope {
public:
    // Both must outlive the scope.
    HandedInScope(AnalysisContextBase* context, HandedInVisits* handed) : context_(context) {
        context_->handedIn = handed;
    }
    ~HandedInScope() { context_->handedIn = nullptr; }
    HandedInScope(const HandedInScope&) = delete;
    HandedInScope& operator=(const HandedInScope&) = delete;

private:
    AnalysisContextBase* context_;
};

ZAN_NAMESPACE_END
