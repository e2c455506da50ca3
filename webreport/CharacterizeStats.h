// The statistics of a characterization run: a diagnostic mode of a report
// run, chosen by a word in the run's style name, that measures the logs
// (records per file, unparsable and out-of-order lines, times, line
// lengths, sample lines) and the variety of their values (distinct agents,
// users, folders, URLs, query parameters) so that the characterization page
// (webreport/CharacterizePage.h) can show them with an estimate of the memory
// the analysis tables would take.
//
// The statistics are process-wide state of the engine (one report run at a
// time), kept on the engine object. The log reader, the log-file list and
// the per-hit analysis feed them through their hooks (report/
// Characterization.cpp installs them); every call does nothing while the
// mode is off, and the per-file calls do nothing for a log that was not
// entered by Characterize_AddLogFile. Every map has a ceiling (below) so
// that a characterization of huge logs stays bounded, except the file-name
// map. Calls come from the thread that drives the run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

enum class CharacterizeMode : int {
    kOff = 0,
    kOnly = 1,        // "CharacterizeAnalysis": records measured, not analysed; the page replaces the report
    kAndAnalyze = 2,  // "CharacterizeAndAnalyze": measured and analysed; the page goes beside the report
};

inline constexpr const char* kCharacterizeOnlyWord = "CharacterizeAnalysis";
inline constexpr const char* kCharacterizeAndAnalyzeWord = "CharacterizeAndAnalyze";

// Ceilings of the statistics.
inline constexpr size_t kCharacterizeUrlLimit = 10000000;  // URL-path map (and new dynamic-page URLs)
inline constexpr size_t kCharacterizePageLimit = 5000;     // a new page name is taken while at most this many exist
inline constexpr size_t kCharacterizeParamLimit = 15;      // ... a new parameter of a page
inline constexpr size_t kCharacterizeValueLimit = 100;     // ... a new value of a parameter
inline constexpr size_t kCharacterizeSampleLimit = 3;      // sample lines per file
inline constexpr size_t kCharacterizePositionLimit = 5;    // unparsable positions per file
inline constexpr size_t kCharacterizePageNameSize = 260;   // a page name is cut to 260 characters
inline constexpr size_t kCharacterizePartSize = 259;       // folder and file parts are cut to 259
inline constexpr size_t kCharacterizeLabelSize = 1561;     // a "404 Errors" label is cut to 1561

// A hash map from text to T that is looked up with a string_view (no copy
// of the key per record).
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <typename T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// One distinct text of a value category.
struct CharacterizeValue {
    uint32_t hits = 0;
    uint32_t length = 0;
};

// The nine value categories, in page order.
enum CharacterizeCategory : size_t {
    kCategoryAgents,
    kCategoryAuthenticatedUsers,
    kCategoryCookies,
    kCategoryDirectories,
    kCategoryDomains,
    kCategoryReferrers,
    kCategoryServers,
    kCategoryUsers,
    kCategory404Errors,
    kCategoryCount
};
// "Agents", "Authenticated Users", ... "404 Errors".
const char* CharacterizeCategoryName(size_t category);

// A query parameter of a dynamic page: its distinct values with their
// counts (an absent value is the empty text).
struct CharacterizeParam {
    std::map<std::string, uint32_t, std::less<>> values;
};

// A dynamic page name (the path of URLs with options) and its parameters.
struct CharacterizePage {
    uint32_t hits = 0;
    std::map<std::string, CharacterizeParam, std::less<>> params;  // in name order
};

// The statistics of one log file.
struct CharacterizeFile {
    uint16_t serverIndex = 0;
    uint64_t size = 0;
    uint32_t format = 0;        // the first real format reported (0: none yet)
    uint32_t openCount = 0;
    uint32_t good = 0;
    uint32_t unparsable = 0;
    uint32_t outOfOrder = 0;
    uint32_t total = 0;
    bool premature = false;
    uint64_t prematurePosition = 0;
    uint32_t firstTime = 0;     // first and last record when the file was opened
    uint32_t lastTime = 0;
    uint32_t earliest = UINT32_MAX;  // earliest and latest usable record seen
    uint32_t latest = 0;
    uint64_t totalLength = 0;
    uint32_t longest = 0;
    uint32_t lastSecond = 0;    // the second of the last record and its record count
    uint32_t inSecond = 0;
    uint32_t maxPerSecond = 0;
    std::vector<std::string> samples;
    std::vector<uint64_t> unparsablePositions;
};

struct CharacterizeState {
    CharacterizeMode mode = CharacterizeMode::kOff;
    uint64_t startTick = 0;  // milliseconds of a monotonic clock
    uint64_t endTick = 0;
    uint32_t total = 0;
    uint32_t unparsable = 0;
    uint32_t usable = 0;
    std::array<TextMap<CharacterizeValue>, kCategoryCount> categories;
    TextMap<uint32_t> urls;          // URL path with options -> hits
    TextMap<uint32_t> dynamicUrls;   // full normalised URL of records with options -> hits
    TextMap<uint32_t> fileNames;     // file part of the URL -> hits
    TextMap<CharacterizePage> pages;
    uint16_t highestServer = 0;
    std::map<std::string, CharacterizeFile, std::less<>> files;  // by path

    // Every statistic emptied, the mode kept.
    void Clear();
};

// The statistics of this engine.
CharacterizeState& TheCharacterizeState();

// The mode a style name asks for: "CharacterizeAnalysis" is looked for
// first, then "CharacterizeAndAnalyze" (anywhere in the name, exact case).
CharacterizeMode CharacterizeModeOfStyle(const char* styleName);

// Sets the mode. Every statistic is emptied (also what a run closed without
// its summary left behind), and when the mode is on the start tick is
// stamped.
void Characterize_Begin(CharacterizeMode mode);
// Milliseconds of the monotonic clock the ticks use.
uint64_t CharacterizeTick();

// Measures one record of the run (its normalised URL, query parameters and
// value texts). Non-zero in characterize-only mode: the record is then not
// analysed.
int Characterize_Record(const ZanRecord* record);

// A log opened for the run: a known path has its open count raised; a new
// one is entered with open count 1 and the given values.
void Characterize_AddLogFile(const char* path, uint16_t serverIndex, uint64_t size, uint32_t firstTime,
                             uint32_t lastTime);
// The log ended before its size was reached, at position. Non-zero when
// recorded.
int Characterize_PrematureEnd(const char* path, uint64_t position);
// A record out of time order in its log (read all the same): the file's new
// count, or 0.
uint32_t Characterize_CountOutOfOrder(const char* path);
// A line no parser accepted, at position.
void Characterize_CountUnparsable(const char* path, uint64_t position);
// A parsed line: its length (line end included), the log's format code, the
// record's time and URL as logged, and the raw line (length bytes, not
// terminated).
void Characterize_CountUsable(const char* path, uint32_t length, uint32_t format, uint32_t time, const char* url,
                              const char* line);

ZAN_NAMESPACE_END
