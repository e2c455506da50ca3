// The company lookup step of the web engine's per-hit analysis
// (analysis/CompanyDatabase.h).
#include "webanalysis/AnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/ReportTableDescriptors.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool OriginTablesEnabled(const ReportTableDescriptors& d) {
    return d[TopCountries].enabled || d[TopVisitors].enabled || d[TopStates].enabled || d[TopCities].enabled ||
           d[TopGeoRegions].enabled || d[TopCompanies].enabled;
}

// The lookup itself, kept apart so that a hit with nothing to look up
// does not make room for the company record.
[[gnu::noinline]] bool LookUpCompany(HitAnalysis& hit) {
    CompanyRecord record;
    if (CompanyDB_Lookup(hit.context, hit.context->companyFileSize, hit.record->szDomain, &record) == 0) return false;
    hit.company.company = record.organisation();
    hit.company.city = record.szCity;
    hit.company.state = record.szState;
    hit.company.country = record.szCountry;
    return true;
}

}  // namespace

int CompanyLookupStep(HitAnalysis& hit) {
    if (!hit.context || !hit.record || !hit.newVisitor || !OriginTablesEnabled(DescriptorsOf(hit))) return 1;
    hit.companyLooked = true;
    // Without intranet entries or an open company file no domain is found:
    // no record is made for the lookup.
    hit.companyFound =
        (!hit.context->intranetEntries.empty() || hit.context->companyFile >= 0) && LookUpCompany(hit);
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
