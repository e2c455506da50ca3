// quorvane analyze --out: the HTML report of a run, written by the host's
// report script from a template.
//
// 1. A small template on the two-day log: the page is compared with a golden
//    file (QV_UPDATE_GOLDEN=1 rewrites it), its images decoded and counted.
// 2. Log text that holds markup reaches the page escaped.
// 3. A ".txt" page is plain text without graphs; bad template names fail; a
//    page that cannot be written is named in full.
// 4. The standard template's page in headless Chromium: the totals show and
//    every image loads (skipped when chromium is not installed).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/chart/Chart.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_report_test {

namespace fs = std::filesystem;

const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The src of every <img> of a page.
std::vector<std::string> ImageSources(const std::string& page) {
    std::vector<std::string> sources;
    static const std::regex image("<img[^>]* src=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), image); it != std::sregex_iterator(); ++it)
        sources.push_back((*it)[1]);
    return sources;
}

std::set<std::string> ImageFiles(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (std::regex_match(name, std::regex("report[0-9]+\\.(gif|png|jpg)"))) names.insert(name);
    }
    return names;
}

class AnalyzeReport : public ::testing::Test {
protected:
    // An application folder whose profile 00000001 reads log.
    void MakeApp(const std::string& log) {
        fs::create_directories(app / "qvm_log/datfiles");
        fs::create_directories(app / "qvm_log/template");
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"
                          "HomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                          "LogFilePath=" + log + "\r\n"
                          "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
        qvtest::WriteFile(app / "qvm_log/template/small-report.rpl",
                          qvtest::ReadFile(kFixtures + "templates/small-report.rpl"));
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"analyze", "--app", app.path(), "--data", data.path(), "00000001"});
        return qvtest::RunQuorvane(args, {"TZ=America/New_York"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir out;
};

TEST_F(AnalyzeReport, ASmallTemplateOnTwoDaysGivesTheGoldenPage) {
    MakeApp(kFixtures + "analysis/two-days.log");
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--out", out / "r", "--template",
                  "small-report.rpl"});
    ASSERT_EQ(0, r.status) << r.err;
    const fs::path folder = fs::path(out.path()) / "r";
    EXPECT_TRUE(Contains(r.out, "report: " + (folder / "report.htm").string() + " (2 images)\n")) << r.out;
    std::string page = qvtest::ReadFile(folder / "report.htm");

    // Every image the page names is one of the numbered images beside it,
    // each a picture that decodes.
    std::vector<std::string> sources = ImageSources(page);
    EXPECT_EQ((std::vector<std::string>{"report00.gif", "report01.gif"}), sources);
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()), ImageFiles(folder));
    for (const std::string& name : sources) {
        SCOPED_TRACE(name);
        auto image = qv::chart::InspectImage((folder / name).string());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(qv::chart::ImageFormat::Gif, image->format);
        EXPECT_GT(image->width, 100);
        EXPECT_GT(image->height, 100);
        EXPECT_GT(image->colours.size(), 2u);
    }

    std::string golden = kFixtures + "analysis/small-report.golden.htm";
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        qvtest::WriteFile(golden, page);
        GTEST_SKIP() << "rewrote " << golden;
    }
    EXPECT_EQ(page, qvtest::ReadFile(golden)) << "QV_UPDATE_GOLDEN=1 rewrites the golden file";

    // A second report into the same folder replaces the first one's images.
    qvtest::WriteFile(folder / "report09.gif", "old");
    auto again = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--out", out / "r", "--template",
                      "small-report.rpl"});
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_EQ((std::set<std::string>{"report00.gif", "report01.gif"}), ImageFiles(folder));
}

// URLs, agents and referrers are outside input: what they hold reaches the
// page as text, never as markup.
TEST_F(AnalyzeReport, MarkupInTheLogReachesThePageEscaped) {
    std::string log = (fs::path(data.path()) / "evil.log").string();
    qvtest::WriteFile(log,
                      "10.0.0.1 - - [08/Mar/2024:10:00:00 +0000] \"GET /find?q=<script>alert(1)</script> HTTP/1.0\" "
                      "200 100 \"http://evil.example/<img src=x onerror=alert(2)>\" "
                      "\"<script>alert(3)</script> Mozilla/5.0\"\n"
                      "10.0.0.2 - - [08/Mar/2024:10:01:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" "
                      "\"Mozilla/5.0\"\n");
    MakeApp(log);
    auto r = Run({"--out", out / "r"});
    ASSERT_EQ(0, r.status) << r.err;
    std::string page = qvtest::ReadFile(fs::path(out.path()) / "r/report.htm");
    EXPECT_FALSE(Contains(page, "<script")) << page;
    EXPECT_FALSE(Contains(page, "<img src=x")) << page;
    // The page (its query cut by the analysis), the referrer and what the
    // browser table made of the agent, as text.
    EXPECT_TRUE(Contains(page, "/find?q=&lt;script&gt;alert(1)")) << page;
    EXPECT_TRUE(Contains(page, "http://evil.example/&lt;img src=x onerror=alert(2)&gt;")) << page;
    EXPECT_TRUE(Contains(page, "script&gt; Mozilla")) << page;
}

TEST_F(AnalyzeReport, ATextPageHasNoMarkupAndNoGraphs) {
    MakeApp(kFixtures + "analysis/two-days.log");
    auto r = Run({"--out", out / "t/report.txt", "--template", "small-report.rpl"});
    ASSERT_EQ(0, r.status) << r.err;
    const fs::path folder = fs::path(out.path()) / "t";
    std::string text = qvtest::ReadFile(folder / "report.txt");
    EXPECT_FALSE(Contains(text, "<")) << text;
    EXPECT_TRUE(Contains(text, "Shop site\n")) << text;
    EXPECT_TRUE(Contains(text, "End of the report.")) << text;
    EXPECT_TRUE(ImageFiles(folder).empty());
    EXPECT_TRUE(Contains(r.out, "(0 images)")) << r.out;
}

TEST_F(AnalyzeReport, TemplatesThatCannotBeUsed) {
    MakeApp(kFixtures + "analysis/two-days.log");
    auto outside = Run({"--out", out / "r", "--template", "../../secret.rpl"});
    EXPECT_EQ(1, outside.status);
    EXPECT_TRUE(Contains(outside.err, "is not a name inside the template folder")) << outside.err;
    auto missing = Run({"--out", out / "r", "--template", "nothing.rpl"});
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, "cannot read the sections of the template")) << missing.err;
    EXPECT_EQ(2, Run({"--out", out / "r", "--template"}).status);
    EXPECT_FALSE(fs::exists(fs::path(out.path()) / "r/report.htm"));
}

// A page that cannot be written is named in full with the system's words,
// however long its path: the engine keeps only the first 103 characters
// of a failure, which cut this one inside its path.
TEST_F(AnalyzeReport, APageThatCannotBeWrittenIsNamedWhole) {
    MakeApp(kFixtures + "analysis/two-days.log");
    const fs::path folder = fs::path(out.path()) / std::string(60, 'f') / std::string(60, 'g') / "r";
    fs::create_directories(folder / "report.htm");
    auto r = Run({"--out", folder, "--template", "small-report.rpl"});
    EXPECT_EQ(1, r.status);
    const std::string page = (folder / "report.htm").string();
    ASSERT_GT(page.size(), 103u);
    EXPECT_TRUE(Contains(r.err, "no report was written: Cannot write the report " + page + ": Is a directory.\n"))
        << r.err;
}

// The standard report shows no section without rows and leaves no image
// beside the page that the page does not show (the new and returning
// visitors' pie is drawn before its section is found empty and removed).
TEST_F(AnalyzeReport, TheStandardReportHasNoEmptySectionAndNoStrayImage) {
    MakeApp(kFixtures + "analysis/two-days.log");
    auto r = Run({"--out", out / "r"});
    ASSERT_EQ(0, r.status) << r.err;
    const fs::path folder = fs::path(out.path()) / "r";
    std::string page = qvtest::ReadFile(folder / "report.htm");
    std::vector<std::string> shown = ImageSources(page);
    EXPECT_EQ(ImageFiles(folder), std::set<std::string>(shown.begin(), shown.end()));

    const std::string list = "<table class=\"list\" id=\"";
    int tables = 0;
    for (size_t at = page.find(list); at != std::string::npos; at = page.find(list, at + 1)) {
        ++tables;
        size_t end = page.find("</table>", at);
        ASSERT_NE(std::string::npos, end);
        std::string table = page.substr(at, end - at);
        size_t count = 0;
        for (size_t row = table.find("<tr>"); row != std::string::npos; row = table.find("<tr>", row + 1)) ++count;
        EXPECT_GT(count, 1u) << table.substr(list.size(), table.find('"', list.size()) - list.size())
                             << " shows only its header";
    }
    EXPECT_GT(tables, 10);
    // Organizations begin with the first organization, not the row that
    // collects the rest.
    size_t companies = page.find("id=\"TopCompanies\"");
    ASSERT_NE(std::string::npos, companies);
    const std::string firstRow = "<tr><td>1</td><td class=\"d\">";
    size_t first = page.find(firstRow, companies);
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ("10.0.0.1 ", page.substr(first + firstRow.size(), page.find('<', first + firstRow.size()) - first - firstRow.size()));
    EXPECT_FALSE(Contains(page, "id=\"TopReversePaths\"")) << "the log has no path to a page";
}

// The cells of a row of a report table whose first cell (after the row
// number) is name: the texts between <td ...> and </td>, name included.
std::vector<std::string> RowCells(const std::string& page, const std::string& table, const std::string& name) {
    size_t at = page.find("id=\"" + table + "\"");
    size_t end = page.find("</table>", at);
    size_t cell = page.find("<td class=\"d\">" + name + "</td>", at);
    if (at == std::string::npos || cell == std::string::npos || cell > end) return {};
    std::vector<std::string> cells;
    size_t rowEnd = page.find("</tr>", cell);
    for (size_t open = page.find("<td", cell); open < rowEnd; open = page.find("<td", open + 1)) {
        size_t text = page.find('>', open) + 1;
        cells.push_back(page.substr(text, page.find("</td>", text) - text));
    }
    return cells;
}

// Visits of four lengths, a download and a search whose referrer carries no
// words: the standard report counts each visit in the row of its length
// (visits, their share, their page views), shows no kilobytes for downloads
// (they are not counted) and names the phrase of the wordless search.
TEST_F(AnalyzeReport, TheStandardReportShowsVisitsByTheirLengthAndNamesEmptyRows) {
    auto line = [](const char* client, const char* time, const char* url, const char* referrer = "-") {
        return std::string(client) + " - - [08/Mar/2024:" + time + " +0000] \"GET " + url + " HTTP/1.1\" 200 5000 \"" +
               referrer + "\" \"Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0\"\n";
    };
    std::string log = line("10.0.0.1", "10:00:00", "/a.html") + line("10.0.0.1", "10:00:30", "/b.html") +
                      line("10.0.0.2", "10:00:00", "/a.html", "http://www.google.com/url?sa=t&q=&esrc=s") +
                      line("10.0.0.3", "10:00:00", "/a.html") + line("10.0.0.3", "10:01:10", "/b.html") +
                      line("10.0.0.3", "10:02:40", "/c.html") + line("10.0.0.4", "10:00:00", "/a.html") +
                      line("10.0.0.4", "10:03:00", "/files/x.pdf") + line("10.0.0.4", "10:05:30", "/b.html");
    qvtest::WriteFile(out / "visits.log", log);
    MakeApp(out / "visits.log");
    auto r = Run({"--out", out / "r"});
    ASSERT_EQ(0, r.status) << r.err;
    std::string page = qvtest::ReadFile(out / "r/report.htm");

    struct Row {
        const char* minutes;
        std::vector<std::string> cells;  // name, visits, share, page views
    } rows[] = {
        {"0-1", {"0-1", "2", "50%", "3"}},
        {"2-3", {"2-3", "1", "25%", "3"}},
        {"5-6", {"5-6", "1", "25%", "2"}},
        {"1-2", {"1-2", "0", "0", "0"}},
    };
    for (const Row& row : rows) EXPECT_EQ(RowCells(page, "TopVisitsByDuration", row.minutes), row.cells) << row.minutes;
    EXPECT_TRUE(Contains(page, "<tr><th>#</th><th>Minutes</th><th>Visits</th><th>Share</th><th>Page views</th></tr>"));

    EXPECT_EQ(RowCells(page, "TopDownloads", "http://www.shop.example/files/x.pdf"),
              (std::vector<std::string>{"http://www.shop.example/files/x.pdf", "1", "100%", "1"}));
    EXPECT_EQ(RowCells(page, "TopSearchKeyPhrases", "(none)").size(), 4u) << "the phrase of a search without words";
}

// A template whose repeat markers are damaged (huge, negative, empty
// counts, a section end cut in two) still makes its page, and soon.
TEST_F(AnalyzeReport, ADamagedTemplateEndsWithItsPage) {
    MakeApp(kFixtures + "analysis/two-days.log");
    qvtest::WriteFile(app / "qvm_log/template/damaged.rpl",
                      qvtest::ReadFile(kFixtures + "templates/damaged-repeats.rpl"));
    std::vector<std::string> argv{"/usr/bin/timeout", "120", qvtest::QuorvanePath(), "analyze", "--app", app.path(),
                                  "--data", data.path(), "00000001", "--out", out / "d", "--template", "damaged.rpl"};
    auto r = qvtest::RunProgram(argv, {"QUORVANE_LIB_DIR=" + qvtest::LibraryDir(), "TZ=America/New_York"});
    ASSERT_EQ(0, r.status) << "124: still running after two minutes\n" << r.err;
    std::string page = qvtest::ReadFile(fs::path(out.path()) / "d/report.htm");
    EXPECT_TRUE(Contains(page, "End of the report.")) << page;
    size_t rows = 0;
    for (size_t at = page.find("<tr>"); at != std::string::npos; at = page.find("<tr>", at + 1)) ++rows;
    // The documents and hours of two days, and one path.
    EXPECT_GT(rows, 5u);
    EXPECT_LT(rows, 60u) << page;
}

// The standard template's page as a browser shows it.
TEST_F(AnalyzeReport, TheStandardReportLoadsInAHeadlessBrowser) {
    const char* chromium = "/usr/bin/chromium";
    if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    MakeApp(kFixtures + "analysis/two-days.log");
    auto r = Run({"--out", out / "r"});
    ASSERT_EQ(0, r.status) << r.err;
    const fs::path folder = fs::path(out.path()) / "r";
    std::string page = qvtest::ReadFile(folder / "report.htm");
    ASSERT_GT(ImageSources(page).size(), 3u);

    // A copy of the page that writes what the browser shows into its DOM
    // once everything has loaded.
    std::string check = page;
    size_t end = check.rfind("</body>");
    ASSERT_NE(std::string::npos, end);
    check.insert(end,
                 "<script>window.addEventListener('load', function () {"
                 " var images = document.images, loaded = 0;"
                 " for (var i = 0; i < images.length; ++i)"
                 "   if (images[i].complete && images[i].naturalWidth > 0) ++loaded;"
                 " var hits = document.getElementById('HeaderTotalHits');"
                 " var out = document.createElement('pre'); out.id = 'check';"
                 " out.textContent = 'images ' + loaded + ' of ' + images.length + '; hits ' +"
                 "   (hits ? hits.innerText : 'none') + ';';"
                 " document.body.appendChild(out); });</script>");
    qvtest::WriteFile(folder / "check.htm", check);
    auto shown = qvtest::DumpDomInChromium("file://" + (folder / "check.htm").string(), out / "chromium",
                                           {"--virtual-time-budget=10000"});
    ASSERT_EQ(0, shown.status) << shown.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(shown.out, m, std::regex("images ([0-9]+) of ([0-9]+); hits ([^;<]*);")))
        << shown.out.substr(0, 2000);
    EXPECT_EQ(m[1], m[2]) << "an image did not load";
    EXPECT_EQ(std::to_string(ImageSources(page).size()), m[2].str());
    EXPECT_NE("none", m[3].str());
    EXPECT_FALSE(m[3].str().empty());
    EXPECT_TRUE(std::regex_match(m[3].str(), std::regex("[0-9,]+"))) << m[3];
}

}  // namespace analyze_report_test
}  // namespace
