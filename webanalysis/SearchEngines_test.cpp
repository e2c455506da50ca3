/*
 * Checks how a referrer is recognised as coming from a search engine, how its search text is cut
 * into words, and how the keyword and phrase steps count those words in the four search tables.
 * The fixture writes a small keywords.ini to a temporary folder and points the run at it; the
 * tests then either use the matcher and word reader directly or send whole hits through both steps
 * and compare table rows and their details. MatchSearchEngine must come before NextSearchWord,
 * which takes no referrer and continues from the last match. In the same way the keyword step must
 * come before the phrase step, because the match is handed over inside the HitAnalysis.
 */
#include "analysis/SearchEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "foundation/Engine.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Two engines: Finder (two IDs, two indicators) and Seeker.
constexpr const char* kKeywordsIni =
    "[SearchEngines]\r\n"
    "Engine1=Finder\r\n"
    "Engine2=Seeker\r\n"
    "Engine3=NoMore\r\n"
    "Engine4=Never\r\n"
    "[Finder]\r\n"
    "ID1=finder.example\r\n"
    "ID2=search.finder\r\n"
    "ID3=NoMore\r\n"
    "KeywordIndicator1=q=\r\n"
    "KeywordIndicator2=query=\r\n"
    "[Seeker]\r\n"
    "ID1=seeker.example\r\n"
    "KeywordIndicator1=?s=\r\n";

class SearchEnginesTest : public ::testing::Test {
protected:
    // The engine member is declared before scope, so it is already constructed when scope takes
    // it. Keep that order.
    SearchEnginesTest() : scope(engine) {}
    Engine engine;
    ScopedEngine scope;

    void SetUp() override {
        // The ini has to be in place before the first hit, because the steps read the engines then
        // and keep the list, even an empty one.
        qvtest::WriteFile(dir / "keywords.ini", kKeywordsIni);
        run.applicationFolder = dir.path();
        context = AnalysisContext_New();
        // The engine list read for a context lasts as long as these report strings: a test that
        // replaces them makes the next hit read keywords.ini again.
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        for (uint32_t table : {TopSearchKeywords, TopSearchEngines, TopSearchKeyPhrases,
                               TopSearchEnginesKeyPhraseDetail})
            TheReportTableDescriptors()[table].enabled = 1;
    }

    // Runs both search analyses on a successful hit with this referrer.
    int Hit(const std::string& referrer, bool newVisit = true) {
        referrerText = referrer;
        ZanRecord record;
        // Every field not set below is zero or null, so a test sees only the effect of the success
        // flag and the referrer.
        std::memset(&record, 0, sizeof record);
        record.bSuccess = 1;
        record.lpszReferrer = referrerText.data();
        HitAnalysis hit;
        hit.run = &run;
        hit.context = context.get();
        hit.record = &record;
        hit.newVisitor = newVisit ? 1 : 0;
        // Both results are stored before they are combined. Writing the two calls into one &&
        // would skip the phrase step whenever the keyword step failed. The order matters too: the
        // keyword step leaves its match in hit.searchMatch for the phrase step.
        int keywords = SearchKeywordsStep(hit);
        int phrase = SearchPhraseStep(hit);
        return keywords && phrase;
    }

    // The number is used as an index without a check, so pass only table numbers for which SetUp
    // allocated a table.
    SummaryTable& Table(uint32_t n) { return context->templateTables.tables[n]; }

    // The rows of a table by name: name -> hits/visits.
    std::vector<std::pair<std::string, std::string>> Rows(uint32_t n) {
        std::vector<std::pair<std::string, std::string>> rows;
        SummaryTable& table = Table(n);
        for (uint32_t i = 0; i < table.items.size(); ++i) {
            NameTableItem* row = SummaryTable_Row(&table, i);
            // Free slots and the collecting "other" row are left out, so that an expected list
            // names only what the hits added. The order is that of the row slots, not of the
            // counts.
            if (!row || row->isFree || row->isOther) continue;
            rows.emplace_back(row->name, std::to_string(row->hits) + "/" + std::to_string(row->visits));
        }
        return rows;
    }

    // Finds the first row whose name is exactly this text, case included, or null. Unlike Rows, it
    // does not leave out free or "other" rows. The row still belongs to the table, and a later hit
    // changes its counts.
    NameTableItem* Row(uint32_t n, const char* name) {
        SummaryTable& table = Table(n);
        for (uint32_t i = 0; i < table.items.size(); ++i) {
            NameTableItem* row = SummaryTable_Row(&table, i);
            if (row && row->name && std::strcmp(row->name, name) == 0) return row;
        }
        return nullptr;
    }

    // A row's details as "name hits/visits", in their order.
    static std::vector<std::string> Details(const NameTableItem* row) {
        std::vector<std::string> out;
        // A missing row or one with another kind of sub-entries gives an empty list, so the
        // comparison in the test fails instead of the cast below reading foreign memory.
        if (!row || row->subKind != SubEntryKind::SearchDetails) return out;
        auto details = static_cast<SearchDetail* const*>(row->subEntries);
        for (uint32_t i = 0; i < row->subCount; ++i)
            out.push_back(std::string(details[i]->name) + " " + std::to_string(details[i]->hits) + "/" +
                          std::to_string(details[i]->visits));
        return out;
    }

    // The words of a referrer as NextSearchWord gives them after a match.
    std::vector<std::string> Words(const std::string& referrer) {
        std::vector<std::string> words;
        SearchEngineList list = ReadSearchEngines(dir / "keywords.ini");
        // The marker text keeps "no engine matched" apart from "matched, but without a usable
        // word", which gives an empty list.
        if (!MatchSearchEngine(&list, referrer.c_str())) return {"(no match)"};
        char word[kSearchWordSize];
        while (NextSearchWord(word, sizeof word)) words.push_back(word);
        return words;
    }

    using Rowset = std::vector<std::pair<std::string, std::string>>;

    // Members are destroyed in reverse order: the context goes first, then the run, then the
    // folder, and the engine with its scope last of all.
    qvtest::TempDir dir;
    ReportRun run;
    std::unique_ptr<AnalysisContext> context;
    // Owns the text that the record points to. The record takes a plain writable pointer, so the
    // text must live through both steps and must not be a literal.
    std::string referrerText;
};

TEST_F(SearchEnginesTest, EnginesKeepTheirKeyOrderAndTheirIdsAndIndicatorsAreTriedLastKeyFirst) {
    SearchEngineList list = ReadSearchEngines(dir / "keywords.ini");
    ASSERT_EQ(2u, list.engines.size());  // "NoMore" ends the list
    EXPECT_EQ("Finder", list.engines[0].name);
    // Finder has finder.example as ID1 and search.finder as ID2, and the list holds them the other
    // way round. Engines themselves stay in ascending key order, so only the inner lists are
    // reversed.
    EXPECT_EQ((std::vector<std::string>{"search.finder", "finder.example"}), list.engines[0].ids);
    EXPECT_EQ((std::vector<std::string>{"query=", "q="}), list.engines[0].indicators);
    EXPECT_EQ("Seeker", list.engines[1].name);

    // "query=" (key 2) is looked for before "q=" (key 1).
    EXPECT_EQ((std::vector<std::string>{"blue", "river"}),
              Words("http://www.finder.example/find?q=red&query=blue+river"));
    // A file that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ReadSearchEngines(dir / "none.ini").engines.empty());
}

TEST_F(SearchEnginesTest, WhatIsASearchReferrer) {
    SearchEngineList list = ReadSearchEngines(dir / "keywords.ini");
    struct Case {
        const char* referrer;
        const char* engine;  // null: no search
    } cases[] = {
        {"http://www.finder.example/find?q=tools", "Finder"},
        {"http://search.finder.net/x/y?lang=en&query=tools", "Finder"},
        {"http://www.seeker.example/?s=tools", "Seeker"},
        {"http://www.finder.example/find", nullptr},           // no '?' after the host
        {"http://www.finder.example?q=tools", nullptr},        // the '?' is not after a '/'
        {"http://finder/find?q=tools", nullptr},               // no '.' before the query
        {"http://www.finder.example/find?q=", nullptr},        // the indicator ends the query
        {"http://www.seeker.example/?q=tools", nullptr},       // not an indicator of the engine
        {"http://www.FINDER.example/find?q=tools", nullptr},   // IDs are matched with their case
        {"http://www.other.example/finder.example?q=tools", nullptr},  // the ID is not in the host
        {"", nullptr},
    };
    // One list serves all cases in turn, so each case also checks that nothing is left of the one
    // before. The fourth case has no match and follows one whose text was read for a single word
    // only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer);
        const SearchEngine* engine = MatchSearchEngine(&list, c.referrer);
        char word[kSearchWordSize];
        if (!c.engine) {
            EXPECT_EQ(nullptr, engine);
            EXPECT_EQ(0, NextSearchWord(word, sizeof word));  // the cursor is reset
        } else {
            ASSERT_NE(nullptr, engine);
            EXPECT_EQ(c.engine, engine->name);
            ASSERT_EQ(1, NextSearchWord(word, sizeof word));
            EXPECT_STREQ("tools", word);
        }
    }
}

TEST_F(SearchEnginesTest, WordsOfTheSearchText) {
    struct Case {
        const char* query;
        std::vector<std::string> words;
    } cases[] = {
        {"q=blue+river", {"blue", "river"}},
        {"q=%22blue%20river%22+tools", {"blue", "river", "tools"}},  // escapes decoded, quotes end words
        {"q=blue+river&lang=en+words", {"blue", "river"}},           // nothing after '&' is read
        {"q=a+b", {}},                                                // one-character words are refused
        {"q=a+bc+d", {"bc"}},
        {"q=x=yz", {"yz"}},                                           // '=' ends a word
        {"q=++tools++", {"tools"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(c.words, Words(std::string("http://www.finder.example/find?") + c.query));
    }
    // A word of more than 199 characters ends after its first 199.
    std::string longWord(250, 'w');
    // The rest of a long word is not dropped but becomes the next word: 250 characters give 199
    // and then 51.
    std::vector<std::string> words = Words("http://www.finder.example/find?q=" + longWord);
    ASSERT_EQ(2u, words.size());
    EXPECT_EQ(std::string(199, 'w'), words[0]);
    EXPECT_EQ(std::string(51, 'w'), words[1]);
}

// Trimming removes blanks and quotes at both ends and accepts the word only if at least two
// characters remain. A refused text must stay as it was: " x " would shrink to one character, so
// the answer is 0 and its blanks are still there.
TEST_F(SearchEnginesTest, TrimSearchWord) {
    struct Case {
        const char* text;
        int answer;
        const char* trimmed;
    } cases[] = {{"  \"tools\" ", 1, "tools"}, {"\" \"", 0, "\" \""}, {" x ", 0, " x "}, {"ab", 1, "ab"}, {"", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[32];
        // The word is trimmed in place, so each literal is first copied to a writable buffer.
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(c.answer, TrimSearchWord(text));
        EXPECT_STREQ(c.trimmed, text);
    }
}

TEST_F(SearchEnginesTest, FourWordsWithAndGiveThreeLowerCaseKeywordsAndOnePhrase) {
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=Blue+and+RIVER+ToolS"));
    // "and" is passed over as a keyword but stays in the phrase, so four words give three keyword
    // rows and a phrase of four words. Upper case is folded in both tables.
    EXPECT_EQ((Rowset{{"blue", "1/1"}, {"river", "1/1"}, {"tools", "1/1"}}), Rows(TopSearchKeywords));
    EXPECT_EQ((Rowset{{"blue and river tools", "1/1"}}), Rows(TopSearchKeyPhrases));
    EXPECT_EQ((Rowset{{"Finder", "1/1"}}), Rows(TopSearchEngines));
    EXPECT_EQ((Rowset{{"Finder", "1/1"}}), Rows(TopSearchEnginesKeyPhraseDetail));
    // The tables mirror each other: an engine row has its words as details, and a word row has its
    // engines.
    EXPECT_EQ((std::vector<std::string>{"blue 1/1", "river 1/1", "tools 1/1"}),
              Details(Row(TopSearchEngines, "Finder")));
    EXPECT_EQ((std::vector<std::string>{"blue and river tools 1/1"}),
              Details(Row(TopSearchEnginesKeyPhraseDetail, "Finder")));
    EXPECT_EQ((std::vector<std::string>{"Finder 1/1"}), Details(Row(TopSearchKeywords, "river")));
    // The keyword step clears this flag once the table holds rows.
    EXPECT_EQ(0, TheReportTableDescriptors()[TopSearchKeywords].empty);
}

TEST_F(SearchEnginesTest, TwoOneCharacterWordsGiveNoKeywordAndTheEmptyPhrase) {
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=a+b"));
    EXPECT_TRUE(Rows(TopSearchKeywords).empty());
    // The phrase is still counted when no word is long enough. Its row then has the empty text as
    // its name, and the engine gets its hit as well.
    EXPECT_EQ((Rowset{{"", "1/1"}}), Rows(TopSearchKeyPhrases));
    EXPECT_EQ((Rowset{{"Finder", "1/1"}}), Rows(TopSearchEngines));
}

TEST_F(SearchEnginesTest, AKeywordFromTwoEnginesHasTwoDetails) {
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=widgets"));
    // This hit is not a new visit, so it raises hits but not visits. That is why "widgets" ends
    // with 3 hits and 2 visits, and Finder's part of it with 2 and 1.
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=Widgets+gears", false));
    ASSERT_EQ(1, Hit("http://www.seeker.example/?s=widgets"));
    EXPECT_EQ((std::vector<std::string>{"Finder 2/1", "Seeker 1/1"}), Details(Row(TopSearchKeywords, "widgets")));
    // The details come in name order, "gears" before "widgets", although "widgets" was counted
    // first. The rows of the keyword table below keep the order in which they were added.
    EXPECT_EQ((std::vector<std::string>{"gears 1/0", "widgets 2/1"}), Details(Row(TopSearchEngines, "Finder")));
    EXPECT_EQ((std::vector<std::string>{"widgets 1/1"}), Details(Row(TopSearchEngines, "Seeker")));
    EXPECT_EQ((Rowset{{"widgets", "3/2"}, {"gears", "1/0"}}), Rows(TopSearchKeywords));
    // Finder has only one hit here because the phrase of its second hit is "widgets gears", which
    // is a row of its own.
    EXPECT_EQ((std::vector<std::string>{"Finder 1/1", "Seeker 1/1"}),
              Details(Row(TopSearchKeyPhrases, "widgets")));
}

TEST_F(SearchEnginesTest, OtherReferrersAndFailedHitsCountNothing) {
    // A referrer that is no search answers 1 like a counted one; 0 is kept for a failure in
    // counting.
    ASSERT_EQ(1, Hit("http://www.other.example/page?q=widgets"));
    ASSERT_EQ(1, Hit(""));
    referrerText = "http://www.finder.example/find?q=widgets";
    ZanRecord record;
    std::memset(&record, 0, sizeof record);
    record.lpszReferrer = referrerText.data();  // bSuccess 0
    // Built by hand because Hit marks its record as successful. The referrer is a valid search, so
    // only the zero success flag keeps it out of the tables.
    HitAnalysis hit;
    hit.run = &run;
    hit.context = context.get();
    hit.record = &record;
    EXPECT_EQ(1, SearchKeywordsStep(hit));
    EXPECT_EQ(1, SearchPhraseStep(hit));
    for (uint32_t table : {TopSearchKeywords, TopSearchEngines, TopSearchKeyPhrases, TopSearchEnginesKeyPhraseDetail})
        EXPECT_TRUE(Rows(table).empty()) << ReportTableName(table);

    // Without an enabled search table the steps do nothing.
    for (uint32_t table : {TopSearchKeywords, TopSearchEngines, TopSearchKeyPhrases, TopSearchEnginesKeyPhraseDetail})
        TheReportTableDescriptors()[table].enabled = 0;
    // The hit is now successful, so the disabled tables are the only thing left that can stop it.
    // All four had to be disabled, because one enabled search table is enough for the steps to
    // work.
    record.bSuccess = 1;
    EXPECT_EQ(1, SearchKeywordsStep(hit));
    EXPECT_TRUE(Rows(TopSearchEngines).empty());
}

TEST_F(SearchEnginesTest, ThePhraseAfterTheKeywordsIsThePhraseOfTheReferrerAsItCame) {
    // Reading the keywords decodes the search text; the phrase is read
    // from the referrer as it came, as it is without the keywords before it
    // (a text escaped twice shows the difference).
    const char* referrers[] = {"http://www.finder.example/find?q=%2541b+%252B",
                               "http://www.finder.example/find?q=%22Blue+River%22+tools&x=1",
                               "http://www.seeker.example/?s=one%20two"};
    for (const char* referrer : referrers) {
        SCOPED_TRACE(referrer);
        referrerText = referrer;
        ZanRecord record;
        std::memset(&record, 0, sizeof record);
        record.bSuccess = 1;
        record.lpszReferrer = referrerText.data();
        HitAnalysis alone;
        alone.run = &run;
        alone.context = context.get();
        alone.record = &record;
        alone.newVisitor = 1;
        // The phrase step runs here without a keyword step before it, so it has to match the
        // referrer itself.
        ASSERT_EQ(1, SearchPhraseStep(alone));
        // The same referrer now goes through both steps. It is no new visit, so an equal phrase
        // turns its row from 1/1 into 2/1, while a phrase read differently would add a fourth row.
        ASSERT_EQ(1, Hit(referrer, false));
    }
    Rowset phrases = Rows(TopSearchKeyPhrases);
    ASSERT_EQ(3u, phrases.size());
    for (const auto& [phrase, counts] : phrases) EXPECT_EQ("2/1", counts) << phrase;
    // "%2541b" decoded once is "%41b", the name expected here. Decoding it a second time would
    // give "Ab".
    EXPECT_EQ((std::vector<std::string>{"Finder 2/1"}), Details(Row(TopSearchKeyPhrases, "%41b")));
}

TEST_F(SearchEnginesTest, ThePhraseOfTheWordsTheKeywordsRead) {
    // The phrase is made of the words as the keyword analysis read them:
    // each case adds a hit to its phrase row and to its engine's detail.
    std::string w199(199, 'w');
    struct Case {
        std::string query;
        std::string phrase;
    } cases[] = {
        {"q=%22Blue%20River%22+Tools", "blue river tools"},  // escapes decoded, quotes end words
        {"q=++two+++%20words++", "two words"},              // runs of '+' and blanks
        {"q=&lang=en", ""},                                 // an empty search text
        {"q=x+y&more=words", ""},                           // no word of two characters
        {"q=" + std::string(250, 'w'), w199 + " " + std::string(51, 'w')},  // a word over the room
        {"q=Gadgets", "gadgets"},                            // a phrase of one word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 40));
        NameTableItem* before = Row(TopSearchKeyPhrases, c.phrase.c_str());
        // The count is copied now because the hit may raise this very row. Two of the cases share
        // the empty phrase, so the second of them starts from 1 and expects 2.
        uint32_t hits = before ? before->hits : 0;
        ASSERT_EQ(1, Hit("http://www.finder.example/find?" + c.query));
        NameTableItem* row = Row(TopSearchKeyPhrases, c.phrase.c_str());
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(hits + 1, row->hits);
        // Each of these hits is a new visit, so hits and visits stay equal, such as "Finder 2/2"
        // for the second empty phrase.
        EXPECT_EQ((std::vector<std::string>{"Finder " + std::to_string(hits + 1) + "/" + std::to_string(hits + 1)}),
                  Details(row));
    }
    // "and" alone is no phrase to count, its engine still counted.
    ASSERT_EQ(1, Hit("http://www.seeker.example/?s=And"));
    EXPECT_EQ(nullptr, Row(TopSearchKeyPhrases, "and"));
    // Finder has one hit for each of the six cases, the empty phrases included. Seeker's hit comes
    // from "And", whose phrase has no row.
    EXPECT_EQ((Rowset{{"Finder", "6/6"}, {"Seeker", "1/1"}}), Rows(TopSearchEnginesKeyPhraseDetail));
}

TEST_F(SearchEnginesTest, AHitAnalysisUsedAgainMatchesItsNewReferrer) {
    std::string first = "http://www.finder.example/find?q=widgets", second = "http://www.seeker.example/?s=gears";
    // A referrer without a query between them is no search.
    std::string plain = "http://www.finder.example/find";
    ZanRecord record;
    std::memset(&record, 0, sizeof record);
    record.bSuccess = 1;
    HitAnalysis hit;
    hit.run = &run;
    hit.context = context.get();
    hit.record = &record;
    hit.newVisitor = 1;
    for (std::string* referrer : {&first, &plain, &second}) {
        record.lpszReferrer = referrer->data();
        // For the plain referrer this step records a known match without an engine, and the phrase
        // step then counts nothing. Were the first match still in place, Finder would get a second
        // hit.
        ASSERT_EQ(1, SearchKeywordsStep(hit));
        ASSERT_EQ(1, SearchPhraseStep(hit));
    }
    EXPECT_EQ((std::vector<std::string>{"Seeker 1/1"}), Details(Row(TopSearchKeyPhrases, "gears")));
    EXPECT_EQ((Rowset{{"Finder", "1/1"}, {"Seeker", "1/1"}}), Rows(TopSearchEnginesKeyPhraseDetail));
    EXPECT_EQ((Rowset{{"Finder", "1/1"}, {"Seeker", "1/1"}}), Rows(TopSearchEngines));
    // A failed hit matches nothing: the phrase step after it matches its
    // own referrer, not the one matched before.
    record.bSuccess = 0;
    record.lpszReferrer = first.data();
    // The step drops the old match before it looks at the success flag, so it leaves no match
    // behind although it returns early.
    ASSERT_EQ(1, SearchKeywordsStep(hit));
    record.bSuccess = 1;
    ASSERT_EQ(1, SearchPhraseStep(hit));
    // One hit comes from the loop above and one from the phrase step just run, both as new visits.
    EXPECT_EQ((std::vector<std::string>{"Finder 2/2"}), Details(Row(TopSearchKeyPhrases, "widgets")));
}

TEST_F(SearchEnginesTest, AMissingKeywordsIniIsReadOncePerVocabulary) {
    qvtest::WriteFile(dir / "keywords.ini", "");
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=widgets"));
    // The list exists but is empty. It is this kept empty list that stops the next hits from
    // opening the file again.
    ASSERT_NE(nullptr, SearchEngines_Of(context.get()));
    EXPECT_TRUE(SearchEngines_Of(context.get())->engines.empty());
    // The file that appears now is not read again for the next hits...
    qvtest::WriteFile(dir / "keywords.ini", kKeywordsIni);
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=widgets"));
    EXPECT_TRUE(Rows(TopSearchEngines).empty());
    // ...but by the run's next vocabulary.
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    // The run, the context and the file are the same as for the hit before; only the report
    // strings were replaced, and with them the kept list.
    ASSERT_EQ(1, Hit("http://www.finder.example/find?q=widgets"));
    EXPECT_EQ((Rowset{{"Finder", "1/1"}}), Rows(TopSearchEngines));
}

TEST_F(SearchEnginesTest, AWordThatCannotBeCountedFailsTheHit) {
    // A keyword row whose sub-entries are of another kind cannot take the
    // engine's detail: the failure reaches the per-hit analysis.
    uint32_t found = SummaryTable_FindOrAddName(&Table(TopSearchKeywords), "widgets");
    // The answer is the row's position plus one, so that 0 can stand for failure. That is why the
    // lookup below subtracts one.
    ASSERT_NE(0u, found);
    NameTableItem* row = SummaryTable_Row(&Table(TopSearchKeywords), found - 1);
    row->subEntries = std::calloc(2, sizeof(uint32_t));
    row->subCount = 2;
    row->subKind = SubEntryKind::ServerCounts;
    // The foreign sub-entries must be refused, not read as search details. Hit answers 0 as soon
    // as one of the two steps does.
    EXPECT_EQ(0, Hit("http://www.finder.example/find?q=widgets"));
}

TEST_F(SearchEnginesTest, TheShippedKeywordsIniKnowsTheCommonEngines) {
    // Reads the keywords.ini in the source tree, not the fixture's, so a change to that file's
    // engines or indicators can fail this test.
    SearchEngineList list = ReadSearchEngines(qvtest::SourceDir() + "/appdata/keywords.ini");
    struct Case {
        const char* referrer;
        const char* engine;
        const char* firstWord;
    } cases[] = {
        {"https://www.google.com/search?client=x&q=blue+widgets&oq=blue", "Google", "blue"},
        {"https://www.bing.com/search?q=red%20gears&form=QBLH", "Bing", "red"},
        {"https://search.yahoo.com/search?p=green+tools", "Yahoo", "green"},
        {"https://duckduckgo.com/?q=steel+dies&t=h_", "DuckDuckGo", "steel"},
        {"https://www.example.com/search?q=widgets", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer);
        const SearchEngine* engine = MatchSearchEngine(&list, c.referrer);
        if (!c.engine) {
            EXPECT_EQ(nullptr, engine);
            // The case without an engine has no first word to compare either.
            continue;
        }
        ASSERT_NE(nullptr, engine);
        EXPECT_EQ(c.engine, engine->name);
        char word[kSearchWordSize];
        ASSERT_EQ(1, NextSearchWord(word, sizeof word));
        EXPECT_STREQ(c.firstWord, word);
    }
}

}  // namespace
ZAN_NAMESPACE_END
