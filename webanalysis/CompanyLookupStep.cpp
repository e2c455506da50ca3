// The company lookup step of the web engine's per-hit analysis
// (analysis/CompanyDatabase.h).
#include "analysis/AnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/ReportTableDescriptors.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool OriginTablesEnabled(const ReportTableDescriptors& d) {
    return d[TopCountries].enabled || d[TopVisitors].enabled || d[TopStates].enabled || d[TopCities].enabled ||
           d[TopGeoRegions].enabled || d[TopCompanies].enabled;
}

}  // namespace

int CompanyLookupStep(HitAnalysis& hit) {
    if (!hit.context || !hit.record || !hit.newVisitor || !OriginTablesEnabled(DescriptorsOf(hit))) return 1;
    hit.companyLooked = true;
    hit.companyFound = false;
    // Without intranet entries or an open company file no domain is found:
    // no record is made for the lookup.
    if (!hit.context->intranetEntries.empty() || hit.context->companyFile >= 0) {
        CompanyRecord record;
        hit.companyFound =
            CompanyDB_Lookup(hit.context, hit.context->companyFileSize, hit.record->szDomain, &record) != 0;
        if (hit.companyFound) {
            hit.company.company = record.organisation();
            hit.company.city = record.szCity;
            hit.company.state = record.szState;
            hit.company.country = record.szCountry;
        }
    }
    if (!hit.companyFound) {
        // Emptied in place: the texts keep their storage from hit to hit.
        hit.company.company.clear();
        hit.company.city.clear();
        hit.company.state.clear();
        hit.company.country.clear();
    }
    return 1;
}

ZAN_NAMESPACE_END
