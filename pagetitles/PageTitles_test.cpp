#include "pagetitles/PageTitles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pagetitles/PageTitle.h"

#if !ZAN_FLAVOR_STREAM

ZAN_NAMESPACE_BEGIN
namespace {

// A title fetcher that records every request and answers "Title of" the
// URL; URLs listed in `missing` have no title, and `unreachable` sets the
// stop flag as a dead server does.
struct Request {
    std::string url, user, password;
    // Lets a test compare a whole request, or a whole vector of them, in one EXPECT_EQ.
    bool operator==(const Request&) const = default;
};
struct Recorder {
    std::vector<Request> requests;
    std::vector<std::string> missing;
    bool unreachable = false;
};
// Set from SetUp to TearDown only. RecordingFetcher dereferences it unchecked, so that function
// must not be called outside this span.
Recorder* gRecorder = nullptr;

// The request is recorded before the answer is chosen, so lookups that find no title count too.
// Where it returns 0, out is not written.
int RecordingFetcher(const char* url, const char* user, const char* password, char* out, size_t size, void*,
                     int32_t* stop) {
    gRecorder->requests.push_back({url, user, password});
    if (gRecorder->unreachable) {
        *stop = 1;
        return 0;
    }
    for (const std::string& m : gRecorder->missing)
        if (m == url) return 0;
    std::snprintf(out, size, "Title of %s", url);
    return 1;
}

// GoogleTest prints a Request through this operator when a comparison fails; it finds it because
// both stand in the same namespace.
std::ostream& operator<<(std::ostream& os, const Request& r) {
    return os << "{" << r.url << ", " << r.user << ", " << r.password << "}";
}

// A context of the part both engines share: the home page, the types and
// the stop flag are all the title fetcher reads.
struct TitleContext : AnalysisContextBase {
    TitleContext() : AnalysisContextBase(0, nullptr) {}
};

class PageTitlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gRecorder = &recorder;
        SetPageTitleFetcher(&RecordingFetcher);
        context = std::make_unique<TitleContext>();
        // The URL stands without a final slash and the path with one; tests that change either
        // keep to this form.
        context->homePageURL = "http://www.example.com";
        context->homePagePath = "http://www.example.com/";
        context->homePageUser = "alice";
        context->homePagePassword = "s3cret";
        // asp is in both lists, so the form.asp?id=3 case below differs from a plain page only by
        // its query.
        context->documentTypes = {FileType{"html", 0}, FileType{"htm", 0}, FileType{"asp", 0}};
        context->fetchTitleTypes = {"htm", "html", "asp", "cfm", "shtml"};
        Defaults("index.html default.asp");
    }
    void TearDown() override {
        SetPageTitleFetcher(nullptr);
        gRecorder = nullptr;
    }
    // The list is built through the out pointer and handed to defaultPages. The order of the names
    // matters: folder URLs try them from left to right.
    void Defaults(const char* text) {
        FilterString* list = nullptr;
        FilterStringToStruct(text, &list, 1);
        context->defaultPages.reset(list);
    }
    // Only found or not found is compared, whatever nonzero value comes back. The buffer starts as
    // junk, so an empty title proves that the call cleared it.
    std::string Fetch(const char* url, int expect) {
        char out[256] = "junk";
        EXPECT_EQ(expect, FetchRowTitle(context.get(), url, out, sizeof out, nullptr) != 0);
        return out;
    }
    Recorder recorder;
    std::unique_ptr<TitleContext> context;
};

TEST_F(PageTitlesTest, CredentialsGoOnlyToTheHomePagesOwnSchemeHostAndPort) {
    struct Case {
        const char* url;
        bool asked, credentials;
    };
    const Case cases[] = {
        {"http://www.example.com/a.html", true, true},
        {"http://WWW.Example.COM:80/b.htm", true, true},      // the default port is the home page's
        {"http://www.example.com:8080/a.html", true, false},  // another port of the same host
        {"https://www.example.com/a.html", true, false},      // another scheme
        {"ftp://www.example.com/a.html", true, false},
        {"http://www.example.com/shop/", true, true},         // a folder is asked as it stands
        {"http://evil.example.net/a.html", false, false},     // a server named in a log
        {"http://www.example.com.evil.net/a.html", false, false},
        {"http://www.example.com@evil.example.net/a.html", false, false},
        {"http://evil.example.net\\@www.example.com/a.html", false, false},
        {"file:///etc/passwd", false, false},                 // local files are not an http site's
        {"/a.html", false, false},
        {"http://www.example.com/pic.gif", false, false},     // not a page
        {"http://www.example.com/form.asp?id=3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        recorder.requests.clear();
        std::string title = Fetch(c.url, c.asked);
        if (!c.asked) {
            EXPECT_TRUE(recorder.requests.empty());
            EXPECT_EQ("", title);
            continue;
        }
        // An ASSERT, because requests[0] is read next and must exist; a failure ends the remaining
        // cases as well.
        ASSERT_EQ(1u, recorder.requests.size());
        Request expected{c.url, c.credentials ? "alice" : "", c.credentials ? "s3cret" : ""};
        EXPECT_EQ(expected, recorder.requests[0]);
        EXPECT_EQ(std::string("Title of ") + c.url, title);
    }
}

// Scheme, host and port must all agree. The first URL has the right host and port but would send
// the password in clear text; the last has no port, which for https means 443 and not 8443.
TEST_F(PageTitlesTest, AHomePageOverHttpsKeepsItsCredentialsOffPlainHttp) {
    context->homePageURL = "https://secure.example.com:8443";
    Fetch("http://secure.example.com:8443/a.html", true);
    Fetch("https://secure.example.com:8443/a.html", true);
    Fetch("https://secure.example.com/a.html", true);
    const std::vector<Request> expected = {
        {"http://secure.example.com:8443/a.html", "", ""},
        {"https://secure.example.com:8443/a.html", "alice", "s3cret"},
        {"https://secure.example.com/a.html", "", ""},
    };
    EXPECT_EQ(expected, recorder.requests);
}

// homePagePath is still set here, so the empty homePageURL alone is enough to refuse the request.
TEST_F(PageTitlesTest, WithoutAHomePageNoTitleIsAsked) {
    context->homePageURL.clear();
    Fetch("http://www.example.com/a.html", false);
    EXPECT_TRUE(recorder.requests.empty());
}

// A folder URL of these sites gets a default page's name appended: /pub/ becomes /pub/index.html.
// That page has a title, so default.asp is not tried and one request is recorded.
TEST_F(PageTitlesTest, FolderURLsOfFtpAndLocalSitesTryTheDefaultPages) {
    context->homePageURL = "ftp://ftp.example.com";
    Fetch("ftp://ftp.example.com/pub/", true);
    ASSERT_EQ(1u, recorder.requests.size());
    EXPECT_EQ("ftp://ftp.example.com/pub/index.html", recorder.requests[0].url);
    EXPECT_EQ("alice", recorder.requests[0].user);

    // A local home page: each default page in turn until one has a title.
    recorder.requests.clear();
    context->homePageURL = "/srv/www";
    recorder.missing = {"file:///srv/www/docs/index.html"};
    EXPECT_EQ("Title of file:///srv/www/docs/default.asp", Fetch("file:///srv/www/docs/", true));
    ASSERT_EQ(2u, recorder.requests.size());
    EXPECT_EQ("file:///srv/www/docs/index.html", recorder.requests[0].url);
    // A local path that climbs out is not asked.
    recorder.requests.clear();
    // Step by step, /srv/www/../../etc/ is /etc/, outside the site although the text begins with
    // its folder.
    Fetch("file:///srv/www/../../etc/", false);
    Fetch("http://www.example.com/a.html", false);  // a local home page has no web site
    EXPECT_TRUE(recorder.requests.empty());
}

TEST_F(PageTitlesTest, AnUnreachableServerStopsTheRunsTitles) {
    context->homePageURL = "/srv/www";
    recorder.unreachable = true;
    Fetch("file:///srv/www/docs/", false);
    EXPECT_EQ(1u, recorder.requests.size());  // the second default page is not tried
    EXPECT_EQ(1, context->stopFetchingTitles);
    // The server answers again, but the flag kept in the context refuses the next URL before the
    // fetcher is called, so the count stays at 1.
    recorder.unreachable = false;
    Fetch("file:///srv/www/a.html", false);
    EXPECT_EQ(1u, recorder.requests.size());
}

// Without useExtensions even gif and an empty extension pass. With it the extension must be in
// fetchTitleTypes, in either case of letters; shtml passes although documentTypes lacks it.
TEST_F(PageTitlesTest, TitleTypes) {
    struct Case {
        bool useExtensions;
        const char* extension;
        int expected;
    };
    const Case cases[] = {
        {false, "gif", 1}, {false, "", 1}, {true, "HTML", 1}, {true, "shtml", 1},
        {true, "gif", 0},  {true, "", 0},  {true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useExtensions << " " << (c.extension ? c.extension : "(null)"));
        EXPECT_EQ(c.expected, IsFetchTitleTypeWith(c.useExtensions, context.get(), c.extension));
    }
}

TEST_F(PageTitlesTest, TheURLOfAPageRow) {
    struct Case {
        const char* homePath;
        const char* row;
        const char* url;
    };
    const Case cases[] = {
        {"http://www.example.com/", "http://www.example.com/a.html", "http://www.example.com/a.html"},
        {"https://www.example.com:8443/", "http://www.example.com/a.html", "https://www.example.com:8443/a.html"},
        {"C:/web/", "http://www.example.com/a/b.html", "file:///C:/web/a/b.html"},
        {"/srv/www/", "http://www.example.com/a.html", "file:///srv/www/a.html"},
        {"http://www.example.com/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        context->homePagePath = c.homePath;
        EXPECT_EQ(c.url, PageTitleURLOfRow(context.get(), c.row));
    }
}

// The result is the title's length, 38 for the first row, and 0 when there is no title.
TEST_F(PageTitlesTest, PageRowsOfThePathsTexts) {
    NameTableItem* row = NameTableItem_New("http://www.example.com/a.html");
    char out[128];
    EXPECT_EQ(std::strlen("Title of http://www.example.com/a.html"), FetchTitleOfRow(context.get(), 0, row, nullptr, out, sizeof out));
    EXPECT_EQ("alice", recorder.requests.at(0).user);
    // The buffer still holds the first title here, so the empty string afterwards shows that a
    // refused row clears it.
    NameTableItem_SetName(row, "http://other.example.net/a.html");
    EXPECT_EQ(0u, FetchTitleOfRow(context.get(), 0, row, nullptr, out, sizeof out));
    EXPECT_STREQ("", out);
    NameTableItem_Destroy(row, 0);
}

// With no fetcher set, the buffer is emptied but stop stays 0, so this case is not mistaken for a
// server that could not be reached.
TEST(PageTitle, WithoutAFetcherThereIsNoTitle) {
    SetPageTitleFetcher(nullptr);
    char out[16] = "junk";
    int32_t stop = 0;
    EXPECT_EQ(0, GetHTMLTitle("http://www.example.com/", "u", "p", out, sizeof out, nullptr, &stop));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, stop);
}

}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
