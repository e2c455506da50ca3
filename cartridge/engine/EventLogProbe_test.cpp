/*
 * Checks the event-log probe from several sides: polls over a JSON journal file with a still
 * clock, the filter and text functions on hand-made records, and a whole monitor pass that updates
 * a profile file. The poll tests share a fixture that installs a clock, a journal and an alert
 * hook; they add lines, poll and compare what the hook caught. Those settings are global and point
 * into the fixture, so TearDown must undo them before its members go. The last test talks to the
 * machine's own journald and is skipped where none runs.
 */
#include "cartridge/engine/EventLogProbe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/EventRecord.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/services/SystemJournal.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

// This is 2023-11-14 22:13:20 UTC; the tests place entries relative to it, and the expected time
// texts follow from it.
constexpr int32_t kNow = 1700000000;

// One line as `journalctl -o json` writes it; facility or priority -1: none.
std::string Line(int32_t second, int facility, int priority, const std::string& source, const std::string& message) {
    // The extra 250000 microseconds put the entry a quarter into its second, so the probe's
    // division to whole seconds has something to cut off.
    std::string line = "{\"__REALTIME_TIMESTAMP\":\"" + std::to_string(int64_t{second} * 1000000 + 250000) + "\"";
    if (facility >= 0) line += ",\"SYSLOG_FACILITY\":\"" + std::to_string(facility) + "\"";
    if (priority >= 0) line += ",\"PRIORITY\":\"" + std::to_string(priority) + "\"";
    if (!source.empty()) line += ",\"SYSLOG_IDENTIFIER\":\"" + source + "\"";
    if (!message.empty()) line += ",\"MESSAGE\":\"" + message + "\"";
    return line + ",\"_HOSTNAME\":\"box\"}\n";
}

// Runs the probe through RunProbe with a baseline 100 seconds back, one source per log and each
// alert caught in lists. The clock stands still, so a test decides to the second which entries lie
// in a poll's window.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        clock_.now = kNow;
        SetClockForTesting(&clock_);
        journal_ = dir_ / "journal.json";
        qvtest::WriteFile(journal_, "");
        // The probe calls this at each poll that gets as far as the journal, so lines added
        // between polls are seen.
        SetJournalForTesting([this](std::string* error) { return qv::services::OpenJsonJournal(journal_, error); });
        SetAlertsForTesting([this](MonitorStatus& r, int state, const char* message) {
            EXPECT_EQ(state, 1);
            EXPECT_EQ(r.EventText, "Windows NT Event Received");
            messages_.push_back(r.EventMessage);
            times_.push_back(r.EventTime);
            alerts_.push_back(message);
        });
        target_.Type = kNtEvent;
        target_.Port = 31;
        target_.Record = &record_;
        target_.EventLog.Baseline = &baseline_;
        target_.EventLog.Sources[0] = {"app"};
        target_.EventLog.Sources[1] = {"sshd"};
        target_.EventLog.Sources[2] = {"cron"};
        baseline_.LastEventTime = kNow - 100;
    }
    void TearDown() override {
        SetJournalForTesting(nullptr);
        SetAlertsForTesting(nullptr);
        SetClockForTesting(nullptr);
    }
    void Add(const std::string& line) { qvtest::WriteFile(journal_, qvtest::ReadFile(journal_) + line); }
    // Clears the lists first, so they hold the events of this poll alone. message_ is preset to "0
    // OK" to show whether the probe wrote to it: an up result leaves it as it is.
    int Poll() {
        messages_.clear();
        times_.clear();
        alerts_.clear();
        std::snprintf(message_, sizeof message_, "0 OK");
        return RunProbe(target_, message_, sizeof message_);
    }
    // The description line of each event (the text's last line).
    std::vector<std::string> Descriptions() const {
        std::vector<std::string> out;
        for (const std::string& text : alerts_) {
            // Drops the closing \r\n, then takes what follows the last one left: "...user\r\ndisk
            // failing\r\n" gives "disk failing". A description with a line break of its own would
            // come back cut.
            std::string body = text.substr(0, text.size() - 2);
            out.push_back(body.substr(body.rfind("\r\n") + 2));
        }
        return out;
    }

    qvmtest::StillClock clock_;
    qvtest::TempDir dir_;
    std::string journal_;
    MonitorStatus record_;
    EventBaseline baseline_;
    ProbeTarget target_;
    char message_[128] = "";
    std::vector<std::string> messages_, alerts_;
    std::vector<int32_t> times_;
};

TEST_F(EventLogTest, AnEventCarriesTheEntrysTextWithItsFacilityAsCategory) {
    Add(Line(kNow - 50, 1, 3, "app", "disk failing"));
    // With facility -1 the category stays empty, yet the entry still counts as the Application
    // log's, where "app" is listed.
    Add(Line(kNow - 40, -1, 4, "app", "no facility"));
    ASSERT_EQ(Poll(), 1);
    EXPECT_STREQ(message_, "0 OK");
    ASSERT_EQ(alerts_.size(), 2u);
    // Newest first.
    EXPECT_EQ(alerts_[1], "11/14/2023 10:12:30p\r\nSource:\tapp\r\nType:\tError\r\nCategory:\tuser\r\ndisk failing\r\n");
    EXPECT_EQ(alerts_[0], "11/14/2023 10:12:40p\r\nSource:\tapp\r\nType:\tWarning\r\nCategory:\t\r\nno facility\r\n");
    EXPECT_EQ(messages_[1], alerts_[1]);
    EXPECT_EQ(times_[1], kNow - 50);
    EXPECT_EQ(baseline_.LastEventTime, kNow - 1);
    EXPECT_EQ(baseline_.Events, 2);
    // The clock has not moved, so the window after kNow - 1 and before kNow is empty.
    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(alerts_.empty()) << "each entry is reported once";
}

TEST_F(EventLogTest, TheFirstPollAfterAnEditReportsNothingEarlier) {
    Add(Line(kNow - 5, 1, 3, "app", "before"));
    // The reset moves LastEventTime from kNow - 100 to kNow, past the entry at kNow - 5, and the
    // finished poll sets it to kNow - 1.
    baseline_.ResetBaseline = true;
    ASSERT_EQ(Poll(), 1);
    EXPECT_TRUE(alerts_.empty());
    EXPECT_FALSE(baseline_.ResetBaseline);
    EXPECT_EQ(baseline_.LastEventTime, kNow - 1);
    // Now the window runs from kNow to kNow + 9, which holds the entry at kNow + 3 but not the one
    // at kNow - 5.
    clock_.now += 10;
    Add(Line(kNow + 3, 1, 3, "app", "after"));
    ASSERT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"after"});
}

TEST_F(EventLogTest, AnEntryInTheSecondOfThePollIsLeftForTheNextPoll) {
    Add(Line(kNow, 1, 3, "app", "this second"));
    Add(Line(kNow - 1, 1, 3, "app", "last second"));
    ASSERT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"last second"});
    // One second on, the window is kNow alone: the entry left over comes up and the one already
    // reported does not.
    clock_.now += 1;
    ASSERT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"this second"});
}

TEST_F(EventLogTest, SourcesLogsAndTheTypeMask) {
    // Facilities 4 and 10 go to the Security log, 3 and 9 to System and 1 to Application, so the
    // same identifier can be listed for one log and not for another.
    Add(Line(kNow - 9, 4, 6, "sshd", "security: auth"));
    Add(Line(kNow - 8, 10, 6, "sshd", "security: authpriv"));
    Add(Line(kNow - 7, 3, 6, "sshd", "system log, sshd not listed"));
    Add(Line(kNow - 6, 9, 6, "cron", "system: cron"));
    Add(Line(kNow - 5, 1, 6, "App", "sources compare with case"));
    Add(Line(kNow - 4, 1, 4, "app", "warning"));
    Add(Line(kNow - 3, 1, -1, "app", "no type"));
    Add(Line(kNow - 2, 1, 3, "app", "error"));
    // The mask is 5: the warning (2) fails it, while the entry without a priority has no named
    // type and passes.
    target_.Port = 1 | 4;  // Error and Information
    ASSERT_EQ(Poll(), 1);
    // Application, Security, System; newest first in each.
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"error", "no type", "security: authpriv", "security: auth",
                                                        "system: cron"}));

    // A log whose source list is empty is not read, even for all sources.
    baseline_.LastEventTime = kNow - 100;
    target_.Port = 31;
    target_.EventLog.AllSources = true;
    // AllSources drops the name check but not the test for an empty list, so both sshd entries of
    // the Security log vanish while the one of the System log now appears.
    target_.EventLog.Sources[1].clear();
    ASSERT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"error", "no type", "warning", "sources compare with case",
                                                        "system: cron", "system log, sshd not listed"}));
}

TEST_F(EventLogTest, EntriesWithoutMessageOrWithBinaryDataAndBadLines) {
    Add(Line(kNow - 9, 1, 3, "app", ""));
    // The journal's JSON form gives a message with binary data as an array of byte values: 104,
    // 105, 0, 120 is "hi", NUL, "x", and the event's text ends at the NUL.
    Add("{\"__REALTIME_TIMESTAMP\":\"" + std::to_string(int64_t{kNow - 8} * 1000000) +
        "\",\"SYSLOG_IDENTIFIER\":\"app\",\"PRIORITY\":\"3\",\"MESSAGE\":[104,105,0,120]}\n");
    Add("not json at all\n{\"MESSAGE\":\"no time\"}\n{\"__REALTIME_TIMESTAMP\":\"1\",\n");
    // The escapes are doubled so that they reach the file as JSON escapes, and the reader has to
    // decode them into UTF-8, quotes and a tab.
    Add(Line(kNow - 7, 1, 3, "app", "caf\\u00e9 \\\"quoted\\\"\\ttab"));
    ASSERT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"caf\xc3\xa9 \"quoted\"\ttab", "hi", ""}));
}

TEST_F(EventLogTest, AnotherMachineOrAJournalThatCannotBeOpenedIsDown) {
    Add(Line(kNow - 9, 1, 3, "app", "kept"));
    target_.EventLog.Machine = "far-away-host.invalid";
    EXPECT_EQ(Poll(), 0);
    EXPECT_STREQ(message_, "1 Cannot open event log");
    target_.EventLog.Machine = "";
    SetJournalForTesting([](std::string* error) {
        *error = "no journal";
        return std::unique_ptr<qv::services::JournalReader>();
    });
    EXPECT_EQ(Poll(), 0);
    EXPECT_STREQ(message_, "1 Cannot open event log");
    EXPECT_EQ(baseline_.LastEventTime, kNow - 100) << "what was not read is read once the journal opens";
    // The baseline still stands at kNow - 100, so the entry at kNow - 9, passed over by two failed
    // polls, is reported now.
    SetJournalForTesting([this](std::string* error) { return qv::services::OpenJsonJournal(journal_, error); });
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"kept"});
}

TEST_F(EventLogTest, TheAdvancedFilterDecidesLast) {
    Add(Line(kNow - 9, 1, 3, "app", "disk A failing"));
    Add(Line(kNow - 8, 1, 3, "app", "disk A and B failing"));
    Add(Line(kNow - 7, 1, 3, "app", "disk B failing"));
    // Contains "A" and not contains "B". The first entry has A and no B and passes; the second
    // fails on B, and the third already on A, before condition 2 is asked.
    auto filter = std::make_shared<EventLogFilter>();
    filter->Enabled = 1;
    filter->BoolOp = 8;
    filter->StrOp1 = 1;
    filter->DataField1 = 2;
    filter->Param1 = "A";
    filter->StrOp2 = 1;
    filter->DataField2 = 2;
    filter->Param2 = "B";
    target_.EventLog.Filter = filter;
    ASSERT_EQ(Poll(), 1);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"disk A failing"});
}

TEST(EventFilterTest, ConditionsAndOperators) {
    EventRecord withBoth;
    withBoth.Category = "daemon";
    withBoth.Description = "Disk failing on sda";
    withBoth.HasDescription = true;
    EventRecord bare;  // neither category nor description
    struct Case {
        const char* name;
        const EventRecord* record;
        int32_t boolOp, op1, field1;
        const char* param1;
        int32_t op2, field2;
        const char* param2;
        bool passes;
    };
    // Some rows use the other condition as a check. "Does not contain on the category" is joined
    // by "or" to a condition that holds, so only a reject gives false; "or: first holds" and the
    // BoolOp 1 row at the end carry the unknown StrOp 99, which would reject if condition 2 were
    // asked.
    const Case cases[] = {
        {"contains, with case", &withBoth, 1, 1, 2, "failing", 0, 0, "", true},
        {"contains is case-sensitive", &withBoth, 1, 1, 2, "FAILING", 0, 0, "", false},
        {"does not contain", &withBoth, 1, 2, 2, "cpu", 0, 0, "", true},
        {"does not contain on the category rejects", &withBoth, 4, 2, 1, "x", 1, 2, "Disk", false},
        {"equals without case", &withBoth, 1, 4, 1, "DAEMON", 0, 0, "", true},
        {"does not equal", &withBoth, 1, 8, 1, "daemon", 0, 0, "", false},
        {"begins with", &withBoth, 1, 16, 2, "disk", 0, 0, "", true},
        {"begins with: a longer param", &withBoth, 1, 16, 1, "daemons", 0, 0, "", false},
        {"begins with: the whole text", &withBoth, 1, 16, 1, "Daemon", 0, 0, "", true},
        {"ends with", &withBoth, 1, 32, 2, "SDA", 0, 0, "", true},
        {"ends with: the whole text", &withBoth, 1, 32, 1, "daemon", 0, 0, "", true},
        {"ends with: a longer param", &withBoth, 1, 32, 1, "a daemon", 0, 0, "", false},
        {"unknown StrOp rejects", &withBoth, 1, 3, 2, "x", 0, 0, "", false},
        {"no text: contains empty holds", &bare, 1, 1, 2, "", 0, 0, "", true},
        {"no text: contains a word fails", &bare, 1, 1, 2, "x", 0, 0, "", false},
        {"no text: does not equal a word holds", &bare, 1, 8, 1, "x", 0, 0, "", true},
        {"no text: does not contain empty fails", &bare, 1, 2, 2, "", 0, 0, "", false},
        {"data field 4 has no text", &withBoth, 1, 4, 4, "", 0, 0, "", true},
        {"and: both", &withBoth, 2, 1, 2, "Disk", 4, 1, "daemon", true},
        {"and: second fails", &withBoth, 2, 1, 2, "Disk", 4, 1, "kern", false},
        {"and: first fails", &withBoth, 2, 1, 2, "cpu", 4, 1, "daemon", false},
        {"or: first holds", &withBoth, 4, 1, 2, "Disk", 99, 2, "", true},
        {"or: second holds", &withBoth, 4, 1, 2, "cpu", 1, 2, "sda", true},
        {"or: neither", &withBoth, 4, 1, 2, "cpu", 1, 2, "sdb", false},
        {"and not: second holds", &withBoth, 8, 1, 2, "Disk", 1, 2, "sda", false},
        {"and not: second fails", &withBoth, 8, 1, 2, "Disk", 1, 2, "sdb", true},
        {"unknown BoolOp rejects", &withBoth, 3, 1, 2, "Disk", 1, 2, "sda", false},
        {"BoolOp 1 never asks condition 2", &withBoth, 1, 1, 2, "Disk", 99, 4, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLogFilter filter;
        filter.Enabled = 1;
        filter.BoolOp = c.boolOp;
        filter.StrOp1 = c.op1;
        filter.DataField1 = c.field1;
        filter.Param1 = c.param1;
        filter.StrOp2 = c.op2;
        filter.DataField2 = c.field2;
        filter.Param2 = c.param2;
        EXPECT_EQ(filter.Matches(*c.record, "Application"), c.passes);
        filter.Enabled = 0;
        EXPECT_TRUE(filter.Matches(*c.record, "Application"));
    }
}

TEST(EventTextTest, TimesTypesAndTexts) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(EventTimeText(0), "01/01/1970 12:00:00a");
    EXPECT_EQ(EventTimeText(12 * 3600 + 61), "01/01/1970 12:01:01p");
    EXPECT_EQ(EventTimeText(13 * 3600), "01/01/1970 01:00:00p");
    EXPECT_STREQ(EventTypeText(16), "Audit Failure");
    EXPECT_STREQ(EventTypeText(0), "");
    EventRecord record;
    std::string text;
    // The functions answer the length of the text: 0 with a null category or no description, then
    // 4 for "kern" and 2 for "ab".
    EXPECT_EQ(GetEventCategoryText(record, "System", &text), 0u);
    EXPECT_EQ(GetEventDescriptionText(record, "System", &text), 0u);
    record.Category = "kern";
    // The explicit length 5 keeps the NUL and "cd" in the string; from the literal alone it would
    // end after "ab".
    const std::string binary("ab\0cd", 5);
    record.Description = binary;
    record.HasDescription = true;
    EXPECT_EQ(GetEventCategoryText(record, "System", &text), 4u);
    EXPECT_EQ(GetEventDescriptionText(record, "System", &text), 2u);
    EXPECT_EQ(text, "ab");
    const std::string longText(3000, 'x');
    record.Description = longText;
    EXPECT_EQ(EventText(record, "System").size(), 1023u);
}

// The poll through a monitor pass: LastEventTime reaches the profile file as
// that one key, every other line kept.
class EventLogPassTest : public qvmtest::CartridgeTest {
protected:
    // The journal comes by way of the environment variable here, not SetJournalForTesting, so the
    // probe takes its normal path through OpenEventJournal.
    void SetUp() override {
        CartridgeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ::setenv("QUORVANE_JOURNAL_FILE", (suite_ / "journal.json").c_str(), 1);
        qvtest::WriteFile(suite_ / "journal.json", Line(kNow - 5, 1, 3, "app", "seen"));
        clock_.now = kNow;
        SetClockForTesting(&clock_);
        // The remark and the sections that the poll does not touch are there to show that writing
        // LastEventTime leaves them alone.
        qvtest::WriteFile(Dat("lert0000.amp"),
                          "[Profile]\r\nDescription=events\r\n; a remark of the user\r\n[Monitor]\r\n"
                          "MonitorType=NT Event\r\nPortID=31\r\nLastEventTime=" +
                              std::to_string(kNow - 100) +
                              "\r\n[Monitor_Event_App]\r\nl0=app\r\n[Monitor_Event_Sec]\r\nMonitor_Event_Sec="
                              "Monitor_Event_Sec\r\n[Monitor_Event_Sys]\r\nMonitor_Event_Sys=Monitor_Event_Sys\r\n");
        Attach();
        SetAlertsForTesting([this](MonitorStatus& r, int, const char*) { events_.push_back(r.EventMessage); });
    }
    void TearDown() override {
        SetAlertsForTesting(nullptr);
        ::unsetenv("QUORVANE_JOURNAL_FILE");
        CartridgeTest::TearDown();
        SetClockForTesting(nullptr);
    }
    // One pass of the profile's record, as after its first poll.
    std::shared_ptr<MonitorStatus> Pass() {
        MonitorProfile* profile = TheCartridge()->Profiles.at(0).get();
        // With ResetBaseline set the poll would start at kNow and pass over the entry at kNow - 5.
        profile->GetSettings()->ResetBaseline = false;
        auto record = NewMonitorStatus(profile);
        {
            std::lock_guard<std::mutex> lock(TheCartridge()->StatusList.InUseLock);
            record->Busy = 2;
        }
        PassInput in;
        in.t = clock_.tick;
        in.T = clock_.now;
        TakePassInput(*record, &in);
        // The target holds only a pointer to stop, so stop has to live until RunMonitorPass
        // returns.
        std::atomic<bool> stop{false};
        in.Target.Stop = &stop;
        RunMonitorPass(*record, TheCartridge()->StatusList, in);
        return record;
    }
    qvmtest::StillClock clock_;
    std::vector<std::string> events_;
};

TEST_F(EventLogPassTest, OnlyLastEventTimeIsWrittenIntoTheProfile) {
    ASSERT_EQ(TheCartridge()->Profiles.size(), 1u);
    MonitorProfile* profile = TheCartridge()->Profiles[0].get();
    const std::string before = qvtest::ReadFile(Dat("lert0000.amp"));
    auto record = Pass();
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_NE(events_[0].find("seen"), std::string::npos);
    EXPECT_EQ(record->StatusText, "Up");
    EXPECT_EQ(profile->GetSettings()->LastEventTime, kNow - 1);
    // The expected file is the old one with that single value replaced, so the comparison is byte
    // for byte and covers line ends, order and the remark.
    std::string expected = before;
    const std::string old = "LastEventTime=" + std::to_string(kNow - 100);
    expected.replace(expected.find(old), old.size(), "LastEventTime=" + std::to_string(kNow - 1));
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0000.amp")), expected);
}

TEST_F(EventLogPassTest, AProfileFileDeletedMeanwhileIsNotMadeAnew) {
    // The profile is already loaded, so the pass runs from memory: the event goes out and
    // LastEventTime advances there, but no file comes back.
    ASSERT_EQ(::unlink(Dat("lert0000.amp").c_str()), 0);
    Pass();
    EXPECT_EQ(events_.size(), 1u);
    EXPECT_FALSE(qvtest::FileExists(Dat("lert0000.amp")));
    EXPECT_EQ(TheCartridge()->Profiles[0]->GetSettings()->LastEventTime, kNow - 1);
}

// The system journal itself, where this machine runs journald: an entry
// written with an identifier of the test's own is read back by a poll.
TEST(SystemJournalTest, AnEntryWrittenNowIsReadBack) {
    struct stat st {};
    if (::stat("/run/systemd/journal/socket", &st) != 0)
        GTEST_SKIP() << "journald does not run on this machine (no /run/systemd/journal/socket)";
    // The process id helps to tell this run's entry from those of earlier runs, which may still be
    // in the journal.
    const std::string id = "qvm-test-" + std::to_string(::getpid());
    const int32_t start = static_cast<int32_t>(::time(nullptr));
    ASSERT_EQ(sd_journal_send("MESSAGE=disk failing", ("SYSLOG_IDENTIFIER=" + id).c_str(), "PRIORITY=3",
                              "SYSLOG_FACILITY=1", nullptr),
              0);
    std::string error;
    auto journal = qv::services::OpenSystemJournal(&error);
    ASSERT_TRUE(journal) << error;
    journal->WantIdentifier(id);
    bool found = false;
    // Up to 50 tries 100 ms apart, about 5 seconds in all. Each try seeks again, as the one before
    // has read to the end.
    for (int attempt = 0; attempt < 50 && !found; ++attempt) {
        ASSERT_TRUE(journal->SeekRealtime(static_cast<uint64_t>(start - 1) * 1000000));
        qv::services::JournalEntry entry;
        while (journal->Next(&entry) == 1) {
            if (entry.Identifier != id) continue;
            EXPECT_EQ(entry.Message, "disk failing");
            EXPECT_EQ(entry.Priority, 3);
            EXPECT_EQ(entry.Facility, 1);
            found = true;
        }
        if (!found) ::usleep(100000);  // journald writes the entry on its own thread
    }
    EXPECT_TRUE(found);
}

}  // namespace
