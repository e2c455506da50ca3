// The streaming engine's token evaluation markers.
#include "streamreport/TemplateTokens.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "analysis/StreamReportTables.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// The match is on the whole text: a missing "%%" or added blanks make it no marker.
TEST(TemplateMarkers, ValuesOfTheTenMarkersAndWhatIsNoMarker) {
    struct Case {
        const char* value;
        int code;
    } cases[] = {
        {"%%Keep%%", kMarkerKeep},
        {"%%keep%%", kMarkerKeep},  // any case
        {"%%BOOKMARK%%", kMarkerBookMark},
        {"%%Remove%%", kMarkerRemove},
        {"%%BookMarkLine%%", kMarkerBookMarkLine},
        {"%%RemoveLine%%", kMarkerRemoveLine},
        {"%%BookMarkColumn%%", kMarkerBookMarkColumn},
        {"%%RemoveColumn%%", kMarkerRemoveColumn},
        {"%%BookMarkChapter%%", kMarkerBookMarkChapter},
        {"%%RemoveChapter%%", kMarkerRemoveChapter},
        {"%%TopOfFile%%", kMarkerTopOfFile},
        {" %%Remove%% ", -1},  // blanks around a marker
        {"%%Remove", -1},
        {"", -1},
        {"Remove", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.code, TemplateMarkerCode(c.value));
    }
}

// Gives each test a fresh, empty report file, open for writing, and reads back by path what has
// reached it.
class TokenOutput : public ::testing::Test {
protected:
    void SetUp() override { fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
    void TearDown() override { ::close(fd); }
    std::string Written() { return qvtest::ReadFile(path); }
    // Declared before path, whose initializer uses it.
    qvtest::TempDir dir;
    std::string path = dir / "report.htm";
    int fd = -1;
};

TEST_F(TokenOutput, ValuesAreWrittenAndMarkersSetTheWritersCode) {
    struct Case {
        const char* value;
        int flag;
        uint32_t result;
        int code;  // the writer starts every token with 0
        const char* written;
    } cases[] = {
        {"1,234", 0, 5, 0, "1,234"},
        {"%%Remove%%", 0, 10, 0, "%%Remove%%"},  // a marker text without the flag is text
        {"", 0, 0, 0, ""},
        {"%%remove%%", 1, 0, kMarkerRemove, ""},
        {"%%TopOfFile%%", 1, 0, kMarkerTopOfFile, ""},
        {"", 1, 0, kMarkerKeep, ""},               // the line of a missing row goes
        {" %%Remove%% ", 1, 0, kMarkerKeep, ""},   // no marker: acts as Keep
        {"text", 1, 0, kMarkerKeep, ""},           // written nowhere
    };
    // Collects the text of all cases so far, because they share one file. Comparing the whole
    // content after each case also shows that a flagged value adds nothing.
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts at 0 as in the writer, so a value that is no marker leaves it at kMarkerKeep.
        int code = 0;
        EXPECT_EQ(c.result, PlaceTokenValue(fd, c.value, c.flag, &code));
        EXPECT_EQ(c.code, code);
        expected += c.written;
        EXPECT_EQ(expected, Written());
    }
}

TEST_F(TokenOutput, WriteTextToFileReportsAShortWrite) {
    EXPECT_EQ(4u, WriteTextToFile(fd, "abcd"));
    EXPECT_EQ(0u, WriteTextToFile(fd, ""));
    EXPECT_EQ(0u, WriteTextToFile(fd, nullptr));
    // Longer than 16 bits can count: the result is 70000 - 65536 = 4464, although every byte is
    // written.
    std::string big(70000, 'x');
    EXPECT_EQ(70000u & 0xFFFF, WriteTextToFile(fd, big.c_str()));
    // A write to a read-only descriptor fails, which brings about the kShortWrite result without a
    // full disk.
    int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(kShortWrite, WriteTextToFile(readOnly, "abcd"));
    ::close(readOnly);
    // The failed write added nothing: the file holds the 4 and the 70000 bytes written before it.
    EXPECT_EQ(4u + 70000u, Written().size());
}

// With a null context the dispatcher returns before it asks a family, so the null run is not used.
// The value stays empty and the flag 0, which makes the result an empty write of 0 bytes.
TEST(TemplateTokens, EvaluationWithoutAnAnsweringFamilyWritesNothingAndSetsNoMarker) {
    qvtest::TempDir dir;
    int fd = ::open((dir / "out.htm").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int flag = 0, code = 0;
    EXPECT_EQ(0u, EvaluateTemplateToken(nullptr, fd, "TopHoursName[3]", nullptr, &flag, &code, nullptr));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, code);
    ::close(fd);
}

}  // namespace
ZAN_NAMESPACE_END
