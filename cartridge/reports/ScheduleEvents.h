// Scheduled reports: the SCHEDULE_EVENT records the host's scheduler and the
// cartridge exchange, their ".AMS" files, and the scheduler's entries
// (enumerate, delete, start).
//
// A ".AMS" file is an INI file with one section [Main], named "ALERT" + the
// first free number from 0 + ".AMS" in the data folder:
//   StartTime (0), RepeatType (2; 0 to 4), RepeatFrequency (1),
//   SaveAsFilename (""), AssociatedProfileFilename (""), Username (""),
//   Password ("", stored enciphered), ReportRange (-1 and any value outside
//   0 to 5 read 0), MemorizedReportFilename ("")
// A profile or memorized report file named without a folder lies in the
// data folder. The bytes of SCHEDULE_EVENT that the cartridge does not use are the
// host's: they are neither read from nor written to the file.
//
// The records handed to the host are heap copies that the cartridge keeps in
// a process-wide list until PSL_DeleteScheduledEvent drops them. Every
// export runs on the host's user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "qvm/Cartridge.h"

namespace qvm {

// Keeps path as ScheduleFile and reads every key (the rest of the record is
// left as it is). 1 when the file exists, else 0 (the defaults are read).
int ScheduleEvent_Read(SCHEDULE_EVENT* record, const char* path);
// Writes every key to path: 1 when all were written.
int ScheduleEvent_Write(const SCHEDULE_EVENT* record, const char* path);
// A free "ALERTn.AMS" in the data folder; with claim the file is made empty
// at once ("" when it cannot be), see FreeAlertFileName.
std::string ScheduleEvent_NewFileName(bool claim = false);
// The "*.AMS" files of the data folder (any case), sorted by name.
std::vector<std::string> ListScheduleFiles();

// The profile record of a schedule's profile file: the host's record of it
// when the host has one, else *own filled from the cartridge's profile;
// null when the cartridge has no such profile.
PROFILE* ProfileRecordOf(const char* profileFile, PROFILE* own);

// Copies record onto the heap into the first empty slot of the list (or a
// new one); the copy's Profile is a record of the cartridge's own. Null when
// memory ran out.
SCHEDULE_EVENT* AddScheduleEvent(const SCHEDULE_EVENT& record);
// The listed copy of an enumerated record: a listed copy that holds the same
// record already, else a new one as AddScheduleEvent makes. Enumerating
// again (a list shown anew) so adds no copy for a file that did not change.
// A listed copy is never changed: whoever holds it reads what it was given.
// Null when memory ran out.
SCHEDULE_EVENT* ListScheduleEvent(const SCHEDULE_EVENT& record);
// Frees a listed record and empties its slot; false when it is not listed.
bool DropScheduleEvent(const SCHEDULE_EVENT* record);
// Whether the record is one of the listed copies.
bool IsListedScheduleEvent(const SCHEDULE_EVENT* record);
// Frees every listed record and the enumeration (the library's detach).
void FreeScheduleEvents();

// QVM_GetData codes 1, 2, 3, 4, 7 and 8 (qvm/Cartridge.h); null pointers
// change nothing.
void GetScheduleData(void* in, void* out, int code);

int FindScheduledEvent(void* window, int next, SCHEDULE_EVENT** out);
int DeleteScheduledEvent(SCHEDULE_EVENT* record);
int StartScheduledEvent(void* window, SCHEDULE_EVENT* record, int mode);

}  // namespace qvm
