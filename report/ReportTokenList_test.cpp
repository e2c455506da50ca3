// Parsing a token call, and the keyword tables it looks words up in.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <strings.h>
#include <vector>

#include "report/ReportTokenList.h"
#include "report/TokenKeywords.h"

// Two groups of checks build on each other. The first pins the order, size and lookup results of
// the keyword tables, comparing the indexed lookups with a linear scan. The second feeds parameter
// strings to ParseReportToken and compares the resulting records, codes included, so a wrong table
// entry can show up in both groups. ExpectRecords does that comparison, with records written in
// list order, outermost section first. The last tests cover length and number bounds, null
// parameters and draining a list from the front.
ZAN_NAMESPACE_BEGIN
namespace {

TEST(TokenKeywords, EveryTableIsSortedForThePrefixLookup) {
    // Answers the first word that does not sort strictly after its neighbour, so a failure prints
    // the offending keyword. Because the comparison ignores case and rejects equality, two entries
    // differing only in case fail as well.
    auto sorted = [](std::span<const KeywordEntry> table) {
        for (size_t i = 1; i < table.size(); ++i)
            if (strcasecmp(table[i - 1].Keyword, table[i].Keyword) >= 0) return table[i].Keyword;
        return static_cast<const char*>(nullptr);
    };
    EXPECT_EQ(sorted(MainKeywords()), nullptr);
    EXPECT_EQ(sorted(ColumnWords()), nullptr);
    for (DetailFamily family : {DetailFamily::kTopBandwidth, DetailFamily::kTopHours, DetailFamily::kTopWeekdays,
                                DetailFamily::kTopVisitsByDuration, DetailFamily::kTopViewsPerVisit,
                                DetailFamily::kUserSessionStats})
        EXPECT_EQ(sorted(DetailWords(family)), nullptr);
    // The sizes are exact, so adding or removing a keyword means changing these numbers too.
    EXPECT_EQ(MainKeywords().size(), 240u);
    EXPECT_EQ(ColumnWords().size(), 46u);
}

TEST(TokenKeywords, WordsAreMatchedExactlyOrByTheirLongestPrefix) {
    // With exact false, a word that is not in the table falls back to the longest entry that
    // begins it; with exact true the same word gives -1, as the first two cases show for
    // TopBrowsersHits.
    struct Case {
        const char* word;
        bool exact;
        int32_t code;
    } cases[] = {
        {"TopBrowsersHits", false, kTokTopBrowsers},
        {"TopBrowsersHits", true, -1},
        {"topbrowsers", true, kTokTopBrowsers},
        // A word of its own beats its shorter prefix.
        {"TopBottomEntryPageTotalUsers", false, kTokTopBottomEntryPageTotalUsers},
        {"TopBottomEntryPageDesc", false, kTokTopBottomEntryPage},
        {"TopBottomHits", false, kTokTopBottom},
        // The interface's own spellings.
        {"TopReferingSitesDesc", false, kTokTopReferingSites},
        {"RefererLogTopReferersHits", false, kTokRefererLogTopReferers},
        {"TopReferrersHits", false, -1},
        {"SummaryByDayMostActiveDayEver", false, kTokSummaryByDay},
        {"NumTopBrowsers", false, kTokNum},
        {"Style_TitleFontName", false, kTokStyle_},
        {"TopHoursWorkHoursHits", false, kTokTopHours},
        {"HeaderTotalHits", false, kTokHeaderTotalHits},
        {"QuorvaneINIFile", true, kTokQuorvaneINIFile},
        {"Nothing", false, -1},
        {"", false, -1},
        {nullptr, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(null)");
        EXPECT_EQ(MainKeywordCode(c.word, c.exact), c.code);
    }
    // Column and detail lookups have no prefix mode: HitsX gives -1 even though Hits is a column
    // word. Case is still ignored.
    EXPECT_EQ(ColumnWordCode("ServerHits2"), kColServerHits2);
    EXPECT_EQ(ColumnWordCode("hits"), kColHits);
    EXPECT_EQ(ColumnWordCode("HitsX"), -1);
    // The main table reduces this same word to kTokTopHours by prefix; only the family's own table
    // tells it apart from the other TopHours words.
    EXPECT_EQ(DetailWordCode(DetailFamily::kTopHours, "TopHoursWorkHoursHits"), kTokTopHoursWorkHoursHits);
    EXPECT_EQ(DetailWordCode(DetailFamily::kTopHours, "TopHoursDesc"), -1);
    EXPECT_EQ(DetailWordCode(DetailFamily::kTopVisitsByDuration, "TopVisitsByDurationX"), -1);
    EXPECT_STREQ(MainKeywordWord(kTokTopReferingSites), "TopReferingSites");
    // No main keyword has the code 9, so a gap in the codes must answer null rather than a
    // neighbouring word.
    EXPECT_EQ(MainKeywordWord(9), nullptr);
}

// The searched tables answer as a plain scan of the table does, for every
// word of every table, its prefixes, its case changed and words it begins.
TEST(TokenKeywords, SearchedLookupsAnswerAsAScanOfTheTable) {
    // '_' lies between 'Z' and 'a' in ASCII, so its place in the order depends on whether letters
    // are folded to lower or upper case. These words catch a search that folds differently from
    // the table's strcasecmp order.
    std::vector<std::string> words = {"", "_", "Z", "top", "TopZ", "Top_", "TopBrowsers_", "TopBrowsersZ"};
    std::span<const KeywordEntry> tables[] = {MainKeywords(), ColumnWords()};
    for (std::span<const KeywordEntry> table : tables)
        for (const KeywordEntry& entry : table) {
            const std::string word = entry.Keyword;
            // The bound is inclusive, so the empty string and the whole word are tried along with
            // the partial ones.
            for (size_t n = 0; n <= word.size(); ++n) words.push_back(word.substr(0, n));
            // The tails fall on different sides of the letters: '0' sorts before them and '~'
            // after them, which lands the search on either side of the matching entry.
            for (const char* tail : {"Hits", "_", "0", "a", "zz", "~"}) words.push_back(word + tail);
            std::string upper = word;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            words.push_back(upper);
            words.push_back(upper + "desc");
        }
    // The scan takes the index of the last entry, not the number of entries, hence the size less
    // one.
    const auto scan = [](std::span<const KeywordEntry> table, const std::string& word, int exact) {
        return KeywordTable_Lookup(word.c_str(), table.data(), static_cast<int>(table.size()) - 1, 0, exact);
    };
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        int32_t exact = scan(MainKeywords(), word, 1);
        ASSERT_EQ(MainKeywordCode(word.c_str(), true), exact);
        // An exact match has to win before prefixes are considered; the prefix scan supplies the
        // expected code only when the exact one gave -1.
        ASSERT_EQ(MainKeywordCode(word.c_str(), false), exact >= 0 ? exact : scan(MainKeywords(), word, 0));
        ASSERT_EQ(ColumnWordCode(word.c_str()), scan(ColumnWords(), word, 1));
        ASSERT_EQ(DetailWordCode(DetailFamily::kUserSessionStats, word.c_str()),
                  scan(DetailWords(DetailFamily::kUserSessionStats), word, 1));
    }
    // The round trip from code to word holds only while each main code belongs to a single word;
    // two words sharing a code would fail for one of them.
    for (const KeywordEntry& entry : MainKeywords()) EXPECT_STREQ(MainKeywordWord(entry.Value), entry.Keyword);
    EXPECT_EQ(MainKeywordWord(-1), nullptr);
    EXPECT_EQ(MainKeywordWord(100000), nullptr);
}

struct Expected {
    int32_t code;
    int32_t number;
    const char* text;
};

void ExpectRecords(const ReportTokenList& list, std::initializer_list<Expected> records) {
    // A size mismatch leaves this helper before At can throw on a missing index, but the calling
    // test carries on.
    ASSERT_EQ(list.Size(), records.size());
    size_t i = 0;
    for (const Expected& e : records) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(list.At(i).code, e.code);
        EXPECT_EQ(list.At(i).number, e.number);
        EXPECT_STREQ(list.At(i).text, e.text);
        ++i;
    }
}

TEST(ParseReportToken, CallsAndTheirRecords) {
    // Keep this an aggregate without constructors: the arrays behind the records lists then live
    // as long as cases does.
    struct Case {
        const char* name;
        const char* token;
        int32_t index;
        const char* parameters;
        int32_t count;
        std::initializer_list<Expected> records;
    } cases[] = {
        {"count 0 and no parameters: only the token", "TopBrowsersHits", 4, "", 0, {{kTokTopBrowsers, 4, ""}}},
        {"a number with thousands marks", "TopQueriesDesc", 0, "TopQueries:1,024", 1,
         {{kTokTopQueries, 1024, ""}, {kTokTopQueriesDesc, 0, ""}}},
        {"a lone '-' reads as 0", "Hits", 2, "TopBrowsers:-", 1, {{kTokTopBrowsers, 0, ""}, {-1, 2, ""}}},
        {"a negative number", "Hits", 2, "TopBrowsers:-12x", 1, {{kTokTopBrowsers, -12, ""}, {-1, 2, ""}}},
        {"a value beginning with a letter is a text", "Roi_Name", 0, "Roi:Campaign A", 1,
         {{kTokRoi, -1, "Campaign A"}, {kTokRoi_Name, 0, ""}}},
        {"innermost first: the last element goes to record 0", "Roi_Name", 7, "Roi_Row_N:3;Roi:spring", 2,
         {{kTokRoi, -1, "spring"}, {kTokRoi_Row_N, 3, ""}, {kTokRoi_Name, 7, ""}}},
        {"surplus elements are ignored", "Roi_Name", 0, "Roi_Row_N:3;Roi:spring;Extra:9", 2,
         {{kTokRoi, -1, "spring"}, {kTokRoi_Row_N, 3, ""}, {kTokRoi_Name, 0, ""}}},
        {"parameter words are matched exactly, not by prefix", "Hits", 0, "TopBrowsersX:5", 1,
         {{-1, 5, ""}, {-1, 0, ""}}},
        {"no ':' stops the parse", "Hits", 0, "TopBrowsers;TopQueries:5", 2,
         {{-1, -1, ""}, {-1, -1, ""}, {-1, 0, ""}}},
        {"a word with nothing after its ':' stops the parse", "Hits", 0, "TopQueries:", 1,
         {{-1, -1, ""}, {-1, 0, ""}}},
        {"a value followed by ':' stops after that record", "Hits", 0, "TopQueries:5:TopBrowsers:6", 2,
         {{-1, -1, ""}, {kTokTopQueries, 5, ""}, {-1, 0, ""}}},
        {"fewer elements than count leave the outer records new", "Hits", 1, "TopQueries:5", 3,
         {{-1, -1, ""}, {-1, -1, ""}, {kTokTopQueries, 5, ""}, {-1, 1, ""}}},
        {"an unknown token word", "NoSuchWord", 3, "", 0, {{-1, 3, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTokenList list;
        // The answer depends on count alone: "TopBrowsers;TopQueries:5" with count 2 still gives
        // 3, although neither element was stored. Hits is a column word and not a main keyword, so
        // its own record has code -1 and just carries the index.
        EXPECT_EQ(ParseReportToken(&list, c.token, c.index, c.parameters, c.count), c.count + 1);
        ExpectRecords(list, c.records);
    }
}

TEST(ParseReportToken, LongWordsAndTextsAreBoundedToTheRecord) {
    ReportTokenList list;
    // A word of 256 characters stops the parse.
    std::string longWord(256, 'W');
    // The word does not fit a 256-byte buffer with its terminator, so record 0 stays new while the
    // token's record, 1, is already in place.
    ParseReportToken(&list, "Hits", 0, (longWord + ":5").c_str(), 1);
    ExpectRecords(list, {{-1, -1, ""}, {-1, 0, ""}});

    // A text of 255 characters is kept; one of 256 is skipped, and the parse
    // goes on with the next element.
    std::string text255(255, 't'), text256(256, 't');
    // With count 2 the 256-character text belongs to record 1 and the 255-character one to record
    // 0. The skipped text still uses up its record, which keeps the code of Roi but an empty text.
    ParseReportToken(&list, "Hits", 0, ("Roi:" + text256 + ";Roi:" + text255).c_str(), 2);
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(std::string(list.At(0).text), text255);
    EXPECT_STREQ(list.At(1).text, "");
    EXPECT_EQ(list.At(1).code, kTokRoi);

    // A number of many digits is held to 32 bits.
    ParseReportToken(&list, "Hits", 0, ("TopQueries:" + std::string(300, '9')).c_str(), 1);
    // The 300 nines must stop at 2147483647 instead of wrapping round.
    EXPECT_EQ(list.At(0).number, INT32_MAX);
}

TEST(ParseReportToken, NullParametersLeaveTheListEmpty) {
    ReportTokenList list;
    // Null differs from an empty string, which still yields the token's record. The answer is 3
    // here though the list has no records, so a caller must not use it as an index bound without
    // checking the list.
    EXPECT_EQ(ParseReportToken(&list, "HeaderTotalHits", 0, nullptr, 2), 3);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.FrontCode(), -1);
    EXPECT_EQ(list.FrontNumber(), -1);
}

TEST(ReportTokenList, FrontAndPop) {
    ReportTokenList list;
    ParseReportToken(&list, "Roi_Name", 0, "Roi_Row_N:3;Roi:spring", 2);
    EXPECT_EQ(list.FrontCode(), kTokRoi);
    // PopFront reports what is left after the drop. Of the three records the first two pops answer
    // true, the third removes Roi_Name and answers false, and a fourth on the empty list does
    // nothing and answers false again.
    EXPECT_TRUE(list.PopFront());
    EXPECT_EQ(list.FrontCode(), kTokRoi_Row_N);
    EXPECT_EQ(list.FrontNumber(), 3);
    EXPECT_TRUE(list.PopFront());
    EXPECT_FALSE(list.PopFront());
    EXPECT_FALSE(list.PopFront());
}

}  // namespace
ZAN_NAMESPACE_END
