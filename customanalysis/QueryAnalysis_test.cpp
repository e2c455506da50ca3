/*
 * Drives whole hits through classification and run analysis and then reads back what they left in
 * the TopQueries rows, the pair tables and the hit class. The fixture builds a run with chosen
 * profiles, counts one URL at a time and turns the resulting tables into short texts to compare.
 * Hits of one test share the run, so expected counts grow from one hit to the next and the order
 * of the calls matters. The closing tests leave the run out and work on the sorted value list of a
 * single row: its order, its numbering and its finding of values met before.
 */
#include "customanalysis/QueryAnalysis.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/NameTableItem.h"
#include "customanalysis/QueryTestProfiles.h"
#include "foundation/StringPool.h"
#include "webanalysis/HitAnalysis.h"
#include "webanalysis/HitClassifier.h"
#include "webanalysis/HitTestSupport.h"
#include "webanalysis/VisitClosing.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Start has to come first in a test, as it makes the run that the other helpers read. The analysis
// it answers belongs to the run's context and is gone once another attachment takes its place.
class QueryAnalysisTest : public HitAnalysisTest {
protected:
    // A run wanting TopQueries whose query analysis has the profiles.
    QueryAnalysis& Start(qvQueryProfileList profiles) {
        // Makes run_ and its analysis context, which the attachment below is put into; it must
        // therefore run before it.
        MakeRun({TopQueries});
        auto analysis = QueryAnalysis_FromProfiles(std::make_unique<qvQueryProfileList>(std::move(profiles)));
        // The reference is taken before the pointer is moved away; moving the unique_ptr leaves
        // the object where it is, so the reference stays good.
        QueryAnalysis& made = *analysis;
        run_->analysis->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)] = std::move(analysis);
        return made;
    }
    // Classifies and counts one hit, taken as a page (as a URL whose
    // extension is a document type with its query is); answers its hit
    // class after the analysis.
    uint32_t Count(const char* url, const char* site = "", const char* host = "10.0.0.1") {
        HitSpec spec;
        spec.url = url;
        spec.site = site;
        spec.host = host;
        ZanRecord* record = Hit(spec);
        record->lpszProtocol = nullptr;  // http, whatever hit the pooled record held before
        ClassifyHit(run_.get(), record);
        // Written over whatever ClassifyHit found, so that each hit enters the analysis as a page
        // and a REC_FORM seen afterwards was set by the analysis.
        record->dwHitClass = REC_HIT | REC_PAGE;
        EXPECT_EQ(1, AnalyzeRunRecord(run_.get(), record));
        return record->dwHitClass;
    }
    // The value list of a TopQueries row as "value:hits/users", in list order.
    std::vector<std::string> Values(const char* rowName) {
        std::vector<std::string> values;
        for (const NameTableItem* row : table(TopQueries).items) {
            // The name is compared exactly, case included, so rowName must be spelt as the row is.
            // For a page found in several spellings that is the spelling of the hit that made the
            // row.
            if (!row || !row->name || std::string(row->name) != rowName) continue;
            auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
            for (uint32_t i = 0; i < row->subCount; ++i)
                values.push_back(std::string(entries[i]->name) + ":" + std::to_string(entries[i]->hits) + "/" +
                                 std::to_string(entries[i]->users));
        }
        return values;
    }
    // The cells of table index as "row,cell:hits/visits" (unordered map: sorted).
    std::vector<std::string> Pairs(QueryAnalysis& analysis, int32_t index = 0) {
        std::vector<std::string> pairs;
        // Looked up with find, not with [], which would add an empty table to the analysis under
        // test. A profile that has counted nothing may have no table yet, and that reads as no
        // pairs.
        auto table = analysis.pairs->find(index);
        if (table == analysis.pairs->end()) return pairs;
        for (const auto& [x, row] : table->second.rows)
            for (const auto& [y, cell] : row.cells)
                pairs.push_back(std::string(StringPool_GetString(x)) + "," + StringPool_GetString(y) + ":" +
                                std::to_string(cell.hits()) + "/" + std::to_string(cell.visits()));
        // Sorted by bytes, so an expected list has "(not recognized)" before capitals and capitals
        // before small letters.
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }
};

TEST_F(QueryAnalysisTest, AOneParameterProfileCountsItsValueAndReclassesTheHitAsAForm) {
    Start({QueryTestProfile("Items", "/order.htm", {{"item", ""}})});
    uint32_t hitClass = Count("/order.htm?item=7&x=1");
    // A row is named by the page, a "?" and the parameter. "7:1/1" is value 7 with one hit from
    // one user.
    EXPECT_EQ(std::vector<std::string>{"7:1/1"}, Values("/order.htm?item"));
    // The form takes the place of the page: REC_PAGE is gone, not joined by REC_FORM.
    EXPECT_EQ(REC_HIT | REC_FORM, hitClass);
    EXPECT_EQ(1u, Rows(table(TopQueries)).size()) << "x names no profile's parameter";
    Count("/order.htm?item=7");
    Count("/order.htm?item=8", "", "10.0.0.2");
    // The second hit for 7 comes from the same host, so its hits rise to 2 while its users stay at
    // 1; value 8 comes from another host and starts at 1/1.
    EXPECT_EQ((std::vector<std::string>{"7:2/1", "8:1/1"}), Values("/order.htm?item"));
}

TEST_F(QueryAnalysisTest, TwoParameterProfilesCountPairsOfTheFirstWithEachOther) {
    QueryAnalysis& analysis = Start({QueryTestProfile("Colors", "/order.htm", {{"color", ""}, {"size", ""}})});
    struct Case {
        const char* url;
        std::vector<std::string> pairs;  // after this hit
        bool form;
    } cases[] = {
        {"/order.htm?size=L&color=red", {"red,L:1/1"}, true},
        {"/order.htm?color=red", {"red,L:1/1"}, true},  // page and first parameter matched
        {"/order.htm?size=L", {"red,L:1/1"}, false},     // size opens no node
        {"/order.htm?color=red&size=L&size=M", {"red,L:2/1", "red,M:1/1"}, true},
    };
    // The cases share one run, so each expected list holds the hits before it too. The second and
    // third hits add no pair; the fourth carries size twice, which raises red,L to two hits in the
    // same visit and adds red,M with one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        uint32_t hitClass = Count(c.url);
        // The first case writes size before color and still gives "red,L": the profile's order of
        // parameters decides which value names the row, not the order in the URL.
        EXPECT_EQ(c.pairs, Pairs(analysis));
        EXPECT_EQ(c.form, (hitClass & REC_FORM) != 0);
    }
    EXPECT_TRUE(Rows(table(TopQueries)).empty()) << "a two-parameter profile keeps no value list";
}

TEST_F(QueryAnalysisTest, APatternProfileCountsOnlyWhenItFindsEveryParameter) {
    QueryAnalysis& analysis = Start({QueryTestProfile("Shop", "/shop/*", {{"a", ""}, {"b", ""}}, true),
                                     QueryTestProfile("Cart", "/cart/*", {{"c", ""}}, true)});
    // Only a is there and b is missing, so the page matches the pattern but nothing is counted and
    // the hit stays a page.
    uint32_t hitClass = Count("/shop/x.htm?a=1");
    EXPECT_TRUE(Pairs(analysis).empty());
    EXPECT_FALSE(hitClass & REC_FORM) << "the hit keeps its class";
    hitClass = Count("/other/x.htm?a=1&b=2");
    EXPECT_TRUE(Pairs(analysis).empty()) << "every parameter, but a page the pattern does not match";
    EXPECT_FALSE(hitClass & REC_FORM);
    // b stands before a in the URL, yet the pair is "1,2": the row takes the value of the
    // profile's first parameter, a.
    hitClass = Count("/shop/x.htm?b=2&a=1");
    EXPECT_EQ(std::vector<std::string>{"1,2:1/1"}, Pairs(analysis));
    EXPECT_TRUE(hitClass & REC_FORM);
    Count("/cart/list.asp?c=9");
    EXPECT_EQ(std::vector<std::string>{"9:1/1"}, Values("/cart/*?c"));
}

TEST_F(QueryAnalysisTest, PatternProfilesOfOnePageCountUnderTheirOwnParameterNames) {
    // Names of different lengths, one hit matching all three patterns: each
    // profile's row is named by its own parameter.
    QueryAnalysis& analysis = Start({QueryTestProfile("Pair", "/shop/*", {{"colour", ""}, {"sz", ""}}, true),
                                     QueryTestProfile("Code", "/shop/*", {{"productcode", ""}}, true),
                                     QueryTestProfile("Query", "/shop/*", {{"q", ""}}, true)});
    // The first hit has its page plan made and the second, with the same page and names in the
    // same order, follows it. A count of 2 under each name shows that both routes lead to the same
    // rows.
    for (int i = 0; i < 2; ++i) Count("/shop/x.htm?q=5&sz=M&colour=red&productcode=77");
    EXPECT_EQ(std::vector<std::string>{"red,M:2/1"}, Pairs(analysis));
    EXPECT_EQ(std::vector<std::string>{"77:2/1"}, Values("/shop/*?productcode"));
    EXPECT_EQ(std::vector<std::string>{"5:2/1"}, Values("/shop/*?q"));
}

TEST_F(QueryAnalysisTest, APageWithManyProfiledParametersFindsEachOfThem) {
    // This profile stands first so that its pair table has index 0, the one Pairs reads by
    // default. Its first parameter p6 and its partner p1 also have profiles of their own, so one
    // value has to be counted in two places.
    qvQueryProfileList profiles{QueryTestProfile("Pair", "/many.htm", {{"p6", ""}, {"p1", ""}})};
    for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6"})
        profiles.push_back(QueryTestProfile(name, "/many.htm", {{name, ""}}));
    QueryAnalysis& analysis = Start(std::move(profiles));
    uint32_t hitClass = Count("/many.htm?zz=0&p1=a&p6=b&p4=c");
    EXPECT_EQ(std::vector<std::string>{"a:1/1"}, Values("/many.htm?p1"));
    EXPECT_EQ(std::vector<std::string>{"c:1/1"}, Values("/many.htm?p4"));
    EXPECT_EQ(std::vector<std::string>{"b:1/1"}, Values("/many.htm?p6"));
    // p6=b is the first parameter and p1=a its partner, hence "b,a", although p1 comes earlier in
    // the URL.
    EXPECT_EQ(std::vector<std::string>{"b,a:1/1"}, Pairs(analysis));
    // The rows are those of p1, p4 and p6; p2, p3 and p5 are not in the hit, and the pair profile
    // makes no row here.
    EXPECT_EQ(3u, Rows(table(TopQueries)).size()) << "zz names no profile's parameter";
    EXPECT_TRUE(hitClass & REC_FORM);
}

TEST_F(QueryAnalysisTest, HitsOfManyParameterNameSetsEachFollowTheirOwnNames) {
    // Far more name sets than the analysis keeps at hand, the profiled
    // parameter first or second among them: each hit counts its own value.
    Start({QueryTestProfile("Items", "/order.htm", {{"item", ""}})});
    // Each k gives two name sets, so 300 in all: more than the 64 places of kPlanPlaces, so that
    // plans push each other out, but fewer than the 4096 kept by kPagePlans.
    constexpr int kSets = 150;
    // The second round brings every name set back after many others have passed through the same
    // places.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < kSets; ++k) {
            const std::string value = std::to_string(k);
            // For k = 7 the two URLs are "/order.htm?item=7&a7=x" and "/order.htm?z7=y&item=7":
            // the profiled parameter is first in one and second in the other.
            Count(("/order.htm?item=" + value + "&a" + value + "=x").c_str());
            Count(("/order.htm?z" + value + "=y&item=" + value).c_str());
        }
    const std::vector<std::string> values = Values("/order.htm?item");
    ASSERT_EQ(static_cast<size_t>(kSets), values.size());
    // Two URLs in each of two rounds make four hits for every value, all from one host, hence one
    // user. The part from the colon on is compared, as the value differs.
    for (const std::string& v : values) EXPECT_EQ(":4/1", v.substr(v.find(':'))) << v;
}

TEST_F(QueryAnalysisTest, NameSetsAlikeInLengthAndFirstBytesAreToldApart) {
    // Hits of one page whose parameter names differ only after their first
    // byte, in turn: each keeps to its own names, whichever came before.
    Start({QueryTestProfile("Items", "/order.htm", {{"item", ""}})});
    // From the second round on every key has been seen before, so a plan taken for the wrong key
    // would show as a wrong class or count.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // "itex" is as long as "item" and differs in its last byte only; taking the plan of one
        // for the other would make this hit a form.
        EXPECT_FALSE(Count("/order.htm?itex=1") & REC_FORM);
        EXPECT_TRUE(Count("/order.htm?item=2") & REC_FORM);
        EXPECT_FALSE(Count("/order.htm?itex=1&ab=0") & REC_FORM);
        EXPECT_TRUE(Count("/order.htm?item=3&ax=0") & REC_FORM);
        EXPECT_FALSE(Count("/order.htm/?item=4") & REC_FORM) << "a page text one byte longer";
        const std::string n = std::to_string(round);
        // After round n the values 2 and 3 have n hits each. The 4 sent to the longer page text is
        // missing because no profile names that page.
        EXPECT_EQ((std::vector<std::string>{"2:" + n + "/1", "3:" + n + "/1"}), Values("/order.htm?item"));
    }
}

TEST_F(QueryAnalysisTest, AHitWithManyLongParameterNamesIsCountedLikeAnyOther) {
    // The page text and parameter names of this hit are longer together
    // than the usual room for them.
    Start({QueryTestProfile("Items", "/order.htm", {{"item", ""}})});
    std::string others;
    // The running number keeps the names apart when the letters start over at i = 26: the first is
    // "parameter_aaaaaaaaaa0", the 27th "parameter_aaaaaaaaaa26". Together the 30 names take 650
    // bytes.
    for (int i = 0; i < 30; ++i)
        others += "&parameter_" + std::string(10, static_cast<char>('a' + i % 26)) + std::to_string(i) + "=1";
    const std::string url = "/order.htm?item=7" + others;
    // The same long key comes three times, so that it is used both when its plan is new and when
    // the plan is already kept.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Count(url.c_str()) & REC_FORM);
        EXPECT_EQ(std::vector<std::string>{"7:" + std::to_string(n) + "/1"}, Values("/order.htm?item"));
    }
    // The same page and the same 30 long names, with only the first name changed, so the keys
    // differ early and agree in a long tail.
    const std::string without = "/order.htm?other=7" + others;
    EXPECT_FALSE(Count(without.c_str()) & REC_FORM) << "the same page with other parameters";
    Count("/order.htm?item=8");
    EXPECT_EQ((std::vector<std::string>{"7:3/1", "8:1/1"}), Values("/order.htm?item")) << "a short key beside it";
}

TEST_F(QueryAnalysisTest, AHitWithASiteNameIsLookedUpWithItsPrefix) {
    Start({QueryTestProfile("With site", "shop1/order.htm", {{"item", ""}}),
           QueryTestProfile("Path only", "/order.htm", {{"id", ""}}),
           QueryTestProfile("Whole", "http://shop1/order.htm", {{"item", ""}})});
    Count("/order.htm?item=7&id=3", "shop1");
    EXPECT_EQ(std::vector<std::string>{"7:1/1"}, Values("shop1/order.htm?item")) << "the second page text";
    EXPECT_EQ(std::vector<std::string>{"7:1/1"}, Values("http://shop1/order.htm?item")) << "the first page text";
    EXPECT_TRUE(Values("/order.htm?id").empty()) << "a hit with a site is not looked up by its path";
    Count("/order.htm?id=3");
    EXPECT_EQ(std::vector<std::string>{"3:1/1"}, Values("/order.htm?id")) << "a hit without a site is";
}

TEST_F(QueryAnalysisTest, MappedValuesShowTheirDisplayNames) {
    // An existing folder is no error for create_directories, so a test need not know whether
    // another made it before.
    std::filesystem::create_directories(engine.DatfilesFolder());
    qvtest::WriteFile(engine.DatfilesFolder() + "items.map", "7,Seven\n");
    Start({QueryTestProfile("Items", "/order.htm", {{"item", "items.map"}}),
           QueryTestProfile("Words", "/find.asp", {{"q", "missing.map"}})});
    Count("/order.htm?item=7");
    Count("/order.htm?item=9");
    Count("/find.asp?q=red+shoes");
    // 7 is in the map file and shows as Seven; 9 is not, and all such values are gathered under
    // "(not recognized)". The list is in the order of the display names, where the bracket comes
    // before the S.
    EXPECT_EQ((std::vector<std::string>{"(not recognized):1/1", "Seven:1/1"}), Values("/order.htm?item"));
    // The plus sign of the query string is shown as a space, though no map file took part.
    EXPECT_EQ(std::vector<std::string>{"red shoes:1/1"}, Values("/find.asp?q"))
        << "a map file that cannot be read leaves the values as written";
}

// One value of a hit counted in several pairs: each table shows it as its
// own value names give it, and the next hit (whose values lie where this
// one's did) shows its own values.
TEST_F(QueryAnalysisTest, AValueInSeveralPairsIsTranslatedForEachTableAndEachHit) {
    std::filesystem::create_directories(engine.DatfilesFolder());
    qvtest::WriteFile(engine.DatfilesFolder() + "colors.map", "red,Red\ntan,Tan\n");
    QueryAnalysis& analysis =
        Start({QueryTestProfile("Mapped", "/shop/order.htm", {{"color", "colors.map"}, {"size", ""}}),
               QueryTestProfile("Plain", "/shop/*", {{"size", ""}, {"color", ""}}, true),
               QueryTestProfile("Again", "/shop/order.htm", {{"size", ""}, {"color", ""}})});
    struct Case {
        const char* url;
        std::vector<std::string> mapped, plain, again;  // after this hit
    } cases[] = {
        {"/shop/order.htm?color=red&size=L", {"Red,L:1/1"}, {"L,red:1/1"}, {"L,Red:1/1"}},
        {"/shop/order.htm?color=tan&size=L", {"Red,L:1/1", "Tan,L:1/1"}, {"L,red:1/1", "L,tan:1/1"},
         {"L,Red:1/1", "L,Tan:1/1"}},
        {"/shop/order.htm?color=green&size=M",
         {"(not recognized),M:1/1", "Red,L:1/1", "Tan,L:1/1"},
         {"L,red:1/1", "L,tan:1/1", "M,green:1/1"},
         {"L,Red:1/1", "L,Tan:1/1", "M,(not recognized):1/1"}},
    };
    // The lists grow from case to case. The second hit changes color but keeps size=L, so a
    // translation remembered from the first hit would show as a second Red. The third brings
    // green, which colors.map does not name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Count(c.url);
        // Pairs takes the profile's position in the list given to Start: 0 is Mapped, 1 is Plain
        // and 2 is Again.
        EXPECT_EQ(c.mapped, Pairs(analysis, 0));
        EXPECT_EQ(c.plain, Pairs(analysis, 1)) << "the pattern's parameters have no value names";
        // Again names no map file itself, yet its color shows as Red, because Mapped gave the same
        // page and parameter one.
        EXPECT_EQ(c.again, Pairs(analysis, 2)) << "the page's value names, whichever profile asks";
    }
}

TEST_F(QueryAnalysisTest, HitsThatWriteThePageOrParameterInOtherCasesCountIntoOneRow) {
    // The profile's page and parameter are found without regard to case,
    // and so are the row (by its name, made of the hit's texts) and the
    // value names of that name, whichever hit came before.
    std::filesystem::create_directories(engine.DatfilesFolder());
    qvtest::WriteFile(engine.DatfilesFolder() + "items.map", "7,Seven\n");
    Start({QueryTestProfile("Items", "/order.htm", {{"item", "items.map"}}),
           QueryTestProfile("Pattern", "/list/*", {{"n", ""}}, true)});
    const char* urls[] = {"/order.htm?item=7", "/ORDER.htm?item=7", "/ORDER.htm?ITEM=8", "/order.htm?item=9",
                          "/list/a.htm?n=1",   "/list/b.htm?N=2"};
    for (const char* url : urls) Count(url);
    // The first two hits both carry 7 and make Seven:2. 8 and 9 are not in the map file, so their
    // two hits fall together. The row has the spelling of the first URL, which is why it is asked
    // for in small letters.
    EXPECT_EQ((std::vector<std::string>{"(not recognized):2/1", "Seven:2/1"}), Values("/order.htm?item"));
    EXPECT_EQ(2u, Rows(table(TopQueries)).size()) << "one row for the page, one for the pattern";
    // The second hit wrote N, but the row is named by the profile's n, so both values are in one
    // list.
    EXPECT_EQ((std::vector<std::string>{"1:1/1", "2:1/1"}), Values("/list/*?n")) << "the profile's own parameter name";
}

TEST_F(QueryAnalysisTest, RowsCountedBeforeTheMapFilesChangeTakeTheNewValueNames) {
    // The same page texts and parameters before and after other map files
    // take the place of the first: each row looks its value names up again.
    std::filesystem::create_directories(engine.DatfilesFolder());
    qvtest::WriteFile(engine.DatfilesFolder() + "items.map", "7,Seven\n");
    qvtest::WriteFile(engine.DatfilesFolder() + "n.map", "1,One\n");
    QueryAnalysis& analysis = Start({QueryTestProfile("Items", "/order.htm", {{"item", "items.map"}}),
                                     QueryTestProfile("Pattern", "/list/*", {{"n", "n.map"}}, true)});
    const char* urls[] = {"/order.htm?item=7", "/ORDER.htm?item=7", "/list/a.htm?n=1"};
    for (const char* url : urls) Count(url);
    qvtest::WriteFile(engine.DatfilesFolder() + "items.map", "7,Sieben\n");
    qvtest::WriteFile(engine.DatfilesFolder() + "n.map", "1,Eins\n");
    // The old map files are kept aside and not freed yet: while they live, the new ones cannot lie
    // at the same address, so the change can be told from the pointer.
    QueryMapFiles* first = analysis.maps;
    analysis.maps = nullptr;
    // Reads the rewritten files for the same tree; the member was set to null first so that the
    // old object is not handed in.
    QueryMapFiles_Load(analysis.tree, &analysis.maps);
    for (const char* url : urls) Count(url);
    // Entries already counted keep the name they were counted under: two hits before the change
    // stay with Seven and the two after it go to Sieben, in the same row.
    EXPECT_EQ((std::vector<std::string>{"Seven:2/1", "Sieben:2/1"}), Values("/order.htm?item"));
    EXPECT_EQ((std::vector<std::string>{"Eins:1/1", "One:1/1"}), Values("/list/*?n"));
    // Left to the end because analysis.maps no longer points at these map files, so this test has
    // to free them itself.
    QueryMapFiles_Free(first);
}

TEST_F(QueryAnalysisTest, TheTableTitleIsTheProfileName) {
    Start({QueryTestProfile("Items", "/order.htm", {{"item", ""}})});
    EXPECT_EQ("Items", QueryAnalysis_TableTitle(run_->analysis, "/order.htm?item"));
    // No profile has this page, so the title is the row name cut at its "?". The null context
    // below gives the same answer.
    EXPECT_EQ("/b.asp", QueryAnalysis_TableTitle(run_->analysis, "/b.asp?item"));
    EXPECT_EQ("/b.asp", QueryAnalysis_TableTitle(nullptr, "/b.asp?item"));
}

TEST_F(QueryAnalysisTest, AContextWithoutTreeOrAHitWithoutParametersIsLeftAlone) {
    QueryAnalysis& analysis = Start({QueryTestProfile("Colors", "/order.htm", {{"color", ""}, {"size", ""}})});
    // The page is the profile's, but without parameters there is nothing to look up: no pair is
    // made and the hit stays a page.
    uint32_t hitClass = Count("/order.htm");
    EXPECT_TRUE(Pairs(analysis).empty());
    EXPECT_FALSE(hitClass & REC_FORM);
    auto clone = analysis.CloneFor(*run_->analysis, *run_);
    // The plain pointer is taken before the clone is moved into the context, which owns it from
    // then on.
    auto* cloned = static_cast<QueryAnalysis*>(clone.get());
    EXPECT_EQ(nullptr, cloned->tree);
    EXPECT_EQ(1u, cloned->profiles->size());
    ASSERT_NE(nullptr, cloned->pairs);
    // Taking this place lets go of the analysis made by Start, so the reference analysis must not
    // be used below this line; the clone is read through cloned.
    run_->analysis->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)] = std::move(clone);
    // This hit would count red,L and become a pair if the attached analysis had a tree.
    Count("/order.htm?color=red&size=L");
    EXPECT_TRUE(cloned->pairs->empty());
}

TEST_F(QueryAnalysisTest, RenewingForAPeriodDropsThePairTablesAndFinishingTwiceKeepsTheTotals) {
    QueryAnalysis& analysis = Start({QueryTestProfile("Colors", "/order.htm", {{"color", ""}, {"size", ""}})});
    Count("/order.htm?color=red&size=L");
    Count("/order.htm?color=red&size=L");
    FinishAnalysisForSummary(run_.get());
    // Finished a second time on purpose: the total must be worked out anew and not added to what
    // the first call left.
    FinishAnalysisForSummary(run_.get());
    // Two hits give a total of 2; adding the cells once more in the second call would give 4.
    EXPECT_EQ(2, (*analysis.pairs)[0].total.hits());
    AnalysisContext_RenewAttachments(run_->analysis);
    // Read through analysis.pairs again, as renewing releases the old tables and any pointer kept
    // to them would be stale.
    EXPECT_TRUE(analysis.pairs->empty());
}

TEST(SortedNameList, FindOrAddKeepsTheOrderWithoutRegardToCase) {
    NameTableItem* row = NameTableItem_New("/a.asp?x");
    int32_t number = -1;
    ASSERT_NE(nullptr, SortedNameList_FindOrAdd(row, "apple", &number));
    ASSERT_NE(nullptr, SortedNameList_FindOrAdd(row, "Cherry", &number));
    QueryValueEntry* banana = SortedNameList_FindOrAdd(row, "banana", &number);
    ASSERT_NE(nullptr, banana);
    // The number tells when an entry was added, not where it stands: banana is the third value, so
    // 2, although it lies at position 1 between apple and Cherry.
    EXPECT_EQ(2, number);
    auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
    ASSERT_EQ(3u, row->subCount);
    EXPECT_STREQ("apple", entries[0]->name);
    EXPECT_STREQ("banana", entries[1]->name);
    EXPECT_STREQ("Cherry", entries[2]->name);
    EXPECT_EQ(entries[0], SortedNameList_FindOrAdd(row, "APPLE", &number));
    // Finding an entry again gives back its own number, 0 for the first one added, and the
    // spelling "APPLE" adds no entry.
    EXPECT_EQ(0, number);
    // A null name is kept as an empty text. Insert puts the entry where it is told without looking
    // for its place in the order.
    QueryValueEntry* last = SortedNameList_Insert(row, nullptr, 99);
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("", last->name);
    // The id follows the count of entries added: after three entries the next gets 3.
    EXPECT_EQ(3u, last->id);
    EXPECT_EQ(last, static_cast<QueryValueEntry**>(row->subEntries)[3]) << "a position past the end appends";
    NameTableItem_Destroy(row, TopQueries);
}

TEST(SortedNameList, AValueMetAgainIsFoundAfterTheListOrItsRowChanged) {
    NameTableItem* row = NameTableItem_New("/a.asp?x");
    int32_t number = -1;
    QueryValueEntry* m = SortedNameList_FindOrAdd(row, "m", &number);
    ASSERT_NE(nullptr, m);
    // The values between the m's sort before it and push it further back in the list, from
    // position 0 to 5, so a remembered position goes out of date while the entry does not.
    for (const char* value : {"m", "a", "m", "b", "M", "m", "c", "d", "e", "m"}) {
        QueryValueEntry* found = SortedNameList_FindOrAdd(row, value, &number);
        ASSERT_NE(nullptr, found);
        if (strcasecmp(value, "m") == 0) {
            // The list holds pointers: inserting moves the pointers, and the entry itself stays at
            // its address, so pointers to entries remain good while the list grows.
            EXPECT_EQ(m, found) << value << " after the entries before it moved";
            EXPECT_EQ(0, number);
        }
    }
    // a, b, c, d, e and m make six entries; the repeated m and the capital M added none.
    ASSERT_EQ(6u, row->subCount);
    EXPECT_EQ(m, static_cast<QueryValueEntry**>(row->subEntries)[5]);
    // e is the last value looked up in the old row and is asked for again in the new one, where an
    // answer remembered from the old row would be wrong.
    EXPECT_NE(nullptr, SortedNameList_FindOrAdd(row, "e", &number));
    NameTableItem_Destroy(row, TopQueries);

    // A new row (often at the freed row's address) with a shorter list and
    // other positions: every value is looked up in its own list.
    row = NameTableItem_New("/a.asp?x");
    QueryValueEntry* z = SortedNameList_FindOrAdd(row, "z", &number);
    QueryValueEntry* m2 = SortedNameList_FindOrAdd(row, "m", &number);
    ASSERT_NE(nullptr, z);
    ASSERT_NE(nullptr, m2);
    EXPECT_EQ(m2, SortedNameList_FindOrAdd(row, "m", &number));
    // z was added first and has number 0, m has 1, though m stands before z in the list.
    EXPECT_EQ(1, number);
    EXPECT_EQ(z, SortedNameList_FindOrAdd(row, "z", &number));
    QueryValueEntry* e = SortedNameList_FindOrAdd(row, "e", &number);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(2, number) << "a value of the old list only is new here";
    auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
    ASSERT_EQ(3u, row->subCount);
    // Added last with number 2, e still goes to the front, because the position follows the order
    // of the names.
    EXPECT_STREQ("e", entries[0]->name);
    EXPECT_STREQ("m", entries[1]->name);
    EXPECT_STREQ("z", entries[2]->name);
    NameTableItem_Destroy(row, TopQueries);
}

TEST(SortedNameList, ValuesSharingTheirFirstBytesAreToldApartAtTheirPlace) {
    // A value's place is picked by its first eight bytes: values that share
    // them meet at one place, where the entry found must bear the value
    // itself, whichever of the two is longer or met first.
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"abcdefgh", "abcdefghi"},
        {"abcdefghi", "abcdefgh"},
        {"abcdefghXY", "abcdefghXZ"},
        {"shoes+red", "shoes+re"},
    };
    // The pairs are as close as they can be: "abcdefgh" is exactly eight bytes and "abcdefghi"
    // goes one further, while "abcdefghXY" and "abcdefghXZ" differ only in the tenth byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // A new row for each pair, so that the numbers start at 0 again and the first value is 0
        // and the second 1.
        NameTableItem* row = NameTableItem_New("/a.asp?x");
        int32_t number = -1;
        QueryValueEntry* first = SortedNameList_FindOrAdd(row, c.first, &number);
        ASSERT_NE(nullptr, first);
        QueryValueEntry* second = SortedNameList_FindOrAdd(row, c.second, &number);
        ASSERT_NE(nullptr, second);
        EXPECT_NE(first, second);
        EXPECT_EQ(1, number);
        // Asking for the two in turn means that each lookup comes right after one of the other
        // value, which was the last to use the shared place. Pointer and number must both be the
        // value's own.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(first, SortedNameList_FindOrAdd(row, c.first, &number));
            EXPECT_EQ(0, number);
            EXPECT_EQ(second, SortedNameList_FindOrAdd(row, c.second, &number));
            EXPECT_EQ(1, number);
        }
        // Eight more lookups in turn have added nothing: the row still has its two entries.
        EXPECT_EQ(2u, row->subCount);
        NameTableItem_Destroy(row, TopQueries);
    }
}

TEST(SortedNameList, TheOrderIsStrcasecmpsForAnyBytes) {
    // Plain ASCII, bytes of 0x80 and above (UTF-8 letters), prefixes and
    // punctuation between the cases of the letters: the list keeps the
    // order strcasecmp gives, and finds each value again in any case.
    const std::vector<std::string> values = {"e",      "\xC3\xA9t\xC3\xA9", "Z",  "_x", "[x", "abc", "ab",
                                             "ABD",    "\xC3\x89T\xC3\x89", "a~", "",   "10", "9",   "\x7F",
                                             "\xFFzz", "e\xC3\xA9",         "E\xC3\x89"};
    NameTableItem* row = NameTableItem_New("/a.asp?x");
    int32_t number = -1;
    for (const std::string& value : values) ASSERT_NE(nullptr, SortedNameList_FindOrAdd(row, value.c_str(), &number));
    std::vector<std::string> expected = values;
    // strcasecmp compares letters as small ones, so "[" (0x5B) and "_" (0x5F) come before "a"
    // (0x61). Folding to capitals would put them after "Z" (0x5A) and give another order.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // unique only drops neighbours, which is enough after the sort, as values that are equal
    // without regard to case then stand side by side. The list likewise keeps one entry for such
    // values.
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [](const std::string& a, const std::string& b) {
                                   return strcasecmp(a.c_str(), b.c_str()) == 0;
                               }),
                   expected.end());
    auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
    std::vector<std::string> listed;
    for (uint32_t i = 0; i < row->subCount; ++i) listed.push_back(entries[i]->name);
    EXPECT_EQ(expected, listed);
    for (uint32_t i = 0; i < row->subCount; ++i) {
        std::string upper = entries[i]->name;
        // The cast matters for bytes of 0x80 and above: where char is signed they are negative,
        // and toupper is undefined for such values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // "abc", for instance, is asked for as "ABC" and must give the entry at the same position;
        // a value not found would be added and the pointers would differ.
        EXPECT_EQ(entries[i], SortedNameList_FindOrAdd(row, upper.c_str(), &number)) << upper;
    }
    NameTableItem_Destroy(row, TopQueries);
}

}  // namespace
ZAN_NAMESPACE_END
