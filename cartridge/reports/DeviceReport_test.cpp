/*
 * Checks the device report from a written log through to the token values. The log tests write
 * entries through the status-log library at times they pick, then read, close, window and
 * summarise them in the order a real run uses, and compare the listed kinds and the totals. The
 * log clock is a global set before each write, so no result depends on the real time.
 * Classification, calendar ranges and percentages are checked directly, without a log. The last
 * test moves a summarised state into the process-wide one, because the token values are read from
 * there.
 */
#include "cartridge/reports/DeviceReport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cartridge/reports/DeviceValues.h"
#include "platform/statuslog/StatusLog.h"
#include "qvm/Reports.h"
#include "tests/support/TempDir.h"

namespace {

long long gLogTime = 0;
long long LogClock() { return gLogTime; }

constexpr uint32_t kDevice = 4242;
constexpr uint32_t kOther = 77;

// A status log written through the status-log library at fixed times.
class DeviceReportTest : public ::testing::Test {
protected:
    // UTC fixes the dates and clock times the token test expects, whatever zone the machine uses.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        QVLS_SetClock(&LogClock);
        log_ = dir_ / "qvm_alrt.log";
        qvm::FreeReportEvents(state_);
    }
    // The process-wide report is emptied as well as the local one, since the token test leaves its
    // events there and they would reach the next test.
    void TearDown() override {
        QVLS_SetClock(nullptr);
        qvm::FreeReportEvents(state_);
        qvm::FreeReportEvents(qvm::TheDeviceReport());
    }
    // The clock is set before writing, so the entry carries exactly this time. A time may be older
    // than the last one written, which the out-of-sequence test relies on.
    void Write(long long time, std::vector<std::pair<int32_t, std::string>> fields) {
        gLogTime = time;
        std::vector<QVLS_Field> records;
        for (auto& [id, text] : fields) {
            QVLS_Field f{};
            f.id = id;
            std::snprintf(f.text, sizeof f.text, "%s", text.c_str());
            records.push_back(f);
        }
        ASSERT_EQ(QVLS_WriteEntryIntoLogStatusFile(0, records.data(), static_cast<int>(records.size()), 0, log_.c_str(), 0),
                  1);
    }
    void Hello(long long time) { Write(time, {{1, "monhost"}, {4, "HELLO"}, {9, "ops"}}); }
    void Goodbye(long long time) { Write(time, {{1, "monhost"}, {4, "GOODBYE"}, {9, "ops"}}); }
    // One field 6 gives the entry an action count of 1, and field 8 ties it to the profile. Fields
    // 10 and 11 hold a number and a text, which the token values split.
    void Status(long long time, const char* state, uint32_t profile = kDevice) {
        Write(time, {{1, "monhost"}, {2, "web.example"}, {3, "PING"}, {4, "STATUS"}, {5, state},
                     {6, "Reply from web.example"}, {8, std::to_string(profile)}, {10, "0 Up"}, {11, "1 ok"}});
    }
    // Reads, closes at now, sets the window and summarises, as a report does.
    void Run(long long now, int range = qvm::kRangeAllOfLog, uint32_t device = kDevice) {
        auto clock = [now] { return static_cast<int64_t>(now); };
        ASSERT_EQ(qvm::ReadReportEntries(state_, log_, device, range, clock, {}), qvm::ReadOutcome::kDone);
        ASSERT_TRUE(qvm::StoreClosingEvent(state_, now, device));
        // The window has to come after the closing entry, which it must include for the summary to
        // time the last state.
        qvm::SetReportWindow(state_, range);
        qvm::SummarizeReportWindow(state_);
        --state_.EventCount;  // the closing entry is not listed
    }
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (int row = 0; row < state_.EventCount; ++row) kinds.push_back(qvm::ReportEventKind(*state_.Listed(row)));
        return kinds;
    }

    qvtest::TempDir dir_;
    std::string log_;
    qvm::DeviceReportState state_;
};

constexpr long long kT = 1700000000;  // Tue, Nov 14, 2023 22:13:20 UTC

// Without an entry of the device even HELLO and GOODBYE are left out, so the closing entry alone
// sets both the first and the last time. The minima, -1 while unset, are expected as 0 once the
// summary is through.
TEST_F(DeviceReportTest, ALogWithoutTheDeviceGivesOnlyTheClosingEntry) {
    Hello(kT);
    Status(kT + 10, "UP", kOther);
    Goodbye(kT + 20);
    Run(kT + 100);
    EXPECT_EQ(state_.EventCount, 0);
    EXPECT_EQ(state_.Totals.UpTime, 0);
    EXPECT_EQ(state_.Totals.DownTime, 0);
    EXPECT_EQ(state_.Totals.MinUp, 0);
    EXPECT_EQ(state_.Totals.MinDown, 0);
    EXPECT_EQ(state_.Totals.FirstTime, kT + 100);
    EXPECT_EQ(state_.Totals.LastTime, kT + 100);
}

TEST_F(DeviceReportTest, StatesAreTimedUntilTheReportTime) {
    Hello(kT);
    Status(kT + 10, "UP");
    Status(kT + 100, "DOWN");  // up 90
    Status(kT + 130, "UP");    // down 30
    Status(kT + 330, "DOWN");  // up 200; the log ends down
    Run(kT + 390);             // down 60 until now
    // The monitor's HELLO before the device's first entry is not the device's.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"STATUS_UP", "STATUS_DOWN", "STATUS_UP", "STATUS_DOWN"}));
    const qvm::ReportTotals& t = state_.Totals;
    // Up is 90 + 200 = 290 and down 30 + 60 = 90; the final 60 exist only because the closing
    // entry lies at kT + 390.
    EXPECT_EQ(t.UpTime, 290);
    EXPECT_EQ(t.DownTime, 90);
    EXPECT_EQ(t.UpCount, 2);
    EXPECT_EQ(t.DownCount, 2);
    EXPECT_EQ(t.MinUp, 90);
    EXPECT_EQ(t.MaxUp, 200);
    EXPECT_EQ(t.MinDown, 30);
    EXPECT_EQ(t.MaxDown, 60);
    EXPECT_EQ(t.FirstTime, kT + 10);
    EXPECT_EQ(t.LastTime, kT + 390);
    EXPECT_EQ(state_.HostName, "monhost");
    EXPECT_EQ(state_.Listed(0)->ActionCount, 1);
}

// Profile ids are unsigned 32-bit: half of them are 2^31 or more.
TEST_F(DeviceReportTest, EveryProfileIdListsItsOwnEventsAndTimes) {
    // The values sit on both sides of the signed limit and at the unsigned maximum. A parse into a
    // signed 32-bit number would lose or merge the last three, for example by clamping 2147483648
    // to 2147483647, which is its neighbour here.
    const uint32_t ids[] = {7u, 2147483647u, 2147483648u, 3000000000u, 4294967295u};
    for (const uint32_t id : ids) {
        SCOPED_TRACE(id);
        qvm::FreeReportEvents(state_);
        state_ = qvm::DeviceReportState();
        // Each id gets its own log; in a shared one the times would jump back at every new id and
        // other ids' entries would mix in.
        log_ = dir_ / ("qvm_alrt-" + std::to_string(id) + ".log");
        Hello(kT);
        Status(kT + 10, "UP", id);
        Status(kT + 20, "UP", id - 1);  // a neighbour's entry
        Status(kT + 100, "DOWN", id);
        Run(kT + 130, qvm::kRangeAllOfLog, id);
        EXPECT_EQ(Kinds(), (std::vector<std::string>{"STATUS_UP", "STATUS_DOWN"}));
        EXPECT_EQ(state_.Totals.UpTime, 90);
        EXPECT_EQ(state_.Totals.DownTime, 30);
        EXPECT_EQ(state_.Listed(0)->ProfileID, id);
    }
}

TEST_F(DeviceReportTest, HelloAfterHelloIsACartridgeCrash) {
    Status(kT + 10, "UP");
    Hello(kT + 20);
    Hello(kT + 50);
    Goodbye(kT + 60);
    Goodbye(kT + 70);
    Run(kT + 80);
    // The first of a kind stands as it is and its immediate repeat is the crash. The GOODBYE at 60
    // follows a HELLO, so it is ordinary, and the closing GOODBYE after another GOODBYE adds no
    // third crash.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"STATUS_UP", "HELLO", "CARTRIDGE_CRASH", "GOODBYE", "CARTRIDGE_CRASH"}));
    EXPECT_EQ(state_.Crashes, 2);
}

// An entry written with a clock set back is marked and passed over; what
// was gathered before it stays.
TEST_F(DeviceReportTest, AnEntryOutOfSequenceKeepsTheTotals) {
    Hello(kT);
    Status(kT + 10, "UP");
    Status(kT + 100, "DOWN");  // up 90
    Status(kT + 50, "UP");     // older than the one before
    Status(kT + 130, "UP");    // down 30
    // The closing entry has the same time as the last one: equal times are in sequence, and the
    // last up state adds 0 seconds, leaving 90 for up.
    Run(kT + 130);
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"STATUS_UP", "STATUS_DOWN", "OUT_OF_SEQUENCE", "STATUS_UP"}));
    EXPECT_EQ(state_.OutOfSequence, 1);
    EXPECT_EQ(state_.Totals.UpTime, 90);
    EXPECT_EQ(state_.Totals.DownTime, 30);
    EXPECT_EQ(state_.Totals.FirstTime, kT + 10);
}

TEST_F(DeviceReportTest, AnUnknownFieldIdIsAnInvalidField) {
    Hello(kT);
    Write(kT + 10, {{4, "STATUS"}, {5, "UP"}, {8, std::to_string(kDevice)}, {99, "what"}});
    Status(kT + 20, "DOWN");
    Run(kT + 30);
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"INVALID_FIELD", "STATUS_DOWN"}));
    EXPECT_EQ(state_.InvalidFields, 1);
    // The damaged entry counts no state: the device was never up.
    EXPECT_EQ(state_.Totals.UpTime, 0);
    EXPECT_EQ(state_.Totals.DownTime, 10);
}

TEST_F(DeviceReportTest, DamagedLinesAreReadPast) {
    Hello(kT);
    Status(kT + 10, "UP");
    // Appends straight to the file between two good entries: one line has no fields, the other a
    // time that is not a number.
    FILE* f = std::fopen(log_.c_str(), "ab");
    std::fputs("garbage without fields\r\n17x\t4=STATUS\r\n", f);
    std::fclose(f);
    Status(kT + 20, "DOWN");
    Run(kT + 30);
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"STATUS_UP", "STATUS_DOWN"}));
}

// The last 50 log entries are listed, and the closing entry is summarised
// after them.
TEST_F(DeviceReportTest, LastFiftyListsTheLastFiftyLogEntries) {
    Hello(kT);
    // The 119 entries alternate from kT + 10 to kT + 128; the last 50 are those with i from 69 to
    // 118.
    for (int i = 0; i < 119; ++i) Status(kT + 10 + i, i % 2 ? "DOWN" : "UP");
    Run(kT + 1000, qvm::kRangeLast50);
    ASSERT_EQ(state_.EventCount, 50);
    EXPECT_EQ(state_.Listed(49)->Fields[0].time, kT + 10 + 118);
    EXPECT_EQ(state_.Listed(0)->Fields[0].time, kT + 10 + 69);
    // Only the window is kept in memory.
    EXPECT_LE(state_.Events.size(), 51u);
    EXPECT_EQ(state_.Totals.LastTime, kT + 1000);
}

// Comparison ignores case. A state word that is none of the known ones becomes an action after
// STATUS, but counts as up after INIT.
TEST_F(DeviceReportTest, ClassificationJoinsKindAndState) {
    struct Case {
        const char* kind;
        const char* state;
        const char* joined;
    } cases[] = {
        {"STATUS", "UP", "STATUS_UP"},         {"STATUS", "down", "STATUS_DOWN"},
        {"STATUS", "DISABLED", "STATUS_DISABLED"}, {"STATUS", "RESTART", "STATUS_ACTION"},
        {"INIT", "UP", "INIT_UP"},             {"INIT", "DOWN", "INIT_DOWN"},
        {"init", "DISABLED", "INIT_DISABLED"}, {"INIT", "whatever", "INIT_UP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.state);
        QVLS_ReadField fields[2]{};
        fields[0].id = 4;
        std::snprintf(fields[0].text, sizeof fields[0].text, "%s", c.kind);
        fields[1].id = 5;
        std::snprintf(fields[1].text, sizeof fields[1].text, "%s", c.state);
        qvm::ClassifyLogEntry(fields, 2);
        EXPECT_EQ(fields[0].id, qvm::kClassifiedKind);
        EXPECT_EQ(fields[1].id, 4);
        EXPECT_STREQ(fields[1].text, c.joined);
    }
}

// Runs in a zone with daylight saving, since the ranges follow local calendar days rather than
// spans of 24 hours.
TEST(ReportTimeRange, CalendarDaysAndMonths) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    auto at = [](int year, int month, int day, int hour) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&tm));
    };
    const int64_t newYear = at(2024, 1, 1, 9);
    struct Case {
        int64_t entry;
        int64_t now;
        int range;
        bool in;
    } cases[] = {
        {at(2023, 12, 31, 23), newYear, qvm::kRangeYesterday, true},
        {at(2023, 12, 30, 23), newYear, qvm::kRangeYesterday, false},
        {at(2024, 1, 1, 0), newYear, qvm::kRangeYesterday, false},
        {at(2023, 12, 1, 0), newYear, qvm::kRangeLastMonth, true},
        {at(2023, 12, 31, 23), newYear, qvm::kRangeLastMonth, true},
        {at(2024, 1, 1, 1), newYear, qvm::kRangeLastMonth, false},
        {at(2022, 12, 15, 1), newYear, qvm::kRangeLastMonth, false},
        {at(2024, 1, 1, 0), newYear, qvm::kRangeToday, true},
        {at(2023, 1, 1, 9), newYear, qvm::kRangeToday, false},
        {at(2024, 3, 30, 12), at(2024, 3, 31, 12), qvm::kRangeYesterday, true},  // across the clock change
        {at(2024, 5, 2, 1), at(2024, 5, 31, 23), qvm::kRangeThisMonth, true},
        {at(2023, 5, 2, 1), at(2024, 5, 31, 23), qvm::kRangeThisMonth, false},
        {at(2023, 4, 2, 1), at(2024, 5, 31, 23), qvm::kRangeLastMonth, false},
        {1, newYear, qvm::kRangeAllOfLog, true},
        {1, newYear, qvm::kRangeLast50, true},
    };
    // The two times of the clock-change case are only 23 hours apart. The cases of January, April
    // and May 2023 fit their range by day or month and fail by the year alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " range " + std::to_string(c.range));
        EXPECT_EQ(qvm::IsInReportTimeRange(c.entry, c.now, c.range), c.in);
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

TEST(ReportPercent, SixDecimalsInTheCLocale) {
    // A locale with a decimal comma, where the machine has it; setlocale gives null otherwise and
    // the checks run in the locale already set.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(qvm::ReportPercent(90, 270), "25.000000");
    EXPECT_EQ(qvm::ReportPercent(270, 90), "75.000000");
    EXPECT_EQ(qvm::ReportPercent(0, 0), "0");
    EXPECT_EQ(qvm::ReportPercent(0, 50), "0");
    EXPECT_EQ(qvm::ReportPercent(1, 2), "33.333336");  // single precision, as the report computes it
    if (german) std::setlocale(LC_ALL, "C");
}

// The values of the device report over a summarised log.
TEST_F(DeviceReportTest, TokenValuesOfTheListedEvents) {
    Hello(kT);
    Status(kT + 10, "UP");
    Status(kT + 100, "DOWN");
    // Up from 10 to 100 is 90 seconds and down from 100 to 370 is 270, hence 25 and 75 percent.
    Run(kT + 370);
    qvm::DeviceReportState& shared = qvm::TheDeviceReport();
    // Swapping hands the stored entries over, so that a single state owns them and each is freed
    // once at tear-down.
    std::swap(shared.Events, state_.Events);
    shared.WindowStart = state_.WindowStart;
    shared.EventCount = state_.EventCount;
    shared.Totals = state_.Totals;
    shared.HostName = state_.HostName;
    shared.CurrentEvent = -1;
    char status[64];
    auto value = [&](const char* token, int row) { return std::string(GetSummaryValue(nullptr, token, row, 0, "", status)); };

    EXPECT_EQ(value("Var_Alert_Total_Alerts", 0), "");
    EXPECT_STREQ(status, "TOKEN RETREIVED SUCCESSFULLY");
    EXPECT_EQ(value("Var_Alert_No_Such_Token", 0), "");
    EXPECT_STREQ(status, "TOKEN WAS UNKNOWN");
    // Before the first event is chosen the per-event values are empty.
    EXPECT_EQ(value("Var_Alert_Current_State", 0), "");
    EXPECT_EQ(value("Var_Alert_Downtime_in_Percent", 0), "75.000000");
    EXPECT_EQ(value("var_alert_uptime_in_percent", 0), "25.000000");
    EXPECT_EQ(value("Var_Alert_Total_Events", 0), "2");
    EXPECT_EQ(value("Var_Alert_Host_Name", 0), "monhost");
    EXPECT_EQ(value("Var_Alert_Downtime", 0), "4 minutes 30 seconds");
    EXPECT_EQ(value("Var_Alert_Start_Date", 0), "Tue, Nov 14, 2023");
    // kT is 22:13:20, and 370 seconds are 6 minutes 10 seconds.
    EXPECT_EQ(value("Var_Alert_End_Time", 0), "22:19:30");

    // This call also chooses row 0; the per-event values below read that event.
    EXPECT_EQ(value("Var_Alert_Event_Type", 0), "STATUS_UP");
    EXPECT_EQ(value("Var_Alert_Extended_Status_Code", 0), "1");
    EXPECT_EQ(value("Var_Alert_Extended_Status_Desc", 0), "ok");
    EXPECT_EQ(value("Var_Alert_Num_Actions_Taken", 0), "1");
    EXPECT_EQ(value("Var_Alert_Action_Details", 0), "Reply");
    EXPECT_EQ(value("Var_Alert_Event_Time", 0), "22:13:30");
    EXPECT_EQ(value("Var_Alert_Previous_State", 0), "");
    EXPECT_EQ(value("Var_Alert_Previous_State", 1), "STATUS_UP");
    EXPECT_EQ(value("Var_Alert_Event_Type", 2), "");
    EXPECT_STREQ(status, "TOKEN RETRIEVAL ERROR");
}

}  // namespace
