/*
 * Checks the text, address, path, URL and encryption functions of the suite library by calling
 * them with small literal inputs and comparing the caller's buffers. The address tests first ask
 * whether a string is valid, then parse it into a QVUI_AddressNode, and then test addresses
 * against that node. The encryption tests share a fixture that points the key file into a
 * temporary directory, because the key path is set outside the objects under test. There, text is
 * enciphered into a buffer or an ini file and read back through the matching call.
 */
#include "platform/qvui/SuiteLibrary.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "tests/support/TempDir.h"

using qvtest::TempDir;

// The size counts the terminator, so a 4-byte buffer keeps three characters of the source. The
// buffer starts filled with 'x' so that a missing terminator would show. A null source must clear
// the buffer rather than leave the earlier "abc".
TEST(SuiteLibrary, BufCopyCutsAndTerminates) {
    char out[4] = {'x', 'x', 'x', 'x'};
    QVUI_BufCopy(out, "abcdef", sizeof out);
    EXPECT_STREQ("abc", out);
    QVUI_BufCopy(out, nullptr, sizeof out);
    EXPECT_STREQ("", out);
}

TEST(SuiteLibrary, AddressRanges) {
    struct Case { const char* range; const char* address; bool inside; } cases[] = {
        {"10.0.0.0-10.0.0.255", "10.0.0.77", true},
        {"10.0.0.0-10.0.0.255", "10.0.1.1", false},
        {"10.0.0.0-10.0.0.255", "10.0.0.0", true},
        {"10.0.0.0-10.0.0.255", "10.0.0.255", true},
        {"192.168.1.10 - 192.168.2.5", "192.168.1.200", true},
        {"192.168.1.10-192.168.2.5", "192.168.2.6", false},
        {"10.0.0.0-10.0.0.255", "10.0.0", false},
        {"10.0.0.0-10.0.0.255", "...", false},
    };
    for (const auto& c : cases) {
        QVUI_AddressNode node{};
        ASSERT_TRUE(QVUI_IsAddressRangeString(c.range)) << c.range;
        ASSERT_TRUE(QVUI_ParseAddressRangeString(c.range, &node)) << c.range;
        EXPECT_EQ(c.inside, QVUI_IsAddressStringInAddressRange(c.address, &node) != 0) << c.range << " " << c.address;
    }
    QVUI_AddressNode node{};
    ASSERT_TRUE(QVUI_ParseAddressRangeString("10.0.0.0-10.0.0.255", &node));
    EXPECT_EQ(htonl(0x0A000000), node.first) << "stored in network byte order";
    char text[64];
    // The return value is the text length without the terminator: 8 characters, the hyphen and 10
    // more make 19.
    EXPECT_EQ(19, QVUI_AddressRangeToString(text, sizeof text, &node));
    EXPECT_STREQ("10.0.0.0-10.0.0.255", text);
    // Refused here are a range whose end lies below its start, an octet above 255, a single
    // address, non-numeric text, an empty string and subnet notation.
    for (const char* bad : {"10.0.0.5-10.0.0.1", "10.0.0.256-10.0.1.1", "10.0.0.1", "a-b", "", "10.0.0.0/24"})
        EXPECT_FALSE(QVUI_IsAddressRangeString(bad)) << bad;
}

TEST(SuiteLibrary, Subnets) {
    struct Case { const char* subnet; const char* address; bool inside; } cases[] = {
        {"10.1.0.0/16", "10.1.200.3", true},
        {"10.1.0.0/16", "10.2.0.1", false},
        {"10.1.2.3/255.255.255.0", "10.1.2.200", true},
        {"10.1.2.3/255.255.255.0", "10.1.3.1", false},
        {"0.0.0.0/0", "8.8.8.8", true},
        {"192.168.5.5/32", "192.168.5.5", true},
        {"192.168.5.5/32", "192.168.5.6", false},
    };
    for (const auto& c : cases) {
        QVUI_AddressNode node{};
        ASSERT_TRUE(QVUI_IsSubnetString(c.subnet)) << c.subnet;
        ASSERT_TRUE(QVUI_ParseSubnetString(c.subnet, &node)) << c.subnet;
        EXPECT_EQ(c.inside, QVUI_IsAddressStringInSubnet(c.address, &node) != 0) << c.subnet << " " << c.address;
        // The binary variant must agree with the string variant; inet_addr supplies the address in
        // network byte order.
        EXPECT_EQ(c.inside, QVUI_IsAddressInSubnet(inet_addr(c.address), &node) != 0) << c.subnet;
    }
    QVUI_AddressNode node{};
    ASSERT_TRUE(QVUI_ParseSubnetString("10.1.2.3/255.255.255.0", &node));
    char text[64];
    QVUI_SubnetToString(text, sizeof text, &node);
    // Host bits are gone and the dotted mask comes back as a prefix length, so the text differs
    // from what was parsed.
    EXPECT_STREQ("10.1.2.0/24", text);
    for (const char* bad : {"10.1.0.0/33", "10.1.0.0/255.0.255.0", "10.1.0.0", "10.1.0/16", "10.0.0.0-10.0.0.9"})
        EXPECT_FALSE(QVUI_IsSubnetString(bad)) << bad;
}

TEST(SuiteLibrary, ParsePath) {
    // The folder keeps its closing separator and the extension loses its dot. A dot in a folder
    // name, as in /a.b/c, must not yield an extension.
    struct Case { const char* path; const char* drive; const char* folder; const char* name; const char* ext; } cases[] = {
        {"C:\\logs\\ex0101.log", "C:", "\\logs\\", "ex0101", "log"},
        {"/var/log/access.log.1", "", "/var/log/", "access.log", "1"},
        {"report", "", "", "report", ""},
        {"dir/sub\\file.HTM", "", "dir/sub\\", "file", "HTM"},
        {"/a.b/c", "", "/a.b/", "c", ""},
    };
    for (const auto& c : cases) {
        char drive[QVUI_MAX_PATH], folder[QVUI_MAX_PATH], name[QVUI_MAX_PATH], ext[QVUI_MAX_PATH];
        QVUI_ParsePath(c.path, drive, folder, name, ext);
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.folder, folder) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
}

TEST(SuiteLibrary, ParseURL) {
    // Without "://" the whole text is a path, which keeps drive paths such as c:\logs\a.log in one
    // piece. User name and password are dropped from the host.
    struct Case { const char* url; const char* scheme; const char* host; const char* path; const char* port; } cases[] = {
        {"http://h:8080/logs/ex.log", "http", "h", "/logs/ex.log", "8080"},
        {"ftp://user:pw@ftp.example.com/x", "ftp", "ftp.example.com", "/x", ""},
        {"http://www.example.com", "http", "www.example.com", "", ""},
        {"/index.html", "", "", "/index.html", ""},
        {"c:\\logs\\a.log", "", "", "c:\\logs\\a.log", ""},
    };
    for (const auto& c : cases) {
        char scheme[QVUI_MAX_SCHEME], host[QVUI_MAX_PATH], path[QVUI_MAX_PATH], port[QVUI_MAX_PATH];
        QVUI_ParseURL(c.url, scheme, host, path, port);
        EXPECT_STREQ(c.scheme, scheme) << c.url;
        EXPECT_STREQ(c.host, host) << c.url;
        EXPECT_STREQ(c.path, path) << c.url;
        EXPECT_STREQ(c.port, port) << c.url;
    }
    char url[64];
    QVUI_BuildURL(url, sizeof url, "http", "h", "a/b");
    EXPECT_STREQ("http://h/a/b", url);
}

TEST(SuiteLibrary, TrailingSeparatorsAndPathCompare) {
    // The separator functions take no size, so the buffer has the full QVUI_MAX_PATH bytes. The
    // steps build on each other: the second call must not add another slash, and the backslash
    // goes on only after the strip.
    char path[QVUI_MAX_PATH] = "/data";
    QVUI_EnsureEndSlash(path);
    EXPECT_STREQ("/data/", path);
    QVUI_EnsureEndSlash(path);
    EXPECT_STREQ("/data/", path);
    QVUI_StripEndSlash(path);
    EXPECT_STREQ("/data", path);
    QVUI_EnsureEndBackslash(path);
    EXPECT_STREQ("/data\\", path);
    EXPECT_EQ(0, QVUI_stricmpf("C:\\Logs\\A.LOG", "c:/logs/a.log"));
    EXPECT_NE(0, QVUI_stricmpf("/logs/a.log", "/logs/b.log"));
}

// Gives each test its own key file location. TearDown replaces the path before dir, a member, is
// destroyed, so the setting does not keep naming a file in that directory.
class SuiteSecret : public ::testing::Test {
protected:
    void SetUp() override { qv::secret::SetKeyFile(dir / "keys/secret.key"); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    TempDir dir;
};

TEST_F(SuiteSecret, EncryptDecryptRoundTripWithPrivateKeyFile) {
    char stored[256];
    int n = QVUI_Encrypt("hunter2", 7, stored, sizeof stored);
    ASSERT_GT(n, 0);
    EXPECT_EQ(0, std::strncmp(stored, "qv1:", 4));
    // QVUI_EncryptedSize counts the terminator, while the result of QVUI_Encrypt does not.
    EXPECT_EQ(static_cast<size_t>(n) + 1, QVUI_EncryptedSize(7));
    EXPECT_TRUE(QVUI_IsOurTwoFish(stored));
    char clear[64];
    // The length goes in as the room in the buffer and comes back as the length of the clear text,
    // here 64 and then 7.
    int length = sizeof clear;
    ASSERT_TRUE(QVUI_Decrypt(stored, clear, &length, 0));
    EXPECT_STREQ("hunter2", clear);
    EXPECT_EQ(7, length);

    struct stat st;
    // No step of this test writes the key file, so its presence here shows that enciphering
    // created it.
    ASSERT_EQ(0, ::stat((dir / "keys/secret.key").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << "the key file is private";
    EXPECT_EQ(32, st.st_size);

    char again[256];
    QVUI_Encrypt("hunter2", 7, again, sizeof again);
    EXPECT_STRNE(stored, again) << "every encryption uses a fresh nonce";
}

TEST_F(SuiteSecret, ChangedOrForeignTextIsRefused) {
    char stored[256];
    ASSERT_GT(QVUI_Encrypt("hunter2", 7, stored, sizeof stored), 0);
    std::string changed = stored;
    // Index 10 lies behind the four characters of "qv1:", so the prefix stays intact and the
    // damage hits the payload. Choosing between 'A' and 'B' guarantees a real change.
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    char clear[64];
    int length = sizeof clear;
    EXPECT_FALSE(QVUI_Decrypt(changed.c_str(), clear, &length, 0));
    EXPECT_STREQ("", clear);
    // The check must look beyond the prefix, since the changed text still begins with "qv1:".
    EXPECT_FALSE(QVUI_IsOurTwoFish(changed.c_str()));
    EXPECT_FALSE(QVUI_IsOurTwoFish("hunter2"));
    EXPECT_FALSE(QVUI_IsOurTwoFish("qv1:!!!"));

    qv::secret::SetKeyFile(dir / "other.key");
    // The earlier call may have altered the length, so it is set to the buffer size again.
    length = sizeof clear;
    EXPECT_FALSE(QVUI_Decrypt(stored, clear, &length, 0)) << "another installation's key cannot read it";
}

TEST_F(SuiteSecret, DecryptRespectsRoom) {
    char stored[256];
    ASSERT_GT(QVUI_Encrypt("a longer secret", 15, stored, sizeof stored), 0);
    // The clear text has 15 characters and cannot fit in 8 bytes; decryption must fail rather than
    // deliver a cut value.
    char clear[8];
    int length = sizeof clear;
    EXPECT_FALSE(QVUI_Decrypt(stored, clear, &length, 0));
    EXPECT_EQ(0, QVUI_Encrypt("abc", 3, stored, 10)) << "too small an output is refused";
}

TEST_F(SuiteSecret, ReadEncryptMigratesClearValues) {
    std::string ini = dir / "p.ini";
    qvtest::WriteFile(ini, "[Profile]\nPassword=plain\n");
    char out[64];
    ASSERT_TRUE(QVUI_ReadEncrypt("Profile", "Password", ini.c_str(), out, sizeof out));
    EXPECT_STREQ("plain", out);
    auto stored = qv::ini::Read(ini, "Profile", "Password");
    ASSERT_TRUE(stored);
    EXPECT_EQ(0u, stored->find("qv1:")) << "the clear value was rewritten enciphered";
    // This second read starts from the enciphered value and must give the same clear text as the
    // first.
    ASSERT_TRUE(QVUI_ReadEncrypt("Profile", "Password", ini.c_str(), out, sizeof out));
    EXPECT_STREQ("plain", out);

    ASSERT_TRUE(QVUI_WriteEncrypt("Profile", "Other", ini.c_str(), "s3cret"));
    EXPECT_EQ(std::string::npos, qvtest::ReadFile(ini).find("s3cret"));
    ASSERT_TRUE(QVUI_ReadEncrypt("Profile", "Other", ini.c_str(), out, sizeof out));
    EXPECT_STREQ("s3cret", out);
}
