// The streaming-media engine's shipped template (appdata/qvm_stream/Template/
// template.var) on the media site's fixture logs, as quorvane analyze
// --stream --out writes it: every table that the analysis filled shows its
// section, no token or language string is left in the pages, every graph a
// page names is beside it, and the server columns follow the profile's
// servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_shipped_template_test {

namespace fs = std::filesystem;

const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/";
const std::string kShippedTemplate = qvtest::SourceDir() + "/appdata/qvm_stream/Template/template.var";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StreamShippedTemplate : public ::testing::Test {
protected:
    // The media site of two days: the Windows Media log and the RealServer
    // log as two servers of a cluster with the web log of the same clients,
    // or the Windows Media log alone. The intranet list names the clients
    // (no DNS).
    void MakeSite(bool cluster) {
        qvtest::WriteFile(app / "QVINTRA.TXT", "lab.media.example,Media Labs,Boston,MA,US,10.0.0.0/30\r\n");
        std::string servers = cluster ? "IsServerCluster=1\r\nServerName=wms\r\nLogFilePath=" + kFixtures +
                                            "media.log\r\nServerName2=real\r\nLogFilePath2=" + kFixtures +
                                            "real.log\r\nWebLogPath=" + kFixtures + "web.log\r\n"
                                      : "LogFilePath=" + kFixtures + "media.log\r\n";
        qvtest::WriteFile(data / "00000001.slp",
                          "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                          "HomePageBaseDir=http://media.example/\r\nHomePageDefaults=index.html\r\n" +
                              servers + "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    }
    qvtest::ProgramResult Analyze(const std::vector<std::string>& args) {
        std::vector<std::string> command = {"analyze", "--app", app.path(), "--data", data.path(), "00000001",
                                            "--stream", "--from", "2024-03-08", "--to", "2024-03-09 23:59:59"};
        command.insert(command.end(), args.begin(), args.end());
        return qvtest::RunQuorvane(command, {"TZ=America/New_York"});
    }
    // The tables the analysis filled, from the table lines of quorvane
    // analyze --stream ("== TopHours: 24 rows").
    std::set<std::string> TablesWithRows() {
        auto r = Analyze({"--rows", "0"});
        EXPECT_EQ(0, r.status) << r.err;
        std::set<std::string> tables;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("== ", 0) != 0) continue;
            size_t colon = line.find(": ");
            if (colon != std::string::npos && line.compare(colon + 2, 2, "0 ") != 0)
                tables.insert(line.substr(3, colon - 3));
        }
        return tables;
    }
    // The pages of the "file: " lines (the graphs left out), with their
    // folders.
    static std::vector<std::string> Pages(const std::string& out) {
        std::vector<std::string> files;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("file: ", 0) == 0 && line.size() > 4 && line.compare(line.size() - 4, 4, ".htm") == 0)
                files.push_back(line.substr(6));
        return files;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir out;
};

TEST_F(StreamShippedTemplate, EveryTableWithRowsShowsItsSectionWithNothingLeftOfTheTemplate) {
    MakeSite(true);
    const std::set<std::string> filled = TablesWithRows();
    ASSERT_GT(filled.size(), 20u) << "the fixture site fills most tables";

    auto r = Analyze({"--style", "Stream", "--out", out / "report.htm"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<std::string> files = Pages(r.out);
    ASSERT_GT(files.size(), 3u) << r.out;
    EXPECT_EQ(out / "report_t.htm", files[files.size() - 2]);
    EXPECT_EQ(out / "report.htm", files.back());
    std::string pages;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string page = qvtest::ReadFile(file);
        EXPECT_FALSE(Contains(page, "%%")) << page;
        EXPECT_FALSE(Contains(page, "LANG_STR<")) << page;
        if (file.size() > 6 && file.compare(file.size() - 6, 6, "_b.htm") == 0) pages += page;
        // Every picture and graph a page shows lies beside it.
        for (size_t at = page.find("<img src=\""); at != std::string::npos; at = page.find("<img src=\"", at + 1)) {
            std::string picture = page.substr(at + 10, page.find('"', at + 10) - at - 10);
            EXPECT_TRUE(qvtest::FileExists(out / picture)) << picture;
        }
    }
    const std::string contents = qvtest::ReadFile(out / "report_t.htm");
    const std::string shipped = qvtest::ReadFile(kShippedTemplate);
    for (const std::string& table : filled) {
        if (!Contains(shipped, "%%" + table + "BeginSection[")) continue;  // shown by other sections
        SCOPED_TRACE(table);
        EXPECT_TRUE(Contains(pages, "<a name=\"" + table + "\">"));
        EXPECT_TRUE(Contains(contents, "#" + table + "\",\"")) << "its entry in the table of contents";
    }
    // Sections of the stream table that do not carry its own name.
    for (const char* section : {"TopStreamQuality", "TopViewPercent", "TopWaitTime", "TopCPUUsage"})
        EXPECT_TRUE(Contains(pages, "<a name=\"" + std::string(section) + "\">")) << section;
    // Tables the logs leave empty have no section.
    for (const char* empty : {"TopAds", "TopServerErrors", "TopSearchKeywords", "TopBandwidth"})
        EXPECT_FALSE(Contains(pages, "<a name=\"" + std::string(empty) + "\">")) << empty;
    EXPECT_TRUE(Contains(pages, "<img src=\"report00.gif\""));
}

// A RealServer log gives no concurrent clients and no quality: those two
// rows of the general statistics go, and only they; the page keeps its
// title, logo, range and the rows around them.
TEST_F(StreamShippedTemplate, ARemovedGeneralValueTakesItsOwnRowOnly) {
    qvtest::WriteFile(data / "00000001.slp", "[Profile]\r\nVersion=5\r\nDescription=Real site\r\nLogFilePath=" +
                                                 kFixtures + "real.log\r\n[Filter1]\r\nName=Include All\r\n"
                                                 "FilterType=include\r\n");
    auto r = Analyze({"--style", "Stream", "--out", out / "report.htm"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<std::string> files = Pages(r.out);
    ASSERT_FALSE(files.empty()) << r.out;
    std::string first;
    for (const std::string& file : files)
        if (file.size() > 6 && file.compare(file.size() - 6, 6, "_b.htm") == 0) {
            first = qvtest::ReadFile(file);
            break;
        }
    ASSERT_FALSE(first.empty()) << r.out;
    for (const char* kept : {"<h1 ", "Real site", "<img src=\"loganlz.gif\"", "<a name=\"GeneralStats\">",
                             "<h2 ", "</h2>\r\n<table", "</td></tr>\r\n<tr"})
        EXPECT_TRUE(Contains(first, kept)) << kept << "\n" << first.substr(0, 4000);
    EXPECT_FALSE(Contains(first, "%%")) << first.substr(0, 4000);
    EXPECT_EQ(first.find("<table width=\"100%\""), first.find("<table")) << "the head comes first";
}

// Every language string of the template, and every caption the table of
// contents may put in its place, has its English text: a missing one would
// leave its caption or column head empty.
TEST(StreamShippedTemplateTexts, EveryLanguageStringHasItsEnglishText) {
    const std::string shipped = qvtest::ReadFile(kShippedTemplate);
    const std::string english = qvtest::ReadFile(qvtest::SourceDir() + "/appdata/qvm_stream/Template/english.RPL");
    std::set<std::string> names = {"TopAuthUsersJoinwellTC", "TopUsersJoinwellTC",      "TopCountriesClusterTC",
                                   "TopClientErrorsClusterTC", "Top404ErrorsClusterTC", "TopServerErrorsClusterTC"};
    for (size_t at = shipped.find("LANG_STR<"); at != std::string::npos; at = shipped.find("LANG_STR<", at + 1))
        names.insert(shipped.substr(at + 9, shipped.find('>', at) - at - 9));
    EXPECT_GT(names.size(), 100u);
    for (const std::string& name : names) {
        size_t entry = english.find("<" + name + ">{");
        ASSERT_NE(entry, std::string::npos) << name;
        EXPECT_NE(english[entry + name.size() + 3], '}') << name << " is empty";
    }
}

// The captions and the server columns follow the profile: a cluster names
// the servers of each country and of each stream, a single server neither.
TEST_F(StreamShippedTemplate, ServerColumnsAndCaptionsFollowTheProfilesServers) {
    struct Case {
        bool cluster;
        bool serverColumns;
        const char* countriesCaption;
    };
    for (const Case& c : {Case{true, true, ">Countries by server</h2>"}, Case{false, false, ">Countries</h2>"}}) {
        SCOPED_TRACE(c.cluster ? "two servers" : "one server");
        MakeSite(c.cluster);
        fs::remove_all(out / "plain");
        auto r = Analyze({"--out", out / "plain/report.htm"});
        ASSERT_EQ(0, r.status) << r.err;
        const std::string page = qvtest::ReadFile(out / "plain/report.htm");
        EXPECT_FALSE(Contains(page, "%%")) << page;
        EXPECT_TRUE(Contains(page, c.countriesCaption)) << page;
        EXPECT_EQ(c.serverColumns, Contains(page, ">Streams on the server</th>")) << page;
        EXPECT_EQ(c.cluster, Contains(page, ">real</td>")) << page;
        EXPECT_FALSE(Contains(page, "<tr style=\"background-color:#C0C0C0;color:#000000\"><tr")) << "no row left open";
        // Without frames the report ends where the table of contents begins.
        EXPECT_FALSE(Contains(page, "CHAPTERS[")) << page;
        EXPECT_TRUE(Contains(page, "Report made in")) << page;
    }
}

}  // namespace stream_shipped_template_test
}  // namespace
