#include "platform/ini/Ini.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstring>

#include <thread>

#include "tests/support/TempDir.h"

using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

namespace {

std::string Get(const std::string& file, const char* section, const char* key, const char* def = "",
                uint32_t size = 256) {
    std::vector<char> buffer(size + 1, 'X');
    uint32_t n = GetPrivateProfileString(section, key, def, buffer.data(), size, file.c_str());
    EXPECT_EQ(n, std::strlen(buffer.data()));
    return buffer.data();
}

}  // namespace

TEST(Ini, ReadsValuesCaseInsensitivelyTrimmedAndUnquoted) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file,
              "; comment\n[Defaults]\nKey = x y  \r\nQuoted=\" padded \"\nHalf=\"open\nkey=second\n"
              "[defaults]\nOther=1\n[Empty]\nBlank=\n");
    struct Case { const char* section; const char* key; const char* expected; } cases[] = {
        {"defaults", "KEY", "x y"},        // case-insensitive, blanks trimmed
        {"Defaults", "Quoted", " padded "},  // one pair of quotes removed, inside kept
        {"Defaults", "Half", "\"open"},      // an unpaired quote stays
        {"DEFAULTS", "key", "x y"},          // first occurrence wins
        {"Defaults", "Other", "dflt"},       // a repeated section header is not read
        {"Empty", "Blank", ""},
        {"Missing", "Key", "dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, Get(file, c.section, c.key, "dflt")) << c.key;
}

TEST(Ini, ValueIsCutToBuffer) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[S]\nK=abcdefgh\n");
    EXPECT_EQ("abc", Get(dir / "a.ini", "S", "K", "", 4));
    EXPECT_EQ("de", Get(dir / "a.ini", "S", "none", "de  ", 8)) << "default loses trailing blanks";
}

TEST(Ini, ListsSectionsAndKeysDoubleNulTerminated) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[One]\na=1\nb=2\n[Two]\n");
    char buffer[64];
    uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, (dir / "a.ini").c_str());
    EXPECT_EQ(std::string("One\0Two\0", 8), std::string(buffer, n));
    EXPECT_EQ('\0', buffer[n]);
    n = GetPrivateProfileString("one", nullptr, "", buffer, sizeof buffer, (dir / "a.ini").c_str());
    EXPECT_EQ(std::string("a\0b\0", 4), std::string(buffer, n));
}

// Listing names stays linear in the size of the file: 20,000 sections (and
// as many keys) list at once, repeats in another case left out.
TEST(Ini, ManySectionsAndKeysListWithoutRepeats) {
    TempDir dir;
    std::string text, keys = "[Keys]\n";
    for (int i = 0; i < 20000; ++i) {
        text += "[Section" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
        keys += "k" + std::to_string(i) + "=1\n";
    }
    text += "[SECTION7]\n[section19999]\n" + keys + "K7=2\nK19999=2\n";
    WriteFile(dir / "big.ini", text);
    std::vector<std::string> sections = qv::ini::Sections(dir / "big.ini");
    ASSERT_EQ(sections.size(), 20001u);
    EXPECT_EQ(sections[7], "Section7");
    EXPECT_EQ(sections[19999], "Section19999");
    EXPECT_EQ(sections[20000], "Keys");
    std::vector<std::string> names = qv::ini::Keys(dir / "big.ini", "keys");
    ASSERT_EQ(names.size(), 20000u);
    EXPECT_EQ(names[19999], "k19999");
}

// Reads keep the parsed file only while it stays as it was: a change by
// another writer (even one of the same size, even one within the same tick
// of the file system's clock) or by this process is read at once.
TEST(Ini, ReadsSeeEveryChange) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[S]\nK=one\n");
    struct stat first;
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    EXPECT_EQ(qv::ini::Read(file, "S", "K"), "one");
    // Rewritten in place with the same size and, as within one tick, the
    // same modification time: nothing of its status changed.
    WriteFile(file, "[S]\nK=new\n");
    struct timespec same[2] = {{0, UTIME_OMIT}, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
    EXPECT_EQ(qv::ini::Read(file, "S", "K"), "new");
    WriteFile(file, "[S]\nK=two\n");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};  // another modification time, same size
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(qv::ini::Read(file, "S", "K"), "two");
    ASSERT_TRUE(qv::ini::Write(file, "S", "K", "six"));
    EXPECT_EQ(qv::ini::Read(file, "s", "k"), "six");
    ::unlink(file.c_str());
    EXPECT_EQ(qv::ini::Read(file, "S", "K"), std::nullopt);
}

// Several keys written and deleted in one rewrite, in order.
TEST(Ini, WriteManyAppliesEveryChange) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[Main]\r\nOld=1\r\nKeep=2\r\n");
    ASSERT_TRUE(qv::ini::WriteMany(file, {{"Main", "Old", std::nullopt},
                                          {"Main", "New", "3"},
                                          {"Other", "A", "4"},
                                          {"other", "A", "5"}}));
    EXPECT_EQ(ReadFile(file), "[Main]\r\nKeep=2\r\nNew=3\r\n[Other]\r\nA=5\r\n");
}

TEST(Ini, IntegerReads) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[S]\nn=42\nneg= -7\nhex=0x1F\ntail=12abc\nword=abc\nempty=\n");
    struct Case { const char* key; int expected; } cases[] = {
        {"n", 42}, {"neg", -7}, {"hex", 31}, {"tail", 12}, {"word", 0}, {"empty", 99}, {"missing", 99},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, GetPrivateProfileInt("S", c.key, 99, file.c_str())) << c.key;
    // Beyond long: the limit, never an overflow.
    struct Wide { const char* text; long expected; } wide[] = {
        {"-9223372036854775808", LONG_MIN}, {"-99999999999999999999", LONG_MIN}, {"9223372036854775807", LONG_MAX},
        {"9223372036854775808", LONG_MAX},  {"0x8000000000000000", LONG_MAX},    {"-0xFFFFFFFFFFFFFFFFFF", LONG_MIN},
    };
    for (const auto& w : wide) EXPECT_EQ(w.expected, qv::ini::ParseInt(w.text)) << w.text;
}

TEST(Ini, WriteCreatesFileAndSectionWithCrLf) {
    TempDir dir;
    std::string file = dir / "new.ini";
    ASSERT_TRUE(WritePrivateProfileString("Defaults", "Key", "x y", file.c_str()));
    EXPECT_EQ("[Defaults]\r\nKey=x y\r\n", ReadFile(file));
    EXPECT_EQ("x y", Get(file, "defaults", "key"));
}

TEST(Ini, WriteKeepsEveryOtherLine) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "; top comment\n[A]\nk1=1\n; inner\nk2=2\n\n[B]\nk=b\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "K2", "two", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("A", "k3", "3", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("C", "c", "c", file.c_str()));
    EXPECT_EQ("; top comment\r\n[A]\r\nk1=1\r\n; inner\r\nK2=two\r\nk3=3\r\n\r\n[B]\r\nk=b\r\n[C]\r\nc=c\r\n",
              ReadFile(file));
}

TEST(Ini, NullValueDeletesKeyAndNullKeyDeletesSection) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[A]\nk1=1\nk2=2\n[B]\nk=b\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "k1", nullptr, file.c_str()));
    EXPECT_EQ("[A]\r\nk2=2\r\n[B]\r\nk=b\r\n", ReadFile(file));
    ASSERT_TRUE(WritePrivateProfileString("a", nullptr, nullptr, file.c_str()));
    EXPECT_EQ("[B]\r\nk=b\r\n", ReadFile(file));
}

TEST(Ini, SectionReadAndReplace) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[A]\nx=1\ny = 2\n[B]\n");
    char buffer[64];
    uint32_t n = GetPrivateProfileSection("a", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string("x=1\0y = 2\0", 10), std::string(buffer, n));
    ASSERT_TRUE(WritePrivateProfileSection("A", "l0=a\0l1=b\0", file.c_str()));
    EXPECT_EQ("[A]\r\nl0=a\r\nl1=b\r\n[B]\r\n", ReadFile(file));
}

TEST(Ini, NameDifferingInCaseAndBackslashesFindTheFile) {
    TempDir dir;
    WriteFile(dir / "Module.INI", "[S]\nk=v\n");
    std::string asStored = dir.path() + "module.ini";
    EXPECT_EQ("v", Get(asStored, "S", "k"));
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", asStored.c_str()));
    EXPECT_EQ("[S]\r\nk=w\r\n", ReadFile(dir / "Module.INI")) << "the existing file is rewritten, not a twin";
    EXPECT_FALSE(qvtest::FileExists(asStored));
}

// A file in a folder that takes no new file (the rewrite's temporary file
// cannot be made) answers failure and stays as it was. The write runs in a
// child, as an unprivileged user when the test runs as root (root writes
// into read-only folders).
TEST(Ini, FailedRewriteKeepsOldFile) {
    TempDir dir;
    std::string sub = dir / "ro";
    ::chmod(dir.path().c_str(), 0755);
    ::mkdir(sub.c_str(), 0755);
    WriteFile(sub + "/a.ini", "[S]\nk=v\n");
    ::chmod((sub + "/a.ini").c_str(), 0644);
    ::chmod(sub.c_str(), 0555);
    pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        bool written = WritePrivateProfileString("S", "k", "new", (sub + "/a.ini").c_str());
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(2, WEXITSTATUS(status)) << "the child could not leave root";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a rewrite that could not be made reported success";
    EXPECT_EQ("[S]\nk=v\n", ReadFile(sub + "/a.ini"));
    ::chmod(sub.c_str(), 0755);
}

// A write that stops part way (a full disk, a file-size limit) answers failure
// and leaves the old file whole. The limit is set in a child, so that it holds
// for root too and the test process keeps its own.
TEST(Ini, RewriteStoppedPartWayKeepsOldFile) {
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[S]\nk=v\n");
    pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool written = WritePrivateProfileString("S", "k", "a value longer than the limit", file.c_str());
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a rewrite cut short reported success";
    EXPECT_EQ("[S]\nk=v\n", ReadFile(file));
}

TEST(Ini, ConcurrentWritersLoseNothing) {
    TempDir dir;
    std::string file = dir / "a.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                WritePrivateProfileString("S", ("k" + std::to_string(t) + "_" + std::to_string(i)).c_str(), "v",
                                          file.c_str());
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(100u, qv::ini::Keys(file, "S").size());
}
