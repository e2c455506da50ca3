// The charting library of the reports: started by the host through
// InitGSWLibrary, shut down at the last deregistration.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Shuts the charting library down (mode 1: at deregistration).
void TermGSWLibrary(int mode);

ZAN_NAMESPACE_END
