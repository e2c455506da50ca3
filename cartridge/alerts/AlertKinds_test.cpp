/*
 * Checks how the four alert kinds turn into ini files and back, and which files count as complete.
 * Most tests write a file, either through an alert's Write or as literal text, then load it
 * through a constructor, ReadOld or ReadVersion1 and compare fields. The validity checks matter
 * beyond this suite: the queue's Reload keeps but skips a file that its kind's IsValidFile
 * refuses. Several expectations deliberately pin differences between a new object's defaults and
 * those of the reader, so the two sets must not be merged casually.
 */
#include <gtest/gtest.h>

#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/MessageText.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

// Each test gets a key file path inside its own temporary folder, so what it enciphers can be read
// back within the test without sharing a key file. TearDown runs before dir_ is destroyed, so the
// key path is replaced while the folder still exists.
class AlertKindsTest : public ::testing::Test {
protected:
    void SetUp() override { qv::secret::SetKeyFile(dir_ / "key"); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    // Calls with the default name write to the same path, so a path returned earlier then names
    // the newer contents. Pass another name when two files must exist together.
    std::string File(const std::string& body, const char* name = "alert.ini") {
        qvtest::WriteFile(dir_ / name, body);
        return dir_ / name;
    }
    qvtest::TempDir dir_;
};

TEST(MessageText, EscapingSwapsTheLettersAndRoundTrips) {
    // CR is written as the letter n and LF as r, the reverse of C: the bytes CR LF come out as
    // \n\r. Stored files hold this form, so correcting the letters would change how they read.
    EXPECT_EQ(EscapeMessage("one\r\ntwo\\three"), "one\\n\\rtwo\\\\three");
    // The "\\n literal" case holds a real backslash followed by n. Its backslash must be doubled
    // on the way out, or it would come back as a line break.
    struct Case { const char* text; } cases[] = {{"a\r\nb"}, {"back\\slash"}, {"\\n literal"}, {""}, {"\n\r\\\\"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UnescapeMessage(EscapeMessage(c.text)), c.text);
    }
    EXPECT_EQ(UnescapeMessage("ends with \\"), "ends with ");  // reads no further than the text
    // An unknown escape keeps both its backslash and its letter, whereas a lone backslash at the
    // end of the text is dropped.
    EXPECT_EQ(UnescapeMessage("a\\xb"), "a\\xb");
    char out[16];
    EXPECT_TRUE(EmailAlert::EscapeMessage("a\nb", out, sizeof out));
    EXPECT_STREQ(out, "a\\rb");
    EXPECT_FALSE(EmailAlert::EscapeMessage(out, out, sizeof out));  // one buffer for both
    // Twenty characters and a terminator cannot fit in the 16 bytes of out, and the call reports
    // this by its result.
    EXPECT_FALSE(EmailAlert::EscapeMessage(std::string(20, 'x').c_str(), out, sizeof out));
    // The template is kept in escaped form, with backslashes before its quotes and line-break
    // letters. Its exact length is pinned, so a change that adds or drops even one character fails
    // here.
    EXPECT_EQ(DefaultMessageTemplate().size(), 344u);
    EXPECT_EQ(DefaultMessageTemplate().find("An alert has been generated for profile \\\"%%PROFILE_DESC%%\\\".\\r\\n"), 0u);
}

TEST_F(AlertKindsTest, EmailFilesAndTheirValidity) {
    EmailAlert alert;
    alert.SetAddress("ops@example.net; oncall@example.net");
    alert.SetMessage("Line one\r\nC:\\path");
    ASSERT_TRUE(alert.Write(dir_ / "q.eap"));
    // A field that was not set is stored as "<mt>" rather than left out, which keeps its key
    // present for IsValidFile; reading turns it back into an empty string.
    EXPECT_EQ(qv::ini::Read(dir_ / "q.eap", "Email", "Subject"), "<mt>");
    EXPECT_EQ(qv::ini::Read(dir_ / "q.eap", "Email", "Message"), "Line one\\n\\rC:\\\\path");
    EXPECT_TRUE(EmailAlert::IsValidFile(dir_ / "q.eap"));
    EmailAlert back(dir_ / "q.eap");
    EXPECT_EQ(back.Message, "Line one\r\nC:\\path");
    EXPECT_EQ(back.Address, alert.Address);
    EXPECT_TRUE(back.Subject.empty());
    EXPECT_TRUE(back.MessageFormat.IsDefault());

    std::string old = File("[Email]\r\nMessage=m\r\nAddress=a@b\r\nProfileName=p\r\nSubject=s\r\nTestMode=2\r\n");
    EXPECT_TRUE(EmailAlert::IsValidFile(old));  // MessageFormat is not needed
    EmailAlert read(old);
    EXPECT_TRUE(read.MessageFormat.IsDefault());
    EXPECT_FALSE(read.TestMode);  // only 1 is a test
    // This file lacks only Address and the next lacks only Message, so each refusal has a single
    // cause.
    EXPECT_FALSE(EmailAlert::IsValidFile(File("[Email]\r\nMessage=m\r\nProfileName=p\r\nSubject=s\r\nTestMode=0\r\n")));
    EXPECT_FALSE(EmailAlert::IsValidFile(File("[Email]\r\nAddress=a\r\nProfileName=p\r\nSubject=s\r\nTestMode=0\r\n")));
    EXPECT_FALSE(EmailAlert::IsValidFile(""));
}

TEST_F(AlertKindsTest, AudioFilesOldAndNew) {
    EXPECT_FALSE(AudioAlert::IsValidFile(File("[Audio]\r\nTestMode=0\r\nPlayMode=1\r\nSoundID=1\r\nTimeMode=1\r\n"
                                              "LoopTime=3\r\nFile=<mt>\r\nProfileName=<mt>\r\n")));
    AudioAlert fresh;
    EXPECT_EQ(fresh.PlayMode, 0);
    ASSERT_TRUE(fresh.Write(dir_ / "q.aap"));
    EXPECT_TRUE(AudioAlert::IsValidFile(dir_ / "q.aap"));
    AudioAlert missing(File("[Audio]\r\n"));
    EXPECT_EQ(missing.PlayMode, 1);  // the reader's defaults differ from a new object's
    EXPECT_EQ(missing.TimeMode, 1);
    EXPECT_EQ(missing.Duration, 10);
    AudioAlert old;
    // 99 is neither the reader's default of 10 nor a value in the file, so finding it afterwards
    // proves that ReadOld leaves Duration alone. The single Time key fills both LoopTime and
    // SecondsTime.
    old.Duration = 99;
    ASSERT_TRUE(old.ReadOld(File("[Audio]\r\nTime=5\r\nFile=ring.wav\r\n")));
    EXPECT_EQ(old.LoopTime, 5);
    EXPECT_EQ(old.SecondsTime, 5);
    EXPECT_EQ(old.Duration, 99);
    EXPECT_EQ(old.File, "ring.wav");
}

TEST_F(AlertKindsTest, SnmpCommunityIsACredential) {
    std::string file = File("[SNMP]\r\nMessage=<mt>\r\nAddress=<mt>\r\nProfileName=<mt>\r\nCommunity=<mt>\r\nTestMode=0\r\n");
    EXPECT_TRUE(SnmpAlert::IsValidFile(file));
    SnmpAlert empty(file);
    EXPECT_TRUE(empty.Community.empty());
    // Community must be present even when it has no value: "<mt>" passes above, while a file
    // without the key is refused.
    EXPECT_FALSE(SnmpAlert::IsValidFile(File("[SNMP]\r\nMessage=m\r\nAddress=a\r\nProfileName=p\r\nTestMode=0\r\n")));

    std::string clear = File("[SNMP]\r\nMessage=m\r\nAddress=a\r\nProfileName=p\r\nCommunity=private\r\nTestMode=0\r\n",
                             "clear.sap");
    // Constructing from a file with a readable community also rewrites that file, so loading is
    // not a read-only step here. The later checks cover both the new contents and a second load
    // from them.
    SnmpAlert alert(clear);
    EXPECT_EQ(alert.Community, "private");
    EXPECT_EQ(qvtest::ReadFile(clear).find("private"), std::string::npos);  // rewritten enciphered
    EXPECT_TRUE(SnmpAlert::IsValidFile(clear));
    EXPECT_EQ(SnmpAlert(clear).Community, "private");
}

TEST_F(AlertKindsTest, PagerDefaultsOfConstructorAndReader) {
    PagerAlert fresh;
    EXPECT_EQ(fresh.PortName, "COM1");
    EXPECT_EQ(fresh.InitString, "ATZ");
    EXPECT_EQ(fresh.DialString, "ATDT");
    EXPECT_EQ(fresh.ActiveID, "9999");
    EXPECT_EQ(fresh.DownID, "0000");
    EXPECT_EQ(fresh.DialDelay, 60);
    EXPECT_EQ(fresh.PINDelay, 15);
    EXPECT_EQ(fresh.MaxLength, 180);
    // An unset password is a null pointer, not an empty string, so callers must test it before
    // using it as text.
    EXPECT_EQ(fresh.GetAlphaPassword(), nullptr);

    // Both "<mt>" and an empty value select the default texts. Keys absent from the file get the
    // reader's own numbers: DialDelay is 40 and PINDelay 8, against 60 and 15 in a new object.
    PagerAlert read(File("[Pager]\r\nPortName=<mt>\r\nInitString=\r\nDialString=<mt>\r\nActiveID=\r\nDownID=<mt>\r\n"
                         "MessageFormat=<mt>\r\nTestMode=2\r\n"));
    EXPECT_EQ(read.PortName, "COM1");
    EXPECT_EQ(read.InitString, "ATZ");
    EXPECT_EQ(read.DialString, "ATDT");
    EXPECT_EQ(read.ActiveID, "9999");
    EXPECT_EQ(read.DownID, "0000");
    EXPECT_EQ(read.BaudRate, 300);
    EXPECT_EQ(read.Parity, 2);
    EXPECT_EQ(read.DialDelay, 40);
    EXPECT_EQ(read.PINDelay, 8);
    EXPECT_TRUE(read.MessageFormat.IsDefault());
    EXPECT_FALSE(read.TestMode);
}

TEST_F(AlertKindsTest, PagerWriteThenReadGivesTheFieldsBack) {
    PagerAlert pager;
    pager.SetNumber("555-0100");
    pager.SetPagerID("77");
    pager.SetPIN("1234");
    pager.SetAlphaPassword("tap-secret");
    pager.WebPassword = "web-secret";
    pager.UserName = "ops";
    pager.SetMessage("Disk full\r\non host1\n");
    pager.MessageFormat.assign("%%PROFILE_DESC%% down");
    pager.SetNumeric();
    pager.SetModemDelivery();
    pager.SetBaudRate(2400);
    pager.SetDialDelay(45);
    pager.MaxLength = 100;
    pager.WebPageUrl = "Service/http://pager.example.net/send?id=%s";
    pager.TimeRange.disable(3, 12);
    // Write strips line breaks from the object itself, which is why the queue's Enqueue writes a
    // pager alert from a copy. Nothing replaces a break, so "full" and "on" run together.
    ASSERT_TRUE(pager.Write(dir_ / "q.pap"));
    EXPECT_EQ(pager.Message, "Disk fullon host1");  // line breaks gone in the object too
    const std::string text = qvtest::ReadFile(dir_ / "q.pap");
    // The writer's spelling of this key differs in case from the reader's, so the round trip
    // relies on key lookup ignoring case.
    EXPECT_NE(text.find("UserName=ops"), std::string::npos);
    EXPECT_NE(text.find("ConnectDelay=15\r\nMaxLength=100\r\n"), std::string::npos);
    EXPECT_EQ(text.find("tap-secret"), std::string::npos);
    EXPECT_TRUE(PagerAlert::IsValidFile(dir_ / "q.pap"));

    PagerAlert back(dir_ / "q.pap");
    EXPECT_EQ(back.Number, "555-0100");
    EXPECT_EQ(back.UserName, "ops");  // read as "Username"
    EXPECT_STREQ(back.GetAlphaPassword(), "tap-secret");
    EXPECT_EQ(back.WebPassword, "web-secret");
    EXPECT_EQ(back.Message, "Disk fullon host1");
    EXPECT_EQ(back.MessageFormat.str(), "%%PROFILE_DESC%% down");
    EXPECT_TRUE(back.IsNumeric());
    EXPECT_TRUE(back.IsModemDelivery());
    EXPECT_EQ(back.BaudRate, 2400);
    EXPECT_EQ(back.DialDelay, 45);
    EXPECT_EQ(back.MaxLength, 100);  // the length the user set survives a save
    EXPECT_EQ(back.WebPageUrl, pager.WebPageUrl);
    EXPECT_EQ(back.TimeRange, pager.TimeRange);
    EXPECT_TRUE(back.FileName == dir_ / "q.pap");
    // A copy does not inherit the path its source was read from.
    EXPECT_TRUE(PagerAlert(back).FileName.empty());

    // Lengths of 10 and 250 and text that is no number all fall back to 180, while 100 was
    // accepted above. Only the MaxLength key changes between rounds.
    for (const char* length : {"10", "250", "junk"}) {
        SCOPED_TRACE(length);
        qv::ini::Write(dir_ / "q.pap", "Pager", "MaxLength", length);
        EXPECT_EQ(PagerAlert(dir_ / "q.pap").MaxLength, 180);
    }
}

TEST_F(AlertKindsTest, PagerQueueFileValidity) {
    PagerAlert noPasswords;
    ASSERT_TRUE(noPasswords.Write(dir_ / "q.pap"));
    EXPECT_TRUE(PagerAlert::IsValidFile(dir_ / "q.pap"));  // empty passwords stored as an enciphered "<mt>"
    PagerAlert back(dir_ / "q.pap");
    EXPECT_EQ(back.GetAlphaPassword(), nullptr);
    // A null value removes the key, and without Priority the file no longer counts as complete.
    qv::ini::Write(dir_ / "q.pap", "Pager", "Priority", nullptr);
    EXPECT_FALSE(PagerAlert::IsValidFile(dir_ / "q.pap"));
    // Writing again restores Priority, so the next refusal is due to AlphaPassword alone.
    ASSERT_TRUE(noPasswords.Write(dir_ / "q.pap"));
    qv::ini::Write(dir_ / "q.pap", "Pager", "AlphaPassword", nullptr);
    EXPECT_FALSE(PagerAlert::IsValidFile(dir_ / "q.pap"));
}

TEST_F(AlertKindsTest, PagerOlderForms) {
    PagerAlert v1;
    // Days=2 selects day index 1 and Hours=1 selects hour index 0. The loop checks all 168 cells,
    // so exactly one hour of the week may be on.
    ASSERT_TRUE(v1.ReadVersion1(File("[Pager]\r\nNumber=1\r\n[Pager_TimeRange]\r\nDays=2\r\nHours=1\r\n")));
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) EXPECT_EQ(v1.TimeRange.contains(d, h), d == 1 && h == 0) << d << " " << h;

    PagerAlert web;
    // Mode=2 means alphanumeric by web: the pager ID comes from WebPagerId, and AlphaNumber is
    // ignored, leaving Number empty.
    ASSERT_TRUE(web.ReadOld(File("[Pager]\r\nMode=2\r\nWebPagerId=PG-42\r\nAlphaNumber=555\r\n")));
    EXPECT_TRUE(web.IsAlphaNumeric());
    EXPECT_TRUE(web.IsWebDelivery());
    EXPECT_EQ(web.PagerID, "PG-42");
    EXPECT_TRUE(web.Number.empty());
    EXPECT_EQ(web.ConnectDelay, 15);
    EXPECT_TRUE(web.MessageFormat.IsDefault());
    PagerAlert numeric;
    // Mode=1 takes NumNumber and ignores the AlphaNumber beside it; Mode=0 below takes
    // AlphaNumber.
    ASSERT_TRUE(numeric.ReadOld(File("[Pager]\r\nMode=1\r\nNumNumber=555-1\r\nAlphaNumber=9\r\n")));
    EXPECT_TRUE(numeric.IsNumeric());
    EXPECT_TRUE(numeric.IsModemDelivery());
    EXPECT_EQ(numeric.Number, "555-1");
    PagerAlert alpha;
    ASSERT_TRUE(alpha.ReadOld(File("[Pager]\r\nMode=0\r\nAlphaNumber=555-2\r\n")));
    EXPECT_TRUE(alpha.IsAlphaNumeric());
    EXPECT_EQ(alpha.Number, "555-2");
    // The file has no delay, and the result is the reader's 40 rather than the 60 the constructor
    // had set.
    EXPECT_EQ(alpha.DialDelay, 40);
}

TEST(PagerTexts, DialableDigitsAndLineBreaks) {
    // Commas, # and * survive along with the digits, while brackets, spaces, hyphens and letters
    // are dropped. Text with nothing dialable gives an empty string.
    struct Case { const char* in; const char* out; } digits[] = {
        {"(555) 12-34 x", "5551234"}, {"1,2#*", "1,2#*"}, {"", ""}, {"abc", ""},
    };
    for (const auto& c : digits) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        EXPECT_EQ(PagerAlert::DialableDigits(text), c.out);
    }
    std::string lines = "first\r\nsecond";
    EXPECT_EQ(PagerAlert::StripLineBreaks(lines), "firstsecond");
}

}  // namespace
