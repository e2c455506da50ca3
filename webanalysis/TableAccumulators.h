// The accumulators of the report tables: each turns a hit into rows and
// counts of its table (or of the group of tables one test feeds). The
// per-hit analysis (webanalysis/HitAnalysis.h) calls them through the steps
// below, in one fixed order for every successful hit: the advertising tables, the content groups, the entry requests, the
// home page, the documents (with the page timing and the entry pages), the
// downloads or uploads, extensions, directories, referrers and referring
// sites, authenticated users, the agent tables (webanalysis/AgentTables.h),
// suffixes, the geographic tables, companies, weekdays and hours, then the
// commerce analysis; the forms accumulator runs for every form request.
//
// Every accumulator takes the run's context, the hit record, the hit's time
// slot and, where it needs them, the visitor row of the hit (null when the
// hit has none) and whether the hit opened a visit. It answers 1 when it is
// done or has nothing to do, 0 when a table operation ran out of memory (the
// counts made before stay). Which tables a run keeps, and which are empty or
// full, is read from and written to the report-table descriptors. Web engine
// only; one run at a time, on the host's thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/CountryNames.h"
#include "analysis/HitSteps.h"
#include "analysis/TableNameOrder.h"
#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct ReportRun;
struct SummaryTable;

// Largest length of a referrer's query kept in TopReferers.
inline constexpr size_t kReferrerQueryKept = 35;

// VisitorTracking: the visitor's row (host, with the session text or
// cookie as alias) counts the hit; its last page time follows the hits.
int VisitorTracking_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot);
// TopAds, TopAdViews, TopAdClicks by the context's advertising campaigns:
// the first campaign whose view URLs, or click URLs, all occur in the
// upper-cased URL path counts.
int Ads_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor);
// A name measured when first asked for, and hashed only when its key is
// asked for: the tables of one hit that count the same text (the URL) share
// it. The text must not change while the key is in use.
class LazyNameKey {
public:
    explicit LazyNameKey(const char* text) : key_{text, 0, 0} {}
    // The measured and hashed key.
    const TableNameKey& Get() {
        if (!made_) {
            key_ = MakeTableNameKey(key_.text);
            made_ = measured_ = true;
        }
        return key_;
    }
    // The text with its length; no hash is made.
    std::string_view View() {
        if (!measured_) {
            key_.length = static_cast<uint32_t>(std::strlen(key_.text));
            measured_ = true;
        }
        return {key_.text, key_.length};
    }

private:
    TableNameKey key_;
    bool made_ = false;
    bool measured_ = false;
};

// The accumulators that count the hit's URL (szURL) take its key, made once
// for the hit; without one (null) they make their own.
// TopEntryRequest, for a new visitor (a form request without its query).
int EntryRequest_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor,
                          LazyNameKey* url = nullptr);
// The home-page counter of the slot. overrideMultiHome: the run's profile
// setting.
int HomePage_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, bool overrideMultiHome);
// TopDocuments of a page, with page views, page timing and the visit's
// entry page (TopEntryPage).
int Documents_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                       LazyNameKey* url = nullptr);
// TopDownloads: a hit whose extension is one of the context's download
// types. TopUploads: an upload.
int Downloads_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                       LazyNameKey* url = nullptr);
int Uploads_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                     LazyNameKey* url = nullptr);
// TopExtensions (not for a 304): the URL's extension, hits and bytes.
int Extensions_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot);
// TopDirectory: the site and first folder of the URL.
int Directory_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor);
// TopReferers and TopReferingSites of a new visitor (or of a referrer-log
// record). *siteRow receives the TopReferingSites row counted, -1 when none.
int Referrers_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor,
                       int32_t* siteRow);
// TopAuthUsers: the authenticated user; a visit when the user was idle for
// longer than the context's cache time.
int AuthUsers_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot);
// TopSuffixes: the organisation type of the domain's suffix.
int Suffixes_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor);
// The geographic tables of a new visitor (TopCountries, TopGeoRegions,
// TopVisitors, TopStates, TopCities) and the domestic, foreign and numeric
// counters of the slot, from the company lookup when it found the domain,
// else from the domain's suffix. run (may be null) gives the log sources.
int Geography_CountVisit(AnalysisContext* context, const ReportRun* run, ZanRecord* record, uint32_t slot,
                         int newVisitor, const CompanyLookupResult& company, bool found);
// TopCompanies: the domain with the intranet company text. visitor (may be
// null) is the hit's visitor row, whose name is often the company's.
int Companies_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor,
                       const std::string& intranetCompany, const NameTableItem* visitor = nullptr);
// TopWeekdays and TopHours: the rows of the hit's weekday and hour (UTC),
// all made in order with the first hit.
int Weekdays_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor);
int Hours_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor);
// A form request, successful or not: the submission counters, TopForms with
// page timing and the visit's entry page, TopFormErrors. isPage: the hit is
// also a page (then TopDocuments did the timing).
int Forms_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                   int newVisitor, bool isPage);

// Times the visitor's previous page: when the visitor has a last page time,
// the seconds since it (a time earlier than it counts as 0) go to the
// visitor's viewSeconds and to its last page's row (TopForms when that was
// a form, else TopDocuments), whose viewCount grows; answers 1. Otherwise
// answers 0. The visitor's viewCount grows either way, and this page
// (isForm, row, time) becomes its last page.
int PageTiming(NameTableItem* visitor, SummaryTable* tables, int isForm, int32_t row, uint32_t time);

// The first intranet entry of the context that matches host: a host-name
// pattern with as many dot-separated parts as the host, each part equal, or
// "*x" matching parts ending in x, or "x*" parts beginning with x (any case);
// a subnet or address range holding the numeric host. The entry's domain
// goes to domain (room domainSize, cut) and its company to *company;
// answers 1. No match: 0, nothing changed. A host of more than 32 parts
// matches no host-name pattern.
int IntranetMatch(const AnalysisContext* context, const char* host, char* domain, size_t domainSize,
                  std::string* company);


// The steps of the per-hit analysis this module supplies; each answers 1
// when done, 0 when a table ran out of memory. The visitor-tracking
// accumulator of a successful hit on its visitor row; the intranet match on
// the record's host (may replace szDomain, sets intranetCompany); the
// accumulators of a successful hit in their fixed order, the content groups
// in their place and the commerce analysis last; the forms accumulator of a
// form request (marks the visitor's page counted).
int VisitorTrackingStep(HitAnalysis& hit);
int IntranetMatchStep(HitAnalysis& hit);
int SuccessfulHitTablesStep(HitAnalysis& hit);
int FormsStep(HitAnalysis& hit);

ZAN_NAMESPACE_END
