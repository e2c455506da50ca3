// The texts of a characterization run (webreport/CharacterizeStats.h): the
// HTML page "characterize.htm" with the run's general, profile, log-file,
// record, table, URL and dynamic-page sections, and "characterizeparms.txt",
// one query-parameter profile per parameter of every dynamic page, for the
// query-parameter analysis.
//
// Every text that comes from the logs or the profile is HTML-escaped on the
// page, so a log line cannot put markup or script into it; names written
// into the parameter file lose their CR, LF, '[' and ']', so a name cannot
// start a section or a key of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Flavor.h"
#include "foundation/StringHelpers.h"
#include "platform/memstatus/MemoryStatus.h"
#include "webreport/CharacterizeStats.h"

ZAN_NAMESPACE_BEGIN

inline constexpr const char* kCharacterizePageName = "characterize.htm";
inline constexpr const char* kCharacterizeParametersName = "characterizeparms.txt";

// What the page shows beyond the statistics.
struct CharacterizePageInfo {
    std::string rangeText;      // the analysed range, as the analysis context words it
    uint64_t elapsedMs = 0;     // from the start tick to the end tick
    MemoryStatus memory;
    std::string profileFile;    // the profile file's path or name
    std::string description;    // the profile's description
    // The parameter file when it could not be created (the page says so);
    // empty when it was written.
    std::string unwrittenParameterPath;
};

// How the page shows a query parameter.
enum class CharacterizeParamKind {
    kPlain,        // black: not worth tracking, few values
    kCandidate,    // green: a candidate for tracking (fewer than 100 values)
    kManyValues,   // orange: a candidate with 100 values or more
    kAllUnique,    // red: 100 values or more, none used more than twice
};
CharacterizeParamKind ClassifyCharacterizeParam(const CharacterizeParam& param);

// The dynamic pages in page order: most hits first, then by name.
using CharacterizePageEntry = std::pair<const std::string, CharacterizePage>;
std::vector<const CharacterizePageEntry*> CharacterizePagesInOrder(const CharacterizeState& state);

// The page.
std::string CharacterizationPageText(const CharacterizeState& state, const CharacterizePageInfo& info);

// The parameter file: a "[QueryProfile%d]" section for every parameter of
// every dynamic page (page order, then parameter order) whose page and
// parameter names are not empty once cleaned; newId answers each section's
// ProfileID text.
std::string CharacterizationParametersText(const CharacterizeState& state,
                                           const std::function<std::string()>& newId);

// text with CR, LF, '[' and ']' dropped.
std::string CleanParameterName(std::string_view text);
// A number with ',' before every group of three digits from the right.
std::string WithThousands(uint64_t value);
// A record time as the page writes it: "%m/%d/%y&nbsp;&nbsp;%H:%M:%S", the
// wall-clock time of the log read as local time and shown in GMT.
std::string CharacterizeTimeText(uint32_t time);

ZAN_NAMESPACE_END
