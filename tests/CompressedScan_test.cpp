// Compressed logs seen through the host: a profile whose pattern matches a
// ZIP archive, a GZIP log and a self-extracting archive lists the unpacked
// members, reads their records, unpacks nothing the second time, and starts
// over after zip-clean.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini/Ini.h"
#include "platform/zip/ZipTestArchive.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace compressed_scan_test {

using qv::zip::testing::TestMember;
using qv::zip::testing::WriteTestArchive;

// The host prints dates and clock times, and the tests compare them as text with log lines stamped
// +0000. A fixed zone keeps the results independent of the machine.
const std::vector<std::string> kEnv = {"TZ=UTC"};
// Stands before the path of an unpacked member in the scan's file list. A plain log is listed
// without it, so its absence shows that nothing was unpacked.
constexpr const char* kMarker = "<<e.g.ZIP>>";

std::string Lines(const std::string& host, const std::string& tag, int hour, int minute, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[200];
        std::snprintf(line, sizeof line, "%s - - [17/May/2015:%02d:%02d:%02d +0000] \"GET /%s-%d.html HTTP/1.1\" 200 %d\n",
                      host.c_str(), hour, minute, i * 10, tag.c_str(), i, 100 + i);
        text += line;
    }
    return text;
}

bool WriteGzip(const std::string& path, const std::string& data) {
    gzFile file = gzopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = gzwrite(file, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(data.size());
    // The close comes first in the condition so that it runs even after a short write. It also
    // flushes the remaining data, so its failure counts as a failed write.
    return gzclose(file) == Z_OK && ok;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
    // in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Gives each test its own folder tree with an application folder, a data folder and a folder of
// logs. A test puts logs in place, points profile 00000001 at them and then runs the host program,
// judging it by its exit status, its output and what it leaves in the work folder.
class CompressedScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(app() + "qvm_log/datfiles");
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(logs());
    }
    std::string app() const { return dir / "app/"; }
    std::string logs() const { return dir / "logs/"; }
    // The work folder is named after the profile, so all archives the profile matches share it,
    // along with one run of UNZIP numbers and one QV_ZIP.INI.
    std::string work() const { return app() + "qvm_log/datfiles/00000001.ZIP/"; }
    void WriteProfile(const std::string& source) {
        qvtest::WriteFile(app() + "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Archives\r\nIsServerCluster=0\r\n"
                          "ServerName=server0\r\nLogFilePath=" + source + "\r\n");
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        // The options go in behind the command word and before its arguments: "scan 00000001"
        // becomes "scan --app ... --data ... 00000001". `args` must therefore hold at least the
        // command.
        args.insert(args.begin() + 1, {"--app", app(), "--data", dir / "data"});
        return qvtest::RunQuorvane(args, kEnv);
    }

    // a.zip with three members, b.log.gz, and a self-extracting program
    // with one member: 9 + 2 + 1 records.
    void WriteArchives() {
        // Each later log has later times: the members of a.zip at 10:10, 10:20 and 10:30, the GZIP
        // log at 11:00 and the self-extracting one at 12:00. The first and last times and the
        // order of the records follow from this.
        std::vector<TestMember> members(3);
        for (int i = 0; i < 3; ++i) {
            members[i].name = "m" + std::to_string(i + 1) + ".log";
            members[i].data = Lines("192.0.2.1", members[i].name, 10, 10 * (i + 1), 3);
        }
        ASSERT_TRUE(WriteTestArchive(logs() + "a.zip", members));
        ASSERT_TRUE(WriteGzip(logs() + "b.log.gz", Lines("192.0.2.2", "gz", 11, 0, 2)));
        std::vector<TestMember> inner(1);
        inner[0].name = "s.log";
        inner[0].data = Lines("192.0.2.3", "sfx", 12, 0, 1);
        // 2002 bytes that open with the signature of a DOS or Windows program, so the file does
        // not begin like a ZIP archive and the archive has to be found behind them.
        std::string stub = "MZ" + std::string(2000, '\0');
        if (::access("/usr/bin/zip", X_OK) == 0) {
            // The usual way such programs are made: the stub, the archive
            // behind it, and the archive's offsets adjusted by "zip -A".
            ASSERT_TRUE(WriteTestArchive(dir / "s.zip", inner));
            // Plain joining leaves the archive's stored offsets 2002 bytes too small, which is
            // what the zip call then corrects. Without that program the test archive writer is
            // given the stub itself.
            qvtest::WriteFile(logs() + "sfx.exe", stub + qvtest::ReadFile(dir / "s.zip"));
            auto adjusted = qvtest::RunProgram({"/usr/bin/zip", "-q", "-A", logs() + "sfx.exe"});
            ASSERT_EQ(adjusted.status, 0) << adjusted.err;
        } else {
            ASSERT_TRUE(WriteTestArchive(logs() + "sfx.exe", inner, stub));
        }
    }

    qvtest::TempDir dir;
};

TEST_F(CompressedScanTest, ListsUnpackedMembersOnceAndReadsTheirRecords) {
    WriteArchives();
    WriteProfile(logs() + "*");
    auto result = Run({"scan", "00000001"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
    // The numbers run on across the archives: UNZIP1 to UNZIP3 come from a.zip, UNZIP4 from the
    // GZIP log and UNZIP5 from sfx.exe.
    for (int n = 1; n <= 5; ++n)
        EXPECT_NE(result.out.find("file: " + std::string(kMarker) + work() + "UNZIP" + std::to_string(n) + ".LOG ("),
                  std::string::npos)
            << result.out;
    EXPECT_NE(result.out.find("files: 5\nfirst: 2015-05-17 10:10:00 (1431857400)\n"
                              "last: 2015-05-17 12:00:00 (1431864000)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("logs read: 5\n"), std::string::npos) << result.out;
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", "Main", "NumUnzippedFiles"), "5");
    // The INI has a section for each archive, and its keys are the member's name followed by its
    // zero-based index, so the first member s.log is found under "s.log0".
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", logs() + "sfx.exe", "s.log0"), work() + "UNZIP5.LOG");

    // The second scan takes the unpacked files as they are.
    struct stat before;
    ASSERT_EQ(::stat((work() + "UNZIP1.LOG").c_str(), &before), 0);
    result = Run({"scan", "00000001"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("files: 5\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("logs read: 0\n"), std::string::npos) << result.out;
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", "Main", "NumUnzippedFiles"), "5");
    struct stat after;
    ASSERT_EQ(::stat((work() + "UNZIP1.LOG").c_str(), &after), 0);
    // The two checks cover two ways of writing: a file replaced by a new one would normally have
    // another inode, while one overwritten in place keeps its inode but gets a new time.
    EXPECT_EQ(after.st_ino, before.st_ino);  // not written again
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // The records of all members, in time order.
    result = Run({"records", "00000001", "2015-05-17", "2015-05-18"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    // The line break put in front lets the first line of the output match like the others. The 12
    // records are the 9 + 2 + 1 of the archives.
    EXPECT_EQ(Count("\n" + result.out, "\n2015-05-17 "), 12u) << result.out;  // one line per record
    size_t m1 = result.out.find("/m1.log-0.html"), m3 = result.out.find("/m3.log-2.html");
    size_t gz = result.out.find("/gz-1.html"), sfx = result.out.find("/sfx-0.html");
    ASSERT_NE(m1, std::string::npos) << result.out;
    ASSERT_NE(m3, std::string::npos);
    ASSERT_NE(gz, std::string::npos);
    ASSERT_NE(sfx, std::string::npos);
    EXPECT_LT(m1, m3);
    EXPECT_LT(m3, gz);
    EXPECT_LT(gz, sfx);

    // zip-clean removes the work folder; the next scan unpacks afresh.
    result = Run({"zip-clean", "00000001.wlp"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "removed " + work() + "\n");
    EXPECT_FALSE(std::filesystem::exists(work()));
    // The first clean was given the name with its extension and this one without, and both mean
    // the same folder. Having nothing to remove is reported but is still a success.
    result = Run({"zip-clean", "00000001"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "no work folder " + work() + "\n");
    result = Run({"scan", "00000001"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("files: 5\n"), std::string::npos) << result.out;
    // The count starts over with the folder: the same five logs end at UNZIP5 again.
    EXPECT_TRUE(std::filesystem::exists(work() + "UNZIP5.LOG"));
}

// An archive of 300 small members scans in time linear in its members,
// unpacked or cached: every member is listed, registered and read once, and
// the second scan reads none.
TEST_F(CompressedScanTest, ArchiveOfManyMembersScansOnceEach) {
    constexpr int kMembers = 300;
    std::vector<TestMember> members(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        members[i].name = "m" + std::to_string(i) + ".log";
        // One record a minute from 10:00, so the hour moves on every 60 members: member 299 gets
        // hour 10 + 4 and minute 59, the 14:59:00 expected as the last time.
        members[i].data = Lines("192.0.2.1", members[i].name, 10 + i / 60, i % 60, 1);
    }
    ASSERT_TRUE(WriteTestArchive(logs() + "many.zip", members));
    WriteProfile(logs() + "many.zip");
    // Two identical scans that differ only in how many logs they read: the first reads each
    // member, the second takes the stored results and must still list all 300 with the same times.
    for (const char* read : {"logs read: 300\n", "logs read: 0\n"}) {
        auto result = Run({"scan", "00000001"});
        ASSERT_EQ(result.status, 0) << result.err << result.out;
        EXPECT_NE(result.out.find("files: 300\nfirst: 2015-05-17 10:00:00 (1431856800)\n"
                                  "last: 2015-05-17 14:59:00 (1431874740)\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(read), std::string::npos) << result.out;
    }
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", "Main", "NumUnzippedFiles"), "300");
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", logs() + "many.zip", "NumUnzippedFiles"), "300");
    // Index and file number differ by one: the member at index 299 is the 300th file unpacked. The
    // entry checked next goes the other way, from the unpacked file back to its archive.
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", logs() + "many.zip", "m299.log299"), work() + "UNZIP300.LOG");
    EXPECT_EQ(qv::ini::Read(work() + "QV_ZIP.INI", "Main", work() + "UNZIP300.LOG"), logs() + "many.zip");
}

// An archive whose central directory ends further back than the last 256
// bytes (a long comment) is still an archive: its members are the logs.
TEST_F(CompressedScanTest, ArchiveWithALongCommentIsUnpacked) {
    std::vector<TestMember> members(1);
    members[0].name = "m.log";
    members[0].data = Lines("192.0.2.1", "m", 10, 0, 3);
    // The record that ends a ZIP file takes 22 bytes plus its comment, so with 300 characters it
    // starts 322 bytes before the end, out of reach of a search through the last 256.
    ASSERT_TRUE(WriteTestArchive(logs() + "c.zip", members, {}, std::string(300, 'c')));
    WriteProfile(logs() + "c.zip");
    auto result = Run({"scan", "00000001"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("file: " + std::string(kMarker) + work() + "UNZIP1.LOG ("), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("first: 2015-05-17 10:00:00"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("result: 0 (log times found)\n"), std::string::npos) << result.out;
}

// The scan's result and the exit status say that a log could not be read,
// beside a readable log and alone.
TEST_F(CompressedScanTest, DamagedGzipGivesItsErrorAndNoEntry) {
    qvtest::WriteFile(logs() + "a.log", Lines("192.0.2.9", "plain", 9, 0, 2));
    ASSERT_TRUE(WriteGzip(logs() + "whole.gz", Lines("192.0.2.2", "gz", 11, 0, 400)));
    // The whole file is read and removed before the scan, because the pattern "*" would otherwise
    // match it too. Half of its bytes leave a valid GZIP header over data that breaks off, so the
    // error comes only while unpacking.
    std::string bytes = qvtest::ReadFile(logs() + "whole.gz");
    std::filesystem::remove(logs() + "whole.gz");
    qvtest::WriteFile(logs() + "bad.log.gz", bytes.substr(0, bytes.size() / 2));
    WriteProfile(logs() + "*");
    auto result = Run({"scan", "00000001"});
    // One unreadable log is enough for exit status 1, even though a.log is still listed and its
    // times are found.
    EXPECT_EQ(result.status, 1) << result.err << result.out;
    EXPECT_NE(result.err.find("Cannot unpack the GZIP file " + logs() + "bad.log.gz."), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("files: 1\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("file: " + logs() + "a.log ("), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("result: 16 (a log could not be read)\nproblem file: " + logs() + "bad.log.gz\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find(kMarker), std::string::npos) << result.out;
    for (const auto& entry : std::filesystem::directory_iterator(work()))
        EXPECT_EQ(entry.path().filename().string(), "QV_ZIP.INI");  // no partial copy

    // A FIFO matched by the pattern is no log either, and is never opened.
    std::filesystem::remove(logs() + "bad.log.gz");
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here, so
    // a scan that opened it would hang instead of failing.
    ASSERT_EQ(::mkfifo((logs() + "pipe.log").c_str(), 0600), 0);
    result = Run({"scan", "00000001"});
    EXPECT_EQ(result.status, 1) << result.err << result.out;
    EXPECT_NE(result.out.find("result: 16 (a log could not be read)\nproblem file: " + logs() + "pipe.log\n"),
              std::string::npos)
        << result.out;
    std::filesystem::remove(logs() + "pipe.log");

    qvtest::WriteFile(logs() + "bad.log.gz", bytes.substr(0, bytes.size() / 2));
    WriteProfile(logs() + "bad.log.gz");
    result = Run({"scan", "00000001"});
    EXPECT_EQ(result.status, 1) << result.err << result.out;
    EXPECT_NE(result.out.find("files: 0\n"), std::string::npos) << result.out;
    // The result is a sum of flags: 16 for a log that could not be read, as before, and 8 more
    // because no readable log is left to give any times.
    EXPECT_NE(result.out.find("result: 24 (no log times) (a log could not be read)\n"), std::string::npos)
        << result.out;
}

}  // namespace compressed_scan_test
}  // namespace
