/*
 * Checks title lookup at three depths: the scanner on texts put into a temporary file, the whole
 * call through a registered engine, and FetchTitle on local files. The engine tests put pages on a
 * local HTTP server and read its list of requests, which is how they tell a cached answer from a
 * fresh fetch. Start must run before Title, since it writes the INI file and registers the engine.
 */
#include "pagetitles/HtmlTitle.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "logsource/LogReadingTestFixture.h"
#include "pagetitles/TitleCache.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// ScanTitle reads from an open descriptor, so the text goes through a real file; dir stays in
// scope until the scan is done.
std::optional<std::string> ScanText(const std::string& text, int32_t mode = 0) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "page.html", text);
    int fd = ::open((dir / "page.html").c_str(), O_RDONLY);
    std::optional<std::string> title = ScanTitle(fd, mode);
    ::close(fd);
    return title;
}

TEST(ScanTitleTest, TitleElementCases) {
    struct Case {
        const char* name;
        std::string text;
        int32_t mode;
        std::optional<std::string> title;
    };
    // 10237 spaces put the first three bytes of the seven-byte tag at the end of the first
    // 10240-byte window. The next window starts 7 bytes back, at 10233, and so holds the tag
    // whole; without the overlap neither window would.
    std::string edge = std::string(10240 - 3, ' ') + "<title>Across the edge</title>";
    // The 15 and 16 byte texts stand on either side of the size limit: 7 for the tag, one or two
    // letters, 7 for a closing tag without its last bracket.
    const Case cases[] = {
        {"plain", "<html><head><TITLE>Home</TITLE></head>", 0, "Home"},
        {"tag inside is dropped", "<html><title>Our <b>best</b> page</title>", 0, "Our best page"},
        {"cut at the line end", "<html><title>\r\nFirst line\r\nsecond line</title>", 0, "First line"},
        {"100 characters keep 80", "<html><title>" + std::string(100, 'x') + "</title>", 0, std::string(80, 'x')},
        {"tag across the window edge", edge, 0, "Across the edge"},
        {"15 bytes give none", "<title>a</title", 0, std::nullopt},
        {"16 bytes are scanned", "<title>ab</title", 0, "ab"},
        {"header mode", "<title>T</title><QVHDR>Header</QVHDR>", 1, "Header"},
        {"no tag", "<html><body>nothing here</body></html>", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScanText(c.text, c.mode), c.title);
    }
    EXPECT_EQ(std::string("<title>a</title").size(), 15u);
}

// Titles through a registered engine: the data folder holds title.wdb.
class PageTitleTest : public LogReadingTestFixture {
protected:
    // A failed assertion here keeps the test body from running, so no test works against a server
    // that did not start.
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        ASSERT_TRUE(server.ok());
    }
    void TearDown() override {
        SetTitleSiteFolder("");
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
    }
    // The INI file is written and announced before Register, so that the engine starts with these
    // settings. A failed assertion leaves only Start, not the calling test.
    void Start(const std::string& defaults = "") {
        WriteModuleIni("[Defaults]\r\n" + defaults);
        engine.NotifyIniFileChanged();
        int32_t net = 0;
        ASSERT_NE(Register(0, &net), 0xFFFF);
        ASSERT_EQ(net, 1);
    }
    // The call's result goes to found apart from the text, because 1 can come with an empty title;
    // failed is handed on as it is, null included.
    std::string Title(const std::string& url, const char* user = "", const char* password = "",
                      int32_t* found = nullptr, int32_t* failed = nullptr) {
        char out[ZAN_TITLE_SIZE];
        int32_t result = ZAN_GetHTML_Title(0, url.c_str(), user, password, out, nullptr, failed);
        if (found) *found = result;
        return out;
    }
    // Files the data folder holds besides the cache.
    size_t LeftOver() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dataFolder()))
            if (entry.path().filename() != "title.wdb") ++count;
        return count;
    }

    qvtest::HttpServer server;
};

TEST_F(PageTitleTest, HttpTitlesAreCachedWithTheirCredentials) {
    Start();
    server.SetText("/index.html", "<html><head><title>Welcome</title></head></html>\n");
    server.SetAnswer("/moved.html", 302, "<html><title>Moved here</title></html>\n");
    int32_t found = 0;
    EXPECT_EQ(Title(server.Url("/index.html"), "reader", "pw", &found), "Welcome");
    EXPECT_EQ(found, 1);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(qvtest::HeaderOf(server.Requests()[0], "Authorization"), "Basic cmVhZGVyOnB3");
    EXPECT_EQ(qvtest::HeaderOf(server.Requests()[0], "Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(Title(server.Url("/moved.html")), "Moved here");
    EXPECT_EQ(qvtest::HeaderOf(server.Requests()[1], "Authorization"), "");

    // The cache answers now, from the file a call outside a run writes.
    EXPECT_EQ(Title(server.Url("/index.html")), "Welcome");
    EXPECT_EQ(server.Requests().size(), 2u);
    std::string file = qvtest::ReadFile(dataFolder() + "title.wdb");
    EXPECT_NE(file.find(server.Url("/index.html") + "\r\r\nWelcome\r\r\n"), std::string::npos) << file;
    EXPECT_EQ(LeftOver(), 0u);  // the temporary files are gone
}

TEST_F(PageTitleTest, AFailedFetchIsRememberedForTheLifespan) {
    Start("TitleCacheLifespan=3600\r\n");
    // found starts at 1 so that the 0 expected below must have been written by the call.
    int32_t found = 1, failed = 0;
    EXPECT_EQ(Title(server.Url("/missing.html"), "", "", &found, &failed), "");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(failed, 0);  // the server answered
    // The page now exists, but the lifespan of 3600 has not run out, so the remembered failure
    // still answers and no second request goes out.
    server.SetText("/missing.html", "<title>Now here</title>\n");
    EXPECT_EQ(Title(server.Url("/missing.html"), "", "", &found), "");
    EXPECT_EQ(found, 1);  // cached without a title
    EXPECT_EQ(server.Requests().size(), 1u);

    // A server that cannot be reached sets the failed flag.
    int port = server.port();
    { qvtest::HttpServer other; port = other.port(); }
    failed = 0;
    Title("http://127.0.0.1:" + std::to_string(port) + "/x.html", "", "", &found, &failed);
    EXPECT_EQ(failed, 1);
}

TEST_F(PageTitleTest, NoHTMLTitlesSwitchesTitlesOff) {
    Start("NoHTMLTitles=1\r\n");
    server.SetText("/index.html", "<html><title>Welcome</title></html>\n");
    int32_t found = 1;
    EXPECT_EQ(Title(server.Url("/index.html"), "", "", &found), "");
    EXPECT_EQ(found, 0);
    // With the switch set the call ends before the cache and the server, so neither shows a trace
    // of it.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(qvtest::FileExists(dataFolder() + "title.wdb"));
}

TEST_F(PageTitleTest, LocalTitlesStayInsideTheSiteFolder) {
    Start();
    std::string site = dir / "site/";
    std::filesystem::create_directories(site + "docs");
    qvtest::WriteFile(site + "docs/page.html", "<html><title>Inside</title></html>\n");
    qvtest::WriteFile(dir / "secret.html", "<html><title>Outside the site</title></html>\n");
    std::filesystem::create_symlink(dir / "secret.html", site + "link.html");
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> title;
    };
    // secret.html does exist, so a missing title comes from the folder rule and not from a failed
    // open. The link's own path lies inside the site; only resolving it shows the target outside.
    const Case cases[] = {
        {"a page of the site", "file://" + site + "docs/page.html", "Inside"},
        {"a dot-dot path climbing out", "file://" + site + "docs/../../secret.html", std::nullopt},
        {"a link pointing out", "file://" + site + "link.html", std::nullopt},
        {"a plain path outside", dir / "secret.html", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleRequest request;
        request.url = c.url;
        request.siteFolder = site;
        EXPECT_EQ(FetchTitle(request, nullptr), c.title);
    }
}

}  // namespace
ZAN_NAMESPACE_END
