// Text forms of the structured filter criteria: status-code lists, client
// address ranges and subnets, and entry pages. The exported C functions are
// declared in include/zanthor/Filters.h; these are the engine's helpers.
#pragma once

#include <string>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

// Free every node of an address-range / subnet / entry-page list; null is
// ignored.
void FreeAddressRanges(AddressRangeNode* list);
void FreeSubnets(SubnetNode* list);

// Deep copies into *out (set to null first). False when memory ran short;
// *out then holds the nodes copied so far.
bool CopyAddressRanges(const AddressRangeNode* list, AddressRangeNode** out);
bool CopySubnets(const SubnetNode* list, SubnetNode** out);
bool CopyEntryPages(const EntryPageFilter* list, EntryPageFilter** out);

// Appends a node for every word of text (split at blanks and commas) that
// parses as an address range / a subnet; other words are dropped. False when
// memory ran short.
bool AppendAddressRanges(const char* text, AddressRangeNode** list);
bool AppendSubnets(const char* text, SubnetNode** list);

// The ranges / subnets as text, nodes separated by one blank, within room
// bytes (NUL included): a node is written only while more than 32 (ranges) or
// 20 (subnets) bytes of room are left.
std::string AddressRangesToText(const AddressRangeNode* list, size_t room);
std::string SubnetsToText(const SubnetNode* list, size_t room);

ZAN_NAMESPACE_END
