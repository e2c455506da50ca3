#include "analysis/SearchEngines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis/AnalysisContextBase.h"
#include "analysis/ReportRun.h"
#include "analysis/SummaryTable.h"
#if ZAN_FLAVOR_STREAM
#include "analysis/StreamReportTables.h"
#else
#include "analysis/ReportTableDescriptors.h"  // the table numbers
#endif
#include "foundation/Engine.h"
#include "logsource/zanrecFields.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kNoMore = "NoMore";
constexpr size_t kIniValueSize = 260;  // values of up to 259 characters
constexpr size_t kCursorSize = 300;    // the referrer's first 299 characters

// The engine's cursor of the last match.
struct SearchCursor {
    char text[kCursorSize] = {};
    bool found = false;
    size_t position = 0;  // the next character of the search text
};

// The values of key1, key2, ... of a section up to the first "NoMore" (or
// missing key), highest-numbered first.
std::vector<std::string> NumberedValues(const std::string& path, const char* section, const char* keyFormat) {
    std::vector<std::string> values;
    char key[64];
    char value[kIniValueSize];
    for (int n = 1;; ++n) {
        std::snprintf(key, sizeof key, keyFormat, n);
        GetPrivateProfileString(section, key, kNoMore, value, sizeof value, path.c_str());
        if (std::strcmp(value, kNoMore) == 0) break;
        values.insert(values.begin(), value);
    }
    return values;
}

// Removes trailing CR and LF characters; the first character always stays.
void CutLineEnds(char* word) {
    size_t length = std::strlen(word);
    while (length > 1 && (word[length - 1] == '\r' || word[length - 1] == '\n')) word[--length] = '\0';
}

#if ZAN_FLAVOR_STREAM
// The streaming-media engine keeps its engine rows in table 40 and the words
// in table 39 (the numbers its templates and stored periods use), the
// phrases in 42 and their engines in 43.
constexpr uint32_t kEngineTable = StreamTable::TopSearchKeywords;
constexpr uint32_t kKeywordTable = StreamTable::TopSearchEngines;
constexpr uint32_t kPhraseEngineTable = StreamTable::TopSearchPhraseEngines;
constexpr uint32_t kPhraseTable = StreamTable::TopSearchKeyPhrases;

void MarkTouched(uint32_t table) { TheStreamTables()[table].untouched = 0; }
#else
constexpr uint32_t kEngineTable = TopSearchEngines;
constexpr uint32_t kKeywordTable = TopSearchKeywords;
constexpr uint32_t kPhraseEngineTable = TopSearchEnginesKeyPhraseDetail;
constexpr uint32_t kPhraseTable = TopSearchKeyPhrases;

// The web engine's steps mark the tables they filled
// (webanalysis/SearchSteps.cpp).
void MarkTouched(uint32_t) {}
#endif

// The engine of a referrer, the cursor set on its search text. A known
// match of the same referrer is taken, the cursor set as the match left it:
// the text copied again (reading the words decodes it in place) and the
// position of the search text (the match cuts the text only before it).
// An unknown match is made and kept in match when one is given.
const SearchEngine* MatchReferrer(const AnalysisContextBase* context, const char* referrer,
                                  SearchMatch* match = nullptr, const SearchMatch* known = nullptr) {
    const char* text = referrer ? referrer : "";
    const SearchEngine* engine;
    if (known && known->known) {
        SearchCursor& cursor = TheEngine().State<SearchCursor>();
        size_t length = strnlen(text, sizeof cursor.text - 1);
        std::memcpy(cursor.text, text, length);
        cursor.text[length] = '\0';
        cursor.found = known->found;
        cursor.position = known->position;
        engine = known->engine;
    } else {
        engine = MatchSearchEngine(SearchEngines_Of(context), text);
        if (match) {
            const SearchCursor& cursor = TheEngine().State<SearchCursor>();
            match->known = true;
            match->engine = engine;
            match->found = cursor.found;
            match->position = cursor.position;
        }
    }
    return engine && !engine->name.empty() ? engine : nullptr;
}

// Adds a word to a phrase of length characters (the room of
// kSearchPhraseSize), after a blank unless it is the first; a word that
// would not fit is left out.
void AppendPhraseWord(char* phrase, size_t& length, const char* word) {
    size_t wordLength = std::strlen(word);
    if (length + wordLength + 1 > kSearchPhraseSize - 1) return;
    if (length > 0) phrase[length++] = ' ';
    std::memcpy(phrase + length, word, wordLength + 1);
    length += wordLength;
}

static_assert(sizeof(SearchMatch::phrase) == kSearchPhraseSize, "a kept phrase has the room of a phrase");

}  // namespace

SearchEngineList ReadSearchEngines(const std::string& keywordsIni) {
    SearchEngineList list;
    std::vector<std::string> names = NumberedValues(keywordsIni, "SearchEngines", "Engine%d");
    std::reverse(names.begin(), names.end());  // the engines keep the order of their keys
    list.engines.reserve(names.size());
    for (std::string& name : names) {
        SearchEngine engine;
        engine.name = std::move(name);
        list.engines.push_back(std::move(engine));
    }
    for (SearchEngine& engine : list.engines) {
        engine.ids = NumberedValues(keywordsIni, engine.name.c_str(), "ID%d");
        engine.indicators = NumberedValues(keywordsIni, engine.name.c_str(), "KeywordIndicator%d");
    }
    return list;
}

int SearchEngines_Load(const ReportRun* run, AnalysisContextBase* context) {
    if (!context || !context->reportStrings) return 1;  // no vocabulary to keep a list: no engines
    if (context->reportStrings->searchEngines) return 1;
    try {
        std::string folder = run ? run->applicationFolder : TheEngine().EnsureApplicationFolder();
        std::string path = qv::fs::ResolvePath(folder + kKeywordsIniName);
        context->reportStrings->searchEngines = std::make_shared<const SearchEngineList>(ReadSearchEngines(path));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

const SearchEngineList* SearchEngines_Of(const AnalysisContextBase* context) {
    return context && context->reportStrings ? context->reportStrings->searchEngines.get() : nullptr;
}

const SearchEngine* MatchSearchEngine(const SearchEngineList* engines, const char* referrer) {
    SearchCursor& cursor = TheEngine().State<SearchCursor>();
    const char* text = referrer ? referrer : "";
    cursor.found = false;
    cursor.position = 0;
    // A referrer without a query holds no search: its text is never read.
    if (!engines || !std::strchr(text, '?')) {
        cursor.text[0] = '\0';
        return nullptr;
    }
    size_t length = strnlen(text, sizeof cursor.text - 1);
    std::memcpy(cursor.text, text, length);
    cursor.text[length] = '\0';
    char* dot = std::strchr(cursor.text, '.');
    if (!dot) return nullptr;
    char* slash = std::strchr(dot, '/');
    if (!slash) return nullptr;
    *slash = '\0';
    char* query = std::strchr(slash + 1, '?');
    if (!query) {
        *slash = '/';
        return nullptr;
    }
    // The host part ends at the cut '/'; the query starts at its '?'.
    const char* host = cursor.text;
    for (const SearchEngine& engine : engines->engines) {
        for (const std::string& id : engine.ids) {
            if (!std::strstr(host, id.c_str())) continue;
            for (const std::string& indicator : engine.indicators) {
                const char* at = std::strstr(query, indicator.c_str());
                if (!at || !at[indicator.size()]) continue;
                cursor.found = true;
                cursor.position = static_cast<size_t>(at - cursor.text) + indicator.size();
                return &engine;
            }
        }
    }
    return nullptr;
}

int TrimSearchWord(char* text) {
    const char* start = text;
    while (*start == ' ' || *start == '"') ++start;
    if (!*start) return 0;
    size_t length = std::strlen(start);
    while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '"')) --length;
    if (length < 2) return 0;
    std::memmove(text, start, length);
    text[length] = '\0';
    return 1;
}

int NextSearchWord(char* out, size_t size) {
    SearchCursor& cursor = TheEngine().State<SearchCursor>();
    if (!cursor.found || !out || size == 0) return 0;
    DecodeURLEscapes(cursor.text + cursor.position);
    char word[kSearchWordSize];
    size_t length = 0;
    auto answer = [&]() {
        word[length] = '\0';
        length = 0;
        if (!TrimSearchWord(word)) return false;
        // Cut to the room of out, as a formatted copy would be.
        size_t n = strnlen(word, size - 1);
        std::memcpy(out, word, n);
        out[n] = '\0';
        return true;
    };
    for (;;) {
        char c = cursor.text[cursor.position];
        if (c == '\0' || c == '&') {
            // The end of the search text: no words after it are read.
            cursor.found = false;
            return answer() ? 1 : 0;
        }
        ++cursor.position;
        if (c == '"' || c == '=' || c == ' ' || c == '+') {
            if (answer()) return 1;
            continue;
        }
        word[length++] = c;
        if (length == kSearchWordSize - 1 && answer()) return 1;  // a word of 199 characters ends there
    }
}

NameTableItem* CountSearchRow(uint32_t table, const char* name, AnalysisContextBase* context, uint32_t slot,
                              bool newVisit) {
    if (!context || !context->templateTables.tables || table >= context->templateTables.tableCount) return nullptr;
    MarkTouched(table);
    SummaryTable* summary = &context->templateTables.tables[table];
    uint32_t found = SummaryTable_FindOrAddName(summary, name);
    if (!found) return nullptr;
    NameTableItem* row = SummaryTable_Row(summary, found - 1);
    if (!row) return nullptr;
    NameTableItem_CountHitAndVisit(row, slot, newVisit);
    return row;
}

int CountSearchWord(uint32_t table, char* word, AnalysisContextBase* context, uint32_t slot, bool newVisit,
                    NameTableItem* engineRow) {
    for (char* c = word; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c + 32);
    if (std::strcmp(word, "and") == 0 || std::strcmp(word, "or") == 0) return 1;
    NameTableItem* row = CountSearchRow(table, word, context, slot, newVisit);
    if (!row) return 0;
    return engineRow ? SearchDetail_Count(row, engineRow, newVisit) : 1;
}

int SearchDetail_Count(NameTableItem* wordRow, NameTableItem* engineRow, bool newVisit) {
    SearchDetail* keyword = SearchEngineDetail_FindOrAdd(engineRow, wordRow->name ? wordRow->name : "");
    if (!keyword) return 0;
    ++keyword->hits;
    if (newVisit) ++keyword->visits;
    SearchDetail* engine = SearchKeywordDetail_FindOrAdd(wordRow, engineRow->name ? engineRow->name : "");
    if (!engine) return 0;
    ++engine->hits;
    if (newVisit) ++engine->visits;
    return 1;
}

SearchDetail* SearchEngineDetail_FindOrAdd(NameTableItem* engineRow, const char* keyword) {
    return SearchDetail_FindOrAdd(engineRow, keyword);
}

SearchDetail* SearchKeywordDetail_FindOrAdd(NameTableItem* wordRow, const char* engineName) {
    return SearchDetail_FindOrAdd(wordRow, engineName);
}

int AnalyzeSearchKeywords(const ReportRun* run, AnalysisContextBase* context, const ZanRecord* record, uint32_t slot,
                          bool newVisit) {
    return AnalyzeSearchKeywords(run, context, record ? record->lpszReferrer : nullptr, slot, newVisit);
}

int AnalyzeSearchPhrase(const ReportRun* run, AnalysisContextBase* context, const ZanRecord* record, uint32_t slot,
                        bool newVisit) {
    return AnalyzeSearchPhrase(run, context, record ? record->lpszReferrer : nullptr, slot, newVisit);
}

int AnalyzeSearchKeywords(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                          bool newVisit) {
    return AnalyzeSearchKeywords(run, context, referrer, slot, newVisit, nullptr);
}

int AnalyzeSearchKeywords(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                          bool newVisit, SearchMatch* match) {
    if (match) match->known = false;
    if (!SearchEngines_Load(run, context)) return 0;
    const SearchEngine* engine = MatchReferrer(context, referrer, match);
    NameTableItem* engineRow = nullptr;
    if (engine) {
        engineRow = CountSearchRow(kEngineTable, engine->name.c_str(), context, slot, newVisit);
        if (!engineRow) return 0;
    }
    // A match kept says whether a search text follows: without one there is
    // no word to read.
    // The words read make the phrase too, kept in the match for the phrase
    // analysis of the same hit.
    if (match) {
        match->phrase[0] = '\0';
        match->phraseRead = true;
        if (!match->found) return 1;
    }
    size_t length = 0;
    char word[kSearchWordSize];
    while (NextSearchWord(word, sizeof word)) {
        CutLineEnds(word);
        if (match) AppendPhraseWord(match->phrase, length, word);
        if (!CountSearchWord(kKeywordTable, word, context, slot, newVisit, engineRow)) {
            if (match) match->phraseRead = false;
            return 0;
        }
    }
    return 1;
}

int AnalyzeSearchPhrase(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                        bool newVisit) {
    return AnalyzeSearchPhrase(run, context, referrer, slot, newVisit, nullptr);
}

int AnalyzeSearchPhrase(const ReportRun* run, AnalysisContextBase* context, const char* referrer, uint32_t slot,
                        bool newVisit, const SearchMatch* match) {
    if (!SearchEngines_Load(run, context)) return 0;
    const SearchEngine* engine = MatchReferrer(context, referrer, nullptr, match);
    if (!engine) return 1;
    NameTableItem* engineRow =
        CountSearchRow(kPhraseEngineTable, engine->name.c_str(), context, slot, newVisit);
    if (!engineRow) return 0;
    char phrase[kSearchPhraseSize];
    size_t length = 0;
    phrase[0] = '\0';
    char word[kSearchWordSize];
    while (NextSearchWord(word, sizeof word)) {
        CutLineEnds(word);
        AppendPhraseWord(phrase, length, word);
    }
    return CountSearchWord(kPhraseTable, phrase, context, slot, newVisit, engineRow);
}

int CountSearchPhrase(AnalysisContextBase* context, const SearchEngine* engine, char* phrase, uint32_t slot,
                      bool newVisit) {
    if (!engine || engine->name.empty()) return 1;
    NameTableItem* engineRow =
        CountSearchRow(kPhraseEngineTable, engine->name.c_str(), context, slot, newVisit);
    if (!engineRow) return 0;
    return CountSearchWord(kPhraseTable, phrase, context, slot, newVisit, engineRow);
}


ZAN_NAMESPACE_END
