// The incremental results database of a profile, as the engine foundation
// uses it.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Closes the process-wide shared results database when one is open.
void CloseOpenFleetbaseDatabase();

ZAN_NAMESPACE_END
