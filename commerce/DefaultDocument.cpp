/*
 * Cuts a default page name from the end of a URL text, or returns the text unchanged when none
 * matches.
 */
#include "commerce/DefaultDocument.h"

#include "foundation/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

std::string TrimDefaultDocument(std::string_view text, const FilterString* defaults) {
    const size_t slash = text.rfind('/');
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string last(text.substr(start));
    if (last.empty()) return std::string(text);
    for (const FilterString* entry = defaults; entry; entry = entry->Next) {
        // The slash stays: "/shop/index.html" becomes "/shop/", with start at 6.
        if (entry->Text && AsciiCompareNoCase(entry->Text, last.c_str()) == 0) return std::string(text.substr(0, start));
    }
    return std::string(text);
}

ZAN_NAMESPACE_END
