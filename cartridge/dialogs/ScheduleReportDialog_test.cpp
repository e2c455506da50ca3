/*
 * Plays scripted input through the schedule and on-demand report entry points, then checks the
 * returned result and record, the files on disk and the message boxes. The fixture puts two
 * profiles and one memorized report in the data folder. A test queues its inputs and checks first
 * and only then makes the call that opens the dialog, because the call returns only when the
 * dialog has ended. Checks on an open dialog are therefore queued between the inputs they depend
 * on, and checks on results follow the call.
 */
#include "cartridge/dialogs/ScheduleReportDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/CreateReportDialog.h"
#include "cartridge/dialogs/MemorizedReportDescDialog.h"
#include "cartridge/dialogs/ReportDialogsTestSupport.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class ScheduleReportTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        // The old value is copied at once because setenv may invalidate the pointer from getenv.
        // The flag tells an unset TZ from one set to an empty string, so that TearDown can restore
        // either case.
        const char* tz = std::getenv("TZ");
        oldTz = tz ? tz : "";
        hadTz = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The two profiles differ in description and ID, so a test can tell which one was chosen:
        // "web" comes first in the list (index 0) and "db" second (index 1).
        qvtest::WriteFile(Dat("lert0000.amp"),
                          "[Profile]\r\nDescription=web\r\nProfileID=100\r\nMinorVersion=2\r\n[Monitor]\r\n"
                          "MonitorType=Disk Space\r\nHostPath=/\r\n");
        qvtest::WriteFile(Dat("lert0001.amp"),
                          "[Profile]\r\nDescription=db\r\nProfileID=101\r\nMinorVersion=2\r\n[Monitor]\r\n"
                          "MonitorType=Disk Space\r\nHostPath=/\r\n");
        Attach();
        ui.SetPresenter(&script);
        // A memorized report with an FTP login.
        MemorizedReport weekly;
        // Only some fields are filled below; zeroing first leaves the other strings empty and the
        // other numbers 0 in the file.
        std::memset(&weekly, 0, sizeof weekly);
        std::strcpy(weekly.Description, "Weekly");
        std::strcpy(weekly.SaveReportAs, "ftp://reports.example.org/pub/w.htm");
        weekly.URLType = 1;
        std::strcpy(weekly.SaveToUserName, "uploader");
        std::strcpy(weekly.SaveToPassword, "Wk-s3cret");
        weekly.ReportType = 2;
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its memorized report.
        ASSERT_EQ(MemorizedReport::Write(&weekly, Dat("ALERT0.AMR").c_str()), 1);
    }
    void TearDown() override {
        CartridgeTest::TearDown();
        if (hadTz)
            ::setenv("TZ", oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // The check on the script is non-fatal because a fatal one cannot be used in a function that
    // returns a value. It reports steps that did not run as planned, and the caller still gets the
    // result: 1 for saved, 3 for cancelled or no profiles.
    int Edit(SCHEDULE_EVENT* record, SCHEDULE_EVENT** out) {
        const int result = PSL_EditScheduledEvent(&host, record, out);
        EXPECT_TRUE(script.Finished()) << script.error();
        return result;
    }
    // The window is looked up when the step runs, not when it is queued, so the same helper
    // reaches whichever dialog is on top by then. That window must be a Dialog, since the cast
    // result is used without a check. The function is copied into the step because it runs after
    // this call has returned.
    void OnDialog(std::function<void(Dialog&)> f) {
        script.AddCall([f](Ui& u) { f(*dynamic_cast<Dialog*>(u.Find(u.Top()))); });
    }
    void Fill(const char* time, const char* date) {
        script.AddInput(kScheduleTime, "set", time);
        script.AddInput(kScheduleDate, "set", date);
    }

    // Declaration order matters: ui is built on loop and host on ui, and destruction runs in
    // reverse, so each goes before what it refers to.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    qvmtest::AnswerScript script;
    Window host{ui};
    std::string oldTz;
    bool hadTz = false;
};

TEST_F(ScheduleReportTest, SaveWritesTheScheduleWithTheChosenReportAndProfile) {
    script.AddInput(kScheduleMemorizedList, "select", "Weekly");
    OnDialog([](Dialog& d) {
        // The report's destination and its login come with it.
        EXPECT_EQ(d.itemList(kScheduleDestinationType)->selected(), 1);
        EXPECT_EQ(d.Text(kScheduleDestination), "reports.example.org/pub/w.htm");
        EXPECT_EQ(d.Text(kScheduleBrowse), "&Login");
    });
    script.AddInput(kScheduleProfileList, "select", "db");
    Fill("10:30", "12/24/2026");
    script.AddInput(kScheduleRepeatCount, "set", "2");
    script.AddInput(kScheduleRepeatUnit, "select", "Hour(s)");
    script.Press("OK");
    SCHEDULE_EVENT* out = nullptr;
    // A null record asks for a new schedule. No schedule file exists yet, so the first name,
    // ALERT0.AMS, is expected.
    ASSERT_EQ(Edit(nullptr, &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsListedScheduleEvent(out));
    ASSERT_NE(out->Profile, nullptr);
    EXPECT_STREQ(out->Profile->Description, "db");
    EXPECT_EQ(std::string(out->ScheduleFile), Dat("ALERT0.AMS"));
    // 20811 days of 86400 seconds plus 37800 for 10:30 give 1798108200. The value holds only
    // because SetUp fixes the time zone to UTC.
    EXPECT_EQ(out->StartTime, 1798108200);  // 2026-12-24 10:30 UTC
    EXPECT_EQ(out->RepeatType, 1);
    EXPECT_EQ(out->RepeatFrequency, 2);
    EXPECT_EQ(std::string(out->MemorizedReportFilename), Dat("ALERT0.AMR"));
    EXPECT_EQ(std::string(out->AssociatedProfileFilename), Dat("lert0001.amp"));
    EXPECT_STREQ(out->SaveAsFilename, "ftp://reports.example.org/pub/w.htm");
    EXPECT_STREQ(out->Username, "uploader");
    EXPECT_STREQ(out->Password, "Wk-s3cret");
    // The password is stored enciphered only.
    EXPECT_EQ(qvtest::ReadFile(Dat("ALERT0.AMS")).find("Wk-s3cret"), std::string::npos);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(ScheduleReportTest, ARefusedDateOrTimeKeepsTheDialogOpenAndWritesNothing) {
    struct Case {
        const char* time;
        const char* date;
        int focus;
        const char* box;
    } cases[] = {
        {"", "12/24/2026", kScheduleTime, "Alert Cartridge: Blank date or time entered."},
        {"10:30", "", kScheduleDate, "Alert Cartridge: Blank date or time entered."},
        {"25:99", "12/24/2026", kScheduleTime, nullptr},
        {"10:30", "13/45/2026", kScheduleDate, nullptr},
    };
    // The loop only queues steps; one dialog opened by Edit below goes through all four cases.
    // Each refusal must leave it open, or the steps of the next case would have no dialog to act
    // on.
    for (const Case& c : cases) {
        Fill(c.time, c.date);
        script.Press("OK");
        // The case is captured by value because the check runs long after this pass of the loop
        // has ended.
        OnDialog([c](Dialog& d) {
            SCOPED_TRACE(std::string(c.time) + " " + c.date);
            EXPECT_FALSE(d.ended());
            EXPECT_EQ(d.focus(), c.focus);
        });
    }
    script.Press("Cancel");
    SCHEDULE_EVENT* out = nullptr;
    EXPECT_EQ(Edit(nullptr, &out), 3);
    EXPECT_EQ(out, nullptr);
    // Only the two blank fields add a box here; the malformed time and date are refused with no
    // entry in this list.
    EXPECT_EQ(script.boxes, (std::vector<std::string>{"Alert Cartridge: Blank date or time entered.",
                                                      "Alert Cartridge: Blank date or time entered."}));
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT0.AMS")));
}

TEST_F(ScheduleReportTest, AnExistingScheduleOpensWithItsValuesAndNewComposesAReport) {
    SCHEDULE_EVENT record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.ScheduleFile, Dat("ALERT4.AMS").c_str());
    // The name is in upper case while the file was written as lert0001.amp, so the dialog must
    // match profiles without regard to case to select "db".
    std::strcpy(record.AssociatedProfileFilename, Dat("LERT0001.AMP").c_str());
    std::strcpy(record.MemorizedReportFilename, Dat("ALERT0.AMR").c_str());
    std::strcpy(record.SaveAsFilename, "mailto:ops@example.org/w.htm");
    record.StartTime = 1798108200;
    record.RepeatType = 3;
    record.RepeatFrequency = 1;
    record.ReportRange = 4;
    qvtest::WriteFile(suite_ / "quorvane.ini",
                      "[eMail]\r\neMailType=SMTP\r\nSMTPServer=smtp.example.org\r\nFrom=a@example.org\r\nReplyTo=a@example.org\r\n");
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.itemList(kScheduleProfileList)->selected(), 1);
        EXPECT_EQ(d.Text(kScheduleTime), "10:30");
        EXPECT_EQ(d.Text(kScheduleDate), "12/24/2026");
        EXPECT_EQ(d.itemList(kScheduleRepeatUnit)->selected(), 3);
        EXPECT_EQ(d.Text(9065), "ops@example.org");
        EXPECT_EQ(d.Text(kScheduleDestination), "w.htm");
    });
    script.AddInput(kScheduleNewReport, "click");
    // "&New" opens the Create Report dialog over this one, so the topmost window is now a
    // different dialog, with its start button labelled "OK".
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.resource(), kCreateReportDialog);
        EXPECT_EQ(d.Text(kStartButton), "OK");
    });
    script.AddInput(kMemorizeButton, "click");
    script.AddInput(kMemorizedDescription, "type", "Fresh");
    script.Press("OK");
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.resource(), kScheduleReportDialog);
        const ItemList* list = d.itemList(kScheduleMemorizedList);
        EXPECT_EQ(list->items()[static_cast<size_t>(list->selected())].text, "Fresh");
    });
    script.Press("OK");
    SCHEDULE_EVENT* out = nullptr;
    ASSERT_EQ(Edit(&record, &out), 1);
    ASSERT_NE(out, nullptr);
    // The result is a separate record. The caller's own stays as it was, which the null Profile at
    // the end confirms.
    EXPECT_NE(out, &record);
    // ALERT0.AMR is taken by the report from SetUp, so the new one gets the next number.
    EXPECT_EQ(std::string(out->MemorizedReportFilename), Dat("ALERT1.AMR"));
    // The new report started from the memorized one the dialog chose
    // (without a destination page it keeps that destination and login).
    EXPECT_STREQ(out->SaveAsFilename, "ftp://reports.example.org/pub/w.htm");
    EXPECT_STREQ(out->Password, "Wk-s3cret");
    // The dialog leaves the range as it was.
    EXPECT_EQ(out->ReportRange, 4);
    EXPECT_EQ(record.Profile, nullptr);
}

TEST_F(ScheduleReportTest, WithoutMonitorProfilesTheDialogSaysSoAndEnds) {
    // The profiles are deleted after SetUp has attached the cartridge, so the message appears only
    // if the files are looked for again when the dialog is asked for.
    std::remove(Dat("lert0000.amp").c_str());
    std::remove(Dat("lert0001.amp").c_str());
    SCHEDULE_EVENT* out = nullptr;
    EXPECT_EQ(Edit(nullptr, &out), 3);
    EXPECT_EQ(script.boxes, std::vector<std::string>{"Alert Cartridge: No alert cartridge profile files found."});
}

TEST_F(ScheduleReportTest, AnOnDemandReportBecomesAOneOffSchedule) {
    script.AddInput(kMemorizedList, "select", "Weekly");
    script.AddInput(kStartButton, "click");
    PROFILE profile;
    std::memset(&profile, 0, sizeof profile);
    std::strcpy(profile.ProfileFile, Dat("lert0000.amp").c_str());
    EXPECT_EQ(PSL_GenerateReport(&host, &profile), 1);
    EXPECT_TRUE(script.Finished()) << script.error();
    // The request is a copy in the cartridge folder; the schedule names it.
    MemorizedReport copy;
    // The copy can also be called ALERT0.AMR because it lies in the cartridge folder, while the
    // original is in the data folder.
    ASSERT_EQ(MemorizedReport::Read(&copy, Cartridge("ALERT0.AMR").c_str()), 1);
    EXPECT_STREQ(copy.Description, "Weekly");
    EXPECT_STREQ(copy.SaveToPassword, "Wk-s3cret");
    EXPECT_EQ(qv::ini::Read(Dat("ALERT0.AMS"), "Main", "MemorizedReportFilename"), Cartridge("ALERT0.AMR"));
    EXPECT_EQ(qv::ini::Read(Dat("ALERT0.AMS"), "Main", "AssociatedProfileFilename"), Dat("lert0000.amp"));
    EXPECT_EQ(qv::ini::Read(Dat("ALERT0.AMS"), "Main", "Flags"), "32");

    // Cancelled: nothing is made.
    script.AddInput(IDCANCEL, "click");
    EXPECT_EQ(PSL_GenerateReport(&host, &profile), 3);
    // ALERT0.AMS exists from the first run, so a second schedule would have taken this name.
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT1.AMS")));
}

}  // namespace
