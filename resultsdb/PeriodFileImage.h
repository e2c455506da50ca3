// A whole period file in memory, as both engines' period file readers take
// it: read with one read into one allocation (not cleared before the read
// fills it), so that a reader checks every reference against its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct PeriodFileImage {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// Why a period file that opened was not loaded.
enum class PeriodFileProblem {
    None,
    TooLarge,   // past 4 GB: references are 32 bits, so not one of ours
    NoMemory,   // no room for its bytes
    ShortRead,  // fewer bytes read than its size
};

// Reads the whole file at path (a path on disk): kPeriodRead with its
// bytes; kPeriodCannotOpen when it cannot be opened or is not a regular
// file; kPeriodEmpty for an empty file; kPeriodBad with *problem (may be
// null) saying why (image->size is the file's size from NoMemory on).
int LoadPeriodFileImage(const std::string& path, PeriodFileImage* image, PeriodFileProblem* problem = nullptr);

ZAN_NAMESPACE_END
