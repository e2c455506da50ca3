#include "platform/secret/Secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/TempDir.h"

namespace {

class SecretKeyFile : public ::testing::Test {
protected:
    void SetUp() override { qv::secret::SetKeyFile(key()); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    std::string key() const { return dir / "secret.key"; }
    qvtest::TempDir dir;
};

// A key file that others may read or change is never used: not to encipher,
// not to decipher. The refusal names the mode and the command that mends it;
// once the mode is private again the stored credential reads as before.
// (Tests run as root, who may read any file: the mode is what is checked.)
TEST_F(SecretKeyFile, AKeyFileOpenToOthersIsRefusedUntilMadePrivate) {
    auto stored = qv::secret::Encrypt("hunter2");
    ASSERT_TRUE(stored) << qv::secret::LastError();

    struct Case {
        mode_t mode;
        const char* shown;
    } refused[] = {{0644, "0644"}, {0640, "0640"}, {0604, "0604"}, {0620, "0620"}, {0602, "0602"}, {0610, "0610"},
                   {0666, "0666"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(0, ::chmod(key().c_str(), c.mode));
        EXPECT_FALSE(qv::secret::Decrypt(*stored));
        std::string why = qv::secret::LastError();
        EXPECT_NE(why.find("key file " + key() + " has mode " + c.shown), std::string::npos) << why;
        EXPECT_NE(why.find("chmod 600 " + key()), std::string::npos) << why;
        EXPECT_FALSE(qv::secret::Encrypt("other")) << "nothing new is enciphered with it either";
    }
    for (mode_t mode : {0600, 0400}) {
        ASSERT_EQ(0, ::chmod(key().c_str(), mode));
        auto clear = qv::secret::Decrypt(*stored);
        ASSERT_TRUE(clear) << std::oct << mode << ": " << qv::secret::LastError();
        EXPECT_EQ(*clear, "hunter2");
    }
    struct stat st;
    ASSERT_EQ(0, ::stat(key().c_str(), &st));
    EXPECT_EQ(32, st.st_size) << "a refused key file is left as it is, never replaced";
}

// A key is made to encipher, never to decipher: a new key would decipher
// nothing stored before it, and would hide that the key file is missing.
TEST_F(SecretKeyFile, DecipheringWithoutAKeyFileMakesNone) {
    qvtest::TempDir other;
    qv::secret::SetKeyFile(other / "secret.key");
    auto stored = qv::secret::Encrypt("hunter2");
    ASSERT_TRUE(stored) << qv::secret::LastError();

    struct stat st;
    ASSERT_NE(0, ::stat(key().c_str(), &st)) << "no key file yet";
    qv::secret::SetKeyFile(key());
    EXPECT_FALSE(qv::secret::Decrypt(*stored));
    EXPECT_NE(qv::secret::LastError().find("no key file " + key()), std::string::npos) << qv::secret::LastError();
    EXPECT_NE(0, ::stat(key().c_str(), &st)) << "none was made";
    EXPECT_EQ("", qv::secret::Decrypt("qv1:").value_or("?")) << "an empty credential needs no key";

    ASSERT_TRUE(qv::secret::Encrypt("other")) << qv::secret::LastError();
    EXPECT_EQ(0, ::stat(key().c_str(), &st)) << "enciphering makes the key";
}

}  // namespace
