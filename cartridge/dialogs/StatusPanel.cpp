/*
 * Shows one profile's description, status and next poll time, and keeps the last two current while
 * workers change them. UpdatePanel makes the window on first use and sends it the host's record,
 * which ShowProfile turns into a profile and remembers. When a status changes, StatusChanged
 * compares the profile with the shown one and posts a message to the follower, whose handler reads
 * the texts anew on the event loop. The Panel object belongs to the interface side; the listener
 * reads only the atomics.
 */
#include "cartridge/dialogs/StatusPanel.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Ui.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr uint32_t kFollowStatus = qv::eventloop::kUser + 9026;

struct Panel {
    std::unique_ptr<Dialog> dialog;
    // Held weakly so that the panel does not keep a profile alive; once it is gone, lock() gives
    // null and the status texts become "n/a".
    std::weak_ptr<MonitorProfile> profile;
    qv::eventloop::Target* follower = nullptr;
    qv::eventloop::EventLoop* loop = nullptr;
};
Panel& ThePanel() {
    qv::ui::TheUi();  // made first, so that it goes after the panel
    static Panel panel;
    return panel;
}

// What a worker's listener reads: the shown profile and where to post.
std::atomic<const MonitorProfile*> g_shownProfile{nullptr};
std::atomic<qv::eventloop::EventLoop*> g_loop{nullptr};
std::atomic<uint64_t> g_follower{0};

void StatusChanged(const MonitorProfile* profile) {
    // The pointer is only compared, never followed, so a worker needs no hold on the profile the
    // panel shows.
    if (!profile || profile != g_shownProfile.load(std::memory_order_acquire)) return;
    // The message carries no text. The handler reads the record when it runs, so several posts in
    // a row all show the latest state.
    if (qv::eventloop::EventLoop* loop = g_loop.load(std::memory_order_acquire))
        loop->PostTo(qv::eventloop::TargetHandle{g_follower.load()}, kFollowStatus);
}

// The status and next-poll texts of a profile ("n/a" when it has no
// run-time record).
void ShowStatus(Dialog& panel, const MonitorProfile* profile) {
    std::string status = "n/a", next = "n/a";
    AlertCartridge* cartridge = TheCartridge();
    if (cartridge && profile) {
        if (auto record = cartridge->StatusList.Find(profile)) {
            // The record's lock covers only the copying of its fields and is released before the
            // controls are touched.
            std::lock_guard<std::mutex> fields(record->Lock);
            status = cartridge->StatusList.DisableAlertModule ? "Alerting and Monitoring System is Disabled" : record->StatusText;
            // A next poll time of 0 means that none is set, and the text stays "n/a".
            if (record->NextPollTime != 0) next = PanelTimeOfDay(record->NextPollTime);
        }
    }
    panel.SetText(kPanelStatus, status);
    panel.SetText(kPanelNextPoll, next);
    panel.Changed();
}

// Forgets the old profile before looking up the new one. With a null or unknown record it stops
// there: the texts stay as they are but no longer follow any profile.
intptr_t ShowProfile(Dialog& panel, PROFILE* record) {
    Panel& p = ThePanel();
    p.profile.reset();
    g_shownProfile = nullptr;
    AlertCartridge* cartridge = TheCartridge();
    std::shared_ptr<MonitorProfile> profile = cartridge && record ? cartridge->ProfileOf(record) : nullptr;
    if (!profile) return 0;
    p.profile = profile;
    g_shownProfile = profile.get();
    std::string description;
    {
        std::shared_lock lock(cartridge->ListsLock);
        description = profile->GetDescription();
    }
    panel.SetText(kPanelDescription, description.empty() ? "n/a" : description);
    ShowStatus(panel, profile.get());
    return 0;
}

// The new dialog stays in a local pointer until all steps have worked, so after a failure there is
// still no panel and the next update tries again.
bool MakePanel(qv::ui::Window* owner) {
    Panel& p = ThePanel();
    auto panel = std::make_unique<Dialog>(kStatusPanelDialog, "", qv::ui::Rect{2, 2, 0, 0});
    // Each label before its value: pages lay the controls out in this order.
    panel->Add(9070, ControlKind::Static, "Description:");
    panel->Add(kPanelDescription, ControlKind::Static);
    panel->Add(9071, ControlKind::Static, "Status:");
    panel->Add(kPanelStatus, ControlKind::Static, "Initializing...");
    panel->Add(1063, ControlKind::Static, "Next Poll Time:");
    panel->Add(kPanelNextPoll, ControlKind::Static, "n/a");
    panel->onInit = [](Dialog& d) {
        for (int label : {9070, 9071, 1063}) d.SetBold(label);
    };
    panel->onMessage = [](Dialog& d, uint32_t message, uintptr_t, intptr_t lParam) -> intptr_t {
        if (message == kShowPanelProfile) return ShowProfile(d, reinterpret_cast<PROFILE*>(lParam));
        return 0;
    };
    if (!owner || !owner->ui() || !panel->Create(owner)) return false;
    p.loop = &owner->ui()->loop();
    p.follower = p.loop->Create("status panel", [](qv::eventloop::Target&, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        Panel& shown = ThePanel();
        if (message == kFollowStatus && shown.dialog) ShowStatus(*shown.dialog, shown.profile.lock().get());
        return 0;
    });
    // The handle is stored before the loop, because StatusChanged posts as soon as it sees a loop
    // and needs the handle by then.
    g_follower = p.follower->handle().id;
    g_loop = p.loop;
    SetStatusTextListener(StatusChanged);
    p.dialog = std::move(panel);
    return true;
}

}  // namespace

std::string PanelTimeOfDay(int32_t time) {
    // The standard local date text "Www Mmm dd hh:mm:ss yyyy", from two
    // characters before its first colon.
    const std::time_t when = time;
    std::tm local{};
    char text[32] = "";
    if (!::localtime_r(&when, &local) || !std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local)) return "n/a";
    const std::string date = text;
    const size_t colon = date.find(':');
    if (colon == std::string::npos || colon < 2) return "n/a";
    // The weekday, month and day take 11 characters, so the first colon is at index 13, and 8
    // characters from index 11 give a text such as "09:07:03".
    return date.substr(colon - 2, 8);
}

uint32_t UpdatePanel(qv::ui::Window* parent, PROFILE* record, unsigned long mode) {
    Panel& p = ThePanel();
    if (mode == 2) {
        DestroyStatusPanel();
        return 1;
    }
    if (!p.dialog) {
        static qv::ui::Window own(qv::ui::TheUi());
        // A parent that belongs to no user interface is treated like no parent.
        if (!MakePanel(parent && parent->ui() ? parent : &own)) return 3;
    }
    p.dialog->Send(kShowPanelProfile, 0, reinterpret_cast<intptr_t>(record));
    p.dialog->Changed();
    return 1;
}

Dialog* TheStatusPanel() { return ThePanel().dialog.get(); }

// The listener and the atomics are cleared first, so that no new post is aimed at the follower
// destroyed next. Every step allows for null, so calling this without a panel does no harm.
void DestroyStatusPanel() {
    Panel& p = ThePanel();
    SetStatusTextListener(nullptr);
    g_shownProfile = nullptr;
    g_loop = nullptr;
    g_follower = 0;
    if (p.follower && p.loop) p.loop->Destroy(p.follower);
    p.follower = nullptr;
    p.loop = nullptr;
    if (p.dialog) p.dialog->Destroy();
    p.dialog.reset();
    p.profile.reset();
}

}  // namespace qvm
