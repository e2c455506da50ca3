/*
 * Checks how zip and gzip logs are recognised, unpacked into a work folder, reused on a later
 * build and removed again. The tests write real archives under the fixture's logs folder, call the
 * unpacking functions, then compare the returned list, the files on disk and the registry file
 * kept beside them. The engine reports back through two callbacks, one collecting error texts and
 * one counting idle calls, which share file-level variables with the test bodies. The fixture must
 * reset these variables and register the callbacks before a test unpacks anything. Cancelling
 * works the same way: the idle callback sets a flag whose address the engine was given.
 */
#include "logsource/CompressedLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "logsource/LogSourceHandle.h"
#include "platform/ini/Ini.h"
#include "platform/zip/ZipTestArchive.h"
#include "tests/support/TempDir.h"
#include "zanthor/CompressedLog.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace compressed_log_test {

using qv::zip::testing::TestMember;
using qv::zip::testing::WriteTestArchive;

// Outlives a single test, so the fixture empties it in SetUp; tests that loop over damaged files
// also clear it before each call, to count the errors of that call alone.
std::vector<std::string> g_errors;
// The engine holds the address of this variable from SetUp to TearDown, so it must not be a local
// of a test.
int32_t g_cancel = 0;
int g_idleCalls = 0;
int g_cancelAtIdleCall = 0;  // 0: never

// Joins title and message as "title: message", which is why the expected texts begin with
// "Quorvane: ". A null title or message becomes an empty string, since building a std::string from
// null is undefined.
int CaptureError(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    g_errors.push_back(std::string(title ? title : "") + ": " + (message ? message : ""));
    return 0;
}

// Counts each idle call and raises the cancel flag from the chosen call onwards. With
// g_cancelAtIdleCall at 2, the first call leaves the flag alone and the second sets it, which
// lands the cancel inside a copy instead of before it.
void CountingIdle() {
    ++g_idleCalls;
    if (g_cancelAtIdleCall && g_idleCalls >= g_cancelAtIdleCall) g_cancel = 1;
}

bool WriteGzip(const std::string& path, const std::string& data) {
    // Binary mode matters to the tests that cut or join these files by byte position: what zlib
    // writes is one complete member with header and trailer.
    gzFile file = gzopen(path.c_str(), "wb");
    if (!file) return false;
    // gzwrite returns the number of uncompressed bytes taken, or 0 on failure, so the result is
    // compared with the full size. Empty data skips the call and counts as written.
    bool ok = data.empty() || gzwrite(file, data.data(), static_cast<unsigned>(data.size())) ==
                                  static_cast<int>(data.size());
    // gzclose stands on the left so that it runs even when the write failed; with the operands
    // swapped, a failed write would leave the file open. It also flushes the remaining data, so
    // its result belongs to the success.
    return gzclose(file) == Z_OK && ok;
}

// Lines that compress well but not to nothing.
std::string LogText(int lines, const std::string& tag) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "10.0.0." + std::to_string(i % 250) + " - - [05/Mar/2024:10:20:" + std::to_string(i % 60) +
                " +0000] \"GET /" + tag + "/" + std::to_string(i) + ".html HTTP/1.0\" 200 " + std::to_string(i * 7) +
                "\n";
    return text;
}

// Sets access and modification time alike, in seconds since 1970. A failed ASSERT here marks the
// test as failed but returns from this helper alone; the calling test runs on.
void SetModTime(const std::string& path, time_t time) {
    struct utimbuf times = {time, time};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Gives each test a registered engine, clean callback state and a logs folder. The path helpers
// below are the one place where the tests spell out where the work folder and its registry lie.
class CompressedLogTest : public EngineTestFixture {
protected:
    // The base class goes first because the later steps use paths and engine state that come from
    // it. A fatal failure in here makes googletest skip the test body.
    void SetUp() override {
        EngineTestFixture::SetUp();
        // Zip entries carry a local time without a zone. Fixing the zone to UTC, with tzset to
        // make the C library take it up, lets the tests compare modification times with constant
        // second counts on any machine.
        setenv("TZ", "UTC", 1);
        tzset();
        // Supplies the two message texts the error tests expect, 5716 for zip and 5717 for gzip;
        // the %s is the place of the file's path.
        qvtest::WriteFile(stringFile(),
                          "5716=Cannot unpack the ZIP archive %s.\n5717=Cannot unpack the GZIP file %s.\n");
        // These variables keep their values between tests of one process, so they are reset before
        // the callbacks that write to them are registered.
        g_errors.clear();
        g_cancel = 0;
        g_idleCalls = 0;
        g_cancelAtIdleCall = 0;
        ASSERT_NE(Register(0, nullptr, CountingIdle, CaptureError), 0xFFFF);
        // From here on the engine sees a cancel as soon as CountingIdle, or a test, stores 1 in
        // g_cancel.
        ZAN_SetCancelBOOL(&g_cancel);
        std::filesystem::create_directories(logs());
    }
    // Takes the flag's address back from the engine, so that no cancel source is left set after
    // the test.
    void TearDown() override { ZAN_SetCancelBOOL(nullptr); }

    // Ends with a slash, as work() does, so a file name can be appended directly.
    std::string logs() const { return dir / "logs/"; }
    std::string work() const { return GetZipWorkFolder("C:\\profiles\\Shop.wlp"); }
    std::string registry() const { return work() + kZipRegistryName; }
    // Must name the same profile as work(): the work folder is derived from the profile's name,
    // and with two different names the tests would look into a folder the unpacking never touched.
    const char* profile() const { return "C:\\profiles\\Shop.wlp"; }

    // Builds one member per name, each differing from its neighbours in length, text and date, so
    // that mixed-up members show. The second name gets 21 lines and day 2. The tag is put before
    // the name inside the text, which lets two archives with equal member names hold different
    // contents.
    std::vector<TestMember> Members(const std::vector<std::string>& names, const std::string& tag = "v1") {
        std::vector<TestMember> members;
        for (size_t i = 0; i < names.size(); ++i) {
            TestMember member;
            member.name = names[i];
            member.data = LogText(20 + static_cast<int>(i), tag + names[i]);
            member.day = 1 + static_cast<int>(i);
            members.push_back(member);
        }
        return members;
    }

    // A missing work folder gives an empty list, as iterating over it would throw. The names are
    // sorted because directory iteration has no defined order and the callers compare whole lists.
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(work())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(work()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CompressedLogTest, ClassifiesByFirstAndLastBytes) {
    ASSERT_TRUE(WriteTestArchive(logs() + "a.zip", Members({"a.log"})));
    // The 4002 bytes in front stand for the program part of a self-extracting archive: the file
    // starts with MZ, and the zip signature has to be found at the end.
    ASSERT_TRUE(WriteTestArchive(logs() + "sfx.exe", Members({"a.log"}), "MZ" + std::string(4000, 'x')));
    ASSERT_TRUE(WriteGzip(logs() + "a.gz", "hello\n"));
    // The end of the central directory lies further back than 256 bytes.
    ASSERT_TRUE(WriteTestArchive(logs() + "comment.zip", Members({"a.log"}), {}, std::string(300, 'c')));
    // 65535 is the longest comment the two-byte length field can express. With the 22 bytes of the
    // end record itself, this puts the record 65557 bytes before the end of the file, the furthest
    // place still searched.
    ASSERT_TRUE(WriteTestArchive(logs() + "long-comment.zip", Members({"a.log"}), {}, std::string(65535, 'c')));
    // The long name alone makes the last directory entry more than 256 bytes long, so that entry
    // starts outside the final 256 bytes while the end record lies inside them.
    ASSERT_TRUE(WriteTestArchive(logs() + "long-name.zip", Members({"a.log", std::string(300, 'n') + ".log"})));
    ASSERT_TRUE(WriteTestArchive(logs() + "sfx-comment.exe", Members({"a.log"}), "MZ" + std::string(4000, 'x'),
                                 std::string(300, 'c')));
    // Bytes appended after the end record (an archive unzip still reads):
    // the record is found up to 65557 bytes before the end.
    const std::string archive = qvtest::ReadFile(logs() + "a.zip");
    // The finished archives are read back so that the table below can append bytes to them without
    // building them again.
    const std::string commented = qvtest::ReadFile(logs() + "comment.zip");
    const std::string sfx = qvtest::ReadFile(logs() + "sfx.exe");
    // The distances in the table sit close to the limit of 65557. An archive with 65534 bytes
    // appended has its 22-byte end record starting 65556 bytes before the end and is found; with
    // 65536 appended it starts at 65558 and is not. In trailing-no-directory.zip the record claims
    // a directory of 46 bytes at offset 16, which would end at 62, while the record itself begins
    // at 602, so the file counts as a plain log.
    struct Case {
        std::string name;
        std::string bytes;  // empty: written above
        int kind;
    } cases[] = {
        {"a.zip", "", kZipArchive},
        {"sfx.exe", "", kZipArchive},
        {"comment.zip", "", kZipArchive},
        {"long-comment.zip", "", kZipArchive},
        {"long-name.zip", "", kZipArchive},
        {"sfx-comment.exe", "", kZipArchive},
        // A signature whose comment length does not reach the end, or one
        // beyond the format's reach.
        {"wrong-length.zip", "PK" + std::string(600, 'z') + std::string("PK\x05\x06", 4) + std::string(16, '\0') +
                                 std::string("\x09\x00", 2) + std::string(400, 'z'),
         kPlainLog},
        {"too-far.zip", "PK" + std::string("PK\x05\x06", 4) + std::string(18, '\0') + std::string(70000, 'z'),
         kPlainLog},
        {"trailing-200.zip", archive + std::string(200, '\0'), kZipArchive},
        {"trailing-text.zip", archive + LogText(100, "t"), kZipArchive},
        {"trailing-64k.zip", archive + std::string(65535 - 1, 'z'), kZipArchive},
        {"trailing-too-far.zip", archive + std::string(65536, 'z'), kPlainLog},
        {"comment-trailing.zip", commented + std::string(1000, 'z'), kZipArchive},
        {"sfx-trailing.exe", sfx + std::string(1000, 'z'), kZipArchive},
        // An end record with bytes after it must describe a central
        // directory that ends where it begins.
        {"trailing-no-directory.zip", "PK" + std::string(600, 'z') + std::string("PK\x05\x06", 4) +
                                          std::string("\0\0\0\0\x01\0\x01\0\x2e\0\0\0\x10\0\0\0\0\0", 18) +
                                          std::string(400, 'z'),
         kPlainLog},
        {"a.gz", "", kGzipFile},
        {"prog.exe", "MZ" + std::string(1000, 'y'), kPlainLog},
        {"short-two.zip", "PK..PK", kZipArchive},  // shorter than 256 bytes: searched as read
        {"short-one.zip", "PK....", kPlainLog},
        {"head-only.zip", "PKPK" + std::string(600, 'z'), kPlainLog},  // the tail decides
        {"gz-wrong-method", std::string("\x1F\x8B\x07 rest", 8), kPlainLog},
        {"plain.log", LogText(3, "p"), kPlainLog},
        {"empty.log", std::string(), kPlainLog},
    };
    for (const Case& c : cases) {
        // empty.log is named here because its bytes are empty too, which otherwise means "written
        // above". Without the exception the file would not exist, and the case would pass as a
        // missing file instead of an empty one.
        if (!c.bytes.empty() || c.name == "empty.log") qvtest::WriteFile(logs() + c.name, c.bytes);
        EXPECT_EQ(GetCompressedFileType((logs() + c.name).c_str()), c.kind) << c.name;
    }
    // A file that can't be opened and a null path are both answered as a plain log, not as an
    // error.
    EXPECT_EQ(GetCompressedFileType((logs() + "missing.zip").c_str()), kPlainLog);
    EXPECT_EQ(GetCompressedFileType(nullptr), kPlainLog);
}

// Folder parts with either kind of slash are dropped, and so is the last extension alone:
// site.v2.wlp keeps its .v2. A name without extension is used whole.
TEST_F(CompressedLogTest, WorkFolderIsNamedAfterTheProfile) {
    EXPECT_EQ(work(), engine.DatfilesFolder() + "Shop.ZIP/");
    EXPECT_EQ(GetZipWorkFolder("/x/y/site.v2.wlp"), engine.DatfilesFolder() + "site.v2.ZIP/");
    EXPECT_EQ(GetZipWorkFolder("plain"), engine.DatfilesFolder() + "plain.ZIP/");
}

TEST_F(CompressedLogTest, UnpacksEveryMemberOnceAndReusesThem) {
    auto members = Members({"one.log", "two.log", "three.log"});
    std::string archive = logs() + "a.zip";
    ASSERT_TRUE(WriteTestArchive(archive, members));
    std::vector<UnpackedLog> list;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), list));
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        std::string path = work() + "UNZIP" + std::to_string(i + 1) + ".LOG";
        EXPECT_EQ(list[i].path, kArchiveMemberMarker + path);
        EXPECT_EQ(list[i].size, members[i].data.size());
        // 1709634030 is 2024-03-05 10:20:30 UTC. Four days less is 1 March, the day Members gives
        // to the first entry, and each further entry adds one day of 86400 seconds.
        EXPECT_EQ(list[i].modTime, 1709634030 - 4 * 86400 + static_cast<int32_t>(i) * 86400);  // 2024-03-0N 10:20:30
        EXPECT_EQ(qvtest::ReadFile(path), members[i].data);
    }
    // The count under Main covers the whole work folder and carries the numbering on from one
    // archive to the next; the equally named key in an archive's own section counts that archive's
    // members.
    EXPECT_EQ(qv::ini::Read(registry(), "Main", "NumUnzippedFiles"), "3");
    // A member's key is its name followed by its zero-based position, so two members of the same
    // name would still get different keys. two.log is at position 1, hence two.log1.
    EXPECT_EQ(qv::ini::Read(registry(), archive, "two.log1"), work() + "UNZIP2.LOG");
    EXPECT_EQ(qv::ini::Read(registry(), archive, "NumUnzippedFiles"), "3");
    // The reverse entry, from unpacked file to archive, lets a file be traced back to its source.
    EXPECT_EQ(qv::ini::Read(registry(), "Main", work() + "UNZIP3.LOG"), archive);

    // A second build reuses the files without extracting again.
    qvtest::WriteFile(work() + "UNZIP1.LOG", "kept\n");
    std::vector<UnpackedLog> again;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), again));
    ASSERT_EQ(again.size(), 3u);
    // The replaced file is 5 bytes long, far shorter than the member, and is still reused: a
    // changed length of the unpacked file does not cause a new extraction.
    EXPECT_EQ(qvtest::ReadFile(work() + "UNZIP1.LOG"), "kept\n");
    EXPECT_EQ(again[2].path, list[2].path);

    // A second archive continues the numbering.
    std::string other = logs() + "b.zip";
    ASSERT_TRUE(WriteTestArchive(other, Members({"x.log", "y.log"})));
    std::vector<UnpackedLog> second;
    ASSERT_TRUE(UnzipLogArchive(profile(), other.c_str(), second));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].path, kArchiveMemberMarker + work() + "UNZIP4.LOG");
    EXPECT_EQ(second[1].path, kArchiveMemberMarker + work() + "UNZIP5.LOG");
    EXPECT_TRUE(g_errors.empty());

    // The path is accepted both with the archive marker in front, as the list returns it, and
    // without. A number never given out and a bare file name without the work folder are both
    // refused.
    std::string origin, key;
    EXPECT_TRUE(LookupUnpackedOrigin(second[1].path.c_str(), &origin, &key));
    EXPECT_EQ(origin, other);
    EXPECT_EQ(key, "y.log1");
    EXPECT_TRUE(LookupUnpackedOrigin((work() + "UNZIP2.LOG").c_str(), &origin, nullptr));
    EXPECT_EQ(origin, archive);
    EXPECT_FALSE(LookupUnpackedOrigin((work() + "UNZIP9.LOG").c_str(), &origin, &key));
    EXPECT_FALSE(LookupUnpackedOrigin("UNZIP1.LOG", &origin, &key));
}

// Bytes after the end record (padding of a transfer, a signature block)
// leave the members as they are.
TEST_F(CompressedLogTest, AnArchiveWithBytesAfterItsEndUnpacks) {
    auto members = Members({"one.log", "two.log"});
    // 300 is just past the last 256 bytes of the file, 5000 well past them, so the end record has
    // to be found by the longer search.
    for (size_t after : {size_t{300}, size_t{5000}}) {
        SCOPED_TRACE(after);
        std::string archive = logs() + "padded" + std::to_string(after) + ".zip";
        ASSERT_TRUE(WriteTestArchive(archive, members));
        qvtest::WriteFile(archive, qvtest::ReadFile(archive) + std::string(after, 'x'));
        ASSERT_EQ(GetCompressedFileType(archive.c_str()), kZipArchive);
        std::vector<UnpackedLog> list;
        ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), list));
        ASSERT_EQ(list.size(), 2u);
        // The list's paths carry a marker in front that is no part of the file name, so it is cut
        // off before reading from disk.
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(qvtest::ReadFile(list[i].path.substr(std::strlen(kArchiveMemberMarker))), members[i].data);
    }
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(CompressedLogTest, ChangedArchiveIsUnpackedAgain) {
    std::string archive = logs() + "a.zip";
    ASSERT_TRUE(WriteTestArchive(archive, Members({"one.log", "two.log"}, "old")));
    // The times are set by hand, one hour apart, because two archives written within the same
    // second could otherwise carry equal times and the change would go unnoticed.
    SetModTime(archive, 1700000000);
    std::vector<UnpackedLog> list;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), list));
    ASSERT_EQ(list.size(), 2u);

    auto fresh = Members({"one.log", "two.log"}, "new-content");
    ASSERT_TRUE(WriteTestArchive(archive, fresh));
    SetModTime(archive, 1700003600);
    std::vector<UnpackedLog> again;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), again));
    ASSERT_EQ(again.size(), 2u);
    // The new files take the next free numbers, 3 and 4, and do not fill the places of 1 and 2.
    EXPECT_EQ(again[0].path, kArchiveMemberMarker + work() + "UNZIP3.LOG");
    EXPECT_EQ(qvtest::ReadFile(work() + "UNZIP3.LOG"), fresh[0].data);
    EXPECT_EQ(qvtest::ReadFile(work() + "UNZIP4.LOG"), fresh[1].data);
    // The files of the old content are gone, and so are their registrations.
    EXPECT_FALSE(qvtest::FileExists(work() + "UNZIP1.LOG"));
    EXPECT_FALSE(qv::ini::Read(registry(), "Main", work() + "UNZIP1.LOG"));
    // The archive's own count starts afresh with the new content: 2, not 4.
    EXPECT_EQ(qv::ini::Read(registry(), archive, "NumUnzippedFiles"), "2");
    EXPECT_EQ(qv::ini::Read(registry(), archive, "ArchiveModTime"), "1700003600");

    // The same size and time again: reused.
    std::vector<UnpackedLog> third;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), third));
    EXPECT_EQ(third[0].path, again[0].path);
}

TEST_F(CompressedLogTest, GzipFileBecomesOneLog) {
    std::string data = LogText(500, "gz");
    std::string gz = logs() + "b.log.gz";
    ASSERT_TRUE(WriteGzip(gz, data));
    SetModTime(gz, 1700000000);
    std::vector<UnpackedLog> list;
    ASSERT_TRUE(GunzipLogFile(profile(), gz.c_str(), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, kArchiveMemberMarker + work() + "UNZIP1.LOG");
    EXPECT_EQ(list[0].size, data.size());
    EXPECT_EQ(list[0].modTime, 1700000000);  // the compressed file's time
    EXPECT_EQ(qvtest::ReadFile(work() + "UNZIP1.LOG"), data);
    // A gzip file holds no list of members, so its own encoded path serves as the member name, at
    // position 0.
    EXPECT_EQ(qv::ini::Read(registry(), gz, EncodeZipRegistryName(gz) + "0"), work() + "UNZIP1.LOG");

    std::vector<UnpackedLog> again;
    ASSERT_TRUE(GunzipLogFile(profile(), gz.c_str(), again));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].path, list[0].path);
    // Still 1 after two calls, which shows that the second one registered no new file.
    EXPECT_EQ(qv::ini::Read(registry(), "Main", "NumUnzippedFiles"), "1");
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(CompressedLogTest, CancelledCopyLeavesNoPartialLog) {
    std::string data = LogText(20000, "big");  // several read blocks
    std::string gz = logs() + "big.log.gz";
    ASSERT_TRUE(WriteGzip(gz, data));
    std::string archive = logs() + "big.zip";
    // The repeated letter packs to very little, so it is the unpacked size of 3 MB that makes the
    // copy long enough to be interrupted.
    std::vector<TestMember> members(1);
    members[0].name = "big.log";
    members[0].data = std::string(3 * 1024 * 1024, 'q');  // several blocks
    ASSERT_TRUE(WriteTestArchive(archive, members));

    // Both sources go through the same steps. The archive comes second, when the work folder
    // already holds the gzip log, so the cancelled run must also leave that file in place.
    for (const std::string& source : {gz, archive}) {
        SCOPED_TRACE(source);
        bool isGzip = source == gz;
        auto unpack = [&](std::vector<UnpackedLog>& list) {
            return isGzip ? GunzipLogFile(profile(), source.c_str(), list)
                          : UnzipLogArchive(profile(), source.c_str(), list);
        };
        g_cancel = 0;
        // The count has to restart for the second source; otherwise the first idle call would
        // already reach the limit and cancel too early.
        g_idleCalls = 0;
        g_cancelAtIdleCall = 2;  // the host cancels in the middle of the copy
        std::vector<UnpackedLog> list;
        std::vector<std::string> before = WorkFiles();
        EXPECT_FALSE(unpack(list));
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(g_errors.empty());  // a cancel is not an error
        EXPECT_GE(g_idleCalls, 2);
        std::vector<std::string> after = WorkFiles();
        // The registry file is left out of the comparison, as even a cancelled run may create it.
        // Log files and partial copies are what must not differ.
        after.erase(std::remove(after.begin(), after.end(), kZipRegistryName), after.end());
        before.erase(std::remove(before.begin(), before.end(), kZipRegistryName), before.end());
        EXPECT_EQ(after, before);  // no partial copy left behind, under any name

        // The next build copies the log whole.
        g_cancel = 0;
        // Clearing g_cancel is not enough: the idle count is already 2 or more, so with the limit
        // still set the next idle call would cancel again.
        g_cancelAtIdleCall = 0;
        ASSERT_TRUE(unpack(list));
        ASSERT_EQ(list.size(), 1u);
        std::string path = list[0].path.substr(std::strlen(kArchiveMemberMarker));
        EXPECT_EQ(qvtest::ReadFile(path), isGzip ? data : members[0].data);
    }
    for (const std::string& name : WorkFiles()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(CompressedLogTest, DamagedGzipShowsItsErrorAndAddsNothing) {
    std::string data = LogText(3000, "dmg");
    ASSERT_TRUE(WriteGzip(logs() + "good.gz", data));
    std::string bytes = qvtest::ReadFile(logs() + "good.gz");
    std::string flipped = bytes;
    // Flips four bits of a byte in the middle of the file, leaving header and trailer as they
    // were.
    flipped[bytes.size() / 2] ^= 0x55;
    // The cut sizes follow the gzip layout: 10 bytes are the fixed header, and the last 8 are the
    // checksum and the length. In no-trailer.gz the packed data is therefore complete and merely
    // the proof of it is gone, yet the file must be refused.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated.log.gz", bytes.substr(0, bytes.size() / 2)},
        {"flipped.log.gz", flipped},
        {"header-only.gz", bytes.substr(0, 10)},
        {"no-trailer.gz", bytes.substr(0, bytes.size() - 8)},
    };
    for (const Case& c : cases) {
        std::string path = logs() + c.name;
        qvtest::WriteFile(path, c.bytes);
        g_errors.clear();
        std::vector<UnpackedLog> list;
        EXPECT_FALSE(GunzipLogFile(profile(), path.c_str(), list)) << c.name;
        EXPECT_TRUE(list.empty()) << c.name;
        ASSERT_EQ(g_errors.size(), 1u) << c.name;
        EXPECT_EQ(g_errors[0], "Quorvane: Cannot unpack the GZIP file " + path + ".");
    }
    // After four failures the registry is the one file left: neither partial nor finished logs
    // remain.
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{kZipRegistryName});
}

// gzip -t's rule: every member ends with its trailer and a good checksum
// and length, and nothing but members follows. Every cut point of a file
// fails, as do a damaged second member and bytes after the last member;
// members one after another read as one log.
TEST_F(CompressedLogTest, GzipUnpacksOnlyWholeMembersAndNothingElse) {
    const std::string first = LogText(40, "one"), second = LogText(30, "two");
    ASSERT_TRUE(WriteGzip(logs() + "one.gz", first));
    ASSERT_TRUE(WriteGzip(logs() + "two.gz", second));
    const std::string one = qvtest::ReadFile(logs() + "one.gz"), two = qvtest::ReadFile(logs() + "two.gz");
    // Writes the bytes, unpacks them and checks that the outcome is consistent: success means one
    // log and no error, failure means no log and exactly one error. The text is read back when the
    // caller passes a place for it.
    auto unpack = [&](const std::string& name, const std::string& bytes, std::string* text) {
        std::string path = logs() + name;
        qvtest::WriteFile(path, bytes);
        g_errors.clear();
        std::vector<UnpackedLog> list;
        bool ok = GunzipLogFile(profile(), path.c_str(), list);
        EXPECT_EQ(list.size(), ok ? 1u : 0u);
        EXPECT_EQ(g_errors.size(), ok ? 0u : 1u);
        if (ok && text) *text = qvtest::ReadFile(list[0].path.substr(std::strlen(kArchiveMemberMarker)));
        return ok;
    };
    std::string text;
    ASSERT_TRUE(unpack("two-members.gz", one + two, &text));
    EXPECT_EQ(text, first + second);

    // Every cut in the header and in the last bytes (the end of the deflate
    // data, the checksum and the length), and some between.
    for (size_t cut = 1; cut < one.size(); cut += (cut < 12 || cut + 14 > one.size()) ? 1 : 41) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(one.size()));
        EXPECT_FALSE(unpack("cut.gz", one.substr(0, cut), nullptr));
    }
    std::string damagedSecond = one + two;
    // The index skips the whole first member, so the damage shows up after good output has already
    // been produced; that output must not be kept as a log.
    damagedSecond[one.size() + two.size() / 2] ^= 0x55;
    // Here the first member is intact in each case and the fault follows it. The last case adds
    // 0x1F alone, the first byte of a gzip signature, so even a possible start of another member
    // is refused.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"damaged second member", damagedSecond},
        {"second member cut", one + two.substr(0, two.size() - 3)},
        {"garbage after", one + "garbage\n"},
        {"zeros after", one + std::string(16, '\0')},
        {"one byte after", one + "\x1F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(unpack("bad.gz", c.bytes, nullptr));
    }
    for (const std::string& name : WorkFiles()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(CompressedLogTest, UnreadableArchiveShowsItsErrorAndAddsNothing) {
    // The good member comes first, so it can already be unpacked when the second one fails. The
    // list must still come back empty: an archive counts as a whole or not at all.
    std::vector<TestMember> members(2);
    members[0].name = "ok.log";
    members[0].data = "fine\n";
    members[1].name = "bad.log";
    members[1].data = "0123456789abcdef0123456789abcdef";
    // Stored without compression, the text appears unchanged in the archive, where it can be found
    // and altered below.
    members[1].stored = true;
    ASSERT_TRUE(WriteTestArchive(logs() + "damaged.zip", members));
    std::string bytes = qvtest::ReadFile(logs() + "damaged.zip");
    // Changes one letter of the data and no length, so the stored checksum is what gives the
    // damage away.
    bytes[bytes.find("0123456789abcdef") + 2] = '#';
    qvtest::WriteFile(logs() + "damaged.zip", bytes);
    qvtest::WriteFile(logs() + "junk.zip", "PK not really PK");
    for (const char* name : {"damaged.zip", "junk.zip", "missing.zip"}) {
        std::string path = logs() + name;
        g_errors.clear();
        std::vector<UnpackedLog> list;
        EXPECT_FALSE(UnzipLogArchive(profile(), path.c_str(), list)) << name;
        EXPECT_TRUE(list.empty()) << name;
        ASSERT_EQ(g_errors.size(), 1u) << name;
        EXPECT_EQ(g_errors[0], "Quorvane: Cannot unpack the ZIP archive " + path + ".");
    }
    for (const std::string& name : WorkFiles()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(CompressedLogTest, MemberNamesNeverChooseWhereFilesGo) {
    // Parent folders, an absolute path, characters with a meaning in INI files, outer blanks,
    // control bytes, a ready-made percent code and the registry's own count key. With the position
    // appended, that last one is stored as NumUnzippedFiles6 and cannot overwrite the count.
    std::vector<std::string> names = {"../../escape.log", "/tmp/absolute.log", "a=b[c];d\".log", "  blank.log  ",
                                      "ctl\x01\t.log", "%41.log", "NumUnzippedFiles", "logs/"};
    auto members = Members(names);
    // The folder entry must stay last: it yields no log, and anywhere else it would shift the list
    // against the names compared by index below.
    members.back().data.clear();  // a folder entry
    std::string archive = logs() + "odd [1];=.zip";
    ASSERT_TRUE(WriteTestArchive(archive, members));
    std::vector<UnpackedLog> list;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), list));
    ASSERT_EQ(list.size(), names.size() - 1);  // the folder entry holds no log
    for (size_t i = 0; i < list.size(); ++i) {
        std::string path = work() + "UNZIP" + std::to_string(i + 1) + ".LOG";
        EXPECT_EQ(list[i].path, kArchiveMemberMarker + path);
        EXPECT_EQ(qvtest::ReadFile(path), members[i].data) << names[i];
        std::string origin, key;
        ASSERT_TRUE(LookupUnpackedOrigin(list[i].path.c_str(), &origin, &key)) << names[i];
        EXPECT_EQ(origin, archive);
        // Decoding has to return the exact name plus position. %41.log shows why the percent sign
        // is encoded as well: left as it is, it would read back as A.log.
        EXPECT_EQ(DecodeZipRegistryName(key), names[i] + std::to_string(i)) << key;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.log"));
    EXPECT_FALSE(std::filesystem::exists(engine.DatfilesFolder() + "escape.log"));

    // Every name reads back as registered: nothing is unpacked twice.
    std::vector<UnpackedLog> again;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), again));
    ASSERT_EQ(again.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again[i].path, list[i].path);
    EXPECT_EQ(qv::ini::Read(registry(), "Main", "NumUnzippedFiles"), std::to_string(list.size()));

    // A registry entry that points outside the work folder is not followed.
    std::string section = EncodeZipRegistryName(archive);
    // Overwrites the entry of member 0 with a path beside the work folder, using the same encoding
    // for section and key as the unpacking does.
    ASSERT_TRUE(qv::ini::Write(registry(), section, EncodeZipRegistryName("../../escape.log") + "0",
                               (dir / "outside.log").c_str()));
    std::vector<UnpackedLog> third;
    ASSERT_TRUE(UnzipLogArchive(profile(), archive.c_str(), third));
    EXPECT_FALSE(std::filesystem::exists(dir / "outside.log"));
    // The work folder must begin right after the marker, so member 0 is again given a path inside
    // it, in spite of the altered entry.
    EXPECT_EQ(third[0].path.find(work()), std::strlen(kArchiveMemberMarker));
}

TEST_F(CompressedLogTest, RegistryNamesRoundTrip) {
    // Bytes that would disturb an INI line become a percent sign and two upper-case hex digits.
    // Blanks are encoded at the ends alone, so "a b" stays readable. The case with a zero byte
    // passes its length of 8, since the string would otherwise end at that byte.
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"access.log", "access.log"},
        {"/var/log/a b.zip", "/var/log/a b.zip"},
        {"a=b", "a%3Db"},
        {"[x];\"y\"", "%5Bx%5D%3B%22y%22"},
        {" lead and trail ", "%20lead and trail%20"},
        {"100%", "100%25"},
        {std::string("nl\nnul\0x", 8), "nl%0Anul%00x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeZipRegistryName(c.text), c.encoded);
        EXPECT_EQ(DecodeZipRegistryName(c.encoded), c.text);
    }
}

TEST_F(CompressedLogTest, MemberInfoAndPartialReads) {
    auto members = Members({"first.log", "second.log"});
    std::string archive = logs() + "a.zip";
    ASSERT_TRUE(WriteTestArchive(archive, members));
    uint32_t packed = 0, size = 0;
    std::string time, name;
    // Positions count from 0, so 1 is the second member, dated 2 March by Members. Outputs the
    // caller doesn't want may be null, and a position past the last member returns 0, as does a
    // missing archive.
    ASSERT_EQ(GetZipMemberInfo(archive.c_str(), 1, &packed, &size, &time, &name), 1);
    EXPECT_EQ(name, "second.log");
    EXPECT_EQ(size, members[1].data.size());
    EXPECT_GT(packed, 0u);
    EXPECT_EQ(time, "2024-03-02 10:20:30");
    EXPECT_EQ(GetZipMemberInfo(archive.c_str(), 0, nullptr, nullptr, nullptr, &name), 1);
    EXPECT_EQ(name, "first.log");
    EXPECT_EQ(GetZipMemberInfo(archive.c_str(), 2, nullptr, nullptr, nullptr, &name), 0);
    EXPECT_EQ(GetZipMemberInfo((logs() + "none.zip").c_str(), 0, nullptr, nullptr, nullptr, nullptr), 0);

    char buffer[16];
    ASSERT_EQ(ReadZipMemberToMemory(archive.c_str(), 1, 100, buffer, sizeof buffer), 1);
    // The buffer gets raw bytes with no terminating zero, so the string is built with an explicit
    // length.
    EXPECT_EQ(std::string(buffer, sizeof buffer), members[1].data.substr(100, sizeof buffer));
    // Two bytes are left at this offset and three are asked for: the read fails instead of
    // returning a short count.
    EXPECT_EQ(ReadZipMemberToMemory(archive.c_str(), 1, members[1].data.size() - 2, buffer, 3), 0);
}

TEST_F(CompressedLogTest, ErrorTextIsNeverReadAsAFormat) {
    qvtest::WriteFile(stringFile(), "5716=%d%n bad %s and %s 100%%\n");
    // Drops the texts held so far, so that the rewritten string file is the one used.
    engine.HostTexts().Clear();
    ReportUnzipError(kZipErrorTextId, "/x/%s%n.zip");
    ASSERT_EQ(g_errors.size(), 1u);
    // The first %s takes the path and the doubled percent sign becomes one; all else stays
    // literal, including the %s and %n inside the path and the second %s of the text.
    EXPECT_EQ(g_errors[0], "Quorvane: %d%n bad /x/%s%n.zip and %s 100%");
}

TEST_F(CompressedLogTest, DeletesFilesAndTheWorkFolder) {
    std::string folder = dir / "del/";
    std::filesystem::create_directories(folder + "sub");
    for (const char* name : {"UNZIP1.LOG", "unzip2.log", "QV_ZIP.INI", "note.txt"}) qvtest::WriteFile(folder + name, "x");
    // Returns -1 when no file matches, and also for a pattern that leads out of the folder.
    EXPECT_EQ(ZAN_DeleteFiles(folder.c_str(), "*.zip"), -1);
    EXPECT_EQ(ZAN_DeleteFiles(folder.c_str(), "../*"), -1);
    // Matching ignores case: the same pattern removes UNZIP1.LOG and unzip2.log.
    EXPECT_EQ(ZAN_DeleteFiles(folder.c_str(), "UNZIP?.LOG"), 0);
    EXPECT_FALSE(qvtest::FileExists(folder + "UNZIP1.LOG"));
    EXPECT_FALSE(qvtest::FileExists(folder + "unzip2.log"));
    EXPECT_TRUE(qvtest::FileExists(folder + "note.txt"));
    std::string noSlash = folder.substr(0, folder.size() - 1);
    // The folder is accepted without its closing slash as well.
    EXPECT_EQ(ZAN_DeleteFiles(noSlash.c_str(), "*.*"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "sub"));  // folders stay
    EXPECT_FALSE(qvtest::FileExists(folder + "note.txt"));
    EXPECT_EQ(ZAN_DeleteFiles((dir / "nowhere/").c_str(), "*.*"), -1);
    EXPECT_EQ(ZAN_DeleteFiles(nullptr, "*.*"), -1);

    // Unpacks a real file first, so that the clean-up has a work folder to remove. It returns 1
    // when it removed one and 0 when there was none.
    std::string gz = logs() + "a.gz";
    ASSERT_TRUE(WriteGzip(gz, "line\n"));
    std::vector<UnpackedLog> list;
    ASSERT_TRUE(GunzipLogFile(profile(), gz.c_str(), list));
    ASSERT_TRUE(std::filesystem::is_directory(work()));
    EXPECT_EQ(ZAN_DeleteTempZIPFiles(profile()), 1);
    EXPECT_FALSE(std::filesystem::exists(work()));
    EXPECT_EQ(ZAN_DeleteTempZIPFiles(profile()), 0);  // nothing left to remove
    // A null profile is answered with 0 by the export itself, before any folder name is formed.
    EXPECT_EQ(ZAN_DeleteTempZIPFiles(nullptr), 0);
}

}  // namespace compressed_log_test
}  // namespace
ZAN_NAMESPACE_END
