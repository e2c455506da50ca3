/*
 * Takes reboot requests from other threads and runs their countdown on the window's own events. A
 * request goes from Queue into pending_ under lock_, the posted message makes TakeRequests move it
 * into request_ and seconds_, and the timer drives Tick until the count passes below 0 and reboot_
 * is called. counting_ is atomic, so counting() can be read without the lock.
 */
#include "cartridge/dialogs/RebootWarningDialog.h"

#include <algorithm>

#include "cartridge/engine/RebootState.h"

namespace qvm {

using namespace qv::ui;

RebootWarningDialog::RebootWarningDialog() : Dialog(kRebootWarningDialog, "Warning: Server Reboot in Progress...") {
    Add(kRebootWarningText, ControlKind::Static, "Warning Text");
    Add(kRebootWarningLabel, ControlKind::Static, "Reboot in");
    Add(kRebootWarningSeconds, ControlKind::Static, std::to_string(kRebootIdleSeconds));
    Add(kRebootWarningUnit, ControlKind::Static, "sec.");
    AddButton(IDCANCEL, "&Cancel", Rect{}, true);
    reboot_ = [](uint32_t profileId) { SaveStateAndReboot(profileId); };
    onInit = [this](Dialog& d) {
        d.SetText(kRebootWarningText, "");
        seconds_ = kRebootIdleSeconds;
        ShowSeconds();
    };
    onCommand = [this](Dialog&, int id, int code) {
        if (id == IDCANCEL && code == BN_CLICKED) Cancel();
    };
    onTimer = [this](Dialog&, uint32_t timer) {
        if (timer == kRebootWarningTimer) Tick();
    };
    onMessage = [this](Dialog&, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        if (message != WM_REBOOT_WARNING) return 0;
        TakeRequests();
        return 1;
    };
}

void RebootWarningDialog::Queue(const LocalRebootRequest& request) {
    std::lock_guard<std::mutex> lock(lock_);
    pending_.push_back(request);
    // Set before the message is posted, so counting() is already true while the request waits in
    // the queue.
    counting_.store(true, std::memory_order_release);
}

bool RebootWarningDialog::PostRequest(const LocalRebootRequest& request) {
    Queue(request);
    const qv::eventloop::TargetHandle target = handle();
    if (target && qv::eventloop::TheEventLoop().PostTo(target, WM_REBOOT_WARNING)) return true;
    std::lock_guard<std::mutex> lock(lock_);
    pending_.pop_back();
    counting_.store(ticking_ || !pending_.empty(), std::memory_order_release);
    return false;
}

void RebootWarningDialog::ShowSeconds() { SetText(kRebootWarningSeconds, std::to_string(seconds_)); }

void RebootWarningDialog::TakeRequests() {
    std::deque<LocalRebootRequest> requests;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Swapping empties the queue in one step, so the lock is not held during the window
        // updates below. One message may take several requests; a later message then finds an
        // empty queue.
        requests.swap(pending_);
    }
    for (const LocalRebootRequest& request : requests) {
        request_ = request;
        const RecoverReboot& action = request_.Action;
        if (action.RecoverEnableWarning && action.RecoverRebootWarningTimer > 0)
            SetText(kRebootWarningText, action.RecoverRebootWarning);
        // From the idle 999 a timer of 30 gives 30; with 20 left a request for 60 keeps 20; a
        // negative timer becomes 0.
        seconds_ = std::max(std::min(seconds_, action.RecoverRebootWarningTimer), 0);
        ShowSeconds();
        if (!ticking_) {
            ticking_ = true;
            SetTimer(kRebootWarningTimer, 1000);
        }
        // "Display Warning" off: the countdown runs without the window.
        if (action.RecoverEnableWarning && !visible()) ShowWindow(true);
    }
    counting_.store(ticking_, std::memory_order_release);
    Changed();
}

void RebootWarningDialog::Tick() {
    if (!ticking_) return;
    // The count stays at 0 for one tick: from 10, ten ticks show 9 down to 0 and the eleventh
    // reboots.
    if (--seconds_ >= 0) {
        ShowSeconds();
        Changed();
        return;
    }
    KillTimer(kRebootWarningTimer);
    ticking_ = false;
    seconds_ = kRebootIdleSeconds;
    ShowSeconds();
    ShowWindow(false);
    counting_.store(false, std::memory_order_release);
    if (reboot_) reboot_(request_.ProfileID);
}

void RebootWarningDialog::Cancel() {
    KillTimer(kRebootWarningTimer);
    ticking_ = false;
    // Without this the seconds left of the cancelled countdown would cap the next request.
    seconds_ = kRebootIdleSeconds;
    ShowSeconds();
    ShowWindow(false);
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Requests not yet taken are dropped too; a message still on its way for them finds
        // nothing.
        pending_.clear();
    }
    counting_.store(false, std::memory_order_release);
}

}  // namespace qvm
