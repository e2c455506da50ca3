/*
 * Checks that alert settings survive the trip through a file, that older file forms are read by
 * their own rules, that copies share nothing with their source, and that test alerts reach the
 * right queue. Each test works in its own temporary directory, with the key file there too. The
 * queue test also uses the global cancel and busy flags, so it sets them before use and lowers the
 * busy flags at the end.
 */
#include "cartridge/alerts/AlertConfig.h"

#include <gtest/gtest.h>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

// dir_ is a member, so the directory exists before SetUp names the key file in it and is destroyed
// only after TearDown.
class AlertConfigTest : public ::testing::Test {
protected:
    void SetUp() override { qv::secret::SetKeyFile(dir_ / "key"); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    // Every call overwrites the same p.amp, so a test must finish reading one body before it asks
    // for the next.
    std::string File(const std::string& body) {
        qvtest::WriteFile(dir_ / "p.amp", body);
        return dir_ / "p.amp";
    }
    qvtest::TempDir dir_;
};

TEST_F(AlertConfigTest, OnlyOneSwitchesAKindOnAndAWrittenObjectHasAllFourKeys) {
    // audio=2 is the telling case: a reader that took any non-zero value as on would pass with the
    // other keys.
    AlertConfig config(File("[AlertConfig]\r\naudio=2\r\nemail=1\r\npager=0\r\n"));
    EXPECT_FALSE(config.IsAudioEnabled());
    EXPECT_TRUE(config.IsEmailEnabled());
    EXPECT_FALSE(config.IsPagerEnabled());
    EXPECT_FALSE(config.IsSnmpEnabled());  // no key
    // A kind that is switched off, or has no key at all, still gets its settings object.
    ASSERT_NE(config.GetAudioAlert(), nullptr);
    ASSERT_NE(config.GetSnmpAlert(), nullptr);
    EXPECT_FALSE(AlertConfig().Read());  // no file name

    AlertConfig fresh;
    // One kind on and three off: the loop below shows that a switched-off kind is written too, not
    // left out.
    fresh.SetAudioEnabled(true);
    ASSERT_TRUE(fresh.Write(dir_ / "out.amp"));
    for (const char* key : {"audio", "email", "pager", "snmp"})
        EXPECT_TRUE(qv::ini::Read(dir_ / "out.amp", "AlertConfig", key).has_value()) << key;
    AlertConfig back(dir_ / "out.amp");
    EXPECT_TRUE(back.IsAudioEnabled());
    EXPECT_FALSE(back.IsEmailEnabled());
    EXPECT_EQ(back.GetAudioAlert()->FileName, dir_ / "out.amp");
}

TEST_F(AlertConfigTest, OlderProfileForms) {
    // The snmp=1 switch and the SNMP address are there to be ignored, as is MessageFormat; the
    // checks below would fail if the oldest reader picked them up.
    std::string v0 = File(
        "[AlertConfig]\r\naudio=1\r\nemail=1\r\npager=1\r\nsnmp=1\r\n"
        "[Audio]\r\nTime=4\r\n[Email]\r\nAddress=ops@example.net\r\nMessageFormat=not read\r\n"
        "[Pager]\r\nMode=2\r\nWebPagerId=W1\r\n[SNMP]\r\nAddress=trap-host\r\n");
    AlertConfig old;
    ASSERT_TRUE(old.ReadVersion0(v0));
    EXPECT_TRUE(old.IsEmailEnabled());
    EXPECT_EQ(old.GetEmailAlert()->Address, "ops@example.net");
    EXPECT_TRUE(old.GetEmailAlert()->MessageFormat.IsDefault());  // ReadOld keeps the template
    EXPECT_EQ(old.GetAudioAlert()->LoopTime, 4);
    EXPECT_EQ(old.GetPagerAlert()->PagerID, "W1");
    EXPECT_FALSE(old.IsSnmpEnabled());  // these files have no SNMP part
    EXPECT_TRUE(old.GetSnmpAlert()->Address.empty());

    AlertConfig v1;
    // Days and Hours act as bit masks. Days=2 sets bit 1, so only day 1 is in; Hours=1 sets bit 0,
    // so only hour 0 is in. Hence 1,0 is inside, while 1,1 and 2,0 are not.
    ASSERT_TRUE(v1.ReadVersion1(File("[AlertConfig]\r\npager=1\r\nsnmp=1\r\n[SNMP]\r\nAddress=trap-host\r\n"
                                     "[Pager_TimeRange]\r\nDays=2\r\nHours=1\r\n")));
    EXPECT_TRUE(v1.IsSnmpEnabled());
    EXPECT_EQ(v1.GetSnmpAlert()->Address, "trap-host");
    EXPECT_TRUE(v1.GetPagerAlert()->TimeRange.contains(1, 0));
    EXPECT_FALSE(v1.GetPagerAlert()->TimeRange.contains(1, 1));
    EXPECT_FALSE(v1.GetPagerAlert()->TimeRange.contains(2, 0));
}

TEST_F(AlertConfigTest, ACopyIsIndependentOfItsSource) {
    AlertConfig source;
    source.SetEmailEnabled(true);
    source.GetEmailAlert()->SetAddress("a@example.net");
    // Changes are made to the copy and checked on the source, covering both a switch and a value
    // inside a kind object.
    AlertConfig copy(source);
    copy.GetEmailAlert()->SetAddress("b@example.net");
    copy.SetEmailEnabled(false);
    EXPECT_EQ(source.GetEmailAlert()->Address, "a@example.net");
    EXPECT_TRUE(source.IsEmailEnabled());
    EXPECT_NE(copy.GetEmailAlert(), source.GetEmailAlert());
}

TEST_F(AlertConfigTest, GenerateHandsOnlyTheEnabledKindToItsTestSlot) {
    AlertQueue email(AlertKind::kEmail, dir_.path()), audio(AlertKind::kAudio, dir_.path());
    AlertQueue pager(AlertKind::kPager, dir_.path()), snmp(AlertKind::kSnmp, dir_.path());
    // Raised on purpose, so that finding them false afterwards proves Generate cleared them.
    TestCancelFlag = true;
    PagerCancelFlag = true;
    // These flags are global and may hold values from another test; the checks below need them all
    // down at the start.
    for (auto& flag : TestBusyFlags) flag = false;
    AlertConfig copy;
    copy.SetEmailEnabled(true);
    copy.GetEmailAlert()->SetAddress("ops@example.com");
    // Passing the queues in keeps the test independent of an attached cartridge.
    copy.Generate(&email, &audio, &pager, &snmp);
    EXPECT_FALSE(TestCancelFlag.load());
    EXPECT_FALSE(PagerCancelFlag.load());
    EXPECT_TRUE(copy.GetEmailAlert()->TestMode);
    EXPECT_TRUE(email.TestPending());
    EXPECT_FALSE(audio.TestPending() || pager.TestPending() || snmp.TestPending());
    EXPECT_TRUE(TestBusyFlags[kBusyEmail].load());
    EXPECT_FALSE(TestBusyFlags[kBusyAudio].load() || TestBusyFlags[kBusyPager].load() || TestBusyFlags[kBusySnmp].load());

    // A second test of the kind while the first is pending: the queue keeps
    // the first, and the busy byte is set again.
    TestBusyFlags[kBusyEmail] = false;
    AlertConfig second;
    second.SetEmailEnabled(true);
    second.GetEmailAlert()->SetAddress("other@example.com");
    // The direct call is refused because the first alert still occupies the slot. Generate then
    // meets the same refusal and must raise the busy flag all the same.
    EXPECT_FALSE(email.SetTestAlert(*second.GetEmailAlert()));
    second.Generate(&email, &audio, &pager, &snmp);
    EXPECT_TRUE(TestBusyFlags[kBusyEmail].load());
    for (auto& flag : TestBusyFlags) flag = false;
}

}  // namespace
