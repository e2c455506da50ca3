// The filter sections of a profile file. Each filter is one section
// "[Filter<n>]" (n from 1 in list order) followed by its week-schedule
// section "[<Name>_Filter<n>_WEEK_BOOL_SCHED_T]"; lines end with CR LF.
//
//   [Filter1]
//   Name=Include All
//   FilterType=include
//   DefaultOveride=0
//   ReturnCodes=*
//   ReturnCodesEnabled=0
//   Users=* / AddressRange=... / Subnet=... / UsersEnabled=0
//   ... one key per criterion and one <criterion>Enabled key per bit ...
//   DayTimeEnabled=0
//   [Include All_Filter1_WEEK_BOOL_SCHED_T]
//   day0=BOOL_SCHED_T:111111111111111111111111
//   ...
//
// Older files keep the time criterion as HourEnabled, HourAll/None,
// HourBegin, HourEnd, DaysEnabled and Days; they are read into a schedule.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

struct AnalysisProfile;

ZAN_NAMESPACE_BEGIN

// Start of the section header "[Filter<number>]" in text: the header must
// begin a line (blanks before the "[" allowed) and the name compares without
// regard to case. Null when there is none. A value or a filter name that
// merely holds "Filter2" is never taken for the section.
const char* FindFilterSection(const char* text, int number);

// Replaces *filters with the filters of the filter sections of fileText, the
// whole profile file (the old list is freed). Sections are read for n = 1, 2,
// ... until "[Filter<n>]" is missing. profilePath names the file on disk: the
// week schedules are read from it through the profile-string functions (null:
// every schedule stays all on). Answers 1 when reading ended normally (also
// at a section with an empty Name, which is not kept), 0 when a section's
// FilterType is neither "include" nor "exclude"; the filters read before it
// stay in *filters.
int ReadProfileFilters(const char* profilePath, ProfileFilter** filters, const char* fileText);
// The same for the filter list of a profile (a null profile answers 0).
int ReadProfileFilters(const char* profilePath, AnalysisProfile* profile, const char* fileText);

// The text of one filter's section and its schedule section, as written for
// filter number n (from 1).
std::string FilterSectionText(ProfileFilter* filter, int number);

// The sections of every filter of the list, numbered from 1.
std::string FilterSectionsText(ProfileFilter* filters);

// Writes the sections of every filter to file, one write per filter. 1 on
// success, 0 when a write was short (the file is left as far as written).
// profilePath is the profile file being written (kept for its callers; the
// text does not depend on it).
int WriteProfileFilters(const char* profilePath, ProfileFilter* filters, std::FILE* file);
// The same for the filter list of a profile (a null profile answers 0).
int WriteProfileFilters(const char* profilePath, AnalysisProfile* profile, std::FILE* file);

ZAN_NAMESPACE_END
