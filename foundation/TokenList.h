// Plain word lists kept as one INI value (domain endings in USDomains, page
// types whose titles are fetched in FetchTitleTypes).
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The words of the value of key in section "Defaults" of the INI file (the
// default when it is missing; at most 2047 characters are read), split at
// blanks, ";" and ",". *count receives the number of words. The answer is a
// malloc'ed array of count malloc'ed texts, to be freed with FreeStringArray
// (foundation/FileUtilities.h); null when the array cannot be allocated (the
// count stays set) or when the list is empty. A word whose copy cannot be
// allocated is left out and the later words move up, so missing words leave
// null entries at the end.
char** ReadIniTokenList(const char* iniPath, uint16_t* count, const char* key, const char* defaultValue);

ZAN_NAMESPACE_END
