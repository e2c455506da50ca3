/*
 * Turns alert status messages into rows of a list, in a window that Close only hides. The
 * constructor lays out the controls and installs the handlers. OnMessage then takes each message
 * through the same steps: the message number gives the alert type, anything but an error notice is
 * dropped, the window is shown if it was hidden, and a row is appended and selected. The counter
 * rows_ is kept beside the list and goes back to 0 wherever the list is cleared, so the two have
 * to be changed together.
 */
#include "cartridge/dialogs/AlertErrorsDialog.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/engine/AlertCartridge.h"

namespace qvm {
namespace {

using namespace qv::ui;

constexpr int kListWidth = 500;  // the list view's width in pixels

const char* TypeOf(uint32_t message) {
    switch (message) {
    case WM_ALERT_EMAIL_STATUS: return "EMAIL";
    case WM_ALERT_AUDIO_STATUS: return "AUDIO";
    case WM_ALERT_PAGER_STATUS: return "PAGER";
    // A trap the host could not send.
    case WM_ALERT_SNMP_STATUS: return "SNMP";
    default: return nullptr;
    }
}

std::string TimeOfDay() {
    const time_t now = std::time(nullptr);
    struct tm local {};
    if (!::localtime_r(&now, &local)) return "00:00:00";
    // The text "hh:mm:ss" takes 8 characters and a null, and snprintf would cut anything longer
    // than the array.
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
    return text;
}

}  // namespace

AlertErrorsDialog::AlertErrorsDialog() : Dialog(kAlertErrorsDialog, "Alert Errors") {
    Add(-1, ControlKind::Group,
        "The following errors occured while attempting to deliver pending alert notifications.  You can clear all "
        "pending alerts in the General page of the Alerting and Monitoring Options Dialog.");
    AddListView(kAlertErrorsList, Rect{7, 40, kListWidth, 150});
    AddButton(IDOK, "&Close", Rect{}, true);
    AddButton(kAlertErrorsClear, "C&lear Display", Rect{});
    AddButton(IDHELP, "&Help", Rect{});
    onInit = [this](Dialog& d) {
        rows_ = 0;
        ListView& list = *d.listView(kAlertErrorsList);
        list.Clear();
        const int w = d.control(kAlertErrorsList)->place.width;
        list.AddColumn("Timestamp", w / 5);
        list.AddColumn("Profile Name", w / 5);
        list.AddColumn("Alert Type", w / 5);
        // The last column takes what the integer division leaves over: a width of 500 gives 100,
        // 100, 100 and 200.
        list.AddColumn("Status", w - 3 * (w / 5));
    };
    onCommand = [this](Dialog& d, int id, int code) {
        if (code != BN_CLICKED) return;
        switch (id) {
        case IDOK: d.ShowWindow(false); break;
        case kAlertErrorsClear:
            d.listView(kAlertErrorsList)->Clear();
            rows_ = 0;
            break;
        case IDHELP: {
            AlertCartridge* cartridge = TheCartridge();
            d.Help(cartridge ? cartridge->GetHelpFile() : std::string(), kAlertErrorsHelpContext);
            break;
        }
        default: break;
        }
    };
    onMessage = [this](Dialog&, uint32_t message, uintptr_t, intptr_t lParam) { return OnMessage(message, lParam); };
}

intptr_t AlertErrorsDialog::OnMessage(uint32_t message, intptr_t lParam) {
    const char* type = TypeOf(message);
    // 0 says the message is none of the four alert statuses. The returns below answer 1 for a
    // message that is, even when it adds no row.
    if (!type) return 0;
    const auto* notice = reinterpret_cast<const StatusNotice*>(lParam);
    if (!notice || notice->kind != StatusNotice::kError) return 1;
    // Focus moves only when the window was hidden, so a further error does not take it from
    // another control while the window is open.
    if (!visible()) {
        ShowWindow(true);
        SetFocus(kAlertErrorsList);
    }
    ListView& list = *listView(kAlertErrorsList);
    // The row goes at the counter, which is the end of the list.
    const size_t row = list.AddItem(TimeOfDay());
    // The lengths are bounded by the array sizes, so a text that fills its array without a
    // terminating null is still read only to its end.
    const std::string profile(notice->profile, strnlen(notice->profile, sizeof notice->profile));
    list.SetCell(row, 1, profile.empty() ? "Unknown Profile" : profile);
    list.SetCell(row, 2, type);
    list.SetCell(row, 3, std::string(notice->text, strnlen(notice->text, sizeof notice->text)));
    list.Select(static_cast<int>(row));
    ++rows_;
    return 1;
}

}  // namespace qvm
