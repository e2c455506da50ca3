/*
 * Runs RunMonitorPass one pass at a time on records built from five profile files and checks what
 * each pass leaves in the record, the status log and the alerts. A fixture replaces the clock, the
 * probe and the alert function, so a test sets the probe's answer, moves time by hand and calls
 * Pass, which takes the record as a worker would. State carries over from pass to pass in the
 * record and the clock, so the order of Pass and Advance calls in a test is its scenario. Most
 * expected values follow from the 2 s poll interval and the 10 s or zero fail interval in the
 * profiles. The last test removes the replaced probe and calls the real dispatch.
 */
#include "cartridge/engine/MonitorPass.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/StatusLogEntries.h"

namespace {
namespace monitor_pass_test {

using namespace qvm;
using qvmtest::CartridgeTest;

using qvmtest::StillClock;
using Entry = qvmtest::LogEntry;

std::string Field(const Entry& entry, int32_t id) {
    for (const auto& [fieldId, text] : entry)
        if (fieldId == id) return text;
    return "<none>";
}

// "KIND STATE" of each entry.
std::vector<std::string> Kinds(const std::vector<Entry>& entries) {
    std::vector<std::string> kinds;
    for (const Entry& entry : entries) kinds.push_back(Field(entry, kFieldKind) + " " + Field(entry, kFieldState));
    return kinds;
}

// Profiles: 0 PING polled every 2 s, fail interval 10 s; 1 the same with a
// fail interval of 0; 2 SNMP Trap; 3 Log File; 4 Disk Space on a path that does not exist.
class PassTest : public CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The still clock goes in before the profiles are attached, because a MonitorProfile
        // stamps its NotifiedTick from the engine's clock when it is constructed.
        SetClockForTesting(&clock_);
        // With unit 0 the times are seconds: PollTime=2 shows up in the tests as 2000 ticks and
        // FailTime=10 as 10000 ticks.
        const char* times = "PollTime=2\r\nPollTimeUnit=0\r\nFailTime=10\r\nFailTimeUnit=0\r\n";
        Profile("lert0000.amp", "PING", "127.0.0.1", times);
        Profile("lert0001.amp", "PING", "127.0.0.2", "PollTime=2\r\nPollTimeUnit=0\r\nFailTime=0\r\n");
        Profile("lert0002.amp", "SNMP Trap", "10.0.0.1", times);
        Profile("lert0003.amp", "Log File", "/var/log/x.log", times);
        Profile("lert0004.amp", "Disk Space", "/no/such/disk", times);
        Attach();
        // Tests pick a record by its index, so they rely on the profiles being listed in the order
        // of their file names. The assertion below stops the test if a profile did not load.
        for (const auto& profile : TheCartridge()->Profiles) records_.push_back(NewMonitorStatus(profile.get()));
        ASSERT_EQ(records_.size(), 5u);
        // Stands in for every probe. The hook during_ runs before the answer is returned, so
        // whatever it does happens while the pass is still waiting for its probe.
        SetProbeForTesting([this](const ProbeTarget& target, char* message, size_t size) {
            ++probes_;
            if (during_) during_();
            // With no message set, the buffer keeps what the pass put there beforehand. That is
            // why tests that pass no message see "0 OK" in the alert even for a failed probe.
            if (!message_.empty()) std::snprintf(message, size, "%s", message_.c_str());
            seenHost_ = target.Host;
            if (!event_.empty() && target.EventMessage) *target.EventMessage = event_;
            return answer_;
        });
        // Writes down the record as it stands at the moment of the alert, not after the pass:
        // state, status text, event text and message, as in "0 Down / Verifying / Device Failed /
        // 2 Missing reply from Ping".
        SetAlertsForTesting([this](MonitorStatus& record, int state, const char* message) {
            alerts_.push_back(std::to_string(state) + " " + record.StatusText + " / " + record.EventText + " / " +
                              message);
            alertStateTimes_.push_back(record.StateSinceTime);
        });
    }
    // The probe and alert functions capture this fixture, so they are taken out first, and the
    // records go before the cartridge does. The clock is given back last, so code run by the base
    // teardown still reads clock_ while it exists.
    void TearDown() override {
        SetProbeForTesting(nullptr);
        SetAlertsForTesting(nullptr);
        records_.clear();
        CartridgeTest::TearDown();
        SetClockForTesting(nullptr);
    }
    // The extra lines are appended straight after HostName and so land in the [Monitor] section.
    // No MinorVersion is written, so MonitorProfile::Read takes its default of 2 and no conversion
    // of an older form starts.
    void Profile(const char* file, const char* type, const char* host, const char* more) {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + file + "\r\n[Monitor]\r\nMonitorType=" +
                                         type + "\r\nHostName=" + host + "\r\n" + more);
    }
    // The record as a scan leaves it after initialising it.
    MonitorStatus& Initialised(size_t index) {
        MonitorStatus& record = *records_.at(index);
        record.NeedsInit = 0;
        record.InitPending = 1;
        // A zero StateSinceTick marks a record without any result yet; the next pass then treats
        // its answer as a first result and writes an INIT entry rather than a STATUS entry.
        record.StateSinceTick = 0;
        record.State = 1;
        record.LastResult = 1;
        return record;
    }
    // Plays the worker: marks the record taken, copies the profile into a PassInput, then runs the
    // pass. Profile fields changed by a test between two calls are therefore seen by the second
    // one.
    PassOutcome Pass(MonitorStatus& record, int answer, const std::string& message = "") {
        answer_ = answer;
        message_ = message;
        {
            // The inner block frees the lock before the pass starts. The pass runs its probe with
            // no lock held, and a claimer must be able to get in during that time.
            std::lock_guard<std::mutex> lock(TheCartridge()->StatusList.InUseLock);
            record.Busy = 2;
        }
        PassInput in;
        in.t = clock_.tick;
        in.T = clock_.now;
        TakePassInput(record, &in);
        // Set after TakePassInput, so the fixture's own switch, log path and stop flag stand
        // whatever the copy put there.
        in.GenerateStartupAlerts = startupAlerts_;
        in.LogPath = StatusLogPath();
        in.Target.Stop = &stop_;
        return RunMonitorPass(record, TheCartridge()->StatusList, in);
    }
    // Moves both clocks, the calendar one in whole seconds cut off at each call. Advance(1) moves
    // only the tick, and two calls of 1500 move the calendar by 2 s, not 3.
    void Advance(uint64_t ms) {
        clock_.tick += ms;
        clock_.now += static_cast<int32_t>(ms / 1000);
    }
    std::vector<Entry> Log() { return qvmtest::ReadStatusLog(StatusLogPath()); }

    StillClock clock_;
    // The event text the test's probe leaves (empty: none).
    std::string event_;
    std::vector<std::shared_ptr<MonitorStatus>> records_;
    // The record's state time as each alert saw it.
    std::vector<int32_t> alertStateTimes_;
    int answer_ = 1;
    std::string message_;
    std::string seenHost_;
    int probes_ = 0;
    std::function<void()> during_;
    bool startupAlerts_ = true;
    // Reaches the pass through Target.Stop; a test sets it from during_ to stop the run in the
    // middle of a probe.
    std::atomic<bool> stop_{false};
    std::vector<std::string> alerts_;
};

TEST_F(PassTest, AFirstGoodProbeGoesUpWithAnInitEntryAndTheNextPollOneIntervalLater) {
    MonitorStatus& record = Initialised(0);
    PassOutcome outcome = Pass(record, 1);
    EXPECT_TRUE(outcome.ResultChanged);
    EXPECT_EQ(seenHost_, "127.0.0.1");
    EXPECT_EQ(record.StatusText, "Up");
    EXPECT_EQ(record.DisplayState, 0);
    EXPECT_EQ(record.State, 1);
    EXPECT_EQ(record.Busy, 0);
    EXPECT_EQ(record.StateSinceTick, clock_.tick);
    EXPECT_EQ(record.LastPollTick, clock_.tick);
    // PollTime=2 gives 2000 ms on the tick clock and 2 s on the calendar clock; the two schedules
    // must agree.
    EXPECT_EQ(record.NextPollTick, clock_.tick + 2000);
    EXPECT_EQ(record.NextPollTime, clock_.now + 2);
    EXPECT_TRUE(record.Profile->Changed);
    auto log = Log();
    ASSERT_EQ(Kinds(log), std::vector<std::string>{"INIT UP"});
    // An INIT entry has "PROFILE" as its detail, while a STATUS entry carries the record's status
    // text at that moment.
    EXPECT_EQ(Field(log[0], kFieldDetail), "PROFILE");
    EXPECT_EQ(Field(log[0], kFieldDisplay), "0 Up");
}

TEST_F(PassTest, FailIntervalZeroDeclaresTheDeviceFailedAtTheSecondFailedProbe) {
    MonitorStatus& record = Initialised(1);
    Pass(record, 1);
    Advance(2000);
    Pass(record, 0, "2 Missing reply from Ping");
    EXPECT_EQ(record.StatusText, "Down / Verifying");
    EXPECT_EQ(record.State, 1);
    EXPECT_TRUE(alerts_.empty());
    // The time since the first failed probe must be more than the fail interval. With an interval
    // of 0 a single millisecond is enough (1 > 0), while at the first failed probe itself the
    // elapsed time is 0 and the device is only being verified.
    Advance(1);
    Pass(record, 0, "2 Missing reply from Ping");
    EXPECT_EQ(record.StatusText, "Down");
    EXPECT_EQ(record.DisplayState, 2);
    EXPECT_EQ(record.State, 2);
    EXPECT_EQ(record.EventText, "Device Failed");
    EXPECT_EQ(record.EventTime, clock_.now);
    EXPECT_EQ(record.NextPollTick, clock_.tick + 1000);  // urgent: recovery one second later
    // The alert still shows "Down / Verifying" because it is raised before the pass sets the final
    // "Down".
    EXPECT_EQ(alerts_, std::vector<std::string>{"0 Down / Verifying / Device Failed / 2 Missing reply from Ping"});
    // The second failed probe gives the same result as the first, so declaring the device failed
    // adds no entry; STATUS DOWN dates from the first failure.
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"INIT UP", "STATUS DOWN"}));
}

// A probe that leaves an event text of its own (the ODBC error summary):
// the record shows it from the failing poll on, and the failed device's
// event keeps it; the alert carries the probe's message.
TEST_F(PassTest, AnEventTextLeftByTheProbeIsTheFailedDevicesEvent) {
    MonitorStatus& record = Initialised(1);
    Pass(record, 1);
    Advance(2000);
    event_ = "ODBC Error Summary: \nno such table: missing\n";
    Pass(record, 0);
    EXPECT_EQ(record.EventMessage, event_);
    Advance(1);
    Pass(record, 0);
    EXPECT_EQ(record.EventText, "Device Failed");
    EXPECT_EQ(record.EventMessage, event_);
    EXPECT_EQ(alerts_, std::vector<std::string>{"0 Down / Verifying / Device Failed / 0 OK"});
}

TEST_F(PassTest, StartupAlertsOffADeviceDownAtTheFirstPollIsDownWithoutAlertThenReAlerts) {
    startupAlerts_ = false;
    for (bool relert : {false, true}) {
        SCOPED_TRACE(relert);
        alerts_.clear();
        // Both rounds use the same record. Initialised sets StateSinceTick back to 0, so the
        // second round begins with a first result again, although the clock has moved on.
        MonitorStatus& record = Initialised(0);
        record.Profile->Relert = relert;
        record.Profile->RelertDelay = 15;
        Pass(record, 0, "2 Missing reply from Ping");
        // With startup alerts off the record goes to State 0 at once instead of staying in State
        // 1, so no fail interval runs, and neither a failure alert nor a recovery pass follows.
        EXPECT_EQ(record.State, 0);
        EXPECT_EQ(record.StatusText, "Down / Verifying");
        EXPECT_TRUE(alerts_.empty());
        Advance(2000);
        Pass(record, 0, "2 Missing reply from Ping");
        EXPECT_EQ(record.StatusText, "Down");
        EXPECT_EQ(record.State, 0);
        if (relert) {
            // RealertTick is still 0, and the tick is far above 15 minutes.
            // The re-alert goes out while the pass is testing.
            EXPECT_EQ(alerts_, std::vector<std::string>{"0 Testing... /  / 2 Missing reply from Ping"});
            EXPECT_EQ(record.RealertTick, clock_.tick);
            // This lands exactly on the delay: 15 * 60000 = 900000 ms since RealertTick. The delay
            // must be exceeded, so the re-alert comes one millisecond later, at 900001.
            Advance(15 * 60000);
            Pass(record, 0);
            EXPECT_EQ(alerts_.size(), 1u);  // not more than 15 minutes yet
            Advance(1);
            Pass(record, 0);
            EXPECT_EQ(alerts_.size(), 2u);
        } else {
            EXPECT_TRUE(alerts_.empty());
        }
        // Down records are polled at the poll interval.
        EXPECT_EQ(record.NextPollTick, clock_.tick + 2000);
    }
}

TEST_F(PassTest, StartupAlertsOnADeviceDownAtTheFirstPollVerifiesThenFailsAfterTheFailInterval) {
    MonitorStatus& record = Initialised(0);
    Pass(record, 0, "2 Missing reply from Ping");
    EXPECT_EQ(record.State, 1);
    EXPECT_EQ(record.StatusText, "Down / Verifying");
    EXPECT_EQ(record.NextPollTick, clock_.tick + 2000);  // min(2 s, 10 s / 2)
    // Five polls 2 s apart bring the time since the first result to exactly 10000 ms, which does
    // not yet exceed the fail interval. The device therefore stays in State 1 in every round.
    for (int i = 0; i < 5; ++i) {
        Advance(2000);
        Pass(record, 0, "2 Missing reply from Ping");
        EXPECT_EQ(record.State, 1) << i;
    }
    EXPECT_TRUE(alerts_.empty());
    Advance(1);  // now more than 10 s since the first result
    Pass(record, 0, "2 Missing reply from Ping");
    EXPECT_EQ(record.State, 2);
    EXPECT_EQ(record.StatusText, "Down");
    EXPECT_EQ(alerts_.size(), 1u);
    // The device was down from its first result, so its failure changes no result and the log
    // keeps the single INIT entry.
    EXPECT_EQ(Kinds(Log()), std::vector<std::string>{"INIT DOWN"});
}

// A device that never answers has no change of result, so no STATUS entry
// carries its probe message; the INIT entry has no result field in the
// stored format. The message reaches the user with the failure event (and
// the down alert), and the recovery event carries the good result.
TEST_F(PassTest, ADeviceDownFromItsFirstPollCarriesTheProbeMessageInItsEvents) {
    MonitorStatus& record = Initialised(0);
    const std::string refused = "4 Cannot connect to host";
    Pass(record, 0, refused);
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Field(log[0], kFieldKind) + " " + Field(log[0], kFieldState), "INIT DOWN");
    EXPECT_EQ(Field(log[0], kFieldDisplay), "1 Down / Verifying");
    EXPECT_EQ(Field(log[0], kFieldResult), "<none>");
    // While the device is only being verified, the event fields stay empty; they are filled when
    // it is declared failed.
    EXPECT_EQ(record.EventText, "");
    EXPECT_EQ(record.EventMessage, "");
    for (int i = 0; i < 5; ++i) {
        Advance(2000);
        Pass(record, 0, refused);
    }
    EXPECT_EQ(record.EventText, "");
    Advance(1);  // more than the 10 s fail interval since the first result
    PassOutcome failed = Pass(record, 0, refused);
    EXPECT_TRUE(failed.Changed);
    EXPECT_EQ(record.StatusText, "Down");
    EXPECT_EQ(record.EventText, "Device Failed");
    EXPECT_EQ(record.EventMessage, refused);
    EXPECT_EQ(record.EventTime, clock_.now);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "0 Down / Verifying / Device Failed / " + refused);
    // Recovery pass with no action, then the device answers.
    Advance(1000);
    // This pass finds the record in State 2, so it is the recovery pass and runs no probe. The
    // answer and message given here go unused, and the record ends in State 0.
    Pass(record, 0, refused);
    ASSERT_EQ(record.State, 0);
    Advance(2000);
    Pass(record, 1, "0 OK");
    EXPECT_EQ(record.EventText, "Device Recovered");
    EXPECT_EQ(record.EventMessage, "0 OK");
    // The first good answer is also the first change of result, so it brings the first STATUS
    // entry of this device.
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"INIT DOWN", "STATUS UP"}));
}

TEST_F(PassTest, EventDrivenTypesGoStraightDownWithoutEntriesOrAlerts) {
    // Indexes 2 and 3 are the SNMP Trap and Log File profiles. Both have a 10 s fail interval, yet
    // a failed result skips "Down / Verifying" and State 2 and goes straight to State 0.
    for (size_t index : {2u, 3u}) {
        SCOPED_TRACE(index);
        MonitorStatus& record = Initialised(index);
        Pass(record, 0);
        EXPECT_EQ(record.StatusText, "Down");
        EXPECT_EQ(record.DisplayState, 2);
        EXPECT_EQ(record.State, 0);
        // RealertTick is stamped on the way down even though no alert goes out.
        EXPECT_EQ(record.RealertTick, clock_.tick);
        // Up, then down again from up.
        Advance(2000);
        Pass(record, 1);
        EXPECT_EQ(record.StatusText, "Up");
        EXPECT_EQ(record.EventText, "Device Recovered");
        Advance(2000);
        Pass(record, 0);
        EXPECT_EQ(record.StatusText, "Down");
        EXPECT_EQ(record.State, 0);
        EXPECT_TRUE(alerts_.empty());
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(PassTest, AStatusEntryCarriesTestingAndTheOldDisplayState) {
    MonitorStatus& record = Initialised(0);
    Pass(record, 1);
    Advance(2000);
    Pass(record, 0, "2 Missing reply from Ping");
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Field(log[1], kFieldKind), "STATUS");
    EXPECT_EQ(Field(log[1], kFieldState), "DOWN");
    // The entry is written in the middle of the pass, after the status became "Testing..." and
    // before the new result is shown. Display state 0 is therefore still the one from "Up",
    // although the entry itself says DOWN.
    EXPECT_EQ(Field(log[1], kFieldDetail), "Testing...");
    EXPECT_EQ(Field(log[1], kFieldDisplay), "0 Testing...");
    EXPECT_EQ(Field(log[1], kFieldResult), "2 Missing reply from Ping");
    EXPECT_EQ(Field(log[1], kFieldHost), "127.0.0.1");
}

TEST_F(PassTest, AFailedProbeThenAGoodOneBeforeTheFailIntervalReturnsToUpWithoutAlert) {
    MonitorStatus& record = Initialised(0);
    Pass(record, 1);
    Advance(2000);
    Pass(record, 0);
    // Only 2 s of the 10 s fail interval have passed since the failed probe, so the record is
    // still in State 1. The return to "Up" is then no recovery: no event text and no alert, only
    // the two STATUS entries.
    Advance(2000);
    Pass(record, 1);
    EXPECT_EQ(record.StatusText, "Up");
    EXPECT_EQ(record.State, 1);
    EXPECT_EQ(record.EventText, "");
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"INIT UP", "STATUS DOWN", "STATUS UP"}));
}

TEST_F(PassTest, AFailedDeviceRecoversWithTheUpAlertWhileUpVerifying) {
    MonitorStatus& record = Initialised(1);
    Pass(record, 1);
    Advance(2000);
    Pass(record, 0);
    Advance(2000);
    Pass(record, 0);
    ASSERT_EQ(record.State, 2);
    // The recovery pass finds no action: "Down", re-alerts from now on.
    Advance(1000);
    PassOutcome recovery = Pass(record, 1);
    // The three probes are those of the three polls before; the recovery pass ran none, so its
    // good answer was never seen.
    EXPECT_EQ(probes_, 3);
    EXPECT_TRUE(recovery.Changed);
    EXPECT_EQ(record.State, 0);
    EXPECT_EQ(record.StatusText, "Down");
    // The recovery pass leaves the failed result in place. The next good probe therefore counts as
    // a change, which brings the STATUS UP entry and the up alert.
    EXPECT_EQ(record.LastResult, 0);
    Advance(2000);
    Pass(record, 1, "0 OK");
    EXPECT_EQ(record.StatusText, "Up");
    EXPECT_EQ(record.State, 1);
    EXPECT_EQ(record.EventText, "Device Recovered");
    ASSERT_EQ(alerts_.size(), 2u);
    // Like the down alert, this one is raised before the final status is set, so it shows "Up /
    // Verifying" and not "Up".
    EXPECT_EQ(alerts_[1], "1 Up / Verifying / Device Recovered / 0 OK");
    EXPECT_EQ(Kinds(Log()), (std::vector<std::string>{"INIT UP", "STATUS DOWN", "STATUS UP"}));
}

// An alert's state time is when the state it announces began: the down
// alert's when the device was declared failed, the up alert's when it
// answered again.
TEST_F(PassTest, EachAlertCarriesTheTimeItsOwnStateBegan) {
    MonitorStatus& record = Initialised(1);
    Pass(record, 1);
    const int32_t up = clock_.now;
    // The steps differ so that the times cannot be mixed up. Counted from the first pass, the
    // first failed probe comes at 5 s, the declared failure at 7 s, the recovery pass at 8 s and
    // the good answer at 11 s.
    Advance(5000);
    Pass(record, 0);
    Advance(2000);
    Pass(record, 0);
    ASSERT_EQ(record.State, 2);
    const int32_t failed = clock_.now;
    ASSERT_NE(failed, up);
    Advance(1000);
    Pass(record, 1);  // the recovery pass: no action, "Down"
    Advance(3000);
    Pass(record, 1, "0 OK");
    ASSERT_EQ(record.State, 1);
    // The down alert must carry 7 s, the declared failure, and not 5 s, the first failed probe.
    // The up alert must carry 11 s.
    EXPECT_EQ(alertStateTimes_, (std::vector<int32_t>{failed, clock_.now}));
    EXPECT_EQ(record.StateSinceTime, clock_.now);
}

// What the status panel's listener saw of the record (called with the
// record's fields locked by the pass itself).
MonitorStatus* g_watched = nullptr;
// The listener is a plain function and cannot capture anything, so the watched record and the list
// to fill reach it through these two globals.
std::vector<std::string>* g_shown = nullptr;
// Passes over calls for other profiles. It reads the record's fields without taking its lock,
// which the calling pass already holds; locking here would block on that same lock.
void WatchStatus(const MonitorProfile* profile) {
    if (g_watched && g_shown && profile == g_watched->Profile.get())
        g_shown->push_back(g_watched->StatusText + " next " + std::to_string(g_watched->NextPollTime));
}

TEST_F(PassTest, TheStatusListenerSeesTestingAndTheNextPollOfThisPass) {
    MonitorStatus& record = Initialised(1);
    std::vector<std::string> shown;
    g_watched = &record;
    g_shown = &shown;
    SetStatusTextListener(&WatchStatus);
    Pass(record, 1);
    const std::string next = std::to_string(clock_.now + 2);
    // Three calls are expected: the test begins, the result is shown while the next poll is still
    // the old value 0, and the new schedule is in place. The last call is what lets a panel show
    // the right next poll.
    EXPECT_EQ(shown, (std::vector<std::string>{"Testing... next 0", "Up next 0", "Up next " + next}));
    shown.clear();
    Advance(2000);
    Pass(record, 0);
    Advance(2000);
    Pass(record, 0);
    ASSERT_EQ(record.State, 2);
    // Drops what the two failed polls reported, so the list holds only the recovery pass.
    shown.clear();
    Advance(1000);
    Pass(record, 0);  // the recovery pass
    SetStatusTextListener(nullptr);
    g_watched = nullptr;
    g_shown = nullptr;
    ASSERT_FALSE(shown.empty());
    // Only the start of the text is compared, since the next poll time follows it.
    EXPECT_EQ(shown.front().rfind("Attempting Recovery...", 0), 0u) << shown.front();
    EXPECT_EQ(shown.back(), "Down next " + std::to_string(record.NextPollTime));
}

TEST_F(PassTest, TheIntervalAfterAFailedProbeIsTheSmallerOfPollAndHalfTheFailInterval) {
    struct Case {
        uint64_t pollMs, failMs;
        int state, answer;
        uint64_t interval;
    } cases[] = {
        {60000, 10000, 1, 0, 5000},   // failing: half the fail interval
        {2000, 10000, 1, 0, 2000},    // poll interval smaller
        {60000, 10000, 1, 1, 60000},  // up: poll interval
        {60000, 10000, 0, 0, 60000},  // down for good: poll interval
        {60000, 10001, 3, 0, 5000},   // after a recovery action: integer halving
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pollMs) + " " + std::to_string(c.failMs) + " " + std::to_string(c.state));
        MonitorStatus& record = Initialised(0);
        record.StateSinceTick = clock_.tick;  // not a first result
        // The last result is set equal to the coming answer, so the pass sees no change. With
        // StateSinceTick at the present tick, the elapsed time is 0 and no fail interval runs out;
        // each case thus tests the interval of its own state.
        record.LastResult = c.answer;
        record.State = c.state;
        // The intervals are set on the record itself, which is where the pass takes them from, so
        // the profile's 2 s and 10 s play no part here.
        record.PollMs = c.pollMs;
        record.FailMs = c.failMs;
        Pass(record, c.answer);
        EXPECT_EQ(record.NextPollTick, clock_.tick + c.interval);
    }
}

TEST_F(PassTest, ARecordClaimedDuringItsProbeKeepsTheClaimersValues) {
    MonitorStatus& record = Initialised(0);
    during_ = [&] {
        // The claim is made from a second thread while the pass is inside its probe. Joining it
        // there makes sure the claim and its new values are complete before the pass gets its
        // answer back.
        std::thread claimer([&] {
            ClaimMonitorStatus(&record);
            std::lock_guard<std::mutex> fields(record.Lock);
            record.SetStatus("Claimed", 3);
            record.NextPollTick = 77;
        });
        claimer.join();
    };
    PassOutcome outcome = Pass(record, 1);
    EXPECT_TRUE(outcome.Discarded);
    EXPECT_EQ(record.StatusText, "Claimed");
    EXPECT_EQ(record.NextPollTick, 77u);
    // Still 0, so the discarded answer was not taken as the first result either.
    EXPECT_EQ(record.StateSinceTick, 0u);
    EXPECT_EQ(record.Busy, 1);  // still the claimer's
    EXPECT_TRUE(Log().empty());
}

TEST_F(PassTest, APassRunningAtTheStopIsDiscardedAndTheRecordReleased) {
    MonitorStatus& record = Initialised(0);
    during_ = [&] { stop_ = true; };
    PassOutcome outcome = Pass(record, 0);
    EXPECT_TRUE(outcome.Discarded);
    // Nobody claimed the record, so the pass has to release it itself, unlike in the test above,
    // where Busy stays with the claimer.
    EXPECT_EQ(record.Busy, 0);
    EXPECT_EQ(record.StateSinceTick, 0u);
    // No trace of the poll may remain: neither its tick nor a valid poll time, nor the first
    // result.
    EXPECT_EQ(record.LastPollTick, 0u);
    EXPECT_FALSE(record.PollValid);
    EXPECT_TRUE(Log().empty());
}

TEST_F(PassTest, ATypeNoProbeServesIsDownAsUnsupported) {
    // Without a replaced probe the pass uses the real dispatch, so the answer 1 given below is
    // ignored and the result comes from the missing path.
    SetProbeForTesting(nullptr);
    MonitorStatus& record = Initialised(4);
    Pass(record, 1);
    EXPECT_EQ(record.StatusText, "Down / Verifying");
    EXPECT_EQ(Kinds(Log()), std::vector<std::string>{"INIT DOWN"});

    char message[128] = "0 OK";
    ProbeTarget target;
    for (int type : {99, 1000, -5}) {
        SCOPED_TRACE(type);
        target.Type = type;
        // Put back before each call, so the text compared below was written by this call and not
        // by the round before.
        std::snprintf(message, sizeof message, "0 OK");
        EXPECT_EQ(RunProbe(target, message, sizeof message), 0);
        EXPECT_STREQ(message, "5 Unsupported Monitor Type");
    }
    // An IP service profile goes to the service probes, a ping profile to the
    // ping probe: both resolve their host first.
    target.Type = records_[0]->Type;
    target.Port = 80;
    target.Host = "";
    // The buffer still holds the unsupported type text from the loop, so the new text shows that
    // this call got as far as a probe.
    EXPECT_EQ(RunProbe(target, message, sizeof message), 0);
    EXPECT_STREQ(message, "1 Cannot Resolve Address");
    target.Port = -1;
    target.Host = "";
    EXPECT_EQ(RunProbe(target, message, sizeof message), 0);
    EXPECT_STREQ(message, "1 Cannot Resolve Address");
}

}  // namespace monitor_pass_test
}  // namespace
