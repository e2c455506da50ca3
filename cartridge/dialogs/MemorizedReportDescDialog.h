// The Memorized Report Description dialog (dialog 14000): the description
// (80 characters) under which a report request is memorized. "&Save" with an
// empty text says "Please enter a description." and stays open.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kMemorizedReportDescDialog = 14000;
inline constexpr int kMemorizedDescription = 14001;

// Sets up the dialog; its parameter is the std::string that holds the
// proposed text on entry and the description on "&Save".
void MemorizedReportDescDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog: 1 with *description the text entered, 0 when cancelled
// (kDialogFailed when it could not be shown).
int AskMemorizedReportDescription(qv::ui::Window* owner, std::string* description);

}  // namespace qvm
