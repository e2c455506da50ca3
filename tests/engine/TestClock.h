// The engine's clock, fixed for tests and only for tests: two exports that
// make the engine take a given time as now. The shipped engine libraries do
// not have them; the engine's unit tests link TestClock.cpp, and the build
// makes a test engine (test-engine/lib/libZanthor.so in the build folder:
// the shipped engine's code and these two exports) for tests that run the
// host program with a fixed time (QUORVANE_LIB_DIR names its folder).
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* The time written into the "# Edited by" stamp line of every configuration
 * file the engine saves: seconds since 1970, or 0 for the clock (the
 * default). Makes saved files reproducible. */
QV_API void ConfigCache_SetStampTime(int64_t seconds);

/* Fixes the time NormalizeLogPath takes as now (seconds since 1970), so that
 * its output can be reproduced; 0 returns to the system clock. */
QV_API void NormalizeLogPath_SetNow(int64_t seconds);
