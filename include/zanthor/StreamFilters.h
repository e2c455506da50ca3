/* The streaming-media engine's exports that keep a filter's client lists in
 * step (libzanthor_stream.so only): the Users words, the address ranges and
 * the subnets of a ProfileFilter (zanthor/Filters.h). */
#pragma once

#include "qv/Export.h"
#include "zanthor/Filters.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Moves every Users entry that is an address range ("a.b.c.d-e.f.g.h") to
 * *ranges and every other entry that is a subnet ("a.b.c.d/nn") to *subnets,
 * in order; other entries stay in Users (AddressFilterStringToStruct of the
 * web engine). Null arguments are ignored. */
QV_API void UserFilterStringToStruct(FilterString** users, AddressRangeNode** ranges, SubnetNode** subnets);
/* The filter's client criterion as one text: the Users words (written even
 * when they are exactly "*"; FilterStructToString with size - 1), then,
 * each after one blank when something stands before it, the ranges and the
 * subnets; cut to fit size. Nothing for a null filter or out. */
QV_API void UserFiltersStructsToString(ProfileFilter* filter, char* out, int size);
/* Frees the filter's address ranges and subnets and moves the address
 * entries of its Users list into them again (also when Users is empty: both
 * lists are then empty). Null is ignored. */
QV_API void UpdateUserFilters(ProfileFilter* filter);

#ifdef __cplusplus
}
#endif
