// The Alert Errors window (dialog 143): a modeless window, made hidden when
// monitoring starts, that shows itself with a new row for every delivery
// error of the e-mail, audio and pager alerts. Rows (list view 1157):
// Timestamp (local time "hh:mm:ss"), Profile Name ("Unknown Profile" for a
// notice without one), Alert Type ("EMAIL", "AUDIO", "PAGER") and Status (the
// notice's text); a trap the host could not send adds a row of type "SNMP".
// Close hides the window; Clear Display empties the list;
// Help asks for context 8081. Progress notices and other messages add
// nothing.
#pragma once

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kAlertErrorsDialog = 143;
inline constexpr int kAlertErrorsList = 1157;
inline constexpr int kAlertErrorsClear = 2;
inline constexpr int kAlertErrorsHelpContext = 8081;

class AlertErrorsDialog : public qv::ui::Dialog {
public:
    AlertErrorsDialog();

    // Where the next row goes (0 at creation and after Clear Display).
    int rowCounter() const { return rows_; }

private:
    intptr_t OnMessage(uint32_t message, intptr_t lParam);
    int rows_ = 0;
};

}  // namespace qvm
