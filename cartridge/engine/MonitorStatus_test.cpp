/*
 * Checks the status records through a cartridge attached to three profile files written for each
 * test, with a test clock so that ticks can be compared exactly. The cases follow a record through
 * its life: made new, shown in the host's list, refreshed after an edit, claimed from a pass,
 * removed and restored from a state file. The rest cover the global switch, the sort order and the
 * notices to the host. Records are made by the tests themselves, without a monitor thread.
 */
#include "cartridge/engine/MonitorStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorProfile.h"

namespace {

using namespace qvm;
using qvmtest::CartridgeTest;

using qvmtest::StillClock;

// The three profiles differ on purpose: the first leaves port and interval to the defaults, the
// second gives both, and the third is disabled and has an unknown interval unit.
class StatusTest : public CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Installed before Attach, so that times read during attaching come from the test clock
        // too.
        SetClockForTesting(&clock_);
        Profile("lert0000.amp", "Ping", "PING", "127.0.0.1", "");
        Profile("lert0001.amp", "Web", "HTTP", "www.example.net", "PortID=80\r\nPollTime=2\r\nPollTimeUnit=1\r\n");
        Profile("lert0002.amp", "Off", "FTP", "ftp.example.net", "Disabled=1\r\nPollTime=2\r\nPollTimeUnit=7\r\n");
        Attach();
        profiles_ = TheCartridge()->Profiles;
        ASSERT_EQ(profiles_.size(), 3u);
    }
    void TearDown() override {
        // The fixture's own references to the profiles go before the base class tears the
        // cartridge down. The clock is put back last, before clock_ ends with the fixture.
        profiles_.clear();
        CartridgeTest::TearDown();
        SetClockForTesting(nullptr);
    }
    // The extra text lands at the end of the file, inside [Monitor], so its keys belong to that
    // section and each needs its own line end.
    void Profile(const char* file, const char* description, const char* type, const char* host, const char* more) {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + description +
                                         "\r\n[Monitor]\r\nMonitorType=" + type + "\r\nHostName=" + host + "\r\n" + more);
    }
    MonitorStatusList& List() { return TheCartridge()->StatusList; }
    // Goes the way the host does: a host record is filled from the profile, and the line and
    // display state are asked for with it.
    std::string ListText(MonitorProfile& profile, uint32_t* state) {
        PROFILE record{};
        profile.FillHostRecord(&record);
        char line[512];
        *state = QVM_GetMainListText(&record, line, sizeof line);
        return line;
    }
    StillClock clock_;
    std::vector<std::shared_ptr<MonitorProfile>> profiles_;
};

TEST_F(StatusTest, NewRecordsSayInitializingOrDisabledWithTheirIntervals) {
    auto ping = NewMonitorStatus(profiles_[0].get());
    auto web = NewMonitorStatus(profiles_[1].get());
    auto off = NewMonitorStatus(profiles_[2].get());
    ASSERT_TRUE(ping && web && off);
    EXPECT_EQ(ping->StatusText, "Initializing");
    EXPECT_EQ(ping->DisplayState, 1);
    EXPECT_EQ(ping->NeedsInit, 1);
    EXPECT_EQ(ping->State, 1);
    EXPECT_EQ(ping->LastResult, 1);
    // The profile's file has no PortID, and the record takes over the -1 that the settings then
    // hold.
    EXPECT_EQ(ping->Port, -1);
    EXPECT_EQ(ping->PollMs, 5u * 60000);  // reader's default: 5 minutes
    EXPECT_EQ(web->PollMs, 120000u);      // 2 x minutes
    EXPECT_EQ(web->Host, "www.example.net");
    EXPECT_EQ(off->StatusText, "Disabled");
    EXPECT_EQ(off->DisplayState, 3);
    EXPECT_EQ(off->PollMs, 2000u);  // unit 7 counts as seconds
    EXPECT_EQ(List().size(), 3u);
    EXPECT_EQ(List().Find(profiles_[1].get()), web);
}

TEST_F(StatusTest, ListTextShowsTheRecordAndItsTimeOnlyOncePolled) {
    uint32_t state = 0;
    // Without a record the profile is still listed, with "n/a" for both status and time and with
    // display state 1.
    EXPECT_EQ(ListText(*profiles_[1], &state), "Web\tHTTP\twww.example.net\tn/a\tn/a");
    EXPECT_EQ(state, 1u);
    auto web = NewMonitorStatus(profiles_[1].get());
    // A time of change alone is not shown: the column stays "n/a" until LastPollTick is set below.
    web->StateSinceTime = 1700000000;
    EXPECT_EQ(ListText(*profiles_[1], &state), "Web\tHTTP\twww.example.net\tInitializing\tn/a");
    EXPECT_EQ(state, 1u);
    web->SetStatus("Down", 2);
    web->LastPollTick = clock_.tick;
    // 1700000000 seconds is 22:13:20 on 14 November 2023 in UTC, which is why SetUp fixes the time
    // zone.
    EXPECT_EQ(ListText(*profiles_[1], &state), "Web\tHTTP\twww.example.net\tDown\tTue Nov 14 22:13:20 2023");
    EXPECT_EQ(state, 2u);
}

TEST_F(StatusTest, RefreshKeepsTheStateForANewIntervalAndStartsAgainForANewDevice) {
    auto web = NewMonitorStatus(profiles_[1].get());
    web->NeedsInit = 0;
    // Must not be 0, or the refresh would ask for initialising whatever had changed.
    web->StateSinceTick = clock_.tick - 1000;
    web->State = 0;
    web->SetStatus("Down", 2);
    // Cleared so that the value checked below can only come from the refresh.
    web->NextPollTick = 0;
    // Claimed first, because the refresh ends by releasing the record.
    ClaimMonitorStatus(web.get());
    profiles_[1]->GetSettings()->PollTime = 3;
    RefreshMonitorStatus(profiles_[1].get());
    EXPECT_EQ(web->Busy, 0);  // released
    EXPECT_EQ(web->PollMs, 180000u);
    EXPECT_EQ(web->NextPollTick, clock_.tick + 1000);  // due one second later, past 2^32 without wrapping
    EXPECT_EQ(web->NeedsInit, 0);
    EXPECT_EQ(web->StatusText, "Down");
    EXPECT_TRUE(profiles_[1]->Changed);

    ClaimMonitorStatus(web.get());
    // The interval stays as it is this time, so the port alone causes the new initialising.
    profiles_[1]->GetSettings()->SetPort(8080);
    RefreshMonitorStatus(profiles_[1].get());
    EXPECT_EQ(web->Port, 8080);
    EXPECT_EQ(web->NeedsInit, 1);
    EXPECT_EQ(web->StatusText, "Initializing");
    EXPECT_EQ(web->DisplayState, 1);
}

TEST_F(StatusTest, ClaimingARecordWhosePassRunsCancelsThePass) {
    auto web = NewMonitorStatus(profiles_[1].get());
    auto valid = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard<std::mutex> lock(List().InUseLock);
        web->Busy = 2;  // a worker's pass holds it
    }
    {
        std::lock_guard<std::mutex> fields(web->Lock);
        web->PollValid = valid;
    }
    // At once: the claim never waits (a wait would end the pass here, so
    // that a claim that waits for it still returns).
    int waits = 0;
    ClaimMonitorStatus(web.get(), [&] {
        ++waits;
        List().Release(*web);
    });
    EXPECT_EQ(waits, 0);
    // The claimer cleared the pass's own flag, the one that PollValid shares with it.
    EXPECT_FALSE(valid->load());  // the pass's result is dropped
    EXPECT_EQ(web->Busy, 1);

    // A record held by a claimer (no pass) is waited for.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        List().Release(*web);
    });
    ClaimMonitorStatus(web.get());
    releaser.join();
    EXPECT_EQ(web->Busy, 1);
}

TEST_F(StatusTest, RemovingARecordLeavesItsProfileToThePassThatHoldsIt) {
    // A weak pointer watches the profile's lifetime without prolonging it.
    std::weak_ptr<MonitorProfile> watched = profiles_[1];
    auto web = NewMonitorStatus(profiles_[1].get());
    std::shared_ptr<MonitorStatus> pass = web;  // a pass in its probe
    PROFILE* record = nullptr;
    PROFILE* previous = nullptr;
    // Each call continues after the previous record, so the second turn leaves the host record of
    // "Web" in record.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(QVM_FindProfile(nullptr, previous, nullptr, &record), 1u);
        previous = record;
    }
    // The test gives up its other references, so that after the deletion only pass keeps the
    // record, and through it the profile.
    profiles_.clear();
    web.reset();
    EXPECT_EQ(QVM_DeleteProfile(nullptr, record), 1u);
    EXPECT_EQ(List().size(), 0u);
    EXPECT_FALSE(watched.expired());  // the pass still reads it
    EXPECT_EQ(pass->Profile->Description, "Web");
    pass.reset();
    EXPECT_TRUE(watched.expired());
}

TEST_F(StatusTest, RestoredRecordsFromStateFiles) {
    qvtest::WriteFile(suite_ / "empty.msf", "[MonitorState]\r\n");
    qvtest::WriteFile(suite_ / "down.msf", "[MonitorState]\r\nProfileID=7\r\nLastState=3\r\nLastPollState=0\r\n"
                                           "LastRecoveryAction=1\r\nLastRecoveryActionAttempt=2\r\n");
    MonitorStateRecord none((suite_ / "empty.msf").c_str());
    EXPECT_EQ(none.LastState, 5u);
    EXPECT_EQ(none.LastPollState, 5u);
    // States 5 and 5 match no saved state, so the restored record has to be initialised, yet its
    // next poll is a full interval away.
    auto initializing = RestoreMonitorStatus(profiles_[0].get(), none);
    EXPECT_EQ(initializing->StatusText, "Initializing");
    EXPECT_EQ(initializing->NeedsInit, 1);
    EXPECT_EQ(initializing->NextPollTick, clock_.tick + initializing->PollMs);

    // LastState 3 alone decides for "Down". The ProfileID in the file plays no part here, since
    // the profile is passed directly.
    auto down = RestoreMonitorStatus(profiles_[1].get(), MonitorStateRecord((suite_ / "down.msf").c_str()));
    EXPECT_EQ(down->StatusText, "Down");
    EXPECT_EQ(down->DisplayState, 2);
    EXPECT_EQ(down->RealertTick, clock_.tick);
    EXPECT_EQ(profiles_[1]->GetRecovery()->LastRecoveryAction, 1);
    EXPECT_EQ(profiles_[1]->GetRecovery()->LastRecoveryActionAttempt, 2);
    EXPECT_EQ(profiles_[1]->GetSettings()->LastPollTime, clock_.now);

    // For an enabled profile this pair would give "Down / Verifying"; the disabled profile wins
    // over it.
    MonitorStateRecord verifying;
    verifying.LastState = 1;
    verifying.LastPollState = 0;
    EXPECT_EQ(RestoreMonitorStatus(profiles_[2].get(), verifying)->StatusText, "Disabled");  // profile disabled
}

TEST_F(StatusTest, EnableMonitoringRewritesEveryRecord) {
    for (const auto& profile : profiles_) NewMonitorStatus(profile.get());
    EnableMonitoring(0);
    for (const auto& record : List().Snapshot()) {
        EXPECT_EQ(record->StatusText, "Disabled");
        EXPECT_EQ(record->DisplayState, 3);
    }
    EXPECT_TRUE(List().DisableAlertModule);
    // Removing and making the record again moves "Ping" to the end of the list. The order is then
    // Web, Off, Ping, which gives the three texts expected below.
    List().Remove(profiles_[0].get());
    EXPECT_EQ(NewMonitorStatus(profiles_[0].get())->StatusText, "Disabled");  // made while switched off
    EnableMonitoring(1);
    std::vector<std::string> texts;
    for (const auto& record : List().Snapshot()) texts.push_back(record->StatusText);
    EXPECT_EQ(texts, (std::vector<std::string>{"Initializing", "Disabled", "Initializing"}));
    EXPECT_FALSE(List().DisableAlertModule);
}

TEST_F(StatusTest, CompareByStatusTextAndTimeOfChange) {
    auto ping = NewMonitorStatus(profiles_[0].get());
    auto web = NewMonitorStatus(profiles_[1].get());
    auto off = NewMonitorStatus(profiles_[2].get());
    ping->SetStatus("Up", 0);
    web->SetStatus("Down", 2);
    ping->StateSinceTime = 100;
    web->StateSinceTime = 200;
    off->StateSinceTime = 300;  // disabled: counts as 0
    PROFILE a{}, b{}, c{};
    profiles_[0]->FillHostRecord(&a);
    profiles_[1]->FillHostRecord(&b);
    profiles_[2]->FillHostRecord(&c);
    // Key 3 compares the status texts and key 4 the times of change, 100 for a against 200 for b.
    EXPECT_EQ(QVM_CompareFunc(&a, &b, 3), 1);   // "Up" after "Down"
    EXPECT_EQ(QVM_CompareFunc(&b, &a, 3), -1);
    EXPECT_EQ(QVM_CompareFunc(&a, &b, 4), -1);  // an order both ways, as every sort needs
    EXPECT_EQ(QVM_CompareFunc(&b, &a, 4), 1);
    // By its stored 300 the disabled profile would come last; counted as 0 it comes before the 100
    // of a.
    EXPECT_EQ(QVM_CompareFunc(&c, &a, 4), -1);
    EXPECT_EQ(QVM_CompareFunc(&a, &a, 4), 0);
}

int g_notified = 0;
void Notified(void*) { ++g_notified; }

TEST_F(StatusTest, TheHostHearsOfChangedProfilesOnlyWhileTheMonitorRuns) {
    ASSERT_EQ(SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&Notified)), 1);
    // The counter is a global, so it is cleared after the callback is supplied and before the
    // first counted call.
    g_notified = 0;
    profiles_[1]->Changed = true;
    TheCartridge()->NotifyProfilesChanged(false);
    // The call is dropped while the monitor is not running, but the Changed mark survives it: the
    // next call, with the monitor running, reports the profile and clears the mark.
    EXPECT_EQ(g_notified, 0);
    TheCartridge()->MonitorRunning = true;
    TheCartridge()->NotifyProfilesChanged(false);
    EXPECT_EQ(g_notified, 1);
    EXPECT_FALSE(profiles_[1]->Changed);
    EXPECT_EQ(profiles_[1]->NotifiedTick, clock_.tick);
    TheCartridge()->NotifyProfilesChanged(true);
    // With true all three profiles are reported, marked or not: 1 + 3 = 4.
    EXPECT_EQ(g_notified, 4);
    // The flag was set by hand with no run behind it, so it is taken back before the teardown.
    TheCartridge()->MonitorRunning = false;
}

}  // namespace
