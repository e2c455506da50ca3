/*
 * Runs report titles from end to end, against two local HTTP servers and real files in a temporary
 * folder. FetchRowTitle decides from the context whether a URL is asked and with which
 * credentials, and FetchReportTitle then fetches it; the tests check the title and what the
 * servers received. Local files also depend on the site folder, which is kept outside the context,
 * so TearDown clears it for the next test.
 */
#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "pagetitles/RunTitles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "pagetitles/HtmlTitle.h"
#include "logsource/LogReadingTestFixture.h"
#include "pagetitles/PageTitle.h"
#include "pagetitles/PageTitles.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Report rows asking for titles through the engine's own fetcher, with a
// home page on one server of 127.0.0.1 and another server on another port.
class RunTitlesTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        // A failed ASSERT leaves SetUp before context exists. GoogleTest then skips the test body,
        // so no test meets the null pointer, but TearDown still runs.
        ASSERT_TRUE(home.ok() && other.ok());
        WriteModuleIni("[Defaults]\r\n");
        engine.NotifyIniFileChanged();
        int32_t net = 0;
        ASSERT_NE(Register(0, &net), 0xFFFF);
        SetPageTitleFetcher(&FetchReportTitle);
        context = AnalysisContext_New();
        context->homePageURL = home.Url("");
        context->homePagePath = home.Url("/");
        context->homePageUser = "alice";
        context->homePagePassword = "s3cret";
        context->documentTypes = {FileType{"html", 0}};
        context->fetchTitleTypes = {"html"};
        // Each title carries its server's port, which tells a test which of the two answered.
        for (qvtest::HttpServer* server : {&home, &other})
            server->SetText("/index.html", "<html><title>Page on " + std::to_string(server->port()) + "</title>\n");
    }
    void TearDown() override {
        SetPageTitleFetcher(&FetchReportTitle);
        SetTitleSiteFolder("");
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
    }
    // The result code is dropped: an empty string stands for no title.
    std::string Title(const std::string& url) {
        char out[256] = "";
        FetchRowTitle(context.get(), url.c_str(), out, sizeof out, nullptr);
        return out;
    }

    qvtest::HttpServer home;
    qvtest::HttpServer other;
    std::unique_ptr<AnalysisContext> context;
};

TEST_F(RunTitlesTest, TheHomePagesCredentialsGoToTheHomeHostOnly) {
    EXPECT_EQ(Title(home.Url("/index.html")), "Page on " + std::to_string(home.port()));
    ASSERT_EQ(home.Requests().size(), 1u);
    // Basic authentication encodes the user and password together, so this value must change
    // whenever either of them changes in SetUp.
    EXPECT_EQ(qvtest::HeaderOf(home.Requests()[0], "Authorization"), "Basic YWxpY2U6czNjcmV0");

    // The same host on another port is asked without them.
    EXPECT_EQ(Title(other.Url("/index.html")), "Page on " + std::to_string(other.port()));
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(qvtest::HeaderOf(other.Requests()[0], "Authorization"), "");
}

TEST_F(RunTitlesTest, LocalTitlesAreReadFromTheSiteFolderOnly) {
    std::string site = dir / "site/";
    std::filesystem::create_directories(site);
    qvtest::WriteFile(site + "index.html", "<html><title>Local home</title></html>\n");
    qvtest::WriteFile(dir / "private.html", "<html><title>Private</title></html>\n");
    // By name away.html lies in the site folder, but the link leads to a file outside it. The
    // empty title expected below means that comparing path texts is not enough.
    std::filesystem::create_symlink(dir / "private.html", site + "away.html");
    context->homePageURL = site.substr(0, site.size() - 1);
    context->homePagePath = site;
    SetTitleSiteFolder(site);
    EXPECT_EQ(Title("file://" + site + "index.html"), "Local home");
    EXPECT_EQ(Title("file://" + site + "away.html"), "");
    // A new file, since a title read before could come from the title cache and would say nothing
    // about the folder.
    qvtest::WriteFile(site + "other.html", "<html><title>Other</title></html>\n");
    SetTitleSiteFolder("");  // a run whose home page is no folder reads no local file
    EXPECT_EQ(Title("file://" + site + "other.html"), "");
}

// The texts a report's status callback heard as plain status texts.
std::vector<std::string> gHeardStatus;
// Keeps only the form in which ForwardToReportStatus passes texts on: kind 0, flag 0 and a text
// that is not null. The callback has no argument for state, hence the global list.
int32_t HearStatus(int32_t kind, const char* text, int32_t flag) {
    if (kind == 0 && flag == 0 && text) gHeardStatus.push_back(text);
    return 1;
}

TEST_F(RunTitlesTest, TheReportsStatusCallbackHearsTheFetchAndOnlyItsOwn) {
    gHeardStatus.clear();
    const std::string url = home.Url("/index.html");
    char out[256] = "";
    // The callback travels as a void pointer to FetchReportTitle, which wraps it in
    // ForwardToReportStatus; a null one is not wrapped at all.
    FetchRowTitle(context.get(), url.c_str(), out, sizeof out, reinterpret_cast<void*>(&HearStatus));
    EXPECT_STREQ(out, ("Page on " + std::to_string(home.port())).c_str());
    auto naming = [](const std::string& what) {
        return std::count_if(gHeardStatus.begin(), gHeardStatus.end(),
                             [&](const std::string& text) { return text.find(what) != std::string::npos; });
    };
    // At least one, because the number of texts that name the URL is not part of the rule.
    EXPECT_GE(naming(url), 1) << "the fetch tells which page it asks for";

    // A fetch without a callback tells nobody, even after one with it.
    const size_t heard = gHeardStatus.size();
    EXPECT_EQ(Title(other.Url("/index.html")), "Page on " + std::to_string(other.port()));
    EXPECT_EQ(gHeardStatus.size(), heard);
}

}  // namespace
ZAN_NAMESPACE_END

#endif
