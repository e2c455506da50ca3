// The sample wizard of the dialog model: two pages that use what most
// dialogs of the system use, for trying a presenter (`quorvane ui demo`)
// and for tests.
//
// Page 0 "Name" (dialog 901): the edit 1001 "&Name" (10 characters at most).
// Next with an empty name is refused: the message box "You must enter a
// name." titled "Invalid Sample Data" (warning icon, OK), the focus on 1001,
// and the wizard stays.
// Page 1 "Details" (dialog 902): the number edit 1002 "&Count" (3 digits)
// with the spin 1003 (1 to 100), the list view 1004 of colours with their
// item data (Red 1, Green 2, Blue 3), and the check box 1005 "&Remember".
// Finish needs a colour: without one, "Choose a colour." titled "Invalid
// Sample Data" and the focus on 1004.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qv::ui {

struct SampleChoice {
    std::string name;
    unsigned count = 1;
    intptr_t colour = 0;  // the item data of the chosen colour
    bool remember = false;
};

// Runs the wizard modally through the owner's Ui. Answers 1 when it ended
// with Finish (*choice then holds the values), 0 on Cancel, kDialogFailed
// when it could not be shown or was never ended.
int RunSampleWizard(Window* owner, SampleChoice* choice);

}  // namespace qv::ui
