// The filters of a report run applied to its hits. Every hit is tested
// against the filters of the run's analysis profile before it is counted
// (Filters_PassHit), and the first hit of every visit once more against the
// visit-level criteria, the referrer and the entry page (Filters_PassVisit).
//
// Include and exclude filters combine the same way in both tests: when the
// profile has include filters taking part, one of them must match; then the
// first exclude filter taking part that matches drops the hit (or visit).
//
//   hit test    include filters: every include filter takes part; one with
//               DefaultOveride set, or without any hit-level criterion
//               switched on (only Referrer or EntryPage), matches every hit.
//               exclude filters: those with DefaultOveride clear, a hit-level
//               criterion switched on and something to test in it.
//   visit test  include and exclude filters with DefaultOveride clear and
//               ReferrerEnabled or EntryPageEnabled set.
//
// Hit-level criteria are the status codes, directory and files, client
// (host names, address ranges, subnets), ads, site, browser, user name,
// search words and the week schedule. Within one filter every criterion that
// is switched on must hold; a list criterion with an empty list passes
// (the client criterion then rests on the address ranges and subnets).
//
// Pattern rules (FilterText_Match): "*" matches everything; anchored, a
// leading '*' and a trailing '*' make the pattern match the end, the start
// or (both) any part of the text, a '*' elsewhere is an ordinary character;
// in contains form the pattern is a plain substring. Comparisons ignore ASCII
// case unless the filter's case flag is set.
//
// The tests only read the profile and the hit, allocate nothing and cannot
// fail: a missing run, profile, list, schedule or text is handled as empty.
// They run on the thread that drives the report run.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;

// 1 when the hit passes the filters of the run's profile, 0 when it is
// dropped (a dropped hit is not analysed at all). Called for every hit after
// its client address was resolved. A run without a profile or a profile
// without filters passes every hit; a null hit is dropped.
int Filters_PassHit(ReportRun* run, ZanRecord* hit);

// Filters_PassHit on a filter list, telling which filter decided: the
// 1-based position of the include filter that took the hit or of the
// exclude filter that dropped it; 0 when none did (kept without include
// filters taking part, or dropped because no include filter matched).
int Filters_PassHitDecided(ReportRun* run, const ProfileFilter* filters, ZanRecord* hit, int* decidedBy);

// 1 when the visit that hit opens passes the referrer and entry-page
// criteria of the run's filters, 0 when the visit is dropped (the per-hit
// analysis then drops this hit and every later hit of the visit). Called
// with the first hit of every new visit. A null hit is dropped.
int Filters_PassVisit(ReportRun* run, ZanRecord* hit);

// --- The matchers (1 for a match, 0 otherwise) ------------------------------

// Every enabled hit-level criterion of filter holds for hit.
int Filter_MatchHit(const ProfileFilter* filter, const ZanRecord* hit);
// An exclude filter has at least one enabled hit-level criterion with
// something to test (a list, a status code, a schedule, UsernameAll).
int Filter_HasHitCriteria(const ProfileFilter* filter);
// The enabled visit-level criteria (referrer, then entry page) hold for the
// first hit of a visit.
int Filter_MatchVisit(const ProfileFilter* filter, const ZanRecord* hit);
// The referrer matches the Referrer list; a first entry "(No Referrer)"
// matches exactly an empty (or missing) referrer.
int Filter_MatchReferrer(const ProfileFilter* filter, const char* referrer);
// The URL path (leading "/" and query included) matches an EntryPage entry.
int Filter_MatchEntryPage(const ProfileFilter* filter, const char* urlPath);
// The status is in the filter's list (a first code of -1 or 0: every status).
int Filter_MatchReturnCode(const ProfileFilter* filter, uint32_t status);
// The URL (path from its leading "/") matches the directory and file-name
// criteria; enabledFlags tells which of the two are switched on.
int Filter_MatchDirectoryAndFiles(const FilterString* directories, int includeSubDirs, int directoryCaseSensitive,
                                  const FilterString* files, int includeDefaultPages, int filesCaseSensitive,
                                  const char* url, uint32_t enabledFlags);
// directory (a URL's folder) matches the folder pattern component by
// component; a directory deeper than the pattern matches only with subdirs.
int Filter_MatchDirectoryPath(const char* pattern, const char* directory, int subdirs, int caseSensitive);
// text is a dotted IPv4 address inside one of the filter's address ranges or
// subnets.
int Filter_MatchAddress(const ProfileFilter* filter, const char* text);
// One pattern against one text, anchored (1) or contains form (0).
int FilterText_Match(const char* pattern, const char* text, int anchored, int caseSensitive);
// FilterText_Match holds for some entry of list.
int FilterStrings_MatchAny(const FilterString* list, const char* text, int anchored, int caseSensitive);
// The same on views (the text need not end with a NUL).
bool FilterText_MatchView(std::string_view pattern, std::string_view text, bool anchored, bool caseSensitive);
bool FilterStrings_MatchAnyView(const FilterString* list, std::string_view text, bool anchored, bool caseSensitive);

// --- The streaming-media engine's matcher (analysis/StreamFilters.cpp) -----

// Enable bits of the day mask (ProfileFilter.Days) and the hour window
// (HourAllNone, HourBegin, HourEnd), which a host may set on the filters it
// builds; the profile reader never sets them.
inline constexpr uint32_t kFilterDayMaskEnabled = 0x8;
inline constexpr uint32_t kFilterHourWindowEnabled = 0x10;

// 1 when the stream record matches every enabled criterion of filter (in
// place of Filter_MatchHit): status codes, directory and files
// (MatchFilterURL), day mask and hour window of the record time as UTC,
// client host with address ranges and subnets, ads, site, browser, user
// name, week schedule and search keywords as whole patterns. filter must not
// have FilterFlag_DefaultOveride set.
int FilterRecord(ReportRun* run, const ProfileFilter* filter, const ZanRecord* record);
// The directory and file criteria of a stream record's URL as logged: a
// media-scheme URL loses its scheme and (unless the first directory entry
// holds a '.') its host; an "http://" URL only its scheme, its host being
// the first directory segment. Works on views of url (never a copy, so no
// length is too long).
int MatchFilterURL(const FilterString* directories, int includeSubDirs, int directoryCaseSensitive,
                   const FilterString* files, int includeDefaultPages, int filesCaseSensitive, const char* url,
                   uint32_t enabledFlags);

ZAN_NAMESPACE_END
