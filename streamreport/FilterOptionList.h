// The option list of a report element's filter (include/zanthor/
// FilterOptionList.h): the heading and the label/value pairs of the host's
// texts for the element's kind, laid out as the host reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The host string of the heading of an element kind; the text resource of
// its options is the id 3 lower.
uint16_t FilterOptionHeadingId(uint16_t kind);

// The list: heading and NUL, then per option label, value and an empty
// text, each NUL-terminated. `options` is a text resource of pairs of
// NUL-terminated texts, each pair perhaps followed by one more NUL, ended by
// a carriage return; a pair cut off by the end of the resource, or by its
// carriage return, is left out. *count receives the number of pairs.
std::string BuildFilterOptionList(std::string_view heading, std::string_view options, int32_t* count);

ZAN_NAMESPACE_END
