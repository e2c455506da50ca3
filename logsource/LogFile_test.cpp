#include "logsource/LogFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/Engine.h"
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
    EXPECT_EQ(log.reloadLimit, engine.settings.LogFileReloadSize);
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

}  // namespace
ZAN_NAMESPACE_END
