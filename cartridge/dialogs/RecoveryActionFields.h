// What the three configure dialogs of recovery actions share: the "Allow
// ... sec." delay (edit 1208, spin 1232, 1..300) and "Number of retries:"
// (edit 1209, spin 1231, 1..20) of the long forms, the "System Name:" line
// ("Local System" for this computer), and the dialogs' buttons.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kEffectDelayEdit = 1208;
inline constexpr int kEffectDelaySpin = 1232;
inline constexpr int kRetryCountEdit = 1209;
inline constexpr int kRetryCountSpin = 1231;
inline constexpr int kSystemNameText = 1027;
inline constexpr int kSelectSystemButton = 1197;
inline constexpr const char* kLocalSystem = "Local System";

// Adds the delay and retry rows.
void AddEffectDelayControls(qv::ui::Dialog& dialog);
// Shows the values in the rows the dialog has.
void FillEffectDelay(qv::ui::Dialog& dialog, int32_t delay, int32_t retries);
// Reads the rows the dialog has into delay and retries; a value out of its
// range is refused with its message ("Invalid Data") and the focus on it.
bool TakeEffectDelay(qv::ui::Dialog& dialog, int32_t* delay, int32_t* retries);
// OK, Cancel and Help.
void AddDialogButtons(qv::ui::Dialog& dialog);
// The text of the system line: the name, or "Local System" when empty.
std::string SystemNameText(const std::string& server);
// Help on the cartridge's help file.
void DialogHelp(qv::ui::Dialog& dialog, uint32_t context);

}  // namespace qvm
