/*
 * Holds each region's country list as plain text in the analysis context and finds a country's
 * region by searching those texts in order. LoadGeoRegions must run before FindGeoRegion, since
 * empty lists name no country and leave only the fallback. Keys, list texts and display names
 * share one index, so their orders must agree.
 */
#include "webanalysis/GeoRegions.h"

#include "foundation/EngineEnvironment.h"
#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kSection = "Regions";

// True when the list names the country as a whole entry. Every place the
// country's text occurs is tried, so that "Niger" is found in
// "Nigeria, Niger".
bool ListNames(std::string_view list, std::string_view country) {
    // An empty text would match at 0 in an empty list and pass both edge tests.
    if (country.empty()) return false;
    // For "Niger" in "Nigeria, Niger", the match at 0 fails on the following "i"; the one at 9
    // ends at the list's size, 14, and counts.
    for (size_t at = list.find(country); at != std::string_view::npos; at = list.find(country, at + 1)) {
        bool starts = at == 0 || list[at - 1] == ' ' || list[at - 1] == ',';
        size_t after = at + country.size();
        bool ends = after == list.size() || list[after] == ',';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

const std::array<const char*, kRegionCount>& GeoRegionKeys() {
    static const std::array<const char*, kRegionCount> keys{
        "Antarctica",     "Asia",          "Australia",      "CaribbeanIslands", "CentralAmerica", "EasternEurope",
        "MiddleEast",     "NorthAfrica",   "NorthAmerica",   "NorthernEurope",   "PacificIslands", "SouthAmerica",
        "SubsaharanAfrica", "WesternEurope", "GeoRegionUnknown", "GeoRegionOther"};
    return keys;
}

void LoadGeoRegions(AnalysisContext* context) {
    std::string ini = RegionIniPath();
    for (size_t i = 0; i < kRegionCount; ++i) {
        char value[kRegionTextSize] = "";
        GetPrivateProfileString(kSection, GeoRegionKeys()[i], "", value, sizeof value, ini.c_str());
        context->regionTexts[i] = value;
    }
}

// The view refers to the vocabulary's text, so it must not outlive it.
std::string_view FindGeoRegion(const AnalysisContext* context, std::string_view country) {
    if (!context || !context->reportStrings) return {};
    for (size_t i = 0; i < kRegionCount; ++i)
        if (ListNames(context->regionTexts[i], country)) return context->reportStrings->regions[i];
    return context->reportStrings->regions[kRegionOther];
}

ZAN_NAMESPACE_END
