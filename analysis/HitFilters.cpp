#include "analysis/HitFilters.h"

#include "analysis/ReportRun.h"

ZAN_NAMESPACE_BEGIN

// First working state: every hit and every visit passes; the matchers follow.
int Filters_PassHit(ReportRun*, ZanRecord*) { return 1; }

int Filters_PassVisit(ReportRun*, ZanRecord*) { return 1; }

ZAN_NAMESPACE_END
