// The reboot warning window (dialog 168, "Warning: Server Reboot in
// Progress..."): a modeless window, made hidden when monitoring starts, that
// counts down before a recovery action reboots this computer. It shows the
// action's warning text, "Reboot in", the seconds left and "sec.", and a
// "&Cancel" button.
//
// A request arrives as WM_REBOOT_WARNING, posted (never sent: the worker that
// asks must not wait for the user-interface thread) with a copy of the
// action's record kept by the window, so a profile deleted or edited during
// the countdown changes nothing of it. The seconds left become the smaller
// of those left and the request's warning timer (a second request never
// lengthens a running countdown); a 1-second timer counts them down; below
// 0 the window hides and the state is saved and the computer rebooted.
// "&Cancel" stops the countdown: no reboot. The window shows itself only when
// the request's "Display Warning" is on; otherwise the countdown runs hidden.
// While idle the seconds left read 999.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "cartridge/engine/Recovery.h"
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kRebootWarningDialog = 168;
inline constexpr uint32_t WM_REBOOT_WARNING = 1029;
inline constexpr int kRebootWarningText = 1001;
inline constexpr int kRebootWarningSeconds = 1002;
inline constexpr int kRebootWarningLabel = 1003;  // "Reboot in"
inline constexpr int kRebootWarningUnit = 1004;   // "sec."
inline constexpr uint32_t kRebootWarningTimer = 1;
inline constexpr int kRebootIdleSeconds = 999;

class RebootWarningDialog : public qv::ui::Dialog {
public:
    RebootWarningDialog();

    // From any thread: queues a copy of the request and posts
    // WM_REBOOT_WARNING to the window; false when the window cannot take it.
    bool PostRequest(const LocalRebootRequest& request);
    // Whether a countdown runs or a request is on its way.
    bool counting() const { return counting_.load(std::memory_order_acquire); }

    // What the window does on its message, its timer and Cancel (the
    // user-interface thread).
    void TakeRequests();
    void Tick();
    void Cancel();

    int secondsLeft() const { return seconds_; }
    // What reboots when the countdown ends (tests put in their own; the
    // default saves the state and reboots).
    void SetRebootForTesting(std::function<void(uint32_t profileId)> reboot) { reboot_ = std::move(reboot); }
    // Takes a request without a Ui (tests).
    void Queue(const LocalRebootRequest& request);

private:
    void ShowSeconds();

    std::mutex lock_;
    std::deque<LocalRebootRequest> pending_;
    LocalRebootRequest request_;
    std::atomic<bool> counting_{false};
    bool ticking_ = false;
    int seconds_ = kRebootIdleSeconds;
    std::function<void(uint32_t)> reboot_;
};

}  // namespace qvm
