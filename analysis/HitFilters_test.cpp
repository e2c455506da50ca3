/*
 * Checks the filter tests by feeding them profiles written as text and comparing the verdicts with
 * tables of expected results. A case's filter specs are turned into profile-file sections, read
 * into a fresh profile by the real reader and attached to a report run. Its hits then become
 * zeroed records that go through both the hit test and the visit test. The remaining tests call
 * the matchers directly, for text patterns, folder paths, over-long URLs and address ranges, where
 * edge cases are easier to set up without a profile. No state is shared between tests apart from
 * constant tables.
 */
#include "analysis/HitFilters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ReportRun.h"
#include "profile/FilterCriteria.h"
#include "profile/FilterSections.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/WeekSchedule.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace hit_filters_test {

// Hit times are offsets from this midnight, so a time's weekday and hour can be read off the sum:
// the schedule case uses kMonday + 3 * kHour + 15 * 60 for Monday 03:15, and adding 86400 gives
// the same time on Tuesday.
constexpr uint32_t kMonday = 1709510400;  // 2024-03-04 00:00:00 UTC, a Monday
constexpr uint32_t kHour = 3600;

// One hit as the filters see it. A null logged address means the client
// was not resolved: the logged address is the analysed host.
struct Hit {
    // The defaults describe an ordinary successful request, so a table row names just the fields
    // its case is about. Designated initializers must follow declaration order, so moving a field
    // here breaks rows that set several, such as .host before .logged.
    const char* url = "/index.html";
    uint32_t status = 200;
    const char* host = "192.0.2.1";
    const char* logged = nullptr;
    const char* referrer = "";
    uint32_t time = kMonday + 10 * kHour;
    const char* user = "";
    const char* agent = "Mozilla/5.0 (X11; Linux x86_64)";
    const char* site = "www.example.com";
};

// Builds a heap record whose URL and host pointers lead into its own buffers. Copying the record
// by value would leave the copy pointing at the original, so pass it by pointer. Referrer, user,
// agent and a logged address are borrowed from the hit, not copied, and must outlive the record.
std::unique_ptr<ZanRecord> MakeRecord(const Hit& hit) {
    auto record = std::make_unique<ZanRecord>();
    // The clearing also terminates the strings below: strncpy writes no NUL when the source fills
    // the count, and the count stops one byte short of the buffer, so the last byte stays zero.
    std::memset(record.get(), 0, sizeof(ZanRecord));
    std::strncpy(record->szURL, hit.url, sizeof record->szURL - 1);
    std::strncpy(record->szHost, hit.host, sizeof record->szHost - 1);
    std::strncpy(record->szSite, hit.site, sizeof record->szSite - 1);
    record->lpszURLPath = record->szURL;
    record->lpszURL = record->szURL;  // as logged: the streaming-media engine's filters read it
    record->dwStatus = hit.status;
    record->tTime = hit.time;
    record->lpszClientHost = hit.logged ? const_cast<char*>(hit.logged) : record->szHost;
    // The const_cast is needed because the record's fields are plain char pointers. The texts are
    // string literals, so code that wrote through these pointers would have undefined behaviour;
    // the filter tests just read the hit.
    record->lpszReferrer = const_cast<char*>(hit.referrer);
    record->lpszUser = const_cast<char*>(hit.user);
    record->lpszAgent = const_cast<char*>(hit.agent);
    return record;
}

// A filter section as a profile file holds it: type, name and the keys the
// case sets (every other key absent, as a hand-written file leaves it).
struct FilterSpec {
    const char* type;
    // Lines in "Key=value" form, without a line end. An absent key leaves the reader's default in
    // force, so a case that depends on a switch spells it out, as with FilesEnabled=0.
    std::vector<std::string> keys;
};

// Numbers the sections from 1 in list order, which is the order the include and exclude rules
// depend on. A second filter {"exclude", {"ReturnCodes=404"}} becomes [Filter2], Name=Filter 2,
// FilterType=exclude, ReturnCodes=404, each ended by CR LF.
std::string SectionsText(const std::vector<FilterSpec>& filters) {
    std::string text = "[Profile]\r\nVersion=5\r\n";
    int number = 0;
    for (const FilterSpec& filter : filters) {
        ++number;
        text += "[Filter" + std::to_string(number) + "]\r\nName=Filter " + std::to_string(number) +
                "\r\nFilterType=" + filter.type + "\r\n";
        for (const std::string& key : filter.keys) text += key + "\r\n";
    }
    return text;
}

// The two verdicts are independent: a hit with status 404 against ReturnCodes=200 304 expects 0
// for the hit but 1 for the visit, since a status code is no visit-level criterion.
struct Expect {
    Hit hit;
    int passHit;
    int passVisit;  // as the first hit of a visit
};

struct Case {
    const char* title;
    std::vector<FilterSpec> filters;
    // A plain function pointer, so a lambda used here must not capture anything. It receives the
    // head of the filter list and can reach settings that have no key in the case, such as single
    // hours of the week schedule.
    void (*edit)(ProfileFilter* first);  // changes the host makes after reading; may be null
    std::vector<Expect> hits;
};

struct ProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};
using ProfilePtr = std::unique_ptr<AnalysisProfile, ProfileDeleter>;

// A report run whose profile holds the filters of the case, read from their
// profile-file text.
struct FilteredRun {
    // Declared before the run so that it is destroyed after it: members go in reverse order, and
    // the run holds just a raw pointer to this profile.
    ProfilePtr profile{AnalysisProfile_New()};
    ReportRun run;

    explicit FilteredRun(const Case& c) {
        run.profile = profile.get();
        std::string text = SectionsText(c.filters);
        // EXPECT is used because the ASSERT macros return from the enclosing function and cannot
        // be used in a constructor. A failed read is therefore reported, but the case carries on.
        EXPECT_EQ(1, ReadProfileFilters(nullptr, profile.get(), text.c_str()));
        // Must come after the read, as the edit works on the filter the reader created; the
        // schedule case reaches through its DayTime.
        if (c.edit) c.edit(profile->Filters);
    }
};

// Rows hold title, filters, edit and hits with their two verdicts. In "the first matching include
// filter decides", /docs/gone.html with status 404 fails the ReturnCodes=200 filter but matches
// Directory=/docs, so it passes; /gone.html matches neither and is dropped. In the /docs case
// without subdirectories, /DOCS/a.html?from=/x/y still passes, because slashes in the query do not
// count as folders. Where the two engines differ, the expected value is chosen by Flavor::kStream,
// so a new row must hold in both builds or choose likewise.
const Case kCases[] = {
    {"no filters pass everything", {}, nullptr,
     {{{.url = "/missing.html", .status = 404}, 1, 1}, {{.referrer = "http://elsewhere.example/"}, 1, 1}}},

    {"an include filter with DefaultOveride passes what it would not select",
     {{"include", {"DefaultOveride=1", "ReturnCodes=200"}}}, nullptr,
     {{{.status = 404}, 1, 1}, {{.status = 200}, 1, 1}}},

    {"with DefaultOveride on the include filter, an exclude filter still drops",
     {{"include", {"DefaultOveride=1"}}, {"exclude", {"ReturnCodes=404"}}}, nullptr,
     {{{.status = 404}, 0, 1}, {{.status = 200}, 1, 1}}},

    {"a lone include filter with DefaultOveride passes every visit, whatever its visit criteria",
     {{"include", {"DefaultOveride=1", "Referrer=http://search.example/*", "ReturnCodes=200"}}}, nullptr,
     {{{.status = 404, .referrer = "http://elsewhere.example/"}, 1, 1}, {{.referrer = "http://search.example/q"}, 1, 1}}},

    {"a second include filter after one with DefaultOveride is tested as usual",
     {{"include", {"DefaultOveride=1"}}, {"include", {"Referrer=http://search.example/*"}}}, nullptr,
     {{{.referrer = "http://elsewhere.example/"}, 1, 0}, {{.referrer = "http://search.example/q"}, 1, 1}}},

    {"an exclude filter with DefaultOveride drops nothing",
     {{"exclude", {"DefaultOveride=1", "ReturnCodes=404", "Referrer=http://spam.example/*"}}}, nullptr,
     {{{.status = 404, .referrer = "http://spam.example/x"}, 1, 1}}},

    {"an exclude filter with nothing to test drops nothing", {{"exclude", {"ReturnCodesEnabled=1"}}}, nullptr,
     {{{.status = 404}, 1, 1}, {{.status = 200}, 1, 1}}},

    {"a referrer-only include filter passes every hit and decides per visit",
     {{"include", {"Referrer=http://search.example/*"}}}, nullptr,
     {{{.url = "/docs/a.html", .referrer = "http://search.example/q?x=1"}, 1, 1},
      {{.url = "/docs/a.html", .referrer = "http://other.example/"}, 1, 0},
      {{.url = "/docs/a.html", .referrer = ""}, 1, 0}}},

    {"a referrer-only include filter with no hit criterion switched on",
     {{"include", {"Referrer=http://search.example/*", "FilesEnabled=0"}}}, nullptr,
     {{{.referrer = "http://SEARCH.example/"}, 1, 1}, {{.referrer = "http://other.example/"}, 1, 0}}},

    {"an include filter with only a name keeps the whole site", {{"include", {}}}, nullptr,
     {{{.url = "/docs/a.html"}, 1, 1}, {{.url = "/docs/"}, 1, 1}, {{.url = "/x.gif", .status = 500}, 1, 1}}},

    {"status codes 200 and 304", {{"include", {"ReturnCodes=200 304"}}}, nullptr,
     {{{.status = 200}, 1, 1}, {{.status = 304}, 1, 1}, {{.status = 404}, 0, 1}}},

    {"status codes: a star passes every code", {{"include", {"ReturnCodes=*", "ReturnCodesEnabled=1"}}}, nullptr,
     {{{.status = 404}, 1, 1}}},

    {"the first matching include filter decides",
     {{"include", {"ReturnCodes=200"}}, {"include", {"Directory=/docs", "IncludeSubDirs=1"}}}, nullptr,
     {{{.url = "/docs/gone.html", .status = 404}, 1, 1}, {{.url = "/gone.html", .status = 404}, 0, 1}}},

    {"directory /docs without subdirectories", {{"include", {"Directory=/docs", "IncludeSubDirs=0"}}}, nullptr,
     {{{.url = "/docs/a.html"}, 1, 1},
      {{.url = "/docs/"}, 1, 1},
      {{.url = "/DOCS/a.html?from=/x/y"}, 1, 1},
      {{.url = "/docs/x/a.html"}, 0, 1},
      {{.url = "/docsx/a.html"}, 0, 1},
      {{.url = "/a.html"}, 0, 1}}},

    {"directory /docs with subdirectories", {{"include", {"Directory=/docs", "IncludeSubDirs=1"}}}, nullptr,
     {{{.url = "/docs/a.html"}, 1, 1}, {{.url = "/docs/"}, 1, 1}, {{.url = "/docs/x/a.html"}, 1, 1},
      {{.url = "/other/a.html"}, 0, 1}}},

    {"directory case sensitive", {{"include", {"Directory=/Docs", "DirectoryCaseSensitive=1"}}}, nullptr,
     {{{.url = "/Docs/a.html"}, 1, 1}, {{.url = "/docs/a.html"}, 0, 1}}},

    {"files *.htm* without default pages", {{"include", {"Files=*.htm*"}}}, nullptr,
     {{{.url = "/a.html"}, 1, 1}, {{.url = "/x/a.htm"}, 1, 1}, {{.url = "/a.gif"}, 0, 1}, {{.url = "/docs/"}, 0, 1}}},

    {"files index", {{"include", {"Files=index"}}}, nullptr,
     {{{.url = "/index.html"}, 1, 1}, {{.url = "/x/index.asp"}, 1, 1}, {{.url = "/home.html"}, 0, 1}}},

    {"files *.gif without default pages", {{"include", {"Files=*.gif"}}}, nullptr,
     {{{.url = "/img/a.gif"}, 1, 1},
      {{.url = "/img/a.GIF"}, 1, 1},
      {{.url = "/docs/"}, 0, 1},
      {{.url = "/docs"}, 0, 1}}},

    {"files *.gif with default pages", {{"include", {"Files=*.gif", "IncludeDefaultPages=1"}}}, nullptr,
     {{{.url = "/img/a.gif"}, 1, 1}, {{.url = "/docs/"}, 1, 1}, {{.url = "/docs"}, 1, 1}, {{.url = "/a.html"}, 0, 1}}},

    {"files case sensitive", {{"include", {"Files=*.GIF", "FilesCaseSensitive=1"}}}, nullptr,
     {{{.url = "/a.GIF"}, 1, 1}, {{.url = "/a.gif"}, 0, 1}}},

    {"the user pattern 192.168.* against the logged address", {{"include", {"Users=192.168.*"}}}, nullptr,
     {{{.host = "host7.example.net", .logged = "192.168.1.7"}, 1, 1},
      {{.host = "192.168.1.7"}, 1, 1},
      {{.host = "host7.example.net", .logged = "10.1.1.7"}, 0, 1},
      {{.host = "192.168.1.7.example.net", .logged = "192.168.1.7.example.net"}, 1, 1}}},

    {"the user pattern *.example.net against the resolved host", {{"include", {"Users=*.EXAMPLE.net"}}}, nullptr,
     {{{.host = "host7.example.net", .logged = "192.168.1.7"}, 1, 1}, {{.host = "192.168.1.7"}, 0, 1}}},

    {"an address range", {{"exclude", {"AddressRange=10.0.0.0-10.0.0.255", "UsersEnabled=1"}}}, nullptr,
     {{{.host = "10.0.0.77"}, 0, 1},
      {{.host = "10.0.0.255"}, 0, 1},
      {{.host = "10.0.1.1"}, 1, 1},
      {{.host = "gw.example.net", .logged = "10.0.0.77"}, 0, 1},
      {{.host = "gw.example.net", .logged = "10.0.1.1"}, 1, 1}}},

    {"an include filter on an address range", {{"include", {"AddressRange=10.0.0.0-10.0.0.255", "UsersEnabled=1"}}},
     nullptr, {{{.host = "10.0.0.77"}, 1, 1}, {{.host = "10.0.1.1"}, 0, 1}}},

    {"a subnet", {{"exclude", {"Subnet=10.1.0.0/16", "UsersEnabled=1"}}}, nullptr,
     {{{.host = "10.1.200.3"}, 0, 1}, {{.host = "10.2.0.1"}, 1, 1}}},

    {"(No Referrer)", {{"include", {"Referrer=(No Referrer)"}}}, nullptr,
     {{{.referrer = ""}, 1, 1}, {{.referrer = "http://a.example/"}, 1, 0}}},

    {"an exclude filter on referrers drops the visit", {{"exclude", {"Referrer=*.spam.example/*"}}}, nullptr,
     {{{.referrer = "http://www.spam.example/x"}, 1, 0}, {{.referrer = "http://a.example/"}, 1, 1}}},

    {"entry page /products/*", {{"include", {"EntryPage=/products/*", "EntryPageEnabled=1"}}}, nullptr,
     {{{.url = "/products/a/b.html"}, 1, 1}, {{.url = "/Products/a.html"}, 1, 1}, {{.url = "/productsx.html"}, 1, 0},
      {{.url = "/about.html"}, 1, 0}}},

    {"entry page /products/", {{"include", {"EntryPage=/products/", "EntryPageEnabled=1"}}}, nullptr,
     {{{.url = "/products/"}, 1, 1},
      {{.url = "/products"}, 1, 1},
      {{.url = "/products/?from=mail"}, 1, 1},
      {{.url = "/products/a.html"}, 1, 0},
      {{.url = "/products/a/"}, 1, 0}}},

    {"entry page /products/index.html",
     {{"include", {"EntryPage=/products/index.html", "EntryPageEnabled=1"}}}, nullptr,
     {{{.url = "/products/index.html"}, 1, 1},
      {{.url = "/products/index.html?id=7"}, 1, 1},
      {{.url = "/products/index.htm"}, 1, 0}}},

    {"a schedule that is off at 03:00 on Mondays", {{"include", {"DayTimeEnabled=1"}}},
     [](ProfileFilter* filter) { BoolSched_DisableDayTime(filter->DayTime, 1, 3); },
     {{{.time = kMonday + 3 * kHour + 15 * 60}, 0, 1},
      {{.time = kMonday + 4 * kHour + 15 * 60}, 1, 1},
      {{.time = kMonday + 86400 + 3 * kHour + 15 * 60}, 1, 1}}},

    {"ads", {{"include", {"AdClick=/adclick", "AdView=/adview"}}}, nullptr,
     {{{.url = "/x/ADCLICK?id=1"}, 1, 1}, {{.url = "/adview.gif"}, 1, 1}, {{.url = "/a.html"}, 0, 1}}},

    {"site names", {{"include", {"MultiHomeDomain=shop.*"}}}, nullptr,
     {{{.site = "Shop.example.com"}, 1, 1}, {{.site = "www.shop.example.com"}, 0, 1}}},

    {"browsers", {{"exclude", {"Browser=bot"}}}, nullptr,
     {{{.agent = "Googlebot/2.1"}, 0, 1}, {{.agent = "Mozilla/5.0"}, 1, 1}}},

    {"user names", {{"include", {"Username=alice", "UsernameCaseSensitive=1"}}}, nullptr,
     {{{.user = "alice"}, 1, 1}, {{.user = "Alice"}, 0, 1}, {{.user = ""}, 0, 1}}},

    {"any user name", {{"exclude", {"UsernameAll=1", "UsernameEnabled=1"}}}, nullptr,
     {{{.user = "bob"}, 0, 1}, {{.user = ""}, 1, 1}}},

    // The web engine looks for a search keyword in the URL; the
    // streaming-media engine matches it as a whole pattern.
    {"search keywords", {{"include", {"SearchKeywords=sale"}}}, nullptr,
     {{{.url = "/find?q=SALE"}, Flavor::kStream ? 0 : 1, 1}, {{.url = "/find?q=new"}, 0, 1}}},
    // Stars are plain characters to the web engine's search keywords.
    {"search keywords between stars", {{"include", {"SearchKeywords=*sale*"}}}, nullptr,
     {{{.url = "/find?q=SALE"}, Flavor::kStream ? 1 : 0, 1}, {{.url = "/find?q=new"}, 0, 1}}},
};

TEST(HitFilters, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // A new profile is read for each case, so a change made by one case's edit cannot reach
        // the next.
        FilteredRun filtered(c);
        for (const Expect& expect : c.hits) {
            SCOPED_TRACE(std::string(expect.hit.url) + " status " + std::to_string(expect.hit.status) + " host " +
                         expect.hit.host + " referrer '" + expect.hit.referrer + "'");
            auto record = MakeRecord(expect.hit);
            EXPECT_EQ(expect.passHit, Filters_PassHit(&filtered.run, record.get()));
            // The visit test runs even when the hit test has just dropped the record, which keeps
            // the two verdicts separately checked for every row.
            EXPECT_EQ(expect.passVisit, Filters_PassVisit(&filtered.run, record.get()));
        }
    }
}

// The run's profile is left as constructed, so this relies on a new ReportRun having none. Status
// 404 makes the hit one that a status filter could have dropped.
TEST(HitFilters, RunWithoutProfilePassesEverything) {
    ReportRun run;
    auto record = MakeRecord({.status = 404});
    EXPECT_EQ(1, Filters_PassHit(&run, record.get()));
    EXPECT_EQ(1, Filters_PassVisit(&run, record.get()));
    EXPECT_EQ(1, Filters_PassHit(nullptr, record.get()));
}

// Covers the pattern rules at their edges. Anchored, "*def" matches "abcdef" but not "abcdefg",
// whose end is "efg"; an empty pattern matches nothing but an empty text. In contains form, "b*c"
// is found in "ab*cd" and not in "abcd", and a pattern longer than the text fails.
TEST(HitFilters, TextPatterns) {
    struct Row {
        const char* pattern;
        const char* text;
        int anchored;
        int caseSensitive;
        int match;
    } rows[] = {
        {"*", "", 1, 0, 1},
        {"*", "anything", 0, 1, 1},
        {"abc*", "ABCdef", 1, 0, 1},
        {"abc*", "ABCdef", 1, 1, 0},
        {"*def", "abcdef", 1, 0, 1},
        {"*def", "abcdefg", 1, 0, 0},
        {"*cd*", "abcdef", 1, 0, 1},
        {"*xy*", "abcdef", 1, 0, 0},
        {"a*c", "abc", 1, 0, 0},  // an inner star is an ordinary character
        {"a*c", "a*C", 1, 0, 1},
        {"abc", "abcd", 1, 0, 0},
        {"", "", 1, 0, 1},
        {"", "x", 1, 0, 0},
        {"b*c", "ab*cd", 0, 0, 1},
        {"b*c", "abcd", 0, 0, 0},
        {"BC", "abcd", 0, 0, 1},
        {"BC", "abcd", 0, 1, 0},
        {"abcde", "abcd", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " / " + row.text + " anchored " + std::to_string(row.anchored));
        EXPECT_EQ(row.match, FilterText_Match(row.pattern, row.text, row.anchored, row.caseSensitive));
    }
    // Null is treated differently on the two sides: a null pattern matches nothing here, while a
    // null text counts as empty and so matches the empty pattern.
    EXPECT_EQ(0, FilterText_Match(nullptr, "x", 1, 0));
    EXPECT_EQ(1, FilterText_Match("", nullptr, 1, 0));
}

TEST(HitFilters, DirectoryPaths) {
    struct Row {
        const char* pattern;
        const char* directory;
        int subdirs;
        int caseSensitive;
        int match;
    } rows[] = {
        {"/docs", "docs", 0, 0, 1},         {"/docs", "/docs", 0, 0, 1},     {"/docs", "docs/x", 0, 0, 0},
        {"/docs", "docs/x", 1, 0, 1},       {"\\docs\\x", "docs/x", 0, 0, 1}, {"/docs/*", "docs/x", 0, 0, 1},
        {"/docs/x", "docs", 0, 0, 0},       {"/", "", 0, 0, 1},              {"/", "docs", 0, 0, 0},
        {"/", "docs", 1, 0, 1},             {"/Docs", "docs", 0, 1, 0},       {"/Docs", "docs", 0, 0, 1},
        {"/a*/b", "abc/b", 0, 0, 1},        {"/docs//x", "docs/y", 1, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " / " + row.directory + " subdirs " + std::to_string(row.subdirs));
        EXPECT_EQ(row.match, Filter_MatchDirectoryPath(row.pattern, row.directory, row.subdirs, row.caseSensitive));
    }
}

// A URL is compared by its first 259 characters (the query is cut first);
// nothing is read or written past the copies.
TEST(HitFilters, LongURLs) {
    // One-entry lists on the stack with literal text, so they must not be given to
    // FreeFilterStrings.
    FilterString docs{const_cast<char*>("/docs"), nullptr};
    FilterString gif{const_cast<char*>("*.gif"), nullptr};
    uint32_t both = FilterFlag_DirectoryEnabled | FilterFlag_FilesEnabled;
    // 2014 characters in all, but cutting the query first leaves "/docs/a.gif", which meets both
    // criteria. Cutting the length first would give the same path here.
    std::string query = "/docs/a.gif?q=" + std::string(2000, 'x');
    EXPECT_EQ(1, Filter_MatchDirectoryAndFiles(&docs, 0, 0, &gif, 0, 0, query.c_str(), both));
    // 312 characters, so the compared part ends inside the run of x and ".gif" is lost. The first
    // call therefore fails. The second allows subdirectories and default pages, and the shortened
    // last component, having no extension, passes as "/docs" does in the table's default-page
    // case.
    std::string deep = "/docs/" + std::string(300, 'x') + "/a.gif";
    EXPECT_EQ(0, Filter_MatchDirectoryAndFiles(&docs, 0, 0, &gif, 0, 0, deep.c_str(), both));
    EXPECT_EQ(1, Filter_MatchDirectoryAndFiles(&docs, 1, 0, &gif, 1, 0, deep.c_str(), both));
    // Two components of 400 characters, each longer than the URL limit. The star takes the first
    // and subdirs admits the second.
    std::string longName = std::string(400, 'p') + "/" + std::string(400, 'q');
    EXPECT_EQ(1, Filter_MatchDirectoryPath("/*", longName.c_str(), 1, 0));
}

// An address test needs nothing but the text: no look-up service, no
// resolver. A text that is not a dotted address is never an address.
TEST(HitFilters, Addresses) {
    // Value initialisation leaves the three lists empty before the parsers fill them.
    ProfileFilter filter{};
    // ASSERT ends the test if parsing fails, since the checks below would say nothing about an
    // unfilled filter. The next call derives the range and subnet lists from this one, so the
    // order matters.
    ASSERT_EQ(1, FilterStringToStruct("10.0.0.0-10.0.0.255 172.16.0.0/12 host.example", &filter.Users, 1));
    AddressFilterStringToStruct(&filter.Users, &filter.AddressRange, &filter.Subnet);
    for (const char* inside : {"10.0.0.0", "10.0.0.77", "172.31.255.255", "172.16.0.1"})
        EXPECT_EQ(1, Filter_MatchAddress(&filter, inside)) << inside;
    // Besides neighbouring addresses, this holds malformed ones: three parts, a trailing letter,
    // an IPv6 form. The name host.example is in the user list, yet the address test must not match
    // it.
    for (const char* outside : {"10.0.1.1", "9.255.255.255", "172.32.0.0", "", "10.0.0", "10.0.0.77x",
                                "host.example", "::1"})
        EXPECT_EQ(0, Filter_MatchAddress(&filter, outside)) << outside;
    EXPECT_EQ(0, Filter_MatchAddress(&filter, nullptr));
    // The filter lives on the stack but its lists were allocated by the parsers, so each is
    // released with its own function once the last match is done.
    FreeFilterStrings(filter.Users);
    FreeAddressRanges(filter.AddressRange);
    FreeSubnets(filter.Subnet);
}

}  // namespace hit_filters_test
}  // namespace
ZAN_NAMESPACE_END
