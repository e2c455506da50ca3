// The full URL of a stream record and the class texts of its figures.
#include "streamanalysis/StreamHitURL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "profile/FilterString.h"
#include "streamanalysis/StreamHitClasses.h"

// Runs the URL builder and the name and class functions on fixed inputs and compares the texts
// they give. The URL tests share a fixture whose context holds a home page and two default
// documents; each call to its Build refills one record and builds a URL from it, so a case depends
// only on its arguments and that context. Those builds pass no run, so the home page's site
// appears only for a media protocol or a record without a site. The remaining tests need no
// fixture and call the request-kind and class functions directly with literal tables.
ZAN_NAMESPACE_BEGIN
namespace {

// One logged URL and site with the URL expected for them. The expected extension runs to the end
// of the built text, because extension() only points into it: "/clips/index.html?x=1" gives
// "html?x=1", not "html".
struct URLCase {
    const char* logged;
    const char* site;
    bool ftp, media;
    const char* full;
    const char* extension;  // null: none appended
};

class StreamHitURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.reset(AnalysisContext_New());
        // Only the scheme and host of an http home page become the site, so the "/site" path must
        // not show up in any expected URL.
        context->homePageURL = "http://home.example/site";
        // The mixed case here against "index.html" and "DEFAULT.ASF" in the cases checks that
        // default documents match in any case. The second page is reached through Next, so both
        // links of the list are walked.
        FilterString* page = NewFilterString("Index.HTML", 10);
        page->Next = NewFilterString("default.asf", 11);
        context->defaultPages.reset(page);
    }
    HitURL Build(const char* logged, const char* site, bool ftp = false, bool media = false) {
        // Clearing the whole record first also supplies the site's closing zero: strncpy copies at
        // most one byte less than the field and writes no zero when the site fills that room.
        std::memset(&record, 0, sizeof record);
        // The record needs a writable pointer, so the literal is copied into a member. That keeps
        // lpszURL valid after Build returns, until the next Build replaces the text.
        url = logged;
        record.lpszURL = url.data();
        std::strncpy(record.szSite, site, sizeof record.szSite - 1);
        return BuildHitURL(nullptr, context.get(), &record, ftp, media);
    }

    struct ContextDeleter {
        void operator()(AnalysisContext* c) const { AnalysisContext_Free(c); }
    };
    std::unique_ptr<AnalysisContext, ContextDeleter> context;
    ZanRecord record{};
    std::string url;
};

// Each row fixes one decision. In "/clips/news" the last part begins after a '/', not a '.', so it
// is a folder and gains a closing '/'. "/clips/run?x=1" gains none, since a URL with a query is
// not taken for a folder. "\clips\a.asf" already begins with a separator, so no '/' is put between
// site and path.
TEST_F(StreamHitURLTest, SiteFolderFileAndQuery) {
    const URLCase cases[] = {
        {"/clips/a.asf", "media.example", false, false, "http://media.example/clips/a.asf", "asf"},
        {"/clips/a.asf", "media.example", true, false, "ftp://media.example/clips/a.asf", "asf"},
        {"/clips/a.asf", "media.example", false, true, "http://home.example/clips/a.asf", "asf"},
        {"/clips/a.asf", "", false, false, "http://home.example/clips/a.asf", "asf"},
        {"/clips/news", "media.example", false, false, "http://media.example/clips/news/", nullptr},
        {"/clips/", "media.example", false, false, "http://media.example/clips/", nullptr},
        {"", "media.example", false, false, "http://media.example/", nullptr},
        {"/clips/index.html", "media.example", false, false, "http://media.example/clips/", nullptr},
        {"/clips/DEFAULT.ASF", "media.example", false, false, "http://media.example/clips/", nullptr},
        {"/clips/index.html?x=1", "media.example", false, false, "http://media.example/clips/index.html?x=1",
         "html?x=1"},
        {"/clips/run?x=1", "media.example", false, false, "http://media.example/clips/run?x=1", nullptr},
        {"clip.rm", "media.example", false, false, "http://media.example/clip.rm", "rm"},
        // Back slashes separate folders too; ':' and '|' end the last part
        // like a separator, a dot in a folder does not make a file.
        {"\\clips\\a.asf", "media.example", false, false, "http://media.example\\clips\\a.asf", "asf"},
        {"/clips/a:b", "media.example", false, false, "http://media.example/clips/a:b/", nullptr},
        {"/a|b.rm", "media.example", false, false, "http://media.example/a|b.rm", "rm"},
        {"/v1.2/clip", "media.example", false, false, "http://media.example/v1.2/clip/", nullptr},
    };
    for (const URLCase& c : cases) {
        SCOPED_TRACE(std::string(c.logged) + " at " + c.site);
        HitURL url = Build(c.logged, c.site, c.ftp, c.media);
        EXPECT_STREQ(c.full, url.text);
        // The stored length leaves out the closing zero and must agree with the text, since
        // appending continues from it.
        EXPECT_EQ(std::strlen(c.full), url.length);
        if (c.extension)
            EXPECT_STREQ(c.extension, url.extension());
        else
            EXPECT_EQ(nullptr, url.extension());
    }
}

// The folder's end and the last part's end are looked for from the URL's
// end: wherever they fall, near the start, the end or across sixteen-byte
// steps, the URL is split where the nearest one lies.
TEST_F(StreamHitURLTest, TheLastSeparatorAndDotAreFoundAtAnyDistanceFromTheEnd) {
    // The URLs with a file run from 10 bytes (folder and name both 0) to 90 (both 40). This covers
    // the byte-by-byte search used below sixteen bytes as well as the sixteen-byte steps,
    // including a last step shorter than sixteen.
    for (size_t folder = 0; folder <= 40; ++folder) {
        for (size_t name = 0; name <= 40; ++name) {
            const std::string dirs = "/" + std::string(folder, 'd') + "/";
            // The leading "/x.y" plants an earlier dot and separator, so a search that went past
            // the nearest one would split the URL in the wrong place.
            const std::string file = "/x.y" + dirs + std::string(name, 'n') + ".asf";
            SCOPED_TRACE(file);
            HitURL url = Build(file.c_str(), "s");
            EXPECT_EQ("http://s" + file, std::string(url.text));
            EXPECT_STREQ("asf", url.extension());
            // Without a dot the last part names a folder.
            const std::string bare = dirs + std::string(name, 'n');
            // With an empty name the path already ends in a separator and no second '/' is added.
            EXPECT_EQ("http://s" + bare + (name ? "/" : ""), std::string(Build(bare.c_str(), "s").text));
        }
    }
    // Only "clip.rm" is short enough for the byte-by-byte search. In "first.part:second-part-long"
    // the ':' lies behind the dot, so the last part has no extension and names a folder; in
    // "first.part|second-part.long" the last dot lies behind the '|' and gives "long".
    const URLCase cases[] = {
        // No separator at all, short and long.
        {"clip.rm", "s", false, false, "http://s/clip.rm", "rm"},
        {"a-clip-with-a-long-name-and-no-folder.rm", "s", false, false,
         "http://s/a-clip-with-a-long-name-and-no-folder.rm", "rm"},
        {"a-long-folder-name-and-no-separator", "s", false, false, "http://s/a-long-folder-name-and-no-separator/",
         nullptr},
        // Only a separator at the start, or only one at the end.
        {"/a-clip-with-a-long-name-in-the-root.wma", "s", false, false,
         "http://s/a-clip-with-a-long-name-in-the-root.wma", "wma"},
        {"a-long-folder-name-before-its-end/", "s", false, false, "http://s/a-long-folder-name-before-its-end/",
         nullptr},
        // Several separators of both kinds; ':' and '|' end the last part far
        // from the start.
        {"\\media\\clips/2026/march\\the-first-long-clip.asf", "s", false, false,
         "http://s\\media\\clips/2026/march\\the-first-long-clip.asf", "asf"},
        {"/clips/2026/march/first.part:second-part-long", "s", false, false,
         "http://s/clips/2026/march/first.part:second-part-long/", nullptr},
        {"/clips/2026/march/first.part|second-part.long", "s", false, false,
         "http://s/clips/2026/march/first.part|second-part.long", "long"},
    };
    for (const URLCase& c : cases) {
        SCOPED_TRACE(c.logged);
        HitURL url = Build(c.logged, c.site, c.ftp, c.media);
        EXPECT_STREQ(c.full, url.text);
        if (c.extension)
            EXPECT_STREQ(c.extension, url.extension());
        else
            EXPECT_EQ(nullptr, url.extension());
    }
}

// The site is cached in the engine's state across tests, but the cache compares the home page
// text, so the new value set here is parsed afresh.
TEST_F(StreamHitURLTest, AHomePageThatIsNoHttpURLIsThePrefixAsGiven) {
    context->homePageURL = "file:///srv/media";
    EXPECT_STREQ("file:///srv/media/a.rm", Build("/a.rm", "").text);
}

TEST_F(StreamHitURLTest, ALongPathWithALongQueryIsCutAtTheLimitAndEachURLIsItsOwn) {
    // The site and first slash take 21 characters, the name 500 and ".asf?" 5, which makes 526.
    // The query is first cut from 1,500 to 1,024, then to the 774 that still fit below 1,300.
    std::string logged = "/" + std::string(500, 'p') + ".asf?" + std::string(1500, 'q');
    HitURL first = Build(logged.c_str(), "media.example");
    EXPECT_EQ(kHitURLLimit, first.length);
    EXPECT_EQ(kHitURLLimit, std::strlen(first.text));
    // A copy taken before the second build, to compare the first URL with afterwards.
    std::string text(first.text);
    EXPECT_EQ("http://media.example/" + std::string(500, 'p') + ".asf?", text.substr(0, 526));
    EXPECT_EQ(std::string(kHitURLLimit - 526, 'q'), text.substr(526));

    HitURL second = Build("/b.rm", "media.example");
    EXPECT_STREQ("http://media.example/b.rm", second.text);
    EXPECT_EQ(text, first.text) << "a later URL leaves the first as it was";

    // The query kept is at most 1,024 characters even when room is left.
    std::string shortPath = "/a?" + std::string(1100, 'q');
    HitURL kept = Build(shortPath.c_str(), "s");
    // Here the query limit decides, not the URL limit: 11 + 1,024 = 1,035 characters, well below
    // 1,300.
    EXPECT_EQ(std::strlen("http://s/a?") + kHitURLQueryLimit, kept.length);
}

// Only POST, or GET with a '?', makes a form: HEAD and PUT with the same query do not. A lone "?"
// is enough, even with nothing behind it.
TEST(StreamRequestKinds, FormsAndUploads) {
    ZanRecord record{};
    char plain[] = "/a.asf";
    char query[] = "/a.asf?x=1";
    char bare[] = "?";
    char empty[] = "";
    struct Case {
        uint16_t method;
        char* url;
        bool form, upload;
    } cases[] = {
        {REC_METHOD_GET, plain, false, false}, {REC_METHOD_GET, query, true, false},
        {REC_METHOD_POST, plain, true, false}, {REC_METHOD_PUT, query, false, true},
        {REC_METHOD_HEAD, query, false, false}, {REC_METHOD_GET, bare, true, false},
        {REC_METHOD_GET, empty, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + c.url);
        record.wMethod = c.method;
        record.lpszURL = c.url;
        EXPECT_EQ(c.form, IsFormHit(&record));
        EXPECT_EQ(c.upload, IsUploadHit(&record));
        // The built URL tells of the query as the logged one does.
        EXPECT_EQ(std::strchr(c.url, '?') != nullptr, BuildHitURL(nullptr, nullptr, &record, false, false).hasQuery);
    }
}

// The players flag picks the table: "Lynx/2.8.3" is named among browsers, while "lynx" asked as a
// player comes back as written. A name from the table goes before the "Other Netscape Compatible"
// fallback, as the WebTV row shows.
TEST(StreamHitClasses, AgentNamesFollowTheirTables) {
    struct Case {
        const char* text;
        bool players;
        const char* name;
    } cases[] = {
        {"Mozilla/4.7 [en] (X11; Linux)", false, "Netscape"},
        {"Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)", false, "Microsoft Internet Explorer"},
        {"Mozilla/3.0 (compatible; WebTV/1.2)", false, "WebTV"},
        {"Mozilla/2.0 (compatible; Unknown)", false, "Other Netscape Compatible"},
        {"Lynx/2.8.3", false, "Lynx"},
        {"Strange Browser 1", false, "Strange Browser 1"},
        {"", false, "Other"},
        {"MPLAYER2.EXE", true, "Microsoft Media Player"},
        {"rvplay32.exe", true, "Real Network Player"},
        {"plus32.exe", true, "Real Network Player"},
        {"lynx", true, "lynx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t length = 0;
        const char* name = NameOfAgentText(c.text, c.players, "Other", &length);
        // The name is read by its length, because it may point into the given text and need not
        // end in a zero there.
        EXPECT_EQ(std::string(c.name), std::string(name, length));
    }
    size_t length = 0;
    std::string longName(300, 'x');
    NameOfAgentText(longName, false, "Other", &length);
    EXPECT_EQ(kAgentNameSize - 1, length) << "an unnamed text is cut to 99 characters";
}

// The inputs are already upper-cased, as these functions expect. The bare "WINDOWS" row shows that
// the family word alone names no platform.
TEST(StreamHitClasses, PlatformsSpidersAndReturnCodes) {
    struct Case {
        const char* os;
        const char* platform;  // null: no entry
    } cases[] = {
        {"WINDOWS_98", "Windows 98"},  {"WINDOWS 16BIT", "Windows 3.x"}, {"WINDOWS 32-BIT", "Windows Win32s"},
        {"WINDOWS", nullptr},          {"MACINTOSH PPC", "Macintosh PowerPC"},
        {"MAC_POWERPC MAC OS8", "Macintosh OS8 PowerPC"}, {"SUNOS 5.6", "SunOS"}, {"OS/2 WARP", "OS/2"},
        {"BEOS", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        const char* platform = PlatformOfUpper(c.os);
        if (c.platform)
            EXPECT_STREQ(c.platform, platform);
        else
            EXPECT_EQ(nullptr, platform);
    }
    EXPECT_TRUE(IsSpiderUpper("SLURP/2.0"));
    EXPECT_TRUE(IsSpiderUpper("MY-ROBOT"));  // "OBOT"
    EXPECT_FALSE(IsSpiderUpper("MOZILLA/4.0"));

    char row[64];
    ReturnCodeClass(999, row, sizeof row);
    EXPECT_STREQ("999 Unknown", row);
    ReturnCodeClass(304, row, sizeof row);
    EXPECT_STREQ("304 If-Modified-Since was not modified.", row);
    // Six bytes hold five characters and the closing zero, and the answer counts only the
    // characters.
    EXPECT_EQ(5u, ReturnCodeClass(504, row, 6)) << "cut to the buffer";
    EXPECT_STREQ("504 T", row);
}

}  // namespace
ZAN_NAMESPACE_END
