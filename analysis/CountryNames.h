// The names of country and US-state codes in a run's vocabulary, for the
// reports of both engines.
#pragma once

#include <string_view>

#include "analysis/AnalysisContextBase.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The name of a country (or US state) code in the run's vocabulary (code
// compared without regard to case), or the code itself when it is not
// listed. The answer refers to the vocabulary or to code.
std::string_view LookupCountryName(const AnalysisContextBase* context, std::string_view code);
std::string_view LookupStateName(const AnalysisContextBase* context, std::string_view code);

ZAN_NAMESPACE_END
