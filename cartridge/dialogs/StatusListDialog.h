// The status list window (dialog 146): a modeless window, made hidden when
// monitoring starts, whose list box (1125) gets a line for every pager
// notice (WM_ALERT_PAGER_STATUS), so that a person can watch a modem page
// and cancel it. WM_ALERT_STATUSLIST_SHOW empties the list and shows the
// window; WM_ALERT_STATUSLIST_HIDE hides it; OK hides it; Cancel hides it and
// sets PagerCancelFlag, which stops a running modem page.
#pragma once

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kStatusListDialog = 146;
inline constexpr int kStatusListBox = 1125;

class StatusListDialog : public qv::ui::Dialog {
public:
    StatusListDialog();
};

}  // namespace qvm
