// The General, Auto Report and service pages of the option sheet, worked
// through the sheet as a person would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/dialogs/AutoReportOptionsPage.h"
#include "cartridge/dialogs/GeneralOptionsPage.h"
#include "cartridge/dialogs/NtServiceOptionsPage.h"
#include "cartridge/dialogs/ProfileSheets.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/reports/MemorizedReport.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

constexpr const char* kInvalid = "Invalid Profile Data";

// Each test queues its steps on script first and then calls Run, which builds a fresh option sheet
// on the INI and plays them. Checks on stored keys, live cartridge values and captured page fields
// follow once Run has returned.
class OptionPagesTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        // TheCartridge() is dereferenced on the next line, so attaching has to come before it.
        Attach();
        ini = TheCartridge()->GetIniPath();
        ui.SetPresenter(&script);
    }
    // Runs the option sheet through the script's steps; its result.
    int Run() {
        // Building a new sheet for every run means that a second Run shows what was stored in the
        // INI, not what an earlier sheet still held. The tests expect 1 after an accepted OK and 0
        // after Cancel.
        auto sheet = BuildOptionSheet(ini);
        const int result = sheet->Run(&host);
        EXPECT_TRUE(script.Finished()) << script.error();
        // Steps left over from a stalled run must not leak into the next one. The object is
        // assigned, not replaced, so the pointer given to SetPresenter stays valid.
        script = ScriptPresenter();
        return result;
    }
    // A step that keeps the current page's dialog as the test sees it.
    void OnPage(std::function<void(Dialog&)> look) {
        // The callable is copied into the step because it runs later, inside Run. Variables it
        // captures by reference must therefore live until Run returns.
        script.AddCall([look](Ui& u) {
            auto* sheet = dynamic_cast<PropertySheet*>(u.Find(u.Top()));
            // ASSERT leaves only this lambda, not the test. The test then goes on with its
            // captured variables at their starting values.
            ASSERT_NE(sheet, nullptr);
            look(*sheet->page(sheet->current()));
        });
    }
    std::string Key(const char* section, const char* key) { return qv::ini::Read(ini, section, key).value_or("<none>"); }

    // The order of these members matters: ui is built on loop and host on ui, and destruction runs
    // the other way round.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    Window host{ui};
    std::string ini;
};

TEST_F(OptionPagesTest, GeneralThreadsAreStoredAndShownAgain) {
    script.AddInput(kThreadsEdit, "type", "12");
    script.AddInput(kRetriesEdit, "type", "5");
    script.AddInput(kStartupAlertsCheck, "check", "0");
    script.Press("OK");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Key("General", "Thread"), "12");
    EXPECT_EQ(Key("General", "AlertRetryCount"), "5");
    EXPECT_EQ(Key("General", "GenerateStartupAlerts"), "0");
    // This check box was not touched, yet its key is expected too: OK stores the page's settings,
    // not only the changed ones.
    EXPECT_EQ(Key("General", "DisableAlertModule"), "0");
    // Apply has to reach the running cartridge as well as the INI, so both are checked.
    EXPECT_EQ(TheCartridge()->AlertRetryCount.load(), 5);
    EXPECT_FALSE(TheCartridge()->GenerateStartupAlerts.load());

    std::string threads, retries;
    // A check box that is off reads 0, so starting at -1 shows whether the look really ran.
    int startup = -1;
    OnPage([&](Dialog& page) {
        threads = page.Text(kThreadsEdit);
        retries = page.Text(kRetriesEdit);
        startup = page.Check(kStartupAlertsCheck);
    });
    script.Press("Cancel");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(threads, "12");
    EXPECT_EQ(retries, "5");
    EXPECT_EQ(startup, 0);
}

TEST_F(OptionPagesTest, GeneralRefusesAFieldAndWritesNothingWhileOneFails) {
    qv::ini::Write(ini, "General", "CONNECT_TIMEOUT", "60");
    // The rows sit on both sides of each limit: 100 threads with 1 retry pass, while 101, 0 and an
    // empty field fail. The retry rows use 20 threads, a valid number, so that only the second
    // field can be refused.
    struct Case {
        const char* threads;
        const char* retries;
        const char* message;  // null: accepted
    } cases[] = {
        {"100", "1", nullptr},
        {"101", "3", "Number of threads must be between 1 and 100"},
        {"0", "3", "Number of threads must be between 1 and 100"},
        {"", "3", "Number of threads must be between 1 and 100"},
        {"20", "0", "Number of retries must be between 1 and 10"},
        {"20", "11", "Number of retries must be between 1 and 10"},
        {"20", "10", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threads) + "/" + c.retries);
        // Taken anew for each row, because an accepted row changes the file. After the first row,
        // for example, it holds 100 threads and 1 retry, and the refused rows must leave exactly
        // that.
        const std::string before = qvtest::ReadFile(ini);
        script.AddInput(kThreadsEdit, "type", c.threads);
        script.AddInput(kRetriesEdit, "type", c.retries);
        // This setting is valid in every row. In a refused row it shows that a good field is not
        // stored while another one fails.
        script.AddInput(kDisableModuleCheck, "check", "1");
        int focus = 0;
        if (c.message) {
            // The expected box is queued before the OK that raises it, since the steps are played
            // in order.
            script.ExpectMessageBox(kInvalid, c.message, IDOK);
            script.Press("OK");
            OnPage([&](Dialog& page) { focus = page.focus(); });
            // A refused OK leaves the sheet open, so Cancel is needed to end the run, and the
            // result is then 0.
            script.Press("Cancel");
            EXPECT_EQ(Run(), 0);
            EXPECT_EQ(qvtest::ReadFile(ini), before) << "nothing written";
            // Only the thread message contains "threads", so the text itself tells which field
            // must have the focus.
            EXPECT_EQ(focus, std::strstr(c.message, "threads") ? kThreadsEdit : kRetriesEdit);
            EXPECT_FALSE(TheCartridge()->StatusList.DisableAlertModule.load());
        } else {
            script.Press("OK");
            EXPECT_EQ(Run(), 1);
            EXPECT_EQ(Key("General", "Thread"), c.threads);
            EXPECT_EQ(Key("General", "AlertRetryCount"), c.retries);
            EXPECT_EQ(Key("General", "DisableAlertModule"), "1");
            EXPECT_TRUE(TheCartridge()->StatusList.DisableAlertModule.load());
            // Switched on again for the next case.
            script.AddInput(kDisableModuleCheck, "check", "0");
            // Without this second run the module would stay disabled, and the next refused row
            // would fail its check that the live flag is still false.
            script.Press("OK");
            EXPECT_EQ(Run(), 1);
        }
    }
    // One timeout was put in the INI beforehand and the other was not. Storing the page must
    // neither change the first nor add the second.
    EXPECT_EQ(Key("General", "CONNECT_TIMEOUT"), "60") << "left as it was";
    EXPECT_EQ(Key("General", "SEND_TIMEOUT"), "<none>");
}

// Threads go from 99 to 100, and the second step to 101 is clamped back to 100. Retries go from 2
// to 1, and the second step to 0 is clamped back to 1.
TEST_F(OptionPagesTest, GeneralSpinsStopAtTheirLimits) {
    std::string threads, retries;
    script.AddInput(kThreadsEdit, "type", "99");
    script.AddInput(kThreadsSpin, "spin", "up");
    script.AddInput(kThreadsSpin, "spin", "up");
    script.AddInput(kRetriesEdit, "type", "2");
    script.AddInput(kRetriesSpin, "spin", "down");
    script.AddInput(kRetriesSpin, "spin", "down");
    // The fields are read while the sheet is still open, because Cancel stores nothing that could
    // be checked afterwards.
    OnPage([&](Dialog& page) {
        threads = page.Text(kThreadsEdit);
        retries = page.Text(kRetriesEdit);
    });
    script.Press("Cancel");
    Run();
    EXPECT_EQ(threads, "100");
    EXPECT_EQ(retries, "1");
}

TEST_F(OptionPagesTest, ClearAllPendingAlertsAsksAndThenEmptiesTheQueueFolder) {
    const std::string queue = TheCartridge()->GetQueueFolder();
    std::vector<std::string> files;
    // One file per alert kind, each with the extension KindInfo gives, so that a kind the clearing
    // forgets shows up by its file name.
    for (AlertKind kind : {AlertKind::kAudio, AlertKind::kEmail, AlertKind::kPager, AlertKind::kSnmp}) {
        files.push_back(queue + "lert0001." + KindInfo(kind).extension);
        qvtest::WriteFile(files.back(), "[Alert]\r\n");
    }
    // A file with an extension of no alert kind shows that the clearing picks its files and does
    // not empty the whole folder.
    qvtest::WriteFile(queue + "notes.txt", "kept");
    script.ExpectMessageBox("Clear Alerts", "Are you sure you want to clear all pending Alerts?", IDNO);
    script.AddInput(kClearAlertsButton, "click");
    script.Press("Cancel");
    Run();
    for (const auto& f : files) EXPECT_TRUE(qvtest::FileExists(f)) << f << " kept after No";

    script.ExpectMessageBox("Clear Alerts", "Are you sure you want to clear all pending Alerts?", IDYES);
    script.AddInput(kClearAlertsButton, "click");
    // The run ends with Cancel and the files are gone all the same: the button acts at once and
    // does not wait for OK.
    script.Press("Cancel");
    Run();
    for (const auto& f : files) EXPECT_FALSE(qvtest::FileExists(f)) << f;
    EXPECT_TRUE(qvtest::FileExists(queue + "notes.txt"));
}

TEST_F(OptionPagesTest, FlushAllLogFilesStartsTheStatusLogAgain) {
    const std::string log = Cartridge("qvm_alrt.log");
    qvtest::WriteFile(log, "old entry\r\n");
    script.ExpectMessageBox("Clear Log Files", "Are you sure you want to clear all log files?", IDNO);
    script.AddInput(kFlushLogsButton, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(qvtest::ReadFile(log), "old entry\r\n");

    script.ExpectMessageBox("Clear Log Files", "Are you sure you want to clear all log files?", IDYES);
    script.AddInput(kFlushLogsButton, "click");
    script.Press("Cancel");
    Run();
    // A missing log counts as empty. That passes the search for the old entry but fails the one
    // for HELLO, so the log must exist again with a new first entry.
    const std::string flushed = qvtest::FileExists(log) ? qvtest::ReadFile(log) : "";
    EXPECT_EQ(flushed.find("old entry"), std::string::npos);
    EXPECT_NE(flushed.find("HELLO"), std::string::npos) << flushed;
}

// Unit 0 is minutes, 1 hours and 2 days. 2880 is two whole days, while 1500 is no whole number of
// days but 25 hours, and 90 fits neither and stays in minutes. Zero divides evenly by every unit,
// yet it has to show as 0 minutes.
TEST_F(OptionPagesTest, TheReportIntervalShowsInTheLargestWholeUnit) {
    struct Case {
        unsigned minutes, count;
        int unit;
    } cases[] = {{1440, 1, 2}, {2880, 2, 2}, {120, 2, 1}, {90, 90, 0}, {1500, 25, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        const ReportInterval shown = ShowReportInterval(c.minutes);
        EXPECT_EQ(shown.count, c.count) << c.minutes;
        EXPECT_EQ(shown.unit, c.unit) << c.minutes;
    }
}

TEST_F(OptionPagesTest, AutoReportAppliedUnchangedStoresTheSameInterval) {
    const std::string mine = "[General]\r\nDescription=My own summary\r\n";
    // The name is in upper case on purpose of the last check: on a file system that tells case
    // apart, an exact search for summary.amr would miss this file and a second request would be
    // made beside it.
    qvtest::WriteFile(Dat("SUMMARY.AMR"), mine);
    // Each value is shown in another unit, 90 minutes, 1 day and 25 hours, and has to be
    // multiplied back to the same number of minutes.
    for (const char* minutes : {"90", "1440", "1500"}) {
        qv::ini::WriteMany(ini, {{"AutoReport", "GenerateReport", "1"},
                                 {"AutoReport", "SaveEvery", minutes},
                                 {"AutoReport", "SaveAs", "auto.htm"}});
        script.AddInput(0, "tab", "Auto Report");
        script.Press("OK");
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(Key("AutoReport", "SaveEvery"), minutes);
    }
    EXPECT_EQ(qvtest::ReadFile(Dat("SUMMARY.AMR")), mine) << "an existing request is the user's";
    EXPECT_FALSE(qvtest::FileExists(Dat("summary.amr")));
}

TEST_F(OptionPagesTest, AutoReportEveryTwoHoursAndOffWithNoFrequency) {
    script.AddInput(0, "tab", "Auto Report");
    script.AddInput(kGenerateReportCheck, "check", "1");
    // The answer to the file dialog is queued before the click that opens it.
    script.ChooseFile(std::string("/tmp/auto.htm"));
    script.AddInput(kBrowseSaveAs, "click");
    script.AddInput(kReportEveryEdit, "type", "2");
    script.AddInput(kReportUnitList, "select", "hours");
    script.Press("OK");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Key("AutoReport", "GenerateReport"), "1");
    // The INI holds minutes whatever unit the page shows: 2 hours are stored as 120.
    EXPECT_EQ(Key("AutoReport", "SaveEvery"), "120");
    EXPECT_EQ(Key("AutoReport", "SaveAs"), "/tmp/auto.htm");
    EXPECT_EQ(Key("AutoReport", "MemRptFilename"), TheCartridge()->GetInstallFolder() + "qvm_alrt/datfiles/summary.amr");
    EXPECT_EQ(AutoReportMinutes.load(), 120u);
    // A due tick of 0 goes with a report that is switched off, as the second half of the test
    // shows, so here it must differ from 0.
    EXPECT_NE(AutoReportDueTick.load(), 0u);
    // The suite had no summary request: the automatic report gets one.
    MemorizedReport summary{};
    // ASSERT, because the fields checked next mean nothing if the request could not be read.
    ASSERT_EQ(MemorizedReport::Read(&summary, Dat("summary.amr").c_str()), 1);
    EXPECT_EQ(summary.ReportType, 3);
    EXPECT_STREQ(summary.SaveReportAs, "/tmp/auto.htm");

    script.AddInput(0, "tab", "Auto Report");
    // A frequency of 0 is refused while the report is on. It passes here because the report is
    // switched off before OK, and the fields are judged together only then.
    script.AddInput(kReportEveryEdit, "type", "0");
    script.AddInput(kGenerateReportCheck, "check", "0");
    script.Press("OK");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Key("AutoReport", "GenerateReport"), "0");
    EXPECT_EQ(Key("AutoReport", "SaveEvery"), "0");
    EXPECT_EQ(AutoReportMinutes.load(), 0u);
    EXPECT_EQ(AutoReportDueTick.load(), 0u);
}

TEST_F(OptionPagesTest, AutoReportRefusesAFrequencyOrDestinationWhileOnAndWritesNothing) {
    // The first three rows fail on the frequency: below the range, one above it, and empty. The
    // last has a valid frequency of 5, so only the missing destination can be the cause.
    struct Case {
        const char* frequency;
        const char* saveAs;
        int control;
        const char* message;
    } cases[] = {
        {"0", "a.htm", kReportEveryEdit, "You must set a valid report frequency setting (1 - 14440)."},
        {"14441", "a.htm", kReportEveryEdit, "You must set a valid report frequency setting (1 - 14440)."},
        {"", "a.htm", kReportEveryEdit, "You must set a valid report frequency setting (1 - 14440)."},
        {"5", "", kSaveAsEdit, "Invalid or unspecified destination path. Unable to write report."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The whole section is compared, so the report check box switched on below must not be
        // stored either.
        const auto before = qv::ini::SectionLines(ini, "AutoReport");
        int focus = 0, page = -1;
        script.AddInput(0, "tab", "Auto Report");
        script.AddInput(kGenerateReportCheck, "check", "1");
        script.AddInput(kSaveAsEdit, "type", c.saveAs);
        script.AddInput(kReportEveryEdit, "type", c.frequency);
        script.ExpectMessageBox(kInvalid, c.message, IDOK);
        script.Press("OK");
        // OnPage hands over only the dialog. This look also needs the index of the current page,
        // so it finds the sheet itself.
        script.AddCall([&](Ui& u) {
            auto* sheet = dynamic_cast<PropertySheet*>(u.Find(u.Top()));
            page = sheet->current();
            focus = sheet->page(page)->focus();
        });
        script.Press("Cancel");
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(qv::ini::SectionLines(ini, "AutoReport"), before);
        // The Auto Report page has index 1 in the option sheet, and the refusal must leave that
        // page in front.
        EXPECT_EQ(page, 1);
        EXPECT_EQ(focus, c.control);
    }
}

TEST_F(OptionPagesTest, AutoReportWhoseSummaryRequestCannotBeWrittenIsRefused) {
    // The request's folder is a file, so the request cannot be written.
    const std::string folder = Cartridge("datfiles");
    const std::string kept = Cartridge("datfiles.kept");
    // The real folder is only moved aside, so its contents can be put back at the end.
    ASSERT_EQ(std::rename(folder.c_str(), kept.c_str()), 0);
    qvtest::WriteFile(folder, "not a folder");
    const auto before = qv::ini::SectionLines(ini, "AutoReport");
    script.AddInput(0, "tab", "Auto Report");
    script.AddInput(kGenerateReportCheck, "check", "1");
    script.AddInput(kSaveAsEdit, "type", "/tmp/auto.htm");
    script.AddInput(kReportEveryEdit, "type", "5");
    script.ExpectMessageBox(kInvalid, "The memorized report cannot be written to " +
                                          TheCartridge()->GetInstallFolder() + "qvm_alrt/datfiles/summary.amr.",
                            IDOK);
    script.Press("OK");
    script.Press("Cancel");
    EXPECT_EQ(Run(), 0);
    // Nothing names a request that is not there.
    EXPECT_EQ(qv::ini::SectionLines(ini, "AutoReport"), before);
    // The live interval must stay off as well, or the monitor would work with settings that were
    // refused.
    EXPECT_EQ(AutoReportMinutes.load(), 0u);
    // The file has to go first: a folder cannot be renamed onto an existing file.
    std::remove(folder.c_str());
    ASSERT_EQ(std::rename(kept.c_str(), folder.c_str()), 0);
}

// The host's service record, as test doubles of callbacks 18 and 19.
struct ServiceHost {
    // The callbacks are plain function pointers without a context argument, so the record lives in
    // static members. These outlast a test, and each test that uses them clears calls first.
    static inline std::vector<std::string> calls;
    static inline ServiceSettings stored{};
    static inline int answer = 1;
    static int Get(ServiceSettings* s) {
        // The requested Fields value is logged before the assignment below overwrites the whole
        // record, Fields included.
        calls.push_back("get " + std::to_string(s->Fields));
        *s = stored;
        return 1;
    }
    static int Set(ServiceSettings* s) {
        calls.push_back("set");
        // The record changes only when the answer is 1, so a refused write leaves the old settings
        // to be checked.
        if (answer == 1) stored = *s;
        return answer;
    }
};

TEST_F(OptionPagesTest, TheServicePageFillsFromTheHostAndGivesTheRecordBack) {
    ServiceHost::calls.clear();
    ServiceHost::stored = {};
    std::strcpy(ServiceHost::stored.UserName, "DOMAIN\\monitor");
    std::strcpy(ServiceHost::stored.Password, "s3cret-pass");
    ServiceHost::stored.RunAsService = 1;
    // The callbacks must be in place before Run, because the page decides from them whether it is
    // usable. ASSERT stops the test here if one is not accepted.
    ASSERT_TRUE(TheHostCallbacks().Supply(HOST_CALLBACK_GET_SERVICE, reinterpret_cast<void*>(&ServiceHost::Get)));
    ASSERT_TRUE(TheHostCallbacks().Supply(HOST_CALLBACK_SET_SERVICE, reinterpret_cast<void*>(&ServiceHost::Set)));
    std::string user, shown;
    bool passwordEnabled = false;
    script.AddInput(0, "tab", "NT Service");
    // This look comes before the typing steps, so it sees what the page took from the host.
    script.AddCall([&](Ui& u) {
        auto* sheet = dynamic_cast<PropertySheet*>(u.Find(u.Top()));
        Dialog& page = *sheet->page(sheet->current());
        user = page.Text(kServiceUserEdit);
        passwordEnabled = page.control(kServicePasswordEdit)->enabled;
        // Both descriptions of the sheet are joined, so a single search covers the plain text and
        // the JSON.
        shown = u.DescribeText(u.Top()) + sheet->DescribeJson();
    });
    script.AddInput(kServiceUserEdit, "type", "other");
    script.AddInput(kServicePasswordEdit, "type", "new-pass");
    script.AddInput(kRunAsServiceCheck, "check", "0");
    script.Press("OK");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(user, "DOMAIN\\monitor");
    EXPECT_TRUE(passwordEnabled);
    EXPECT_EQ(shown.find("s3cret-pass"), std::string::npos) << "the password never shows";
    EXPECT_NE(shown.find("password set"), std::string::npos);
    // One read and one write for the whole run: typing and moving between pages cause no further
    // calls to the host.
    EXPECT_EQ(ServiceHost::calls, (std::vector<std::string>{"get 7", "set"}));
    EXPECT_STREQ(ServiceHost::stored.UserName, "other");
    EXPECT_STREQ(ServiceHost::stored.Password, "new-pass");
    EXPECT_EQ(ServiceHost::stored.RunAsService, 0);
}

TEST_F(OptionPagesTest, ServiceSettingsTheHostCannotStoreAreRefused) {
    ServiceHost::calls.clear();
    ServiceHost::stored = {};
    // The host now turns down every write, while reads still succeed.
    ServiceHost::answer = 0;
    ASSERT_TRUE(TheHostCallbacks().Supply(HOST_CALLBACK_GET_SERVICE, reinterpret_cast<void*>(&ServiceHost::Get)));
    ASSERT_TRUE(TheHostCallbacks().Supply(HOST_CALLBACK_SET_SERVICE, reinterpret_cast<void*>(&ServiceHost::Set)));
    script.AddInput(0, "tab", "NT Service");
    script.AddInput(kRunAsServiceCheck, "check", "1");
    script.ExpectMessageBox(kInvalid, "The service settings cannot be stored.", IDOK);
    script.Press("OK");
    script.Press("Cancel");
    const int result = Run();
    // The static answer outlives this test, so it is set back to 1 for the tests that follow.
    ServiceHost::answer = 1;
    EXPECT_EQ(result, 0);
    // The write was tried once, and the Cancel after the refusal did not try it again.
    EXPECT_EQ(ServiceHost::calls, (std::vector<std::string>{"get 7", "set"}));
    EXPECT_EQ(ServiceHost::stored.RunAsService, 0);
}

TEST_F(OptionPagesTest, WithoutTheHostsServiceCallbacksThePageIsDisabledAndCallsNothing) {
    ServiceHost::calls.clear();
    // Only the read: the page needs both.
    ASSERT_TRUE(TheHostCallbacks().Supply(HOST_CALLBACK_GET_SERVICE, reinterpret_cast<void*>(&ServiceHost::Get)));
    // The result is not checked here: null stands for a host that offers no write.
    TheHostCallbacks().Supply(HOST_CALLBACK_SET_SERVICE, nullptr);
    // Both start as the opposite of what is expected, so a look that never ran fails the test.
    bool checkEnabled = true, noteShown = false;
    script.AddInput(0, "tab", "NT Service");
    OnPage([&](Dialog& page) {
        checkEnabled = page.control(kRunAsServiceCheck)->enabled;
        noteShown = page.control(kServiceUnsupportedNote)->visible;
    });
    // The unusable page must not block the sheet: OK is still accepted and gives 1.
    script.Press("OK");
    EXPECT_EQ(Run(), 1);
    EXPECT_FALSE(checkEnabled);
    EXPECT_TRUE(noteShown);
    EXPECT_TRUE(ServiceHost::calls.empty());
}

}  // namespace
