/*
 * Runs the real monitor threads against a clock that the test moves and a probe that the fixture
 * answers itself, so polling is tested without network traffic or real poll intervals. The run
 * tests write the INI and the profiles first, then start the service, move the clock past a due
 * time, wake the run and wait for the state they expect. They read results from the status
 * records, the list of probed hosts, the host callback and the status log, which is compared after
 * shut-down. The remaining tests call the settings reader, the automatic report's timer and the
 * host notification directly, with no run going.
 */
#include "cartridge/engine/MonitorThread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSchedule.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/ini/Ini.h"

namespace {

using namespace qvm;
using qvmtest::CartridgeTest;

// A clock the test moves; the monitor's threads read it at the same time.
class ManualClock : public EngineClock {
public:
    uint64_t TickMs() const override { return tick.load(); }
    int32_t Now() const override { return now.load(); }
    // The tick moves by the full amount but the seconds are cut: Advance(1001) adds 1001 to the
    // tick and 1 to now. The remainder is not carried over to the next call.
    void Advance(uint64_t ms) {
        tick += ms;
        now += static_cast<int32_t>(ms / 1000);
    }
    // Starts 5000 ms above 2^32, so a tick cut to 32 bits anywhere in the engine would come out as
    // a far smaller number and upset the due times.
    std::atomic<uint64_t> tick{(uint64_t{1} << 32) + 5000};
    std::atomic<int32_t> now{1700000000};
};

// Waits (in short steps) until the condition holds; false only when it
// has not after a minute, far beyond a loaded machine's slowness.
bool Eventually(const std::function<bool()>& condition) {
    // Uses the real steady clock, not the ManualClock, which stands still unless a test moves it.
    // The condition is tested before the deadline and may be called many times, so it must bear
    // repeating.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Counts the threads of the whole process from Linux's /proc, so it also sees threads that
// MonitorThreadCount has missed. Returns -1 when no such line is found.
int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The label is 8 characters long, so substr(8) leaves the blank and the number, and stoi skips
    // the blank.
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

std::vector<std::string> LogKinds(const std::string& path) {
    std::vector<std::string> kinds;
    for (const auto& entry : qvmtest::ReadStatusLog(path)) {
        std::string kind, state, host;
        for (const auto& [id, text] : entry) {
            if (id == kFieldKind) kind = text;
            if (id == kFieldState) state = text;
            if (id == kFieldHost) host = text;
        }
        kinds.push_back(kind + (state.empty() ? "" : " " + state) + (host.empty() ? "" : " " + host));
    }
    return kinds;
}

// Global because the host callback is a plain function pointer and cannot carry the fixture. The
// run calls it while the test reads the list, so both sides take the lock.
std::mutex g_changedLock;
std::vector<void*> g_changed;
void ProfileChanged(void* profile) {
    std::lock_guard<std::mutex> lock(g_changedLock);
    g_changed.push_back(profile);
}

// Fixture for tests with a live run. The clock, the probe and the lists it fills are shared with
// the monitor's threads, so the run has to be stopped before any of them goes away.
class MonitorRunTest : public CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Set before a run can start, so that every due time is computed from the test's clock and
        // none from the real one.
        SetClockForTesting(&clock_);
        {
            std::lock_guard<std::mutex> lock(g_changedLock);
            // The list outlives a single test, and pointers left by an earlier one could match a
            // new profile at the same address.
            g_changed.clear();
        }
        // Runs on the worker threads. It notes the host before answering, so a host in probed_
        // means that a pass has begun, not that its result is stored.
        SetProbeForTesting([this](const ProbeTarget& target, char* message, size_t size) {
            {
                std::lock_guard<std::mutex> lock(probeLock_);
                probed_.push_back(target.Host);
            }
            if (hang_) {
                // Hangs until the run stops it; the bound only keeps a run
                // that never does from hanging the test, and says so.
                hanging_ = true;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                // Stopping() is the run's stop flag as a probe sees it. Leaving the loop on it is
                // what lets the shut-down join this worker.
                while (!target.Stopping()) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        hangOutlasted_ = true;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::snprintf(message, size, "3 No reply within the time-out");
                return 0;
            }
            // 0 reports the host as down, 1 as up. With down_ empty every profile here counts as
            // up, since each has a host name.
            return target.Host == down_ ? 0 : 1;
        });
    }
    void TearDown() override {
        // Goes first: it joins the run's threads, which still use the probe, the clock and this
        // fixture's members. Removing those earlier would leave a worker calling into a destroyed
        // object.
        QVM_ShutDown();
        SetProbeForTesting(nullptr);
        SetAutoReportForTesting(nullptr);
        CartridgeTest::TearDown();
        SetClockForTesting(nullptr);
    }
    // The given lines land in the [General] section, so each needs its own line end.
    void Settings(const std::string& general) {
        qvtest::WriteFile(Cartridge("qvm_alrt.ini"), "[General]\r\nGenerateStartupAlerts=1\r\n" + general);
    }
    // Writes a PING profile with a poll time of 30 s and a fail time of 60 s. The extra text comes
    // last, so it can add [Monitor] keys or open a section of its own, as the dependency test
    // does.
    void Profile(const char* file, const char* host, const std::string& more = "") {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + file +
                                         "\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=" + host +
                                         "\r\nPollTime=30\r\nPollTimeUnit=0\r\nFailTime=60\r\nFailTimeUnit=0\r\n" + more);
    }
    // The callback is supplied before the service starts, so no early notice is lost. A failed
    // ASSERT here leaves only this helper; the test itself goes on.
    void Start() {
        Attach();
        ASSERT_EQ(SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&ProfileChanged)), 1);
        ASSERT_EQ(QVM_StartService(), 1);
        ASSERT_TRUE(Eventually([] { return TheCartridge()->MonitorRunning.load(); }));
    }
    // Null until the monitor thread has made the record, which happens some time after Start
    // returns. The index is the profile's place in the list.
    std::shared_ptr<MonitorStatus> Record(size_t index) {
        return TheCartridge()->StatusList.Find(TheCartridge()->Profiles.at(index).get());
    }
    std::string Text(size_t index) {
        auto record = Record(index);
        if (!record) return "<no record>";
        std::lock_guard<std::mutex> fields(record->Lock);
        return record->StatusText;
    }
    // The record's pass has ended (polled at least once, released).
    bool PassEnded(size_t index) {
        auto record = Record(index);
        if (!record) return false;
        // Both locks are held together, InUseLock first, so that Busy and LastPollTick are seen as
        // one state. LastPollTick tells a finished pass from a record that was never polled.
        std::lock_guard<std::mutex> inUse(TheCartridge()->StatusList.InUseLock);
        std::lock_guard<std::mutex> fields(record->Lock);
        return record->Busy == 0 && record->LastPollTick != 0;
    }
    // 0 stands for no record as well as for a record with no poll scheduled yet, so tests wait for
    // a value other than 0 before they move the clock.
    uint64_t NextPoll(size_t index) {
        auto record = Record(index);
        if (!record) return 0;
        std::lock_guard<std::mutex> fields(record->Lock);
        return record->NextPollTick;
    }
    // Waits until the condition holds, making the run scan and look for due
    // records again and again meanwhile.
    bool Until(const std::function<bool()>& condition) {
        return Eventually([&] {
            WakeMonitorRun();
            return condition();
        });
    }
    // Moves the clock and lets the run see it.
    void AdvanceAndWake(uint64_t ms) {
        clock_.Advance(ms);
        WakeMonitorRun();
    }
    std::vector<std::string> Probed() {
        std::lock_guard<std::mutex> lock(probeLock_);
        return probed_;
    }

    ManualClock clock_;
    std::mutex probeLock_;
    std::vector<std::string> probed_;
    std::string down_;
    // Set before Start to make the probe hang. hanging_ then tells the test that a worker is
    // inside the probe, and hangOutlasted_ that the 120 s bound ended the wait instead of the stop
    // flag.
    std::atomic<bool> hang_{false};
    std::atomic<bool> hanging_{false};
    std::atomic<bool> hangOutlasted_{false};
};

TEST_F(MonitorRunTest, ThreadZeroStartsNoWorkerAndEveryRowStaysInitializing) {
    Settings("Thread=0\r\n");
    Profile("lert0000.amp", "127.0.0.1");
    Start();
    ASSERT_TRUE(Until([&] { return Record(0) != nullptr; }));
    // The one thread is the monitor thread itself; the count includes it beside the workers.
    EXPECT_TRUE(Until([] { return MonitorThreadCount.load() == 1; }));
    AdvanceAndWake(5000);
    AdvanceAndWake(5000);
    EXPECT_EQ(Text(0), "Initializing");
    EXPECT_TRUE(Probed().empty());
    EXPECT_EQ(QVM_ShutDown(), 1ul);
    EXPECT_EQ(MonitorThreadCount.load(), 0);
    EXPECT_FALSE(TheCartridge()->MonitorRunning);
    // Neither INIT nor STATUS appears, because without a worker no pass ever gives a result.
    EXPECT_EQ(LogKinds(StatusLogPath()), (std::vector<std::string>{"HELLO", "GOODBYE"}));
}

TEST_F(MonitorRunTest, TheWorkerPoolFollowsANewThreadCount) {
    Settings("Thread=3\r\n");
    Profile("lert0000.amp", "127.0.0.1");
    Start();
    EXPECT_TRUE(Until([] { return MonitorThreadCount.load() == 4; }));
    // From 3 workers the pool grows to 5, shrinks to 1 and to none, then grows again from none.
    // The expected count is one higher each time for the monitor thread.
    for (int count : {5, 1, 0, 2}) {
        SetMonitorWorkerCount(count);
        EXPECT_TRUE(Until([count] { return MonitorThreadCount.load() == 1 + count; }))
            << count << ": " << MonitorThreadCount.load();
    }
    EXPECT_EQ(QVM_ShutDown(), 1ul);
    EXPECT_EQ(MonitorThreadCount.load(), 0);
}

TEST_F(MonitorRunTest, APollReachesTheHostAndTheLog) {
    Settings("Thread=3\r\n");
    Profile("lert0000.amp", "127.0.0.1");
    Profile("lert0001.amp", "10.255.255.1");
    down_ = "10.255.255.1";
    Start();
    EXPECT_TRUE(Until([] { return MonitorThreadCount.load() == 4; }));
    // Due one second after the first scan that finds them initialised.
    ASSERT_TRUE(Until([&] { return NextPoll(0) != 0 && NextPoll(1) != 0; })) << Text(0);
    // One millisecond beyond the second after which both records are due.
    AdvanceAndWake(1001);
    ASSERT_TRUE(Until([&] { return Text(0) == "Up" && Text(1) == "Down / Verifying"; })) << Text(0) << Text(1);
    void* first = TheCartridge()->Profiles[0].get();
    EXPECT_TRUE(Until([&] {
        std::lock_guard<std::mutex> lock(g_changedLock);
        // At least one, not exactly one: the number of notices depends on how the run's scans
        // fall.
        return std::count(g_changed.begin(), g_changed.end(), first) >= 1;
    }));
    EXPECT_EQ(QVM_ShutDown(), 1ul);
    EXPECT_EQ(LogKinds(StatusLogPath()).front(), "HELLO");
    EXPECT_EQ(LogKinds(StatusLogPath()).back(), "GOODBYE");
    auto kinds = LogKinds(StatusLogPath());
    // Exactly one INIT entry, however often Until made the run scan in the meantime.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "INIT UP 127.0.0.1"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "INIT DOWN 10.255.255.1"), 1);
}

// After a recovery reboot a profile comes back in its saved state before
// any pass: the log has its INIT entry and the host hears of it.
TEST_F(MonitorRunTest, AProfileRestoredAfterARecoveryRebootIsLoggedAndReachesTheHost) {
    // With no worker the profile cannot be polled, so the state "Down" can come only from the
    // saved file.
    Settings("Thread=0\r\nRecoveryReboot=1\r\n");
    // The ID must be the same here and in the state file. 3000000000 lies above the largest signed
    // 32-bit number, so it also checks that the ID is read without overflow.
    qvtest::WriteFile(Dat("lert0000.amp"), "[Profile]\r\nDescription=restored\r\nProfileID=3000000000\r\n"
                                           "[Monitor]\r\nMonitorType=PING\r\nHostName=10.255.255.1\r\n"
                                           "PollTime=30\r\nPollTimeUnit=0\r\n");
    ::mkdir(Cartridge("state").c_str(), 0755);
    qvtest::WriteFile(Cartridge("state/lert0000.msf"),
                      "[MonitorState]\nProfileID=3000000000\nLastState=0\nLastPollState=0\nLastRecoveryAction=3\n"
                      "LastRecoveryActionAttempt=0\n");
    {
        std::lock_guard<std::mutex> lock(g_changedLock);
        g_changed.clear();
    }
    Start();
    ASSERT_TRUE(Until([&] { return Record(0) != nullptr; }));
    EXPECT_EQ(Text(0), "Down");
    void* restored = TheCartridge()->Profiles[0].get();
    // Eventually rather than Until: from here on the run has to tell the host without being woken
    // by the test.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(g_changedLock);
        return std::count(g_changed.begin(), g_changed.end(), restored) >= 1;
    }));
    EXPECT_EQ(QVM_ShutDown(), 1ul);
    EXPECT_EQ(LogKinds(StatusLogPath()),
              (std::vector<std::string>{"HELLO", "INIT DOWN 10.255.255.1", "GOODBYE"}));
}

TEST_F(MonitorRunTest, TwoProfilesDueAtTheSameTickArePolledInListOrder) {
    // A single worker makes the probe order definite; two could overtake each other.
    Settings("Thread=1\r\n");
    // The addresses fall while the file names rise, so an order by host name would not pass for
    // list order.
    Profile("lert0000.amp", "127.0.0.3");
    Profile("lert0001.amp", "127.0.0.2");
    Profile("lert0002.amp", "127.0.0.1");
    Start();
    ASSERT_TRUE(Until([&] { return NextPoll(0) != 0 && NextPoll(1) != 0 && NextPoll(2) != 0; }));
    ASSERT_EQ(NextPoll(0), NextPoll(2));
    AdvanceAndWake(1001);
    ASSERT_TRUE(Until([&] { return Probed().size() == 3; }));
    EXPECT_EQ(Probed(), (std::vector<std::string>{"127.0.0.3", "127.0.0.2", "127.0.0.1"}));
}

TEST_F(MonitorRunTest, AFailedDependencyDisablesOnceAndTheProfileIsDueASecondAfterItComesUp) {
    Settings("Thread=2\r\n");
    Profile("lert0000.amp", "10.255.255.1");
    Profile("lert0001.amp", "127.0.0.1", "[Up_Dependency_List]\r\nl0=lert0000.amp\r\n");
    down_ = "10.255.255.1";
    Start();
    ASSERT_TRUE(Until([&] { return NextPoll(0) != 0; }));
    // The dependent profile is disabled even before the first poll of its dependency, since the
    // clock has not moved yet.
    ASSERT_TRUE(Until([&] { return Text(1) == "Disabled: Failed Dependency Conditions"; })) << Text(1);
    // The dependency is polled and found down: still disabled, no new entry.
    AdvanceAndWake(1001);
    // Waiting for the text alone is not enough: the pass must also have released the record before
    // the clock moves on.
    ASSERT_TRUE(Until([&] { return Text(0) == "Down / Verifying" && PassEnded(0); }));
    AdvanceAndWake(1000);
    AdvanceAndWake(1000);
    EXPECT_EQ(Text(1), "Disabled: Failed Dependency Conditions");
    {
        std::lock_guard<std::mutex> lock(probeLock_);
        down_.clear();
    }
    // Up at its next poll (after min(30 s, 60 s / 2)).
    AdvanceAndWake(30000);
    ASSERT_TRUE(Until([&] { return Text(0) == "Up"; }))
        << Text(0) << " next " << NextPoll(0) << " clock " << clock_.tick.load() << " probes " << Probed().size();
    ASSERT_TRUE(Until([&] { return NextPoll(1) != 0; }));
    // The two checks together demand exactly 1000 ms after the current tick. That holds however
    // late the run notices the change, because the clock stands still meanwhile.
    EXPECT_GE(NextPoll(1), clock_.tick.load() + 1000);
    EXPECT_LE(NextPoll(1), clock_.tick.load() + 1000);
    EXPECT_EQ(Text(1), "Disabled: Failed Dependency Conditions");  // until its first poll
    AdvanceAndWake(1001);
    ASSERT_TRUE(Until([&] { return Text(1) == "Up"; }));
    QVM_ShutDown();
    auto kinds = LogKinds(StatusLogPath());
    // One entry although the profile stayed disabled over many scans: the log records the change,
    // not each scan.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "STATUS DISABLED 127.0.0.1"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "INIT UP 127.0.0.1"), 1);
}

TEST_F(MonitorRunTest, AScheduleOffThisHourDisablesOnce) {
    Settings("Thread=1\r\n");
    Profile("lert0000.amp", "127.0.0.1");
    // Attaches without Start because the profile must be loaded before its schedule can be
    // changed, and the change must be in place before the run's threads read it.
    Attach();
    TheCartridge()->Profiles[0]->Schedule.SetAll(false);
    ASSERT_EQ(QVM_StartService(), 1);
    ASSERT_TRUE(Until([&] { return Text(0) == "Disabled: Monitor Scheduled to be disabled"; })) << Text(0);
    // Ten seconds in all, well past the one second after which an enabled profile would be due.
    AdvanceAndWake(5000);
    AdvanceAndWake(5000);
    EXPECT_TRUE(Probed().empty());
    QVM_ShutDown();
    auto kinds = LogKinds(StatusLogPath());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "STATUS DISABLED 127.0.0.1"), 1);
}

TEST_F(MonitorRunTest, ARecordClaimedWhenDueIsPolledOnceTheClaimEnds) {
    Settings("Thread=2\r\n");
    Profile("lert0000.amp", "127.0.0.1");
    // A witness due at the same times and never claimed: its passes show
    // that the run looked for due records while the claimed one was due.
    Profile("lert0001.amp", "127.0.0.2");
    Start();
    ASSERT_TRUE(Until([&] { return NextPoll(0) != 0 && NextPoll(1) != 0; }));
    auto record = Record(0);
    // Holds the record as a pass would, so no worker may take it until Release below.
    ClaimMonitorStatus(record.get());  // the host edits the profile
    auto passes = [&](const std::string& host) {
        auto probed = Probed();
        return std::count(probed.begin(), probed.end(), host);
    };
    AdvanceAndWake(1001);
    // The count rises at the start of a pass, so PassEnded is needed too; otherwise the clock
    // could move before the witness has its next poll time.
    ASSERT_TRUE(Until([&] { return passes("127.0.0.2") == 1 && PassEnded(1); }));
    AdvanceAndWake(30001);  // past the witness's next poll
    ASSERT_TRUE(Until([&] { return passes("127.0.0.2") == 2 && PassEnded(1); }));
    EXPECT_EQ(passes("127.0.0.1"), 0);
    TheCartridge()->StatusList.Release(*record);
    // The clock is not moved again: the record has been overdue all along and needs only to be
    // free.
    EXPECT_TRUE(Until([&] { return passes("127.0.0.1") == 1; }));
    EXPECT_TRUE(Until([&] { return Text(0) == "Up"; }));
}

TEST_F(MonitorRunTest, ShutDownWhileAProbeHangsReturnsPromptlyAndLeavesNoThread) {
    // Taken before the run starts, as the figure the process has to come back to after the
    // shut-down.
    const int before = ProcessThreads();
    Settings("Thread=4\r\nMaxConnectTime=30\r\n");
    Profile("lert0000.amp", "127.0.0.1");
    hang_ = true;
    Start();
    ASSERT_TRUE(Until([&] { return NextPoll(0) != 0; }));
    AdvanceAndWake(1001);
    ASSERT_TRUE(Until([&] { return hanging_.load(); }));
    EXPECT_EQ(QVM_ShutDown(), 1ul);
    // Shows that the stop flag ended the probe. A shut-down that merely waited for the 120 s bound
    // would also return, but would set this flag.
    EXPECT_FALSE(hangOutlasted_) << "the shut-down did not stop the hanging probe";
    EXPECT_EQ(MonitorThreadCount.load(), 0);
    EXPECT_FALSE(MonitorRunActive());
    EXPECT_EQ(ProcessThreads(), before);
    // The pass was discarded: the record is free and has no result.
    auto record = Record(0);
    EXPECT_EQ(record->Busy, 0);
    EXPECT_EQ(record->LastPollTick, 0u);
}

TEST(MonitorRunSettings, ValuesThatAreNotNumbersReadTheirDefaults) {
    qvtest::TempDir dir;
    // Expected values for each INI text. "many", an empty value and "2x" fall back to the default,
    // while " 0 " and "-4" count as numbers. "1yes" enables the report by its first character and
    // "true" does not. SaveEvery=9 beside GenerateReport=0 still gives 1, because SaveEvery is
    // taken only with the report enabled.
    struct Case {
        const char* ini;
        int thread, maxConnect, saveEvery;
        bool report;
    } cases[] = {
        {"", 10, 20, 1, false},
        {"[General]\nThread=3\nMaxConnectTime=7\n[AutoReport]\nGenerateReport=1\nSaveEvery=2\n", 3, 7, 2, true},
        {"[General]\nThread=many\nMaxConnectTime=\n[AutoReport]\nGenerateReport=1yes\nSaveEvery=2x\n", 10, 20, 1,
         true},
        {"[General]\nThread= 0 \nMaxConnectTime=-4\n[AutoReport]\nGenerateReport=0\nSaveEvery=9\n", 0, -4, 1,
         false},
        {"[AutoReport]\nGenerateReport=true\nSaveEvery=5\n", 10, 20, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        std::string path = dir / "qvm_alrt.ini";
        qvtest::WriteFile(path, c.ini);
        // Written anew for each case, since reading the settings sets it back to 0: the first read
        // returns 3, the second 0.
        ASSERT_EQ(WritePrivateProfileString("General", "RecoveryReboot", "3", path.c_str()), 1);
        MonitorRunSettings settings = ReadMonitorRunSettings(path);
        EXPECT_EQ(settings.Thread, c.thread);
        EXPECT_EQ(settings.MaxConnectTime, c.maxConnect);
        EXPECT_EQ(settings.SaveEvery, c.saveEvery);
        EXPECT_EQ(settings.GenerateReport, c.report);
        EXPECT_EQ(settings.RecoveryReboot, 3);
        EXPECT_EQ(ReadMonitorRunSettings(path).RecoveryReboot, 0);  // rewritten at once
    }
}

TEST(AutoReport, NoneWithSaveEveryZeroElseFiveSecondsAfterTheStartThenEveryInterval) {
    MonitorRunSettings settings;
    settings.GenerateReport = true;
    settings.SaveEvery = 0;
    // Above the 32-bit range, so that a due time cut to 32 bits would show.
    const uint64_t start = uint64_t{1} << 33;
    ConfigureAutoReport(settings, start);
    for (uint64_t t : {start, start + 5001, start + 3600000}) EXPECT_FALSE(ClaimAutoReport(t));

    settings.SaveEvery = 2;
    ConfigureAutoReport(settings, start);
    // A report is due only after its tick, not at it: start + 5000 is refused and start + 5001
    // wins.
    EXPECT_FALSE(ClaimAutoReport(start + 5000));
    EXPECT_TRUE(ClaimAutoReport(start + 5001));
    EXPECT_FALSE(ClaimAutoReport(start + 5002));
    // The next interval counts from the claim, not from the old due time: 2 minutes after start +
    // 5001 is start + 125001, and again only the tick after that wins.
    EXPECT_FALSE(ClaimAutoReport(start + 5001 + 120000));
    EXPECT_TRUE(ClaimAutoReport(start + 5001 + 120001));
    // The due time is global, so it is switched off to keep later tests from finding a report due.
    settings.GenerateReport = false;
    ConfigureAutoReport(settings, start);
}

TEST(AutoReport, WorkersFindingItDueAtOnceRunItExactlyOnce) {
    MonitorRunSettings settings;
    settings.GenerateReport = true;
    settings.SaveEvery = 1;
    for (int round = 0; round < 20; ++round) {
        // Due at 1000 + 5000 = 6000, so all eight threads find it due at 10000. The winner moves
        // it on by a minute, to about 70000, and the others then fail.
        ConfigureAutoReport(settings, 1000);
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int i = 0; i < 8; ++i)
            workers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                if (ClaimAutoReport(10000)) ++winners;
            });
        // The threads spin until this is set, so that their claims meet as closely as possible
        // instead of following the order of creation.
        go = true;
        for (auto& worker : workers) worker.join();
        ASSERT_EQ(winners.load(), 1) << round;
    }
    settings.GenerateReport = false;
    ConfigureAutoReport(settings, 0);
}

std::atomic<int> g_calls{0};
// The first call makes the two requests from other threads and joins them before it returns, so
// both surely fall within the running pass. This also requires that a request made during a pass
// returns without waiting for that pass; otherwise the joins would never end.
void CountingCallback(void*) {
    if (g_calls++ == 0) {
        // Two more requests while the first pass is still telling the host.
        std::thread a([] { TheCartridge()->NotifyProfilesChanged(false); });
        std::thread b([] { TheCartridge()->NotifyProfilesChanged(false); });
        a.join();
        b.join();
    }
}

TEST_F(CartridgeTest, TwoNotificationRequestsDuringAPassGiveExactlyOneMorePass) {
    for (const char* file : {"lert0000.amp", "lert0001.amp", "lert0002.amp"})
        qvtest::WriteFile(Dat(file), "[Profile]\r\nDescription=x\r\n[Monitor]\r\nMonitorType=PING\r\n");
    Attach();
    ASSERT_EQ(SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&CountingCallback)), 1);
    g_calls = 0;
    // Set by hand with no monitor thread started, so every call counted comes from the requests
    // made in this test.
    TheCartridge()->MonitorRunning = true;
    TheCartridge()->Profiles[1]->Changed = true;
    TheCartridge()->NotifyProfilesChanged(false);
    TheCartridge()->MonitorRunning = false;
    // The first pass reports only Profiles[1], giving 1 call. The two requests merge into one
    // further pass with 3 calls, so 4 in all; a pass for each request would give 7.
    EXPECT_EQ(g_calls.load(), 1 + 3);  // the changed profile, then one pass over all three
}

}  // namespace
