/*
 * Follows the mail settings from the INI file through ZAN_NotifyIniFileChanged to the engine's
 * record and on to the settings list shown to the host. The expectations split on the flavor: the
 * web engine must leave both the defaults and the file untouched, while the stream engine must
 * read the section and rewrite the clear password enciphered. A second pass feeds the rewritten
 * file back in to prove that the stored form can be read. The sender rule is tested by itself,
 * without an engine.
 */
#include "foundation/MailSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/EngineTestFixture.h"
#include "platform/secret/Secret.h"
#include "zanthor/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace mail_settings_test {

constexpr bool kStream = Flavor::kStream;

class MailSettingsTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // Keeps the key in the test's own directory, so enciphering here does not depend on a key
        // from outside the test.
        qv::secret::SetKeyFile(dir / "secret.key");
    }
    // The key file is set through a free function and not on the fixture, so it has to be reset
    // here or the setting would outlast the test.
    void TearDown() override { qv::secret::SetKeyFile(""); }
};

TEST_F(MailSettingsTest, KeysAreReadByTheStreamEngineWithThePasswordDeciphered) {
    qvtest::WriteFile(baseIni(), "[eMail]\r\nSMTPServer=smtp.example.net:2525\r\nSubject=Nightly\r\n"
                                 "MAPIProfile=Reports\r\nMAPIPassword=mapi-secret\r\nMailTimeout=15\r\n");
    ASSERT_EQ(ZAN_NotifyIniFileChanged(0), 0);
    const MailSettings& mail = TheMailSettings();
    std::string stored = qvtest::ReadFile(baseIni());
    if constexpr (!kStream) {
        // The web engine sends no mail: the section is not read, and the
        // password stays as the user wrote it.
        EXPECT_EQ(mail.MAPIPassword, "");
        EXPECT_EQ(mail.SMTPServer, "mail");
        EXPECT_NE(stored.find("MAPIPassword=mapi-secret"), std::string::npos) << stored;
        return;
    }
    EXPECT_EQ(mail.Type, "SMTP");
    EXPECT_EQ(mail.Subject, "Nightly");
    EXPECT_EQ(mail.SMTPServer, "smtp.example.net:2525");
    EXPECT_EQ(mail.From, "quorvane@smtp.example.net");  // none given: made from the server's name
    // No ReplyTo is given either, so it takes the sender that was itself just derived.
    EXPECT_EQ(mail.ReplyTo, mail.From);
    EXPECT_EQ(mail.MAPIProfile, "Reports");
    EXPECT_EQ(mail.MAPIPassword, "mapi-secret");
    EXPECT_EQ(mail.MailTimeout, 15);
    // The clear password was rewritten enciphered, and reads back the same.
    EXPECT_EQ(stored.find("mapi-secret"), std::string::npos) << stored;
    EXPECT_NE(stored.find("MAPIPassword=qv1:"), std::string::npos) << stored;
    // Puts a From line directly under the section header and keeps the enciphered password: the 9
    // skips the 7 characters of "[eMail]" and its CR LF.
    qvtest::WriteFile(baseIni(), "[eMail]\r\nFrom=me@example.net\r\n" + stored.substr(stored.find("[eMail]") + 9));
    ZAN_NotifyIniFileChanged(0);
    EXPECT_EQ(TheMailSettings().MAPIPassword, "mapi-secret");
    // With From given, the reply address follows it and no longer the server's name.
    EXPECT_EQ(TheMailSettings().ReplyTo, "me@example.net");

    // Shown as set, never as it is.
    char name[64], value[256];
    std::string shown;
    // Walks the settings by index until the call answers zero, which marks the end of the list.
    for (uint32_t i = 0; ZAN_GetEngineSetting(i, name, sizeof name, value, sizeof value); ++i)
        shown += std::string(name) + "=" + value + "\n";
    // The closing line feed makes this match the whole value and not just its beginning.
    EXPECT_NE(shown.find("MAPIPassword=(set)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SMTPServer=smtp.example.net:2525\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("mapi-secret"), std::string::npos) << shown;
}

// Covers a name with and without a port, a bracketed IPv6 address that loses only its port, a bare
// one whose colons must not be taken for a port, and an empty server.
TEST(MailSettings, SenderIsMadeFromTheServersHostName) {
    struct Case { const char* server; const char* sender; };
    for (const Case& c : {Case{"mail", "quorvane@mail"}, Case{"smtp.example.net:25", "quorvane@smtp.example.net"},
                          Case{"[::1]:2525", "quorvane@[::1]"}, Case{"::1", "quorvane@::1"}, Case{"", "quorvane@"}}) {
        EXPECT_EQ(MailSenderFor(c.server), c.sender) << c.server;
    }
}

}  // namespace mail_settings_test
}  // namespace
ZAN_NAMESPACE_END
