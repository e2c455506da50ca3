// Where the deliveries' notices go: the alert windows (the Test Alert Status
// window, the Alert Errors window, the status list window) under the window
// messages they listen to, and the flags the windows and the deliveries
// share.
//
// Routing: a test delivery (its alert's TestMode) sends WM_ALERT_KIND_BEGIN,
// then every notice, progress or error, and last WM_ALERT_KIND_END to the
// Test Alert Status window; outside test mode an error notice goes to the
// Alert Errors window (RouteNotice says which). A notice is sent
// synchronously to the window's thread (the cartridge's user-interface
// thread, which pumps its loop); the window reads the record during the call.
// A window that does not exist (or a user-interface thread that does not
// answer within kNoticeWaitMs) receives nothing and the delivery goes on; an
// error notice that reached no window leaves a trace line. Tests watch the
// notices through a sink of their own instead.
//
// A test is handed to the queues before its Test Alert Status window opens,
// and a quick delivery can be over before the window registers. So while a
// test is busy and no test status window exists, its notices and messages
// are kept (copied, up to kMaxHeldTestNotices) and handed to the window when
// it registers through OpenTestStatusWindow, in the order they came.
//
// The flags are read and written by the user-interface thread and the queue
// threads without a lock: each is an atomic, written with release and read
// with acquire.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cartridge/engine/StatusNotice.h"
#include "platform/eventloop/EventLoop.h"

namespace qvm {

enum class AlertWindow { kTestStatus, kAlertErrors, kStatusList };

// The messages of the alert windows (wParam 0 unless said otherwise).
inline constexpr int32_t WM_ALERT_EMAIL_STATUS = 5026;  // lParam: a StatusNotice
inline constexpr int32_t WM_ALERT_AUDIO_STATUS = 5027;
inline constexpr int32_t WM_ALERT_PAGER_STATUS = 5028;
inline constexpr int32_t WM_ALERT_TEST_REFRESH = 5029;
inline constexpr int32_t WM_ALERT_TEST_SHOW = 5030;
inline constexpr int32_t WM_ALERT_TEST_OTHER = 5031;
inline constexpr int32_t WM_ALERT_STATUSLIST_SHOW = 5032;
inline constexpr int32_t WM_ALERT_STATUSLIST_HIDE = 5033;
inline constexpr int32_t WM_ALERT_KIND_BEGIN = 5034;  // lParam: a kind code
inline constexpr int32_t WM_ALERT_KIND_END = 5035;    // lParam: a kind code
inline constexpr int32_t WM_ALERT_SNMP_STATUS = 5036;
inline constexpr int32_t WM_MAIL_PROGRESS = 2123;  // lParam: a text

// Kind codes of WM_ALERT_KIND_BEGIN and WM_ALERT_KIND_END.
inline constexpr int32_t kKindCodeEmail = 1;
inline constexpr int32_t kKindCodeAudio = 2;
inline constexpr int32_t kKindCodePager = 3;
inline constexpr int32_t kKindCodeSnmp = 4;

// Index of a kind's byte in TestBusyFlags: audio, e-mail, pager, SNMP.
inline constexpr int kBusyAudio = 0;
inline constexpr int kBusyEmail = 1;
inline constexpr int kBusyPager = 2;
inline constexpr int kBusySnmp = 3;
// The byte of a kind code (-1 for none).
int BusyIndexOfKindCode(int32_t kindCode);

// Set when the Test Alert Status window is closed: a test delivery stops at
// its next check. Cleared when a test is handed to the queues.
extern std::atomic<bool> TestCancelFlag;
// Set by the Cancel button of the status list window: a modem page stops.
extern std::atomic<bool> PagerCancelFlag;
// One byte per kind: a test of that kind was handed over and its end has not
// arrived.
extern std::atomic<bool> TestBusyFlags[4];
bool AnyTestBusy();

// How long a notice waits for the user-interface thread to take it.
inline constexpr int kNoticeWaitMs = 30000;

// The windows the cartridge keeps (set by the windows themselves; none when
// a window does not exist).
void SetAlertWindow(AlertWindow window, qv::eventloop::TargetHandle handle);
qv::eventloop::TargetHandle AlertWindowHandle(AlertWindow window);

// How many notices of a test are kept while its window is not open yet.
inline constexpr size_t kMaxHeldTestNotices = 512;
// Registers the Test Alert Status window and, on the calling (window's)
// thread, hands it the notices kept for it: replay gets each message with
// its lParam (a StatusNotice, a text or a kind code), valid during the call.
void OpenTestStatusWindow(qv::eventloop::TargetHandle handle,
                          const std::function<void(uint32_t message, intptr_t lParam)>& replay);
// Forgets the notices kept for a test status window (a new test begins).
void DropHeldTestNotices();

// Where a notice of a delivery goes: the test status window in test mode,
// else the Alert Errors window.
inline AlertWindow RouteNotice(bool testMode) {
    return testMode ? AlertWindow::kTestStatus : AlertWindow::kAlertErrors;
}

// A notice (kind, window message, text, profile name).
void SendAlertNotice(AlertWindow window, const StatusNotice& notice);
// A notice of one text: fills the record and sends it.
void SendAlertText(AlertWindow window, int32_t kind, int32_t message, const std::string& profile,
                   const std::string& text);
// A message without a notice: WM_ALERT_KIND_BEGIN and _END with their kind
// code, WM_MAIL_PROGRESS with a text.
void SendAlertMessage(AlertWindow window, int32_t message, int32_t param, const std::string& text = "");

// What a sink sees of one notice or message (kind 0 for a plain message).
struct AlertNoticeEvent {
    AlertWindow window;
    int32_t message;
    int32_t kind;
    int32_t param;
    std::string text;
    std::string profile;
};
// Replaces where notices go (empty: back to the windows).
void SetAlertNoticeSinkForTesting(std::function<void(const AlertNoticeEvent&)> sink);

}  // namespace qvm
