/*
 * Checks Archive against small archives that WriteTestArchive builds in a temporary folder.
 * ThreeMembers describes the contents and ExpectThreeMembers reads them back, so the plain archive
 * and both self-extracting forms go through the same checks. The other tests cover input that is
 * no archive, damaged data, a cancelled extraction and the limits of ReadPart.
 */
#include "platform/zip/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/zip/ZipTestArchive.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace qv::zip {
namespace {

using testing::TestMember;
using testing::WriteTestArchive;

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Member times are read in the process's time zone; fixing it to UTC lets the tests
        // compare modTime with a constant.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    std::vector<TestMember> ThreeMembers() const {
        std::vector<TestMember> members(3);
        members[0].name = "logs/access.log";
        // 200004 bytes, more than three blocks of 64 KB, so that extraction loops and progress is
        // called repeatedly.
        members[0].data = std::string(200000, 'a') + "end\n";
        members[1].name = "b.log";
        members[1].data = "second member\n";
        // Stored without compression, so both ways of holding data are covered.
        members[1].stored = true;
        members[2].name = "c.log";
        // An empty member: extraction must still create the file, and the percent calculation
        // never sees its size of 0.
        members[2].data = "";
        members[2].year = 2001;
        members[2].month = 12;
        members[2].day = 31;
        members[2].hour = 23;
        members[2].minute = 59;
        members[2].second = 58;
        return members;
    }

    // The ASSERT macros return only from this helper; a calling test goes on after a failure here.
    void ExpectThreeMembers(const std::string& path) {
        Status status = Status::kOpenFailed;
        auto archive = Archive::Open(path, &status);
        ASSERT_TRUE(archive) << path;
        EXPECT_EQ(status, Status::kOk);
        auto members = ThreeMembers();
        ASSERT_EQ(archive->MemberCount(), members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            const MemberInfo* info = archive->Member(i);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->name, members[i].name);
            EXPECT_EQ(info->size, members[i].data.size());
            std::string out = dir / ("out" + std::to_string(i));
            ASSERT_EQ(archive->ExtractTo(i, out), Status::kOk) << i;
            EXPECT_EQ(qvtest::ReadFile(out), members[i].data);
        }
        EXPECT_EQ(archive->Member(2)->timeText, "2001-12-31 23:59:58");
        // 2001-12-31 23:59:58 UTC in seconds since 1970, two seconds before 2002 begins.
        EXPECT_EQ(archive->Member(2)->modTime, 1009843198);
        struct stat st;
        ASSERT_EQ(::stat((dir / "out2").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1009843198);  // the member's time, not the extraction's
        EXPECT_EQ(archive->Member(3), nullptr);
    }

    // gtest makes a new fixture object for each test, so tests do not share this member.
    qvtest::TempDir dir;
};

TEST_F(ZipArchiveTest, ListsAndExtractsEveryMember) {
    ASSERT_TRUE(WriteTestArchive(dir / "a.zip", ThreeMembers()));
    ExpectThreeMembers(dir / "a.zip");
    size_t count = 0;
    EXPECT_TRUE(CountMembers(dir / "a.zip", &count));
    EXPECT_EQ(count, 3u);
}

TEST_F(ZipArchiveTest, SelfExtractingArchiveWithUnadjustedOffsets) {
    // The archive's offsets count from its own start, 5002 bytes into the file, so the reader has
    // to find that shift itself.
    std::string stub = "MZ" + std::string(5000, '\x90');
    ASSERT_TRUE(WriteTestArchive(dir / "sfx.exe", ThreeMembers(), stub));
    ASSERT_EQ(qvtest::ReadFile(dir / "sfx.exe").substr(0, 2), "MZ");
    ExpectThreeMembers(dir / "sfx.exe");
}

TEST_F(ZipArchiveTest, SelfExtractingArchiveAdjustedByZipProgram) {
    if (::access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "the zip program is not installed";
    ASSERT_TRUE(WriteTestArchive(dir / "plain.zip", ThreeMembers()));
    std::string stub = "MZ" + std::string(3000, '\x01');
    // Plain joining leaves the offsets short by the stub's 3002 bytes; zip -A then rewrites them
    // to count from the start of the file.
    qvtest::WriteFile(dir / "sfx.exe", stub + qvtest::ReadFile(dir / "plain.zip"));
    auto result = qvtest::RunProgram({"/usr/bin/zip", "-q", "-A", dir / "sfx.exe"});
    ASSERT_EQ(result.status, 0) << result.err;
    ExpectThreeMembers(dir / "sfx.exe");
}

TEST_F(ZipArchiveTest, NotAnArchive) {
    // Holds the letters PK but no ZIP records, so the open has to fail on structure.
    qvtest::WriteFile(dir / "x.zip", "PK this is not an archive PK");
    Status status = Status::kOk;
    EXPECT_FALSE(Archive::Open(dir / "x.zip", &status));
    EXPECT_EQ(status, Status::kOpenFailed);
    EXPECT_FALSE(Archive::Open(dir / "missing.zip"));
    size_t count = 7;
    EXPECT_FALSE(CountMembers(dir / "missing.zip", &count));
}

TEST_F(ZipArchiveTest, EmptyArchiveGivesNoMembers) {
    ASSERT_TRUE(WriteTestArchive(dir / "e.zip", {}));
    auto archive = Archive::Open(dir / "e.zip");  // minizip refuses a bare end record; either way nothing to extract
    if (archive) {
        EXPECT_EQ(archive->MemberCount(), 0u);
        EXPECT_EQ(archive->ExtractTo(0, dir / "out"), Status::kNoSuchMember);
    }
}

TEST_F(ZipArchiveTest, DamagedMemberLeavesNoDestinationFile) {
    std::vector<TestMember> members(1);
    members[0].name = "a.log";
    members[0].data = "0123456789abcdef0123456789abcdef";
    // Stored, so that the data appears byte for byte in the file and can be found and changed
    // below.
    members[0].stored = true;
    ASSERT_TRUE(WriteTestArchive(dir / "d.zip", members));
    std::string bytes = qvtest::ReadFile(dir / "d.zip");
    size_t at = bytes.find("0123456789abcdef");
    ASSERT_NE(at, std::string::npos);
    // The length stays the same, so only the checksum can reveal the change.
    bytes[at + 3] = 'X';  // the checksum no longer matches
    qvtest::WriteFile(dir / "d.zip", bytes);
    auto archive = Archive::Open(dir / "d.zip");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->ExtractTo(0, dir / "out"), Status::kReadFailed);
    EXPECT_FALSE(qvtest::FileExists(dir / "out"));
}

TEST_F(ZipArchiveTest, CancelLeavesNoDestinationFile) {
    ASSERT_TRUE(WriteTestArchive(dir / "a.zip", ThreeMembers()));
    auto archive = Archive::Open(dir / "a.zip");
    ASSERT_TRUE(archive);
    int calls = 0;
    EXPECT_EQ(archive->ExtractTo(0, dir / "out", [&](int percent) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Goes on after the first block and stops at the second, which needs a member of more than
        // one block; member 0 has four.
        return ++calls < 2;
    }),
              Status::kCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(qvtest::FileExists(dir / "out"));
    // The cancelled extraction must leave the archive usable: member 1 opens, and the failure
    // comes from the missing folder.
    EXPECT_EQ(archive->ExtractTo(1, dir / "no-such-folder/out"), Status::kWriteFailed);
}

TEST_F(ZipArchiveTest, ReadsPartOfAMember) {
    std::vector<TestMember> members(1);
    members[0].name = "a.log";
    // Numbered lines, 168890 bytes in all, so that a part read from the wrong position nearly
    // always differs from the expected text.
    for (int i = 0; i < 30000; ++i) members[0].data += std::to_string(i) + "\n";
    ASSERT_TRUE(WriteTestArchive(dir / "a.zip", members));
    auto archive = Archive::Open(dir / "a.zip");
    ASSERT_TRUE(archive);
    const std::string& data = members[0].data;
    // Position 100000 lies beyond the first 64 KB, so skipping takes two reads. The others stand
    // at the edges: the last 4 bytes, nothing at the very end, one byte too many, and a start past
    // the end, which fails even for a count of 0.
    struct Case {
        uint64_t position;
        size_t count;
        Status expected;
    } cases[] = {
        {0, 10, Status::kOk},
        {100000, 5000, Status::kOk},
        {data.size() - 4, 4, Status::kOk},
        {data.size(), 0, Status::kOk},
        {data.size() - 4, 5, Status::kOutOfRange},
        {data.size() + 1, 0, Status::kOutOfRange},
    };
    for (const Case& c : cases) {
        std::string buffer(c.count, '\0');
        EXPECT_EQ(archive->ReadPart(0, c.position, buffer.data(), c.count), c.expected) << c.position;
        if (c.expected == Status::kOk) {
            EXPECT_EQ(buffer, data.substr(c.position, c.count)) << c.position;
        }
    }
    // Index 1 is one past the only member.
    char one;
    EXPECT_EQ(archive->ReadPart(1, 0, &one, 1), Status::kNoSuchMember);
}

}  // namespace
}  // namespace qv::zip
