#include "logsource/LogSourceHandle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Bytes that differ at every offset (no run repeats within a block), so a
// read from the wrong place cannot pass.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// One step: a seek (method, offset; none with method -1), then a read of
// count bytes; the bytes read must be the file's from where the step
// expects the position.
struct Step {
    int method;
    int64_t offset;
    uint32_t count;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr uint32_t kBlock = kLogReadAheadSize;
constexpr int kNone = -1;

// A file of three and a half blocks, read by every sequence of positions a
// reader takes: sequential 16 KB reads over the block ends, a read straddling
// a block end, back into an earlier block, far ahead, a read larger than a
// block, positions relative to the current one (where the reads have got
// to, not the file ahead of them) and to the end, and reads at and past the
// end. Sequential and random access answer the same bytes.
TEST(LogSourceHandleTest, ReadsAnswerTheFilesBytesWhateverTheOrder) {
    const std::string text = Pattern(3 * kBlock + kBlock / 2);
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "a.log", text);
    const int64_t size = static_cast<int64_t>(text.size());
    const std::vector<Case> cases = {
        {"on and on in reader-sized pieces",
         {{kLogSeekBegin, 0, 16384}, {kNone, 0, 16384}, {kNone, 0, 16384}, {kLogSeekBegin, 49152, 16384},
          {kLogSeekBegin, kBlock - 100, 16384}, {kNone, 0, 16384}}},
        {"straddling a block end", {{kLogSeekBegin, kBlock - 7, 14}, {kLogSeekBegin, 2 * kBlock - 1, 2}}},
        {"back into an earlier block",
         {{kLogSeekBegin, 2 * kBlock + 5, 100}, {kLogSeekBegin, 10, 100}, {kLogSeekBegin, 2 * kBlock + 50, 100}}},
        {"far ahead, then the same again", {{kLogSeekBegin, 3 * kBlock, 300}, {kLogSeekBegin, 3 * kBlock, 300}}},
        {"more than a block at once", {{kLogSeekBegin, 3, kBlock + 1000}, {kNone, 0, 10}}},
        {"relative to where the reads got to",
         {{kLogSeekBegin, 0, 1000}, {kLogSeekCurrent, 24, 100}, {kLogSeekCurrent, -1124, 50}}},
        {"relative to the end", {{kLogSeekEnd, -100, 16384}, {kLogSeekBegin, 0, 5}, {kLogSeekEnd, -5, 5}}},
        {"at and past the end", {{kLogSeekBegin, size, 100}, {kLogSeekBegin, size + 4096, 100}}},
    };
    for (LogAccess access : {LogAccess::kSequential, LogAccess::kRandom}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (access == LogAccess::kSequential ? " (sequential)" : " (random)"));
            LogSourceHandle* source = OpenLogSource((dir / "a.log").c_str(), access);
            ASSERT_TRUE(IsValidLogSource(source));
            int64_t position = 0;
            for (const Step& step : c.steps) {
                if (step.method != kNone) {
                    const int64_t base = step.method == kLogSeekBegin ? 0 : step.method == kLogSeekCurrent ? position : size;
                    position = base + step.offset;
                    EXPECT_EQ(SeekLogSource(source, static_cast<uint64_t>(step.offset), step.method),
                              static_cast<uint64_t>(position));
                }
                std::string got(step.count, '\0');
                uint32_t n = 0;
                ASSERT_EQ(ReadLogSource(source, got.data(), step.count, &n), 1);
                const std::string want = position < size ? text.substr(static_cast<size_t>(position), step.count) : "";
                EXPECT_EQ(got.substr(0, n), want) << "at " << position;
                position += n;
            }
            EXPECT_EQ(CloseLogSource(source), 1);
        }
    }
}

// A log that grows while it is read: a read behind the bytes read so far
// (whose block ended at the file's end as it then was) sees what was added.
TEST(LogSourceHandleTest, AGrowingLogIsReadOnPastItsFormerEnd) {
    qvtest::TempDir dir;
    const std::string path = dir / "a.log";
    const std::string first = Pattern(1000), more = Pattern(kBlock + 300).substr(17);
    qvtest::WriteFile(path, first);
    LogSourceHandle* source = OpenLogSource(path.c_str(), LogAccess::kSequential);
    ASSERT_TRUE(IsValidLogSource(source));
    std::string got(16384, '\0');
    uint32_t n = 0;
    ASSERT_EQ(ReadLogSource(source, got.data(), 16384, &n), 1);
    EXPECT_EQ(got.substr(0, n), first);
    ASSERT_EQ(ReadLogSource(source, got.data(), 16384, &n), 1);
    EXPECT_EQ(n, 0u);

    FILE* out = std::fopen(path.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    std::fwrite(more.data(), 1, more.size(), out);
    std::fclose(out);
    EXPECT_EQ(GetLogSourceSize(source), first.size() + more.size());
    std::string rest;
    ASSERT_EQ(SeekLogSource(source, first.size(), kLogSeekBegin), first.size());
    while (ReadLogSource(source, got.data(), 16384, &n) == 1 && n > 0) rest += got.substr(0, n);
    EXPECT_EQ(rest, more);
    EXPECT_EQ(CloseLogSource(source), 1);
}

}  // namespace
ZAN_NAMESPACE_END
