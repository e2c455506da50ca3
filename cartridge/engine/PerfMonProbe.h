// The performance-counter monitor: each poll reads one counter of one
// instance of this machine (a new PerfDataReader sampling only the object
// asked for) and compares its raw value with the profile's limit.
//
// Comparison codes: 1 "Greater than" (up when value >= limit), 2 "Less than"
// (up when value <= limit), 4 as 1, 8 as 2, 16 "String Contains" (the value's
// decimal text contains the limit text), 32 "String doesn't Contain", 64
// "Equal", 128 "Not Equal"; any other code is down. While the profile is not
// up the limit of codes 1, 2, 4 and 8 moves by the threshold in the
// direction the value must pass to be up, so a value wavering at the limit
// does not flap. A 32-bit value compares as unsigned 32-bit, a 64-bit value
// as signed 64-bit (the moved limit held within the range, never wrapped), a
// text by bytes; a counter of the zero-size class is always down.
//
// Messages of a down result: "1 Cannot reach machine" (another machine, or
// this machine's data cannot be read), "1 Cannot read performance counter"
// (no such object, counter or instance, or its source cannot be read), "5
// Invalid performance counter limit" (a limit that is not a number in the
// counter's range). A comparison that is simply not met writes nothing.
#pragma once

#include <cstddef>
#include <string>

#include "cartridge/engine/PerfDataReader.h"
#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

int PerfMonProbe(const ProbeTarget& target, char* message, size_t size);

// The comparison alone: 1 up, 0 down, -1 when the limit cannot be read for
// the value's size class (the codes and rules above; wasUp: the record's
// state is 1).
int ComparePerfValue(const PerfValue& value, int32_t code, const std::string& limit, int32_t threshold, bool wasUp);

inline constexpr const char* kPerfCannotReach = "1 Cannot reach machine";
inline constexpr const char* kPerfCannotRead = "1 Cannot read performance counter";
inline constexpr const char* kPerfBadLimit = "5 Invalid performance counter limit";

}  // namespace qvm
