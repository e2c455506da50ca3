// The report vocabulary: every word the engine itself puts into a report
// (day and month names, texts of the web server's return codes, generic row
// names such as "No Referrer", address-type, domain-suffix, legend and region
// texts, date formats, the work and after hours, the interval scales of the
// time slots, country and state names) comes from one ReportStrings record.
//
// The record is loaded from "report.ini" in the engine's main folder
// ("REPORT.INI" and "Template/<language>.RPL" in the streaming-media
// engine's, whose vocabulary has five generic texts, seventeen legends of
// its own and no regions). Every
// value may name language variables in angle brackets ("<LongJanuary>"),
// replaced by the texts of the report language's file (analysis/
// LanguageVariables.h), so one report.ini serves every language:
//
//   [Weekdays]    Short, Long        seven names, Sunday first, separated by blanks or commas
//   [Months]      Short, Long        twelve names, January first
//   [ReturnCodes] 200 ... 503, UK    one text per code; UK takes any other code ("%03d ...")
//   [Generic] [IP Types] [Suffixes] [Legends] [GeoRegions]   one key per text
//   [intl]        sDate, sTime, ReportGeneratedOnTimeFmt, ReportActivityTimeFmt,
//                 iDate (date order), WorkHours, AfterHours (hours separated by blanks, ';' or ',')
//   [Interval]    Count, Scale1 ...  name, number of slots, slot length in seconds,
//                                    slot label format, range format (separated by ',')
//   [Countries]   Count, Item1 ...   name ',' code (the last ',' separates the code)
//   [US States]   Count, Item1 ...   name ',' code
//
// Names beyond the seventh day or twelfth month, hours beyond the 24th and
// codes longer than 9 characters do not fit the record: they are left out
// (codes cut) with a trace.
//
// A missing report.ini or key gives the English default of every text; the
// interval, country and state lists are then empty (a run takes its slots
// from BuiltInIntervalScales() instead). A run builds its record when its
// analysis context is created and again when the summary starts, so the
// report uses the language chosen at report time.
//
// Texts from report.ini and language files are data: the return-code format
// UK is only ever applied through ReturnCodeText, which formats the code and
// nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "foundation/TimeFunctions.h"

ZAN_NAMESPACE_BEGIN

// One time scale of the activity slots.
struct IntervalScale {
    uint32_t slotLength = 0;  // seconds per slot
    uint16_t slotCount = 0;   // number of slots
    std::string labelFormat;  // FormatDateTime format of a slot's start
    std::string name;         // shown after the analysed range: "... (Hourly)"
    std::string rangeFormat;  // FormatDateTime format of the range's first and last time

    bool operator==(const IntervalScale&) const = default;
};

// A country or US state: its name and its code (at most 9 characters).
struct CodedName {
    std::string name;
    std::string code;

    bool operator==(const CodedName&) const = default;
};

// A key of report.ini with its default text.
struct ReportIniKey {
    const char* key;          // at most 47 characters
    const char* defaultText;  // at most 79 characters
};

// Positions of the texts within their groups.
enum ReturnCodePosition : size_t { kReturnCodeOther = 20, kReturnCodeCount = 21 };
enum GenericPosition : size_t {
    kGenericNoReferrer,
    kGenericUnknownBrowser,
    kGenericOthers,
    kGenericFailedForms,
    kGenericSuccessfulForms,
#if ZAN_FLAVOR_STREAM
    kGenericCount
};
#else
    kGenericNewUsers,
    kGenericUnknownVisitors,
    kGenericReturningUsers,
    kGenericVisitors,
    kGenericUniqueVisitors,
    kGenericFirstTimeVisitors,
    kGenericVisitorMinutes,
    kGenericCount
};
#endif
enum IPTypePosition : size_t { kIPTypeNumeric, kIPTypeNone, kIPTypeUnknown, kIPTypeCountryCode, kIPTypeCount };
// The suffixes in order: gov mil net org int arpa edu com us.
enum SuffixPosition : size_t { kSuffixCount = 9 };
enum LegendPosition : size_t {
    kLegendTotal,
    kLegendUnknown,
    kLegendInternational,
    kLegendDomestic,
    kLegendUserSessions,
    kLegendPercent,
    kLegendHits,
    kLegendBytes,
    kLegendTopItems,
#if ZAN_FLAVOR_STREAM
    kLegendSeconds,
    kLegendMilliseconds,
    kLegendCommands,
    kLegendConnections,
    kLegendPackets,
    kLegendStraightPercent,
    kLegendQuality,
    kLegendBlank,
#else
    kLegendValue,
#endif
    kLegendCount
};
enum IntlPosition : size_t {
    kIntlDateSeparator,
    kIntlTimeSeparator,
    kIntlReportGeneratedOnTimeFmt,
    kIntlReportActivityTimeFmt,
    kIntlCount
};
// The regions in the analysis's order: Antarctica, Asia, Australia,
// CaribbeanIslands, CentralAmerica, EasternEurope, MiddleEast, NorthAfrica,
// NorthAmerica, NorthernEurope, PacificIslands, SouthAmerica,
// SubSaharanAfrica, WesternEurope, GeoRegionUnknown, GeoRegionOther.
// The streaming-media engine's vocabulary has no regions.
enum RegionPosition : size_t { kRegionUnknown = 14, kRegionOther = 15, kRegionCount = Flavor::kStream ? 0 : 16 };

inline constexpr size_t kMaxListedHours = 24;
inline constexpr size_t kMaxCodeLength = 9;

struct SearchEngineList;  // analysis/SearchEngines.h

struct ReportStrings {
    std::array<std::string, 7> shortWeekdays;  // Sunday first
    std::array<std::string, 7> longWeekdays;
    std::array<std::string, 12> shortMonths;   // January first
    std::array<std::string, 12> longMonths;
    std::array<std::string, kReturnCodeCount> returnCodes;  // 200 ... 503, then the format of other codes
    std::array<std::string, kGenericCount> generic;
    std::array<std::string, kIPTypeCount> ipTypes;
    std::array<std::string, kSuffixCount> suffixes;
    std::array<std::string, kLegendCount> legends;
    std::array<std::string, kIntlCount> intl;
    std::array<std::string, kRegionCount> regions;
    int16_t dateOrder = 0;              // 0 month-day-year, 1 day-month-year, 2 year-month-day
    std::vector<uint16_t> workHours;    // at most 24 hours
    std::vector<uint16_t> afterHours;   // at most 24 hours
    std::vector<IntervalScale> scales;  // in report.ini order
    std::vector<CodedName> countries;
    std::vector<CodedName> states;

    // Where the record came from: the report.ini read, and the language file
    // loaded for it (empty when none could be opened).
    std::string reportIniPath;
    std::string languageFile;

    // The search engines of keywords.ini, read at the first search hit of a
    // run that uses this record (an empty list when the file has none);
    // null until then. Copies of the record share it.
    std::shared_ptr<const SearchEngineList> searchEngines;
};

// The English record a missing report.ini gives: every default text, the
// default hour lists, and empty interval, country and state lists.
ReportStrings DefaultReportStrings();

// The English defaults of one text of the [Generic] section and of one long
// month name (January first), as DefaultReportStrings() holds them, without
// making the record.
const char* DefaultGenericText(size_t position);
const char* DefaultLongMonthName(size_t month);

// The interval scales a run falls back to when the vocabulary has fewer
// scales than it needs; the same scales as the shipped report.ini. Positions
// 9 to 12 are daily slots for ranges of up to 7, 14, 28 and 31 days, 17 and
// 18 the 12-month and 24-month scales; no scale has more than 32 slots.
// Kept by the current engine: valid while it lives.
const std::vector<IntervalScale>& BuiltInIntervalScales();

// Builds the record of a run: report.ini in mainFolder (ending with a
// separator), language variables from "<mainFolder>template/<language>.rpl"
// (with the fallbacks of the language table; a language name that could
// leave the template folder counts as a missing file). The new record is
// stored in *out in either case (left null only when there was no memory for
// it). Answers 1 when the whole record was built, 0 when memory ran out: the
// caller then keeps its previous record and lets the new one go.
int LoadReportStrings(const std::string& mainFolder, const std::string& language,
                      std::unique_ptr<ReportStrings>* out);

// Reads one key of report.ini (with its default) from section, replaces its
// language variables and stores the text in *out (at most 249 characters).
// Answers 1, or 0 when memory ran out.
int ReadReportIniString(std::string* out, const ReportIniKey& key, const std::string& reportIni,
                        const char* section);

// Replaces the language variables of a value in place: at most the first 299
// characters are looked at; text outside angle brackets stays; "<name>"
// becomes the variable's text (empty when not defined; at most 299
// characters); a '<' inside a name starts the name again; a '>' without its
// '<' is dropped, and so is a '<' without its '>' together with the rest of
// the text. The result is cut to bufferSize - 1 characters. Answers 1.
int ExpandReportIniValue(std::string* text, size_t bufferSize = 300);

// Frees a record; null is ignored.
void ReportStrings_Free(ReportStrings* strings);

// A deep copy of the record for another run's context (the search-engine
// list stays shared); null when memory is short.
std::unique_ptr<ReportStrings> CopyReportStrings(const ReportStrings& source);

// The text of a return code: its own text for the 20 codes of the table,
// else the UK text with the code put in where it has a "%d" (with flags and
// width, as "%03d"); "%%" gives '%', and any other '%' sequence is kept as it
// stands.
std::string ReturnCodeText(const ReportStrings& strings, int code);
// The position of a code's text in returnCodes (kReturnCodeOther for a code
// without a text of its own).
size_t ReturnCodePositionOf(int code);

// The day and month names, date order and separators of the record for
// FormatDateTime; the names point into the record, which must outlive the
// answer. An empty separator text gives the default separator.
DateTimeVocabulary DateTimeVocabularyOf(const ReportStrings& strings);

// The texts of the record in one row, in record order, each with the section
// and key it is read from. Web engine (114 texts): weekdays short 0-6 and
// long 7-13, months short 14-25 and long 26-37, return codes 38-58, generic
// 59-70, IP types 71-74, suffixes 75-83, legends 84-93, intl 94-97, regions
// 98-113. Streaming-media engine (98 texts): the same up to the return codes,
// then generic 59-63, IP types 64-67, suffixes 68-76, legends 77-93, intl
// 94-97.
struct ReportTextRef {
    const char* section;
    std::string key;     // "Short 1" for the first short weekday name
    const std::string* text;
};
inline constexpr size_t kReportTextCount =
    7 + 7 + 12 + 12 + kReturnCodeCount + kGenericCount + kIPTypeCount + kSuffixCount + kLegendCount + kIntlCount +
    kRegionCount;
static_assert(kReportTextCount == (Flavor::kStream ? 98 : 114));
// The text at position index, or a reference with null text past the end.
ReportTextRef ReportTextAt(const ReportStrings& strings, size_t index);

ZAN_NAMESPACE_END
