// The filter record of an analysis profile: creation with the defaults of a
// new include or exclude filter, deep copies, freeing, and the place of a
// filter in the profile's list. The record and the exported C functions are
// in include/zanthor/Filters.h.
#pragma once

#include <memory>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

struct FiltersDeleter {
    void operator()(ProfileFilter* list) const { FreeFilters(list); }
};
// Owns a whole filter list.
using FilterList = std::unique_ptr<ProfileFilter, FiltersDeleter>;

// Links filter into the list whose first element is *list: into an empty
// list it becomes the only element; a negative position appends it; position
// 0 puts it first; position p puts it after the p-th element, or last when
// the list is shorter. A null filter does nothing. (The profile's
// AddFilterToProfile passes its own filter list.)
void AddFilterToList(ProfileFilter* filter, ProfileFilter** list, int position);

// Frees every filter of *list and sets it to null.
void FreeFilterList(ProfileFilter** list);

// True when the two filters hold the same settings: every field, the word
// lists, node lists and entry pages entry by entry, and the schedules hour by
// hour. Next is not compared, nor are the fields of the older hour/day form
// (Days, HourAllNone, HourBegin, HourEnd), which only carry an old file's
// time criterion into the schedule and are never written.
bool SameFilter(const ProfileFilter& a, const ProfileFilter& b);

// The number of filters of a list.
size_t FilterCount(const ProfileFilter* list);

ZAN_NAMESPACE_END
