// The one guard through which every export of every library runs its work,
// so that no exception crosses the C boundary: an export that meets one (out
// of memory, most often) answers its failure value instead.
//
//   uint16_t ZAN_PutSet(AnalysisProfile* profile) {
//       return qv::Guarded(PROFILESET_FAILED, [&] { return WriteProfileFile(profile) ? ... : ...; });
//   }
//   void ZAN_DeRegister(uint32_t slot) {
//       qv::Guarded([&] { TheEngine().DeRegister(slot); });
//   }
//
// An export's whole work goes inside the guard, whether or not it can throw
// today, so that a later change to the work cannot open the boundary; a test
// of the tree (tests/ExportBoundary_test.cpp) fails on an export defined without
// it. What a failed export leaves behind (an output buffer emptied, a counter
// advanced) is the export's own contract: it does that outside the guarded
// work, before or after it.
#pragma once

#include <type_traits>
#include <utility>

namespace qv {

// Answers work(), or `fallback` when work throws. The answer has work's type.
template <typename Work, typename Result = std::invoke_result_t<Work&>>
Result Guarded(std::type_identity_t<Result> fallback, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return fallback;
    }
}

// Runs work(); an exception ends it and goes no further. For exports that
// answer nothing.
template <typename Work>
void Guarded(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

}  // namespace qv
