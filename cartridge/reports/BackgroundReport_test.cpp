#include "cartridge/reports/BackgroundReport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorData.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportMutex.h"
#include "platform/sync/Mutex.h"
#include "qvm/Reports.h"

namespace {
namespace background_report_test {

using ValueFn = const char* (*)(void*, const char*, int32_t, int32_t, const char*, char*);
using StatusFn = int (*)(void*, int32_t, int32_t, const char*, int32_t);
using FilesFn = int (*)(void*, int32_t, const char*);

// What the host's report script saw of one run.
struct ScriptCall {
    std::vector<std::string> paths;  // script, script folder, install, cartridge, control file
    std::string control;             // the control file's text while the script ran
    std::vector<std::string> rows;   // "profile|status|host" per row until the retrieval error
    std::string title;
};
std::vector<ScriptCall> gCalls;
int gAnswer = 0;
std::function<void()> gDuringScript;

int FakeScript(const char* script, const char* scriptFolder, const char* install, const char* cartridge,
               const char* control, void* context, void* value, void* status, void* files) {
    ScriptCall call;
    call.paths = {script, scriptFolder, install, cartridge, control};
    call.control = qvtest::ReadFile(control);
    auto get = reinterpret_cast<ValueFn>(value);
    char text[64];
    call.title = get(context, "Var_Alert_Report_Title", 0, 0, "", text);
    for (int row = 0; row < 1000; ++row) {
        std::string line = get(context, "Var_Alert_Profile_Name", row, 0, "", text);
        if (std::string(text) != "TOKEN RETREIVED SUCCESSFULLY") break;
        line += "|" + std::string(get(context, "Var_Alert_Status", row, 0, "", text));
        line += "|" + std::string(get(context, "Var_Alert_Host_Device", row, 0, "", text));
        call.rows.push_back(line);
    }
    reinterpret_cast<StatusFn>(status)(context, 1, 1, "done", 0);
    reinterpret_cast<FilesFn>(files)(context, 1, "page.htm");
    gCalls.push_back(call);
    if (gDuringScript) gDuringScript();
    return gAnswer;
}

class BackgroundReport : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        gCalls.clear();
        gAnswer = 0;
        gDuringScript = nullptr;
        Profile("lert0000.amp", "web", "alpha.example");
        Profile("lert0001.amp", "db", "beta.example");
        Attach();
        SupplyCallback(HOST_CALLBACK_RUN_REPORT, reinterpret_cast<void*>(&FakeScript));
        qvtest::WriteFile(Dat("summary.amr"),
                          "[General]\r\nDescription=All devices\r\n[Content]\r\nReportTitle=Every device\r\n"
                          "ReportType=1\r\n[Style]\r\nReportLanguage=(Default)\r\n[SaveAs]\r\nURLType=1\r\n");
        AutoReport("GenerateReport=1\r\nSaveEvery=1\r\nMemRptFilename=summary.amr\r\nSaveAs=file://" +
                   suite_ / "reports/summary.htm\r\n");
    }
    void TearDown() override {
        gDuringScript = nullptr;
        CartridgeTest::TearDown();
    }
    void Profile(const char* file, const char* description, const char* host) {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + description +
                                         "\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=" + host +
                                         "\r\nPollTime=30\r\nPollTimeUnit=0\r\nFailTime=60\r\nFailTimeUnit=0\r\n");
    }
    void AutoReport(const std::string& keys) {
        qvtest::WriteFile(Cartridge("qvm_alrt.ini"), "[General]\r\nGenerateStartupAlerts=1\r\n[AutoReport]\r\n" + keys);
    }
    // Run-time records for the loaded profiles, as a monitoring process has.
    void Monitoring(int downIndex = -1) {
        qvm::AlertCartridge* c = qvm::TheCartridge();
        for (size_t i = 0; i < c->Profiles.size(); ++i) {
            auto record = c->StatusList.New(c->Profiles[i]);
            std::lock_guard<std::mutex> fields(record->Lock);
            record->Host = c->Profiles[i]->GetSettings()->GetHostName();
            record->SetStatus(static_cast<int>(i) == downIndex ? "Down" : "Up",
                              static_cast<int>(i) == downIndex ? 2 : 0);
        }
        c->IsMonitorProcess = true;
    }
    std::string SchedulerLog() { return qvtest::ReadFile(suite_ / "scheduler.log"); }
};

TEST_F(BackgroundReport, TheAutomaticReportRunsTheScriptOverEveryProfile) {
    Monitoring(1);
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 1);
    ASSERT_EQ(gCalls.size(), 1u);
    const ScriptCall& call = gCalls[0];
    const std::string s = suite_.path();
    EXPECT_EQ(call.paths, (std::vector<std::string>{s + "qv_script/qv_report.pl", s + "qv_script",
                                                     s.substr(0, s.size() - 1), s + "qvm_alrt",
                                                     s + "qvm_alrt/BKGND.WCT"}));
    EXPECT_EQ(call.rows, (std::vector<std::string>{"web|UP|alpha.example", "db|DOWN|beta.example"}));
    EXPECT_EQ(call.title, "Every device");
    // Forced to the summary, to a file, in the default language.
    std::string golden = qvtest::ReadFile(qvtest::SourceDir() + "/tests/fixtures/monitor-reports/summary.wct");
    for (auto [from, to] : {std::pair<std::string, std::string>{"@REPORT@", s + "reports/summary.htm"},
                            {"@STYLE@", ""}, {"@LANG@", "ENGLISH"}, {"@SUITE@", s}})
        for (size_t at = golden.find(from); at != std::string::npos; at = golden.find(from, at + to.size()))
            golden.replace(at, from.size(), to);
    EXPECT_EQ(call.control, golden);
    EXPECT_EQ(qvtest::ReadFile(s + "qvm_alrt/BKGND.WCT"), golden);
    // The current folder stays what it was.
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    const std::string log = SchedulerLog();
    const size_t begin = log.find("BEGIN: background report\n"), end = log.find("END: background report\n");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(begin, end);
    EXPECT_FALSE(qvm::BackgroundReportRunning());
}

TEST_F(BackgroundReport, WithNoProfileRecordsItStopsAtTheMessageAndRunsNoScript) {
    qvm::TheCartridge()->IsMonitorProcess = true;
    EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 0);
    EXPECT_TRUE(gCalls.empty());
    const std::string log = SchedulerLog();
    EXPECT_NE(log.find("Error:No device summary data available yet.\n"), std::string::npos);
    EXPECT_NE(log.find("END: background report"), std::string::npos);
}

TEST_F(BackgroundReport, MissingSettingsAreReportedAndTheMutexIsGivenBack) {
    const std::string ini = Cartridge("qvm_alrt.ini");
    const struct { std::string keys, message; } cases[] = {
        {"MemRptFilename=\r\nSaveAs=r.htm\r\n",
         "Error:No memorized report filename field found in the INI file  " + ini + "."},
        {"MemRptFilename=none.amr\r\nSaveAs=r.htm\r\n",
         "Error:Unable to obtain memorized report data from the file  " + Dat("none.amr") + "."},
        {"MemRptFilename=summary.amr\r\n", "Error:No \"SaveAs\" filename field found in the INI file  " + ini + "."},
    };
    Monitoring();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        AutoReport(c.keys);
        EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 0);
        EXPECT_NE(SchedulerLog().find(c.message + "\n"), std::string::npos) << SchedulerLog();
        EXPECT_FALSE(qvm::BackgroundReportRunning());
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(BackgroundReport, TheScriptsAnswerBecomesItsMessage) {
    Monitoring();
    const struct { int answer; const char* reason; } cases[] = {
        {1, "Problems with the template file."}, {2, "Report was canceled."}, {7, "General error."}};
    for (const auto& c : cases) {
        gAnswer = c.answer;
        EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 0);
        EXPECT_NE(SchedulerLog().find("Error:Could not create the report file  " + suite_ / "reports/summary.htm" +
                                      ".  " + c.reason + "\n"),
                  std::string::npos)
            << c.reason;
    }
}

TEST_F(BackgroundReport, WithoutTheHostsScriptTheReportFailsAsAnotherError) {
    Monitoring();
    SupplyCallback(HOST_CALLBACK_RUN_REPORT, nullptr);
    EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 0);
    EXPECT_NE(SchedulerLog().find("General error."), std::string::npos);
}

TEST_F(BackgroundReport, AnAutomaticReportStartedWhileOneRunsIsSkipped) {
    Monitoring();
    int inner = -1;
    gDuringScript = [&] {
        gDuringScript = nullptr;
        inner = qvm::RunBackgroundReport(1, nullptr);
    };
    EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(gCalls.size(), 1u);
    // Afterwards the next one runs.
    EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 1);
    EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(BackgroundReport, OneStartedWhileAForegroundReportOfAnotherProcessRunsWaitsForIt) {
    Monitoring();
    // ready: the other process holds the mutex; release: it may let go;
    // letting_go: it is about to (its end frees the mutex).
    int ready[2], release[2], letting_go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(letting_go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: holds the report mutex until it is told.
        qv::sync::Mutex mutex("AlertReportMutex");
        if (mutex.Wait(qv::sync::kInfinite) != qv::sync::kWaitObject0) ::_exit(2);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
        if (::read(release[0], &byte, 1) != 1) ::_exit(4);
        if (::write(letting_go[1], &byte, 1) != 1) ::_exit(5);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    bool childLetGoFirst = false;
    gDuringScript = [&] {
        pollfd said{letting_go[0], POLLIN, 0};
        childLetGoFirst = ::poll(&said, 1, 0) == 1;
    };
    // The wait goes in slices that let the thread do its other work; the
    // other process lets go after the second.
    int pumped = 0;
    bool released = false;
    auto letGo = [&] {
        if (!released) released = ::write(release[1], &byte, 1) == 1;
    };
    qvm::SetReportPump([&] {
        if (++pumped == 2) letGo();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qvm::RunBackgroundReport(1, nullptr), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    qvm::SetReportPump(nullptr);
    letGo();
    EXPECT_TRUE(childLetGoFirst);
    EXPECT_GE(pumped, 2);
    // A slice is a wait, not a spin: load only makes slices fewer.
    EXPECT_LE(pumped, waited / std::chrono::milliseconds(50) + 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int* pair : {ready, release, letting_go}) {
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

TEST_F(BackgroundReport, MonitorDataIsOnlyServedByTheMonitoringProcessInListOrder) {
    qvm::MonitorDataRecord* data = nullptr;
    EXPECT_EQ(qvm::GetMonitorData(&data), -1);
    qvm::TheCartridge()->IsMonitorProcess = true;
    auto* marker = reinterpret_cast<qvm::MonitorDataRecord*>(0x1);
    EXPECT_EQ(qvm::GetMonitorData(&data), 0);  // no records: untouched
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(qvm::BuildMonitorData(&marker), -1);  // already points to data
    EXPECT_EQ(qvm::BuildMonitorData(nullptr), -1);
    Monitoring(0);
    ASSERT_EQ(qvm::GetMonitorData(&data), 2);
    EXPECT_STREQ(data[0].Description, "web");
    EXPECT_STREQ(data[0].Host, "alpha.example");
    EXPECT_EQ(data[0].DisplayState, 2);
    EXPECT_STREQ(data[0].StatusText, "Down");
    EXPECT_STREQ(data[1].Description, "db");
    EXPECT_STREQ(data[1].TypeName, qvm::TheCartridge()->Profiles[1]->GetSettings()->GetTypeName());
    EXPECT_EQ(data[1].Disabled, 0);
    qvm::FreeMonitorData(data);
}

TEST_F(BackgroundReport, FileActionsListsFilesOnlyForDeliveries) {
    qvm::MemorizedReport report{};
    qvm::ReportContext context{};
    context.Report = &report;
    std::strcpy(context.ReportFolder, qvm::GetAlertReportsFolder().c_str());
    EXPECT_EQ(FileActions(&context, 1, "/tmp/a.htm"), 1);
    EXPECT_EQ(context.FileCount, 0);  // a file destination delivers nothing
    report.URLType = 1;
    EXPECT_EQ(FileActions(&context, 1, "/tmp/a.htm"), 1);
    EXPECT_EQ(FileActions(&context, 1, "b.gif"), 1);
    EXPECT_EQ(FileActions(&context, 9, "c"), 1);
    ASSERT_EQ(context.FileCount, 2);
    EXPECT_EQ(std::string(context.FileList[0]), suite_ / "reports/alert/a.htm");
    EXPECT_EQ(std::string(context.FileList[1]), suite_ / "reports/alert/b.gif");
    qvm::FreeReportFileList(&context);
    EXPECT_EQ(context.FileList, nullptr);
    // Action 0 copies a file into the report's folder under its own name.
    qvtest::WriteFile(suite_ / "chart.gif", "GIF89a");
    EXPECT_EQ(FileActions(&context, 0, (suite_ / "chart.gif").c_str()), 1);
    EXPECT_EQ(qvtest::ReadFile(suite_ / "reports/alert/chart.gif"), "GIF89a");
    EXPECT_EQ(TakeStatus(&context, 1, 2, "x", 0), 1);
    EXPECT_EQ(TakeStatus(&context, 1, 2, "x", 1), 0);
}

}  // namespace background_report_test
}  // namespace
