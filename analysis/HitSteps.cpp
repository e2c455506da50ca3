#include "analysis/HitSteps.h"

ZAN_NAMESPACE_BEGIN

namespace {
HitSteps gHitSteps;
}

const HitSteps& TheHitSteps() { return gHitSteps; }

void SetHitSteps(const HitSteps& steps) { gHitSteps = steps; }

ZAN_NAMESPACE_END
