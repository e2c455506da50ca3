/*
 * Fetches the steps wired to the current engine on each call.
 */
#include "analysis/HitSteps.h"

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

const HitSteps& TheHitSteps() { return TheEngine().Wiring<HitSteps>(); }

ZAN_NAMESPACE_END
