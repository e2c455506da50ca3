/*
 * Checks how qvConfig loads, changes and rewrites ini files. A typical test writes a small file,
 * loads it, changes a key, saves and compares the whole saved file with an expected text. That
 * works because the fixture fixes the time zone and the stamp time, which makes the stamp line
 * that closes a rewritten file a constant. The stamp time and the rename hook are static state of
 * qvConfig, so the fixture puts both back after each test. Tests that save open the file with
 * kReadWrite first, because changes to an object opened with kRead cannot be saved.
 */
#include "foundation/qvConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/qvSyncLock.h"
#include "tests/support/TempDir.h"

using zan::qvConfig;
using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

namespace {
namespace qv_config_test {

constexpr int64_t kStampTime = 945968709;  // 1999-12-23 17:05:09 UTC
// Must agree with kStampTime read as UTC; if one changes, the other has to follow. It carries its
// own CR LF, so it is appended after Crlf() and not passed through it.
const std::string kStamp = "# Edited by Quorvane: December 23, 1999 - 17:05:09\r\n";

// The text with every LF turned into CR LF, as a save writes lines.
std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        // A CR already in the input is kept, so CR LF would come out as CR CR LF; pass text with
        // bare LF only.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // The iteration order is unspecified, so compare the result directly only when a single entry
    // is expected, as the tests here do.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class qvConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // StampLine formats local time, so without a fixed zone kStamp would match only on
        // machines running in UTC. tzset() makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        qvConfig::SetStampTime(kStampTime);
    }
    void TearDown() override {
        // Runs even when a test stopped at a failed ASSERT, so a failing rename hook or a fixed
        // stamp time cannot leak into the next test of the process.
        qvConfig::SetStampTime(0);
        qvConfig::SetRenameForTesting(nullptr);
    }
    // Writes the file and returns its path.
    std::string File(const std::string& text) {
        WriteFile(path_, text);
        return path_;
    }

    // Must stay declared before path_, whose initializer uses it; members are initialized in
    // declaration order.
    TempDir dir_;
    std::string path_ = dir_ / "Default.ini";
};

TEST_F(qvConfigTest, FindsSectionsAndKeysWithoutRegardToCase) {
    qvConfig config;
    // The first lines end in CR LF and the last ones in bare LF; a load takes both in one file.
    ASSERT_EQ(1, config.Load(File("[Main]\r\nCount = 3\r\n[Other]\nName = x\n").c_str(), qvConfig::kRead));
    EXPECT_EQ(3, config.GetInt("count", 0, "MAIN"));
    EXPECT_STREQ("x", config.GetString("NAME", "none", "other"));
    EXPECT_EQ("x", config.GetString(std::string("name"), std::string("none"), "OTHER"));
    EXPECT_EQ(nullptr, config.GetString("Name", nullptr, "Main")) << "a missing key gives the default pointer";
    // After a load the current section is the default one; selecting makes
    // the empty section argument name another.
    EXPECT_EQ("defaults", config.GetCurrentSection());
    // Count exists in Main only, and the lookup without a section goes to "defaults", so the
    // fallback -1 comes back.
    EXPECT_EQ(-1, config.GetInt("count", -1));
    // The 0 asks not to create the section, so a missing one is reported as 0; with 1 it would be
    // created.
    EXPECT_EQ(0, config.SelectSection("missing", 0));
    EXPECT_EQ(1, config.SelectSection("main", 0));
    EXPECT_EQ("Main", config.GetCurrentSection()) << "a name keeps the case it was first inserted with";
    EXPECT_EQ(3, config.GetInt("COUNT", 0));
    EXPECT_EQ(0, config.IsDirty()) << "reading and selecting change nothing";
}

// Names that share long beginnings, differ in case or end inside an
// eight-byte block order as a byte-by-byte folded comparison does, and a
// file of such names loads with every key in its own section.
TEST(qvConfigNameOrder, LongSharedBeginningsOrderAsFoldedBytes) {
    // The reference order: only A to Z are folded, to lower case, and bytes compare as unsigned.
    // Bytes from 0x80 up therefore sort after ASCII, and the two UTF-8 spellings of an accented e
    // stay different names.
    auto folded = [](std::string_view a, std::string_view b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
            if (x != y) return x < y;
        }
        // With no difference in the shared length the shorter name comes first; equal lengths give
        // false, so names differing only in case are equivalent.
        return a.size() < b.size();
    };
    // The lengths sit around block edges: "ABCDEFGH" has 8 bytes, "ProductProfile12" 16 and
    // "ABCDEFGHIJKLMNOPq" 17. '[' and '_' lie between 'Z' and 'a', so folding to upper case would
    // order them differently: '_' must come before 'e', though it is above 'E'. "z\x7f" before
    // "Z\x80" would turn round if bytes were compared as signed.
    const std::vector<std::string> names = {
        "",        "a",        "ProductProfile",   "productprofile",   "ProductProfile1",  "PRODUCTPROFILE1",
        "ProductProfile12", "ProductProfile2", "ProductProfilE2", "ProductProfile_", "Productprofile12x",
        "ABCDEFGH", "abcdefgh", "ABCDEFGHI", "abcdefgH[", "ABCDEFGHIJKLMNOPq", "abcdefghijklmnopQ",
        "abcdefghijklmnop", "Level0Rank", "Level0RankZ", "Level10Rank", "caf\xc3\xa9", "CAF\xc3\x89",
        "Z\x80", "z\x7f",
    };
    const zan::qvConfigNameLess less;
    // Each pair is tried in both orders and each name against itself, where the answer must be
    // false.
    for (const std::string& a : names)
        for (const std::string& b : names) EXPECT_EQ(folded(a, b), less(a, b)) << "\"" << a << "\" < \"" << b << "\"";

    TempDir dir;
    std::string path = dir / "Names.ini";
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "[ProductProfile" + std::to_string(i) + "]\n";
        // i * 100 + level is unique per section and key because level stays below 100: section 7,
        // level 3 holds 703. A key that landed in the wrong section would show a wrong number.
        // Levels 10 and 11 also share their beginning with level 1.
        for (int level = 0; level < 12; ++level) text += "Level" + std::to_string(level) + "Rank = " + std::to_string(i * 100 + level) + "\n";
        // Repeats Level0Rank in another case. If this one won, section 7 would read 0 instead of
        // 700, since text without digits reads as 0.
        text += "level0rank = repeated\n";
    }
    WriteFile(path, text);
    qvConfig config;
    ASSERT_EQ(1, config.Load(path.c_str(), qvConfig::kRead));
    for (int i = 0; i < 12; ++i)
        for (int level = 0; level < 12; ++level)
            EXPECT_EQ(i * 100 + level, config.GetInt("LEVEL" + std::to_string(level) + "RANK", -1,
                                                     "productprofile" + std::to_string(i)));
    EXPECT_EQ(13u, config.sections().size()) << "twelve profiles and the default section";
    EXPECT_EQ(12u, config.sections().find("ProductProfile7")->second.size()) << "the first of two spellings wins";
}

TEST_F(qvConfigTest, KeyLinesLoadByTheirRules) {
    qvConfig config;
    // Each line exercises one loading rule; the table below pairs each key with the value that
    // must result.
    ASSERT_EQ(1, config.Load(File("[S]\n"
                                  "Empty=\n"
                                  "Quoted = \"My Site\" old\n"
                                  "  Spaced  =  a b  \n"
                                  "Equals = a=b = c\n"
                                  "==Lead = x\n"
                                  "NoEquals\n"
                                  "Half = \"open\n"
                                  "Dup = first\n"
                                  "DUP = second\n"
                                  "\t; Comment = no\n")
                                 .c_str(),
                             qvConfig::kRead));
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"Empty", "(default)"},    // a key with an empty value is not loaded
        {"Quoted", "My Site"},     // first quote removed, cut at the last one
        {"Spaced", "a b"},         // blanks around key and value dropped
        {"Equals", "a=b = c"},     // later '=' belong to the value
        {"Lead", "x"},             // leading '=' are skipped
        {"NoEquals", "(default)"},
        {"Half", "open"},          // a lone leading quote is dropped
        {"dup", "first"},          // the first occurrence wins
        {"; Comment", "(default)"},
    };
    // "(default)" appears in no value of the file, so getting it back proves that the key was not
    // loaded. The section is asked for as "s" although the file spells it "S".
    for (const auto& c : cases) EXPECT_STREQ(c.expected, config.GetString(c.key, "(default)", "s")) << c.key;
}

TEST_F(qvConfigTest, KeysBeforeFirstSectionBelongToDefaultSection) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("; top\na = 1\n\n[S]\nb = 2\n").c_str(), qvConfig::kReadWrite));
    EXPECT_STREQ("1", config.GetString("a", "", "defaults"));
    // An empty section name in a getter means the current section, which is "defaults" after a
    // load.
    EXPECT_STREQ("1", config.GetString("a", "", ""));
    // z is new and b exists already: b is replaced on its own line, while z needs a place to be
    // put.
    config.SetString("z", "26", "defaults");
    config.SetInt("b", 3, "S");
    ASSERT_EQ(1, config.Save(0));
    // New keys of the default section go before the first section line.
    EXPECT_EQ(Crlf("; top\na = 1\n\nz = 26\n[S]\nb = 3\n") + kStamp, ReadFile(path_));
}

// A key whose name begins as a section line or a comment does (held behind a
// leading '=') is saved so that it and the keys after it read back alike.
TEST_F(qvConfigTest, KeysNamedLikeSectionsOrCommentsReadBackAfterASave) {
    qvConfig config;
    // Loading skips the leading '=', so the first key is named "]odd". Written back without the
    // '=', "[open" would look like a section line and ";semi" like a comment.
    ASSERT_EQ(1, config.Load(File("=]odd = 1\n=[open = 2\n=#hash = 3\n=;semi = 4\n=/slash = 5\nModTime = 6\n"
                                  "[S]\nb = 7\n")
                                 .c_str(),
                             qvConfig::kReadWrite));
    // One real change is needed, because an unchanged object would leave the file as it is and the
    // writer would not be tested.
    config.SetInt("b", 8, "S");
    ASSERT_EQ(1, config.Save(0));
    EXPECT_EQ(Crlf("=]odd = 1\n=[open = 2\n=#hash = 3\n=;semi = 4\n=/slash = 5\nModTime = 6\n[S]\nb = 8\n") + kStamp,
              ReadFile(path_));
    qvConfig again;
    ASSERT_EQ(1, again.Load(path_.c_str(), qvConfig::kRead));
    const char* names[] = {"]odd", "[open", "#hash", ";semi", "/slash", "ModTime"};
    // The names stand in file order, so entry i must hold the value i + 1. ModTime, an ordinary
    // key after the odd ones, shows that the reader was still in the default section there.
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_STREQ(std::to_string(i + 1).c_str(), again.GetString(names[i], "", "defaults")) << names[i];
    EXPECT_STREQ("8", again.GetString("b", "", "S"));
}

TEST_F(qvConfigTest, RepeatedSectionLoadsAsOneAndSavesInItsFirstPlace) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("[S]\n"
                                  "a = 1\n"
                                  "; between\n"
                                  "[T]\n"
                                  "x = 9\n"
                                  "[s]\n"
                                  "; second part\n"
                                  "c = 3\n"
                                  "a = 100\n")
                                 .c_str(),
                             qvConfig::kReadWrite));
    EXPECT_EQ(1, config.GetInt("a", 0, "S")) << "the first value of a repeated key wins";
    EXPECT_EQ(3, config.GetInt("c", 0, "S")) << "both parts load into one section";
    // Only the line "a = 1" can take the new value: the later "a = 100" lost at load time and is
    // dropped by the save.
    config.SetInt("a", 2, "S");
    ASSERT_EQ(1, config.Save(0));
    // The first part keeps its place and gains the keys only the second part
    // had; the second section line and its keys go, its comment stays.
    EXPECT_EQ(Crlf("[S]\na = 2\n; between\nc = 3\n[T]\nx = 9\n; second part\n") + kStamp, ReadFile(path_));
}

TEST_F(qvConfigTest, WriterKeepsCommentsAndPlacesAndDropsWhatItDidNotStore) {
    File("# settings\n"
         "\n"
         "[S]\n"
         "   ; about A   \n"
         "A = old\n"
         "B = 2\n"
         "  \n"
         "[T]\n"
         "; about T\n"
         "C = 3\n"
         "# Edited by Quorvane: January 01, 1999 - 00:00:00\n");
    qvConfig config;
    // Unlike Load, OpenFile takes in no keys. The object therefore knows nothing of B, C or
    // section T, and the save drops them while it keeps comments and blank lines.
    ASSERT_NE(nullptr, config.OpenFile(path_.c_str(), qvConfig::kReadWrite));
    config.SetString("A", "new", "S");
    config.SetString("Z", "26", "S");
    // Section U is not in the file, so it is written after the existing text and just before the
    // stamp.
    config.SetString("k", "v", "U");
    ASSERT_EQ(1, config.Close(1));
    // The comment keeps its indent but loses its trailing blanks, and the blank line keeps its two
    // spaces. Z goes to the end of S, before the place where the [T] line stood, so the comment
    // about T now follows it. The old stamp is replaced, not kept as a comment.
    EXPECT_EQ(Crlf("# settings\n"
                   "\n"
                   "[S]\n"
                   "   ; about A\n"
                   "A = new\n"
                   "  \n"
                   "Z = 26\n"
                   "; about T\n"
                   "[U]\n"
                   "k = v\n") +
                  kStamp,
              ReadFile(path_));
    EXPECT_EQ(0, config.IsDirty());
    EXPECT_EQ("U", config.GetCurrentSection()) << "the last section the save wrote is current";
}

TEST_F(qvConfigTest, UnchangedSaveWritesNothingAndSavesKeepOneStamp) {
    const std::string original = "; c\n[S]\nk = 1\n";
    qvConfig config;
    ASSERT_EQ(1, config.Load(File(original).c_str(), qvConfig::kReadWrite));
    EXPECT_EQ(1, config.Save(0));
    // The line ends matter here: a rewrite would have turned each LF into CR LF and added a stamp.
    EXPECT_EQ(original, ReadFile(path_)) << "an unchanged object writes nothing";

    config.SetInt("k", 2, "S");
    ASSERT_EQ(1, config.Save(0));
    config.SetInt("k", 3, "S");
    ASSERT_EQ(1, config.Save(0));
    // Nothing changed since the save before, so this one succeeds without writing. Each of the two
    // real saves replaced the previous stamp, hence the count of one.
    ASSERT_EQ(1, config.Save(0));
    std::string saved = ReadFile(path_);
    EXPECT_EQ(Crlf("; c\n[S]\nk = 3\n") + kStamp, saved);
    EXPECT_EQ(1u, Count(saved, "# Edited by Quorvane"));
}

TEST_F(qvConfigTest, SaveOfReadOnlyObjectFailsAndStaysChanged) {
    const std::string original = "[S]\nk = 1\n";
    qvConfig config;
    ASSERT_EQ(1, config.Load(File(original).c_str(), qvConfig::kRead));
    // Setters work on a read-only object; the mode matters only when the changes are to be saved.
    config.SetInt("k", 2, "S");
    EXPECT_EQ(0, config.Save(0));
    EXPECT_EQ(1, config.IsDirty());
    EXPECT_EQ(0, config.Close(1)) << "a failed save is reported by Close too";
    EXPECT_EQ(original, ReadFile(path_));
}

TEST_F(qvConfigTest, FailedRenameKeepsOldFileAndTheChanges) {
    const std::string original = "; keep me\n[S]\nk = 1\n";
    qvConfig config;
    ASSERT_EQ(1, config.Load(File(original).c_str(), qvConfig::kReadWrite));
    config.SetInt("k", 2, "S");

    // Stands in for a rename across file systems, which fails with EXDEV. The lambda must capture
    // nothing, since a capturing one does not convert to a plain function pointer.
    qvConfig::SetRenameForTesting([](const char*, const char*) {
        errno = EXDEV;
        return -1;
    });
    const char* sink = std::getenv("QUORVANE_TRACE");
    // Copied because the setenv() below may invalidate the pointer from getenv(). After that, sink
    // only tells whether the variable was set.
    std::string previousSink = sink ? sink : "";
    setenv("QUORVANE_TRACE", "stderr", 1);  // failures go to the trace
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, config.Save(0));
    std::string errors = testing::internal::GetCapturedStderr();
    if (sink)
        setenv("QUORVANE_TRACE", previousSink.c_str(), 1);
    else
        unsetenv("QUORVANE_TRACE");
    EXPECT_NE(std::string::npos, errors.find("qvConfig: rename(")) << errors;
    EXPECT_EQ(original, ReadFile(path_)) << "the old file must survive a failed rename";
    // The new text goes to a temporary file that is then renamed over the old one, so a failed
    // save has to remove it again.
    EXPECT_EQ(std::vector<std::string>{"Default.ini"}, FolderEntries(dir_.path())) << "temporary file left";
    EXPECT_EQ(1, config.IsDirty());

    qvConfig::SetRenameForTesting(nullptr);
    ASSERT_EQ(1, config.Save(0)) << "the changes are still there to save";
    EXPECT_EQ(Crlf("; keep me\n[S]\nk = 2\n") + kStamp, ReadFile(path_));
    EXPECT_EQ(std::vector<std::string>{"Default.ini"}, FolderEntries(dir_.path()));
}

TEST_F(qvConfigTest, FolderGoneBeforeSaveFailsAndKeepsChanges) {
    std::string folder = dir_ / "sub/";
    std::filesystem::create_directory(folder);
    qvConfig config;
    // The file does not exist yet. Opening it for writing creates it, but its folder has to be
    // there already.
    ASSERT_EQ(1, config.Load((folder + "c.ini").c_str(), qvConfig::kReadWrite)) << "mode 2 creates the file";
    config.SetInt("k", 1, "S");
    std::filesystem::remove_all(folder);
    // Keeps the expected failure messages out of the test output; the captured text is discarded
    // on purpose.
    testing::internal::CaptureStderr();
    // The 1 asks for the object to be cleared after saving, which must not happen when the save
    // fails, or the changes would be lost.
    EXPECT_EQ(0, config.Save(1));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, config.IsDirty());
    EXPECT_EQ(1, config.GetInt("k", 0, "S")) << "a failed save does not clear";
}

TEST_F(qvConfigTest, FileDeletedBeforeSaveIsWrittenFromMemory) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("; gone\n[S]\nk = 1\nj = 2\n").c_str(), qvConfig::kReadWrite));
    config.SetInt("k", 5, "S");
    std::filesystem::remove(path_);
    ASSERT_EQ(1, config.Save(0));
    // Comments live only in the file, so "; gone" is lost with it. The keys come out in name
    // order, j before k, not in their old order.
    EXPECT_EQ(Crlf("[S]\nj = 2\nk = 5\n") + kStamp, ReadFile(path_));
}

TEST_F(qvConfigTest, EmptyValueIsWrittenButNotLoadedAgain) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("[S]\nKey = 1\n").c_str(), qvConfig::kReadWrite));
    config.SetString("Key", "", "S");
    ASSERT_EQ(1, config.Save(0));
    // The line stays in the file with nothing after "= ", and a later load skips it, so the key
    // then reads as missing.
    EXPECT_EQ(Crlf("[S]\nKey = \n") + kStamp, ReadFile(path_));
    qvConfig again;
    ASSERT_EQ(1, again.Load(path_.c_str(), qvConfig::kRead));
    EXPECT_STREQ("(none)", again.GetString("Key", "(none)", "S"));
}

TEST_F(qvConfigTest, ValuesComeBackAsStoredAndLineBreaksCannotAddLines) {
    struct Case {
        const char* value;
        const char* reloaded;
    } cases[] = {
        {"plain value", "plain value"},
        {"  padded  ", "  padded  "},
        {"\"quoted\" tail", "\"quoted\" tail"},
        {"\"", "\""},
        {"two\r\n[Evil]\nx = 1", "two  [Evil] x = 1"},
    };
    qvConfig config;
    for (size_t i = 0; i < std::size(cases); ++i)
        config.SetString("k" + std::to_string(i), cases[i].value, "S");
    config.SetString("key\nInjected = 1", "v", "S");
    // Opened after the setters on purpose: OpenFile keeps what the object holds, and the file it
    // creates receives the keys when Close(1) saves.
    ASSERT_NE(nullptr, config.OpenFile(path_.c_str(), qvConfig::kReadWrite));
    ASSERT_EQ(1, config.Close(1));

    qvConfig again;
    ASSERT_EQ(1, again.Load(path_.c_str(), qvConfig::kRead));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_STREQ(cases[i].reloaded, again.GetString(("k" + std::to_string(i)).c_str(), "", "S")) << i;
    EXPECT_EQ(0, again.SelectSection("Evil", 0)) << "a value's line break made a section";
    EXPECT_STREQ("", again.GetString("Injected", "", "S")) << "a key's line break made a key";
    EXPECT_EQ(std::string::npos, ReadFile(path_).find("plain value\""))
        << "values that load back unchanged are written bare";
}

TEST_F(qvConfigTest, LongLinesSurviveLoadAndSaveWhole) {
    // Two characters and 4998 more give a line of 5000, longer than a small fixed line buffer
    // would hold.
    const std::string comment = "; " + std::string(4998, 'c');
    const std::string value(5000, 'v');
    qvConfig config;
    ASSERT_EQ(1, config.Load(File(comment + "\n[S]\nLong = " + value + "=tail\nk = 1\n").c_str(),
                             qvConfig::kReadWrite));
    EXPECT_EQ(value + "=tail", config.GetString("Long", std::string(), "S"));
    // S must hold exactly Long and k. Were the line read in pieces, the piece ending in "=tail"
    // would parse as a third key.
    EXPECT_EQ(2u, config.sections().at("s").size()) << "the end of a long line became a key of its own";
    config.SetInt("k", 2, "S");
    ASSERT_EQ(1, config.Save(0));
    EXPECT_EQ(Crlf(comment + "\n[S]\nLong = " + value + "=tail\nk = 2\n") + kStamp, ReadFile(path_));
}

TEST_F(qvConfigTest, SectionLineWithoutNameIsKeptAndSelectsNothing) {
    qvConfig config;
    // Neither "[]" nor "[  ]" names a section, so S stays current and a = 1 belongs to it.
    ASSERT_EQ(1, config.Load(File("[S]\n[]\n[  ]\na = 1\n").c_str(), qvConfig::kReadWrite));
    EXPECT_EQ(1, config.GetInt("a", 0, "S"));
    config.SetInt("a", 2, "S");
    ASSERT_EQ(1, config.Save(0));
    EXPECT_EQ(Crlf("[S]\n[]\n[  ]\na = 2\n") + kStamp, ReadFile(path_));
}

TEST_F(qvConfigTest, RemovedKeysAndSectionsDisappearOnSave) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("[S]\na = 1\nb = 2\n; T\n[T]\nc = 3\n").c_str(), qvConfig::kReadWrite));
    // Both names differ in case from the file, so removal must find them the way the getters do.
    config.RemoveKey("s", "A");
    EXPECT_EQ(1, config.IsDirty());
    config.RemoveSection("t");
    config.RemoveKey("", "b");  // the empty name is a section called "", not the current one
    ASSERT_EQ(1, config.Save(0));
    // "; T" stands above the [T] line and so survives as text of S; the [T] line and its key go.
    EXPECT_EQ(Crlf("[S]\nb = 2\n; T\n") + kStamp, ReadFile(path_));
}

TEST_F(qvConfigTest, GetBoolKnowsTrueFalseOneAndZero) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("[S]\na = TRUE\nb = 0\nc = yes\nd = False\ne = 1\n").c_str(), qvConfig::kRead));
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"a", 1}, {"b", 0}, {"c", 7}, {"d", 0}, {"e", 1}, {"missing", 7}};
    // The default 7 differs from both 0 and 1, so it shows which texts are not recognized: "yes"
    // gives the default just as a missing key does.
    for (const auto& c : cases) EXPECT_EQ(c.expected, config.GetBool(c.key, 7, "S")) << c.key;
    config.SetBool("f", 1, "S");
    config.SetBool("g", 0, "S");
    EXPECT_STREQ("True", config.GetString("f", "", "S"));
    EXPECT_STREQ("False", config.GetString("g", "", "S"));
}

TEST_F(qvConfigTest, NumbersAreReadAndWrittenInTheCLocale) {
    qvConfig config;
    ASSERT_EQ(1, config.Load(File("[S]\ni1 = 42abc\ni2 = abc\ni3 = -7\ni4 = 99999999999\n"
                                  "d1 = 2.25xyz\nd2 = -0.5\nd3 = none\n")
                                 .c_str(),
                             qvConfig::kRead));
    // Digits are read up to the first other character, so "42abc" gives 42. A key that exists but
    // holds no number gives 0, not the default, which is for missing keys only.
    EXPECT_EQ(42, config.GetInt("i1", -1, "S"));
    EXPECT_EQ(0, config.GetInt("i2", -1, "S"));
    EXPECT_EQ(-7, config.GetInt("i3", -1, "S"));
    // 99999999999 does not fit an int and is held at INT_MAX instead of wrapping round.
    EXPECT_EQ(INT_MAX, config.GetInt("i4", -1, "S"));
    EXPECT_EQ(-1, config.GetInt("missing", -1, "S"));
    EXPECT_DOUBLE_EQ(2.25, config.GetDouble("d1", -1, "S"));
    EXPECT_DOUBLE_EQ(-0.5, config.GetDouble("d2", -1, "S"));
    EXPECT_DOUBLE_EQ(0, config.GetDouble("d3", -1, "S"));
    config.SetDouble("d", 1.5, "S");
    // Six decimals are written whatever the size, so 1e20 takes 21 digits, a point and 6 decimals,
    // 28 characters in all.
    config.SetDouble("big", 1e20, "S");
    config.SetInt("n", -12, "S");
    EXPECT_STREQ("1.500000", config.GetString("d", "", "S"));
    EXPECT_STREQ("100000000000000000000.000000", config.GetString("big", "", "S")) << "not cut at 23 characters";
    EXPECT_STREQ("-12", config.GetString("n", "", "S"));
}

TEST_F(qvConfigTest, EntryCountAndChangedFlag) {
    qvConfig config;
    EXPECT_EQ(1, config.GetEntryCount()) << "a new object has its default section";
    EXPECT_EQ(0, config.IsDirty());
    EXPECT_EQ(1, config.SelectSection("New", 1));
    EXPECT_EQ(2, config.GetEntryCount());
    EXPECT_EQ(0, config.IsDirty()) << "creating a section by selecting it is no change";
    // No section is given, so both values go to New, which the selection above made current.
    config.SetInt("a", 1);
    config.SetInt("a", 2);
    EXPECT_EQ(4, config.GetEntryCount()) << "every setter call counts";
    EXPECT_EQ(2, config.GetInt("a", 0, "new"));
    config.Clear();
    // Clear() removes even the default section, leaving 0 entries where a new object has 1; the
    // default section's name is kept.
    EXPECT_EQ(0, config.GetEntryCount());
    EXPECT_EQ(0, config.IsDirty());
    EXPECT_EQ("", config.GetCurrentSection());
    EXPECT_EQ("defaults", config.GetDefaultSection());
}

TEST_F(qvConfigTest, MissingFileIsNotCreatedByReadersAndKeepsContents) {
    qvConfig config;
    config.SetInt("k", 1, "S");
    std::string missing = dir_ / "none.ini";
    EXPECT_EQ(nullptr, config.OpenFile(missing.c_str(), qvConfig::kRead));
    EXPECT_EQ(0, config.Load(missing.c_str(), qvConfig::kRead));
    EXPECT_EQ(1, config.GetInt("k", 0, "S")) << "a failed load keeps the contents";
    EXPECT_FALSE(qvtest::FileExists(missing));
    // Even kReadWrite creates only the file, never the folders that lead to it.
    EXPECT_EQ(0, config.Load((dir_ / "no/such/folder.ini").c_str(), qvConfig::kReadWrite));
}

TEST_F(qvConfigTest, BackslashPathsAndCaseVariantsFindTheFile) {
    File("[S]\nk = 1\n");
    // Wrong case and, after the loop, wrong separators. The load must still end up at Default.ini.
    std::string spelled = dir_.path() + "DEFAULT.INI";
    for (char& c : spelled)
        if (c == '/') c = '\\';
    qvConfig config;
    ASSERT_EQ(1, config.Load(spelled.c_str(), qvConfig::kReadWrite));
    EXPECT_EQ(1, config.GetInt("k", 0, "S"));
    config.SetInt("k", 2, "S");
    ASSERT_EQ(1, config.Save(0));
    EXPECT_EQ(Crlf("[S]\nk = 2\n") + kStamp, ReadFile(path_));
    // The save must write to the file that was found; writing to the path as spelled would leave a
    // second file on a case-sensitive file system.
    EXPECT_EQ(std::vector<std::string>{"Default.ini"}, FolderEntries(dir_.path()));
}

TEST_F(qvConfigTest, AllObjectsShareOneReentrantLock) {
    qvConfig mine;
    qvConfig other;
    ASSERT_NE(nullptr, mine.OpenFile(path_.c_str(), qvConfig::kReadWrite));
    zan::qvSyncLock& lock = zan::ConfigFileLock();
    ASSERT_EQ(0, lock.Lock(nullptr));
    // The holder may save while holding it (the save takes it again) ...
    mine.SetInt("k", 1, "S");
    // The same thread takes the lock a second time here; a lock that was not reentrant would hang
    // the test at this point.
    EXPECT_EQ(1, mine.Close(1));
    // ... while another thread's change of another object waits for it.
    std::atomic<bool> stored{false};
    std::thread writer([&] {
        other.SetInt("k", 2, "S");
        stored = true;
    });
    // Gives the writer time to reach the lock. If the thread starts late, stored is still false,
    // so a slow machine cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stored);
    // Must come before join(): the writer waits for this lock, so joining first would never
    // return.
    lock.Unlock(nullptr);
    writer.join();
    EXPECT_TRUE(stored);
}

TEST(qvConfigStamp, EnglishMonthAndLocalTime) {
    // This test does not use the fixture, so it sets the zone itself.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ("# Edited by Quorvane: December 23, 1999 - 17:05:09", qvConfig::StampLine(kStampTime));
    // A date with one-digit day and hour, to check that they are padded with zeros.
    EXPECT_EQ("# Edited by Quorvane: March 04, 2001 - 05:06:07", qvConfig::StampLine(983682367));
    // In POSIX notation EST5 means five hours behind UTC with no daylight saving, so 17:05:09
    // becomes 12:05:09.
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ("# Edited by Quorvane: December 23, 1999 - 12:05:09", qvConfig::StampLine(kStampTime));
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace qv_config_test
}  // namespace
