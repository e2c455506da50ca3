/*
 * Runs scheduled reports end to end, from a schedule file through the foreground report to the
 * delivered page, and checks what each stage leaves behind. The fixture builds a small status log
 * with fixed times, replaces the host's report script, the browser launcher, the message box and
 * the clocks with recorders, and each scheduled test then calls Schedule before Start. FakeScript
 * notes in gSeen what the report offered it and writes a page whose text the delivery tests look
 * for. The recorders are file-wide globals, so SetUp must reset them before each test. Expected
 * results are 1 for a delivered report and 3 for one that was refused or failed.
 */
#include "cartridge/reports/GenerateSummary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/reports/DeviceReport.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/statuslog/StatusLog.h"
#include "qvm/Reports.h"
#include "tests/support/FtpServer.h"
#include "tests/support/SmtpSink.h"

namespace {
namespace generate_summary_test {

using ValueFn = const char* (*)(void*, const char*, int32_t, int32_t, const char*, char*);
using FilesFn = int (*)(void*, int32_t, const char*);

// Time stamped on the next log entry; Entry sets it and LogClock hands it to the status log
// library.
long long gLogTime = 0;
long long LogClock() { return gLogTime; }
// 22:13:20 in UTC, so that kT + 370 is still the same day and the range "Today" holds every entry.
constexpr long long kT = 1700000000;

// What the report script saw.
struct Seen {
    int calls = 0;
    std::string control, timeframe, events, downPercent, user, password, destination;
    std::vector<std::string> kinds;
};
Seen gSeen;
// When false, FakeScript still writes its page but does not announce it, which leaves the run with
// nothing to deliver.
bool gHandOver = true;

// The host's report script: reads the values, writes the page and hands it
// over as the real script does.
int FakeScript(const char*, const char*, const char*, const char*, const char* control, void* context, void* value,
               void*, void* files) {
    ++gSeen.calls;
    gSeen.control = qvtest::ReadFile(control);
    // The context arrives untyped and is the ReportContext of the run, so the login and
    // destination seen here are the ones left after the schedule was merged with the memorized
    // report.
    auto* c = static_cast<qvm::ReportContext*>(context);
    gSeen.user = c->Report->SaveToUserName;
    gSeen.password = c->Report->SaveToPassword;
    gSeen.destination = c->Report->SaveReportAs;
    auto get = reinterpret_cast<ValueFn>(value);
    char status[64];
    gSeen.timeframe = get(context, "Var_Alert_Timeframe", 0, 0, "", status);
    gSeen.events = get(context, "Var_Alert_Total_Events", 0, 0, "", status);
    gSeen.downPercent = get(context, "Var_Alert_Downtime_in_Percent", 0, 0, "", status);
    // The number of rows is not known beforehand: the loop asks for rows 0, 1, 2 and so on until
    // the status text is no longer the success text. With two events, rows 0 and 1 are kept and
    // row 2 ends it. The text must match to the letter, spelling included, or kinds stays empty.
    for (int row = 0;; ++row) {
        std::string kind = get(context, "Var_Alert_Event_Type", row, 0, "", status);
        if (std::string(status) != "TOKEN RETREIVED SUCCESSFULLY") break;
        gSeen.kinds.push_back(kind);
    }
    // The event count goes into the page, so a delivered copy reading "2 events" proves that the
    // values of this run reached it.
    qvtest::WriteFile(c->ReportFile, "<html>" + gSeen.events + " events</html>");
    if (gHandOver) reinterpret_cast<FilesFn>(files)(context, 1, c->ReportFile);
    return 0;
}

std::vector<std::vector<std::string>> gLaunched;

// Holds a profile, a three-entry status log and the recorders that every test here starts from.
class GenerateSummaryTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        gSeen = Seen{};
        gHandOver = true;
        gLaunched.clear();
        // Records the command instead of opening a browser; the 1 it returns stands for a
        // successful launch.
        QVUI_SetDocumentLauncher([](const std::vector<std::string>& args) {
            gLaunched.push_back(args);
            return 1;
        });
        // The report's "now" is 270 seconds after the DOWN entry, which fixes the length of the
        // last, still open, downtime.
        qvm::SetReportClock([] { return static_cast<int64_t>(kT + 370); });
        qvm::SetReportMessageBox([this](const std::string& text, const std::string&, unsigned) {
            boxes_.push_back(text);
            return 1;
        });
        // ProfileID must equal field 8 of the STATUS entries below, as that number ties them to
        // this device.
        qvtest::WriteFile(Dat("lert0000.amp"),
                          "[Profile]\r\nDescription=web\r\nProfileID=4242\r\n[Monitor]\r\nMonitorType=PING\r\n"
                          "HostName=web.example\r\nPollTime=30\r\nPollTimeUnit=0\r\nFailTime=60\r\nFailTimeUnit=0\r\n");
        Attach();
        SupplyCallback(HOST_CALLBACK_RUN_REPORT, reinterpret_cast<void*>(&FakeScript));
        QVLS_SetClock(&LogClock);
        // This entry carries no field 8 and so belongs to no device; it also comes before the
        // device's first entry.
        Entry(kT, {{1, "monhost"}, {4, "HELLO"}});
        Entry(kT + 10, {{4, "STATUS"}, {5, "UP"}, {8, "4242"}});
        Entry(kT + 100, {{4, "STATUS"}, {5, "DOWN"}, {8, "4242"}});
        ::mkdir((suite_ / "reports").c_str(), 0755);
    }
    // The message box hook captures this fixture, so it has to be removed before the fixture is
    // destroyed; the other hooks go too, so that no later test inherits them.
    void TearDown() override {
        QVLS_SetClock(nullptr);
        QVUI_SetDocumentLauncher(nullptr);
        qvm::SetReportClock(nullptr);
        qvm::SetReportMessageBox(nullptr);
        CartridgeTest::TearDown();
    }
    void Entry(long long time, std::vector<std::pair<int32_t, std::string>> fields) {
        // Set before the write, because the library asks LogClock for the time while it writes the
        // entry.
        gLogTime = time;
        std::vector<QVLS_Field> records;
        for (auto& [id, text] : fields) {
            QVLS_Field f{};
            f.id = id;
            std::snprintf(f.text, sizeof f.text, "%s", text.c_str());
            records.push_back(f);
        }
        QVLS_WriteEntryIntoLogStatusFile(0, records.data(), static_cast<int>(records.size()), 0,
                                         Cartridge("qvm_alrt.log").c_str(), 0);
    }
    // A schedule of the profile with the memorized report's destination.
    std::string Schedule(const std::string& destination, const std::string& user = "", const std::string& password = "",
                         int range = 0, const std::string& saveAs = "") {
        // ReportType=2 asks for the complete report and TimeRange=1 for today. A second call in
        // the same test overwrites both files, so there is still just one schedule to find.
        qvtest::WriteFile(Dat("ALERT0.AMR"), "[General]\r\nDescription=Weekly web\r\n[Content]\r\nReportTitle=Web\r\n"
                                             "ReportType=2\r\nTimeRange=1\r\n[SaveAs]\r\nSaveReportAs=" +
                                                 destination + "\r\n");
        SCHEDULE_EVENT record{};
        QVUI_BufCopy(record.AssociatedProfileFilename, Dat("lert0000.amp").c_str(), 260);
        QVUI_BufCopy(record.MemorizedReportFilename, Dat("ALERT0.AMR").c_str(), 260);
        // Left empty by default, which makes mode 0 fall back on the destination in the memorized
        // report.
        QVUI_BufCopy(record.SaveAsFilename, saveAs.c_str(), 260);
        QVUI_BufCopy(record.Username, user.c_str(), 41);
        QVUI_BufCopy(record.Password, password.c_str(), 40);
        record.ReportRange = range;
        record.RepeatType = 0;
        record.RepeatFrequency = 1;
        EXPECT_EQ(qvm::ScheduleEvent_Write(&record, Dat("ALERT0.AMS").c_str()), 1);
        return Dat("ALERT0.AMS");
    }
    // Starts the first enumerated schedule in mode.
    int Start(int mode) {
        SCHEDULE_EVENT* event = nullptr;
        EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 0, &event), 1);
        // EXPECT_EQ does not stop the function, so a failed search must be caught here; -1 differs
        // from the 1 and 3 the tests expect.
        if (!event) return -1;
        return PSL_StartScheduledEvent(nullptr, event, mode);
    }
    std::string SchedulerLog() { return qvtest::ReadFile(suite_ / "scheduler.log"); }

    std::vector<std::string> boxes_;
};

TEST_F(GenerateSummaryTest, AScheduledReportIsWrittenAndShownInTheBrowser) {
    Schedule("file://" + suite_ / "reports/REPORT.HTM");
    EXPECT_EQ(Start(1), 1);
    EXPECT_EQ(gSeen.calls, 1);
    // The monitor's HELLO before the device's first entry is not listed.
    EXPECT_EQ(gSeen.kinds, (std::vector<std::string>{"STATUS_UP", "STATUS_DOWN"}));
    // Up from kT + 10 to kT + 100 and down from there to kT + 370: 270 of 360 seconds, or 75
    // percent.
    EXPECT_EQ(gSeen.downPercent, "75.000000");
    EXPECT_EQ(qvtest::ReadFile(suite_ / "reports/REPORT.HTM"), "<html>2 events</html>");
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_EQ(gLaunched[0], (std::vector<std::string>{"xdg-open", suite_ / "reports/REPORT.HTM"}));
    const std::string log = SchedulerLog();
    EXPECT_NE(log.find("Weekly web"), std::string::npos);
    EXPECT_NE(log.find("BEGIN: foreground report"), std::string::npos);
    EXPECT_NE(log.find("END: foreground report"), std::string::npos);
    EXPECT_TRUE(boxes_.empty());
    // The report state is given back with the run.
    EXPECT_TRUE(qvm::TheDeviceReport().Events.empty());
}

// Mode 0 takes the schedule's login and range over the memorized report's,
// and keeps the memorized destination when the schedule names none.
TEST_F(GenerateSummaryTest, ModeZeroTakesTheSchedulesLoginAndRange) {
    Schedule("file://" + suite_ / "reports/KEEP.HTM", "qv", "s3cret", 5);
    EXPECT_EQ(Start(0), 1);
    EXPECT_EQ(gSeen.user, "qv");
    EXPECT_EQ(gSeen.password, "s3cret");
    EXPECT_EQ(gSeen.timeframe, "Last 50 log entries");
    EXPECT_TRUE(qv::fs::Exists(suite_ / "reports/KEEP.HTM"));
    EXPECT_TRUE(gLaunched.empty());  // only mode 1 shows the page
    EXPECT_EQ(SchedulerLog().find("s3cret"), std::string::npos);
}

// The schedule carries a login and range 5 as well, yet the memorized report's empty user and
// "Today" must survive; only the page's location changes.
TEST_F(GenerateSummaryTest, ModeThreeTakesOnlyTheDestination) {
    Schedule("file://" + suite_ / "reports/KEEP.HTM", "qv", "s3cret", 5, "file://" + suite_ / "reports/OTHER.HTM");
    EXPECT_EQ(Start(3), 1);
    EXPECT_EQ(gSeen.user, "");
    EXPECT_EQ(gSeen.timeframe, "Today");
    EXPECT_TRUE(qv::fs::Exists(suite_ / "reports/OTHER.HTM"));
}

// No server listens for either destination, and none is needed: the run must fail for lack of
// files. Two script calls show that both runs got as far as the script.
TEST_F(GenerateSummaryTest, NothingHandedOverDeliversNothing) {
    gHandOver = false;
    for (const char* destination : {"ftp://127.0.0.1:9/reports/R.HTM", "mailto:ops@localhost/R.HTM"}) {
        SCOPED_TRACE(destination);
        Schedule(destination);
        EXPECT_EQ(Start(0), 3);
    }
    EXPECT_EQ(gSeen.calls, 2);
}

// The server's root stands for "/", so the uploaded page is looked for under root at the same path
// as in the URL.
TEST_F(GenerateSummaryTest, TheReportIsUploadedByFtp) {
    qvtest::TempDir root;
    ::mkdir((root / "reports").c_str(), 0755);
    qvtest::FtpServer server({root.path(), "qv", "qvpass"});
    ASSERT_TRUE(server.ok()) << server.error();
    Schedule(server.Url("/reports/REPORT.HTM"), "qv", "qvpass");
    EXPECT_EQ(Start(0), 1);
    EXPECT_EQ(qvtest::ReadFile(root / "reports/REPORT.HTM"), "<html>2 events</html>");
    // The page stays where the script wrote it.
    EXPECT_TRUE(qv::fs::Exists(suite_ / "reports/alert/REPORT.HTM"));
    EXPECT_EQ(SchedulerLog().find("qvpass"), std::string::npos);
}

// The server accepts "qvpass" only, so the login fails. The log must name the failed upload
// without quoting the rejected password, and the local page must remain.
TEST_F(GenerateSummaryTest, AFailedUploadIsReportedAndKeepsThePage) {
    qvtest::TempDir root;
    qvtest::FtpServer server({root.path(), "qv", "qvpass"});
    ASSERT_TRUE(server.ok()) << server.error();
    Schedule(server.Url("/reports/REPORT.HTM"), "qv", "wrong-pass");
    EXPECT_EQ(Start(0), 3);
    const std::string log = SchedulerLog();
    EXPECT_NE(log.find("Error:FTP upload failed."), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong-pass"), std::string::npos);
    EXPECT_TRUE(qv::fs::Exists(suite_ / "reports/alert/REPORT.HTM"));
}

TEST_F(GenerateSummaryTest, TheReportIsMailedAsAnAttachment) {
    qvtest::TempDir mail;
    qvtest::SmtpSink sink({mail.path(), {}});
    ASSERT_TRUE(sink.ok()) << sink.error();
    // The sink's address is known only once it runs, so the mail settings are written after it has
    // started.
    qvtest::WriteFile(suite_ / "quorvane.ini",
                      "[eMail]\r\neMailType=SMTP\r\nSMTPServer=" + sink.Server() + "\r\nFrom=monitor@localhost\r\n");
    Schedule("mailto:ops@localhost/REPORT.HTM");
    EXPECT_EQ(Start(0), 1);
    auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The destination splits at the slash: what precedes it is the recipient, and REPORT.HTM
    // becomes the attachment's name.
    EXPECT_EQ(messages[0].to, (std::vector<std::string>{"ops@localhost"}));
    EXPECT_NE(messages[0].text.find("Content-Disposition: attachment; filename=\"REPORT.HTM\""), std::string::npos);
    // "<html>2 events</html>" in Base64.
    EXPECT_NE(messages[0].text.find("PGh0bWw+MiBldmVudHM8L2h0bWw+"), std::string::npos) << messages[0].text;
}

TEST_F(GenerateSummaryTest, AMailThatCannotBeSentIsReported) {
    Schedule("mailto:ops@localhost/REPORT.HTM");  // no mail settings
    EXPECT_EQ(Start(0), 3);
    EXPECT_NE(SchedulerLog().find("Error:e-mail upload failed."), std::string::npos);
    EXPECT_TRUE(qv::fs::Exists(suite_ / "reports/alert/REPORT.HTM"));
}

// The log made by SetUp is removed first. The run must stop before the script is called and still
// close its frame in the scheduler's log.
TEST_F(GenerateSummaryTest, AMissingStatusLogEndsTheRun) {
    std::remove(Cartridge("qvm_alrt.log").c_str());
    Schedule("file://" + suite_ / "reports/REPORT.HTM");
    EXPECT_EQ(Start(0), 3);
    EXPECT_EQ(gSeen.calls, 0);
    const std::string log = SchedulerLog();
    EXPECT_NE(log.find("Error:Unable to locate the status log file"), std::string::npos);
    EXPECT_NE(log.find("END: foreground report"), std::string::npos);
}

// Covers a null event, a zeroed record that names no files, and a null context; none of them may
// reach the script.
TEST_F(GenerateSummaryTest, NullRecordsAreRefused) {
    EXPECT_EQ(PSL_StartScheduledEvent(nullptr, nullptr, 0), 3);
    SCHEDULE_EVENT record{};
    EXPECT_EQ(PSL_StartScheduledEvent(nullptr, &record, 0), 3);
    EXPECT_EQ(qvm::RunGenerateSummary(nullptr, nullptr), 0);
    EXPECT_EQ(gSeen.calls, 0);
}

}  // namespace generate_summary_test
}  // namespace
