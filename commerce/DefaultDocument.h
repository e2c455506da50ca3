// The default documents of an analysis profile (the words of its
// HomePageDefaults: "index.html default.asp") name the page a folder's URL
// stands for. The commerce settings cut them from the texts that identify
// pages, so that a folder and its default document count as one page.
#pragma once

#include <string>
#include <string_view>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

// The text with a trailing default document cut: when the part after the
// last '/' (the whole text when it has none) is not empty and equals one of
// the names of defaults without regard to case, that part is removed.
std::string TrimDefaultDocument(std::string_view text, const FilterString* defaults);

ZAN_NAMESPACE_END
