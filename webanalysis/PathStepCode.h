// Path step codes: a step of a visitor's path is the page's row number in
// TopDocuments, or the row number with kFormStepBit for a row of TopForms.
// Older stored data marked TopForms rows with 0x10000 and a 16-bit row
// number.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kFormStepBit = 0x8000000;
inline constexpr uint32_t kOldFormStepBit = 0x10000;

// The current form of a stored step code: a code with 0x10000 becomes its
// low 16 bits with 0x8000000; any other code stays.
inline uint32_t PathStepCode_FromStored(uint32_t code) {
    return (code & kOldFormStepBit) ? (code & 0xFFFFu) | kFormStepBit : code;
}

ZAN_NAMESPACE_END
