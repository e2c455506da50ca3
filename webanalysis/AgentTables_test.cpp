/*
 * Runs made-up agents through the counting of one hit and checks which rows of the five agent
 * tables grew, by how many hits and visits, and how many entries the agent cache then holds. The
 * tests of an agent's text are also called directly, with the upper-cased text the caller has to
 * supply. Enabled tables, the context and its cache come from the fixture's set-up, so a test that
 * needs a fresh run tears the fixture down and sets it up again inside its own body. The later
 * tests repeat agents in chosen orders, so that cached and remembered entries have to give the
 * same rows as the first test did.
 */
#include "webanalysis/AgentTables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "webanalysis/AccumulatorTestSupport.h"
#include "foundation/StrMap.h"

ZAN_NAMESPACE_BEGIN
namespace {

class AgentTablesTest : public AccumulatorTest {
protected:
    // The base class prepares the run first; the five tables are then enabled in that state. The
    // test framework calls this once before each test body, and some bodies call it again after
    // TearDown.
    void SetUp() override {
        AccumulatorTest::SetUp();
        Enable({TopSpiders, TopBrowsers, TopExplorer, TopNetscape, TopPlatforms});
    }
    // Gives the shared hit a new agent and counts it in slot 0. By default the hit is a new
    // visitor's, so it adds one hit and one visit; with newVisitor 0 it adds the hit alone.
    int Count(const char* agent, int newVisitor = 1) {
        hit.Agent(agent);
        return Agents_CountHit(context.get(), &hit.record, 0, newVisitor);
    }
    // Belongs to the fixture object, so a TearDown and SetUp inside a body do not renew it; Count
    // sets the agent before each use. After a Count the record shows what the accumulator did to
    // the agent text.
    TestHit hit;
};

// The agent as the accumulator tests it: upper-cased.
std::string Upper(std::string agent) {
    // toupper is defined only for EOF and values that fit an unsigned char. Without the inner cast
    // a character above 127 could arrive as a negative number.
    for (char& ch : agent) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return agent;
}

// A null column is a check too: the table must then have no row at all.
struct AgentCase {
    const char* agent;
    const char* spider;    // TopSpiders row, or null
    const char* browser;   // TopBrowsers row, or null
    const char* version;   // TopExplorer or TopNetscape row, or null
    const char* platform;  // TopPlatforms row, or null
};

// Each agent goes through the whole path, from the record to the rows, in a run of its own. A
// spider has neither browser, version nor platform row, while an agent that is no spider has a
// browser and a platform row, "Others" if nothing better matched.
TEST_F(AgentTablesTest, EachAgentCountsInItsSpiderOrBrowserVersionAndPlatformRows) {
    const AgentCase cases[] = {
        {"Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)", nullptr, "Microsoft Internet Explorer", "Explorer 5.x",
         "Windows 98"},
        {"Mozilla/4.7 [en] (WinNT; I)", nullptr, "Netscape", "Netscape 4.x", "Windows NT"},
        {"Mozilla/4.0 (compatible; Windows NT 5.0)", nullptr, "Other Netscape Compatible", nullptr, "Windows 2000"},
        {"Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)", nullptr, "Microsoft Internet Explorer", "Explorer 4.x",
         "Windows NT"},
        {"", nullptr, "Others", nullptr, "Others"},
        {"Mozilla/3.0 (Macintosh; I; PPC)", nullptr, "Netscape", "Netscape 3.x", "Macintosh PowerPC"},
        {"Mozilla/2.0 (compatible; Windows; 32bit)", nullptr, "Other Netscape Compatible", nullptr,
         "Windows Win32s"},
        // The second pattern only counts after the first one.
        {"Mozilla/2.0 (compatible; 32bit; Windows)", nullptr, "Other Netscape Compatible", nullptr, "Others"},
        {"Lynx/2.8.3 libwww-FM/2.14", nullptr, "Lynx", nullptr, "Others"},
        {"Microsoft Internet Explorer/4.40.308 (Windows 95)", nullptr, "Microsoft Internet Explorer",
         "Explorer 4.x", "Windows 95"},
        {"FetchTool 1.0 (X11; Linux)", nullptr, "FetchTool 1.0 (X11; Linux)", nullptr, "Linux"},
        {"Slurp/2.0 (slurp@inktomi.com)", "Slurp", nullptr, nullptr, nullptr},
        {"Mozilla/5.0 (compatible; ExampleCrawler/1.0)", "Mozilla/5.0 (compatible; ExampleCrawler/1.0)", nullptr,
         nullptr, nullptr},
        // "ROBOTICS" holds the token "OBOT", but U.S. Robotics is excluded.
        {"U.S. Robotics Browser/1.0", nullptr, "U.S. Robotics Browser/1.0", nullptr, "Others"},
    };
    for (const AgentCase& c : cases) {
        SCOPED_TRACE(c.agent);
        // The framework has already set the fixture up, so the body first tears that down. The
        // last SetUp of the loop is matched by the framework's own TearDown after the body.
        TearDown();
        SetUp();
        // Each case counts into tables a new run has left empty.
        for (uint16_t t : {TopSpiders, TopBrowsers, TopExplorer, TopNetscape, TopPlatforms})
            TheReportTableDescriptors()[t].empty = 1;
        ASSERT_EQ(1, Count(c.agent));
        // Compares the complete list of names, so a second, unexpected row fails as well as a
        // missing one. Its early return leaves only the lambda, and the other tables of the case
        // are still checked.
        auto expectOnly = [&](uint16_t table, const char* name) {
            if (!name) {
                EXPECT_TRUE(Names(table).empty()) << ReportTableName(table);
                return;
            }
            EXPECT_EQ(std::vector<std::string>{name}, Names(table)) << ReportTableName(table);
            EXPECT_EQ(1u, Hits(table, name));
            EXPECT_EQ(1u, Visits(table, name));
        };
        expectOnly(TopSpiders, c.spider);
        expectOnly(TopBrowsers, c.browser);
        // The null test has to come first, because a std::string must not be built from a null
        // pointer. The result sends the version to one table and requires the other to stay
        // without rows: "Explorer 5.x" belongs in TopExplorer, "Netscape 4.x" in TopNetscape.
        bool explorer = c.browser && std::string(c.browser) == "Microsoft Internet Explorer";
        expectOnly(TopExplorer, explorer ? c.version : nullptr);
        expectOnly(TopNetscape, explorer ? nullptr : c.version);
        expectOnly(TopPlatforms, c.platform);
        // An empty agent is counted under Others but leaves the tables empty.
        EXPECT_EQ(*c.agent ? 0 : 1, TheReportTableDescriptors()[TopBrowsers].empty);
    }
}

TEST_F(AgentTablesTest, TodaysAgentsAreNamedByTheirBrowserAndSystem) {
    // Every one says "Mozilla" without "compatible": the browser table is
    // matched first, so none of them is "Netscape"; their systems hold the
    // classic patterns too ("Linux", "Macintosh", a "5." after "Windows NT").
    struct Case {
        const char* agent;
        const char* browser;
        const char* platform;
    };
    // Many of these agents hold several browser names, so the result depends on the order of the
    // table. The third holds Chrome, Safari and Edg and must give "Microsoft Edge"; the first
    // holds Chrome and Safari and must give "Chrome". The platforms overlap likewise: the Android
    // agents also say Linux.
    const Case cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
         "Safari/537.36",
         "Chrome", "Windows 10/11"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:115.0) Gecko/20100101 Firefox/115.0", "Firefox",
         "Windows 10/11"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
         "Safari/537.36 Edg/120.0.2210.91",
         "Microsoft Edge", "Windows 10/11"},
        {"Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/109.0.0.0 "
         "Safari/537.36 OPR/95.0.0.0",
         "Opera", "Windows 7"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
         "Safari/605.1.15",
         "Safari", "macOS"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/17.1 Mobile/15E148 Safari/604.1",
         "Safari", "iOS"},
        {"Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/120.0.6099.119 "
         "Mobile/15E148 Safari/604.1",
         "Chrome", "iOS"},
        {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.144 "
         "Mobile Safari/537.36",
         "Chrome", "Android"},
        {"Mozilla/5.0 (Linux; Android 13; SAMSUNG SM-S911B) AppleWebKit/537.36 (KHTML, like Gecko) "
         "SamsungBrowser/23.0 Chrome/115.0.0.0 Mobile Safari/537.36",
         "Samsung Internet", "Android"},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox", "Linux"},
        {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
         "Safari/537.36",
         "Chrome", "ChromeOS"},
        {"Mozilla/5.0 (Windows NT 5.1; rv:52.0) Gecko/20100101 Firefox/52.0", "Firefox", "Windows XP"},
        // The classic rules stay for the agents the table does not name.
        {"Mozilla/5.0 (Windows NT 10.0; rv:102.0) Gecko/20100101 Netscape/102.0", "Netscape", "Windows 10/11"},
        {"Mozilla/5.0 (compatible; ExampleAgent 1.0)", "Other Netscape Compatible", "Others"},
        {"curl/8.5.0", "curl/8.5.0", "Others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        const std::string upper = Upper(c.agent);
        EXPECT_EQ(0, IsSpiderAgent(upper.c_str()));
        // Takes the agent in both forms: the upper-cased one for matching, the original for a
        // browser named by the agent itself. So "curl/8.5.0" comes back in its own case.
        EXPECT_EQ(c.browser, BrowserNameOf(c.agent, upper.c_str(), "Others"));
        // Null means that no platform matched. It is turned into "Others" here, the name the
        // counted table uses for such an agent.
        const char* platform = PlatformNameOf(upper.c_str());
        EXPECT_STREQ(c.platform, platform ? platform : "Others");
    }
    // Counted, a browser of today has no TopNetscape row.
    ASSERT_EQ(1, Count(cases[0].agent));
    EXPECT_EQ(std::vector<std::string>{"Chrome"}, Names(TopBrowsers));
    EXPECT_TRUE(Names(TopNetscape).empty());
}

// Some of these would also pass as browsers: one holds Macintosh and Safari. The spider test
// therefore has to decide before the browser table is asked.
TEST_F(AgentTablesTest, TodaysCrawlersAreSpiders) {
    for (const char* agent :
         {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
          "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
          "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
          "Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)",
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.1.1 "
          "Safari/605.1.15 (Applebot/0.1; +http://www.apple.com/go/applebot)",
          "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)",
          "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)",
          "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.0; +https://openai.com/gptbot)"}) {
        SCOPED_TRACE(agent);
        const std::string upper = Upper(agent);
        EXPECT_EQ(1, IsSpiderAgent(upper.c_str()));
    }
    ASSERT_EQ(1, Count("facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)"));
    // The row has the short name and not the whole agent, unlike "Mozilla/5.0 (compatible;
    // ExampleCrawler/1.0)" above, which is its own row.
    EXPECT_EQ(std::vector<std::string>{"facebookexternalhit"}, Names(TopSpiders));
    EXPECT_TRUE(Names(TopBrowsers).empty());
}

// Tokens are found inside longer words, as CRAWLER is in WEBCRAWLER and OBOT in ROBOT. Punctuation
// counts: KEYNOTE-PERSPECTIVE is a spider, the same words with a blank are not.
TEST_F(AgentTablesTest, SpiderTokensAndTheExclusion) {
    EXPECT_EQ(1, IsSpiderAgent("WEBCRAWLER/3.0"));
    EXPECT_EQ(1, IsSpiderAgent("LINKBOT 1.0"));
    EXPECT_EQ(1, IsSpiderAgent("KEYNOTE-PERSPECTIVE"));
    EXPECT_EQ(1, IsSpiderAgent("ROBOT 1.0"));
    EXPECT_EQ(0, IsSpiderAgent("KEYNOTE PERSPECTIVE"));
    EXPECT_EQ(0, IsSpiderAgent("U.S. ROBOTICS BROWSER"));
    EXPECT_EQ(0, IsSpiderAgent("U.S. ROBOTICS CRAWLER"));  // the exclusion wins over every token
    EXPECT_EQ(0, IsSpiderAgent(""));
}

// For "MSIE 5.01" the two characters "5." are taken and "x" added, giving "5.x". The Netscape text
// runs from the "/" to the next ".", so "10.1" gives "10.x" with both digits, while "Mozilla/4"
// has no "." and leaves the name alone.
TEST_F(AgentTablesTest, VersionTexts) {
    EXPECT_EQ("Explorer 5.x", MSIEVersionText("Mozilla/4.0 (compatible; MSIE 5.01; Windows 98)"));
    EXPECT_EQ("Explorer 4.x", MSIEVersionText("Microsoft Internet Explorer/4.40.308"));
    EXPECT_EQ("Explorer 1.x", MSIEVersionText("Microsoft Internet Explorer/1.0"));
    EXPECT_EQ("Netscape 4.x", NetscapeVersionText("Mozilla/4.75 [en]"));
    EXPECT_EQ("Netscape 10.x", NetscapeVersionText("Mozilla/10.1"));
    EXPECT_EQ("Netscape", NetscapeVersionText("Mozilla/4"));
    EXPECT_EQ("Netscape", NetscapeVersionText("Mozilla"));
}

// The blanks have to be in place before the tests: the version is looked for after "MSIE " with
// its blank, and "MSIE+5.5" left as it is would fall through to "Explorer 1.x".
TEST_F(AgentTablesTest, PlusSignsBecomeBlanksInTheRecord) {
    ASSERT_EQ(1, Count("Mozilla/4.0+(compatible;+MSIE+5.5;+Windows+98)"));
    EXPECT_STREQ("Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)", hit.record.lpszAgent);
    EXPECT_EQ(1u, Hits(TopExplorer, "Explorer 5.x"));
    EXPECT_EQ(1u, Hits(TopPlatforms, "Windows 98"));
}

TEST_F(AgentTablesTest, NothingWhenNoAgentTableIsEnabled) {
    for (uint16_t t : {TopSpiders, TopBrowsers, TopExplorer, TopNetscape, TopPlatforms})
        TheReportTableDescriptors()[t].enabled = 0;
    // Still returns 1, since having nothing to count is no failure. The "+" left in the record and
    // the empty cache show that the call ended before it touched the agent.
    ASSERT_EQ(1, Count("Mozilla/4.0+(compatible)"));
    EXPECT_STREQ("Mozilla/4.0+(compatible)", hit.record.lpszAgent);
    EXPECT_TRUE(Names(TopBrowsers).empty());
    EXPECT_EQ(0u, StrMap_Count(context->stringMap.get()));
}

TEST_F(AgentTablesTest, ACachedAgentCountsInItsRowsWithoutTheTests) {
    const char* agent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)";
    ASSERT_EQ(1, Count(agent, 1));
    ASSERT_EQ(1u, StrMap_Count(context->stringMap.get()));
    // The cache entry decides: point its browser row at another row and
    // the next hit of the agent counts there.
    ASSERT_EQ(1, Count("Lynx/2.8", 1));
    void* entry = nullptr;
    ASSERT_EQ(1, StrMap_Get(context->stringMap.get(), "MOZILLA/4.0 (COMPATIBLE; MSIE 5.0; WINDOWS 98)", &entry));
    // An entry is an array of row numbers, the spider's at 0 and the browser's at 1, with -1 for
    // no row. The pointer leads into the cache itself, so a write here changes what the next hit
    // of the agent uses.
    int32_t* rows = static_cast<int32_t*>(entry);
    EXPECT_EQ(-1, rows[0]);  // no spider row
    // Row numbers are positions in the table's items, so the Lynx row is looked up by name. It
    // exists only because a Lynx agent was counted above.
    int32_t lynx = -1;
    for (size_t i = 0; i < Table(TopBrowsers)->items.size(); ++i)
        if (std::string(Table(TopBrowsers)->items[i]->name) == "Lynx") lynx = static_cast<int32_t>(i);
    rows[1] = lynx;
    // If the tests ran again, or a copy of the old row numbers answered, this hit would go to the
    // Explorer row and make it 2. The version and platform numbers were not changed, so those rows
    // do grow to 2.
    ASSERT_EQ(1, Count(agent, 0));
    EXPECT_EQ(1u, Hits(TopBrowsers, "Microsoft Internet Explorer"));
    EXPECT_EQ(2u, Hits(TopBrowsers, "Lynx"));
    EXPECT_EQ(1u, Visits(TopBrowsers, "Lynx"));  // not a new visitor
    EXPECT_EQ(2u, Hits(TopExplorer, "Explorer 5.x"));
    EXPECT_EQ(2u, Hits(TopPlatforms, "Windows 98"));
    EXPECT_EQ(1u, Visits(TopPlatforms, "Windows 98"));
    EXPECT_EQ(2u, StrMap_Count(context->stringMap.get()));
}

// The padded numbers give 2000 distinct agents, Tool0000 to Tool1999, which fill the cache
// exactly. One more new agent leaves a single entry, its own.
TEST_F(AgentTablesTest, TheAgentAfterTheLimitEmptiesTheCacheFirst) {
    char agent[32];
    for (size_t i = 0; i < kAgentCacheLimit; ++i) {
        std::snprintf(agent, sizeof agent, "Tool%04zu", i);
        ASSERT_EQ(1, Count(agent));
    }
    EXPECT_EQ(kAgentCacheLimit, StrMap_Count(context->stringMap.get()));
    ASSERT_EQ(1, Count("Tool0000"));  // cached: no new entry
    EXPECT_EQ(kAgentCacheLimit, StrMap_Count(context->stringMap.get()));
    ASSERT_EQ(1, Count("Another Tool"));
    EXPECT_EQ(1u, StrMap_Count(context->stringMap.get()));
    EXPECT_EQ(1, StrMap_Contains(context->stringMap.get(), "ANOTHER TOOL"));
    // The emptied agents are tested again and still count in their rows.
    ASSERT_EQ(1, Count("Tool0000"));
    // Three hits: from the loop, from the cache and after the emptying. Emptying the cache drops
    // no table rows, so the agent finds its old row again and the table has 2001 names, the 2000
    // tools and "Another Tool".
    EXPECT_EQ(3u, Hits(TopBrowsers, "Tool0000"));
    EXPECT_EQ(kAgentCacheLimit + 1, Names(TopBrowsers).size());
}

TEST_F(AgentTablesTest, RepeatedAgentsCountInTheRowsOfTheirOwnEntry) {
    // Long agents that share the characters naming an entry share it; a
    // shorter agent with those characters has an entry of its own only when
    // it differs in them.
    std::string head(kAgentNameLength, 'x');
    // Five characters replace five, so head keeps its 99 characters and the "A" and "B" of the two
    // long agents fall just outside the entry's name.
    head.replace(0, 5, "Tool ");
    const std::string longA = head + "A tail", longB = head + "B tail";
    const char* agents[] = {"Lynx/2.8", "LYNX/2.8", longA.c_str(), "Mozilla/4.7 [en] (WinNT; I)", longB.c_str(),
                            "Lynx/2.8", "Slurp/2.0", "lynx/2.8", "Mozilla/4.7 [en] (WinNT; I)", longA.c_str()};
    for (int round = 0; round < 3; ++round)
        for (const char* agent : agents) ASSERT_EQ(1, Count(agent, 0));
    // Each round has four spellings of Lynx, three long agents, two Mozilla and one Slurp; three
    // rounds make 12, 9, 6 and 3 hits. Case does not separate entries, so only four are cached.
    EXPECT_EQ(12u, Hits(TopBrowsers, "Lynx"));
    EXPECT_EQ(9u, Hits(TopBrowsers, longA.substr(0, kAgentNameLength)));
    EXPECT_EQ(6u, Hits(TopBrowsers, "Netscape"));
    EXPECT_EQ(6u, Hits(TopPlatforms, "Windows NT"));
    EXPECT_EQ(3u, Hits(TopSpiders, "Slurp"));
    EXPECT_EQ(4u, StrMap_Count(context->stringMap.get()));
}

TEST_F(AgentTablesTest, InterleavedAgentsBeyondTheRememberedOnesCountInTheirOwnRows) {
    // More agents than the last ones met are remembered, in turn (the hits
    // of many open visits): each is found again in the map, and an entry
    // remembered for one agent never answers for another.
    constexpr int kAgents = 40;
    char agent[32];
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kAgents; ++i) {
            // 7 and 40 have no common factor, so a round meets each agent exactly once, in the
            // order 00, 07, 14 and so on; the next round starts at 01. That gives three hits per
            // agent, and one visit from round 0.
            std::snprintf(agent, sizeof agent, "Tool%02d/1.0", (i * 7 + round) % kAgents);
            ASSERT_EQ(1, Count(agent, round == 0));
        }
    for (int i = 0; i < kAgents; ++i) {
        std::snprintf(agent, sizeof agent, "Tool%02d/1.0", i);
        SCOPED_TRACE(agent);
        EXPECT_EQ(3u, Hits(TopBrowsers, agent));
        EXPECT_EQ(1u, Visits(TopBrowsers, agent));
    }
    EXPECT_EQ(static_cast<size_t>(kAgents), StrMap_Count(context->stringMap.get()));
}

TEST_F(AgentTablesTest, AgentsAlikeButForOneCharacterCountInTheirOwnRows) {
    // Agents of one length that differ only in a character away from their
    // first, middle and last few, in turn with many others (more than are
    // remembered): each counts in its own rows, whatever it displaced.
    std::vector<std::string> agents;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string agent = "Tool/1.0 (build 000000000000000000000000000000000000000000000000000)";
        // Position 20 lies within the zeros, so the 26 agents differ there alone. They are shorter
        // than 99 characters, so the whole agent names its row and the difference is kept.
        agent[20] = c;
        agents.push_back(agent);
    }
    // With the 26 above this makes 1526 agents, below the cache limit of 2000, so the cache is not
    // emptied during the test.
    for (int i = 0; i < 1500; ++i) agents.push_back("Other" + std::to_string(i) + "/2.0");
    // The middle round runs backwards, so the agents met last in round 0 come first in round 1,
    // and entries displace each other in a different order.
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < agents.size(); ++k)
            ASSERT_EQ(1, Count(agents[round == 1 ? agents.size() - 1 - k : k].c_str(), round == 0));
    for (const std::string& agent : agents) {
        SCOPED_TRACE(agent);
        EXPECT_EQ(3u, Hits(TopBrowsers, agent));
        EXPECT_EQ(1u, Visits(TopBrowsers, agent));
    }
}

TEST_F(AgentTablesTest, AnAgentOfAnEndedRunIsTestedAgainInTheNext) {
    const char* agent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)";
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // A new context: its cache (often where the last one stood) is empty.
        TearDown();
        SetUp();
        ASSERT_EQ(1, Count(agent));
        ASSERT_EQ(1, Count(agent, 0));
        // An entry remembered from the ended run would answer without the tests and leave the new
        // map at 0. The count of 1 shows that the first hit was tested and cached again and the
        // second found that entry.
        EXPECT_EQ(1u, StrMap_Count(context->stringMap.get()));
        EXPECT_EQ(2u, Hits(TopBrowsers, "Microsoft Internet Explorer"));
        EXPECT_EQ(1u, Visits(TopBrowsers, "Microsoft Internet Explorer"));
        EXPECT_EQ(2u, Hits(TopPlatforms, "Windows 98"));
    }
}

}  // namespace
ZAN_NAMESPACE_END
