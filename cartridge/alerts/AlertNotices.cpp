#include "cartridge/alerts/AlertNotices.h"

#include <mutex>
#include <optional>
#include <vector>

#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

namespace qvm {

std::atomic<bool> TestCancelFlag{false};
std::atomic<bool> PagerCancelFlag{false};
std::atomic<bool> TestBusyFlags[4] = {};

namespace {

std::mutex g_sinkLock;
std::function<void(const AlertNoticeEvent&)> g_sink;
std::atomic<uint64_t> g_windows[3] = {};

// A notice or message kept for the test status window.
struct HeldNotice {
    int32_t message = 0;
    intptr_t param = 0;                 // a message's own lParam
    std::optional<StatusNotice> notice;  // a notice's copy
    std::string text;                   // WM_MAIL_PROGRESS's text
};
// The test status window is set and the held notices taken under this lock,
// so a notice is either kept before the window registers or sent after.
std::mutex g_heldLock;
std::vector<HeldNotice> g_held;

// Keeps what is sent to the test status window while a test is busy and the
// window is not open; false when it is to be sent (or dropped) as usual.
bool HoldForTestWindow(AlertWindow window, HeldNotice&& held) {
    if (window != AlertWindow::kTestStatus) return false;
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (AlertWindowHandle(window) || !AnyTestBusy()) return false;
    if (g_held.size() < kMaxHeldTestNotices) g_held.push_back(std::move(held));
    return true;
}

std::function<void(const AlertNoticeEvent&)> Sink() {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    return g_sink;
}

bool SendToWindow(AlertWindow window, int32_t message, intptr_t lParam) {
    const qv::eventloop::TargetHandle handle = AlertWindowHandle(window);
    if (!handle) return false;
    return qv::eventloop::TheEventLoop().SendTo(handle, static_cast<uint32_t>(message), 0, lParam, nullptr,
                                                kNoticeWaitMs);
}

}  // namespace

int BusyIndexOfKindCode(int32_t kindCode) {
    switch (kindCode) {
    case kKindCodeEmail: return kBusyEmail;
    case kKindCodeAudio: return kBusyAudio;
    case kKindCodePager: return kBusyPager;
    case kKindCodeSnmp: return kBusySnmp;
    default: return -1;
    }
}

bool AnyTestBusy() {
    for (const auto& flag : TestBusyFlags)
        if (flag.load(std::memory_order_acquire)) return true;
    return false;
}

void SetAlertWindow(AlertWindow window, qv::eventloop::TargetHandle handle) {
    g_windows[static_cast<int>(window)].store(handle.id, std::memory_order_release);
}

qv::eventloop::TargetHandle AlertWindowHandle(AlertWindow window) {
    return qv::eventloop::TargetHandle{g_windows[static_cast<int>(window)].load(std::memory_order_acquire)};
}

void OpenTestStatusWindow(qv::eventloop::TargetHandle handle,
                          const std::function<void(uint32_t message, intptr_t lParam)>& replay) {
    std::vector<HeldNotice> held;
    {
        std::lock_guard<std::mutex> lock(g_heldLock);
        SetAlertWindow(AlertWindow::kTestStatus, handle);
        held.swap(g_held);
    }
    // Later notices are sent to the window and wait for its thread, which is
    // this one: they come after these.
    for (const HeldNotice& item : held) {
        if (item.notice)
            replay(static_cast<uint32_t>(item.message), reinterpret_cast<intptr_t>(&*item.notice));
        else if (item.message == WM_MAIL_PROGRESS)
            replay(static_cast<uint32_t>(item.message), reinterpret_cast<intptr_t>(item.text.c_str()));
        else
            replay(static_cast<uint32_t>(item.message), item.param);
    }
}

void DropHeldTestNotices() {
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.clear();
}

void SendAlertNotice(AlertWindow window, const StatusNotice& notice) {
    if (auto sink = Sink()) {
        sink({window, notice.message, notice.kind, 0, notice.text, notice.profile});
        return;
    }
    if (HoldForTestWindow(window, HeldNotice{notice.message, 0, notice, {}})) return;
    if (notice.Send(AlertWindowHandle(window), kNoticeWaitMs)) return;
    // No window took it: an error leaves its line in the trace (off unless
    // asked for).
    if (notice.kind == StatusNotice::kError)
        qvTrace("qvm_alrt: alert error (%s): %s", notice.profile, notice.text);
}

void SendAlertText(AlertWindow window, int32_t kind, int32_t message, const std::string& profile,
                   const std::string& text) {
    StatusNotice notice;
    notice.Set(kind, message, profile.c_str());
    QVUI_BufCopy(notice.text, text.c_str(), sizeof notice.text);
    SendAlertNotice(window, notice);
}

void SendAlertMessage(AlertWindow window, int32_t message, int32_t param, const std::string& text) {
    if (auto sink = Sink()) {
        sink({window, message, 0, param, text, ""});
        return;
    }
    if (HoldForTestWindow(window, HeldNotice{message, param, std::nullopt, text})) return;
    SendToWindow(window, message, message == WM_MAIL_PROGRESS ? reinterpret_cast<intptr_t>(text.c_str()) : param);
}

void SetAlertNoticeSinkForTesting(std::function<void(const AlertNoticeEvent&)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
}

}  // namespace qvm
