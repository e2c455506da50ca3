// Search engines and the words visitors searched for. When a hit's referrer
// is the result page of a search engine, the engine is counted in
// TopSearchEngines and TopSearchEnginesKeyPhraseDetail, each search word in
// TopSearchKeywords and the whole phrase in TopSearchKeyPhrases. Every
// keyword or phrase row keeps the engines it came from, every engine row the
// keywords or phrases searched with it (SearchDetail sub-entries, in name
// order, any case).
//
// The engines come from "keywords.ini" in the application folder:
//
//   [SearchEngines]
//   Engine1=Finder              the engines, until the first "NoMore"
//   Engine2=...                 (also the value of a missing key)
//   [Finder]
//   ID1=finder.example          texts of which one occurs in the host part
//   ID2=...                     of the engine's result URLs (case counts)
//   KeywordIndicator1=?q=       query-string texts after which the search
//   KeywordIndicator2=&q=       text follows
//
// The IDs and indicators of an engine are tried highest-numbered key first.
// The list is read once per report vocabulary and kept with it (a missing
// or empty file too, as an empty list), so a run reads the file once.
//
// The matching keeps a cursor in the engine (foundation/Engine.h): the copy of the last referrer
// examined and the position of its search text, set by MatchSearchEngine and
// consumed by NextSearchWord. The analysis runs on the host's thread only.
// Both engines count searches: the streaming-media engine keeps the engines
// in its table 40 and the words in 39, the phrases in 42 with their engines
// in 43; the steps of the web engine's per-hit analysis are its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/HitSteps.h"
#include "analysis/NameTableItem.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;
struct ReportRun;

struct SearchEngine {
    std::string name;                     // the engine's section of keywords.ini
    std::vector<std::string> ids;         // highest-numbered key first
    std::vector<std::string> indicators;  // highest-numbered key first
};

struct SearchEngineList {
    std::vector<SearchEngine> engines;  // in the order of the Engine%d keys
};

inline constexpr const char* kKeywordsIniName = "keywords.ini";
// Room of a search word (the longest word has 199 characters) and of a
// search phrase (2047 characters).
inline constexpr size_t kSearchWordSize = 200;
inline constexpr size_t kSearchPhraseSize = 2048;

// Reads the engines of a keywords.ini (the path given). A missing file, or
// one without engines, gives an empty list. Throws std::bad_alloc when
// memory runs out.
SearchEngineList ReadSearchEngines(const std::string& keywordsIni);

// Makes sure the context's report vocabulary holds the engine list of the
// run's application folder, reading keywords.ini when it holds none yet.
// Answers 1, or 0 when memory ran out (nothing is kept then).
int SearchEngines_Load(const ReportRun* run, AnalysisContextBase* context);

// The engine list the context's vocabulary holds (null when none is loaded).
const SearchEngineList* SearchEngines_Of(const AnalysisContextBase* context);

// Matches a referrer against the engines: the first engine with an ID in
// the host part (the text before the first '/' after the first '.') and one
// of its indicators in the query (from the first '?' after that '/'),
// followed by at least one character. Resets the cursor in any case; a
// match leaves the cursor on the search text. Null: no engine matched (also
// for a referrer without '.', without '/' after it, or without '?').
const SearchEngine* MatchSearchEngine(const SearchEngineList* engines, const char* referrer);

// The next word of the search text of the last match, copied into out (cut
// to size - 1 characters): 1 with a word, 0 when there are no more (or no
// match). Escapes (%xx) are decoded as the words are read; a double quote,
// '=', a blank or '+' ends a word, '&' ends the search text.
int NextSearchWord(char* out, size_t size);

// Trims blanks and double quotes from both ends of a word, in place: 1 when
// a word of two characters or more remains, else 0 (the text is left).
int TrimSearchWord(char* text);

// The row of name in a report table, counted: a hit, and a visit for a new
// visit; the table is no longer empty. Null when memory ran out.
NameTableItem* CountSearchRow(uint32_t table, const char* name, AnalysisContextBase* context, uint32_t slot,
                              bool newVisit);

// Counts a search word (lower-cased in place) or phrase in its table, with
// its detail under the engine row when one is given. "and" and "or" are not
// counted. 1, or 0 when memory ran out.
int CountSearchWord(uint32_t table, char* word, AnalysisContextBase* context, uint32_t slot, bool newVisit,
                    NameTableItem* engineRow);

// The detail of the word in the engine row and the detail of the engine in
// the word row, each found or inserted: a hit, and a visit for a new visit.
// 1, or 0 when memory ran out.
int SearchDetail_Count(NameTableItem* wordRow, NameTableItem* engineRow, bool newVisit);

// The detail of a name (any case) in a row's details, inserted zero-filled
// at its place in name order when missing; null when memory ran out or the
// row holds sub-entries of another kind. The first names keywords or
// phrases in an engine row, the second engines in a word row; the merge of
// stored periods uses them too.
SearchDetail* SearchEngineDetail_FindOrAdd(NameTableItem* engineRow, const char* keyword);
SearchDetail* SearchKeywordDetail_FindOrAdd(NameTableItem* wordRow, const char* engineName);

// The two search analyses of a successful hit, in this order: the engine in
// TopSearchEngines with each word in TopSearchKeywords, then the engine in
// TopSearchEnginesKeyPhraseDetail with the whole phrase (words joined by a
// blank, also when empty) in TopSearchKeyPhrases. 1, or 0 when memory ran
// out (the hit then fails).
int AnalyzeSearchKeywords(const ReportRun* run, AnalysisContextBase* context, const ZanRecord* record, uint32_t slot,
                          bool newVisit);
int AnalyzeSearchPhrase(const ReportRun* run, AnalysisContextBase* context, const ZanRecord* record, uint32_t slot,
                        bool newVisit);
// The same with a referrer of the caller's (the streaming-media engine
// analyses the referrer its visitor came with, not the record's).
int AnalyzeSearchKeywords(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                          bool newVisit);
int AnalyzeSearchPhrase(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                        bool newVisit);
// The same keeping the match: the first fills match, the second takes a
// known match of the same referrer instead of matching it again.
int AnalyzeSearchKeywords(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                          bool newVisit, SearchMatch* match);
int AnalyzeSearchPhrase(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                        bool newVisit, const SearchMatch* match);

// Counts an engine matched already in TopSearchEnginesKeyPhraseDetail and
// its phrase (lower-cased in place) in TopSearchKeyPhrases, as the second
// analysis does. The first analysis keeping its match fills the phrase of
// the words it read. 1, or 0 when memory ran out.
int CountSearchPhrase(AnalysisContextBase* context, const SearchEngine* engine, char* phrase, uint32_t slot,
                      bool newVisit);

#if !ZAN_FLAVOR_STREAM
// The same as steps of the per-hit analysis (analysis/HitSteps.h); they do
// nothing when none of the four search tables is enabled or the hit failed.
int SearchKeywordsStep(HitAnalysis& hit);
int SearchPhraseStep(HitAnalysis& hit);
#endif

ZAN_NAMESPACE_END
