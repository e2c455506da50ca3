// Logs named on the command line: why one cannot be read, before the engine
// is asked to open it (the engine only answers that it could not).
#pragma once

#include <string>

namespace quorvane {

// A short reason when path names something that exists but is no log: "is
// a folder", or "is not a regular file (a FIFO, a device or a socket is no
// log)"; empty otherwise (a missing name is left to the engine, which also
// finds a file whose name differs only in case). Never opens anything.
std::string UnreadableLogReason(const std::string& path);

}  // namespace quorvane
