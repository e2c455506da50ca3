/*
 * Checks the mail code at three points: settings read from an INI file, the message text as
 * composed, and delivery over SMTP. The cases built on MailTest write an [eMail] section into a
 * temporary directory, pass it through ReadSettings, and two of them hand the result on to
 * SendMailBody. The MailText cases call ComposeMessage and IsValidUtf8 directly, so they need
 * neither files nor a server.
 */
#include "platform/mail/Mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/secret/Secret.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TempDir.h"

namespace {

using qv::mail::Security;

class MailTest : public ::testing::Test {
protected:
    // The key path is set through a free function and so outlives the test object; TearDown
    // replaces it so that no later test points into this directory.
    void SetUp() override { qv::secret::SetKeyFile(dir_ / "key"); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    std::string Ini(const std::string& body) {
        qvtest::WriteFile(dir_ / "quorvane.ini", "[eMail]\r\n" + body);
        return dir_ / "quorvane.ini";
    }
    qvtest::TempDir dir_;
};

TEST_F(MailTest, SettingsComeFromTheEmailSection) {
    // Host, port and security are compared only in rows with ok set, errorPart only in the others;
    // the rest of a row is filler. A bracketed host keeps its brackets ("[::1]:2525" gives "[::1]"
    // and 2525), and a server without a port gets 25, or 465 under "tls".
    struct Case {
        const char* body;
        bool ok;
        const char* host;
        int port;
        Security security;
        const char* errorPart;
    } cases[] = {
        {"eMailType=SMTP\r\nSMTPServer=127.0.0.1:8025\r\nFrom=m@x\r\n", true, "127.0.0.1", 8025, Security::kNone, ""},
        {"eMailType=smtp\r\nSMTPServer=mail.example.net\r\nFrom=m@x\r\n", true, "mail.example.net", 25,
         Security::kNone, ""},
        {"eMailType=SMTP\r\nSMTPServer=[::1]:2525\r\nFrom=m@x\r\nSMTPSecurity=STARTTLS\r\n", true, "[::1]", 2525,
         Security::kStartTls, ""},
        {"eMailType=SMTP\r\nSMTPServer=mail.example.net\r\nFrom=m@x\r\nSMTPSecurity=tls\r\n", true,
         "mail.example.net", 465, Security::kTls, ""},
        {"eMailType=MAPI\r\nSMTPServer=x\r\nFrom=m@x\r\n", false, "", 0, Security::kNone,
         "not available on this platform"},
        {"eMailType=SMTP\r\nFrom=m@x\r\n", false, "", 0, Security::kNone, "SMTPServer"},
        {"eMailType=SMTP\r\nSMTPServer=x:99999\r\nFrom=m@x\r\n", false, "", 0, Security::kNone, "bad port"},
        {"eMailType=SMTP\r\nSMTPServer=x\r\n", false, "", 0, Security::kNone, "From"},
        {"eMailType=SMTP\r\nSMTPServer=x\r\nFrom=m@x\r\nSMTPSecurity=maybe\r\n", false, "", 0, Security::kNone,
         "SMTPSecurity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Fresh for each row, so a value left by an earlier row cannot satisfy this one.
        qv::mail::Settings settings;
        std::string error;
        EXPECT_EQ(qv::mail::ReadSettings(Ini(c.body), &settings, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(settings.host, c.host);
            EXPECT_EQ(settings.port, c.port);
            EXPECT_EQ(settings.security, c.security);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

TEST_F(MailTest, ThePasswordIsStoredEncipheredAndNeverReported) {
    // Enciphered under the key file from SetUp, which must still be in force when ReadSettings
    // deciphers it.
    const std::string stored = *qv::secret::Encrypt("s3cret-pw");
    qv::mail::Settings settings;
    std::string error;
    ASSERT_TRUE(qv::mail::ReadSettings(
        Ini("eMailType=SMTP\r\nSMTPServer=127.0.0.1:1\r\nFrom=m@x\r\nSMTPUser=me\r\nSMTPPassword=" + stored + "\r\n"),
        &settings, &error));
    EXPECT_EQ(settings.password, "s3cret-pw");
    // Nothing listens on port 1: a failed attempt, with the reason.
    std::string lines;
    settings.connectTimeout = 5;
    EXPECT_EQ(qv::mail::SendMailBody(settings, {"a@x", "s", "b"},
                                     [&](const std::string& line) { lines += line + "\n"; }, nullptr, &error),
              -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ((lines + error).find("s3cret-pw"), std::string::npos);

    // The INI is unchanged but the key is another: the password cannot be deciphered, so reading
    // fails and names the setting.
    qv::secret::SetKeyFile(dir_ / "another-key");
    EXPECT_FALSE(qv::mail::ReadSettings(dir_ / "quorvane.ini", &settings, &error));
    EXPECT_NE(error.find("SMTPPassword"), std::string::npos);
}

TEST(MailText, HeadersCarryTheCharacterSetAndNoInjectedLines) {
    qv::mail::Settings settings;
    settings.from = "monitor@x";
    settings.replyTo = "replies@x";
    // The byte E9 alone is not valid UTF-8, so "caf\xe9" turns both the encoded word and the
    // declared charset to windows-1252. In the last row CR, LF and tab each become one blank,
    // hence two blanks before "Bcc".
    struct Case {
        std::string subject;
        std::string body;
        const char* charset;
        const char* subjectLine;
    } cases[] = {
        {"Alert", "plain\nline", "UTF-8", "Subject: Alert\r\n"},
        {"Größe", "ü", "UTF-8", "Subject: =?UTF-8?B?R3LDtsOfZQ==?=\r\n"},
        {"caf\xe9", "caf\xe9", "windows-1252", "Subject: =?windows-1252?B?Y2Fm6Q==?=\r\n"},
        {"a\r\nBcc: x@y\tz", "b", "UTF-8", "Subject: a  Bcc: x@y z\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subjectLine);
        const std::string text = qv::mail::ComposeMessage(settings, {"to@x", c.subject, c.body}, 0, "<1@x>");
        EXPECT_NE(text.find(c.subjectLine), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("charset=") + c.charset + "\r\n"), std::string::npos);
        // "Bcc" itself stays in the subject as plain text; what must not occur is a line that
        // starts with it.
        EXPECT_EQ(text.find("\r\nBcc"), std::string::npos);
        for (const char* header : {"From: monitor@x\r\n", "To: to@x\r\n", "Reply-To: replies@x\r\n", "Date: ",
                                   "Message-ID: <1@x>\r\n"})
            EXPECT_NE(text.find(header), std::string::npos) << header;
    }
    // A lone LF and a CR LF both come out as one CR LF, and the unterminated last line gains one.
    EXPECT_NE(qv::mail::ComposeMessage(settings, {"to@x", "s", "one\ntwo\r\nthree"}, 0, "<1@x>")
                  .find("\r\n\r\none\r\ntwo\r\nthree\r\n"),
              std::string::npos);
}

TEST(MailText, Utf8IsCheckedStrictly) {
    // The refused rows are a lead byte followed by a letter, a sequence cut short, an overlong
    // form of "/" (C0 AF) and a surrogate (ED A0 80). The last row is a proper four-byte
    // character.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"ascii", true}, {"Grüße", true}, {"\xe9t\xe9", false}, {"\xc3", false},
                 {"\xc0\xaf", false}, {"\xed\xa0\x80", false}, {"\xf0\x9f\x98\x80", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qv::mail::IsValidUtf8(c.text), c.valid);
    }
}

TEST_F(MailTest, ASinkTakesTheMessageAndARefusedRecipientFails) {
    ::mkdir((dir_ / "mails").c_str(), 0755);
    qvtest::SmtpSink sink({dir_ / "mails", {"no@localhost"}});
    ASSERT_TRUE(sink.ok()) << sink.error();
    qv::mail::Settings settings;
    std::string error;
    ASSERT_TRUE(qv::mail::ReadSettings(
        Ini("eMailType=SMTP\r\nSMTPServer=" + sink.Server() + "\r\nFrom=monitor@localhost\r\n"), &settings, &error));
    std::vector<std::string> lines;
    auto progress = [&](const std::string& line) { lines.push_back(line); };
    // SMTP ends a message with a line holding a single dot, so a leading dot is doubled in transit
    // and undone by the receiver. The body starts with one to show that it arrives as written.
    EXPECT_EQ(qv::mail::SendMailBody(settings, {"yes@localhost", "Hi", ".dot line\nend"}, progress, nullptr, &error), 0)
        << error;
    EXPECT_EQ(qv::mail::SendMailBody(settings, {"no@localhost", "Hi", "x"}, progress, nullptr, &error), -1);
    // The server's reply code has to reach the caller's error text.
    EXPECT_NE(error.find("550"), std::string::npos) << error;
    const auto mails = sink.Messages();
    // Only the accepted message may be stored; ASSERT stops here because the next lines index
    // mails[0].
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"yes@localhost"});
    EXPECT_NE(mails[0].text.find("\r\n\r\n.dot line\r\nend\r\n"), std::string::npos) << mails[0].text;
    EXPECT_FALSE(lines.empty());
}

}  // namespace
