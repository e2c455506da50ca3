/*
 * Closes the visits of an update's context: a handed-in visitor is reported to the step first and
 * reaches the own closer only if it was used again since the day's start.
 */
#include "analysis/HandedInVisits.h"

#include "analysis/NameTableItem.h"

ZAN_NAMESPACE_BEGIN

void UpdateVisitCloser::Close(AnalysisContextBase* context, NameTableItem* visitor) const {
    HandedInVisits* handed = context ? context->handedIn : nullptr;
    if (handed && visitor && visitor->name && (visitor->flags & kRowHandedIn)) {
        const bool continued = visitor->lastUse >= handed->dayStart();
        handed->Ended(*visitor, continued);
        if (!continued) return;
    }
    if (own_) own_->Close(context, visitor);
}

bool ClosesVisitsAsUpdate(const AnalysisContextBase& context) {
    return dynamic_cast<const UpdateVisitCloser*>(context.visitCloser) != nullptr;
}

ZAN_NAMESPACE_END
