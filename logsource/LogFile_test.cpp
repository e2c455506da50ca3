#include "logsource/LogFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "logsource/LogFormat.h"
#include "logsource/zanrec.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

class LogFileTest : public ::testing::Test {
protected:
    LogFileTest() : scope_(engine) {}
    void TearDown() override { LogFile_Close(&log); }

    // Lines of different lengths, so that lines straddle buffer ends.
    static std::string ManyLines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 37 % 300), 'x') + "\n";
        return text;
    }

    // Reads the whole log line by line through ReadLine, as the parser
    // does, and answers the concatenated first lines.
    std::string ReadBack() {
        std::string out;
        uint64_t offset = 0;
        char* text = nullptr;
        uint32_t length = 0;
        while (LogFile_ReadLine(&log, offset, &text, &length) == kRecordReady) {
            std::string chunk(text, length);
            size_t lf = chunk.find('\n');
            std::string line = lf == std::string::npos ? chunk : chunk.substr(0, lf + 1);
            out += line;
            offset += line.size();
        }
        return out;
    }

    Engine engine;
    qvtest::TempDir dir;
    LogFile log;

private:
    ScopedEngine scope_;
};

TEST_F(LogFileTest, ReadLineGivesTwoLinesFromTheOffset) {
    qvtest::WriteFile(dir / "a.log", "one\ntwo\nthree\n");
    ASSERT_EQ(LogFile_Open(&log, (dir / "a.log").c_str(), 0, kLogAccessSequential), 1);
    EXPECT_EQ(LogFile_GetSize(&log), 14);
    EXPECT_EQ(log.reloadLimit, engine.Settings().LogFileReloadSize);
    char* text;
    uint32_t length;
    ASSERT_EQ(LogFile_ReadLine(&log, 0, &text, &length), kRecordReady);
    EXPECT_EQ(std::string(text, length), "one\ntwo\n");
    ASSERT_EQ(LogFile_ReadLine(&log, 8, &text, &length), kRecordReady);
    EXPECT_EQ(std::string(text, length), "three\n");
    EXPECT_EQ(LogFile_ReadLine(&log, 14, &text, &length), kNoMoreRecords);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(LogFileTest, LinesAcrossBufferRefillsReadBackUnchanged) {
    std::string text = ManyLines(2000);
    ASSERT_GT(text.size(), 10 * kLogBufferSize);
    qvtest::WriteFile(dir / "a.log", text);
    ASSERT_EQ(LogFile_Open(&log, (dir / "a.log").c_str(), 0, kLogAccessSequential), 1);
    EXPECT_EQ(ReadBack(), text);
}

// The reader tells the parser where the first line ends (it found that line
// feed already): through refills, a last line without a line feed, blank
// lines, NUL bytes, CR line ends and a line longer than the buffer.
TEST_F(LogFileTest, ReadLinesTellsWhereTheFirstLineEnds) {
    std::string text(1, '\0');
    text += ManyLines(1500) + "\n\nnul";
    text += '\0';
    text += "in line\r\ncr\rmid\n" + std::string(kLogBufferSize + 10, 'z') + "\nlast without line feed";
    qvtest::WriteFile(dir / "a.log", text);
    ASSERT_EQ(LogFile_Open(&log, (dir / "a.log").c_str(), 0, kLogAccessSequential), 1);
    uint64_t offset = 0;
    char* chunk = nullptr;
    uint32_t length = 0, firstLine = 0;
    int lines = 0;
    while (LogFile_ReadLines(&log, offset, &chunk, &length, &firstLine) == kRecordReady) {
        SCOPED_TRACE(offset);
        std::string got(chunk, length);
        size_t lf = got.find('\n');
        EXPECT_EQ(lf == std::string::npos ? 0u : lf + 1, firstLine);
        char* plainText = nullptr;
        uint32_t plainLength = 0;
        ASSERT_EQ(kRecordReady, LogFile_ReadLine(&log, offset, &plainText, &plainLength));
        EXPECT_EQ(got, std::string(plainText, plainLength));
        offset += firstLine ? firstLine : length;
        ++lines;
    }
    EXPECT_EQ(offset, text.size());
    EXPECT_GT(lines, 1500);
    EXPECT_EQ(kNoMoreRecords, LogFile_ReadLines(&log, offset, &chunk, &length, &firstLine));
    EXPECT_EQ(0u, firstLine);
    EXPECT_EQ(kNoMoreRecords, LogFile_ReadLines(nullptr, 0, nullptr, nullptr, nullptr));
}

// The end of a line found by one read is reused by the next: reads at any
// offset, in any order (on line by line, inside a line, back, the same
// offset twice, across refills), still answer the source's two lines.
TEST_F(LogFileTest, ReadsInAnyOrderAnswerTheSourcesLines) {
    const std::string text = ManyLines(400);
    qvtest::WriteFile(dir / "a.log", text);
    ASSERT_EQ(LogFile_Open(&log, (dir / "a.log").c_str(), 0, kLogAccessRandom), 1);
    std::vector<uint64_t> offsets;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        offsets.push_back(at);
        if (offsets.size() % 7 == 0) offsets.push_back(at + 3);  // inside the line
        if (offsets.size() % 11 == 0) offsets.push_back(at);     // the same again
        if (offsets.size() % 13 == 0) offsets.push_back(at / 2);  // far back
    }
    offsets.push_back(text.size() / 3);
    offsets.push_back(text.size() / 3 + 1);
    for (uint64_t offset : offsets) {
        SCOPED_TRACE(offset);
        char* chunk = nullptr;
        uint32_t length = 0, firstLine = 0;
        ASSERT_EQ(LogFile_ReadLines(&log, offset, &chunk, &length, &firstLine), kRecordReady);
        const size_t first = text.find('\n', offset);
        const size_t second = text.find('\n', first + 1);
        EXPECT_EQ(firstLine, first - offset + 1);
        const size_t through = second == std::string::npos ? text.size() : second + 1;
        EXPECT_EQ(std::string(chunk, length), text.substr(offset, through - offset));
    }
}

TEST_F(LogFileTest, ReadingPastTheReloadLimitReopensWithoutChangingLines) {
    std::string text = ManyLines(2000);
    qvtest::WriteFile(dir / "a.log", text);
    ASSERT_EQ(LogFile_Open(&log, (dir / "a.log").c_str(), 0, kLogAccessSequential), 1);
    log.reloadLimit = 20000;
    std::string back = ReadBack();
    EXPECT_EQ(back, text);
    // The file is many times the limit: the counter was zeroed by reopens.
    EXPECT_LT(log.bytesSinceOpen, 20000u + kLogBufferSize);
}

TEST_F(LogFileTest, LineLongerThanTheBufferIsHandedOverAsTheWholeBuffer) {
    std::string text = std::string(kLogBufferSize + 500, 'a') + "\nshort\n";
    qvtest::WriteFile(dir / "a.log", text);
    ASSERT_EQ(LogFile_Open(&log, (dir / "a.log").c_str(), 0, kLogAccessRandom), 1);
    char* line;
    uint32_t length;
    ASSERT_EQ(LogFile_ReadLine(&log, 0, &line, &length), kRecordReady);
    EXPECT_EQ(length, kLogBufferSize);
}

TEST_F(LogFileTest, EmptyMissingAndMarkedPaths) {
    qvtest::WriteFile(dir / "empty.log", "");
    ASSERT_EQ(LogFile_Open(&log, (dir / "empty.log").c_str(), 0, kLogAccessSequential), 1);
    char* text;
    uint32_t length;
    EXPECT_EQ(LogFile_ReadLine(&log, 0, &text, &length), kNoMoreRecords);
    LogFile_Close(&log);
    EXPECT_EQ(LogFile_IsOpen(&log), 0);

    EXPECT_EQ(LogFile_Open(&log, (dir / "missing.log").c_str(), 0, kLogAccessSequential), 0);
    EXPECT_EQ(LogFile_Open(&log, "odbc:DSN=logs;TABLE=hits", 0, kLogAccessSequential), 0);
    EXPECT_EQ(LogFile_Open(&log, dir.path().c_str(), 0, kLogAccessSequential), 0);

    qvtest::WriteFile(dir / "member.log", "x\n");
    std::string marked = std::string(kArchiveMemberMarker) + (dir / "member.log");
    ASSERT_EQ(LogFile_Open(&log, marked.c_str(), 0, kLogAccessSequential), 1);
    EXPECT_EQ(LogFile_GetSize(&log), 2);
    EXPECT_EQ(LogFile_GetSourceKind(&log), kLogSourceFile);

    EXPECT_EQ(LogFile_GetSize(nullptr), -1);
    EXPECT_EQ(LogFile_GetSourceKind(nullptr), -1);
    EXPECT_EQ(LogFile_ReadLine(nullptr, 0, &text, &length), kNoMoreRecords);
}

// Only a regular file is a log: a FIFO (with or without a writer) and a
// device are refused at once, and a FIFO is never waited on.
TEST_F(LogFileTest, FifoAndDeviceAreRefusedWithoutWaiting) {
    std::string fifo = dir / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LogFile_Open(&log, fifo.c_str(), 0, kLogAccessSequential), 0);  // no writer: would block
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);                    // holds both ends
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "x\n", 2), 2);
    EXPECT_EQ(LogFile_Open(&log, fifo.c_str(), 0, kLogAccessSequential), 0);
    ::close(writer);
    EXPECT_EQ(LogFile_Open(&log, "/dev/null", 0, kLogAccessSequential), 0);
    EXPECT_EQ(LogFile_Open(&log, (std::string(kArchiveMemberMarker) + fifo).c_str(), 0, kLogAccessRandom), 0);
}

TEST_F(LogFileTest, W3CHeaderMakesTheLogW3C) {
    qvtest::WriteFile(dir / "w3c.log", "#Software: x\r\n#Fields: date time c-ip cs-uri-stem\r\n2001-01-01 00:00:00 1.2.3.4 /\r\n");
    ASSERT_EQ(LogFile_Open(&log, (dir / "w3c.log").c_str(), 0, kLogAccessSequential), 1);
    EXPECT_EQ(LogFile_GetFormat(&log), 11u);
}

// A log that goes away while it is read (rotated, its disk gone) cannot be
// opened again at the next reload: the reader says so instead of taking it
// for the end of a complete log.
TEST_F(LogFileTest, AReadErrorIsReportedAndCountedNotTakenForTheEnd) {
    std::string text = ManyLines(2000);
    std::string path = dir / "a.log";
    qvtest::WriteFile(path, text);
    std::string trace = dir / "trace.txt";
    setenv("QUORVANE_TRACE", trace.c_str(), 1);
    ASSERT_EQ(LogFile_Open(&log, path.c_str(), 0, kLogAccessSequential), 1);
    log.reloadLimit = 64;
    uint64_t before = LogFile_ReadErrorCount();
    char* line;
    uint32_t length;
    ASSERT_EQ(LogFile_ReadLine(&log, 0, &line, &length), kRecordReady);
    EXPECT_EQ(log.readErrors, 0u);

    ASSERT_EQ(std::remove(path.c_str()), 0);
    uint64_t beyond = 3 * kLogBufferSize;  // not in the buffer: the reader must go to the source
    EXPECT_EQ(LogFile_ReadLine(&log, beyond, &line, &length), kLogReadFailed);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(log.readErrors, 1u);
    EXPECT_EQ(LogFile_ReadErrorCount() - before, 1u);
    // The reader stays failed, and the record parser passes the failure on.
    EXPECT_EQ(LogFile_ReadLine(&log, 0, &line, &length), kLogReadFailed);
    ZanRecord* record = ZanRecord_Alloc();
    ASSERT_NE(record, nullptr);
    uint64_t next = 0;
    EXPECT_EQ(ParseNextLogRecord(&log, beyond, record, &next, 0, 0), kLogReadFailed);
    EXPECT_EQ(next, beyond);
    ZanRecord_Free(record);
    unsetenv("QUORVANE_TRACE");
    EXPECT_NE(qvtest::ReadFile(trace).find(path + ": the log could not be opened again at offset"), std::string::npos)
        << qvtest::ReadFile(trace);

    // The end of a log that is read whole is no error.
    qvtest::WriteFile(path, "one\n");
    LogFile_Close(&log);
    ASSERT_EQ(LogFile_Open(&log, path.c_str(), 0, kLogAccessSequential), 1);
    EXPECT_EQ(LogFile_ReadLine(&log, 4, &line, &length), kNoMoreRecords);
    EXPECT_EQ(log.readErrors, 0u);
}

}  // namespace
ZAN_NAMESPACE_END
