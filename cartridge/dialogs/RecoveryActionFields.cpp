/*
 * Builds, fills and reads the delay and retry rows, and supplies the buttons, system line and help
 * of the dialogs. Filling and reading skip a row whose edit is absent, so a dialog can call the
 * same functions whether or not it added the rows.
 */
#include "cartridge/dialogs/RecoveryActionFields.h"

#include "cartridge/dialogs/PageProtocol.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kAllowLabel = 9090;
constexpr int kAllowUnit = 9091;
constexpr int kRetryLabel = 9092;

// Answers true without touching out when the dialog lacks the edit. On a refusal out is unchanged
// as well.
bool TakeInRange(Dialog& dialog, int edit, unsigned low, unsigned high, const char* message, int32_t* out) {
    if (!dialog.control(edit)) return true;
    unsigned value = 0;
    // Text that cannot be read as a number gets the same message as a value out of range.
    if (!dialog.GetUnsigned(edit, &value) || value < low || value > high) {
        dialog.SetFocus(edit);
        dialog.MessageBox(message, "Invalid Data", qv::ui::MB_OK);
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

void AddEffectDelayControls(Dialog& dialog) {
    dialog.Add(kAllowLabel, ControlKind::Static, "A&llow");
    dialog.AddEdit(kEffectDelayEdit, 4);
    dialog.AddUpDown(kEffectDelaySpin, kEffectDelayEdit, 1, 300);
    dialog.Add(kAllowUnit, ControlKind::Static, "sec. before retesting the device.");
    dialog.Add(kRetryLabel, ControlKind::Static, "Number of retries:");
    dialog.AddEdit(kRetryCountEdit, 4);
    dialog.AddUpDown(kRetryCountSpin, kRetryCountEdit, 1, 20);
}

void FillEffectDelay(Dialog& dialog, int32_t delay, int32_t retries) {
    if (dialog.control(kEffectDelayEdit)) dialog.SetUnsigned(kEffectDelayEdit, static_cast<unsigned>(delay));
    if (dialog.control(kRetryCountEdit)) dialog.SetUnsigned(kRetryCountEdit, static_cast<unsigned>(retries));
}

bool TakeEffectDelay(Dialog& dialog, int32_t* delay, int32_t* retries) {
    // The first refusal ends the check, so only one message appears. A valid delay is already
    // written when the retry count is refused; a caller that needs both or neither must pass
    // copies.
    return TakeInRange(dialog, kEffectDelayEdit, 1, 300, "You must enter a valid Effect Delay (1 - 300).", delay) &&
           TakeInRange(dialog, kRetryCountEdit, 1, 20, "You must enter a valid Retry Count (1 - 20).", retries);
}

void AddDialogButtons(Dialog& dialog) {
    dialog.AddButton(qv::ui::IDOK, "OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "Help", {});
}

std::string SystemNameText(const std::string& server) { return server.empty() ? kLocalSystem : server; }

void DialogHelp(Dialog& dialog, uint32_t context) { PageHelp(dialog, context); }

}  // namespace qvm
