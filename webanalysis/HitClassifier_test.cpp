#include "webanalysis/HitClassifier.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "webanalysis/HitAnalysis.h"
#include "webanalysis/HitTestSupport.h"
#include "foundation/FileType.h"
#include "logsource/QueryParamMap.h"
#include "logsource/TranslationPlugin.h"
#include "profile/FilterString.h"
#include "tests/plugins/ZanXltTestPlugin.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

std::string Text(const char* text) { return text ? text : "(null)"; }

class HitClassifierTest : public HitAnalysisTest {};

TEST_F(HitClassifierTest, URLsAreRebuiltFromSiteFolderFileAndQuery) {
    WriteModuleIni("[Defaults]\r\nDocumentTypes=htm html {asp,1} {cfm,2}\r\n");
    ReportRun* run = MakeRun();
    struct Case {
        const char* url;
        const char* site;
        const char* protocol;
        const char* expected;
        const char* path;
        const char* ext;
        const char* query;
        const char* param;  // the value of parameter "x", when the query holds one
    };
    const std::string longName(2000, 'a');
    const Case cases[] = {
        {"/a/b.htm?x=1", "", "HTTP/1.0", "http://www.shop.example/a/b.htm?x=1", "/a/b.htm?x=1", "htm?x=1", "x=1", "1"},
        // A default page stands for its folder; its query is dropped but parsed.
        {"/a/index.html?x=2", "", "HTTP/1.0", "http://www.shop.example/a/", "/a/", nullptr, nullptr, "2"},
        {"/A/INDEX.HTML", "", "HTTP/1.0", "http://www.shop.example/A/", "/A/", nullptr, nullptr, nullptr},
        {"/default.asp", "", "HTTP/1.0", "http://www.shop.example/", "/", nullptr, nullptr, nullptr},
        // A last part without an extension names a folder.
        {"/a/b", "", "HTTP/1.0", "http://www.shop.example/a/b/", "/a/b/", nullptr, nullptr, nullptr},
        {"/v1.2/list", "", "HTTP/1.0", "http://www.shop.example/v1.2/list/", "/v1.2/list/", nullptr, nullptr, nullptr},
        {"/a/b/", "", "HTTP/1.0", "http://www.shop.example/a/b/", "/a/b/", nullptr, nullptr, nullptr},
        {"", "", "HTTP/1.0", "http://www.shop.example/", "/", nullptr, nullptr, nullptr},
        {"/find?x=3", "", "HTTP/1.0", "http://www.shop.example/find?x=3", "/find?x=3", nullptr, "x=3", "3"},
        // A hit naming its site keeps it; FTP hits are ftp://.
        {"/a/b.htm", "www.other.example", "HTTP/1.1", "http://www.other.example/a/b.htm", "/a/b.htm", "htm", nullptr,
         nullptr},
        {"pub/x.zip", "files.example", "FTP", "ftp://files.example/pub/x.zip", "/pub/x.zip", "zip", nullptr, nullptr},
        {"pub/x.zip", "files.example", "ftp/2", "ftp://files.example/pub/x.zip", "/pub/x.zip", "zip", nullptr, nullptr},
        {"pub/x.zip", "files.example", "F", "http://files.example/pub/x.zip", "/pub/x.zip", "zip", nullptr, nullptr},
        // A file name ending with a dot has no extension and loses the dot.
        {"/a/file.", "", "HTTP/1.0", "http://www.shop.example/a/file/", "/a/file/", nullptr, nullptr, nullptr},
        {"/a/file.?x=4", "", "HTTP/1.0", "http://www.shop.example/a/file?x=4", "/a/file?x=4", nullptr, "x=4", "4"},
        // A query without a path; a drive letter alone.
        {"?x=5", "", "HTTP/1.0", "http://www.shop.example/?x=5", "/?x=5", nullptr, "x=5", "5"},
        {"C:", "", "HTTP/1.0", "http://www.shop.example/", "/", nullptr, nullptr, nullptr},
        {"C:a.htm", "", "HTTP/1.0", "http://www.shop.example/a.htm", "/a.htm", "htm", nullptr, nullptr},
        // Backslashes separate like slashes; a drive letter is dropped; a
        // colon, a pipe or a backslash after the last dot leaves no extension.
        {"\\a\\b.htm", "", "HTTP/1.0", "http://www.shop.example\\a\\b.htm", "\\a\\b.htm", "htm", nullptr, nullptr},
        {"C:\\docs\\r.htm", "", "HTTP/1.0", "http://www.shop.example\\docs\\r.htm", "\\docs\\r.htm", "htm", nullptr,
         nullptr},
        {"/a.b:c", "", "HTTP/1.0", "http://www.shop.example/a.b:c/", "/a.b:c/", nullptr, nullptr, nullptr},
        {"/a.b|c", "", "HTTP/1.0", "http://www.shop.example/a.b|c/", "/a.b|c/", nullptr, nullptr, nullptr},
        {"/a.b\\c", "", "HTTP/1.0", "http://www.shop.example/a.b\\c/", "/a.b\\c/", nullptr, nullptr, nullptr},
        {"/x/a.b/c", "", "HTTP/1.0", "http://www.shop.example/x/a.b/c/", "/x/a.b/c/", nullptr, nullptr, nullptr},
        // Only A to Z change case in the lower-case copy: not the characters
        // beside them, nor bytes from 0x80 up.
        {"/\xC9T\xE9/ABC@[Z`{.htm", "", "HTTP/1.0", "http://www.shop.example/\xC9T\xE9/ABC@[Z`{.htm",
         "/\xC9T\xE9/ABC@[Z`{.htm", "htm", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HitSpec spec;
        spec.url = c.url;
        spec.site = c.site;
        ZanRecord* record = Hit(spec);
        record->lpszProtocol = const_cast<char*>(c.protocol);
        ClassifyHit(run, record);
        EXPECT_EQ(c.expected, Text(record->szURL));
        EXPECT_EQ(c.path, Text(record->lpszURLPath));
        EXPECT_EQ(Text(c.ext), Text(record->lpszURLExt));
        EXPECT_EQ(Text(c.query), Text(record->lpszURLQuery));
        std::string lower = c.expected;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower, Text(record->szURLLower));
        EXPECT_EQ(record->lpszURLPath - record->szURL, record->lpszURLLowerPath - record->szURLLower);
        if (c.ext) {
            EXPECT_EQ(record->lpszURLExt - record->szURL, record->lpszURLLowerExt - record->szURLLower);
        }
        if (c.query) {
            EXPECT_EQ(record->lpszURLQuery - record->szURL, record->lpszURLLowerQuery - record->szURLLower);
        }
        if (c.param) {
            ASSERT_NE(nullptr, record->lpQueryParams);
            EXPECT_EQ(c.param, Text(record->lpQueryParams->Find("x")));
        }
    }

    // A URL longer than the record's buffer is cut, never written past it.
    HitSpec spec;
    std::string longUrl = "/" + longName + ".htm?" + longName;
    spec.url = longUrl.c_str();
    ZanRecord* record = Hit(spec);
    ClassifyHit(run, record);
    EXPECT_EQ(REC_URL_SIZE - 1, std::strlen(record->szURL));
    EXPECT_EQ(REC_URL_SIZE - 1, std::strlen(record->szURLLower));

    // A '?' is a query mark only within the first REC_URL_SIZE - 1 bytes.
    for (size_t mark : {size_t{REC_URL_SIZE - 3}, size_t{REC_URL_SIZE - 2}, size_t{REC_URL_SIZE - 1}}) {
        SCOPED_TRACE(mark);
        std::string url = "/" + std::string(mark - 1, 'm') + "?x=1";
        spec.url = url.c_str();
        record = Hit(spec);
        ClassifyHit(run, record);
        EXPECT_EQ(mark < REC_URL_SIZE - 1, record->lpQueryParams != nullptr);
        // The query is parsed only as far as the cut ("x" or nothing).
        if (record->lpQueryParams) {
            EXPECT_NE("1", Text(record->lpQueryParams->Find("x")));
        }
    }

    // A long query is cut to its limit, also when the URL fits.
    std::string longQuery = "/f.htm?x=" + std::string(1500, 'q');
    spec.url = longQuery.c_str();
    record = Hit(spec);
    ClassifyHit(run, record);
    ASSERT_NE(nullptr, record->lpszURLQuery);
    EXPECT_EQ(kQueryTextLimit, std::strlen(record->lpszURLQuery));
    EXPECT_EQ(kQueryTextLimit, std::strlen(record->lpszURLLowerQuery));
}

// A raw URL met again is rebuilt the same, whichever URLs came between: on
// the context's own site just as with that site named by the hit (which is
// rebuilt afresh each time), and with the default pages of the moment.
TEST_F(HitClassifierTest, AURLMetAgainIsRebuiltTheSame) {
    WriteModuleIni("[Defaults]\r\nDocumentTypes=htm html\r\n");
    ReportRun* run = MakeRun();
    struct Rebuilt {
        std::string url, lower, params;
        ptrdiff_t path, ext, query;  // -1: none
        uint32_t hitClass;
        bool operator==(const Rebuilt&) const = default;
    };
    auto rebuild = [&](const std::string& url, const char* site) {
        HitSpec spec;
        spec.url = url.c_str();
        spec.site = site;
        ZanRecord* record = Hit(spec);
        record->lpszProtocol = const_cast<char*>("HTTP/1.0");
        ClassifyHit(run, record);
        auto at = [](const char* p, const char* base) { return p ? p - base : ptrdiff_t{-1}; };
        Rebuilt r{record->szURL, record->szURLLower, "", at(record->lpszURLPath, record->szURL),
                  at(record->lpszURLExt, record->szURL), at(record->lpszURLQuery, record->szURL), record->dwHitClass};
        EXPECT_EQ(r.path, at(record->lpszURLLowerPath, record->szURLLower));
        EXPECT_EQ(r.ext, at(record->lpszURLLowerExt, record->szURLLower));
        EXPECT_EQ(r.query, at(record->lpszURLLowerQuery, record->szURLLower));
        if (record->lpQueryParams)
            for (QueryParamMap::Entry e : *record->lpQueryParams)
                r.params += std::string(e.name, e.nameLength) + "=" + std::string(e.value, e.valueLength) + ";";
        return r;
    };
    std::vector<std::string> urls = {"/index.html", "/a/b.htm?x=1&y=2", "/a/index.html?x=2", "/A/B", "", "?q=1",
                                     "/a/file.",    "/a/file.?x=4",      "C:\\docs\\R.HTM", "/a.b:c", "/x",
                                     "/y",          "/a/b.htm?x=3&y=2"};
    // Raw URLs around the longest the memo keeps, with and without a query.
    for (size_t n : {94, 95, 96, 97, 98})
        for (const std::string& tail : {std::string(".htm"), std::string("?k=1"), std::string("/")})
            urls.push_back("/" + std::string(n - 1 - tail.size(), 'k') + tail);
    for (int round = 0; round < 2; ++round) {
        for (const std::string& url : urls) {
            SCOPED_TRACE(url);
            const Rebuilt named = rebuild(url, "www.shop.example");
            EXPECT_EQ(named, rebuild(url, ""));
            EXPECT_EQ(named, rebuild(url, ""));
        }
    }
    // A hit naming another site after the same raw URL on the context's own.
    EXPECT_EQ("http://www.shop.example/a/b.htm?x=1&y=2", rebuild("/a/b.htm?x=1&y=2", "").url);
    EXPECT_EQ("http://other.example/a/b.htm?x=1&y=2", rebuild("/a/b.htm?x=1&y=2", "other.example").url);
    // New default pages apply to URLs met before them.
    EXPECT_EQ("http://www.shop.example/a/", rebuild("/a/index.html?x=2", "").url);
    run->analysis->defaultPages.reset(NewFilterString("b.htm", 5));
    EXPECT_EQ("http://www.shop.example/a/index.html?x=2", rebuild("/a/index.html?x=2", "").url);
    EXPECT_EQ("http://www.shop.example/a/", rebuild("/a/b.htm?x=1&y=2", "").url);
}

// More raw URLs than the memo has slots, met in turn and then again in
// another order: each is rebuilt as itself, with its own extension, and
// classed as its first hit was, however the URLs before it displaced one
// another.
TEST_F(HitClassifierTest, ManyURLsMetInTurnAreEachRebuiltAsThemselves) {
    WriteModuleIni("[Defaults]\r\nDocumentTypes=htm html\r\n");
    ReportRun* run = MakeRun();
    constexpr int kURLs = 3000;
    auto url = [](int i) {
        return "/d" + std::to_string(i % 7) + "/p" + std::to_string(i) + (i % 3 ? ".htm" : ".gif") +
               (i % 5 ? "" : "?q=" + std::to_string(i));
    };
    std::vector<uint32_t> firstClass(kURLs);  // as the URL's first hit was classed
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < kURLs; ++k) {
            const int i = round == 1 ? (k * 7919) % kURLs : k;
            const std::string raw = url(i);
            SCOPED_TRACE(raw);
            HitSpec spec;
            spec.url = raw.c_str();
            spec.site = "";
            ZanRecord* record = Hit(spec);
            record->lpszProtocol = const_cast<char*>("HTTP/1.0");
            ClassifyHit(run, record);
            ASSERT_EQ("http://www.shop.example" + raw, Text(record->szURL));
            ASSERT_EQ(i % 3 ? "htm" : "gif", std::string(Text(record->lpszURLExt)).substr(0, 3));
            if (round == 0) firstClass[static_cast<size_t>(i)] = record->dwHitClass;
            ASSERT_EQ(firstClass[static_cast<size_t>(i)], record->dwHitClass);
        }
}

// The file name, its extension and the folder are found wherever their
// separators, dots, colons and pipes fall: names of every length from 0 to
// 20 before and after them.
TEST_F(HitClassifierTest, FileNamesAndFoldersOfEveryLength) {
    ReportRun* run = MakeRun();
    const std::string site = "http://www.shop.example";
    for (size_t n = 0; n <= 20; ++n) {
        const std::string a(n, 'a');
        struct Case {
            std::string url;
            std::string expected;  // after the site
            std::string ext;       // empty: none
        };
        const Case cases[] = {
            {"/d/" + a + ".htm", "/d/" + a + ".htm", "htm"},
            {"/" + a + "/b.htm", "/" + a + "/b.htm", "htm"},
            {a + "\\b.gif", (n ? "/" + a : "") + "\\b.gif", "gif"},
            {"/x.y/" + a + ".z" + a, "/x.y/" + a + ".z" + a, "z" + a},
            {"/" + a + "." + a + "." + a + "x", "/" + a + "." + a + "." + a + "x", a + "x"},
            {"/" + a + ":c.htm", "/" + a + ":c.htm", "htm"},
            // A colon or pipe after the last dot, or no dot, makes a folder.
            {"/" + a + ".b:c", "/" + a + ".b:c/", ""},
            {"/" + a + ".b|c" + a, "/" + a + ".b|c" + a + "/", ""},
            {"/d.e/" + a, "/d.e/" + a + (n ? "/" : ""), ""},
            {"/d:e/" + a + "f", "/d:e/" + a + "f/", ""},
            {"/" + a + "/" + a + "/", "/" + a + "/" + a + "/", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            HitSpec spec;
            spec.url = c.url.c_str();
            ZanRecord* record = Hit(spec);
            ClassifyHit(run, record);
            EXPECT_EQ(site + c.expected, Text(record->szURL));
            EXPECT_EQ(c.ext.empty() ? "(null)" : c.ext, Text(record->lpszURLExt));
        }
    }
}

// The parameters of a hit are those of its own query, whether the hits
// before had the same query or another one, and whether the record held
// parameters already.
TEST_F(HitClassifierTest, QueryParametersAreThoseOfTheHitsOwnQuery) {
    ReportRun* run = MakeRun();
    const std::string repeated = "b=2&a=1&B=3&a=%41";
    const std::string longQuery = "q=" + std::string(1500, 'x') + "&z=1";
    const std::string queries[] = {repeated, repeated, repeated, repeated, "", "", "", "a=1",
                                   repeated, repeated, longQuery, longQuery, longQuery, "a"};
    auto entries = [](const QueryParamMap* map) {
        std::vector<std::string> out;
        if (!map) return out;
        for (QueryParamMap::Entry e : *map)
            out.push_back(std::string(e.name, e.nameLength) + "=" + std::string(e.value, e.valueLength));
        return out;
    };
    ZanRecord* reused = nullptr;
    for (size_t i = 0; i < std::size(queries); ++i) {
        const std::string& query = queries[i];
        SCOPED_TRACE(i);
        std::string url = "/f.htm?" + query;
        HitSpec spec;
        spec.url = url.c_str();
        ZanRecord* record = Hit(spec);
        if (i % 3 == 0) {
            // Every third hit goes through a record that holds the last
            // hit's parameters.
            if (reused) {
                reused->lpszURL = record->lpszURL;
                record = reused;
            }
            reused = record;
        }
        ClassifyHit(run, record);
        QueryParamMap* own = nullptr;
        QueryParamMap_Parse(query.substr(0, kQueryTextLimit).c_str(), &own);
        ASSERT_NE(nullptr, record->lpQueryParams);
        EXPECT_EQ(entries(own), entries(record->lpQueryParams));
        QueryParams_Free(own);
    }
}

// Near the end of the buffer the URL is cut and its extension with it: the
// extension is kept as far as it fits, and none is set once only its dot
// fits. The hit is a page by what is kept.
TEST_F(HitClassifierTest, URLsAtTheBuffersEndKeepWhatFits) {
    WriteModuleIni("[Defaults]\r\nDocumentTypes=htm\r\n");
    ReportRun* run = MakeRun();
    const std::string site = "http://www.shop.example";
    struct Case {
        size_t whole;  // the URL's length if nothing were cut
        const char* ext;
    };
    const Case cases[] = {{1290, "htm"}, {1291, "htm"}, {1292, "htm"}, {1293, "htm"}, {1294, "htm"},
                          {1295, "htm"}, {1296, "htm"}, {1297, "htm"}, {1298, "htm"}, {1299, "htm"},
                          {1300, "ht"},  {1301, "h"},   {1302, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whole);
        std::string url = "/" + std::string(c.whole - site.size() - 5, 'N') + ".htm";
        HitSpec spec;
        spec.url = url.c_str();
        ZanRecord* record = Hit(spec);
        ClassifyHit(run, record);
        std::string expected = (site + url).substr(0, REC_URL_SIZE - 1);
        EXPECT_EQ(expected, record->szURL);
        EXPECT_EQ(Text(c.ext), Text(record->lpszURLExt));
        std::string lower = expected;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower, record->szURLLower);
        EXPECT_EQ(Text(c.ext), Text(record->lpszURLLowerExt));
        // "ht" and "h" are no document types; a URL cut before its
        // extension has no query, so it is a page as a folder is.
        const bool page = !c.ext || std::string(c.ext) == "htm";
        EXPECT_EQ(page, (record->dwHitClass & REC_PAGE) != 0);
    }
}

TEST_F(HitClassifierTest, HitClassesFollowTheDocumentTypesAndTheMethod) {
    WriteModuleIni("[Defaults]\r\nDocumentTypes=htm html {asp,1} {cfm,2}\r\n");
    ReportRun* run = MakeRun();
    struct Case {
        const char* url;
        uint16_t method;
        uint32_t hitClass;
    };
    const Case cases[] = {
        {"/a.htm", REC_METHOD_GET, REC_HIT | REC_PAGE},
        {"/a.htm?q=1", REC_METHOD_GET, REC_HIT | REC_FORM},  // kind 0 takes no query
        {"/a.htm", REC_METHOD_POST, REC_HIT | REC_FORM},
        // Kind 1: a POST or a query makes a page; a plain GET is neither.
        {"/order.asp", REC_METHOD_POST, REC_HIT | REC_PAGE},
        {"/order.asp?id=3", REC_METHOD_GET, REC_HIT | REC_PAGE},
        {"/order.asp", REC_METHOD_GET, REC_HIT},
        {"/x.cfm", REC_METHOD_GET, REC_HIT | REC_PAGE},
        {"/x.cfm?a=1", REC_METHOD_POST, REC_HIT | REC_PAGE},
        {"/logo.gif", REC_METHOD_GET, REC_HIT},
        {"/logo.gif?v=2", REC_METHOD_GET, REC_HIT | REC_FORM},
        {"/upload/file.gif", REC_METHOD_PUT, REC_HIT | REC_UPLOAD},
        {"/folder", REC_METHOD_GET, REC_HIT | REC_PAGE},
        {"/folder", REC_METHOD_PUT, REC_HIT | REC_PAGE | REC_UPLOAD},
    };
    auto classOf = [&](const char* url, uint16_t method) {
        HitSpec spec;
        spec.url = url;
        spec.method = method;
        ZanRecord* record = Hit(spec);
        ClassifyHit(run, record);
        return record->dwHitClass;
    };
    // Forwards, then backwards: a URL met again, after the same or the
    // other method, is answered for its own method.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[round == 1 ? std::size(cases) - 1 - i : i];
            SCOPED_TRACE(std::string(c.url) + " method " + std::to_string(c.method) + " round " +
                         std::to_string(round));
            EXPECT_EQ(c.hitClass, classOf(c.url, c.method));
        }
    }

    // A new type list answers for URLs met before it: "htm" a page only for
    // a POST or a query, "gif" a page.
    std::vector<FileType> types(2);
    std::snprintf(types[0].Name, sizeof types[0].Name, "htm");
    types[0].Type = 1;
    std::snprintf(types[1].Name, sizeof types[1].Name, "gif");
    types[1].Type = 0;
    run->analysis->documentTypes = types;
    EXPECT_EQ(REC_HIT | REC_PAGE, classOf("/a.htm", REC_METHOD_POST));
    EXPECT_EQ(REC_HIT, classOf("/a.htm", REC_METHOD_GET));
    EXPECT_EQ(REC_HIT | REC_PAGE, classOf("/a.htm?q=1", REC_METHOD_GET));
    EXPECT_EQ(REC_HIT | REC_PAGE, classOf("/logo.gif", REC_METHOD_GET));
    EXPECT_EQ(REC_HIT | REC_FORM, classOf("/order.asp", REC_METHOD_POST));
    // The same contents assigned again answer the same.
    run->analysis->documentTypes = types;
    EXPECT_EQ(REC_HIT | REC_PAGE, classOf("/logo.gif", REC_METHOD_GET));
    run->analysis->documentTypes.clear();
    EXPECT_EQ(REC_HIT, classOf("/logo.gif", REC_METHOD_GET));
    EXPECT_EQ(REC_HIT | REC_FORM, classOf("/a.htm", REC_METHOD_POST));
}

TEST(FileTypeMatchExtension, KindsMatchByQueryAndMethod) {
    FileType types[3] = {};
    std::snprintf(types[0].Name, sizeof types[0].Name, "htm");
    types[0].Type = 0;
    std::snprintf(types[1].Name, sizeof types[1].Name, "asp");
    types[1].Type = 1;
    std::snprintf(types[2].Name, sizeof types[2].Name, "cfm");
    types[2].Type = 2;
    EXPECT_EQ(1, FileType_MatchExtension("HTM", 3, types, REC_METHOD_GET));
    EXPECT_EQ(0, FileType_MatchExtension("htm", 3, types, REC_METHOD_POST));
    EXPECT_EQ(0, FileType_MatchExtension("htm?a=1", 3, types, REC_METHOD_GET));
    EXPECT_EQ(1, FileType_MatchExtension("asp", 3, types, REC_METHOD_POST));
    EXPECT_EQ(0, FileType_MatchExtension("asp", 3, types, REC_METHOD_HEAD));
    EXPECT_EQ(1, FileType_MatchExtension("asp?a=1", 3, types, REC_METHOD_GET));
    EXPECT_EQ(1, FileType_MatchExtension("cfm", 3, types, REC_METHOD_HEAD));
    EXPECT_EQ(0, FileType_MatchExtension("ht", 3, types, REC_METHOD_GET)) << "names match whole";
    EXPECT_EQ(0, FileType_MatchExtension("html", 3, types, REC_METHOD_GET));
    EXPECT_EQ(0, FileType_MatchExtension(nullptr, 3, types, REC_METHOD_GET));
    EXPECT_EQ(0, FileType_MatchExtension("", 3, types, REC_METHOD_GET));
    EXPECT_EQ(0, FileType_MatchExtension("?a=1", 3, types, REC_METHOD_GET));
    EXPECT_EQ(1, FileType_MatchExtension("AsP?a=1", 3, types, REC_METHOD_GET));

    // A name filling the array but for its end matches; a longer extension
    // matches nothing (and is not read to its end).
    FileType longest = {};
    const std::string name(sizeof longest.Name - 1, 'x');
    std::snprintf(longest.Name, sizeof longest.Name, "%s", name.c_str());
    longest.Type = 1;
    EXPECT_EQ(1, FileType_MatchExtension(name.c_str(), 1, &longest, REC_METHOD_POST));
    EXPECT_EQ(1, FileType_MatchExtension((name + "?q").c_str(), 1, &longest, REC_METHOD_GET));
    EXPECT_EQ(0, FileType_MatchExtension((name + "x").c_str(), 1, &longest, REC_METHOD_POST));
    EXPECT_EQ(0, FileType_MatchExtension((name + "x?q").c_str(), 1, &longest, REC_METHOD_GET));
    EXPECT_EQ(0, FileType_MatchExtension(name.substr(1).c_str(), 1, &longest, REC_METHOD_POST));
}

// A hit whose URL the translation plug-in rewrites is counted under its new
// name.
TEST_F(HitClassifierTest, ATranslatedURLIsCountedUnderItsNewName) {
    TheZanXltLoader().SetPluginPathForTesting(qvtest::TestPluginDir() + "/" + ZAN_XLT_TEST_PLUGIN);
    WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Translated\r\nTranslationProfile=Catalogue\r\n"
                 "HomePageBaseDir=http://www.shop.example/\r\n");
    ReportRun* run = MakeRun({TopDocuments});
    ASSERT_NE(0, run->translation);
    HitSpec spec;
    spec.url = "/dyn?id=17";
    ZanRecord* record = Hit(spec);
    ClassifyHit(run, record);
    EXPECT_STREQ("http://www.shop.example/item/17/", record->szURL);
    EXPECT_EQ(REC_HIT | REC_PAGE, record->dwHitClass) << "the new URL has no query: a page, not a form";
    EXPECT_EQ(1, AnalyzeRunRecord(run, record));
    EXPECT_EQ(std::vector<std::string>{"http://www.shop.example/item/17/:1"}, Rows(table(TopDocuments)));
    run_.reset();
    TheZanXltLoader().SetPluginPathForTesting(std::string());
    ZanXlt_UnloadPlugin();
}

}  // namespace
ZAN_NAMESPACE_END
