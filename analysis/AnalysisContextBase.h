// What both engines' analysis contexts hold: the part of a run's context
// that the shared layers read and fill.
//
//   - the settings read for the run: the document, download and title-fetch
//     types and the home domains of the module INI, the organisation types
//     with their labels, the home country, the limits of the cached tables,
//     the description and home page of the profile;
//   - the lookup data: the company file (kept open), the intranet list
//     (QVINTRA.TXT), the advertising campaigns (ADVIEWS.TXT) and the run's
//     report vocabulary;
//   - the run's time slots and texts (analysis/TimeSlots.h), its two
//     temporary files (analysis/RunTempFiles.h), the TemplateTables block
//     with the report tables and the visitor table, and what closes the
//     visit of a visitor whose row expires.
//
// Each engine's context derives from it with the rest of what its analysis
// keeps: the web engine's in webanalysis/AnalysisContext.h, the
// streaming-media engine's in streamanalysis/StreamAnalysisContext.h. A
// shared layer takes an AnalysisContextBase where it reads or fills these
// fields, and a run's context through ReportRun::analysis.shared(); it hands
// an engine's context on as an AnalysisContext pointer it does not look
// into. A context is used on the host's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/AdViews.h"
#include "analysis/IntranetList.h"
#include "analysis/PageURL.h"
#include "analysis/ReportStrings.h"
#include "analysis/RunSettings.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"
#include "profile/FilterString.h"
#include "zanthor/FileType.h"

ZAN_NAMESPACE_BEGIN

// Limits of the cached tables.
inline constexpr uint32_t kDefaultMaxTopCount = 500;
inline constexpr uint32_t kDefaultMaxCachedCount = 4000;
inline constexpr uint32_t kDefaultCachedTime = 1800;

// What the company lookups of a context have found (analysis/
// CompanyDatabase.h).
struct CompanyLookupCache;
struct CompanyLookupCacheDeleter {
    void operator()(CompanyLookupCache* cache) const;
};

class HandedInVisits;

struct AnalysisContextBase {
    // The number of time slots: 16 bits in the web engine's context, 32 in
    // the streaming-media engine's.
    using SlotCount = std::conditional_t<Flavor::kStream, uint32_t, uint16_t>;

    AnalysisContextBase(const AnalysisContextBase&) = delete;
    AnalysisContextBase& operator=(const AnalysisContextBase&) = delete;

    // The context's size value (the engine's own) and version.
    uint32_t size;
    uint32_t version = kStoredFormVersion;
    uint32_t creationTime = 0;

    // [0] the images path, [1] the working template, [2] the run's output
    // path (analysis/RunTempFiles.h: the context that made the two files
    // removes them).
    std::array<std::string, 3> tempPaths;
    bool ownsTempFiles = false;

    int companyFile = -1;  // COMPANY.BIG or COMPANY.SML open for reading, -1 when none
    uint32_t companyFileSize = 0;
    int32_t companyFileIsBig = 0;
    // The answers of the company file by domain, and how the file is read;
    // made at the first lookup, dropped with the file.
    std::unique_ptr<CompanyLookupCache, CompanyLookupCacheDeleter> companyCache;
    std::vector<IntranetEntry> intranetEntries;
    std::vector<AdViewsEntry> adEntries;

    // The time slots (analysis/TimeSlots.h): slotCount slots of slotLength
    // seconds of the interval scale slotKind, over the analysed range as the
    // run gives it.
    SlotCount slotCount = 0;
    uint16_t slotKind = 0;
    uint32_t slotLength = 0;
    uint32_t rangeStart = 0;
    uint32_t rangeEnd = 0;

    // The cached tables: the top list's limit (n keeps n - 1 top rows), the
    // cache's size (kept and passed on; the tables do not use it) and the
    // idle seconds of a cached row.
    uint32_t maxTopCount = kDefaultMaxTopCount;
    uint32_t maxCachedCount = kDefaultMaxCachedCount;
    uint32_t cachedTime = kDefaultCachedTime;

    std::unique_ptr<ReportStrings> reportStrings;

    std::string description;       // the profile's description
    std::string creationTimeText;  // when the report was made
    std::string rangeText;         // the analysed range

    // The profile's home page: its base folder or URL ("/" when none), the
    // same as given without a trailing slash, its credentials and default
    // pages; defaultPageIsPage is 1 when a default page name has a document
    // extension.
    std::string homePagePath;
    std::string homePageURL;
    std::string homePageUser;
    std::string homePagePassword;  // never shown or written anywhere
    // Set when a page title fetch cannot reach the server: the run asks for
    // no more titles (pagetitles/PageTitles.h).
    int32_t stopFetchingTitles = 0;
    FilterStringList defaultPages;
    int32_t defaultPageIsPage = 0;

    // Lists of the module INI and the organisation types with their labels.
    FileTypeList documentTypes;
    FileTypeList downloadTypes;
    std::vector<std::string> fetchTitleTypes;
    std::vector<std::string> usDomains;
    std::vector<OrgType> orgTypes;
    std::string homeCountry;  // base INI [Language] Country; "*": every country is home

    TemplateTables templateTables;

    // What closes the visit of a visitor whose row expires (analysis/
    // SummaryTable.h): the engine's own closer unless the run closes its
    // visits its own way (set once, when the run or the context is made).
    // Not owned.
    const VisitCloser* visitCloser = nullptr;
    // The visits a period step of the realtime update took over from the day
    // before, while the step analyses its records into this context; null
    // otherwise (analysis/HandedInVisits.h). Not owned.
    HandedInVisits* handedIn = nullptr;

protected:
    // A context of the given size value that closes its visits with closer.
    AnalysisContextBase(uint32_t contextSize, const VisitCloser* closer) : size(contextSize), visitCloser(closer) {}
    // Only an engine's context is destroyed, as itself.
    ~AnalysisContextBase() = default;
};

ZAN_NAMESPACE_END
