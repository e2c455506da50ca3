/*
 * Shows the progress of a test alert as a tree with a branch for each alert kind under test, and
 * holds the window open on Close until the test is over. Notices arrive through OnMessage, either
 * as window messages or through the callback given to OpenTestStatusWindow, and become lines under
 * their kind's branch. TestBusyFlags is the shared state: it decides which branches are made, an
 * end message clears a kind's flag, and CloseAfterWait runs until all flags are clear.
 */
#include "cartridge/dialogs/TestAlertStatusDialog.h"

#include <chrono>
#include <cstring>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ui/Ui.h"

namespace qvm {
namespace {

using namespace qv::ui;

// The longest time CloseAfterWait pumps messages before it looks again at the queues and the
// deadline.
constexpr int kSliceMs = 50;

struct Branch {
    const char* text;
    int image;
    int doneImage;
};
// By TestBusyFlags index: audio, e-mail, pager, SNMP.
constexpr Branch kBranches[4] = {
    {"Audio Alert", 1, 4},
    {"E-Mail Alert", 2, 5},
    {"Pager Alert", 3, 6},
    {"SNMP Alert", 3, 6},
};

int BusyIndexOfMessage(uint32_t message) {
    switch (message) {
    case WM_ALERT_EMAIL_STATUS: return kBusyEmail;
    case WM_ALERT_AUDIO_STATUS: return kBusyAudio;
    case WM_ALERT_PAGER_STATUS: return kBusyPager;
    case WM_ALERT_SNMP_STATUS: return kBusySnmp;
    default: return -1;
    }
}

// A missing cartridge, a missing queue and an unknown index all count as not running, so nobody
// waits for an end that cannot come.
bool CartridgeQueueRuns(int busyIndex) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return false;
    AlertQueue* queue = nullptr;
    switch (busyIndex) {
    case kBusyAudio: queue = cartridge->GetAudioQueue(); break;
    case kBusyEmail: queue = cartridge->GetEmailQueue(); break;
    case kBusyPager: queue = cartridge->GetPagerQueue(); break;
    case kBusySnmp: queue = cartridge->GetSnmpQueue(); break;
    default: break;
    }
    return queue && queue->Running();
}

}  // namespace

TestAlertStatusDialog::TestAlertStatusDialog(TestStatusOptions options)
    : Dialog(kTestStatusDialog, "Test Alert Status"), options_(std::move(options)) {
    // The caller may supply its own check; without one the cartridge's queues are asked.
    if (!options_.queueRuns) options_.queueRuns = CartridgeQueueRuns;
    Add(-1, ControlKind::Static,
        "The Alerting and Monitoring cartridge generated the following diagnostic messages while attempting to "
        "deliver this test alert.");
    Add(kTestStatusTree, ControlKind::TreeView);
    AddButton(IDOK, "&Close", Rect{}, true);
    AddButton(IDHELP, "&Help", Rect{});
    onInit = [this](Dialog& d) {
        TreeView& tree = *d.treeView(kTestStatusTree);
        for (int i = 0; i < 4; ++i) {
            roots_[i] = 0;
            if (TestBusyFlags[i].load(std::memory_order_acquire))
                roots_[i] = tree.Add(0, kBranches[i].text, 0, kBranches[i].image, kBranches[i].image);
        }
        // A quick test can be over before the window opens: its lines come
        // now.
        OpenTestStatusWindow(d.handle(), [this](uint32_t message, intptr_t lParam) { OnMessage(message, 0, lParam); });
    };
    // Takes the window's registration back, so that no later notice is directed at a destroyed
    // dialog.
    onDestroy = [](Dialog&) { SetAlertWindow(AlertWindow::kTestStatus, {}); };
    onCommand = [this](Dialog& d, int id, int code) {
        if (code != BN_CLICKED) return;
        // Cancel stands for the system menu's Close.
        if (id == IDOK || id == IDCANCEL) CloseAfterWait();
        if (id == IDHELP) {
            AlertCartridge* cartridge = TheCartridge();
            d.Help(cartridge ? cartridge->GetHelpFile() : std::string(), kTestStatusHelpContext);
        }
    };
    onMessage = [this](Dialog&, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return OnMessage(message, wParam, lParam);
    };
}

void TestAlertStatusDialog::AddLine(int busyIndex, const std::string& text) {
    TreeView& tree = *treeView(kTestStatusTree);
    // A kind without a branch gets its lines at the top level.
    const uint32_t parent = busyIndex >= 0 ? roots_[busyIndex] : 0;
    tree.Add(parent, text);
    if (parent) tree.Expand(parent, true);
}

intptr_t TestAlertStatusDialog::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_ALERT_EMAIL_STATUS:
    case WM_ALERT_AUDIO_STATUS:
    case WM_ALERT_PAGER_STATUS:
    case WM_ALERT_SNMP_STATUS: {
        const auto* notice = reinterpret_cast<const StatusNotice*>(lParam);
        if (notice) AddLine(BusyIndexOfMessage(message), std::string(notice->text, strnlen(notice->text, sizeof notice->text)));
        return 1;
    }
    case WM_MAIL_PROGRESS:
        // Only a message with wParam 0 and a text adds a line; other progress messages are
        // accepted without effect.
        if (wParam == 0 && lParam) AddLine(kBusyEmail, reinterpret_cast<const char*>(lParam));
        return 1;
    case WM_ALERT_KIND_END: {
        const int index = BusyIndexOfKindCode(static_cast<int32_t>(lParam));
        // An unknown kind must stop here, before its index is used on the arrays.
        if (index < 0) return 1;
        TestBusyFlags[index].store(false, std::memory_order_release);
        // The flag is cleared even for a kind that has no branch. Where there is one, its picture
        // changes to the finished one, for e-mail from 2 to 5.
        if (TreeView::Item* root = treeView(kTestStatusTree)->Get(roots_[index]))
            root->image = root->selectedImage = kBranches[index].doneImage;
        return 1;
    }
    case WM_ALERT_TEST_SHOW:
        treeView(kTestStatusTree)->Clear();
        // The ids refer to items that were just cleared; with 0 in their place, later lines go to
        // the top level.
        for (uint32_t& root : roots_) root = 0;
        ShowWindow(true);
        SetFocus(kTestStatusTree);
        return 1;
    case WM_ALERT_TEST_REFRESH:
    case WM_ALERT_TEST_OTHER: return 1;
    default: return 0;
    }
}

// Asks the test to stop, then waits for the busy flags before ending the dialog. It pumps messages
// instead of blocking, because the end messages that clear the flags are handled by this same
// window.
void TestAlertStatusDialog::CloseAfterWait() {
    TestCancelFlag.store(true, std::memory_order_release);
    qv::eventloop::EventLoop* loop = ui() ? &ui()->loop() : nullptr;
    // The general loop is used only on its own thread. Elsewhere there is nothing to pump, so the
    // first round gives up every kind that is still busy.
    if (!loop && qv::eventloop::TheEventLoop().OnLoopThread()) loop = &qv::eventloop::TheEventLoop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.waitLimitMs);
    // Clearing the flag is what lets the wait finish; the line tells the user why this kind has no
    // proper end.
    auto giveUp = [this](int i, const char* why) {
        TestBusyFlags[i].store(false, std::memory_order_release);
        AddLine(i, why);
    };
    while (AnyTestBusy()) {
        // Taken once a round, so the limit is kept to within about one slice: with a limit of 120
        // ms, rounds start near 0, 50, 100 and 150, and the last one gives up.
        const bool late = std::chrono::steady_clock::now() >= deadline;
        for (int i = 0; i < 4; ++i) {
            if (!TestBusyFlags[i].load(std::memory_order_acquire)) continue;
            if (!options_.queueRuns(i))
                giveUp(i, "The alert queue does not run: no end of this test will arrive.");
            else if (late || !loop)
                giveUp(i, "The test did not end in time; no longer waiting for it.");
        }
        if (!AnyTestBusy() || !loop) break;
        loop->PumpUntil([] { return !AnyTestBusy(); }, kSliceMs);
    }
    End(IDOK);
}

int RunTestAlertStatus(Window* owner, TestStatusOptions options) {
    TestAlertStatusDialog dialog(std::move(options));
    // The callbacks hold a pointer to this local dialog, which stays valid because DoModal returns
    // only after the dialog has ended.
    return dialog.DoModal(owner, 0);
}

}  // namespace qvm
