// Word lists typed by users (filter criteria, include lists of named
// profiles): a singly linked list of heap texts, parsed from and written to
// the blank-separated, quoted text form. The exported C functions are
// declared in include/zanthor/Filters.h; these are the engine's helpers
// around them.
#pragma once

#include <memory>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

struct FilterStringsDeleter {
    void operator()(FilterString* list) const { FreeFilterStrings(list); }
};
// Owns a whole word list.
using FilterStringList = std::unique_ptr<FilterString, FilterStringsDeleter>;

// A new entry holding a copy of length bytes of text (NUL added), or null
// when memory is short.
FilterString* NewFilterString(const char* text, size_t length);

// Deep copy of list into *out (set to null first). False when memory ran
// short; *out then holds the entries copied so far.
bool CopyFilterStrings(const FilterString* list, FilterString** out);

// True when the list is exactly one entry whose text equals text.
bool IsSingleEntry(const FilterString* list, const char* text);

// The list's text form (FilterStructToString) with room for size bytes.
std::string FilterStringsToText(FilterString* list, unsigned size);

// The number of entries of the list.
size_t FilterStringCount(const FilterString* list);

ZAN_NAMESPACE_END
