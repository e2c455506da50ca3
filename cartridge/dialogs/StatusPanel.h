// The status panel: a small modeless window (dialog 15000) that shows the
// profile selected in the host's list: its description (1054), its status
// (15005) and the time of its next poll (15006). The host updates it with
// QVM_UpdatePanel; while a worker changes the shown profile's status, the
// panel follows on the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"
#include "qvm/Cartridge.h"

namespace qvm {

inline constexpr int kStatusPanelDialog = 15000;
inline constexpr uint32_t kShowPanelProfile = 9026;  // lParam: the PROFILE, or null
inline constexpr int kPanelDescription = 1054;
inline constexpr int kPanelStatus = 15005;
inline constexpr int kPanelNextPoll = 15006;

// Makes the panel when there is none (owned by parent, or the library's own
// window), shows the record's profile (a null record keeps what it shows),
// and hides it for mode 2 (the panel goes; the next update makes it again).
// 3 when the panel cannot be made, else 1.
uint32_t UpdatePanel(qv::ui::Window* parent, PROFILE* record, unsigned long mode);
// The panel, or null.
qv::ui::Dialog* TheStatusPanel();
// Closes the panel (at shutdown).
void DestroyStatusPanel();

// "HH:MM:SS" of a time in local time.
std::string PanelTimeOfDay(int32_t time);

}  // namespace qvm
