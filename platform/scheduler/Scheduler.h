// The suite's scheduler library as the cartridge uses it. The scheduler's
// events of a cartridge's profile are the schedule files ("*.ams", INI files
// with a [Main] section) beside the profile in its data folder whose
// AssociatedProfileFilename names the profile.
#pragma once

// Deletes the scheduled events of the profile file of a cartridge: every
// schedule file of the profile's folder whose [Main] AssociatedProfileFilename
// names the same file (case and '\' or '/' aside). Runs under the folder's
// INI write lock. Answers the number of schedule files deleted.
int QVSCHED_DeleteScheduledEventsGivenProfile(int cartridge, const char* profileFile);
