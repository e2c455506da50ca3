// The exported C functions are thin: each checks its arguments and calls the
// cartridge's C++ inside Guarded, so that no exception crosses the C boundary
// (a failure answers the export's failure value and leaves a trace line).
#pragma once

#include <exception>

#include "platform/trace/Trace.h"

namespace qvm {

template <typename Result, typename Fn>
Result Guarded(const char* exportName, Result failure, Fn&& fn) noexcept {
    try {
        return fn();
    } catch (const std::exception& e) {
        qvTrace("qvm_alrt: %s failed: %s", exportName, e.what());
    } catch (...) {
        qvTrace("qvm_alrt: %s failed", exportName);
    }
    return failure;
}

template <typename Fn>
void GuardedVoid(const char* exportName, Fn&& fn) noexcept {
    Guarded(exportName, 0, [&] {
        fn();
        return 0;
    });
}

}  // namespace qvm
