// The charting library of the reports (platform/chart): started by the host
// through InitGSWLibrary, shut down at the last deregistration.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Starts the charting library (mode 1: the host at its start; mode 0, the
// per-run start that only very old systems needed, does nothing). The
// token is the registration's impersonation token; it is kept. A library
// that cannot start is reported through the host's error display; graphs
// are still attempted (with the built-in font).
void InitGSWLibrary(int mode, void* token);

// Shuts the charting library down (mode 1: at deregistration) when it was
// started.
void TermGSWLibrary(int mode);

// The start result: 0 before any start and after a good one, -1 when the
// start failed.
int GSWStartResult();

ZAN_NAMESPACE_END
