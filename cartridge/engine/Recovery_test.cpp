/*
 * Drives the recovery actions through whole monitor passes and checks the record, the counters and
 * the status log afterwards. The fixture replaces the clock, the probe, the alerts, the service
 * backend and the power side, so time moves only when a test moves it and a reboot becomes a file
 * in the run folder. A typical test sets an action, puts a record into State 2 with Failed, runs
 * Pass and reads the entries back with Recoveries. Programs are really started, so tests wait for
 * them before looking at their files. The last test works on the user's real service manager when
 * there is one.
 */
#include "cartridge/engine/Recovery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/RebootState.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/ini/Ini.h"
#include "platform/process/Process.h"
#include "platform/services/Power.h"
#include "platform/services/ServiceManager.h"

namespace {
namespace recovery_test {

using namespace qvm;
using qvmtest::CartridgeTest;
using Entry = qvmtest::LogEntry;
namespace fs = std::filesystem;

std::string Field(const Entry& entry, int32_t id) {
    for (const auto& [fieldId, text] : entry)
        if (fieldId == id) return text;
    return "<none>";
}

// Profiles: 0 PING polled every 2 s with a fail interval of 0 (the second
// failed probe fails the device); 1 File.
class RecoveryPass : public CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        // The order counts: the clock is in place before anything reads it, and the profile files
        // exist before Attach, whose Profiles list is used right after.
        SetClockForTesting(&clock_);
        Profile("lert0000.amp", "PING", "10.255.255.1");
        Profile("lert0001.amp", "File", "/tmp/watched");
        Attach();
        for (const auto& profile : TheCartridge()->Profiles) records_.push_back(NewMonitorStatus(profile.get()));
        ASSERT_EQ(records_.size(), 2u);
        // The lambda holds this fixture's address, so TearDown must take it out again. An answer
        // of 0 is a failed probe, anything else a good one.
        SetProbeForTesting([this](const ProbeTarget&, char* message, size_t size) {
            ++probes_;
            std::snprintf(message, size, "%s", answer_ ? "0 OK" : "1 No answer");
            return answer_;
        });
        SetAlertsForTesting([](MonitorStatus&, int, const char*) {});
        qv::services::SetServiceBackendForTesting(&services_);
        qv::services::UsePowerStandIn(run_);
    }
    // All these replacements are global and would reach the next test. The records go before the
    // base class tears down, because they refer to profiles of its cartridge, and the clock is
    // given back last.
    void TearDown() override {
        qv::services::UsePowerStandIn("");
        qv::services::RefuseStandInReboots(0);
        qv::services::SetServiceBackendForTesting(nullptr);
        SetRebootWarningHooks({});
        SetProbeForTesting(nullptr);
        SetAlertsForTesting(nullptr);
        records_.clear();
        CartridgeTest::TearDown();
        SetClockForTesting(nullptr);
    }
    void Profile(const char* file, const char* type, const char* host) {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + file + "\r\n[Monitor]\r\nMonitorType=" +
                                         type + "\r\nHostName=" + host +
                                         "\r\nPollTime=2\r\nPollTimeUnit=0\r\nFailTime=0\r\n");
    }
    RecoverySettings& Recovery(size_t index = 0) { return *records_.at(index)->Profile->GetRecovery(); }
    // SetAction must come first, as it makes the parameter object filled in below. One attempt
    // means each run moves the stage on; the effect delay stays at its default.
    void Exec(int slot, const std::string& line, size_t index = 0) {
        Recovery(index).SetAction(slot, RECOVER_EXEC_APPLICATION);
        Recovery(index).Slots[slot].Exec->RecoverExecCmd = line;
        Recovery(index).Slots[slot].Exec->RecoverAttemptCount = 1;
    }
    // The result refers to the live slot, so a test can set more fields, but it must not be used
    // after the slot is set again or cleared. The password is there to be searched for in the log.
    RecoverReboot& Reboot(int slot, int timer) {
        Recovery().SetAction(slot, RECOVER_REBOOT);
        RecoverReboot& reboot = *Recovery().Slots[slot].Reboot;
        reboot.RecoverRebootWarningTimer = timer;
        reboot.RecoverRebootPassword = "reboot-secret";
        return reboot;
    }
    RecoverRestartService& Service(const std::string& name) {
        Recovery().SetAction(0, RECOVER_RESTART_SERVICE);
        RecoverRestartService& service = *Recovery().Slots[0].Service;
        service.RecoverServiceName = name;
        service.RecoverServicePassword = "service-secret";
        return service;
    }
    // Takes the record as a worker would, with Busy set to 2 under the list's lock, before running
    // the pass.
    PassOutcome Pass(MonitorStatus& record, int answer) {
        {
            std::lock_guard<std::mutex> lock(TheCartridge()->StatusList.InUseLock);
            record.Busy = 2;
        }
        return HeldPass(record, answer);
    }
    // A pass of a record the caller took for it (Busy 2).
    PassOutcome HeldPass(MonitorStatus& record, int answer) {
        // The answer is stored first because the probe reads it during RunMonitorPass.
        // TakePassInput then copies the record's values, so whatever a test sets on the record
        // must be set before this call.
        answer_ = answer;
        PassInput in;
        in.t = clock_.tick;
        in.T = clock_.now;
        TakePassInput(record, &in);
        in.LogPath = StatusLogPath();
        in.Target.Stop = &stop_;
        return RunMonitorPass(record, TheCartridge()->StatusList, in);
    }
    // A record in State 2 (recovery due) at stage 0.
    MonitorStatus& Failed(size_t index = 0) {
        // Leaves the counters alone: a test that fails the same record again must set
        // LastRecoveryAction back itself.
        MonitorStatus& record = *records_.at(index);
        record.NeedsInit = 0;
        record.StateSinceTick = clock_.tick;
        record.State = 2;
        record.LastResult = 0;
        return record;
    }
    void Advance(uint64_t ms) {
        // The tick counts milliseconds and the time of day whole seconds, so steps below 1000 move
        // only the tick.
        clock_.tick += ms;
        clock_.now += static_cast<int32_t>(ms / 1000);
    }
    std::vector<Entry> Recoveries() {
        std::vector<Entry> out;
        for (const Entry& e : qvmtest::ReadStatusLog(StatusLogPath()))
            if (Field(e, kFieldKind) == "RECOVERY") out.push_back(e);
        return out;
    }
    static void WaitForPrograms() {
        // Waits for at most 500 times 10 ms, about 5 seconds. Without it a test could look for a
        // file before the started program made it, and children would be left unreaped.
        for (int i = 0; i < 500 && qv::process::ReapStartedPrograms() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string Out(const std::string& name) const { return (fs::path(suite_.path()) / name).string(); }

    qvmtest::StillClock clock_;
    std::vector<std::shared_ptr<MonitorStatus>> records_;
    qv::services::TableServiceBackend services_;
    std::string run_ = suite_ / "run/";
    int answer_ = 0;
    int probes_ = 0;
    std::atomic<bool> stop_{false};
};

TEST_F(RecoveryPass, ThreeProgramsOfOneAttemptEachAlternateWithProbesThenNoActionIsLeft) {
    // The token is replaced by the stage counted from 1, so slot 0 makes recovered-1 and slot 2
    // makes recovered-3, which shows which slot ran.
    for (int slot = 0; slot < 3; ++slot) Exec(slot, "/usr/bin/touch " + Out("recovered-%%RECOVERY_STAGE%%"));
    MonitorStatus& record = *records_[0];
    record.NeedsInit = 0;
    record.State = 1;
    record.LastResult = 1;
    Pass(record, 0);  // first result: Down / Verifying
    Advance(2000);
    Pass(record, 0);  // the second failed probe: the device failed
    ASSERT_EQ(record.State, 2);
    EXPECT_EQ(record.NextPollTick, clock_.tick + 1000);
    // Each round is one action and one failed probe: State goes from 2 to 3 with the action and
    // back to 2 with the probe, while the stage rises by one.
    for (int stage = 1; stage <= 3; ++stage) {
        SCOPED_TRACE(stage);
        Advance(1000);
        Pass(record, 0);  // the recovery pass
        EXPECT_EQ(record.State, 3);
        EXPECT_EQ(record.StatusText, "Attempting Recovery...");
        // The retest waits for the action's effect delay (60 s for a new action).
        EXPECT_EQ(record.NextPollTick, clock_.tick + 60000);
        EXPECT_EQ(Recovery().LastRecoveryAction, stage);
        EXPECT_EQ(Recovery().LastRecoveryActionAttempt, 0);
        Advance(1000);
        Pass(record, 0);  // the probe after it
        EXPECT_EQ(record.StatusText, "Down/Recovering");
        EXPECT_EQ(record.State, 2);
        // The smaller of the poll interval and half the fail interval (0).
        EXPECT_EQ(record.NextPollTick, clock_.tick);
    }
    // The stage is 3 now, which has no slot, so this pass gives up: the device is Down, State is 0
    // and no fourth entry is written.
    Advance(1000);
    Pass(record, 0);
    EXPECT_EQ(record.StatusText, "Down");
    EXPECT_EQ(record.State, 0);

    WaitForPrograms();
    const std::vector<Entry> entries = Recoveries();
    ASSERT_EQ(entries.size(), 3u);
    for (int stage = 1; stage <= 3; ++stage) {
        const Entry& e = entries[stage - 1];
        // The detail holds the expanded line, with the stage's number in place of the token.
        EXPECT_EQ(Field(e, kFieldDetail), "exec /usr/bin/touch " + Out("recovered-" + std::to_string(stage)));
        EXPECT_EQ(Field(e, kFieldRecovery), "0 Successfully Launched Executable");
        EXPECT_EQ(Field(e, kFieldDisplay), "2 Attempting Recovery...");
        EXPECT_TRUE(fs::exists(Out("recovered-" + std::to_string(stage))));
    }
}

TEST_F(RecoveryPass, TheRetestWaitsForTheActionsEffectDelay) {
    struct Case {
        int32_t kind;
        int32_t delay;  // seconds
        uint64_t wait;  // ms until the next pass
    } cases[] = {
        {RECOVER_EXEC_APPLICATION, 10, 10000},
        {RECOVER_EXEC_APPLICATION, 0, 0},
        {RECOVER_EXEC_APPLICATION, -5, 0},
        {RECOVER_RESTART_SERVICE, 5, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.delay));
        if (c.kind == RECOVER_EXEC_APPLICATION) {
            Exec(0, "/usr/bin/true");
            Recovery().Slots[0].Exec->RecoverEffectDelay = c.delay;
        } else {
            Service("web.service").RecoverEffectDelay = c.delay;
        }
        // The pass before moved the stage to 1, where no action is set; without this the next case
        // would run nothing.
        Recovery().LastRecoveryAction = 0;
        MonitorStatus& record = Failed();
        Pass(record, 0);
        EXPECT_EQ(record.State, 3);
        EXPECT_EQ(record.NextPollTick, clock_.tick + c.wait);
    }
    WaitForPrograms();
}

TEST_F(RecoveryPass, CommandLinesStayTheirArgumentsAndFailuresReadAsTheLaunchersTexts) {
    // A description made to break out of its argument if the line were expanded before it is
    // split, or handed to a shell.
    records_[0]->Profile->Description = "\"; rm -rf x; \"";
    struct Case {
        std::string line;
        std::string result;
    } cases[] = {
        {"/usr/bin/touch " + Out("%%PROFILE_DESC%%"), "0 Successfully Launched Executable"},
        {"/no/such/program", "2 Executable Not Found"},
        {"/usr/bin/touch \"unclosed", "22 Unknown Error Launching Executable"},
        {"\"\" x", "22 Unknown Error Launching Executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Exec(0, c.line);
        // Runs the action without a pass, so the counters stay and each case uses slot 0 again.
        const RecoveryRun run = RunRecoveryAction(*records_[0], 0, StatusLogPath());
        EXPECT_EQ(run.Result, c.result);
    }
    WaitForPrograms();
    // The description, quotes and separators included, named one file.
    EXPECT_TRUE(fs::exists(Out("\"; rm -rf x; \"")));
    const std::vector<Entry> entries = Recoveries();
    ASSERT_EQ(entries.size(), 4u);
    // The log quotes an argument with spaces and puts a backslash before its inner quotes, so the
    // line shown still splits into the same arguments.
    EXPECT_EQ(Field(entries[0], kFieldDetail), "exec /usr/bin/touch \"" + Out("\\\"; rm -rf x; \\\"") + "\"");
    EXPECT_EQ(Field(entries[1], kFieldRecovery), "2 Executable Not Found");
}

TEST_F(RecoveryPass, ServiceRestartsWriteTheirResultsAndNeverThePassword) {
    // One unit is stopped from the start, the other never finishes its stop. Together they cover a
    // restart that skips the stop and one whose stop does not end; both must still count as a
    // success.
    services_.Set("idle.service", "inactive");
    services_.Set("stuck.service", "deactivating");
    services_.SetStuck("stuck.service", true);
    struct Case {
        const char* service;
        const char* server;
        const char* detail;
        const char* result;
    } cases[] = {
        {"idle", "", "ntservice idle", "0 Successfully Restarted Service\n"},
        {"stuck", "", "ntservice stuck", "0 Successfully Restarted Service\n"},
        {"missing", "db1", "ntservice missing on db1", "1060 Failed to Access Service for Restart\n"},
        {"bad name!/", "", "ntservice bad name!/", "1060 Failed to Access Service for Restart\n"},
    };
    // The server is text for the entry and an argument of the call; "db1" appears only in the
    // third case's detail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        Service(c.service).RecoverServiceServer = c.server;
        RunRecoveryAction(*records_[0], 0, StatusLogPath());
    }
    // The stopped unit was only started; the stuck one got its start anyway.
    EXPECT_EQ(services_.Calls(),
              (std::vector<std::string>{"start idle.service", "stop stuck.service", "start stuck.service"}));
    // From here the manager cannot even be opened, which must give its own text and not the one
    // for a missing service.
    services_.Fail(qv::services::ServiceStep::kOpenManager, 111);
    Service("idle");
    RunRecoveryAction(*records_[0], 0, StatusLogPath());

    const std::vector<Entry> entries = Recoveries();
    ASSERT_EQ(entries.size(), 5u);
    // The entries come in the order of the cases; the fifth, from the failure set afterwards, has
    // no row in the table and is checked on its own.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Field(entries[i], kFieldDetail), cases[i].detail);
        EXPECT_EQ(Field(entries[i], kFieldRecovery), cases[i].result);
    }
    EXPECT_EQ(Field(entries[4], kFieldRecovery), "111 Failed to Open Service Manager\n");
    EXPECT_EQ(qvtest::ReadFile(StatusLogPath()).find("service-secret"), std::string::npos);
}

// Slot 0 has a valid action, so an entry would show that a stage had been bent into the range. The
// values cover the first one past the end, a larger one, a negative one and a huge one.
TEST_F(RecoveryPass, AStageOutsideItsRangeIsNoActionLeft) {
    Exec(0, "/usr/bin/true");
    for (int32_t stage : {3, 7, -1, 1 << 30}) {
        SCOPED_TRACE(stage);
        MonitorStatus& record = Failed();
        Recovery().LastRecoveryAction = stage;
        Pass(record, 0);
        EXPECT_EQ(record.StatusText, "Down");
        EXPECT_EQ(record.State, 0);
    }
    EXPECT_TRUE(Recoveries().empty());
}

TEST_F(RecoveryPass, AFileProfileWithAChangeAndNoActionLeftIsUpFromAClearedBaseline) {
    // Uses the second record, the File profile; the cleared baseline belongs to this kind of
    // monitor.
    MonitorStatus& record = Failed(1);
    MonitorSettings& settings = *record.Profile->GetSettings();
    // A change is noted together with a known size and time. All three must be 0 afterwards, so
    // that the same change is not reported again.
    settings.FileChanged = 1;
    settings.FileSize = 4096;
    settings.FileModTime = 1700000000;
    Pass(record, 0);
    EXPECT_EQ(record.StatusText, "Up");
    EXPECT_EQ(record.State, 0);
    EXPECT_EQ(record.StateSinceTick, clock_.tick);
    EXPECT_EQ(settings.FileChanged, 0);
    EXPECT_EQ(settings.FileSize, 0u);
    EXPECT_EQ(settings.FileModTime, 0);
}

TEST_F(RecoveryPass, EventRecoveryRunsTheFirstSlotOnlyAndKeepsTheAttemptCounter) {
    MonitorStatus& record = *records_[0];
    // No first action: a reboot in the second slot does nothing.
    Reboot(1, 0);
    // The record is untouched as well: an empty first slot returns before State or the counters
    // change.
    RunEventRecovery(record);
    EXPECT_TRUE(Recoveries().empty());
    EXPECT_FALSE(fs::exists(run_ + "reboot-requested"));

    Exec(0, "/usr/bin/true");
    Recovery().Slots[0].Exec->RecoverEffectDelay = 30;
    Recovery().Slots[0].Exec->RecoverAttemptCount = 2;
    Recovery().LastRecoveryAction = 1;  // the first action runs whatever the stage
    RunEventRecovery(record);
    EXPECT_EQ(record.State, 3);
    EXPECT_EQ(record.NextPollTick, clock_.tick + 30000);
    EXPECT_EQ(Recovery().LastRecoveryActionAttempt, 1);
    EXPECT_EQ(Recovery().LastRecoveryAction, 1);
    // With an attempt count of 2 the calls give attempts 1, 2 and 3. The stage stays at 1 after
    // the first, then goes to 2 and to 3, since the counter is not reset and is at its limit each
    // time.
    RunEventRecovery(record);
    RunEventRecovery(record);
    // The stage moves on, the attempt counter is not reset.
    EXPECT_EQ(Recovery().LastRecoveryActionAttempt, 3);
    EXPECT_EQ(Recovery().LastRecoveryAction, 3);
    EXPECT_EQ(Recoveries().size(), 3u);
    WaitForPrograms();
}

// What saving the profile does to the live object while a pass may run:
// the record claimed, the profile read again from its file under the lists
// lock, the claim released.
void SaveWhileMonitored(MonitorStatus& record) {
    // The claim comes before the lists lock, and the release after it is given up. The exclusive
    // lock keeps out CopyAction, which reads the slots under a shared one, while Reread replaces
    // them.
    ClaimMonitorStatus(&record);
    {
        std::unique_lock<std::shared_mutex> lists(TheCartridge()->ListsLock);
        record.Profile->Reread();
    }
    TheCartridge()->StatusList.Release(record);
}

TEST_F(RecoveryPass, AnEventRecoveryAfterTheProfileWasSavedDuringItsProbeMovesTheLiveCounters) {
    Exec(0, "/usr/bin/true");
    Recovery().Slots[0].Exec->RecoverAttemptCount = 2;
    // The action must be in the file: Reread takes the profile from there, and an action set only
    // in memory would be lost.
    ASSERT_TRUE(records_[0]->Profile->Write());
    MonitorStatus& record = *records_[0];
    record.NeedsInit = 0;
    record.State = 1;
    record.LastResult = 1;
    // Kept to show later that the reread fills the same settings object, so pointers to it stay
    // valid across a save.
    RecoverySettings* before = &Recovery();
    // The probe of an event-driven monitor runs its recovery after the user
    // saved the profile (claimed and reread it) meanwhile.
    SetProbeForTesting([&](const ProbeTarget&, char* message, size_t size) {
        std::thread saver([&] { SaveWhileMonitored(record); });
        // The join puts the whole save between the start of the pass and the recovery, so the
        // order is the same at every run.
        saver.join();
        RunEventRecovery(record);
        std::snprintf(message, size, "0 OK");
        return 1;
    });
    // The save claimed the record during the pass, so the pass's own result is dropped. The
    // counters moved by the event recovery must survive that, as they were changed on the live
    // object.
    EXPECT_TRUE(Pass(record, 1).Discarded);
    EXPECT_EQ(&Recovery(), before);
    EXPECT_EQ(Recovery().Slots[0].Kind, RECOVER_EXEC_APPLICATION);
    EXPECT_EQ(Recovery().LastRecoveryActionAttempt, 1);
    EXPECT_EQ(Recovery().LastRecoveryAction, 0);
    EXPECT_EQ(Recoveries().size(), 1u);
    WaitForPrograms();
}

// One thread runs passes while the other saves the same profile. The exact interleaving is open,
// so the checks at the end are only those that hold for any order.
TEST_F(RecoveryPass, ProfilesSavedWhilePassesFailAndRecoverThemStaySound) {
    Exec(0, "/usr/bin/true");
    Exec(1, "/usr/bin/true");
    ASSERT_TRUE(records_[0]->Profile->Write());
    MonitorStatus& record = *records_[0];
    record.NeedsInit = 0;
    record.State = 1;
    record.LastResult = 1;
    record.StateSinceTick = clock_.tick;
    MonitorStatusList& list = TheCartridge()->StatusList;
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    int recoveries = 0;
    // The worker: fail, fail (the device failed), the recovery action, a
    // good probe, over and over, taking the record as the schedule does.
    std::thread worker([&] {
        // Two failures make the device fail, the third pass runs the recovery action, and the good
        // probe brings it back. A discarded pass can shift this pattern, so recoveries are counted
        // by State and not by round.
        const int answers[] = {0, 0, 0, 1};
        for (int round = 0; round < 200; ++round) {
            {
                std::lock_guard<std::mutex> inUse(list.InUseLock);
                // The saver holds the record. The step back of round, undone by the loop's
                // increment, repeats the same round, so 200 real passes are made.
                if (record.Busy != 0) {
                    --round;
                    std::this_thread::yield();
                    continue;
                }
                record.Busy = 2;
            }
            bool recovering;
            {
                // Read before the pass, because the pass itself changes State. Only a record in
                // State 2 is due for recovery.
                std::lock_guard<std::mutex> fields(record.Lock);
                recovering = record.State == 2;
            }
            Advance(1000);
            HeldPass(record, answers[round % 4]);
            if (recovering) ++recoveries;
            ++rounds;
        }
        // Set only after the last round; it is what ends both of the main thread's loops.
        done = true;
    });
    // A save per pass of the worker, so that neither starves the other.
    int saves = 0;
    while (!done) {
        SaveWhileMonitored(record);
        ++saves;
        // The count is taken after the save, and the thread then yields until the worker has
        // finished another pass.
        const int seen = rounds.load();
        while (!done && rounds.load() == seen) std::this_thread::yield();
    }
    worker.join();
    WaitForPrograms();
    // These two guard the test itself: without a save or a recovery, nothing would have met and
    // the rest would prove little.
    EXPECT_GT(saves, 0);
    EXPECT_GT(recoveries, 0);
    EXPECT_EQ(Recovery().Slots[1].Kind, RECOVER_EXEC_APPLICATION);
    EXPECT_GE(Recovery().LastRecoveryAction, 0);
    // 3 means no action left; the stage must not run past it even when saves and passes cross.
    EXPECT_LE(Recovery().LastRecoveryAction, 3);
}

// No hooks are installed and the timer is 0, so the request goes straight to the state save.
TEST_F(RecoveryPass, ALocalRebootWithoutWarningSavesTheStateAndRebootsAtOnce) {
    Reboot(0, 0);
    MonitorStatus& record = Failed();
    Pass(record, 0);
    const std::vector<Entry> entries = Recoveries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Field(entries[0], kFieldDetail), "reboot Local System");
    EXPECT_EQ(Field(entries[0], kFieldRecovery), "<none>");
    EXPECT_EQ(qvtest::ReadFile(run_ + "reboot-requested"), "local 0\n");
    EXPECT_EQ(GetPrivateProfileInt("General", "RecoveryReboot", 0, TheCartridge()->GetIniPath().c_str()), 1);
    // LastState=3 and LastRecoveryAction=1 show the order: the record was moved on before the
    // state was saved. After the reboot the monitor goes on with the next stage instead of
    // rebooting again.
    EXPECT_EQ(qvtest::ReadFile(StateFolder() + "lert0000.msf"),
              "[MonitorState]\nProfileID=" + std::to_string(record.Profile->ProfileID) +
                  "\nLastState=3\nLastPollState=0\nLastRecoveryAction=1\nLastRecoveryActionAttempt=0\n");
    // The other profile asked for nothing, yet its state must be kept too, as the reboot ends its
    // monitoring as well.
    EXPECT_TRUE(fs::exists(StateFolder() + "lert0001.msf"));
    EXPECT_EQ(qvtest::ReadFile(StatusLogPath()).find("reboot-secret"), std::string::npos);
}

TEST_F(RecoveryPass, ARefusedRebootTakesItsStateFilesBackAndLogsTheRefusal) {
    qv::services::RefuseStandInReboots(EPERM);
    Reboot(0, 0);
    Pass(Failed(), 0);
    EXPECT_TRUE(fs::is_empty(StateFolder()));
    // The default of 9 tells a 0 that was really written from a key that is missing.
    EXPECT_EQ(GetPrivateProfileInt("General", "RecoveryReboot", 9, TheCartridge()->GetIniPath().c_str()), 0);
    const std::vector<Entry> entries = Recoveries();
    // The first entry was written before the reboot was tried, the second reports the refusal.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Field(entries[1], kFieldDetail), "reboot Local System");
    // Searching backwards from position 0 makes this a test of the beginning only; the reason
    // after it is left open.
    EXPECT_EQ(Field(entries[1], kFieldRecovery).rfind(std::to_string(EPERM) + " Reboot Refused", 0), 0u)
        << Field(entries[1], kFieldRecovery);
}

TEST_F(RecoveryPass, ALocalRebootWithAWarningGoesToTheWindowAsACopy) {
    std::vector<LocalRebootRequest> posted;
    bool counting = false;
    // The hooks refer to local variables of this test. TearDown removes them before anything else
    // could call them.
    SetRebootWarningHooks({[&](const LocalRebootRequest& r) {
                               posted.push_back(r);
                               counting = true;
                               return true;
                           },
                           [&] { return counting; }});
    Reboot(0, 30).RecoverRebootWarning = "going down";
    Pass(Failed(), 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Action.RecoverRebootWarningTimer, 30);
    EXPECT_EQ(posted[0].ProfileID, records_[0]->Profile->ProfileID);
    // The profile's own record may change or go: the window has its copy.
    Recovery().Clear();
    // The slot was cleared just before, so the text can only come from the request's own copy.
    EXPECT_EQ(posted[0].Action.RecoverRebootWarning, "going down");
    // While a countdown runs, even a timer of 0 goes to the window.
    Reboot(0, 0);
    // The first pass moved the stage to 1, which has no action here; back at 0 the new reboot is
    // the one that runs.
    Recovery().LastRecoveryAction = 0;
    Pass(Failed(), 0);
    EXPECT_EQ(posted.size(), 2u);
    // Both requests were accepted by the hook, so neither may reach the power side.
    EXPECT_FALSE(fs::exists(run_ + "reboot-requested"));
}

}  // namespace recovery_test
}  // namespace

namespace {
namespace recovery_test {

// Gives back what the command printed, line feed included, or an empty string when it could not be
// started.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

// The calling user's own service manager restarts a transient unit of the
// test through the recovery pass.
TEST_F(RecoveryPass, TheUserManagerRestartsATransientUnitOfTheTest) {
    if (std::system("systemctl --user show-environment >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine has no user service manager (systemctl --user)";
    // The process id keeps test runs at the same time from using one unit name.
    const std::string unit = "qv-test-" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("systemd-run --user --quiet --unit " + unit + " sleep 600").c_str()), 0);
    const std::string show = "systemctl --user show " + unit + ".service -p ActiveEnterTimestampMonotonic --value";
    const std::string before = Output(show);
    // Takes the table backend away, so the restart reaches the real manager, here the calling
    // user's own.
    qv::services::SetServiceBackendForTesting(nullptr);
    qv::services::SetServiceBus(qv::services::ServiceBus::kUser);
    Service(unit);
    Pass(Failed(), 0);
    // The bus is global, so it is set back before the checks; an ASSERT that fails leaves the
    // function at once. The unit is stopped early for the same reason.
    qv::services::SetServiceBus(qv::services::ServiceBus::kSystem);
    const std::string after = Output(show);
    std::system(("systemctl --user stop " + unit + ".service >/dev/null 2>&1").c_str());
    const std::vector<Entry> entries = Recoveries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Field(entries[0], kFieldRecovery), "0 Successfully Restarted Service\n");
    // A success text alone does not prove a restart; the unit's activation time must have changed
    // as well.
    EXPECT_NE(before, after);
}

}  // namespace recovery_test
}  // namespace
