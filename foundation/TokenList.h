// Plain word lists kept as one INI value (domain endings in USDomains, page
// types whose titles are fetched in FetchTitleTypes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The longest value read: 2047 characters in the web engine, 299 in the
// streaming engine.
inline constexpr size_t kTokenListValueLimit = Flavor::kStream ? 299 : 2047;

// The words of the value of key in section "Defaults" of the INI file (the
// default when it is missing; at most kTokenListValueLimit characters are
// read), split at blanks, ";" and ","; as many as the value holds.
std::vector<std::string> ReadIniTokenWords(const char* iniPath, const char* key, const char* defaultValue);

// The same words as ReadIniTokenWords *count receives the number of words. The answer is a
// malloc'ed array of count malloc'ed texts, to be freed with FreeStringArray
// (foundation/FileUtilities.h); null when the array cannot be allocated (the
// count stays set) or when the list is empty. A word whose copy cannot be
// allocated is left out and the later words move up, so missing words leave
// null entries at the end.
char** ReadIniTokenList(const char* iniPath, uint16_t* count, const char* key, const char* defaultValue);

ZAN_NAMESPACE_END
