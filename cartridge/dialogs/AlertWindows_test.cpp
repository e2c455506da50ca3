/*
 * Drives the hidden error and status list windows and the modal test status dialog with real alert
 * deliveries and hand-made notices, then reads back their rows, lines and images. The test thread
 * acts as the user-interface thread, so notices from a delivery thread take effect while it pumps
 * its loop. A modal dialog is worked by steps queued in the script presenter before DoModal: a
 * call that runs while the dialog is open, then the button that closes it. Busy and cancel flags,
 * the presenter, the mail function and the audio output are shared by the whole process, so the
 * fixture sets or clears them around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <thread>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/AudioDelivery.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/EmailDelivery.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/dialogs/AlertErrorsDialog.h"
#include "cartridge/dialogs/StatusListDialog.h"
#include "cartridge/dialogs/TestAlertStatusDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/HostCallbacks.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qvm;
using namespace qv::ui;

// The flags outlive a test, so they are cleared both before and after it. A busy flag left set
// would give the next test dialog a branch of its own, and a cancel flag left set would stop the
// next delivery.
void ResetFlags() {
    TestCancelFlag = false;
    PagerCancelFlag = false;
    for (auto& flag : TestBusyFlags) flag = false;
}

// An output that plays nothing: plays and beeps answer at once, the clock
// moves only by the delivery's own pauses. A play may be held until the test
// is cancelled (a long wave file).
class QuietOutput : public AudioOutput {
public:
    qv::sound::Result Play(const std::string&, std::string*) override {
        // The count goes up before the hold, so a test that sees plays above 0 knows that the file
        // is playing at that moment.
        ++plays;
        while (holdPlay && !TestCancelFlag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return qv::sound::Result::kOk;
    }
    qv::sound::Result StartLoop(const std::string&, std::string*) override { return qv::sound::Result::kOk; }
    qv::sound::Result StopLoop(std::string*) override { return qv::sound::Result::kOk; }
    qv::sound::Result Beep(int32_t, std::string*) override { return qv::sound::Result::kOk; }
    uint64_t NowMs() override { return now; }
    // A pause moves the counter and returns at once: Sleep(500) adds 500 to now and takes no real
    // time, so deliveries with pauses stay quick.
    void Sleep(int ms) override { now += static_cast<uint64_t>(ms); }
    // The delivery thread changes this while the test thread polls it, hence the atomic. The clock
    // below is plain because just the delivery's own calls, NowMs and Sleep, touch it.
    std::atomic<int> plays{0};
    std::atomic<bool> holdPlay{false};
    uint64_t now = 0;
};

// A test delivery of a wave file played `loops` times.
void TestWave(int32_t loops) {
    // The delivery runs on the calling thread until its end or its cancelling. Tests therefore
    // call this from a second thread, which leaves the user-interface thread free to pump.
    AudioAlert alert;
    alert.TestMode = true;
    alert.PlayMode = 1;
    alert.File = "/sounds/alarm.wav";
    alert.TimeMode = 1;
    alert.LoopTime = loops;
    alert.Deliver();
}

// The cartridge's alert windows on this thread's Ui (the test thread is the
// user-interface thread), with no cartridge attached.
class AlertWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFlags();
        ServiceRunning = true;
        // The presenter is in place before any window is made, so that no window of these tests
        // looks for another one.
        TheUi().SetPresenter(&script_);
        cartridge_.CreateAlertWindows();
        // The windows belong to a holder inside AlertWindows.cpp that gives no access to them, so
        // they are looked up by type among the windows of the Ui.
        errors_ = Find<AlertErrorsDialog>();
        statusList_ = Find<StatusListDialog>();
        ASSERT_TRUE(errors_ && statusList_);
    }
    void TearDown() override {
        // The windows go first, while the presenter is still set. A test may have destroyed them
        // already; the second call then finds none and returns.
        cartridge_.DestroyAlertWindows();
        TheUi().SetPresenter(nullptr);
        SetMailFunctionForTesting(nullptr);
        // The output is a local object of the test body, so the pointer to it must not stay behind
        // for the next test.
        SetAudioOutputForTesting(nullptr);
        TheHostCallbacks().Clear();
        ServiceRunning = false;
        ResetFlags();
    }
    // Gives the first window of type D, or null when there is none. The pointer holds only until
    // DestroyAlertWindows, which frees the windows.
    template <typename D>
    static D* Find() {
        for (uint32_t id : TheUi().Windows())
            if (auto* d = dynamic_cast<D*>(TheUi().Find(id))) return d;
        return nullptr;
    }
    // The cells are copied, so a result kept by a test does not change when more notices arrive or
    // the list is cleared.
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : errors_->listView(kAlertErrorsList)->rows()) rows.push_back(row.cells);
        return rows;
    }
    static void Error(int32_t message, const std::string& profile, const std::string& text) {
        SendAlertText(AlertWindow::kAlertErrors, StatusNotice::kError, message, profile, text);
    }
    // The texts under a branch of the test dialog.
    static std::vector<std::string> Lines(TestAlertStatusDialog& d, uint32_t root) {
        // Takes the direct children only, in tree order. Root 0 stands for the top level, where
        // the branches themselves are.
        std::vector<std::string> lines;
        TreeView& tree = *d.treeView(kTestStatusTree);
        for (uint32_t child : tree.Children(root)) lines.push_back(tree.Get(child)->text);
        return lines;
    }

    ScriptPresenter script_;
    Window owner_{TheUi()};
    AlertCartridge cartridge_;
    AlertErrorsDialog* errors_ = nullptr;
    StatusListDialog* statusList_ = nullptr;
};

TEST_F(AlertWindowsTest, AFailingEmailOutsideTestModeShowsTheHiddenWindowWithItsRow) {
    EXPECT_FALSE(errors_->visible());
    EXPECT_FALSE(statusList_->visible());
    EXPECT_EQ(errors_->resource(), 143);
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& c : errors_->listView(kAlertErrorsList)->columns()) columns.emplace_back(c.title, c.width);
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                           {"Timestamp", 100}, {"Profile Name", 100}, {"Alert Type", 100}, {"Status", 200}}));

    // The replacement fails at once with -1 and an error text, so the failure path runs without a
    // mail server.
    SetMailFunctionForTesting([](const std::string&, const std::string&, const std::string&, const qv::mail::Progress&,
                                 std::string* error) {
        *error = "connection refused";
        return -1;
    });
    // TestMode is not set on this alert, which is why its notices go to the Alert Errors window
    // and not to the test status window.
    EmailAlert alert;
    alert.SetProfileName("Web shop");
    alert.SetAddress("ops@example.com");
    EXPECT_FALSE(alert.Deliver());
    EXPECT_TRUE(errors_->visible());
    EXPECT_EQ(errors_->focus(), kAlertErrorsList);
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    // The recipient's own failure first, then the delivery's.
    EXPECT_EQ(rows.back(), (std::vector<std::string>{rows.back()[0], "Web shop", "EMAIL", "Email alert generation failed"}));
    // Only the form of the time is checked, since its value comes from the running clock; for the
    // same reason the row comparison above uses the row's own first cell.
    EXPECT_TRUE(std::regex_match(rows.back()[0], std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
    // The newest row is the selected one: with n rows that is index n - 1, while the counter
    // stands at n.
    EXPECT_EQ(errors_->listView(kAlertErrorsList)->selected(), static_cast<int>(rows.size() - 1));
    EXPECT_EQ(errors_->rowCounter(), static_cast<int>(rows.size()));
    EXPECT_EQ(TheUi().DescribeText(errors_->id()).find(" hidden\n"), std::string::npos);
}

TEST_F(AlertWindowsTest, OnlyErrorNoticesOfTheAlertKindsAddRows) {
    // The two notices each miss one condition: this one is of a known kind but reports progress,
    // the next one is an error but its message belongs to no kind. A row needs both.
    SendAlertText(AlertWindow::kAlertErrors, StatusNotice::kProgress, WM_ALERT_PAGER_STATUS, "P", "Dialing modem...");
    Error(WM_ALERT_KIND_END, "P", "not a notice of a kind");
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(errors_->visible()) << "a progress notice shows nothing";
    // The profile name is empty here, and the row shows "Unknown Profile" in its place.
    Error(WM_ALERT_AUDIO_STATUS, "", "Error starting wave file!");
    Error(WM_ALERT_PAGER_STATUS, "Router", "Login Refused");
    Error(WM_ALERT_SNMP_STATUS, "Switch", "SNMP alert generation failed");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "Unknown Profile");
    EXPECT_EQ(rows[0][2], "AUDIO");
    EXPECT_EQ(rows[1][2], "PAGER");
    EXPECT_EQ(rows[1][3], "Login Refused");
    EXPECT_EQ(rows[2][2], "SNMP");
}

TEST_F(AlertWindowsTest, CloseHidesClearDisplayEmptiesAndTheNextRowGoesToTheTop) {
    Error(WM_ALERT_EMAIL_STATUS, "A", "first");
    Error(WM_ALERT_EMAIL_STATUS, "A", "second");
    // Clear Display empties the rows and sets the counter back to 0 but leaves the window open;
    // hiding it is the work of the OK button alone.
    ASSERT_TRUE(errors_->Press(kAlertErrorsClear));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(errors_->rowCounter(), 0);
    EXPECT_TRUE(errors_->visible());
    ASSERT_TRUE(errors_->Press(IDOK));
    EXPECT_FALSE(errors_->visible());
    EXPECT_NE(TheUi().DescribeText(errors_->id()).find(" modeless hidden\n"), std::string::npos);
    // The counter started again at 0, so this row becomes row 0 and is selected there. The window
    // had been closed and the new error shows it again.
    Error(WM_ALERT_EMAIL_STATUS, "A", "third");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][3], "third");
    EXPECT_EQ(errors_->listView(kAlertErrorsList)->selected(), 0);
    EXPECT_TRUE(errors_->visible());
    // The number of requests is taken first, so the check counts this press alone, whatever
    // requests the Ui already holds.
    const size_t helps = TheUi().helpRequests().size();
    errors_->Press(IDHELP);
    ASSERT_EQ(TheUi().helpRequests().size(), helps + 1);
    EXPECT_EQ(TheUi().helpRequests().back().context, 8081u);
}

TEST_F(AlertWindowsTest, NoticesFromAQueueThreadArriveWhileTheUserInterfaceThreadPumps) {
    // The alert is delivered on a second thread, as a queue worker would do it, while the row is
    // added on the test thread.
    std::thread delivery([] {
        SnmpAlert alert;
        alert.SetProfileName("Switch");
        alert.SetMessage("down");
        EXPECT_TRUE(alert.Deliver());  // no trap sender: not deliverable, one row
    });
    // The pump comes before the join because the window takes the notice on this thread. The limit
    // turns a notice that never arrives into a failed check and not an endless wait.
    ASSERT_TRUE(TheUi().loop().PumpUntil([&] { return !Rows().empty(); }, 10000));
    delivery.join();
    EXPECT_EQ(Rows()[0][1], "Switch");
    EXPECT_EQ(Rows()[0][2], "SNMP");
    // Once the window is gone a notice finds nothing and the sender goes on.
    cartridge_.DestroyAlertWindows();
    // Nothing pumps here, so the join returns only if sending to a window that is gone does not
    // wait for an answer.
    std::thread late([] { Error(WM_ALERT_EMAIL_STATUS, "A", "lost"); });
    late.join();
}

TEST_F(AlertWindowsTest, TheStatusListShowsPagerLinesAndItsCancelStopsAPage) {
    StatusNotice notice;
    // One notice is used twice: Set fills in its state, kind and profile name, and only the text
    // is replaced before the second Send.
    notice.Set(StatusNotice::kProgress, WM_ALERT_PAGER_STATUS, "Router");
    std::strcpy(notice.text, "Dialing Service Provider.");
    EXPECT_TRUE(notice.Send(AlertWindowHandle(AlertWindow::kStatusList)));
    std::strcpy(notice.text, "Logging In...");
    notice.Send(AlertWindowHandle(AlertWindow::kStatusList));
    ItemList& lines = *statusList_->itemList(kStatusListBox);
    ASSERT_EQ(lines.size(), 2u);
    // The latest line is the selected one, and lines are collected while the window is still
    // hidden.
    EXPECT_EQ(lines.selected(), 1);
    EXPECT_FALSE(statusList_->visible());
    statusList_->Send(WM_ALERT_STATUSLIST_SHOW);
    EXPECT_TRUE(statusList_->visible());
    EXPECT_EQ(lines.size(), 0u) << "showing empties the list";
    ASSERT_TRUE(statusList_->Press(IDCANCEL));
    EXPECT_FALSE(statusList_->visible());
    EXPECT_TRUE(PagerCancelFlag.load());
    // Cancel has set the flag, so it is cleared by hand; otherwise the last check could not show
    // that closing with OK leaves it alone.
    PagerCancelFlag = false;
    statusList_->Send(WM_ALERT_STATUSLIST_SHOW);
    statusList_->Press(IDOK);
    EXPECT_FALSE(statusList_->visible());
    EXPECT_FALSE(PagerCancelFlag.load());
}

TEST_F(AlertWindowsTest, AnEmailTestReportsUnderItsBranchAndAddsNoRow) {
    SetMailFunctionForTesting([](const std::string&, const std::string&, const std::string&, const qv::mail::Progress&,
                                 std::string* error) {
        *error = "connection refused";
        return -1;
    });
    // The dialog has branches for the kinds that are busy, so the flag is set before the dialog is
    // made. Audio is not busy here, and its root is 0.
    TestBusyFlags[kBusyEmail] = true;
    std::vector<std::string> lines;
    int image = -1;
    TestStatusOptions options;
    // The answer true tells the dialog that a worker will end the test, so closing it may wait for
    // the end message.
    options.queueRuns = [](int) { return true; };
    TestAlertStatusDialog dialog(options);
    // The call runs inside DoModal while the dialog is open; only then does the test status window
    // have a handle that deliveries can reach.
    script_.AddCall([&](Ui& ui) {
        EXPECT_EQ(AlertWindowHandle(AlertWindow::kTestStatus), dialog.handle());
        EXPECT_EQ(dialog.root(kBusyAudio), 0u);
        std::thread delivery([] {
            EmailAlert alert;
            alert.TestMode = true;
            alert.SetProfileName("Test Email");
            alert.SetAddress("ops@example.com");
            alert.Deliver();
        });
        // The busy flag falls when the dialog has handled the end message, which comes after the
        // lines. Waiting for it therefore makes sure that all lines are in the tree.
        ui.loop().PumpUntil([] { return !TestBusyFlags[kBusyEmail].load(); }, 10000);
        delivery.join();
        lines = Lines(dialog, dialog.root(kBusyEmail));
        image = dialog.treeView(kTestStatusTree)->Get(dialog.root(kBusyEmail))->image;
    });
    script_.Press("OK");
    EXPECT_EQ(dialog.DoModal(&owner_), IDOK);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Generating email alert!");
    // The lines between the first and the last two are left open. The failure comes before the
    // closing line, which is sent for a failed delivery as well.
    EXPECT_EQ(lines[lines.size() - 2], "Email alert generation failed");
    EXPECT_EQ(lines.back(), "Email alert done.");
    // A failed test ends with image 5, while the successful audio tests below end with 4.
    EXPECT_EQ(image, 5);
    EXPECT_TRUE(Rows().empty()) << "a test reports to its own window only";
    EXPECT_FALSE(AlertWindowHandle(AlertWindow::kTestStatus)) << "closed: no test status window";
}

TEST_F(AlertWindowsTest, AnAudioTestEndsItsBranchAndCloseReturnsAtOnce) {
    QuietOutput output;
    SetAudioOutputForTesting(&output);
    TestBusyFlags[kBusyAudio] = true;
    std::vector<std::string> lines;
    std::vector<int> images;
    // No options are passed: the test has ended before OK is pressed, so closing has nothing to
    // wait for.
    TestAlertStatusDialog dialog;
    script_.AddCall([&](Ui& ui) {
        // The image is noted before the delivery starts and again after its end, which gives the
        // pair 1 and 4 checked below.
        images.push_back(dialog.treeView(kTestStatusTree)->Get(dialog.root(kBusyAudio))->image);
        std::thread delivery([] { TestWave(2); });
        ui.loop().PumpUntil([] { return !TestBusyFlags[kBusyAudio].load(); }, 10000);
        delivery.join();
        lines = Lines(dialog, dialog.root(kBusyAudio));
        images.push_back(dialog.treeView(kTestStatusTree)->Get(dialog.root(kBusyAudio))->image);
    });
    script_.Press("OK");
    EXPECT_EQ(dialog.DoModal(&owner_), IDOK);
    EXPECT_EQ(lines, (std::vector<std::string>{"Generating audio alert...", "Audio alert generated successfully",
                                               "Audio alert done."}));
    EXPECT_EQ(images, (std::vector<int>{1, 4}));
    // TestWave(2) plays the file twice, yet the branch has a single success line: the lines are
    // per delivery and not per play.
    EXPECT_EQ(output.plays.load(), 2);
}

TEST_F(AlertWindowsTest, ATestOverBeforeItsWindowOpensShowsEveryLineThere) {
    QuietOutput output;
    SetAudioOutputForTesting(&output);
    TestBusyFlags[kBusyAudio] = true;
    // The join comes before the dialog exists, so all messages of this delivery are sent with no
    // window to take them. They are kept because the audio flag is set.
    std::thread([] { TestWave(1); }).join();  // begin, lines and end: no window yet
    std::vector<std::string> lines;
    int image = -1;
    TestAlertStatusDialog dialog;
    script_.AddCall([&](Ui&) {
        lines = Lines(dialog, dialog.root(kBusyAudio));
        image = dialog.treeView(kTestStatusTree)->Get(dialog.root(kBusyAudio))->image;
    });
    script_.Press("OK");
    EXPECT_EQ(dialog.DoModal(&owner_), IDOK);
    EXPECT_EQ(lines, (std::vector<std::string>{"Generating audio alert...", "Audio alert generated successfully",
                                               "Audio alert done."}));
    EXPECT_EQ(image, 4) << "the kept end marks the branch done";
    // The flag was still set when the delivery ended; it falls when the opened dialog takes the
    // kept end message.
    EXPECT_FALSE(TestBusyFlags[kBusyAudio].load());

    // Nothing is kept once no test is busy, and a new test starts afresh.
    std::thread([] { TestWave(1); }).join();
    // The delivery just above ran with no busy flag, so its lines were dropped and this dialog
    // opens without branches or lines.
    TestAlertStatusDialog quiet;
    script_.AddCall([&](Ui&) { lines = Lines(quiet, 0); });
    script_.Press("OK");
    EXPECT_EQ(quiet.DoModal(&owner_), IDOK);
    // The vector still held three lines from the first dialog, so it can be empty only because the
    // second call ran and found nothing.
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
}

TEST_F(AlertWindowsTest, ClosingDuringALongWaveFileCancelsTheTestAndWaitsForItsEnd) {
    QuietOutput output;
    output.holdPlay = true;  // plays until the test is cancelled
    SetAudioOutputForTesting(&output);
    TestBusyFlags[kBusyAudio] = true;
    TestStatusOptions options;
    options.queueRuns = [](int) { return true; };
    TestAlertStatusDialog dialog(options);
    // The thread is declared outside the scripted call because it must outlive it: the delivery is
    // still playing when the call returns, and it is joined after the dialog has closed.
    std::thread delivery;
    script_.AddCall([&](Ui& ui) {
        delivery = std::thread([] { TestWave(5); });
        // Waiting for the first play makes sure that OK is pressed in the middle of a file and not
        // before the delivery has begun.
        ui.loop().PumpUntil([&] { return output.plays.load() > 0; }, 10000);
    });
    script_.Press("OK");  // Close while the file plays
    EXPECT_EQ(dialog.DoModal(&owner_), IDOK);
    delivery.join();
    EXPECT_TRUE(TestCancelFlag.load());
    EXPECT_FALSE(TestBusyFlags[kBusyAudio].load()) << "the end message arrived during the wait";
    // Five plays were asked for and one was started: the cancel ends the held play and the
    // remaining four are skipped.
    EXPECT_EQ(output.plays.load(), 1);
    EXPECT_EQ(Lines(dialog, dialog.root(kBusyAudio)),
              (std::vector<std::string>{"Generating audio alert...", "Test audio alert cancelled by User"}));
}

TEST_F(AlertWindowsTest, CloseGivesUpATestWhoseEndNeverComes) {
    // The line says which way the wait ended: a kind without a worker is
    // given up at once (with a limit far beyond the test, waiting for it
    // would end in the other line), any other at the limit.
    struct Case {
        const char* name;
        bool queueRuns;
        int waitLimitMs;
        const char* line;
    } cases[] = {
        {"no queue worker: at once", false, 600000, "The alert queue does not run: no end of this test will arrive."},
        {"a worker that never ends it: after the limit", true, 200, "The test did not end in time; no longer waiting for it."},
    };
    // No delivery is started in either case, so no end message can arrive and the dialog must
    // leave its wait by itself. The added line is read after DoModal, as it is written during the
    // close.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBusyFlags[kBusySnmp] = true;
        TestStatusOptions options;
        options.waitLimitMs = c.waitLimitMs;
        options.queueRuns = [&](int) { return c.queueRuns; };
        TestAlertStatusDialog dialog(options);
        ScriptPresenter script;
        TheUi().SetPresenter(&script);
        script.Press("OK");
        EXPECT_EQ(dialog.DoModal(&owner_), IDOK);
        // Giving up clears the busy flag too, so a test that never ends does not count as running
        // afterwards.
        EXPECT_FALSE(AnyTestBusy());
        EXPECT_EQ(Lines(dialog, dialog.root(kBusySnmp)), std::vector<std::string>{c.line});
        // The fixture's presenter is put back before the local script goes out of scope, so the Ui
        // never holds a pointer to a destroyed one.
        TheUi().SetPresenter(&script_);
    }
}

TEST_F(AlertWindowsTest, TheTestDialogTakesMailProgressAndLinesOfKindsWithoutABranch) {
    TestBusyFlags[kBusySnmp] = true;
    TestAlertStatusDialog dialog;
    script_.AddCall([&](Ui&) {
        // The messages are sent from the user-interface thread itself, so they are handled without
        // pumping and can be checked once the dialog has closed.
        SendAlertMessage(AlertWindow::kTestStatus, WM_MAIL_PROGRESS, 0, "220 ready");
        SendAlertText(AlertWindow::kTestStatus, StatusNotice::kProgress, WM_ALERT_SNMP_STATUS, "", "SNMP alert done.");
        SendAlertMessage(AlertWindow::kTestStatus, WM_ALERT_KIND_END, kKindCodeSnmp);
    });
    script_.Press("OK");
    EXPECT_EQ(dialog.DoModal(&owner_), IDOK);
    TreeView& tree = *dialog.treeView(kTestStatusTree);
    // Root 0 lists the SNMP branch first, as it was made when the dialog opened, and then the mail
    // line that found no branch of its own.
    EXPECT_EQ(Lines(dialog, 0), (std::vector<std::string>{"SNMP Alert", "220 ready"}))
        << "no e-mail branch: the line goes to the top";
    EXPECT_EQ(Lines(dialog, dialog.root(kBusySnmp)), std::vector<std::string>{"SNMP alert done."});
    // The end message alone sets this image; the text line sent before it does not end the branch.
    EXPECT_EQ(tree.Get(dialog.root(kBusySnmp))->image, 6);
    EXPECT_TRUE(tree.Get(dialog.root(kBusySnmp))->expanded);
}

}  // namespace
