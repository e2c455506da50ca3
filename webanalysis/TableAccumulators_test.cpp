/*
 * Builds hits in memory, runs them through the accumulators and checks the rows and counters they
 * leave. A test enables the tables it needs, sets the fixture's context, fills a TestHit and calls
 * an accumulator or a whole step; it then looks up rows by name for their hits, visits, bytes and
 * view times. The first tests go below the accumulators, to the row lookup they share, and check
 * that a remembered place is not taken for a row of another name. State lives in the fixture's
 * context and in the table descriptors, so calls within a test build on each other. Where cases
 * need empty tables, the loop runs TearDown and SetUp itself and must then repeat its settings.
 */
#include "webanalysis/TableAccumulators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/HitSteps.h"
#include "analysis/TableNameOrder.h"
#include "webanalysis/AccumulatorSupport.h"
#include "webanalysis/AccumulatorTestSupport.h"
#include "webanalysis/QueryStringHits.h"

ZAN_NAMESPACE_BEGIN
namespace {

constexpr const char* kSite = "http://www.shop.com";
// Sunday 13 December 2026, 10:00:00 UTC.
constexpr uint32_t kSunday10 = 1797156000;

using TableAccumulatorsTest = AccumulatorTest;

TEST_F(TableAccumulatorsTest, ARowIsTriedWhereItWasLastFoundButTakenThereOnlyByItsName) {
    using accumulate::Row;
    using accumulate::RowRef;
    // The created flag tells a caller whether this very call made the row. Here the table has no
    // such name yet, so it must be true; the same call below must answer the same pointer and
    // number with the flag false.
    RowRef first = Row(context.get(), TopVisitors, "Unknown");
    ASSERT_TRUE(first.row);
    EXPECT_TRUE(first.created);
    RowRef again = Row(context.get(), TopVisitors, "Unknown");
    EXPECT_EQ(first.row, again.row);
    EXPECT_EQ(first.number, again.number);
    EXPECT_FALSE(again.created);
    // A spelling in another case is the same row, found by the lookup.
    EXPECT_EQ(first.row, Row(context.get(), TopVisitors, "UNKNOWN").row);

    // New tables: the place the row stood at now holds another name.
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    RowRef other = Row(context.get(), TopVisitors, "International");
    ASSERT_TRUE(other.row);
    // Compares the number and not the pointer, because first.row belonged to the tables given up
    // above. Both names were the first of their table, so they share a number; without that the
    // remembered place would not be put to the proof, hence an ASSERT.
    ASSERT_EQ(first.number, other.number);
    // The place remembered for "Unknown" now holds "International". Were it taken without
    // comparing names, this call would answer other.row with created false, and hits of one name
    // would be counted under another.
    RowRef fresh = Row(context.get(), TopVisitors, "Unknown");
    ASSERT_TRUE(fresh.row);
    EXPECT_TRUE(fresh.created);
    EXPECT_NE(other.row, fresh.row);
    EXPECT_STREQ("Unknown", fresh.row->name);
    EXPECT_EQ((std::vector<std::string>{"International", "Unknown"}), Names(TopVisitors));
}

TEST_F(TableAccumulatorsTest, NamesCountedByTurnsKeepTheirRowsAndAStaleHintIsNotTaken) {
    using accumulate::Row;
    using accumulate::RowRef;
    // Names alike in length, ends and middle ("a1x2b", "a2x1b")
    // and others, by turns: each keeps its one row.
    const char* turns[] = {"gif", "html", "a1x2b", "gif", "a2x1b", "html", "a1x2b", "", "a2x1b", "gif", ""};
    // Keeps the row each name got at its first turn. emplace inserts a name once, so its inserted
    // flag is just what created must be: true for the first "gif", false for the second, whose row
    // must equal the stored one.
    std::map<std::string, NameTableItem*> rows;
    for (const char* name : turns) {
        RowRef ref = Row(context.get(), TopExtensions, name);
        ASSERT_TRUE(ref.row) << name;
        EXPECT_STREQ(name, ref.row->name);
        auto [at, inserted] = rows.emplace(name, ref.row);
        EXPECT_EQ(inserted, ref.created) << name;
        EXPECT_EQ(at->second, ref.row) << name;
        // A row's number is its index in the table's items, which lets callers keep a number
        // instead of a pointer and find the row again.
        EXPECT_EQ(ref.row, context->templateTables.tables[TopExtensions].items[static_cast<size_t>(ref.number)]);
    }
    // Eleven turns hold five different names. The empty text is one of them: it is a name like the
    // others and has its own row.
    EXPECT_EQ(5u, rows.size());
    // Another case of a name is its row, found by the lookup.
    EXPECT_EQ(rows["html"], Row(context.get(), TopExtensions, "HTML").row);

    // New tables, the names in another order: every place a hint names now
    // holds another name or none.
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    // No name gets back its former position: "gif" goes from first to fifth, "html" from second to
    // third, "a1x2b" from third to fourth, "a2x1b" from fourth to first and the empty name from
    // fifth to second. The repeats at the end check that rows found after the change are found
    // again.
    for (const char* name : {"a2x1b", "", "html", "a1x2b", "gif", "a2x1b", "gif"}) {
        RowRef ref = Row(context.get(), TopExtensions, name);
        ASSERT_TRUE(ref.row) << name;
        EXPECT_STREQ(name, ref.row->name);
    }
    EXPECT_EQ((std::vector<std::string>{"a2x1b", "", "html", "a1x2b", "gif"}), Names(TopExtensions));
}

TEST_F(TableAccumulatorsTest, ManyNamesAlikeButForANumberKeepTheirRowsWhenCountedByTurns) {
    using accumulate::Row;
    using accumulate::RowRef;
    // More names than a table has place hints, short and long, counted by
    // turns three times over: places are shared and taken over all along.
    const size_t kNames = 3 * kRowPlaceHints + 7;
    std::vector<std::string> names;
    for (size_t i = 0; i < kNames; ++i)
        names.push_back(i % 2 ? "http://www.example.com/page" + std::to_string(i) + ".html" : "p" + std::to_string(i));
    std::vector<NameTableItem*> rows(kNames, nullptr);
    // The first round makes the rows, and the two later ones must find them. A name comes round
    // again after all the others have been counted, by which time another name may have taken over
    // its hint.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < kNames; ++i) {
            RowRef ref = Row(context.get(), TopReferers, names[i].c_str());
            ASSERT_TRUE(ref.row) << names[i];
            ASSERT_STREQ(names[i].c_str(), ref.row->name);
            EXPECT_EQ(round == 0, ref.created) << names[i];
            if (round == 0) rows[i] = ref.row;
            EXPECT_EQ(rows[i], ref.row) << names[i];
            // Counts on the row itself, so that the final check of three hits per name also shows
            // that no round's count went to a neighbour.
            NameTableItem_CountHit(ref.row, 0);
        }
    // A name that was missed and made a second time would raise this number above kNames.
    EXPECT_EQ(kNames, Names(TopReferers).size());
    for (size_t i = 0; i < kNames; ++i) EXPECT_EQ(3u, rows[i]->hits) << names[i];
}

// Hashed names (a URL counted by several tables) and plain names share a
// table's place hints: by turns, more of them than there are places, each
// name keeps its one row, and after the tables are made anew no hint is
// taken for a row of another name.
TEST_F(TableAccumulatorsTest, HashedNamesCountedByTurnsKeepTheirRows) {
    using accumulate::Row;
    using accumulate::RowRef;
    // More than twice as many names as hints, so some names must share a hint whatever way hints
    // are given out.
    const size_t kNames = 2 * kRowPlaceHints + 5;
    std::vector<std::string> names;
    // Every third name has no extension: "/shop/item0", "/shop/item1.html", "/shop/item2.html",
    // "/shop/item3". The lengths therefore vary as well as the numbers.
    for (size_t i = 0; i < kNames; ++i) names.push_back("/shop/item" + std::to_string(i) + (i % 3 ? ".html" : ""));
    // Asks for the same name in one of two ways: with a key measured and hashed beforehand, or as
    // plain text. Both must lead to one row.
    auto count = [&](size_t i, bool hashed) {
        const char* name = names[i].c_str();
        return hashed ? Row(context.get(), TopDocuments, MakeTableNameKey(name)) : Row(context.get(), TopDocuments, name);
    };
    std::vector<NameTableItem*> rows(kNames, nullptr);
    for (int round = 0; round < 4; ++round)
        for (size_t i = 0; i < kNames; ++i) {
            // The way changes with each round: item 0 is hashed in rounds 0 and 2 and plain in 1
            // and 3, item 1 the other way about. So each name is looked up in the way that did not
            // make its row, and rows made in both ways stand side by side.
            RowRef ref = count(i, (i + static_cast<size_t>(round)) % 2 == 0);
            ASSERT_TRUE(ref.row) << names[i];
            ASSERT_STREQ(names[i].c_str(), ref.row->name);
            EXPECT_EQ(round == 0, ref.created) << names[i];
            EXPECT_EQ(ref.row, Table(TopDocuments)->items[static_cast<size_t>(ref.number)]);
            if (round == 0) rows[i] = ref.row;
            EXPECT_EQ(rows[i], ref.row) << names[i];
        }
    EXPECT_EQ(kNames, Names(TopDocuments).size());

    // The pointers in rows belong to the old tables and must not be used past this point; the loop
    // below works with the names alone.
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    // Counts down without letting the unsigned index fall below zero inside the body: the test
    // compares before it decrements, so the last pass has i at 0. The reversed order gives the
    // names other positions than before; kNames is odd, so just the middle one returns to its own.
    for (size_t i = kNames; i-- > 0;) {
        RowRef ref = count(i, true);
        ASSERT_TRUE(ref.row) << names[i];
        // In new tables every name is new. A false answer here would mean that a hint had been
        // believed although the row it stood for is gone.
        EXPECT_TRUE(ref.created) << names[i];
        ASSERT_STREQ(names[i].c_str(), ref.row->name);
    }
}

// A name whose length the caller gives is found only in a row of that very
// name: not in the row of a longer name it begins, nor of a shorter one
// that begins it, wherever the last row was found.
TEST_F(TableAccumulatorsTest, ANameOfAGivenLengthIsNotTakenForOneItBeginsOrThatBeginsIt) {
    using accumulate::Row;
    using accumulate::RowRef;
    // The names are 17, 16 and 13 bytes long, and each is the beginning of the longer ones. The
    // order puts a longer name before a shorter one and the reverse, so the row found last is a
    // near miss in both directions.
    const char* turns[] = {"http://a.com/docs", "http://a.com/doc", "http://a.com/docs", "http://a.com/",
                           "http://a.com/doc",  "http://a.com/",    "http://a.com/docs"};
    std::map<std::string, NameTableItem*> rows;
    for (const char* name : turns) {
        RowRef ref = Row(context.get(), TopDirectory, name, std::strlen(name));
        ASSERT_TRUE(ref.row) << name;
        EXPECT_STREQ(name, ref.row->name);
        auto [at, inserted] = rows.emplace(name, ref.row);
        EXPECT_EQ(inserted, ref.created) << name;
        EXPECT_EQ(at->second, ref.row) << name;
    }
    EXPECT_EQ((std::vector<std::string>{"http://a.com/docs", "http://a.com/doc", "http://a.com/"}), Names(TopDirectory));
}

TEST_F(TableAccumulatorsTest, SuffixesCountTheOrganisationTypeOfTheLongSuffix) {
    Enable({TopSuffixes});
    SuffixList_AddTokens(7, context.get(), "com");  // "Company (.com)"
    // Each case stands alone: a domain and the single row it must lead to. The suffix is matched
    // in any case of its letters and needs a dot before it, which is why ".com" counts and "com"
    // does not.
    struct Case {
        const char* domain;
        const char* row;  // null: counted nowhere
    } cases[] = {
        {"example.com", "Company (.com)"},
        {"EXAMPLE.COM", "Company (.com)"},
        {"bbc.co.uk", nullptr},  // looked up as "co.uk", not configured
        {"example.de", nullptr},  // a two-letter suffix alone
        {"10.1.2.3", nullptr},
        {"example.info", nullptr},
        {".com", "Company (.com)"},
        {"com", nullptr},
        {"x.1.22", nullptr},  // "1.22": digits and dots
        {"a.1.com", "Company (.com)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        // Renews the fixture for each case, since the checks below look at all the names in the
        // table and a row from an earlier case would spoil them. The new context has lost its
        // settings, so the table is enabled and the suffix configured again.
        TearDown();
        SetUp();
        Enable({TopSuffixes});
        SuffixList_AddTokens(7, context.get(), "com");
        TestHit hit;
        hit.Host("h", c.domain);
        ASSERT_EQ(1, Suffixes_CountHit(context.get(), &hit.record, 0, 1));
        if (c.row)
            EXPECT_EQ(std::vector<std::string>{c.row}, Names(TopSuffixes));
        else
            EXPECT_TRUE(Names(TopSuffixes).empty());
    }
    // A configured "co.uk" type takes the whole rest after the dot.
    SuffixList_AddTokens(0, context.get(), "co.uk");
    // Runs in the context the last case left, where the table is still enabled. The row takes the
    // name of the type the suffix was given to, type 0, and not the suffix itself.
    TestHit hit;
    hit.Host("h", "news.bbc.co.uk");
    // With newVisitor 0 the hit is counted and the visit is not, as the two checks below tell
    // apart.
    ASSERT_EQ(1, Suffixes_CountHit(context.get(), &hit.record, 0, 0));
    EXPECT_EQ(1u, Hits(TopSuffixes, "Government (.gov)"));
    EXPECT_EQ(0u, Visits(TopSuffixes, "Government (.gov)"));
}

// Fixture with the geographic tables enabled and small country and state lists. Its tests differ
// in the domain they visit from, in the company lookup's result and in the home country.
class GeographyTest : public AccumulatorTest {
protected:
    // The base SetUp goes first, because the lines after it write into the context it prepares.
    void SetUp() override {
        AccumulatorTest::SetUp();
        Enable({TopCountries, TopGeoRegions, TopVisitors, TopStates, TopCities});
        context->usDomains = {"com", "edu"};
        context->reportStrings->countries = {{"United States", "US"}, {"Germany", "DE"}, {"Canada", "CA"}};
        // "CA" is both California here and Canada in the countries above. The two lists are
        // separate, so a code has its meaning from the list it is looked up in.
        context->reportStrings->states = {{"California", "CA"}};
    }
    // Sends one hit in slot 3, where the tests read the slot counters. The run is null, so no log
    // sources are given. With found left false the country comes from the domain's suffix.
    int Visit(const char* domain, bool found = false, int newVisitor = 1) {
        TestHit hit;
        hit.Host("h", domain);
        return Geography_CountVisit(context.get(), nullptr, &hit.record, 3, newVisitor, company, found);
    }
    // Stays set from one Visit to the next within a test, so a test fills it before each visit
    // that should see another result.
    CompanyLookupResult company;
};

// Five new visits are shared out over three counters: "de" is foreign, "com" is domestic through
// usDomains, and the numeric address, the unlisted "info" and the name without a dot make the
// three numeric ones. The country row is written in upper case, "DE", although the domain has
// "de".
TEST_F(GeographyTest, TheDomainSuffixGivesTheCountryOrANumericAddress) {
    TemplateTables& t = context->templateTables;
    ASSERT_EQ(1, Visit("example.de"));
    ASSERT_EQ(1, Visit("example.com"));
    ASSERT_EQ(1, Visit("10.1.2.3"));
    ASSERT_EQ(1, Visit("example.info"));  // a long unlisted suffix counts as numeric
    ASSERT_EQ(1, Visit("localhost"));
    ASSERT_EQ(1, Visit("example.de", false, 0));  // not a new visit: nothing
    EXPECT_EQ(1u, t.foreignHitsBySlot[3]);
    EXPECT_EQ(1u, t.domesticHitsBySlot[3]);
    EXPECT_EQ(3u, t.numericHitsBySlot[3]);
    EXPECT_EQ((std::vector<std::string>{"DE", "US"}), Names(TopCountries));
    EXPECT_EQ(1u, Visits(TopCountries, "DE"));
    EXPECT_EQ((std::vector<std::string>{"International", "US", "Unknown"}), Names(TopVisitors));
    EXPECT_EQ(3u, Hits(TopVisitors, "Unknown"));
    EXPECT_EQ(3u, Hits(TopGeoRegions, "GeoRegionUnknown"));
    // A suffix tells the country at best, so visits known by suffix alone leave the states table
    // empty.
    EXPECT_TRUE(Names(TopStates).empty());
}

TEST_F(GeographyTest, EveryCountryIsHomeWithTheStar) {
    context->homeCountry = "*";
    ASSERT_EQ(1, Visit("example.de"));
    ASSERT_EQ(1, Visit("example.com"));
    // With the star, "de" moves from the foreign counter to the domestic one, and both visits
    // share one TopVisitors row.
    EXPECT_EQ(2u, context->templateTables.domesticHitsBySlot[3]);
    EXPECT_EQ(0u, context->templateTables.foreignHitsBySlot[3]);
    EXPECT_EQ(2u, Hits(TopVisitors, "*"));  // the country name of "*": the code itself
}

TEST_F(GeographyTest, AFoundCompanyGivesCountryStateAndCity) {
    // The fields are name, city, state and country. The domain ends in "de", yet the visit counts
    // as US, because a found company goes before the suffix. The codes are in lower case to show
    // which rows change them.
    company = {"Example Corp", "San Jose", "ca", "us"};
    ASSERT_EQ(1, Visit("example.de", true));
    EXPECT_EQ(1u, Hits(TopCountries, "US"));
    EXPECT_EQ(1u, context->templateTables.domesticHitsBySlot[3]);
    // The state row keeps the code as the lookup gave it, "ca", while the country row above is in
    // upper case and the city row below is built from the full names.
    EXPECT_EQ(1u, Visits(TopStates, "ca"));
    EXPECT_EQ(1u, Visits(TopCities, "San Jose, California, United States"));

    // With an empty state the city row leaves that part out, with no empty place between commas:
    // "Berlin, Germany".
    company = {"Beispiel AG", "Berlin", "", "DE"};
    context->homeCountry = "*";
    ASSERT_EQ(1, Visit("example.com", true));
    EXPECT_EQ(1u, Hits(TopCities, "Berlin, Germany"));
    EXPECT_EQ(1u, Names(TopStates).size());  // only US and CA count states

    // "N/A" stands for an unknown city and makes no row, so the two cities counted above remain
    // the only ones.
    company = {"Nowhere Inc", "N/A", "", "US"};
    ASSERT_EQ(1, Visit("example.com", true));
    EXPECT_EQ(2u, Names(TopCities).size());
}

TEST_F(GeographyTest, CountryAndStateNamesFallBackToTheCode) {
    // Codes are compared in any case of their letters. A code missing from the list comes back as
    // it was given, so a row has a name even when the list is short.
    EXPECT_EQ("Germany", LookupCountryName(context.get(), "de"));
    EXPECT_EQ("XX", LookupCountryName(context.get(), "XX"));
    EXPECT_EQ("California", LookupStateName(context.get(), "Ca"));
    EXPECT_EQ("NV", LookupStateName(context.get(), "NV"));
}

TEST_F(TableAccumulatorsTest, ReferrerQueriesAreCutAndCountedOncePerVisit) {
    Enable({TopReferers, TopReferingSites});
    std::string query(50, 'q');
    TestHit hit;
    hit.Referrer(("http://search.example.com/find?" + query).c_str());
    // Begins as neither a row number nor the -1 that means none, so a call that forgot to write it
    // would be noticed.
    int32_t site = -2;
    ASSERT_EQ(1, Referrers_CountHit(context.get(), &hit.record, 0, 1, &site));
    std::string cut = "http://search.example.com/find?" + query.substr(0, 35);
    // The cut is made in the record's own text, so whoever reads the referrer after this call sees
    // the shortened one. The 50 letters of the query become 35, the value of kReferrerQueryKept,
    // and the part up to the question mark stays whole.
    EXPECT_EQ(cut, hit.record.lpszReferrer);
    EXPECT_EQ(1u, Visits(TopReferers, cut));
    EXPECT_EQ(0, site);
    ASSERT_EQ(1, Referrers_CountHit(context.get(), &hit.record, 0, 0, &site));  // same visit
    EXPECT_EQ(1u, Hits(TopReferers, cut));
    EXPECT_EQ(-1, site);
    hit.record.wLogFormat = 7;  // a referrer log counts every line
    // The visit flag is still 0 here, as in the call before, which counted nothing; the log format
    // alone makes the difference, and the hits go from 1 to 2.
    ASSERT_EQ(1, Referrers_CountHit(context.get(), &hit.record, 0, 0, &site));
    EXPECT_EQ(2u, Hits(TopReferers, cut));
}

TEST_F(TableAccumulatorsTest, ReferringSitesKeepTheSchemeAndSite) {
    Enable({TopReferingSites});
    const std::string host(250, 'h');
    const std::string long250 = "http://" + host + "/page.html";
    const std::string long200 = long250.substr(0, 200);
    const std::string atCut = "http://" + host.substr(0, 192) + ":80/x";  // ':' is the 200th byte
    // The 7 bytes of the scheme and 192 letters make 199. The colon is therefore still within the
    // cut, ends the site and is replaced by a slash.
    const std::string atCutSite = "http://" + host.substr(0, 192) + "/";
    struct Case {
        const char* referrer;
        const char* site;
    } cases[] = {
        {"http://www.example.com:8080/a/b.html", "http://www.example.com/"},
        {"HTTPS://a.example.org\\x", "HTTPS://a.example.org/"},
        {"ftp://files.example.net/pub", "ftp://files.example.net/"},
        {"file:///C:/pages/a.html", "file:///C:/pages/a.html"},
        {"www.example.com", "www.example.com"},
        {"", "No Referrer"},
        // Schemes in any case, short referrers and texts that only look
        // like a scheme.
        {"hTtPs://Mixed.Example/p", "hTtPs://Mixed.Example/"},
        {"FTP://a", "FTP://a"},
        {"http://", "http://"},
        {"http:/x/y", "http/"},
        {"gopher://g.example/x", "gopher/"},
        {"https:x", "https/"},
        {"FILE:///x/y", "FILE:///x/y"},
        {"file://host/x", "file/"},
        {"\\\\share\\x", "/"},
        // A site is cut with the referrer: a separator past the cut is not
        // seen, one just before it still ends the site.
        {long250.c_str(), long200.c_str()},
        {atCut.c_str(), atCutSite.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer);
        TestHit hit;
        hit.Referrer(c.referrer);
        int32_t site = -1;
        ASSERT_EQ(1, Referrers_CountHit(context.get(), &hit.record, 0, 1, &site));
        // The rows of all cases gather in one table, so each is found by the number the call
        // reported. This check must stop the test on -1, which the conversion below would turn
        // into a huge index.
        ASSERT_GE(site, 0);
        EXPECT_STREQ(c.site, Table(TopReferingSites)->items[static_cast<size_t>(site)]->name);
    }
}

TEST_F(TableAccumulatorsTest, PagesAreTimedByTheNextPageAndTheFirstIsTheEntryPage) {
    Enable({TopDocuments, TopEntryPage});
    NameTableItem* visitor = NewVisitor();
    TestHit first, second, third;
    // The third hit is later in order but 50 seconds earlier in time than the second, as happens
    // when log lines are not sorted.
    first.URL(kSite, "/index.html").Class(REC_PAGE).At(kSunday10);
    second.URL(kSite, "/next.html").Class(REC_PAGE).At(kSunday10 + 150);
    third.URL(kSite, "/index.html").Class(REC_PAGE).At(kSunday10 + 100);  // earlier than the last page
    ASSERT_EQ(1, Documents_CountHit(context.get(), &first.record, 0, visitor));
    ASSERT_EQ(1, Documents_CountHit(context.get(), &second.record, 0, visitor));
    NameTableItem* index = Find(TopDocuments, first.record.szURL);
    ASSERT_TRUE(index);
    // A page's time is known when the next page arrives, so the 150 seconds go to the first page's
    // row during the second call. The visitor has two views by then, and the page has one timed
    // view.
    EXPECT_EQ(150u, index->viewSeconds);
    EXPECT_EQ(1u, index->viewCount);
    EXPECT_EQ(150u, visitor->viewSeconds);
    EXPECT_EQ(2u, visitor->viewCount);
    ASSERT_EQ(1, Documents_CountHit(context.get(), &third.record, 0, visitor));
    // The third page comes before the last page time, so the difference counts as 0 and does not
    // wrap round to a huge unsigned number. The view is still counted as timed.
    EXPECT_EQ(0u, Find(TopDocuments, second.record.szURL)->viewSeconds);
    EXPECT_EQ(1u, Find(TopDocuments, second.record.szURL)->viewCount);
    // The earlier hit does not move the visitor's clock back; otherwise the next page would be
    // credited with seconds already given out.
    EXPECT_EQ(kSunday10 + 150, visitor->lastPageTime);

    EXPECT_EQ(3u, context->templateTables.pageViews);
    EXPECT_EQ(2u, Hits(TopDocuments, first.record.szURL));
    EXPECT_EQ(1u, Visits(TopDocuments, first.record.szURL));  // once per visit
    EXPECT_EQ(std::vector<std::string>{first.record.szURL}, Names(TopEntryPage));

    // An upload is no page view; a full TopDocuments takes nothing.
    TestHit upload;
    upload.URL(kSite, "/in.html").Class(REC_PAGE | REC_UPLOAD);
    ASSERT_EQ(1, Documents_CountHit(context.get(), &upload.record, 0, visitor));
    // The full mark belongs to the table's descriptor and not to the context. The check of the
    // page views below covers both calls: neither the upload nor the page offered to the full
    // table raises them above 3.
    TheReportTableDescriptors()[TopDocuments].full = 1;
    ASSERT_EQ(1, Documents_CountHit(context.get(), &first.record, 0, visitor));
    EXPECT_EQ(3u, context->templateTables.pageViews);
}

TEST_F(TableAccumulatorsTest, PageTimingWithoutAPreviousPageOnlyCountsTheView) {
    NameTableItem* visitor = NewVisitor();
    // A visitor with no last page time gives nothing to time, so the answer is 0. The call still
    // leaves the form flag, row 4 and time 100 behind, and the next call works from these: 130
    // less 100 gives the 30 seconds.
    EXPECT_EQ(0, PageTiming(visitor, context->templateTables.tables, 1, 4, 100));
    EXPECT_EQ(1u, visitor->viewCount);
    EXPECT_EQ(1u, visitor->lastPageIsForm);
    EXPECT_EQ(4, visitor->lastPageRow);
    EXPECT_EQ(1, PageTiming(visitor, context->templateTables.tables, 0, 0, 130));  // no TopForms row 4: the visitor still counts
    EXPECT_EQ(30u, visitor->viewSeconds);
    EXPECT_EQ(2u, visitor->viewCount);
}

TEST_F(TableAccumulatorsTest, AFormAsTheFirstPageOfAVisitIsItsEntryPage) {
    Enable({TopForms, TopEntryPage, TopFormErrors, TopDocuments});
    NameTableItem* visitor = NewVisitor();
    TestHit form, page;
    form.URL(kSite, "/cgi/order.cgi?item=7").Class(REC_FORM).At(kSunday10);
    page.URL(kSite, "/thanks.html").Class(REC_PAGE).At(kSunday10 + 20);
    // The form comes first and is not a page, so the forms accumulator itself notes it as the
    // visitor's last page and entry page.
    ASSERT_EQ(1, Forms_CountHit(context.get(), &form.record, 0, visitor, 1, false));
    ASSERT_EQ(1, Documents_CountHit(context.get(), &page.record, 0, visitor));
    std::string formURL = std::string(kSite) + "/cgi/order.cgi";
    EXPECT_EQ(std::vector<std::string>{formURL}, Names(TopForms));
    // The query is cut off before the form is named, and the page that follows does not become a
    // second entry page of the same visit.
    EXPECT_EQ(std::vector<std::string>{formURL}, Names(TopEntryPage));
    // The 20 seconds until the next page go to the form's row in TopForms, because the visitor
    // remembers that its last page was a form. A row number alone would not tell which of the two
    // tables it belongs to.
    EXPECT_EQ(20u, Find(TopForms, formURL)->viewSeconds);
    EXPECT_EQ(1u, Hits(TopFormErrors, "Successful Forms Submitted"));
    EXPECT_EQ(1u, context->templateTables.formSubmissions);

    // A failed form counts only in the counters and TopFormErrors.
    form.record.bSuccess = 0;
    // Runs without a visitor row, which is allowed. The submission counter rises to 2 with the
    // failed one, while the form's own row stays at 1 hit.
    ASSERT_EQ(1, Forms_CountHit(context.get(), &form.record, 0, nullptr, 0, false));
    EXPECT_EQ(2u, context->templateTables.formSubmissions);
    EXPECT_EQ(1u, context->templateTables.failedFormSubmissions);
    EXPECT_EQ(1u, Hits(TopFormErrors, "Failed Forms Submitted"));
    EXPECT_EQ(1u, Hits(TopForms, formURL));
}

TEST_F(TableAccumulatorsTest, IntranetPatternsSubnetsAndRanges) {
    // Uses EXPECT, since GoogleTest's ASSERT macros return from the function without a value and
    // cannot stand in a lambda that answers an entry.
    auto entry = [](const char* line) {
        IntranetEntry e;
        EXPECT_TRUE(ParseIntranetLine(line, &e)) << line;
        return e;
    };
    // Each line holds domain, company, city, state, country and the pattern. The entries are tried
    // in this order and the first match wins.
    context->intranetEntries = {
        entry("corp.example,Example Corp,Boston,MA,US,*corp.example.com"),
        entry("web.example,Web Team,Boston,MA,US,www*.example.com"),
        entry("lab.example,Lab,Boston,MA,US,10.1.0.0/16"),
        entry("dmz.example,DMZ,Boston,MA,US,192.168.5.10-192.168.5.20"),
    };
    struct Case {
        const char* host;
        const char* domain;  // null: no match
    } cases[] = {
        {"megacorp.example.com", "corp.example"},
        {"CORP.Example.COM", "corp.example"},
        {"corpx.example.com", nullptr},
        {"www2.example.com", "web.example"},
        {"www.example.com", "web.example"},
        {"a.www2.example.com", nullptr},  // part counts differ
        {"10.1.200.3", "lab.example"},
        {"10.2.0.1", nullptr},
        {"192.168.5.15", "dmz.example"},
        {"192.168.5.21", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Both outputs begin with a text of their own, so that a miss can be seen to leave them
        // alone. Callers rely on this to keep the domain they already had.
        char domain[REC_DOMAIN_SIZE] = "before";
        std::string company = "none";
        EXPECT_EQ(c.domain ? 1 : 0, IntranetMatch(context.get(), c.host, domain, sizeof domain, &company));
        EXPECT_STREQ(c.domain ? c.domain : "before", domain);
        if (!c.domain) {
            EXPECT_EQ("none", company);
        }
    }
    std::string many;
    // Forty parts and the two of "example.com" make 42, above the limit of 32. The host must be
    // refused without a match.
    for (int i = 0; i < 40; ++i) many += "a.";
    many += "example.com";
    char domain[REC_DOMAIN_SIZE] = "";
    EXPECT_EQ(0, IntranetMatch(context.get(), many.c_str(), domain, sizeof domain, nullptr));
}

TEST_F(TableAccumulatorsTest, WeekdayAndHourRowsAreMadeInOrderWithTheFirstHit) {
    Enable({TopWeekdays, TopHours});
    TestHit hit;
    // This is 10:59:59, the last second of its hour, and must still count in the row
    // "10:00-10:59".
    hit.At(kSunday10 + 3599);
    ASSERT_EQ(1, Weekdays_CountHit(context.get(), &hit.record, 2, 1));
    ASSERT_EQ(1, Hours_CountHit(context.get(), &hit.record, 2, 1));
    hit.At(kSunday10 + 3600 * 24 + 3600);  // Monday 11:00
    ASSERT_EQ(1, Weekdays_CountHit(context.get(), &hit.record, 2, 0));
    ASSERT_EQ(1, Hours_CountHit(context.get(), &hit.record, 2, 0));
    // Two hits are enough for seven weekday rows and 24 hour rows, in calendar order and not in
    // the order of the hits. Days and hours without traffic thus have a row as well.
    EXPECT_EQ((std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}), Names(TopWeekdays));
    std::vector<std::string> hours = Names(TopHours);
    ASSERT_EQ(24u, hours.size());
    EXPECT_EQ("00:00-00:59", hours.front());
    EXPECT_EQ("23:00-23:59", hours.back());
    EXPECT_EQ(1u, Visits(TopWeekdays, "Sun"));
    EXPECT_EQ(1u, Hits(TopWeekdays, "Mon"));
    EXPECT_EQ(0u, Visits(TopWeekdays, "Mon"));
    EXPECT_EQ(1u, Hits(TopHours, "10:00-10:59"));
    EXPECT_EQ(1u, Hits(TopHours, "11:00-11:59"));
}

// Rows that stand elsewhere than their fixed places (a table filled before
// the run's first hit, in another order) are found by their names.
TEST_F(TableAccumulatorsTest, WeekdayAndHourRowsOutOfTheirPlacesAreFoundByName) {
    using accumulate::Row;
    Enable({TopWeekdays, TopHours});
    // Puts the week in backwards, so a row taken by its weekday number would be the wrong one for
    // six of the seven days. Wednesday alone stands in the middle either way.
    for (const char* day : {"Sat", "Fri", "Thu", "Wed", "Tue", "Mon", "Sun"})
        ASSERT_TRUE(Row(context.get(), TopWeekdays, day).row);
    ASSERT_TRUE(Row(context.get(), TopHours, "11:00-11:59").row);
    ASSERT_TRUE(Row(context.get(), TopHours, "10:00-10:59").row);
    // Takes the empty mark from the two tables, so that the accumulators treat them as already
    // begun and do not make the full set of rows. The hours end with three rows and not 24.
    accumulate::ClearEmpty(TopWeekdays);
    accumulate::ClearEmpty(TopHours);
    TestHit hit;
    hit.At(kSunday10);
    ASSERT_EQ(1, Weekdays_CountHit(context.get(), &hit.record, 0, 1));
    ASSERT_EQ(1, Hours_CountHit(context.get(), &hit.record, 0, 1));
    // Six days and 13 hours after Sunday 10:00 is Saturday 23:00. The Saturday row is there
    // already, while the hour row is missing and must be added at the end of the table.
    hit.At(kSunday10 + 3600 * 24 * 6 + 3600 * 13);  // Saturday 23:00
    ASSERT_EQ(1, Weekdays_CountHit(context.get(), &hit.record, 0, 0));
    ASSERT_EQ(1, Hours_CountHit(context.get(), &hit.record, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"Sat", "Fri", "Thu", "Wed", "Tue", "Mon", "Sun"}), Names(TopWeekdays));
    EXPECT_EQ((std::vector<std::string>{"11:00-11:59", "10:00-10:59", "23:00-23:59"}), Names(TopHours));
    for (const char* day : {"Sun", "Sat"}) EXPECT_EQ(1u, Hits(TopWeekdays, day)) << day;
    EXPECT_EQ(1u, Visits(TopWeekdays, "Sun"));
    EXPECT_EQ(0u, Visits(TopWeekdays, "Sat"));
    EXPECT_EQ(0u, Hits(TopWeekdays, "Mon"));
    EXPECT_EQ(1u, Hits(TopHours, "10:00-10:59"));
    EXPECT_EQ(0u, Hits(TopHours, "11:00-11:59"));
    EXPECT_EQ(1u, Hits(TopHours, "23:00-23:59"));
}

TEST_F(TableAccumulatorsTest, DirectoryRows) {
    Enable({TopDirectory});
    // The home page lies in a folder of its own. For URLs below it the first folder is counted
    // after that prefix: "/store/x/y.html" belongs to "/store/x", and a page directly in it to
    // "/store/".
    context->homePageURL = "http://www.shop.com/store";
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/docs/a/b.html", "http://www.shop.com/docs"},
        {"/a.html", "http://www.shop.com/"},
        {"/store/x/y.html", "http://www.shop.com/store/x"},
        {"/store/y.html", "http://www.shop.com/store/"},
        {"/docs\\win.html", "http://www.shop.com/docs"},
    };
    // One visitor makes all the hits. Two cases lead to "/docs", so that folder ends with two hits
    // but a single visit.
    NameTableItem* visitor = NewVisitor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TestHit hit;
        hit.URL(kSite, c.path);
        hit.record.dwBytes = 100;
        ASSERT_EQ(1, Directory_CountHit(context.get(), &hit.record, 0, visitor));
        EXPECT_EQ(1u, Visits(TopDirectory, c.folder));
    }
    EXPECT_EQ(2u, Hits(TopDirectory, "http://www.shop.com/docs"));
    EXPECT_EQ(1u, Visits(TopDirectory, "http://www.shop.com/docs"));
    TestHit cached, proxied;
    cached.URL(kSite, "/docs/c.html");
    // A 304 answer sends no content: the hit is counted, but neither the transfer nor the bytes.
    // The folder reaches 3 hits with 2 transfers, and its bytes stay at twice 100.
    cached.record.dwStatus = 304;
    cached.record.dwBytes = 100;
    ASSERT_EQ(1, Directory_CountHit(context.get(), &cached.record, 0, visitor));
    NameTableItem* docs = Find(TopDirectory, "http://www.shop.com/docs");
    EXPECT_EQ(3u, docs->hits);
    EXPECT_EQ(2u, docs->transfers);
    EXPECT_EQ(200.0, docs->bytes);
    proxied.URL(kSite, "/docs/d.html");
    // The raw request names another site than the URL does. Such a hit is left out of the folders,
    // so the hits stay at 3.
    proxied.raw = "http://elsewhere.com/docs/d.html";
    proxied.Point();
    ASSERT_EQ(1, Directory_CountHit(context.get(), &proxied.record, 0, visitor));
    EXPECT_EQ(3u, docs->hits);
}

// The folder is found in the URL where it stands: names longer than a word,
// URLs without the home page's prefix, and a URL filling its whole room
// without an end or a separator.
TEST_F(TableAccumulatorsTest, DirectoryRowsOfUnusualURLs) {
    Enable({TopDirectory});
    context->homePageURL = "http://www.shop.com/store";
    // Without the home page's prefix the folder is sought after the site. A text with no separator
    // to end it is taken whole, so "relative-page.html" is its own row, while
    // "relative/folder/page.html" ends at its first slash.
    struct Case {
        const char* site;
        const char* path;
        const char* folder;
    } cases[] = {
        {kSite, "/a-folder-name-of-many-words/x.html", "http://www.shop.com/a-folder-name-of-many-words"},
        {kSite, "/a-page-name-of-many-words.html", "http://www.shop.com/"},
        {kSite, "/another-folder-of-many-words\\x.html", "http://www.shop.com/another-folder-of-many-words"},
        {"http://other.example.com", "/pictures/of/cats.png", "http://other.example.com/pictures"},
        {"http://other.example.com", "", "http://other.example.com"},
        {"", "relative-page.html", "relative-page.html"},
        {"", "relative/folder/page.html", "relative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + c.path);
        TestHit hit;
        hit.URL(c.site, c.path);
        hit.raw = "/";
        hit.Point();
        ASSERT_EQ(1, Directory_CountHit(context.get(), &hit.record, 0, nullptr));
        EXPECT_EQ(1u, Hits(TopDirectory, c.folder));
    }
    TestHit full;
    // Fills the field to its last byte, with no terminating null. The accumulator has to stop at
    // the size of the field, and the row gets one byte less than that size.
    std::memset(full.record.szURL, 'a', sizeof full.record.szURL);
    ASSERT_EQ(1, Directory_CountHit(context.get(), &full.record, 0, nullptr));
    EXPECT_EQ(1u, Hits(TopDirectory, std::string(sizeof full.record.szURL - 1, 'a')));
}

TEST_F(TableAccumulatorsTest, ExtensionRows) {
    // The extension is taken from the path before the query, so the dot in "x=1.5" is passed over.
    // A URL ending in a slash takes the extension of the default page if one is set, and otherwise
    // counts under the empty name.
    struct Case {
        const char* path;
        const char* defaultPage;
        uint32_t status;
        const char* row;  // null: not counted
    } cases[] = {
        {"/a/b.html", nullptr, 200, "html"},
        {"/a/run.cgi?x=1.5", nullptr, 200, "cgi"},
        {"/a/", "index.htm", 200, "htm"},
        {"/a/", nullptr, 200, ""},
        {"/a/b.gif", nullptr, 304, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TearDown();
        SetUp();
        // Has to follow SetUp, which brings a new context; set earlier, the default page would be
        // lost with the old one.
        if (c.defaultPage) context->defaultPages.reset(NewFilterString(c.defaultPage, std::strlen(c.defaultPage)));
        TestHit hit;
        hit.URL(kSite, c.path);
        hit.record.dwStatus = c.status;
        hit.record.dwBytes = 10;
        ASSERT_EQ(1, Extensions_CountHit(context.get(), &hit.record, 0));  // made without being enabled
        if (!c.row) {
            EXPECT_TRUE(Names(TopExtensions).empty());
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{c.row}, Names(TopExtensions));
        EXPECT_EQ(10.0, Find(TopExtensions, c.row)->bytes);
    }
}

TEST_F(TableAccumulatorsTest, DownloadsAndUploadsThroughTheStepSequence) {
    Enable({TopDownloads, TopUploads, TopExtensions});
    FileType zip{};
    std::strcpy(zip.Name, "zip");
    context->downloadTypes = {zip};
    NameTableItem* visitor = NewVisitor();
    // Goes through the whole step sequence, as a real hit does, so it also checks that each hit
    // reaches the accumulator meant for it: downloads by extension, uploads by class.
    auto run = [&](TestHit& hit, int newVisitor) {
        HitAnalysis a;
        a.context = context.get();
        a.record = &hit.record;
        a.visitor = visitor;
        a.newVisitor = newVisitor;
        return SuccessfulHitTablesStep(a);
    };
    TestHit get, again, put, page;
    get.URL(kSite, "/files/tool.zip");
    again.URL(kSite, "/files/tool.zip");
    put.URL(kSite, "/files/up.zip").Class(REC_UPLOAD);
    put.record.wMethod = REC_METHOD_PUT;
    page.URL(kSite, "/files/list.html");
    ASSERT_EQ(1, run(get, 1));
    ASSERT_EQ(1, run(again, 0));
    ASSERT_EQ(1, run(put, 0));
    ASSERT_EQ(1, run(page, 0));
    EXPECT_EQ(std::vector<std::string>{get.record.szURL}, Names(TopDownloads));
    EXPECT_EQ(2u, Hits(TopDownloads, get.record.szURL));
    EXPECT_EQ(1u, Visits(TopDownloads, get.record.szURL));
    // The uploaded file is a zip too, yet it appears among the uploads and not the downloads. An
    // upload is kept out of the downloads even when its extension is listed.
    EXPECT_EQ(std::vector<std::string>{put.record.szURL}, Names(TopUploads));
    EXPECT_EQ((std::vector<std::string>{"zip", "html"}), Names(TopExtensions));
    EXPECT_EQ(2u, Hits(TopExtensions, "zip"));  // not the upload
}

// A visitor state that records the referring-site row of the hits it hears of.
struct SiteRowState final : VisitorState {
    bool Hit(AnalysisContext*, ZanRecord*, uint32_t, bool, int32_t row) override {
        siteRow = row;
        return true;
    }
    // The rest of the interface has nothing to do here. The object lives on the test's stack, so
    // Release must not delete it.
    void Close(AnalysisContext*) override {}
    void JoinAndClose(AnalysisContext*, const VisitorState*) override {}
    VisitorState* HandOn() const override { return nullptr; }
    void Release() override {}
    // Begins as neither a row nor the -1 for none, so a Hit that was not called would show in the
    // check.
    int32_t siteRow = -5;
};

TEST_F(TableAccumulatorsTest, TheStepSequenceHandsTheSiteRowOnToTheCommerceAnalysis) {
    Enable({TopAds, TopAdViews, TopReferingSites, TopDocuments});
    // The entry holds a name, the view URLs and the click URLs. "%42" is the escaped letter B, so
    // the campaign's URL must be decoded before it can match the upper-cased "/ADS/BANNER.GIF".
    context->adEntries = {AdViewsEntry{"Spring", {"/ADS/%42ANNER.GIF"}, {}}};
    NameTableItem* visitor = NewVisitor();
    SiteRowState state;
    visitor->visitorState = &state;
    TestHit hit;
    hit.URL(kSite, "/ads/banner.gif?c=1").Referrer("http://ref.example.com/x").Class(REC_PAGE);
    HitAnalysis a;
    a.context = context.get();
    a.record = &hit.record;
    a.visitor = visitor;
    a.newVisitor = 1;
    // The answer is kept and checked after the visitor has let go of the state. An ASSERT placed
    // here could leave the test early, with the visitor still pointing at a local object that is
    // gone.
    int answer = SuccessfulHitTablesStep(a);
    visitor->visitorState = nullptr;
    ASSERT_EQ(1, answer);
    EXPECT_EQ(1u, Hits(TopAdViews, "Spring"));
    EXPECT_EQ(1u, Visits(TopAdViews, "Spring"));
    // This table is not among those enabled above, yet it has a row: the entry requests are
    // counted regardless.
    EXPECT_EQ(1u, Hits(TopEntryRequest, hit.record.szURL));
    // The first referring site gets row 0. The same number must stand in the hit's analysis and
    // arrive at the visitor state, which is called later in the sequence than the referrers.
    EXPECT_EQ(0, a.referringSiteRow);
    EXPECT_EQ(0, state.siteRow);
    EXPECT_NE(0u, visitor->flags & kRowCountedPage);
}

TEST_F(TableAccumulatorsTest, AdViewsAndClicksOfTheFirstMatchingCampaign) {
    Enable({TopAds, TopAdViews, TopAdClicks});
    // "Also" would match too, since "/ADS/" occurs in the path, but "Spring" stands before it and
    // a hit counts for one campaign. Changing the order of the entries changes which campaign is
    // credited.
    context->adEntries = {
        AdViewsEntry{"Lower", {"/ads/a.gif"}, {}},  // lower case never matches
        AdViewsEntry{"Spring", {"/ADS/A.GIF"}, {"/GO/SPRING"}},
        AdViewsEntry{"Also", {"/ADS/"}, {}},
    };
    NameTableItem* visitor = NewVisitor();
    TestHit view, view2, click;
    view.URL(kSite, "/ads/a.gif");
    view2.URL(kSite, "/ads/a.gif");
    click.URL(kSite, "/go/spring");
    ASSERT_EQ(1, Ads_CountHit(context.get(), &view.record, 0, visitor));
    ASSERT_EQ(1, Ads_CountHit(context.get(), &view2.record, 0, visitor));
    ASSERT_EQ(1, Ads_CountHit(context.get(), &click.record, 0, visitor));
    EXPECT_EQ(std::vector<std::string>{"Spring"}, Names(TopAds));
    // TopAds adds up both kinds, two views and one click, while the other two tables hold them
    // apart.
    EXPECT_EQ(3u, Hits(TopAds, "Spring"));
    EXPECT_EQ(2u, Hits(TopAdViews, "Spring"));
    EXPECT_EQ(1u, Visits(TopAdViews, "Spring"));
    EXPECT_EQ(1u, Visits(TopAdClicks, "Spring"));
}

TEST_F(TableAccumulatorsTest, AuthenticatedUsersCountAVisitAfterTheCacheTime) {
    Enable({TopAuthUsers});
    TestHit hit;
    hit.User("alice");
    // The gaps are 500, 1800 and 1801 seconds. Exactly 1800 is not longer than the cache time and
    // continues the visit; one second more opens a new one. The gap runs from the last hit and not
    // from the start of the visit.
    for (uint32_t t : {1000u, 1500u, 3300u, 5101u}) {
        hit.At(t);
        ASSERT_EQ(1, AuthUsers_CountHit(context.get(), &hit.record, 0));
    }
    EXPECT_EQ(4u, Hits(TopAuthUsers, "alice"));
    EXPECT_EQ(2u, Visits(TopAuthUsers, "alice"));  // 1000, and 5101 (1801 s after 3300)
}

TEST_F(TableAccumulatorsTest, CompanyRowsJoinDomainAndIntranetCompany) {
    Enable({TopCompanies});
    TestHit hit, unresolved, bare;
    // Covers the three ways to a name: a known domain is joined with the company text, the default
    // domain gives way to the host, and with no host either the row is "No Country". The default
    // domain is recognised in any case of its letters.
    hit.Host("pc1.example.com", "example.com");
    unresolved.Host("10.0.0.7", "No Domain");
    bare.Host("", "no domain");
    ASSERT_EQ(1, Companies_CountHit(context.get(), &hit.record, 0, 1, "Example Corp"));
    ASSERT_EQ(1, Companies_CountHit(context.get(), &unresolved.record, 0, 1, ""));
    ASSERT_EQ(1, Companies_CountHit(context.get(), &bare.record, 0, 0, ""));
    // The literal is split in two because a hexadecimal escape takes in every hex digit that
    // follows: in one piece, the E of "Example" would become part of the separator.
    EXPECT_EQ(1u, Visits(TopCompanies, "example.com\x1e" "Example Corp"));
    EXPECT_EQ(1u, Visits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(1u, Hits(TopCompanies, "No Country"));
    EXPECT_EQ(0u, Visits(TopCompanies, "No Country"));
}

// A client of the default domain is its own company, named by its host,
// whichever visitor row comes with the hit: one named by the host lends its
// hashed name, one named otherwise (by a cookie) must not name the company.
TEST_F(TableAccumulatorsTest, DefaultDomainCompaniesAreNamedByTheHostWithOrWithoutTheVisitor) {
    Enable({TopCompanies});
    // These rows serve for their names alone: the first equals the host of the hits it comes with,
    // the second has nothing to do with a host.
    NameTableItem* byHost = NewIndexedVisitor("10.0.0.7");
    NameTableItem* byCookie = NewIndexedVisitor("session=abc");
    TestHit first, again, other;
    first.Host("10.0.0.7", "No Domain");
    again.Host("10.0.0.7", "No Domain");
    other.Host("10.0.0.8", "No Domain");
    ASSERT_EQ(1, Companies_CountHit(context.get(), &first.record, 0, 1, "", byHost));
    // The same host without a visitor row must reach the row made with one. The borrowed name and
    // hash are a shortcut and must not change the result.
    ASSERT_EQ(1, Companies_CountHit(context.get(), &again.record, 0, 0, ""));
    ASSERT_EQ(1, Companies_CountHit(context.get(), &other.record, 0, 1, "", byCookie));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.7", "10.0.0.8"}), Names(TopCompanies));
    EXPECT_EQ(2u, Hits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(1u, Visits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(1u, Hits(TopCompanies, "10.0.0.8"));

    // A visitor row named by a host the hit's host begins, or that begins
    // it, lends nothing: each host is its own company.
    TestHit longer, shorter;
    longer.Host("10.0.0.70", "No Domain");
    shorter.Host("10.0.0.7", "No Domain");
    ASSERT_EQ(1, Companies_CountHit(context.get(), &longer.record, 0, 1, "", byHost));
    ASSERT_EQ(1, Companies_CountHit(context.get(), &shorter.record, 0, 1, "", NewIndexedVisitor("10.0.0.70")));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.7", "10.0.0.8", "10.0.0.70"}), Names(TopCompanies));
    EXPECT_EQ(3u, Hits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(1u, Hits(TopCompanies, "10.0.0.70"));
}

// VisitorTracking names the visitor by its host, whichever visitor row comes
// with the hit: the row's own name and hash only when it is that very host.
TEST_F(TableAccumulatorsTest, TrackedVisitorsAreNamedByTheHostWhateverTheVisitorRow) {
    Enable({VisitorTracking});
    // Three hosts come twice each, with a matching visitor row, one whose name is longer or
    // shorter, one named by a cookie, or none. Each host must end with one row and two hits.
    struct Case {
        const char* host;
        const char* visitor;  // null: no visitor row
    } cases[] = {
        {"10.0.0.7", "10.0.0.7"}, {"10.0.0.70", "10.0.0.7"}, {"10.0.0.7", "10.0.0.70"},
        {"10.0.0.8", nullptr},    {"10.0.0.8", "10.0.0.8"},  {"10.0.0.70", "cookie=10.0.0.70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TestHit hit;
        hit.Host(c.host, "No Domain").At(kSunday10);
        HitAnalysis step;
        step.context = context.get();
        step.record = &hit.record;
        step.visitor = c.visitor ? NewIndexedVisitor(c.visitor) : nullptr;
        ASSERT_EQ(1, VisitorTrackingStep(step));
    }
    EXPECT_EQ((std::vector<std::string>{"10.0.0.7", "10.0.0.70", "10.0.0.8"}), Names(VisitorTracking));
    EXPECT_EQ(2u, Hits(VisitorTracking, "10.0.0.7"));
    EXPECT_EQ(2u, Hits(VisitorTracking, "10.0.0.70"));
    EXPECT_EQ(2u, Hits(VisitorTracking, "10.0.0.8"));
}

// A returning visitor's hit counts in the TopCompanies and VisitorTracking
// rows its visit's last hit counted in only while they bear its name: once
// the company row has expired into Others and its number went to another
// company, or the tables were made anew, the hit counts in the row of its
// own name.
TEST_F(TableAccumulatorsTest, AReturningVisitorsHitCountsInTheRowOfItsOwnNameWhateverWasRemembered) {
    Enable({TopCompanies, VisitorTracking});
    // With 1800 seconds of cache, the jump from 20 to 4000 seconds further down leaves the first
    // company idle for 3980 and lets its row expire.
    context->cachedTime = 1800;
    context->maxTopCount = 0;  // every company row that leaves the cache goes into Others
    NameTableItem* v = NewIndexedVisitor("10.0.0.7");
    NameTableItem* w = NewIndexedVisitor("10.0.0.8");
    // Sends one hit through the visitor tracking and then the companies, the order in which a
    // visit's hit meets them. The same visitor row is passed each time, since what was remembered
    // from its last hit is what the test is after.
    auto hit = [&](NameTableItem* visitor, const char* host, uint32_t time, bool newVisitor) {
        TestHit h;
        h.Host(host, "No Domain").At(time);
        HitAnalysis step;
        step.context = context.get();
        step.record = &h.record;
        step.visitor = visitor;
        step.newVisitor = newVisitor ? 1 : 0;
        return VisitorTrackingStep(step) == 1 &&
               Companies_CountHit(context.get(), &h.record, 0, step.newVisitor, "", visitor) == 1;
    };
    ASSERT_TRUE(hit(v, "10.0.0.7", kSunday10, true));
    ASSERT_TRUE(hit(v, "10.0.0.7", kSunday10 + 10, false));
    ASSERT_TRUE(hit(v, "10.0.0.7", kSunday10 + 20, false));
    EXPECT_EQ(3u, Hits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(3u, Hits(VisitorTracking, "10.0.0.7"));

    // Past the cache time another company takes the number of the row that
    // went into Others.
    NameTableItem* before = Find(TopCompanies, "10.0.0.7");
    ASSERT_TRUE(hit(w, "10.0.0.8", kSunday10 + 4000, true));
    // The second company stands in the very row object the first one had. A remembered pointer or
    // number still looks valid, so the name alone can tell that it now means another company.
    EXPECT_EQ(before, Find(TopCompanies, "10.0.0.8"));
    // Row 0 of this table is Others, and it received the three hits of the expired company.
    EXPECT_EQ(3u, Table(TopCompanies)->items[0]->hits);
    ASSERT_TRUE(hit(v, "10.0.0.7", kSunday10 + 4010, false));
    ASSERT_TRUE(hit(w, "10.0.0.8", kSunday10 + 4020, false));
    // The returning visitor's company starts again with one hit in a new row. Its former three
    // stay in Others, and the second company's count is not touched by it.
    EXPECT_EQ(1u, Hits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(2u, Hits(TopCompanies, "10.0.0.8"));
    EXPECT_EQ(3u, Table(TopCompanies)->items[0]->hits);
    // The visitor's own row did not expire as the company's did, so it goes on from 3 to 4.
    EXPECT_EQ(4u, Hits(VisitorTracking, "10.0.0.7"));
    EXPECT_EQ(2u, Hits(VisitorTracking, "10.0.0.8"));

    // New tables, the other visitor first: each row number remembered now
    // names the other visitor's row.
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    // The hits are not marked as new visits although the tables are. The rows must be made all the
    // same, by name, and not sought at the places remembered from before.
    ASSERT_TRUE(hit(w, "10.0.0.8", kSunday10 + 5000, false));
    ASSERT_TRUE(hit(v, "10.0.0.7", kSunday10 + 5010, false));
    ASSERT_TRUE(hit(v, "10.0.0.7", kSunday10 + 5020, false));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.8", "10.0.0.7"}), Names(TopCompanies));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.8", "10.0.0.7"}), Names(VisitorTracking));
    EXPECT_EQ(2u, Hits(TopCompanies, "10.0.0.7"));
    EXPECT_EQ(1u, Hits(TopCompanies, "10.0.0.8"));
    EXPECT_EQ(2u, Hits(VisitorTracking, "10.0.0.7"));
    EXPECT_EQ(1u, Hits(VisitorTracking, "10.0.0.8"));
}

TEST_F(TableAccumulatorsTest, EntryRequestsAndTheHomePage) {
    context->homePagePath = "http://www.shop.com/";
    context->homePageURL = "http://www.shop.com";
    TestHit form, home, iis;
    form.URL(kSite, "/cgi/find.cgi?q=1").Class(REC_FORM);
    ASSERT_EQ(1, EntryRequest_CountHit(context.get(), &form.record, 4, 1));
    // A hit that opened no visit is not an entry request, so the visit count below stays at 1.
    ASSERT_EQ(1, EntryRequest_CountHit(context.get(), &form.record, 4, 0));
    EXPECT_EQ((std::vector<std::string>{std::string(kSite) + "/cgi/find.cgi"}), Names(TopEntryRequest));
    EXPECT_EQ(1u, Visits(TopEntryRequest, std::string(kSite) + "/cgi/find.cgi"));

    home.URL(kSite, "/");
    std::strcpy(home.record.szSite, "www.shop.com");
    ASSERT_EQ(1, HomePage_CountHit(context.get(), &home.record, 4, false));
    EXPECT_EQ(1u, context->templateTables.homePageHitsBySlot[4]);
    // This URL is not the configured home page path. In log format 3 a request for "//" still
    // counts as the home page, and the slot's counter goes to 2.
    iis.URL("http://intranet", "//");
    iis.record.wLogFormat = 3;
    ASSERT_EQ(1, HomePage_CountHit(context.get(), &iis.record, 4, false));
    EXPECT_EQ(2u, context->templateTables.homePageHitsBySlot[4]);
}

// The URL is the home page's path in any case of its letters and with
// either separator; a head or an extension of the path is not.
TEST_F(TableAccumulatorsTest, TheHomePageIsItsPathInAnyCaseAndWithEitherSeparator) {
    context->homePagePath = "http://www.shop.com/";
    struct Case {
        const char* url;
        bool home;
    } cases[] = {
        {"http://www.shop.com/", true},     {"HTTP://WWW.Shop.COM/", true},   {"http:\\\\www.shop.com\\", true},
        {"http://www.shop.com", false},     {"http://www.shop.com/a", false}, {"http://www.shop.co/", false},
        {"/", false},                       {"", false},                      {"http://www.shop.com/\x80", false},
    };
    // The counter is not reset between the cases, so the expected value grows along with it: a
    // case that must not count is seen by the number standing still.
    uint32_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TestHit hit;
        // Writes the URL into the record in one piece, within the size of the field, because the
        // cases change the site part as well as the path.
        std::snprintf(hit.record.szURL, sizeof hit.record.szURL, "%s", c.url);
        ASSERT_EQ(1, HomePage_CountHit(context.get(), &hit.record, 3, false));
        expected += c.home ? 1 : 0;
        EXPECT_EQ(expected, context->templateTables.homePageHitsBySlot[3]);
    }
}

// An attachment whose value map names one value of one parameter.
class TestMapAttachment : public RunAttachment {
public:
    QueryValueMap ValueMap(const char* key, const char* value, std::string* display) const override {
        // The three answers lead to three treatments: without a map the value is counted as it
        // came, a mapped value under its display text, and a value missing from its parameter's
        // map under "(not recognized)".
        if (std::string(key) != "/shop/item.asp?id") return QueryValueMap::kNoMap;
        if (std::string(value) == "7") {
            *display = "Blue+Shirt";
            return QueryValueMap::kMapped;
        }
        return QueryValueMap::kNotInMap;
    }
};

TEST_F(TableAccumulatorsTest, QueryStringHitsCountValuesOncePerVisit) {
    NameTableItem* visitor = NewVisitor();
    // With the table not enabled the call answers 1, for nothing to do, and makes no row. A 0
    // would mean that memory ran out.
    ASSERT_EQ(1, AddQueryStringHit(context.get(), "/shop/item.asp", "id", "7", visitor, 0));
    EXPECT_TRUE(Names(TopQueries).empty());  // not enabled
    Enable({TopQueries});
    // A reference to the context's own place for the query analysis, so filling it installs the
    // attachment and the reset below takes it away before the results are read.
    auto& slot = context->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)];
    slot = std::make_unique<TestMapAttachment>();
    for (const char* value : {"7", "7", "9"})
        ASSERT_EQ(1, AddQueryStringHit(context.get(), "/shop/item.asp", "id", value, visitor, 0));
    ASSERT_EQ(1, AddQueryStringHit(context.get(), "/shop/find.asp", "q", "red+shoes", visitor, 0));
    slot.reset();
    NameTableItem* item = Find(TopQueries, "/shop/item.asp?id");
    ASSERT_TRUE(item);
    // The row is counted for each of the three values, but the visitor is the same, so it has one
    // visit. The value "7" came twice and likewise has two hits and one user.
    EXPECT_EQ(3u, item->hits);
    EXPECT_EQ(1u, item->visits);
    ASSERT_EQ(2u, item->subCount);
    auto** values = static_cast<QueryValueEntry**>(item->subEntries);
    // The values stand in the order of their names and not of their arrival: the parenthesis sorts
    // before the letter B, although "9" came last.
    EXPECT_STREQ("(not recognized)", values[0]->name);
    EXPECT_STREQ("Blue Shirt", values[1]->name);
    EXPECT_EQ(2u, values[1]->hits);
    EXPECT_EQ(1u, values[1]->users);
    EXPECT_EQ(0u, values[1]->id);
    NameTableItem* find = Find(TopQueries, "/shop/find.asp?q");
    ASSERT_TRUE(find);
    EXPECT_STREQ("red shoes", static_cast<QueryValueEntry**>(find->subEntries)[0]->name);
}

TEST_F(TableAccumulatorsTest, QueryStringDisplayTextsWithPlusShareTheBlankedEntry) {
    Enable({TopQueries});
    NameTableItem* visitor = NewVisitor();
    NameTableItem* other = NewVisitor();
    const std::string name = QueryStringRowName("/search", "q");
    // Passed from call to call as the place of the value counted last. It is a hint that may be
    // out of date, and a caller without one passes null, as the last call here does.
    size_t place = 0;
    // The caller's text is left as it stands; "+" and " " name one value,
    // met first either way, at its place or found by the search.
    char plus[] = "blue+shoes";
    for (const char* display : {static_cast<const char*>(plus), "blue shoes", "a", static_cast<const char*>(plus)})
        ASSERT_EQ(1, AddQueryStringDisplayAt(context.get(), name.c_str(), display, visitor, 0, &place));
    EXPECT_STREQ("blue+shoes", plus);
    ASSERT_EQ(1, AddQueryStringDisplayAt(context.get(), name.c_str(), "blue shoes", other, 0, &place));
    ASSERT_EQ(1, AddQueryStringDisplayAt(context.get(), name.c_str(), "+", other, 0, nullptr));
    NameTableItem* row = Find(TopQueries, "/search?q");
    ASSERT_TRUE(row);
    // Six calls, four by the first visitor and two by the other, make six hits and two visits.
    EXPECT_EQ(6u, row->hits);
    EXPECT_EQ(2u, row->visits);
    ASSERT_EQ(3u, row->subCount);
    auto** values = static_cast<QueryValueEntry**>(row->subEntries);
    // A lone plus becomes a single blank, which is a value of its own and sorts before the
    // letters.
    EXPECT_STREQ(" ", values[0]->name);
    EXPECT_STREQ("a", values[1]->name);
    EXPECT_STREQ("blue shoes", values[2]->name);
    // Both spellings add up in one entry: three hits from the first visitor, whose calls alternate
    // with "a", and one from the other, hence four hits and two users.
    EXPECT_EQ(4u, values[2]->hits);
    EXPECT_EQ(2u, values[2]->users);
    EXPECT_EQ(1u, values[1]->users);
}

}  // namespace
ZAN_NAMESPACE_END
