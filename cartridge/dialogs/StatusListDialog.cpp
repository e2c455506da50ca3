/*
 * Builds the window's controls and gives it two callbacks, one for its buttons and one for the
 * alert messages, which share nothing but the list box and the cancel flag.
 */
#include "cartridge/dialogs/StatusListDialog.h"

#include <cstring>

#include "cartridge/alerts/AlertNotices.h"

namespace qvm {

using namespace qv::ui;

StatusListDialog::StatusListDialog() : Dialog(kStatusListDialog, "Pager Status") {
    Add(kStatusListBox, ControlKind::ListBox);
    AddButton(IDOK, "OK", Rect{}, true);
    AddButton(IDCANCEL, "Cancel", Rect{});
    onCommand = [](Dialog& d, int id, int code) {
        if (code != BN_CLICKED) return;
        if (id == IDOK) d.ShowWindow(false);
        if (id == IDCANCEL) {
            d.ShowWindow(false);
            // The window only raises the flag and does not wait for the page to stop.
            PagerCancelFlag.store(true, std::memory_order_release);
        }
    };
    onMessage = [](Dialog& d, uint32_t message, uintptr_t, intptr_t lParam) -> intptr_t {
        ItemList& lines = *d.itemList(kStatusListBox);
        switch (message) {
        case WM_ALERT_STATUSLIST_SHOW:
            lines.Clear();
            d.ShowWindow(true);
            d.SetFocus(kStatusListBox);
            return 1;
        case WM_ALERT_STATUSLIST_HIDE: d.ShowWindow(false); return 1;
        case WM_ALERT_PAGER_STATUS: {
            const auto* notice = reinterpret_cast<const StatusNotice*>(lParam);
            // An empty notice counts as handled but adds no line.
            if (!notice) return 1;
            // The length is bounded by the array, so a text that fills it without a terminator is
            // not read past its end.
            lines.Select(lines.Add(std::string(notice->text, strnlen(notice->text, sizeof notice->text))));
            return 1;
        }
        default: return 0;
        }
    };
}

}  // namespace qvm
