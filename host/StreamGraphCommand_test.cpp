// quorvane graph --stream: the graph cells of a stream report drawn from a
// run of a small media site (the two servers and the web log of the stream
// analysis fixtures), as the stream report writer draws them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/chart/Chart.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_graph_command_test {

// Ends in a slash, so a log name can be appended directly. The results go into the profile as full
// log paths.
const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/";

// GoogleTest builds a new fixture object for each test, so no test sees another's profile or
// pictures. Nothing is written to the app folder here, so the graphs are drawn without any setup
// files in it.
class StreamGraphCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The file's base name must match the profile argument 00000001 in Graph. The second
        // server's keys carry the suffix 2, the first server's none.
        qvtest::WriteFile(data / "00000001.slp",
                          "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                          "HomePageBaseDir=http://media.example/\r\nHomePageDefaults=index.html\r\n"
                          "IsServerCluster=1\r\nServerName=wms\r\nLogFilePath=" +
                              kFixtures + "media.log\r\nServerName2=real\r\nLogFilePath2=" + kFixtures +
                              "real.log\r\nWebLogPath=" + kFixtures + "web.log\r\n" +
                              "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    }
    // Takes the --token and --spec pairs already flattened into one list and puts them between the
    // profile name and the fixed options, in the caller's order.
    qvtest::ProgramResult Graph(const std::vector<std::string>& graphs) {
        std::vector<std::string> command = {"graph", "--app", app.path(), "--data", data.path(), "00000001"};
        command.insert(command.end(), graphs.begin(), graphs.end());
        // A braced list in a range-for needs a single element type. The literals are wrapped in
        // std::string to match the path that out gives.
        for (const std::string& arg : {std::string("--stream"), std::string("--tables"), std::string("all"), std::string("--from"), std::string("2024-03-08"),
                                       std::string("--to"), std::string("2024-03-09 23:59:59"), std::string("--out"),
                                       out / "g/report.htm"})
            command.push_back(arg);
        // A fixed zone keeps the hours and the date range from depending on the machine's own
        // setting.
        return qvtest::RunQuorvane(command, {"TZ=America/New_York"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir out;
};

TEST_F(StreamGraphCommand, GraphCellsAreDrawnBesideTheReport) {
    // One token may be asked for twice with different specs and gives a picture each time. Specs
    // are passed both with and without the square brackets.
    auto r = Graph({"--token", "TopHoursGraph", "--spec", "[BARS=50,{Hits by hour},3D,Timeline{Hour},Hits{Hits},0-23:Total]",
                    "--token", "TopDownloadsGraph", "--spec", "PIES,{Clips},3D,Items{},Hits{},0-9",
                    "--token", "TopDownloadsGraph", "--spec", "STACKEDBARS,{Clips by day},3D,Timeline{},Hits{},0-3:Total"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    const bool gif = qv::chart::GifSupported();
    const std::string extension = gif ? ".gif" : ".jpg";
    // The whole output is compared: the stem of report.htm, a two-digit number counted from 00 in
    // request order, and no folder, although the files lie in g.
    EXPECT_EQ("report00" + extension + "\nreport01" + extension + "\nreport02" + extension + "\n", r.out);
    struct Case {
        std::string name;
        int width;
        int height;
        bool drawn;  // a figure of the run shows in it
    };
    // BARS=50 goes with a picture half as wide and high as the others: 240 by 150 against 480 by
    // 300.
    for (const Case& c : {Case{"g/report00" + extension, 240, 150, false}, Case{"g/report01" + extension, 480, 300, true},
                          Case{"g/report02" + extension, 480, 300, true}}) {
        SCOPED_TRACE(c.name);
        // The test never makes the folder g, so the command has to. The assertion must precede
        // every use of image, and a failure ends the test before the remaining pictures.
        auto image = qv::chart::InspectImage(out / c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(gif ? qv::chart::ImageFormat::Gif : qv::chart::ImageFormat::Jpeg, image->format);
        EXPECT_EQ(c.width, image->width);
        EXPECT_EQ(c.height, image->height);
        if (!c.drawn) continue;
        // Looks for a near colour, since JPEG compression shifts exact values.
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(0)));
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(1)));
    }
}

TEST_F(StreamGraphCommand, AGraphWithoutAPictureIsAFailure) {
    // NOTATYPE is the only graph asked for, so standard output must stay empty. The message gives
    // the token with its spec joined on.
    auto r = Graph({"--token", "TopDocumentsGraph", "--spec", "[NOTATYPE,{Clips},3D,Items{},Hits{},0-9]"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("no graph for TopDocumentsGraph[NOTATYPE")) << r.err;
}

}  // namespace stream_graph_command_test
}  // namespace
