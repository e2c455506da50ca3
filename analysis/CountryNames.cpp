/*
 * Finds the name of a country or state code by a linear search of the context's vocabulary list.
 * Without a context, or without its report strings, the list is null and the code comes back as it
 * is.
 */
#include "analysis/CountryNames.h"

#include <strings.h>

#include <vector>

#include "analysis/ReportStrings.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Sizes are compared first, so "U" does not match "US".
std::string_view LookupCodedName(const std::vector<CodedName>* list, std::string_view code) {
    if (list)
        for (const CodedName& entry : *list)
            if (entry.code.size() == code.size() && strncasecmp(entry.code.data(), code.data(), code.size()) == 0)
                return entry.name;
    return code;
}

}  // namespace

std::string_view LookupCountryName(const AnalysisContextBase* context, std::string_view code) {
    return LookupCodedName(context && context->reportStrings ? &context->reportStrings->countries : nullptr, code);
}

std::string_view LookupStateName(const AnalysisContextBase* context, std::string_view code) {
    return LookupCodedName(context && context->reportStrings ? &context->reportStrings->states : nullptr, code);
}

ZAN_NAMESPACE_END
