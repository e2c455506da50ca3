// The Customize Alert Message dialog (dialog 276): the message template of
// an alert (with its %%TOKEN%% placeholders) in one single-line edit 1287 of
// at most 2047 characters. Line breaks of a template stand in its escaped
// form (backslash sequences) and are shown and typed as such. OK copies the
// text, even an empty one, into the caller's buffer; Cancel leaves it.
#pragma once

#include <cstddef>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kCustomizeAlertMessageDialog = 276;
inline constexpr int kAlertMessageEdit = 1287;
inline constexpr size_t kAlertMessageRoom = 2048;  // the buffer, NUL included

// Sets up the dialog; its parameter is the caller's buffer of
// kAlertMessageRoom bytes, holding a NUL-terminated text.
void CustomizeAlertMessageDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog modally over buffer: IDOK when the buffer was replaced, 0
// when it is unchanged (kDialogFailed when it could not be shown).
int CustomizeAlertMessage(qv::ui::Window* owner, char* buffer);

}  // namespace qvm
