// quorvane graph as a user runs it: a report of a tiny log, then the graphs
// of graph tokens drawn beside the output path and named in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/chart/Chart.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace graph_command_test {

// Five requests from four clients, chosen so that both graphs have three items: three user agents
// (MSIE and Lynx twice, Opera once) and three pages (index three times, about and cart once). The
// colour checks below rest on these counts.
constexpr const char* kLog =
    "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000 \"-\" \"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\"\n"
    "10.0.0.2 - - [01/Mar/2024:10:00:30 +0000] \"GET /about.html HTTP/1.0\" 200 800 \"-\" \"Lynx/2.8.4\"\n"
    "10.0.0.3 - - [01/Mar/2024:11:01:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000 \"-\" \"Lynx/2.8.4\"\n"
    "10.0.0.1 - - [01/Mar/2024:12:02:00 +0000] \"GET /shop/cart.html HTTP/1.0\" 200 500 \"-\" \"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\"\n"
    "10.0.0.4 - - [01/Mar/2024:13:02:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000 \"-\" \"Opera/9.80\"\n";

class GraphCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(app / "qvm_log/datfiles");
        std::string log = data / "shop.log";
        qvtest::WriteFile(log, kLog);
        // The file name carries the profile id that Run passes. LogFilePath is joined in here
        // because the temporary directory's path is known only at run time.
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\n"
                          "ServerName=shop\r\nLogFilePath=" + log +
                              "\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n");
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        // The command word has to lead, so the fixed words go in front of the test's own: graph,
        // the two directories, the profile id, then --token and the rest.
        args.insert(args.begin(), {"graph", "--app", app.path(), "--data", data.path(), "00000001"});
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir out;
};

TEST_F(GraphCommand, GraphsOfOneReportAreNumberedInOrder) {
    auto r = Run({"--token", "TopBrowsersGraph", "--spec", "[ZBAR, {Browsers}, 3D, Items {Browser}, Hits {Hits}, 0-9]",
                  "--token", "TopDocumentsGraph", "--spec", "[PIE, {Pages}, 3D, Items {Page}, Percent {Share}, 0-4]",
                  "--out", out / "g/rep.htm"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // The two tokens share one --out, and their order on the command line gives the numbers 00 and
    // 01. The names are printed without the g/ directory, though the images lie in it.
    EXPECT_EQ("rep00.gif\nrep01.gif\n", r.out);
    for (const char* name : {"g/rep00.gif", "g/rep01.gif"}) {
        SCOPED_TRACE(name);
        auto image = qv::chart::InspectImage(out / name);
        ASSERT_TRUE(image);
        EXPECT_EQ(qv::chart::ImageFormat::Gif, image->format);
        EXPECT_EQ(480, image->width);
        EXPECT_EQ(300, image->height);
        // Series colours count from 0, so finding colour 2 as well shows that a third item was
        // drawn. The item ranges 0-9 and 0-4 both leave room for three.
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(0), 0));
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(2), 0)) << "three browsers, three pages";
    }
}

TEST_F(GraphCommand, DocumentOutputGetsPngAndTextOutputNone) {
    auto doc = Run({"--token", "TopDocumentsGraph", "--spec", "[BAR, {Pages}, 2D, Items {Page}, Hits {Hits}, 0-4]",
                    "--out", out / "rep.doc"});
    ASSERT_EQ(0, doc.status) << doc.err;
    // The last character cut off is the newline. With empty output the length wraps to the largest
    // size, substr gives an empty text, and the check fails without throwing.
    EXPECT_EQ(out / "rep00.png", doc.out.substr(0, doc.out.size() - 1)) << "a document report names the whole path";
    EXPECT_EQ(qv::chart::ImageFormat::Png, qv::chart::InspectImage(out / "rep00.png")->format);

    auto text = Run({"--token", "TopDocumentsGraph", "--spec", "[BAR, {Pages}, 2D, Items {Page}, Hits {Hits}, 0-4]",
                     "--out", out / "rep.txt"});
    EXPECT_EQ(1, text.status);
    EXPECT_NE(std::string::npos, text.err.find("A text report has no graphs.")) << text.err;
}

TEST_F(GraphCommand, BadDescriptionsAndWordsAreReported) {
    // Only 4D sets this description's form apart from the next one, which has 3D and gets as far
    // as the token lookup. So the first message is about the description and the second about the
    // name.
    auto bad = Run({"--token", "TopBrowsersGraph", "--spec", "[ZBAR, {B}, 4D, Items {x}, Hits {y}, 0-9]", "--out",
                    out / "rep.htm"});
    EXPECT_EQ(1, bad.status);
    EXPECT_NE(std::string::npos, bad.err.find("The graph description is not valid.")) << bad.err;
    auto word = Run({"--token", "NoSuchGraph", "--spec", "[ZBAR, {B}, 3D, Items {x}, Hits {y}, 0-9]", "--out",
                     out / "rep.htm"});
    EXPECT_EQ(1, word.status);
    EXPECT_NE(std::string::npos, word.err.find("No report table is named by NoSuchGraph.")) << word.err;
    // Status 2 is for a missing option: first --spec, then --out. The second call's [ZBAR] is cut
    // short too, yet the missing option decides the status.
    EXPECT_EQ(2, Run({"--token", "TopBrowsersGraph", "--out", out / "rep.htm"}).status);
    EXPECT_EQ(2, Run({"--token", "TopBrowsersGraph", "--spec", "[ZBAR]"}).status);
}

}  // namespace graph_command_test
}  // namespace
