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

// The scheduler's log file: "scheduler.log" in the suite folder
// (QVUI_GetLocalDirectory), written into out (room for 260 characters) and
// answered; the module is not used.
char* QVSCHED_GetScheduleLogFilename(void* module, char* out);
// Adds text as one line of the scheduler's log, after the local time
// ("YYYY-MM-DD HH:MM:SS "); line ends within the text become blanks. The
// append holds an exclusive flock on the file, so lines of several threads
// and processes never mix. Answers 1 when the line was written.
int QVSCHED_WriteSchedulerLogFile(void* module, const char* text, int flags);

// Makes the schedule file of a report asked for on demand: a [Main] section
// at schedulePath naming the memorized report file and the profile file,
// starting now, not repeated (RepeatFrequency 0), its destination and
// login those of the memorized report (SaveAsFilename empty), and the
// caller's flags (32: a report run once, at once) as Flags. The host starts
// it and removes it afterwards. Written through a temporary file; answers 1
// when written, 0 otherwise.
int QVSCHED_CreateOnDemandReportScheduleFile(int cartridge, const char* schedulePath, const char* reportFile,
                                             const char* profileFile, int flags);
