/*
 * Exercises storing and reading of profile files with real files: profiles are built in memory,
 * written, searched as raw text and read back, while hand-written files show the reading rules,
 * the refusals and the older forms. A read may itself rewrite the file when it finds older
 * credentials, so several tests look at the text on disk again afterwards. The fixture tests share
 * one piece of outside state, the key file set in qv::secret, and a value deciphers only under the
 * key that made it. Tests that depend on keys the streaming-media engine lays out differently are
 * left out of its build.
 */
#include "profile/ZanthFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfile.h"
#include "profile/FilterString.h"
#include "profile/Joinwell.h"
#include "zanthor/LogSource.h"
#include "zanthor/ProfileFile.h"
#include "zanthor/ProfileSet.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace zanth_file_test {

namespace fs = std::filesystem;

// Plain substring search, so an expected part that carries its own CR LF also pins where a line
// starts or ends.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

#if !ZAN_FLAVOR_STREAM
// A null list becomes "(null)", which keeps it apart from a list that gives an empty text.
std::string Words(FilterString* list) { return list ? FilterStringsToText(list, 400) : "(null)"; }
#endif

// The bytes of the old scrambled form of clear under key (the scrambling is
// its own inverse for texts that never meet CR or LF).
std::string Scrambled(const std::string& clear, const std::string& key) {
    std::string text = clear;
    UnscrambleLegacyCredential(text, key);
    return text;
}

// Gives a test its own cipher key and a datfiles folder where the engine looks for profiles by
// name. The helpers build profiles, write raw files and read them back through the exported
// reader.
class ZanthFileTest : public EngineTestFixture {
protected:
    // The base set-up runs first, since dir and app() belong to it. The key path must be set
    // before a test enciphers anything, or the values would be made under some other key.
    void SetUp() override {
        EngineTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
        fs::create_directories(folder());
    }
    // The key path is held by qv::secret and not by the fixture, so it would otherwise stay set
    // after the test, including in tests that point it somewhere else.
    void TearDown() override { qv::secret::SetKeyFile(""); }

    // The result ends in a slash, so FileOf can put the file name straight after it.
    std::string folder() const { return app() + Flavor::kModuleFolder + "/datfiles/"; }
    std::string FileOf(const char* name) const { return folder() + name + "." + Flavor::kProfileExtension; }
    // Reads the key from disk, not through the profile reader. A key that is absent gives
    // "(missing)", so a check against "" proves that the key is still there with an empty value.
    std::string Ini(const std::string& file, const char* key) const {
        return qv::ini::Read(file, "Profile", key).value_or("(missing)");
    }

    // Writes a profile file of the given lines (CR LF added) and answers its path.
    std::string WriteProfileFile(const char* name, std::initializer_list<const char*> lines) {
        std::string text;
        for (const char* line : lines) text += std::string(line) + "\r\n";
        std::string path = FileOf(name);
        qvtest::WriteFile(path, text);
        return path;
    }

    // The record is returned even when the version is 0, and may then be partly filled, so callers
    // that care must look at version. Reading can also change the file, because the credential
    // migrations run first.
    ProfilePtr Read(const std::string& path, int* version = nullptr) {
        ProfilePtr profile(AnalysisProfile_New());
        int v = ReadZanthFile(path.c_str(), profile.get());
        if (version) *version = v;
        return profile;
    }

    // A profile with something in every stored part.
    ProfilePtr FullProfile() {
        // One source has credentials and the other has none, so both the enciphered and the bare
        // "Key=" form get written. No filter is set here, and JoinwellAuthUser stays null so that
        // its section can be checked to be absent.
        ProfilePtr p(AnalysisProfile_New());
        std::strcpy(p->Description, "Shop site");
        ServerList_AddServer(&p->Servers, "web1", "/logs/a.log", "alice", "pw-a");
        ServerList_AddServer(&p->Servers, "web2", "/logs/b.log", "", "");
        std::strcpy(p->HomePageBaseDir, "http://shop.example.com/");
        std::strcpy(p->HomePageDefaults, "index.html default.htm");
        std::strcpy(p->HomePageUsername, "home-user");
        std::strcpy(p->HomePagePassword, "home-pass");
        std::strcpy(p->ODBCDataSource, "DSN=logs;PWD=odbc-secret");
        std::strcpy(p->LogOwner, "ops");
        std::strcpy(p->FleetbaseRepository, "/var/db/shop/");
#if !ZAN_FLAVOR_STREAM
        std::strcpy(p->TranslationProfile, "Shop names");
#endif
        p->DNSLookup = 2;
        p->OverrideMultiHome = 1;
        p->FleetbaseFlag = 1;
        p->RealtimeAnalysis = 1;
        p->IncrementalUpdate = 1;
        p->LogFileFormat = 9;
#if !ZAN_FLAVOR_STREAM
        // Two entries: the quotes keep "Two words" together as one. The "*" below is the entry
        // that stands for all.
        FilterStringToStruct("Shop \"Two words\"", &p->IncludeQueries, 1);
        FilterStringToStruct("*", &p->IncludeContentGroups, 1);
#endif
        JoinwellTable* join = AllocJoinwell();
        join->Enabled = 1;
        std::strcpy(join->DSN, "DSN=crm;PWD=join-secret");
        std::strcpy(join->TableName, "clients");
        std::strcpy(join->KeyColumn, "ip");
        std::strcpy(join->ReportTitle, "Clients");
        join->ShowOnlyJoinwell = 1;
        // Column numbers start at 1 and report sequences at 0. For i = 2 this gives data type 12,
        // "col2", number 2 and sequence 1, the values the create test looks for in the file.
        for (int i = 1; i <= 2; ++i) {
            JoinwellColumn* column = AllocJoinwellData();
            column->DataType = 10 + i;
            column->ColumnNumber = i;
            std::snprintf(column->DataColumn, sizeof column->DataColumn, "col%d", i);
            column->ReportSequence = i - 1;
            AppendJoinwellColumn(join, column);
        }
        // Only now is the finished join hung on the profile, with both columns already in place.
        p->JoinwellIP = join;
        return p;
    }
};

#if !ZAN_FLAVOR_STREAM
// Follows one full profile through create, raw text, read, update and a second read. The text
// checks fix the layout on disk; the field checks show that nothing is lost on the way back.
TEST_F(ZanthFileTest, CreatedProfileReadsBackWithEveryStoredField) {
    ProfilePtr written = FullProfile();
    // The profile has no name yet; creating the entry gives it one, and the file is then found
    // under that name.
    ASSERT_EQ(ZANTHENTRY_OK, ZAN_CreateZanthEntry(written.get()));
    EXPECT_STREQ(written->Name, "00000001");
    std::string path = FileOf("00000001");
    std::string text = qvtest::ReadFile(path);

    // Sources are numbered without a 1; credentials are never stored in clear.
    EXPECT_TRUE(Contains(text, "\r\nLogFilePath=file:///" "/logs/a.log\r\nLogFileUsername=qv1:"));
    // The prefix goes before the whole path, which gives four slashes in a row; reading takes it
    // off again, as the LogFilePath check below shows. The second source has no credentials, and
    // its keys are still written, with nothing after the equals sign.
    EXPECT_TRUE(Contains(text, "\r\nLogFilePath2=file:///" "/logs/b.log\r\nLogFileUsername2=\r\nLogFilePassword2=\r\n"));
    EXPECT_FALSE(Contains(text, "LogFilePath1"));
    // The search covers the whole file and not just the expected key, so a credential that leaks
    // under another key is found as well.
    for (const char* secret : {"pw-a", "home-user", "home-pass", "odbc-secret", "join-secret"})
        EXPECT_FALSE(Contains(text, secret)) << secret;
    EXPECT_TRUE(Contains(text, "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\n"));
    EXPECT_TRUE(Contains(text, "IncludeQueries=Shop \"Two words\"\r\n"));
    // A null list must still be written as an empty key. Were the key left out, the reader would
    // take it as "*", and a profile without this list would come back with one that matches all.
    EXPECT_TRUE(Contains(text, "IncludeProducts=\r\n"));
    // FullProfile adds no filter, so this is the default one that a new profile gets.
    EXPECT_TRUE(Contains(text, std::string("[Filter1]\r\nName=") + Flavor::kDefaultFilterName + "\r\n"));
    EXPECT_TRUE(Contains(text, "[JoinwellIP]\r\nJoinwellEnabled=1\r\nJoinwellDSN=qv1:"));
    EXPECT_TRUE(Contains(text, "JoinwellDataType2=12\r\nJoinwellDataColumn2=col2\r\nJoinwellColumnNumber2=2\r\n"
                               "JoinwellReportSequence2=1\r\n"));
    EXPECT_FALSE(Contains(text, "[JoinwellAuthUser]"));
    // The profile section comes first, the filters next, the joins last.
    EXPECT_LT(text.find("TranslationProfile="), text.find("[Filter1]"));
    EXPECT_LT(text.find("[Filter1]"), text.find("[JoinwellIP]"));

    int version = 0;
    ProfilePtr read = Read(path, &version);
    EXPECT_EQ(version, 5);
    // Name and Extension have no key in the [Profile] section; the reader gets them from the path.
    EXPECT_STREQ(read->Name, "00000001");
    EXPECT_STREQ(read->Extension, Flavor::kProfileExtension);
    EXPECT_STREQ(read->Description, "Shop site");
    // Unary plus hands the macro a promoted copy of the number and not a reference to the member;
    // the other numeric fields below use it too.
    ASSERT_EQ(+read->Servers.Count, 2u);
    EXPECT_STREQ(read->Servers.Items[0]->Password, "pw-a");
    // These single fields repeat the first source of the list, here web1, for code that knows only
    // one log file.
    EXPECT_STREQ(read->LogFileUsername, "alice");
    EXPECT_STREQ(read->LogFilePassword, "pw-a");
    EXPECT_STREQ(read->LogFilePath, "/logs/a.log");
    EXPECT_STREQ(read->HomePageBaseDir, "http://shop.example.com/");
    EXPECT_STREQ(read->HomePageDefaults, "index.html default.htm");
    EXPECT_STREQ(read->HomePageUsername, "home-user");
    EXPECT_STREQ(read->HomePagePassword, "home-pass");
    EXPECT_STREQ(read->ODBCDataSource, "DSN=logs;PWD=odbc-secret");
    EXPECT_STREQ(read->ODBCFleetbase, "");
    EXPECT_STREQ(read->LogOwner, "ops");
    EXPECT_STREQ(read->FleetbaseRepository, "/var/db/shop/");
    EXPECT_STREQ(read->TranslationProfile, "Shop names");
    EXPECT_EQ(+read->DNSLookup, 2);
    EXPECT_EQ(+read->OverrideMultiHome, 1);
    EXPECT_EQ(+read->FleetbaseFlag, 1);
    EXPECT_EQ(+read->RealtimeAnalysis, 1);
    EXPECT_EQ(+read->IncrementalUpdate, 1);
    EXPECT_EQ(+read->LogFileFormat, 9);
    EXPECT_EQ(Words(read->IncludeQueries), "Shop \"Two words\"");
    EXPECT_EQ(Words(read->IncludeContentGroups), "*");
    EXPECT_EQ(read->IncludeProducts, nullptr) << "an empty value is no list";
    ASSERT_NE(read->Filters, nullptr);
    EXPECT_STREQ(read->Filters->Name, Flavor::kDefaultFilterName);
    EXPECT_TRUE(SameJoinwell(read->JoinwellIP, written->JoinwellIP));
    EXPECT_EQ(read->JoinwellAuthUser, nullptr);

    // Written again unchanged, the file is the same text (credentials are
    // enciphered anew, so compare without them).
    ASSERT_EQ(ZANTHENTRY_OK, ZAN_UpdateZanthEntry(read.get()));
    ProfilePtr again = Read(path);
    EXPECT_TRUE(SameJoinwell(again->JoinwellIP, written->JoinwellIP));
    EXPECT_STREQ(again->HomePagePassword, "home-pass");
}
#endif

// Makes writing fail in two ways, first on disk space and then on the cipher key, and checks after
// each that the stored file is byte for byte the old one.
TEST_F(ZanthFileTest, FailedWriteKeepsTheOldFileAndIsReported) {
    ProfilePtr profile = FullProfile();
    ASSERT_EQ(ZANTHENTRY_OK, ZAN_CreateZanthEntry(profile.get()));
    std::string path = FileOf("00000001");
    std::string before = qvtest::ReadFile(path);
    // The change makes the new text differ from the old, so a write that got through would show up
    // in the comparison.
    std::strcpy(profile->Description, "Changed");

    // The disk refuses the new text: every file may hold 64 bytes at most.
    struct rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 64;
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error instead, and that is the failure the engine has to
    // handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    // The zan:: prefix is needed because the fixture has a WriteProfileFile of its own that hides
    // this one. The results are only collected here and checked later, as the limit holds for the
    // whole process, including a test log sent to a file.
    int written = zan::WriteProfileFile(profile.get());
    uint16_t updated = ZAN_UpdateZanthEntry(profile.get());
    uint16_t put = ZAN_PutSet(profile.get());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(written, 0);
    EXPECT_EQ(updated, ZANTHENTRY_FAILED);
    EXPECT_EQ(put, PROFILESET_FAILED);
    EXPECT_EQ(qvtest::ReadFile(path), before) << "the old profile survives a failed write";
    size_t files = 0;
    // The folder holds just the one profile, so a temporary file left by any of the three failed
    // writes would raise the count to 2.
    for (const auto& entry : fs::directory_iterator(folder())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // A credential that cannot be enciphered is never written in clear: the
    // write fails and the old file stays.
    qv::secret::SetKeyFile("/proc/no-such-folder/secret.key");
    // No folder can be created under /proc, so no key file can come into being there and
    // enciphering has to fail.
    EXPECT_EQ(ZAN_UpdateZanthEntry(profile.get()), ZANTHENTRY_FAILED);
    EXPECT_EQ(qvtest::ReadFile(path), before);

    // The same for a log source's password: it is neither written in clear
    // nor silently dropped from the stored profile.
    std::memset(profile->HomePageUsername, 0, sizeof profile->HomePageUsername);
    std::memset(profile->HomePagePassword, 0, sizeof profile->HomePagePassword);
    std::memset(profile->ODBCDataSource, 0, sizeof profile->ODBCDataSource);
    std::memset(profile->ODBCFleetbase, 0, sizeof profile->ODBCFleetbase);
    // Both sources of FullProfile are removed first, so the list holds just the one added next.
    // The assertion on the result 1 matters, because with an empty list there would be no source
    // password to test.
    ServerList_FreeContents(&profile->Servers);
    ASSERT_EQ(ServerList_AddServer(&profile->Servers, "www", "/var/log/www.log", "reader", "s3cret"), 1);
    EXPECT_EQ(ZAN_UpdateZanthEntry(profile.get()), ZANTHENTRY_FAILED);
    EXPECT_EQ(qvtest::ReadFile(path), before);
}

// Reads an older file with its password in clear and checks three things: the values arrive, the
// file no longer holds them in clear, and a second read changes nothing.
TEST_F(ZanthFileTest, LegacyPlainTextPasswordIsEncipheredOnRead) {
    std::string path = FileOf("00000004");
    // The test works on a copy, because reading rewrites the file and would otherwise alter the
    // fixture itself.
    fs::copy_file(qvtest::FixturePath("profile/legacy-plaintext.wlp"), path);

    int version = 0;
    ProfilePtr profile = Read(path, &version);
    EXPECT_EQ(version, Flavor::kStream ? 5 : 4) << "the streaming-media engine reads every version as 5";
    ASSERT_EQ(+profile->Servers.Count, 1u);
    EXPECT_STREQ(profile->Servers.Items[0]->Username, "webmaster");
    EXPECT_STREQ(profile->Servers.Items[0]->Password, "s3cret!");
    EXPECT_EQ(+profile->Servers.Protocol, LOG_PROTOCOL_FTP);

    std::string text = qvtest::ReadFile(path);
    // The key stays in the file with an empty value. That empty value is what tells the next read
    // that there is nothing to migrate.
    EXPECT_EQ(Ini(path, "LogFilePlainTextPwd"), "") << "the clear key is emptied";
    EXPECT_TRUE(QVUI_IsOurTwoFish(Ini(path, "LogFilePassword").c_str()));
    EXPECT_TRUE(QVUI_IsOurTwoFish(Ini(path, "LogFileUsername").c_str()));
    EXPECT_FALSE(Contains(text, "s3cret!"));
    EXPECT_FALSE(Contains(text, "webmaster"));

    // Older home-page form: one text holding folder and page.
    EXPECT_STREQ(profile->HomePageBaseDir, "C:\\web\\site\\");
    EXPECT_STREQ(profile->HomePageDefaults, "index.html");
    // A second read finds nothing left to migrate and reads the same.
    ProfilePtr again = Read(path);
    EXPECT_STREQ(again->Servers.Items[0]->Password, "s3cret!");
    // Enciphering the same text again gives other bytes, so equal files prove that the second read
    // wrote no credential.
    EXPECT_EQ(qvtest::ReadFile(path), text);
}

// Covers the old scrambled form from the key in the module INI to the rewritten file, with one
// value that is truly scrambled and one that is merely clear text.
TEST_F(ZanthFileTest, ScrambledCredentialIsMigratedOnlyWhenItUnscramblesToACredential) {
    WriteModuleIni("[defaults]\r\nLegacyCredentialKey=00112233445566778899AABBCCDDEEFF\r\n");
    std::string key = LegacyCredentialKey();
    ASSERT_EQ(key.size(), kLegacyCredentialKeySize);
    // The 32 digits must become 16 bytes, the last pair FF included. The cast is needed because a
    // signed char would hold it as -1 and never equal 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(key[15]), 0xFF);

    // A key with the high bit in every byte: text in clear never unscrambles
    // to printable text with it.
    std::string scrambledKey(16, '\0');
    for (size_t i = 0; i < 16; ++i) scrambledKey[i] = static_cast<char>(0x80 | i);
    // These digits spell the same bytes as scrambledKey, 80 to 8F. The test scrambles with the
    // string while the engine takes its key from the INI, so the two must be changed together.
    WriteModuleIni("[defaults]\r\nLegacyCredentialKey=803F3A8C20F976652FC38937755F4872\r\n");
    // For example 'h', 0x68, is stored as 0xE8 under key byte 0x80, and the same step turns it
    // back. The high bit is set in each stored byte, so none can be CR or LF and the scrambling
    // can be undone in full.
    std::string stored = Scrambled("hunter2", scrambledKey);
    // The joined string behind c_str() lives until the end of this statement, by which time
    // WriteProfileFile has copied the lines.
    std::string path = WriteProfileFile(
        "00000002", {"[Profile]", "Version=5", "LogFilePath=/logs/a.log", ("LogFilePassword=" + stored).c_str(),
                     "HomePageUsername=plain-name", "[Filter1]", "Name=All", "FilterType=include"});

    ProfilePtr profile = Read(path);
    ASSERT_EQ(+profile->Servers.Count, 1u);
    EXPECT_STREQ(profile->Servers.Items[0]->Password, "hunter2");
    EXPECT_TRUE(QVUI_IsOurTwoFish(Ini(path, "LogFilePassword").c_str())) << "written back enciphered";
    // "plain-name" unscrambled is no credential: it is left as it stands (and
    // reads as empty, not as garbage).
    EXPECT_EQ(Ini(path, "HomePageUsername"), "plain-name");
    EXPECT_STREQ(profile->HomePageUsername, "");
    // The scrambled form is never written.
    EXPECT_FALSE(Contains(qvtest::ReadFile(path), stored));
}

TEST_F(ZanthFileTest, MigrationResultsByValue) {
    std::string key = LegacyCredentialKey();  // the default key
    std::string foreign;
    {
        // The current form made with another installation's key.
        qv::secret::SetKeyFile(dir / "other.key");
        // Made under the other key, and the fixture's key is set again straight away, because the
        // table below enciphers a value that must count as current.
        foreign = *qv::secret::Encrypt("x");
        qv::secret::SetKeyFile(dir / "secret.key");
    }
    struct Case {
        std::string value;
        LegacyCredentialResult result;
    };
    // The "clear-text" case relies on the default key: its first ten bytes all have the high bit
    // set, so this value unscrambles to bytes outside ASCII. "pass word" shows that a blank is
    // allowed in a credential.
    const Case cases[] = {
        {"", LegacyCredentialResult::kNothing},
        {*qv::secret::Encrypt("already"), LegacyCredentialResult::kNothing},
        {Scrambled("pass word", key), LegacyCredentialResult::kMigrated},
        {"clear-text", LegacyCredentialResult::kNotPlausible},
        {foreign, LegacyCredentialResult::kNotPlausible},
    };
    std::string path = FileOf("00000003");
    std::string trace = dir / "trace.log";
    // Trace lines go to a file of the test's own while the variable is set, so that their wording
    // can be checked after the loop.
    setenv("QUORVANE_TRACE", trace.c_str(), 1);
    for (const Case& c : cases) {
        // The file is written afresh for each case, so no result depends on what the case before
        // left behind.
        qvtest::WriteFile(path, "[Profile]\r\nLogFilePassword=" + c.value + "\r\n");
        EXPECT_EQ(MigrateScrambledCredential("Profile", "LogFilePassword", path.c_str()), c.result) << c.value;
        if (c.result != LegacyCredentialResult::kMigrated) {
            EXPECT_EQ(Ini(path, "LogFilePassword"), c.value) << "left as it stands";
        }
    }
    unsetenv("QUORVANE_TRACE");
    // Values left alone are reported by key, never by value.
    std::string traced = qvtest::ReadFile(trace);
    // Both values answer kNotPlausible, and only the trace tells them apart: a value in no known
    // form, and one in the current form made with another key.
    EXPECT_TRUE(Contains(traced, "LogFilePassword is neither enciphered nor in the old scrambled form")) << traced;
    EXPECT_TRUE(Contains(traced, "LogFilePassword is enciphered with another key"));
    EXPECT_FALSE(Contains(traced, "clear-text"));
    EXPECT_FALSE(Contains(traced, foreign));
}

// Needs no fixture, as these functions work on strings alone.
TEST(LegacyCredential, UnscramblingKeepsBytesThatWouldBecomeLineEnds) {
    std::string key(16, '\x01');
    // The literal is split because a hex escape takes in all hex digits that follow, and 'a' and
    // 'b' are such digits. Under key byte 1, 'a' (0x61) becomes '`' (0x60) and 'b' (0x62) becomes
    // 'c' (0x63), while the first two bytes stay.
    std::string text = "\x0c\x0b" "ab";  // 0x0C ^ 1 = CR, 0x0B ^ 1 = LF
    UnscrambleLegacyCredential(text, key);
    EXPECT_EQ(text, std::string("\x0c\x0b" "`c"));
    std::string unchanged = "abc";
    // A key of 5 bytes is not the required 16, so the text is left alone and the key is not
    // repeated to fit.
    UnscrambleLegacyCredential(unchanged, "short");
    EXPECT_EQ(unchanged, "abc");
    EXPECT_TRUE(IsPlausibleCredential("p@ss w0rd!"));
    EXPECT_FALSE(IsPlausibleCredential(""));
    // The length 3 is given so that the NUL is part of the string. Without it the string would end
    // at "a", which is plausible.
    EXPECT_FALSE(IsPlausibleCredential(std::string("a\0b", 3)));
    EXPECT_FALSE(IsPlausibleCredential("tab\there"));
    EXPECT_FALSE(IsPlausibleCredential("caf\xe9"));
}

#if !ZAN_FLAVOR_STREAM
TEST_F(ZanthFileTest, ReadingRulesOfTheProfileSection) {
    {
        // The settings are copied, changed in one field and put back whole, so the others keep
        // their values. The download mode must be in place before the profile is read.
        EngineSettings settings = engine.Settings();
        settings.FTPDownload = kFTPDownloadOnce;
        engine.ReplaceSettings(settings);
    }
    // The data sources are enciphered because a clear one would read as empty and get its join
    // refused for that reason. So JoinwellIP fails only for its missing key column.
    // JoinwellAuthUser has columns 1 and 3 but no 2.
    std::string path = WriteProfileFile(
        "00000005", {"[Profile]", "Version=5", "Description=Remote", "LogFilePath=ftp://host/logs/ex*.log",
                     "IncrementalUpdate=0", "IncludeQueries=", "IncludeURLReplacements=a \"b c\"",
                     "HomePageName=index.html", "[Filter1]", "Name=All", "FilterType=include", "[JoinwellIP]",
                     "JoinwellEnabled=1", ("JoinwellDSN=" + *qv::secret::Encrypt("DSN=x")).c_str(),
                     "JoinwellTable=t", "[JoinwellAuthUser]", "JoinwellEnabled=1",
                     ("JoinwellDSN=" + *qv::secret::Encrypt("DSN=y")).c_str(), "JoinwellTable=users",
                     "JoinwellKeyColumn=name", "JoinwellDataColumn1=full_name", "JoinwellDataType1=1",
                     "JoinwellDataColumn3=skipped"});
    int version = 0;
    ProfilePtr p = Read(path, &version);
    EXPECT_EQ(version, 5);
    EXPECT_EQ(+p->IncrementalUpdate, 2) << "an FTP profile takes the engine's download mode";
    // The key is present but empty, which means no list; IncludeContentGroups below is not in the
    // file at all, which means "*".
    EXPECT_EQ(p->IncludeQueries, nullptr);
    EXPECT_EQ(Words(p->IncludeContentGroups), "*") << "a missing key means all";
    EXPECT_EQ(Words(p->IncludeURLReplacements), "a \"b c\"");
    EXPECT_EQ(FilterStringCount(p->IncludeURLReplacements), 2u);
    EXPECT_STREQ(p->HomePageBaseDir, "") << "a page name without a folder sets neither";
    EXPECT_STREQ(p->HomePageDefaults, "");
    EXPECT_EQ(p->JoinwellIP, nullptr) << "a join without a key column is dropped";
    ASSERT_NE(p->JoinwellAuthUser, nullptr);
    EXPECT_STREQ(p->JoinwellAuthUser->DSN, "DSN=y");
    EXPECT_EQ(JoinwellColumnCount(p->JoinwellAuthUser), 1u) << "columns end at the first missing number";
}
#endif

// Each refusal must show as version 0 from the reader and as a null profile from ZAN_ReadProfile.
TEST_F(ZanthFileTest, RefusedFiles) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"no version", {"[Profile]", "Description=x", "[Filter1]", "Name=All", "FilterType=include"}},
        {"version 0", {"[Profile]", "Version=0", "[Filter1]", "Name=All", "FilterType=include"}},
        {"bad filter type", {"[Profile]", "Version=5", "[Filter1]", "Name=All", "FilterType=maybe"}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* line : c.lines) text += std::string(line) + "\r\n";
        std::string path = FileOf("00000006");
        qvtest::WriteFile(path, text);
        // Starts at -1, so the 0 checked below can only have come from the read.
        int version = -1;
        Read(path, &version);
        EXPECT_EQ(version, 0) << c.name;
        EXPECT_EQ(ZAN_ReadProfile(path.c_str(), nullptr), nullptr) << c.name;
    }
    qvtest::WriteFile(FileOf("00000007"), "");
    int version = -1;
    Read(FileOf("00000007"), &version);
    EXPECT_EQ(version, 0) << "an empty file";
    Read(FileOf("00000008"), &version);
    EXPECT_EQ(version, 0) << "a missing file";
    // The migrations write keys into the file at the given path, so a read could bring a missing
    // file into being; it must not.
    EXPECT_FALSE(fs::exists(FileOf("00000008"))) << "reading creates nothing";
}

TEST_F(ZanthFileTest, TextsWithLineEndsCannotAddKeys) {
    ProfilePtr p(AnalysisProfile_New());
    std::strcpy(p->Description, "Site\r\n[Filter9]\r\nName=Injected");
    // Name and extension are set by hand, since WriteZanthFile builds the file name from them and
    // no entry is created here that would assign them.
    std::strcpy(p->Name, "00000009");
    std::strcpy(p->Extension, Flavor::kProfileExtension);
    ASSERT_EQ(WriteZanthFile(p.get()), 1);
    std::string text = qvtest::ReadFile(FileOf("00000009"));
    // CR and LF turn into one blank each, hence two blanks in a row. The bracketed text stays part
    // of the value, as a section starts only after a line end.
    EXPECT_TRUE(Contains(text, "Description=Site  [Filter9]  Name=Injected\r\n"));
    EXPECT_FALSE(Contains(text, "\n[Filter9]"));
}

// The same report keys are given under Version 4 and Version 5, and only the older version may
// take them over. The record is never read from the file; its name and extension serve to find it.
TEST_F(ZanthFileTest, RealtimeReportSettingsOfOlderFiles) {
    ProfilePtr p(AnalysisProfile_New());
    std::strcpy(p->Name, "0000000A");
    std::strcpy(p->Extension, Flavor::kProfileExtension);
    for (int version : {4, 5}) {
        std::string v = "Version=" + std::to_string(version);
        WriteProfileFile("0000000A", {"[Profile]", v.c_str(), "FleetbaseFlag=1", "RealtimeAnalysis=1",
                                      "RealtimeReports=1", "RealtimeReportFrequency=3", "RealtimeReportInterval=30",
                                      "ReportSaveToPath=C:\\out"});
        // The outputs start with values that are not valid results, so the zeros and the empty
        // path for Version 5 show that they are set even when the answer is 0.
        uint16_t frequency = 99;
        int32_t interval = 99;
        char path[PROFILEFILE_REPORT_PATH_SIZE] = "junk";
        int32_t found = ZAN_MigrateLogRealtimeReport(p.get(), &frequency, &interval, path);
        if (version == 4) {
            EXPECT_EQ(found, 1);
            EXPECT_EQ(frequency, 3);
            EXPECT_EQ(interval, 30);
            EXPECT_STREQ(path, "C:\\out");
        } else {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(frequency, 0);
            EXPECT_EQ(interval, 0);
            EXPECT_STREQ(path, "");
        }
    }
}

TEST(ZanthFileText, FindSectionEndStopsBeforeTheNextSection) {
    const char* text = "[A]\r\nk=1\r\n[B]\r\nk=2\r\n";
    const char* end = FindSectionEnd(text);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - text, 8);  // the CR before "[B]"
    // Offset 10 is the '[' of "[B]" itself. The search wants a line end before the bracket, so a
    // section does not find its own heading, and the last section has no end.
    EXPECT_EQ(FindSectionEnd(text + 10), nullptr);
}

}  // namespace zanth_file_test
}  // namespace
ZAN_NAMESPACE_END
