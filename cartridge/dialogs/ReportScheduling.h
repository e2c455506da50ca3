// The scheduler's entries that open the report dialogs: an on-demand report
// composed in the Create Report dialog and handed to the scheduler as a
// one-off schedule file, and a schedule edited in the Schedule Report
// dialog. Both answer 1 for success and 3 for failure or cancel.
#pragma once

#include "qvm/Cartridge.h"

namespace qvm {

// Opens the Create Report dialog for the profile (all three pages, "&Start
// ..."); the request is written to a new "ALERTn.AMR" of the cartridge
// folder and the scheduler is asked for a one-off schedule ("ALERTn.AMS" of
// the data folder) of it.
int GenerateReport(void* window, PROFILE* profile);

// Runs the Schedule Report dialog on the record (none: a new schedule file),
// reads the record back from its file with its monitor profile and hands it
// out; a new record is one of the cartridge's listed copies.
int EditScheduledEvent(void* window, SCHEDULE_EVENT* record, SCHEDULE_EVENT** out);

// The text of the cartridge's profile help (string 19).
const char* ProfileHelpText();

}  // namespace qvm
