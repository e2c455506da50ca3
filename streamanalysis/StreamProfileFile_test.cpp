// The streaming-media engine's profile file (".slp"): the [Profile] keys in
// their order, the web-log source turned into the "Pendravoll" entry at every
// load and left out of the server keys at every write, the older forms read
// and brought forward, and the files that are no profile refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfile.h"
#include "profile/ZanthFile.h"
#include "zanthor/LogSource.h"
#include "zanthor/ProfileSet.h"

// Writes profile files, loads them through ReadZanthFile and compares both the loaded fields and
// the text left on disk. A load is not purely a read: it adds the web-log source to the server
// list and can rewrite a password in the file, so several tests load the same file twice to show
// that the second load changes nothing more. The secret key file has to be set before a profile
// with passwords is written or read, which the fixture does for each test.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_profile_file_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The older "Encrypt://" form of clear under a one-byte key.
std::string OlderForm(const std::string& clear, uint8_t key) {
    // Each byte is combined with the key by exclusive or and written as two hex digits: under key
    // 3c, 'o' is 6f and becomes 53. The loop variable is unsigned so that a byte above 7f does not
    // turn negative and print as more than two digits.
    std::string text = "Encrypt://";
    char digits[3];
    for (unsigned char c : clear) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(c ^ key));
        text += digits;
    }
    return text;
}

class StreamProfileFile : public EngineTestFixture {
protected:
    // The key file lies in the test's own directory, so values enciphered in one test are not
    // meant to be read in another. The profile folder has to exist before Write puts files into
    // it.
    void SetUp() override {
        EngineTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
        fs::create_directories(folder());
    }
    void TearDown() override { qv::secret::SetKeyFile(""); }

    std::string folder() const { return app() + "qvm_stream/datfiles/"; }
    std::string FileOf(const char* name) const { return folder() + name + ".slp"; }
    // The marker for an absent key keeps it apart from a key that is present with an empty value.
    std::string Ini(const std::string& file, const char* key) const {
        return qv::ini::Read(file, "Profile", key).value_or("(missing)");
    }

    std::string Write(const char* name, std::initializer_list<std::string> lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        std::string path = FileOf(name);
        qvtest::WriteFile(path, text);
        return path;
    }

    // The profile comes back even when the file was refused, so a caller that cares has to look at
    // result: 5 for a loaded profile, 0 for a refused one.
    ProfilePtr Read(const std::string& path, int* result = nullptr) {
        ProfilePtr profile(AnalysisProfile_New());
        int r = ReadZanthFile(path.c_str(), profile.get());
        if (result) *result = r;
        return profile;
    }
};

TEST_F(StreamProfileFile, KeysAreWrittenInTheirOrderAndTheWebLogSourceComesBackAsItsEntry) {
    ProfilePtr p(AnalysisProfile_New());
    std::strcpy(p->Description, "Media site");
    // The list has one protocol for all of its servers. It is FTP here and HTTP for the web log,
    // so that the test can see which of the two wins after a load.
    ServerList_SetProtocol(&p->Servers, LOG_PROTOCOL_FTP);
    ServerList_AddServer(&p->Servers, "A", "host/a.log", "ua", "source-secret");
    ASSERT_EQ(1, ZAN_SetWebLogPath(p.get(), LOG_PROTOCOL_HTTP, "127.0.0.1:8080/logs/media.log"));
    ASSERT_EQ(1, ZAN_SetWebLogUsername(p.get(), "u"));
    ASSERT_EQ(1, ZAN_SetWebLogPassword(p.get(), "web-secret"));
    std::strcpy(p->HomePagePassword, "home-secret");
    // Any value but 0 or 1 would do: the flag is written as 1 and so comes back as 1, not as 7.
    p->DontShowOverlapMsg = 7;
    p->LogFileFormat = 13;
    // Creating the entry picks the name and extension and writes the file. In the empty folder the
    // first name is 00000001.
    ASSERT_EQ(ZANTHENTRY_OK, ZAN_CreateZanthEntry(p.get()));
    EXPECT_STREQ("00000001", p->Name);
    EXPECT_STREQ("slp", p->Extension);

    std::string path = FileOf("00000001");
    std::string text = qvtest::ReadFile(path);
    // Every line ends with CR LF, and the keys come in the file's order.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ('\r', text[at - 1]) << at;
    const char* order[] = {"[Profile]\r\nVersion=5\r\n", "WebLogPath=http://127.0.0.1:8080/logs/media.log\r\n",
                           "WebLogUsername=u\r\n", "WebLogPassword=qv1:", "Description=Media site\r\n",
                           "IsServerCluster=0\r\n", "ServerName=A\r\n", "LogFilePath=ftp://host/a.log\r\n",
                           "DontShowOverlapMsg=1\r\n", "LogOwner=\r\n", "HomePageDefaults=\r\n",
                           "HomePageBaseDir=\r\n", "HomePageUsername=\r\n", "HomePagePassword=qv1:",
                           "ODBCDataSource=\r\n", "ODBCFleetbase=\r\n", "FleetbaseRepository=\r\n", "DNSLookup=0\r\n",
                           "OverrideMultiHome=0\r\n", "FleetbaseFlag=0\r\n", "RealtimeAnalysis=0\r\n",
                           "IncrementalUpdate=0\r\n", "LogFileFormat=13\r\n", "[Filter1]\r\nName=Include Everything\r\n"};
    size_t last = 0;
    // Each search starts where the previous key was found, so a key that is present but stands too
    // early counts as missing. This checks the order, and other keys may stand in between.
    for (const char* key : order) {
        size_t at = text.find(key, last);
        ASSERT_NE(std::string::npos, at) << key << " after " << last << " in\n" << text;
        last = at;
    }
    // No password may appear in clear text, whether it belongs to the web log, the home page or a
    // server. The other three strings are a filter name and keys that a newly written file must
    // not contain; LogFilePath2 would mean that the web-log source was stored as a second server.
    for (const char* secret : {"web-secret", "home-secret", "source-secret", "Include All", "IncludeQueries", "LogFilePath2"})
        EXPECT_FALSE(Contains(text, secret)) << secret;

    // Loaded, the web-log source is the last server entry, with the list's
    // protocol; written back, it is stored as WebLogPath only.
    int result = 0;
    ProfilePtr read = Read(path, &result);
    EXPECT_EQ(5, result);
    // The unary plus hands the macro a copy of the value instead of a reference to the field, as
    // the other checks of numeric fields here do.
    EXPECT_EQ(LOG_PROTOCOL_HTTP, +read->Servers.Protocol);
    ASSERT_EQ(2u, +read->Servers.Count);
    EXPECT_STREQ("Pendravoll", read->Servers.Items[1]->Name);
    EXPECT_STREQ("127.0.0.1:8080/logs/media.log", read->Servers.Items[1]->Path);
    EXPECT_STREQ("source-secret", read->Servers.Items[0]->Password);
    EXPECT_STREQ("web-secret", read->WebLogPassword);
    EXPECT_STREQ("u", read->WebLogUsername);
    EXPECT_STREQ("home-secret", read->HomePagePassword);
    EXPECT_EQ(1, +read->DontShowOverlapMsg);
    // The profile is written back with two servers in its list, yet only the first may reach the
    // server keys. Were the Pendravoll entry saved as well, the next load would add another one
    // and the list would grow with every save.
    ASSERT_EQ(ZANTHENTRY_OK, ZAN_UpdateZanthEntry(read.get()));
    std::string again = qvtest::ReadFile(path);
    EXPECT_FALSE(Contains(again, "Pendravoll"));
    EXPECT_FALSE(Contains(again, "LogFilePath2"));
    EXPECT_TRUE(Contains(again, "LogFilePath=http://host/a.log\r\n")) << "the list's protocol is the web log's now";
    ProfilePtr third = Read(path);
    EXPECT_EQ(2u, +third->Servers.Count) << "one Pendravoll entry per load, never two";
}

// An older file goes through several conversions in one load. HomePageName is split after its last
// backslash, which stays with the directory, and the filter type is accepted in upper case. The
// unknown IncludeQueries value does not stop the load.
TEST_F(StreamProfileFile, ReadingRules) {
    std::string path = Write("00000002", {"[Profile]", "Version=3", "Description=Old", "WebLogPath=/var/log/wm.log",
                                          "HomePageName=C:\\web\\site\\index.html", "IncludeQueries=ignored",
                                          "[Filter1]", "Name=All", "FilterType=INCLUDE",
                                          "EntryPageCaseSensitive=1"});
    int result = 0;
    ProfilePtr p = Read(path, &result);
    EXPECT_EQ(5, result);
    EXPECT_EQ(5, +p->Version) << "every older version loads as 5";
    EXPECT_STREQ("00000002", p->Name);
    EXPECT_STREQ("slp", p->Extension);
    EXPECT_STREQ("index.html", p->HomePageDefaults);
    EXPECT_STREQ("C:\\web\\site\\", p->HomePageBaseDir);
    // A web-log path without a scheme: protocol 0 and the whole text.
    char out[ANALYSISPROFILE_WEBLOG_PATH_SIZE];
    // Here 0 is an answer and not a failure: the path has no scheme, and out still receives the
    // whole text. The source becomes a server entry all the same.
    EXPECT_EQ(0, ZAN_GetWebLogProtocol(p.get(), out));
    EXPECT_STREQ("/var/log/wm.log", out);
    ASSERT_EQ(1u, +p->Servers.Count);
    EXPECT_STREQ("/var/log/wm.log", p->Servers.Items[0]->Path);
    ASSERT_NE(nullptr, +p->Filters);
    // The file says 1 and the loaded filter says 0, so the stored value of this key has no effect.
    EXPECT_EQ(0, +p->Filters->EntryPageCaseSensitive) << "entry pages are compared without regard to case";
}

// A file needs a Version key and a known filter type besides its sections. Each case is tried
// through both ways in: the reader reports 0 and ZAN_GetSet gives null instead of a half-filled
// profile.
TEST_F(StreamProfileFile, FilesThatAreNoProfileAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"foreign text", {"just some text", "of another program"}},
        {"no version", {"[Profile]", "Description=x", "[Filter1]", "Name=All", "FilterType=include"}},
        {"unknown filter type", {"[Profile]", "Version=5", "[Filter1]", "Name=All", "FilterType=perhaps"}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& line : c.lines) text += line + "\r\n";
        qvtest::WriteFile(FileOf("00000003"), text);
        // Starts at -1 so that the expected 0 must come from the reader.
        int result = -1;
        Read(FileOf("00000003"), &result);
        EXPECT_EQ(0, result) << c.name;
        EXPECT_EQ(nullptr, ZAN_GetSet("00000003.slp")) << c.name;
    }
}

TEST_F(StreamProfileFile, WebLogPasswordsOfOlderFormsAreEncipheredAtTheFirstLoad) {
    // The setting is read as hex digits, so 3C means 0x3C. It has to be in place before the load,
    // since the older forms below can be decoded only with the key they were made with.
    WriteModuleIni("[defaults]\r\nLegacyWebLogKey=3C\r\n");
    EXPECT_EQ(0x3C, LegacyWebLogKey());
    struct Case {
        const char* name;
        std::string stored;
        const char* clear;
    };
    const Case cases[] = {
        {"clear text", "plain-pw", "plain-pw"},
        {"older form", OlderForm("old-pw", 0x3C), "old-pw"},
        {"older form, upper-case digits and prefix", "ENCRYPT://" + std::string("5350581D"), "old!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("00000004", {"[Profile]", "Version=5", "WebLogPath=ftp://h/x.log",
                                              "WebLogPassword=" + c.stored, "[Filter1]", "Name=All",
                                              "FilterType=include"});
        ProfilePtr p = Read(path);
        EXPECT_STREQ(c.clear, p->WebLogPassword);
        // The first load writes the enciphered value back to the file, so the stored form has to
        // be read again from disk. Neither the clear text nor the older form may be left in the
        // file.
        std::string stored = Ini(path, "WebLogPassword");
        EXPECT_TRUE(QVUI_IsOurTwoFish(stored.c_str())) << stored;
        EXPECT_FALSE(Contains(qvtest::ReadFile(path), c.stored));
        // The enciphered value is left alone by the next load.
        ProfilePtr again = Read(path);
        // An unchanged value shows that the second load recognised its own form; enciphering it
        // again would make the password unreadable for the one decoding step of a load.
        EXPECT_EQ(stored, Ini(path, "WebLogPassword"));
        EXPECT_STREQ(c.clear, again->WebLogPassword);
    }
    // Without a setting, the default key.
    WriteModuleIni("");
    EXPECT_EQ(0x5A, LegacyWebLogKey());
    // Decoding gives no value instead of a partial one for an odd number of digits, for characters
    // that are not hex digits and for text without the prefix. The last is how a load can tell
    // clear text, such as plain-pw above, from the older form.
    EXPECT_EQ(std::nullopt, DecodeLegacyWebLogPassword("Encrypt://5", 0x5A)) << "odd digits";
    EXPECT_EQ(std::nullopt, DecodeLegacyWebLogPassword("Encrypt://zz", 0x5A));
    EXPECT_EQ(std::nullopt, DecodeLegacyWebLogPassword("secret", 0x5A));
}

}  // namespace stream_profile_file_test
}  // namespace
ZAN_NAMESPACE_END
