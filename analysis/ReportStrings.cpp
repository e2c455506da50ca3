/*
 * Gathers the words a report prints, such as weekday names, return-code texts, interval scales and
 * countries, from report.ini, with defaults in the code for the fixed keys. LoadReportStrings
 * parses the file once and loads the language variables; each value is then cut to a buffer size
 * and has its <name> variables replaced. The key tables and the arrays of ReportStrings share
 * their positions: loading, the defaults and ReportTextAt all go by them, so a table and its
 * positions must change together. The filled set then serves look-ups of code texts, date
 * vocabularies and single texts by index.
 */
#include "analysis/ReportStrings.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "analysis/LanguageVariables.h"
#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Buffers of the INI reads: name lists, hour lists and list items with 300
// characters, single keys with 250.
constexpr size_t kListBuffer = 300;
// Both sizes include the closing zero byte of the system's reader, so a single key keeps at most
// 249 characters and a list 299.
constexpr size_t kKeyBuffer = 250;
// Language-variable values are cut to this many characters.
constexpr size_t kMaxVariableLength = 299;

constexpr const char* kWeekdaysSection = "Weekdays";
constexpr const char* kMonthsSection = "Months";
constexpr const char* kReturnCodesSection = "ReturnCodes";
constexpr const char* kGenericSection = "Generic";
constexpr const char* kRegionsSection = "GeoRegions";
constexpr const char* kIPTypesSection = "IP Types";
constexpr const char* kSuffixesSection = "Suffixes";
constexpr const char* kLegendsSection = "Legends";
constexpr const char* kIntlSection = "intl";
constexpr const char* kIntervalSection = "Interval";
constexpr const char* kCountriesSection = "Countries";
constexpr const char* kStatesSection = "US States";

constexpr const char* kShortWeekdaysDefault = "Sun, Mon, Tue, Wed, Thu, Fri, Sat";
constexpr const char* kLongWeekdaysDefault = "Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday";
constexpr const char* kShortMonthsDefault = "Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec";
constexpr const char* kLongMonthsDefault =
    "January, February, March, April, May, June, July, August, September, October, November, December";
// Together with kWorkHoursDefault this names each hour from 0 to 23 exactly once: fifteen hours
// here, nine there. An hour moved from one list has to be put into the other to keep that split.
constexpr const char* kAfterHoursDefault = "1,2,3,4,5,6,7,17,18,19,20,21,22,23,0";
constexpr const char* kWorkHoursDefault = "8,9,10,11,12,13,14,15,16";

// The entries stand in the order of kReturnCodes, with the catch-all "UK" behind the last real
// code. Its text is a format: ReturnCodeText puts the code in place of "%03d", while the other
// texts are used as they are.
constexpr std::array<ReportIniKey, kReturnCodeCount> kReturnCodeKeys{{
    {"200", "200 OK"},
    {"201", "201 Created"},
    {"202", "202 Accepted"},
    {"203", "203 Partial Info"},
    {"204", "204 No Response"},
    {"205", "205 Cached"},
    {"300", "300 Redirection"},
    {"301", "301 Moved"},
    {"302", "302 Found"},
    {"303", "303 Method"},
    {"304", "304 Cached"},
    {"400", "400 Bad Request"},
    {"401", "401 Unauthorized Access"},
    {"402", "402 Payment Required"},
    {"403", "403 Forbidden Access"},
    {"404", "404 Page or File Not Found"},
    {"500", "500 Internal Error"},
    {"501", "501 Not Implemented"},
    {"502", "502 Temporarily Overloaded"},
    {"503", "503 Gateway Timeout"},
    {"UK", "%03d Incomplete / Undefined"},
}};

// A code's index here is also the index of its text in returnCodes, so a new code needs an entry
// at the same place in kReturnCodeKeys. The length, kReturnCodeOther, doubles as the position of
// the catch-all text.
constexpr std::array<int, kReturnCodeOther> kReturnCodes{200, 201, 202, 203, 204, 205, 300, 301, 302, 303,
                                                         304, 400, 401, 402, 403, 404, 500, 501, 502, 503};

// The file names in the main folder.
constexpr const char* kReportIniName = Flavor::kStream ? "REPORT.INI" : "report.ini";
constexpr const char* kLanguageFolder = Flavor::kStream ? "Template/" : "template/";

// Callers pick these texts by position, as DefaultGenericText does. The streaming flavour ends
// after the first five entries, so positions past them exist in the web flavour only.
constexpr std::array<ReportIniKey, kGenericCount> kGenericKeys{{
    {"NoReferrer", "No Referrer"},
    {"UnknownBrowser", "Unknown Browser"},
    {"Others", "Others"},
    {"FailedForms", "Failed Forms Submitted"},
    {"SuccessfulForms", "Successful Forms Submitted"},
#if !ZAN_FLAVOR_STREAM
    {"TopVisitors_NewUsers", "New Users"},
    {"TopVisitors_Unknown", "Unknown"},
    {"TopVisitors_Returning", "Returning Users"},
    {"VisitStats_Visitors", "Visitors"},
    {"VisitStats_UniqVisitors", "Unique Visitors"},
    {"VisitStats_FTVisitors", "First-Time Visitors"},
    {"VisitStats_VisitorMinutes", "Visitor Minutes"},
#endif
}};

constexpr std::array<ReportIniKey, kIPTypeCount> kIPTypeKeys{{
    {"NumericIP", "Numeric IP"},
    {"None", "None"},
    {"Unknown", "Unknown"},
    {"CountryCode", "Country Code"},
}};

constexpr std::array<ReportIniKey, kSuffixCount> kSuffixKeys{{
    {"gov", "Government (.gov)"},
    {"mil", "Military (.mil)"},
    {"net", "Network (.net)"},
    {"org", "Organization (.org)"},
    {"int", "Company (.int)"},
    {"arpa", "Arpanet (.arpa)"},
    {"edu", "Education (.edu)"},
    {"com", "Company (.com)"},
    {"us", "United States (.us)"},
}};

// The first five entries are the same in both flavours; after them the same key can have another
// default, as "Percent" does, and stand beside other keys.
constexpr std::array<ReportIniKey, kLegendCount> kLegendKeys{{
    {"Total", "Total"},
    {"Unknown", "Unknown"},
    {"International", "International"},
    {"Domestic", "Domestic"},
    {"UserSessions", "User Sessions"},
#if ZAN_FLAVOR_STREAM
    {"Percent", "Percent of Total Requests"},
    {"Hits", "Stream Requests"},
    {"Bytes", "Total K Bytes"},
    {"TopItems", "Top Items"},
    {"Seconds", "Seconds"},
    {"Milliseconds", "Milliseconds"},
    {"Commands", "Commands"},
    {"Connections", "Connections"},
    {"Packets", "Packets"},
    {"StraightPercent", "Percent"},
    {"Quality", "Quality"},
    {"Blank", "Blank"},
#else
    {"Percent", "Percent of Total Hits"},
    {"Hits", "Total Hits"},
    {"Bytes", "Total K Bytes"},
    {"TopItems", "Top Items"},
    {"Value", ""},
#endif
}};

constexpr std::array<ReportIniKey, kIntlCount> kIntlKeys{{
    {"sDate", "/"},
    {"sTime", ":"},
    {"ReportGeneratedOnTimeFmt", "%A %B %d, %Y - %T"},
    {"ReportActivityTimeFmt", "%B %d, %Y"},
}};

#if ZAN_FLAVOR_STREAM
constexpr std::array<ReportIniKey, kRegionCount> kRegionKeys{};
#else
// The default of each region is its own key, so a region that report.ini does not name is shown
// under the key's spelling.
constexpr std::array<ReportIniKey, kRegionCount> kRegionKeys{{
    {"Antarctica", "Antarctica"},
    {"Asia", "Asia"},
    {"Australia", "Australia"},
    {"CaribbeanIslands", "CaribbeanIslands"},
    {"CentralAmerica", "CentralAmerica"},
    {"EasternEurope", "EasternEurope"},
    {"MiddleEast", "MiddleEast"},
    {"NorthAfrica", "NorthAfrica"},
    {"NorthAmerica", "NorthAmerica"},
    {"NorthernEurope", "NorthernEurope"},
    {"PacificIslands", "PacificIslands"},
    {"SouthAmerica", "SouthAmerica"},
    {"SubSaharanAfrica", "SubSaharanAfrica"},
    {"WesternEurope", "WesternEurope"},
    {"GeoRegionUnknown", "GeoRegionUnknown"},
    {"GeoRegionOther", "GeoRegionOther"},
}};
#endif

// The pieces of text between delimiters; empty pieces are skipped.
std::vector<std::string> SplitWords(const std::string& text, const char* delimiters) {
    // Each round skips the delimiters and takes the text up to the next one. With " ,", the text
    // "Sun, Mon" gives "Sun" from 0 to 3 and then starts "Mon" at 5. Delimiters at the end leave
    // nothing to find and stop the loop, so empty text gives no words.
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(delimiters, at);
        if (start == std::string::npos) break;
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// The pieces between every ',', in place (empty pieces kept).
std::vector<std::string> SplitAtCommas(const std::string& text) {
    // Keeping the empty pieces keeps the positions, which ParseScale depends on: "a,,b" gives
    // three pieces, "a," gives two, and empty text gives one empty piece. The result therefore
    // never has zero pieces.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pieces;
}

// Text made up of the trimmed characters alone must be caught first, since there is no first or
// last character to measure between; it gives the empty string.
std::string Trim(const std::string& text, const char* characters) {
    size_t start = text.find_first_not_of(characters);
    if (start == std::string::npos) return {};
    size_t end = text.find_last_not_of(characters);
    return text.substr(start, end - start + 1);
}

// A key's value as the system's INI reader gives it (up to a zero byte, with
// room for size - 1 characters; a missing key gives the default trimmed at its
// end), with its variables replaced.
std::string ExpandedValue(std::optional<std::string_view> value, const char* defaultText, size_t size) {
    std::string_view raw = value ? *value : qv::text::TrimRight(defaultText ? defaultText : "");
    // This first cut limits the raw text; with size 250 at most 249 characters go on. Replacing
    // variables can make the text longer again, so ExpandReportIniValue applies the same limit to
    // the result.
    raw = raw.substr(0, std::min(raw.find('\0'), size > 0 ? size - 1 : 0));
    std::string text(raw);
    ExpandReportIniValue(&text, size);
    return text;
}

// A key of report.ini, read from the document parsed once per load: a file
// of many keys costs time linear in its size.
std::string ReadExpanded(const qv::ini::Document& ini, const char* section, const char* key, const char* defaultText,
                         size_t size) {
    return ExpandedValue(ini.Get(section, key), defaultText, size);
}

// The default stands in for a missing key as a whole, not for single names. A "Short" key holding
// just "Sun, Mon" fills the first two weekdays and leaves the other five empty. Names beyond N are
// dropped with a trace.
template <size_t N>
void ReadNames(const qv::ini::Document& ini, const char* section, const char* key, const char* defaultText,
               std::array<std::string, N>* names) {
    std::vector<std::string> words = SplitWords(ReadExpanded(ini, section, key, defaultText, kListBuffer), " ,");
    if (words.size() > N)
        qvTrace("report vocabulary: [%s] %s has %zu names; the first %zu are kept", section, key, words.size(), N);
    for (size_t i = 0; i < N; ++i) (*names)[i] = i < words.size() ? words[i] : std::string();
}

// Text i comes from key i of the table. The shared N makes the compiler reject a table and an
// array of different lengths.
template <size_t N>
void ReadKeys(const qv::ini::Document& ini, const char* section, const std::array<ReportIniKey, N>& keys,
              std::array<std::string, N>* texts) {
    for (size_t i = 0; i < N; ++i) (*texts)[i] = ReadExpanded(ini, section, keys[i].key, keys[i].defaultText, kKeyBuffer);
}

// Hours may be parted by blanks, semicolons or commas, so "8;9, 10" gives three. They are kept in
// the order written, duplicates included, up to kMaxListedHours.
std::vector<uint16_t> ReadHours(const qv::ini::Document& ini, const char* key, const char* defaultText) {
    std::vector<uint16_t> hours;
    const std::vector<std::string> words = SplitWords(ReadExpanded(ini, kIntlSection, key, defaultText, kListBuffer), " ;,");
    if (words.size() > kMaxListedHours)
        qvTrace("report vocabulary: [intl] %s lists %zu hours; the first %zu are kept", key, words.size(),
                kMaxListedHours);
    for (const std::string& word : words) {
        if (hours.size() == kMaxListedHours) break;
        hours.push_back(static_cast<uint16_t>(FieldToInt(word.substr(0, 19).c_str())));
    }
    return hours;
}

// A list's "Count", read as a decimal number and held to what the record's
// 16-bit count can say.
size_t ReadCount(const qv::ini::Document& ini, const char* section) {
    int count = FieldToInt(ReadExpanded(ini, section, "Count", "0", kKeyBuffer).c_str());
    // A negative count becomes 0 and 70000 becomes 65535. The upper bound also limits how many
    // items ReadItems allocates, whatever the file says.
    return static_cast<size_t>(std::clamp(count, 0, 0xFFFF));
}

// The items "<prefix>1" .. "<prefix>count" of a list section, expanded; an
// item the file lacks is the empty text. The section's keys are looked at
// once (a count of 65535 costs no lookup per missing item).
std::vector<std::string> ReadItems(const qv::ini::Document& ini, const char* section, const char* prefix,
                                   size_t count) {
    // All places exist from the start, so an item keeps the position its number gives it even when
    // others before it are missing.
    std::vector<std::string> items(count);
    const std::string folded = qv::text::AsciiLower(prefix);
    for (const std::string& key : ini.KeyNames(section)) {
        // The number as the item's key writes it: decimal digits without a
        // leading zero.
        if (key.size() <= folded.size() || qv::text::AsciiLower(key.substr(0, folded.size())) != folded) continue;
        // The length test above guarantees at least one character here, which makes digits[0]
        // valid. Five digits are enough for the largest count, 65535, and keep std::stoul within
        // its range. "Scale7" passes, while "Scale07", "Scale" and "ScaleX" are skipped.
        const std::string_view digits = std::string_view(key).substr(folded.size());
        if (digits.size() > 5 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const size_t n = static_cast<size_t>(std::stoul(std::string(digits)));
        // Keys are numbered from 1 and the vector from 0, so "Item3" goes to items[2]. A number
        // above the section's Count is ignored although the key exists.
        if (n >= 1 && n <= count) items[n - 1] = ReadExpanded(ini, section, key.c_str(), "", kListBuffer);
    }
    return items;
}

// The pieces are, in this order, the name, the slot count, the slot length, the label format and
// the range format. Each is freed of blanks, tabs and quotes around it. Since commas part the
// pieces, a format cannot contain one, quoted or not.
IntervalScale ParseScale(const std::string& value) {
    std::vector<std::string> pieces = SplitAtCommas(value);
    for (std::string& piece : pieces) piece = Trim(piece, " \t\"");
    // Padding to five makes the fixed indexes below valid for a short or empty item, whose lacking
    // pieces read as empty text. Pieces after the fifth are not looked at.
    pieces.resize(std::max<size_t>(pieces.size(), 5));
    IntervalScale scale;
    scale.name = pieces[0];
    scale.slotCount = static_cast<uint16_t>(std::clamp(FieldToInt(pieces[1].c_str()), 0, 0xFFFF));
    long length = FieldToLong(pieces[2].c_str());
    scale.slotLength = length < 0 ? 0 : static_cast<uint32_t>(std::min<long>(length, 0xFFFFFFFFL));
    scale.labelFormat = pieces[3];
    scale.rangeFormat = pieces[4];
    return scale;
}

// The split is at the last comma, so a name may hold commas itself: "Korea, Republic of, KR" gives
// the name "Korea, Republic of" and the code "KR". Without a comma the whole value is the name and
// the code stays empty.
CodedName ParseCodedName(const std::string& value) {
    CodedName entry;
    size_t comma = value.rfind(',');
    if (comma == std::string::npos) {
        entry.name = value;
        return entry;
    }
    entry.name = value.substr(0, comma);
    // Only the code is trimmed, so it compares cleanly when written after ", "; the name keeps its
    // blanks as the file has them.
    entry.code = Trim(value.substr(comma + 1), " \t");
    if (entry.code.size() > kMaxCodeLength) {
        qvTrace("report vocabulary: the code of \"%s\" has more than %zu characters; it is cut", entry.name.c_str(),
                kMaxCodeLength);
        entry.code.resize(kMaxCodeLength);
    }
    return entry;
}

// Takes its arguments in the order of a "Scale" item in the file: name, slot count, slot length in
// seconds, label format, range format.
IntervalScale Scale(const char* name, uint16_t count, uint32_t length, const char* label, const char* range) {
    IntervalScale scale;
    scale.slotLength = length;
    scale.slotCount = count;
    scale.labelFormat = label;
    scale.name = name;
    scale.rangeFormat = range;
    return scale;
}

}  // namespace

// The position is not checked and must be below kGenericCount. The text is a literal, so the
// pointer stays valid without an owner.
const char* DefaultGenericText(size_t position) { return kGenericKeys[position].defaultText; }

// Months count from 0, so 0 is January and 11 December; other values are out of range and are not
// checked.
const char* DefaultLongMonthName(size_t month) {
    static constexpr const char* kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November", "December"};
    return kLongMonths[month];
}

// Builds a set without touching report.ini or the language variables. The scales, countries and
// states get no entries here, because they have no defaults in these tables.
ReportStrings DefaultReportStrings() {
    ReportStrings strings;
    // Here words[i] is read without a check, unlike in ReadNames: each default list must hold at
    // least as many names as the array it fills, seven for weekdays and twelve for months.
    auto names = [](const char* text, auto* out) {
        std::vector<std::string> words = SplitWords(text, " ,");
        for (size_t i = 0; i < out->size(); ++i) (*out)[i] = words[i];
    };
    names(kShortWeekdaysDefault, &strings.shortWeekdays);
    names(kLongWeekdaysDefault, &strings.longWeekdays);
    names(kShortMonthsDefault, &strings.shortMonths);
    names(kLongMonthsDefault, &strings.longMonths);
    auto defaults = [](const auto& keys, auto* out) {
        for (size_t i = 0; i < keys.size(); ++i) (*out)[i] = keys[i].defaultText;
    };
    defaults(kReturnCodeKeys, &strings.returnCodes);
    defaults(kGenericKeys, &strings.generic);
    defaults(kIPTypeKeys, &strings.ipTypes);
    defaults(kSuffixKeys, &strings.suffixes);
    defaults(kLegendKeys, &strings.legends);
    defaults(kIntlKeys, &strings.intl);
    defaults(kRegionKeys, &strings.regions);
    for (const std::string& hour : SplitWords(kWorkHoursDefault, ","))
        strings.workHours.push_back(static_cast<uint16_t>(FieldToInt(hour.c_str())));
    for (const std::string& hour : SplitWords(kAfterHoursDefault, ","))
        strings.afterHours.push_back(static_cast<uint16_t>(FieldToInt(hour.c_str())));
    return strings;
}

namespace {

// The built-in scales, kept by the engine once asked for.
struct BuiltInScales {
    // Slot count times slot length is the span a scale covers: 28 slots of 21600 seconds are
    // 604800 seconds, one week. The longer units are averages: a year is 31557600 seconds, or
    // 365.25 days, a quarter is a fourth of that and a month, 2629800 seconds, a twelfth. The
    // numbers behind the entries are their positions, so inserting one shifts those after it.
    const std::vector<IntervalScale> scales{
        Scale("Hourly", 24, 3600, "%H:00", "%D %T"),                  // 0: one day
        Scale("Every 2 Hours", 24, 7200, "%a %H:00", "%D %T"),        // 1: two days
        Scale("Every 3 Hours", 24, 10800, "%a %H:00", "%D %T"),       // 2
        Scale("Every 4 Hours", 24, 14400, "%a %H:00", "%D %T"),       // 3
        Scale("Every 6 Hours", 28, 21600, "%a %H:00", "%D %T"),       // 4: a week
        Scale("Every 8 Hours", 30, 28800, "%b %d %H:00", "%D %T"),    // 5
        Scale("Every 12 Hours", 28, 43200, "%b %d %H:00", "%D %T"),   // 6: two weeks
        Scale("Every 16 Hours", 30, 57600, "%b %d %H:00", "%D %T"),   // 7
        Scale("Every 20 Hours", 30, 72000, "%b %d %H:00", "%D %T"),   // 8
        Scale("Daily", 7, 86400, "%a %b %d", "%D"),                   // 9: up to 7 days
        Scale("Daily", 14, 86400, "%a %b %d", "%D"),                  // 10: up to 14 days
        Scale("Daily", 28, 86400, "%b %d", "%D"),                     // 11: up to 28 days
        Scale("Daily", 31, 86400, "%b %d", "%D"),                     // 12: up to 31 days
        Scale("Every 2 Days", 32, 172800, "%b %d", "%D"),             // 13: 64 days
        Scale("Weekly", 32, 604800, "%b %d", "%D"),                   // 14: 32 weeks
        Scale("Every 2 Weeks", 32, 1209600, "%b %d %Y", "%D"),        // 15
        Scale("Every 4 Weeks", 32, 2419200, "%b %d %Y", "%D"),        // 16
        Scale("Monthly", 12, 2629800, "%b %Y", "%D"),                 // 17: 12 months
        Scale("Monthly", 24, 2629800, "%b %Y", "%D"),                 // 18: 24 months
        Scale("Quarterly", 32, 7889400, "%b %Y", "%D"),               // 19: 8 years
        Scale("Yearly", 32, 31557600, "%Y", "%D"),                    // 20: 32 years
        Scale("Every 4 Years", 32, 126230400, "%Y", "%D"),            // 21: 128 years
    };
};

}  // namespace

// The reference points into the engine's state, so it must not be kept beyond the engine that
// holds it.
const std::vector<IntervalScale>& BuiltInIntervalScales() { return TheEngine().State<BuiltInScales>().scales; }

// Walks the text once, copying plain characters and collecting those between '<' and '>' as a
// variable name. If Total stands for "Gesamt", "<Total>: 5" becomes "Gesamt: 5". Replaced text is
// not scanned again, so a variable cannot refer to another one here. The answer is always 1.
int ExpandReportIniValue(std::string* text, size_t bufferSize) {
    std::string value = text->substr(0, kMaxVariableLength);
    std::string result;
    std::string name;
    bool inName = false;
    std::string variable;
    for (char c : value) {
        // A second '<' before the closing mark starts the name over: "<a<b>" looks up "b" and
        // loses "a". A name that is never closed is dropped with everything after its '<'.
        if (c == '<') {
            inName = true;
            name.clear();
        } else if (c == '>') {
            // A '>' with no open name is left out of the result, so neither mark can appear as
            // plain text unless a variable's value brings it.
            if (inName) {
                TheLanguageVariables().Lookup(name, &variable);
                result += variable.substr(0, kMaxVariableLength);
                inName = false;
            }
        } else if (inName) {
            name += c;
        } else {
            result += c;
        }
    }
    // The cut leaves room for a closing zero byte: a size of 250 keeps 249 characters. A size of 0
    // means no cut at this point.
    if (bufferSize > 0 && result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    *text = std::move(result);
    return 1;
}

// Reads one key straight from the file through the system's reader, without a parsed document,
// which suits a single look-up. The value is expanded with the language variables loaded at that
// moment. Answers 0 only when memory is short, and *out then keeps its old text.
int ReadReportIniString(std::string* out, const ReportIniKey& key, const std::string& reportIni,
                        const char* section) {
    try {
        std::vector<char> buffer(kKeyBuffer);
        GetPrivateProfileString(section, key.key, key.defaultText, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                reportIni.c_str());
        *out = ExpandedValue(std::string_view(buffer.data()), nullptr, kKeyBuffer);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Replaces whatever *out held, even when the load fails. An answer of 0 can leave *out null or
// partly filled, so the set is to be used only after 1.
int LoadReportStrings(const std::string& mainFolder, const std::string& language,
                      std::unique_ptr<ReportStrings>* out) {
    out->reset(new (std::nothrow) ReportStrings);
    if (!*out) return 0;
    ReportStrings& strings = **out;
    try {
        // The paths are made by plain joining, so mainFolder must already end with a separator.
        strings.reportIniPath = mainFolder + kReportIniName;
        // Parsed once: a missing file reads as empty, every key its default.
        qv::ini::Document ini;
        qv::ini::LoadFile(strings.reportIniPath, &ini);
        std::string loaded;
        // The language has to be loaded before the first key is read: every read below replaces
        // variables from this shared store, and values read earlier would be expanded with the
        // previous contents. When loading fails, languageFile is left unset and reading goes on.
        if (TheLanguageVariables().LoadLanguage(mainFolder + kLanguageFolder, language, &loaded))
            strings.languageFile = loaded;

        ReadNames(ini, kWeekdaysSection, "Short", kShortWeekdaysDefault, &strings.shortWeekdays);
        ReadNames(ini, kWeekdaysSection, "Long", kLongWeekdaysDefault, &strings.longWeekdays);
        ReadNames(ini, kMonthsSection, "Short", kShortMonthsDefault, &strings.shortMonths);
        ReadNames(ini, kMonthsSection, "Long", kLongMonthsDefault, &strings.longMonths);

        ReadKeys(ini, kReturnCodesSection, kReturnCodeKeys, &strings.returnCodes);
        ReadKeys(ini, kGenericSection, kGenericKeys, &strings.generic);
        ReadKeys(ini, kRegionsSection, kRegionKeys, &strings.regions);
        ReadKeys(ini, kIPTypesSection, kIPTypeKeys, &strings.ipTypes);
        ReadKeys(ini, kSuffixesSection, kSuffixKeys, &strings.suffixes);
        ReadKeys(ini, kLegendsSection, kLegendKeys, &strings.legends);
        ReadKeys(ini, kIntlSection, kIntlKeys, &strings.intl);

        // A missing iDate reads as 0; the number is passed on unchanged as the date order of
        // DateTimeVocabularyOf.
        strings.dateOrder = static_cast<int16_t>(FieldToInt(ReadExpanded(ini, kIntlSection, "iDate", "0", kKeyBuffer).c_str()));
        strings.afterHours = ReadHours(ini, "AfterHours", kAfterHoursDefault);
        strings.workHours = ReadHours(ini, "WorkHours", kWorkHoursDefault);

        // Count decides the number of scales, not the keys present. With Count=3 and no Scale2,
        // the second scale is built from empty text and the third keeps its place. Without a Count
        // the list is empty.
        const std::vector<std::string> scales = ReadItems(ini, kIntervalSection, "Scale", ReadCount(ini, kIntervalSection));
        strings.scales.reserve(scales.size());
        for (const std::string& value : scales) strings.scales.push_back(ParseScale(value));
        // Countries and states share one form, "Item<n>" with a name and a code, and one parser;
        // their order is that of the item numbers, not of the lines in the file.
        const std::vector<std::string> countries =
            ReadItems(ini, kCountriesSection, "Item", ReadCount(ini, kCountriesSection));
        strings.countries.reserve(countries.size());
        for (const std::string& value : countries) strings.countries.push_back(ParseCodedName(value));
        const std::vector<std::string> states = ReadItems(ini, kStatesSection, "Item", ReadCount(ini, kStatesSection));
        strings.states.reserve(states.size());
        for (const std::string& value : states) strings.states.push_back(ParseCodedName(value));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// For an owner that holds the set by a raw pointer; a set still held by a unique_ptr must be
// released from it first. Null is allowed, as delete accepts it.
void ReportStrings_Free(ReportStrings* strings) { delete strings; }

// The copy has strings of its own, so it can outlive the source. Pointers taken from the source,
// such as those of DateTimeVocabularyOf, still refer to the source. Null means memory was short.
std::unique_ptr<ReportStrings> CopyReportStrings(const ReportStrings& source) {
    try {
        return std::make_unique<ReportStrings>(source);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Gives an index into returnCodes: 200 is at 0 and 404 at 15. A code outside the table, such as
// 418, gives kReturnCodeOther, which is a valid index too, so callers need no separate check.
size_t ReturnCodePositionOf(int code) {
    for (size_t i = 0; i < kReturnCodes.size(); ++i)
        if (kReturnCodes[i] == code) return i;
    return kReturnCodeOther;
}

// A listed code answers with its text as stored, percent signs included. Any other code goes
// through the catch-all format: with the default text, 418 gives "418 Incomplete / Undefined" and
// 7 gives "007 Incomplete / Undefined".
std::string ReturnCodeText(const ReportStrings& strings, int code) {
    size_t position = ReturnCodePositionOf(code);
    if (position != kReturnCodeOther) return strings.returnCodes[position];
    // This text can come from report.ini, so it is walked character by character and never handed
    // to snprintf itself; a stray "%s" in it would make snprintf read an argument that is not
    // there.
    const std::string& format = strings.returnCodes[kReturnCodeOther];
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text += format[i];
            continue;
        }
        // "%%" stands for one percent sign; the extra step keeps the second one from being taken
        // as the start of a conversion.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // "%" [flags] [width] "d" or "i": the code, formatted by a format
        // built here from the flags and width alone.
        size_t j = i + 1;
        // In "%03d" the 0 is taken as a flag and the 3 as the width, which rebuilds the same
        // format. Only digits after the flags count as width.
        std::string flags = "%";
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos)
            flags += format[j++];
        size_t widthStart = j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        std::string width = format.substr(widthStart, j - widthStart);
        // A width of at most two digits limits the output to 99 characters, which fits the buffer
        // of 128. A conversion with "i" is written with "d", which prints the same number.
        if (j < format.size() && (format[j] == 'd' || format[j] == 'i') && width.size() <= 2) {
            char number[128];
            std::snprintf(number, sizeof number, (flags + width + "d").c_str(), code);
            text += number;
            // This stops on the conversion letter itself; the loop's own step then moves past it.
            i = j;
        } else {
            // Only the percent sign is written and i stays where it is, so the characters after it
            // follow as plain text: "%s" and "%100d" come out unchanged.
            text += '%';
        }
    }
    return text;
}

// The names are borrowed, not copied: the vocabulary points into strings, which must outlive it
// and keep its names unchanged while it is in use.
DateTimeVocabulary DateTimeVocabularyOf(const ReportStrings& strings) {
    DateTimeVocabulary vocabulary;
    for (size_t i = 0; i < 7; ++i) {
        vocabulary.shortWeekdays[i] = strings.shortWeekdays[i].c_str();
        vocabulary.longWeekdays[i] = strings.longWeekdays[i].c_str();
    }
    for (size_t i = 0; i < 12; ++i) {
        vocabulary.shortMonths[i] = strings.shortMonths[i].c_str();
        vocabulary.longMonths[i] = strings.longMonths[i].c_str();
    }
    vocabulary.dateOrder = strings.dateOrder;
    // Only the first character of a separator text counts. An empty text, as from a key set to
    // nothing, has no first character, so the vocabulary keeps the separator it was made with.
    if (!strings.intl[kIntlDateSeparator].empty()) vocabulary.dateSeparator = strings.intl[kIntlDateSeparator][0];
    if (!strings.intl[kIntlTimeSeparator].empty()) vocabulary.timeSeparator = strings.intl[kIntlTimeSeparator][0];
    return vocabulary;
}

// Numbers the fixed texts of the set in one row, group after group, so a caller can visit them all
// by counting up from 0. The returned text pointer refers into strings and lasts no longer than
// they do. Scales, hours, countries and states are not part of the row.
ReportTextRef ReportTextAt(const ReportStrings& strings, size_t index) {
    // All names of a list share one key in the file, so the position, counted from 1, is added to
    // tell them apart: the first short weekday is "Short 1".
    auto listed = [](const char* section, const char* key, size_t position, const std::string& text) {
        return ReportTextRef{section, std::string(key) + " " + std::to_string(position + 1), &text};
    };
    auto keyed = [](const char* section, const ReportIniKey& key, const std::string& text) {
        return ReportTextRef{section, key.key, &text};
    };
    size_t i = index;
    if (i < 7) return listed(kWeekdaysSection, "Short", i, strings.shortWeekdays[i]);
    // Each test first takes off the size of the group before it, which i is known to reach, so the
    // unsigned value cannot wrap. Index 15 becomes 8 after the short weekdays and 1 after the long
    // ones, which is "Short 2" of the months. A new group needs its own size subtracted in the
    // test that follows it.
    if ((i -= 7) < 7) return listed(kWeekdaysSection, "Long", i, strings.longWeekdays[i]);
    if ((i -= 7) < 12) return listed(kMonthsSection, "Short", i, strings.shortMonths[i]);
    if ((i -= 12) < 12) return listed(kMonthsSection, "Long", i, strings.longMonths[i]);
    if ((i -= 12) < kReturnCodeCount) return keyed(kReturnCodesSection, kReturnCodeKeys[i], strings.returnCodes[i]);
    if ((i -= kReturnCodeCount) < kGenericCount) return keyed(kGenericSection, kGenericKeys[i], strings.generic[i]);
    if ((i -= kGenericCount) < kIPTypeCount) return keyed(kIPTypesSection, kIPTypeKeys[i], strings.ipTypes[i]);
    if ((i -= kIPTypeCount) < kSuffixCount) return keyed(kSuffixesSection, kSuffixKeys[i], strings.suffixes[i]);
    if ((i -= kSuffixCount) < kLegendCount) return keyed(kLegendsSection, kLegendKeys[i], strings.legends[i]);
    if ((i -= kLegendCount) < kIntlCount) return keyed(kIntlSection, kIntlKeys[i], strings.intl[i]);
    if ((i -= kIntlCount) < kRegionCount) return keyed(kRegionsSection, kRegionKeys[i], strings.regions[i]);
    // A null text marks an index past the last group, which lets a caller stop there without
    // knowing the total.
    return ReportTextRef{"", std::string(), nullptr};
}

ZAN_NAMESPACE_END
