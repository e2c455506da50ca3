// The warehouse library's traces and clock, exported for the code around it.
//
// Every trace of the library goes through qv_dprintf to the trace output
// (QUORVANE_TRACE); none is shown to the user. No trace ever holds a
// connection text: it may carry a password.
#pragma once

#include <stdint.h>

#include "qv/Export.h"

// Formats printf-style into a buffer of 10000 bytes (a longer text is cut to
// 9999 characters) and writes it to the trace output as it stands.
QV_API void qv_dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Milliseconds of a monotonic clock (from an unspecified start; wraps after
// about 49 days like the 32-bit tick count it stands for).
QV_API uint32_t QVGetTickCount(void);
// Sleeps that many milliseconds; answers 0.
QV_API int32_t QVSleep(uint32_t milliseconds);
