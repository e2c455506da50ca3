// The geographic regions of the visitors' countries: regions.ini (in the
// main folder) lists the countries of 16 regions in section [Regions], one
// key per region, countries separated by commas and blanks:
//
//   [Regions]
//   WesternEurope=France, Germany, Netherlands, ...
//
// The regions, in the order of the report vocabulary's region names:
// Antarctica, Asia, Australia, CaribbeanIslands, CentralAmerica,
// EasternEurope, MiddleEast, NorthAfrica, NorthAmerica, NorthernEurope,
// PacificIslands, SouthAmerica, SubsaharanAfrica, WesternEurope,
// GeoRegionUnknown, GeoRegionOther. Web engine only.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The keys of [Regions], in region order.
const std::array<const char*, kRegionCount>& GeoRegionKeys();

// Reads the 16 country lists of regions.ini into the context (empty for a
// missing key; at most 1023 characters each).
void LoadGeoRegions(AnalysisContext* context);

// The display name (the vocabulary's region text) of the first region whose
// list names the country: the country standing at the start of the list or
// after a blank or comma, and followed by a comma or the end of the list.
// A country no region names gives the name of GeoRegionOther. Empty without
// a vocabulary.
std::string_view FindGeoRegion(const AnalysisContext* context, std::string_view country);

ZAN_NAMESPACE_END
