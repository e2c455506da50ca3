// Debug traces. Where the system writes to the debugger output, we write to
// the sink named by the environment variable QUORVANE_TRACE: "stderr", or the
// path of a file that traces are appended to. Without it traces are dropped.
#pragma once

// Writes one trace text as it stands.
void OutputDebugString(const char* text);

// printf-style trace; a line end is added when the text has none.
void qvTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
