// Numbers unique in the process: marks that tell one thing from every other
// one ever made by the engine (the contents of a list, a table object, a
// temporary file's name beside the process id).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// A number never given before in this process, never 0. Any thread may ask.
inline uint64_t NewUniqueNumber() {
    static constinit std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

ZAN_NAMESPACE_END
