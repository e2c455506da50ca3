// The flags of a visitor row whose visit is handed on between stored
// periods (a day and the day before it), read by the realtime update, the
// merge of periods and the hand-on of visits of both engines.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// A carry row that continued a visit of the previous period.
inline constexpr uint32_t kRowContinued = 0x10;
// A visitor row whose visit goes on in (or was closed by) another period:
// the merge neither joins nor closes it here.
inline constexpr uint32_t kRowHandedOn = 0x200;
// A visitor row a stored day took over from the day before (its visit
// began there). Until the visitor hits again in this day (its last use
// still before the day's start) the day before closes the visit; once it
// has, this day does.
inline constexpr uint32_t kRowHandedIn = 0x400;

ZAN_NAMESPACE_END
