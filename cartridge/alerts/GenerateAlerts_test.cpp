/*
 * Runs GenerateAlerts on a hand-built record and compares the two things it leaves behind, the
 * status-log entries and the files in the queue folder. The queues are real but no worker is
 * started, so a queued alert stays on disk and can be read back. SetUp fixes the time zone, the
 * clock for the pager's hours and the record's values, which makes the expected strings exact. The
 * tests then switch on audio or SNMP, or list e-mail and pager profiles written as files, as they
 * need them.
 */
#include "cartridge/alerts/GenerateAlerts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "platform/sync/Mutex.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

class GenerateAlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The time zone belongs to the whole process, so the old value is kept for TearDown. With
        // UTC the local times in entries and messages are the same on every machine.
        if (const char* old = std::getenv("TZ")) oldZone_ = old;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        qv::secret::SetKeyFile(dir_ / "key");
        qv::sync::SetLockFolder(dir_ / "run/");
        ::mkdir((dir_ / "queue").c_str(), 0755);
        // The order of this list fixes the indexes below: 0 audio, 1 e-mail, 2 pager, 3 SNMP. All
        // four queues share one folder.
        for (AlertKind kind : {AlertKind::kAudio, AlertKind::kEmail, AlertKind::kPager, AlertKind::kSnmp})
            queues_.push_back(std::make_unique<AlertQueue>(kind, dir_ / "queue"));
        targets_.audio = queues_[0].get();
        targets_.email = queues_[1].get();
        targets_.pager = queues_[2].get();
        targets_.snmp = queues_[3].get();
        targets_.logPath = dir_ / "qvm_alrt.log";
        // Wednesday 1980-01-02 02:03:55.
        targets_.now = [] { return time_t{315626635}; };
        // The queues drop alerts while this is off, so without it no test would find a file.
        ServiceRunning = true;

        auto profile = std::make_shared<MonitorProfile>();
        profile->SetDescription("Shop front");
        profile->ProfileID = 4242;
        profile->GetSettings()->SetHostName("web01");
        record_.Profile = profile;
        record_.Host = "web01";
        record_.Port = 80;
        // The same second as targets_.now. Entries and messages show it as "Wed Jan 02 02:03:55
        // 1980".
        record_.StateSinceTime = 315626635;
        record_.StatusText = "Down / Verifying";
        record_.DisplayState = kDisplayInitializing;
        record_.EventText = "Device Failed";
        record_.EventMessage = "no answer";
    }
    void TearDown() override {
        ServiceRunning = false;
        queues_.clear();
        qv::secret::SetKeyFile("");
        if (oldZone_.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", oldZone_.c_str(), 1);
        }
        ::tzset();
    }

    MonitorProfile& Profile() { return *record_.Profile; }

    // Writes a named e-mail profile and answers its path, which is the form AlertEmailList holds.
    std::string EmailProfile(const char* name, const char* address) {
        EmailAlert alert;
        alert.SetAddress(address);
        EXPECT_TRUE(alert.Write(dir_ / name));
        return dir_ / name;
    }
    // The two codes differ, so a test can tell which of them was sent. SetAll(false) leaves no
    // hours in the range, so the pager is off whatever the clock says.
    std::string PagerProfile(const char* name, bool numeric, bool inHours) {
        PagerAlert pager;
        if (numeric) pager.SetNumeric();
        pager.SetNumber("5551234");
        pager.SetActiveID("123456");
        pager.SetDownID("42");
        if (!inHours) pager.TimeRange.SetAll(false);
        EXPECT_TRUE(pager.Write(dir_ / name));
        return dir_ / name;
    }
    std::vector<QueueFileInfo> Files() { return ListQueueFiles(dir_ / "queue"); }
    // Field 6 of an entry is its action. Collected in log order, the actions show both which
    // alerts were made and in what sequence.
    std::vector<std::string> Actions() {
        std::vector<std::string> actions;
        for (const auto& entry : qvmtest::ReadStatusLog(targets_.logPath))
            for (const auto& [id, text] : entry)
                if (id == 6) actions.push_back(text);
        return actions;
    }

    qvtest::TempDir dir_;
    std::string oldZone_;
    std::vector<std::unique_ptr<AlertQueue>> queues_;
    AlertTargets targets_;
    MonitorStatus record_;
};

TEST_F(GenerateAlertsTest, EveryKindAlertsInOrderWithOneEntryAndOneFileEach) {
    Profile().GetAlertConfig()->SetAudioEnabled(true);
    Profile().GetAlertConfig()->SetSnmpEnabled(true);
    Profile().AlertEmailList = {EmailProfile("a.rap", "ops@example.net"), EmailProfile("b.rap", "dev@example.net")};
    Profile().AlertPagerList = {PagerProfile("p.rap", true, true)};

    GenerateAlerts(&record_, 0, "timed out", targets_);

    EXPECT_EQ(Actions(), (std::vector<std::string>{"audio Beep", "snmp", "email ops@example.net",
                                                   "email dev@example.net", "num_page 5551234"}));
    // The entries above show the order; the files' times can tie on a coarse file-system clock,
    // so the files are checked as a set: one per alert, each of its kind and readable.
    auto files = Files();
    // One audio, one SNMP, two e-mail and one pager alert make five files.
    ASSERT_EQ(files.size(), 5u);
    std::map<AlertKind, int> kinds;
    for (const QueueFileInfo& file : files) {
        SCOPED_TRACE(file.path);
        ++kinds[file.kind];
        EXPECT_TRUE(file.valid);
    }
    EXPECT_EQ(kinds, (std::map<AlertKind, int>{
                         {AlertKind::kAudio, 1}, {AlertKind::kSnmp, 1}, {AlertKind::kEmail, 2}, {AlertKind::kPager, 1}}));
    // File numbers start at 0000 for each kind, so this is the second e-mail alert, the one made
    // from "b.rap".
    EmailAlert mailed(dir_ / "queue/lert0001.eap");
    EXPECT_EQ(mailed.Address, "dev@example.net");
    EXPECT_EQ(mailed.ProfileName, "Shop front");
    const std::string type = Profile().GetSettings()->GetTypeName();
    EXPECT_NE(mailed.Message.find("The device web01 (Type: " + type + ") is DOWN since Wed Jan 02 02:03:55 1980."),
              std::string::npos)
        << mailed.Message;

    // The whole entry of the first alert.
    const auto entries = qvmtest::ReadStatusLog(targets_.logPath);
    std::vector<int32_t> ids;
    for (const auto& [id, text] : entries[0]) ids.push_back(id);
    // The checks below use positions counted from 0: [3] is field 4 and [7] is field 8, but [8] is
    // field 10 because 9 is left out.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(entries[0][3].second, "DOWN");
    EXPECT_EQ(entries[0][4].second, "timed out");
    EXPECT_EQ(entries[0][6].second, "315626635 Wed Jan 02 02:03:55 1980");
    EXPECT_EQ(entries[0][7].second, "4242");
    EXPECT_EQ(entries[0][8].second, "1 Down / Verifying");
}

TEST_F(GenerateAlertsTest, UpAlertsNeedUpAlarm) {
    Profile().GetAlertConfig()->SetAudioEnabled(true);
    Profile().GetSettings()->SetUpAlarm(false);
    GenerateAlerts(&record_, 1, "back", targets_);
    EXPECT_TRUE(Actions().empty());
    EXPECT_TRUE(Files().empty());
    // UpAlarm is still off here, so this shows that it does not hold back down alerts. Finding
    // exactly one entry and one file also confirms that the up call left nothing behind.
    GenerateAlerts(&record_, 0, "gone", targets_);
    EXPECT_EQ(Actions(), std::vector<std::string>{"audio Beep"});
    EXPECT_EQ(Files().size(), 1u);
}

// The whole code the pager page accepts (up to 30 digits) goes out.
TEST_F(GenerateAlertsTest, NumericPagersSendTheirWholeCode) {
    Profile().AlertPagerList = {PagerProfile("p.rap", true, true)};
    // The up call comes first, so file 0000 must hold the active code and file 0001 the down code.
    GenerateAlerts(&record_, 1, "up", targets_);
    GenerateAlerts(&record_, 0, "down", targets_);
    auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(PagerAlert(dir_ / "queue/lert0000.pap").Message, "123456");
    EXPECT_EQ(PagerAlert(dir_ / "queue/lert0001.pap").Message, "42");
}

TEST_F(GenerateAlertsTest, APagerOutsideItsHoursIsLoggedUndeliveredAndNotQueued) {
    Profile().AlertPagerList = {PagerProfile("p.rap", false, false)};
    GenerateAlerts(&record_, 0, "down", targets_);
    // The pager was not made numeric, hence "alph_page"; "undelivered" takes the place of its
    // number.
    EXPECT_EQ(Actions(), std::vector<std::string>{"alph_page undelivered"});
    EXPECT_TRUE(Files().empty());
}

TEST_F(GenerateAlertsTest, AnAudioAlertWithAWaveFileLogsTheFile) {
    Profile().GetAlertConfig()->SetAudioEnabled(true);
    // The play mode matters as much as the file: with mode 0 the entry would read "audio Beep"
    // whatever file is set.
    Profile().GetAlertConfig()->GetAudioAlert()->SetPlayMode(1);
    Profile().GetAlertConfig()->GetAudioAlert()->SetFile("alarm.wav");
    GenerateAlerts(&record_, 0, "down", targets_);
    EXPECT_EQ(Actions(), std::vector<std::string>{"audio alarm.wav"});
}

TEST_F(GenerateAlertsTest, ADeletedEmailProfileStillQueuesAnAlertWithoutAddress) {
    // No file was written at this path, which to the reader is the same as a profile that has been
    // deleted.
    Profile().AlertEmailList = {dir_ / "gone.rap"};
    GenerateAlerts(&record_, 0, "down", targets_);
    // The blank after "email" stays, because the empty address is simply appended to it.
    EXPECT_EQ(Actions(), std::vector<std::string>{"email "});
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].valid);
    EXPECT_TRUE(EmailAlert(files[0].path).Address.empty());
}

TEST_F(GenerateAlertsTest, WithoutTheServiceEntriesAreWrittenAndNothingIsQueued) {
    // SetUp switched this on. The targets still point to real queues, so it is the queue itself
    // that turns the alert away, after the entry has been written.
    ServiceRunning = false;
    Profile().AlertEmailList = {EmailProfile("a.rap", "ops@example.net")};
    GenerateAlerts(&record_, 0, "down", targets_);
    EXPECT_EQ(Actions().size(), 1u);
    EXPECT_TRUE(Files().empty());
}

TEST(PolledTypes, OnlyTrapsAndLogFilesAreNotPolled) {
    for (int32_t type = 0; type < 40; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(IsPolledMonitorType(type), type != kSnmpTrap && type != kLogFile);
    }
    // The loop compares with the two names and would pass with other values behind them, so these
    // checks pin the numbers. Together they show that 7 and 11 are the only types from 0 to 39
    // that are not polled.
    EXPECT_EQ(kSnmpTrap, 7);
    EXPECT_EQ(kLogFile, 11);
}

}  // namespace
