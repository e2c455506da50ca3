/*
 * Reads and writes the schedule files, keeps the schedule records it hands out in a list, and runs
 * or deletes a schedule. FindScheduledEvent takes one file per call, joins it with its profile and
 * lists it; the address it gives stays good until the slot is dropped or the list is freed.
 * StartScheduledEvent lays the record's settings over its memorized report and passes the result
 * to RunGenerateSummary. One mutex guards the list and the state of the enumeration, and it is not
 * held while a record is read or a message shown.
 */
#include "cartridge/reports/ScheduleEvents.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/reports/GenerateSummary.h"
#include "cartridge/reports/MemorizedReport.h"
#include "cartridge/reports/ReportContext.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/ui/Codes.h"

namespace qvm {
namespace {

constexpr const char* kSection = "Main";

// A listed record with the profile record it names when the host has none.
struct ScheduleSlot {
    SCHEDULE_EVENT event;
    // event.Profile may point at this member, so a filled slot must not be copied or moved. The
    // list holds slots by pointer, which keeps both addresses fixed while the vector grows.
    PROFILE profile;
};

struct ScheduleList {
    std::mutex lock;
    std::vector<std::unique_ptr<ScheduleSlot>> slots;  // null: an empty slot
    // The enumeration between PSL_FindScheduledEvent calls.
    std::vector<std::string> files;
    // The index in files of the next file to read.
    size_t position = 0;
    // True from a first call that found files until the call that runs past the last one.
    bool enumerating = false;
};

ScheduleList& TheList() {
    // Made on first use; the language sees to it that this happens once, even when several threads
    // arrive together.
    static ScheduleList list;
    return list;
}

void ReadText(const char* key, char* out, size_t size, const char* path) {
    GetPrivateProfileString(kSection, key, "", out, static_cast<uint32_t>(size), path);
}

// A file named without its folder lies in the data folder.
void InDataFolder(char* path, size_t size) {
    // Empty paths, paths that begin with a slash of either kind and paths with a drive letter stay
    // as they are. path[1] can be read because path[0] is known not to be the end.
    if (!path[0] || path[0] == '/' || path[0] == '\\' || (path[1] == ':')) return;
    const std::string full = GetDataFolder() + qv::fs::ToSlashes(path);
    QVUI_BufCopy(path, full.c_str(), size);
}

}  // namespace

// The profile record of a schedule's profile file: the host's record of it
// when the host has one, else the slot's own.
PROFILE* ProfileRecordOf(const char* profileFile, PROFILE* own) {
    if (PROFILE* host = FindMonitorProfileByFile(profileFile)) return host;
    AlertCartridge* cartridge = TheCartridge();
    auto profile = cartridge ? cartridge->FindProfileByFile(profileFile) : nullptr;
    if (!profile) return nullptr;
    // Bytes that FillHostRecord leaves alone become zero instead of what the caller's buffer held,
    // which matters because SlotHolds compares profile records byte by byte.
    std::memset(own, 0, sizeof *own);
    profile->FillHostRecord(own);
    return own;
}

// The record is filled even when the file is missing and the answer is 0: RepeatType is then 2,
// RepeatFrequency 1, ReportRange 0 and the texts are empty. Profile and Listed are not set here,
// so a caller that needs them clears or sets them itself.
int ScheduleEvent_Read(SCHEDULE_EVENT* record, const char* path) {
    if (!record) return 0;
    if (!path) path = "";
    // Keeps the path as it was given, not the resolved one; DeleteScheduledEvent resolves it
    // again.
    QVUI_BufCopy(record->ScheduleFile, path, sizeof record->ScheduleFile);
    const std::string file = qv::fs::ResolvePath(path);
    const bool exists = !file.empty() && qv::fs::Exists(file);
    const char* p = file.c_str();
    record->StartTime = GetPrivateProfileInt(kSection, "StartTime", 0, p);
    record->RepeatType = GetPrivateProfileInt(kSection, "RepeatType", 2, p);
    record->RepeatFrequency = GetPrivateProfileInt(kSection, "RepeatFrequency", 1, p);
    ReadText("SaveAsFilename", record->SaveAsFilename, sizeof record->SaveAsFilename, p);
    ReadText("AssociatedProfileFilename", record->AssociatedProfileFilename, sizeof record->AssociatedProfileFilename,
             p);
    ReadText("Username", record->Username, sizeof record->Username, p);
    // The password is read only from a file that exists, so one left in the record from before has
    // to go first.
    record->Password[0] = '\0';
    if (exists) QVUI_ReadEncrypt(kSection, "Password", p, record->Password, sizeof record->Password);
    record->ReportRange = GetPrivateProfileInt(kSection, "ReportRange", -1, p);
    // A missing key arrives as -1 and takes the same way as a bad value: 6 or -1 becomes 0, while
    // 0 to 5 are kept.
    if (record->ReportRange < 0 || record->ReportRange > 5) record->ReportRange = 0;
    ReadText("MemorizedReportFilename", record->MemorizedReportFilename, sizeof record->MemorizedReportFilename, p);
    // The names are changed in the record itself, so a record that is read and written again
    // stores the full paths.
    InDataFolder(record->AssociatedProfileFilename, sizeof record->AssociatedProfileFilename);
    InDataFolder(record->MemorizedReportFilename, sizeof record->MemorizedReportFilename);
    return exists ? 1 : 0;
}

// Answers 1 only when each key was written. Every write stands to the left of "&& ok", so the
// later keys are still tried after a failure, and nothing already written is taken back.
int ScheduleEvent_Write(const SCHEDULE_EVENT* record, const char* path) {
    if (!record || !path || !*path) return 0;
    const std::string file = qv::fs::ResolvePath(path);
    const char* p = file.c_str();
    // Reads no further than the field's own size, so a field filled to its last byte without an
    // ending null can still be written.
    auto text = [&](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    bool ok = QVUI_WritePrivateProfileInt(kSection, "StartTime", record->StartTime, p) != 0;
    ok = QVUI_WritePrivateProfileInt(kSection, "RepeatType", record->RepeatType, p) != 0 && ok;
    ok = QVUI_WritePrivateProfileInt(kSection, "RepeatFrequency", record->RepeatFrequency, p) != 0 && ok;
    ok = WritePrivateProfileString(kSection, "SaveAsFilename",
                                   text(record->SaveAsFilename, sizeof record->SaveAsFilename).c_str(), p) != 0 && ok;
    ok = WritePrivateProfileString(kSection, "AssociatedProfileFilename",
                                   text(record->AssociatedProfileFilename, sizeof record->AssociatedProfileFilename).c_str(),
                                   p) != 0 && ok;
    ok = WritePrivateProfileString(kSection, "Username", text(record->Username, sizeof record->Username).c_str(), p) != 0 &&
         ok;
    ok = QVUI_WriteEncrypt(kSection, "Password", p, text(record->Password, sizeof record->Password).c_str()) != 0 && ok;
    ok = QVUI_WritePrivateProfileInt(kSection, "ReportRange", record->ReportRange, p) != 0 && ok;
    ok = WritePrivateProfileString(kSection, "MemorizedReportFilename",
                                   text(record->MemorizedReportFilename, sizeof record->MemorizedReportFilename).c_str(),
                                   p) != 0 && ok;
    return ok ? 1 : 0;
}

std::string ScheduleEvent_NewFileName(bool claim) { return FreeAlertFileName(GetScheduleFolder(), "AMS", claim); }

// Gives full paths, or an empty list when the folder can't be opened.
std::vector<std::string> ListScheduleFiles() {
    std::vector<std::string> files;
    const std::string folder = qv::fs::ResolvePath(GetScheduleFolder());
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch("*.ams", entry->d_name, FNM_CASEFOLD) != 0) continue;
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        files.push_back(path + entry->d_name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the enumeration repeatable. The order is by
    // character: ALERT10.AMS comes before ALERT2.AMS.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// The slot's copy of record. The copy's Profile is the host's own record of
// the profile, or a copy of the one the record names.
void FillSlot(ScheduleSlot& slot, const SCHEDULE_EVENT& record) {
    slot.event = record;
    std::memset(&slot.profile, 0, sizeof slot.profile);
    if (record.Profile) {
        // record.Profile may point at a local of the caller, as in FindScheduledEvent, so the
        // content is copied and the pointer replaced below.
        slot.profile = *record.Profile;
        slot.event.Profile = FindMonitorProfileByFile(record.AssociatedProfileFilename);
        if (!slot.event.Profile) slot.event.Profile = &slot.profile;
    }
}

// The caller holds list.lock. The first slot emptied by DropScheduleEvent is used again before the
// vector grows. Null means that no slot could be allocated.
SCHEDULE_EVENT* AddToList(ScheduleList& list, const SCHEDULE_EVENT& record) {
    auto slot = std::unique_ptr<ScheduleSlot>(new (std::nothrow) ScheduleSlot);
    if (!slot) return nullptr;
    FillSlot(*slot, record);
    // Taken before the moves below, which pass on the ownership but leave the slot where it is.
    SCHEDULE_EVENT* added = &slot->event;
    auto empty = std::find(list.slots.begin(), list.slots.end(), nullptr);
    if (empty != list.slots.end())
        *empty = std::move(slot);
    else
        list.slots.push_back(std::move(slot));
    return added;
}

}  // namespace

// Adds without looking for an equal record, so adding the same one twice gives two slots;
// ListScheduleEvent is the one that looks first.
SCHEDULE_EVENT* AddScheduleEvent(const SCHEDULE_EVENT& record) {
    ScheduleList& list = TheList();
    std::lock_guard<std::mutex> lock(list.lock);
    return AddToList(list, record);
}

namespace {

// Whether the slot holds what FillSlot would make of record.
bool SlotHolds(const ScheduleSlot& slot, const SCHEDULE_EVENT& record) {
    // Works on copies so that both Profile pointers can be blanked: they may differ although the
    // records mean the same profile. All other bytes have to agree.
    SCHEDULE_EVENT held = slot.event;
    SCHEDULE_EVENT wanted = record;
    held.Profile = wanted.Profile = nullptr;
    if (std::memcmp(&held, &wanted, sizeof held) != 0) return false;
    if (!record.Profile) return !slot.event.Profile;
    // When the host has come to know the profile since the slot was filled, a slot that points at
    // its own copy no longer matches, and the caller lists a new one.
    if (PROFILE* host = FindMonitorProfileByFile(record.AssociatedProfileFilename)) return slot.event.Profile == host;
    return slot.event.Profile == &slot.profile && std::memcmp(&slot.profile, record.Profile, sizeof slot.profile) == 0;
}

}  // namespace

// Searching and adding happen under one lock, so two threads that list the same record get the
// same slot. Enumerating an unchanged schedule again can therefore give the address handed out
// before.
SCHEDULE_EVENT* ListScheduleEvent(const SCHEDULE_EVENT& record) {
    ScheduleList& list = TheList();
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto& slot : list.slots) {
        if (slot && SlotHolds(*slot, record)) return &slot->event;
    }
    return AddToList(list, record);
}

// Searches by address, so an equal record held elsewhere is not found and gives false. After true
// the record is gone and its pointer must not be used. The slot stays in the vector, empty, for
// AddToList to fill.
bool DropScheduleEvent(const SCHEDULE_EVENT* record) {
    ScheduleList& list = TheList();
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto& slot : list.slots) {
        if (slot && &slot->event == record) {
            slot.reset();
            return true;
        }
    }
    return false;
}

// Compares addresses without reading through record, so it can be asked about a pointer whose slot
// was already dropped.
bool IsListedScheduleEvent(const SCHEDULE_EVENT* record) {
    ScheduleList& list = TheList();
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto& slot : list.slots)
        if (slot && &slot->event == record) return true;
    return false;
}

// Ends a running enumeration as well, so a following "next" call answers 5. Every address handed
// out from the list is invalid afterwards.
void FreeScheduleEvents() {
    ScheduleList& list = TheList();
    std::lock_guard<std::mutex> lock(list.lock);
    list.slots.clear();
    list.files.clear();
    list.position = 0;
    list.enumerating = false;
}

// The types behind in and out depend on code. Codes 1 and 2 take a record and give a text, 3 takes
// a path and fills a record, 4 writes a record to a path, 7 takes a path and fills
// MEMORIZED_REPORT_FIELDS, and 8 gives a file name. Other codes do nothing. No buffer size is
// passed, so out has to be as large as the field copied into it.
void GetScheduleData(void* in, void* out, int code) {
    // Handled before the null check because this code needs no input.
    if (code == 8) {
        if (out) QVUI_BufCopy(static_cast<char*>(out), ScheduleEvent_NewFileName().c_str(), QVUI_MAX_PATH);
        return;
    }
    if (!in || !out) return;
    switch (code) {
        case 1: {
            const auto* record = static_cast<const SCHEDULE_EVENT*>(in);
            MemorizedReport report;
            MemorizedReport::Read(&report, record->MemorizedReportFilename);
            QVUI_BufCopy(static_cast<char*>(out), report.Description, sizeof report.Description);
            // Only the description is wanted here, so the password read along with it is wiped
            // from the stack.
            std::memset(report.SaveToPassword, 0, sizeof report.SaveToPassword);
            break;
        }
        case 2: {
            const auto* record = static_cast<const SCHEDULE_EVENT*>(in);
            QVUI_BufCopy(static_cast<char*>(out), record->SaveAsFilename, sizeof record->SaveAsFilename);
            break;
        }
        case 3:
            // The answer of the read is not passed on; for a missing file the caller gets the
            // defaults.
            ScheduleEvent_Read(static_cast<SCHEDULE_EVENT*>(out), static_cast<const char*>(in));
            break;
        case 4:
            ScheduleEvent_Write(static_cast<const SCHEDULE_EVENT*>(in), static_cast<const char*>(out));
            break;
        case 7: {
            MemorizedReport report;
            MemorizedReport::Read(&report, static_cast<const char*>(in));
            auto* fields = static_cast<MEMORIZED_REPORT_FIELDS*>(out);
            QVUI_BufCopy(fields->Description, report.Description, sizeof fields->Description);
            QVUI_BufCopy(fields->UserName, report.SaveToUserName, sizeof fields->UserName);
            QVUI_BufCopy(fields->Password, report.SaveToPassword, sizeof fields->Password);
            QVUI_BufCopy(fields->SaveAs, report.SaveReportAs, sizeof fields->SaveAs);
            fields->Reserved = 0;
            std::memset(report.SaveToPassword, 0, sizeof report.SaveToPassword);
            break;
        }
        default:
            break;
    }
}

// Answers 1 with a record, 5 at the end, and 3 when there are no files, the file's profile is
// unknown or no slot could be made. A next of 0 lists the folder afresh and other values go on
// from there: with two good files the calls 0, 1, 1 answer 1, 1, 5.
int FindScheduledEvent(void*, int next, SCHEDULE_EVENT** out) {
    if (out) *out = nullptr;
    ScheduleList& list = TheList();
    std::string path;
    {
        // The block gives the lock back before the file is read. ListScheduleEvent takes the same
        // mutex, which a thread can't lock twice, and a message box may stay open for long.
        std::lock_guard<std::mutex> lock(list.lock);
        // A "next" call without an enumeration running is its end.
        if (next != 0 && !list.enumerating) return 5;
        if (next == 0) {
            list.files = ListScheduleFiles();
            list.position = 0;
            list.enumerating = !list.files.empty();
            if (!list.enumerating) return 3;
        }
        if (list.position >= list.files.size()) {
            list.files.clear();
            list.position = 0;
            list.enumerating = false;
            return 5;
        }
        // Moves on before the file is read, so after a 3 for a file without a profile a "next"
        // call continues with the following file.
        path = list.files[list.position++];
    }
    SCHEDULE_EVENT record;
    // Clears the padding and unset fields too, because SlotHolds compares whole records and stray
    // bytes would make an unchanged schedule look new.
    std::memset(&record, 0, sizeof record);
    ScheduleEvent_Read(&record, path.c_str());
    // Lives only for this call; when record.Profile points here, listing the record copies the
    // content into the slot.
    PROFILE own;
    record.Profile = ProfileRecordOf(record.AssociatedProfileFilename, &own);
    if (!record.Profile) {
        std::string text = "The schedule data file\r\n" + path +
                           "\r\nhas no associated Alert profile.\r\nPlease delete the schedule data file and restart "
                           "the schedule dialog.";
        ReportMessageBox(text, "Alert Cartridge", qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return 3;
    }
    // Set before listing, so the slot's copy carries it and a later enumeration of the same file
    // compares equal.
    record.Listed = 1;
    SCHEDULE_EVENT* added = ListScheduleEvent(record);
    if (!added) {
        ReportMessageBox("Couldn't create a dynamic schedule event.", "Alert Cartridge",
                         qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return 3;
    }
    if (out) *out = added;
    return 1;
}

// Only a null record gives 3. A file that is already gone or a record that isn't in the list still
// counts as deleted.
int DeleteScheduledEvent(SCHEDULE_EVENT* record) {
    if (!record) return 3;
    const std::string file(record->ScheduleFile, strnlen(record->ScheduleFile, sizeof record->ScheduleFile));
    if (!file.empty()) {
        const std::string resolved = qv::fs::ResolvePath(file);
        if (qv::fs::Exists(resolved)) std::remove(resolved.c_str());
    }
    // Comes last because it frees a listed record, and the file name above is read from that
    // record.
    DropScheduleEvent(record);
    return 1;
}

// The memorized report is the base, and mode decides what the record replaces in it: 0 the target,
// the login and the range, 3 the target alone, other values nothing. Answers 3 without a record or
// profile or when the summary returns 0, else 1.
int StartScheduledEvent(void* window, SCHEDULE_EVENT* record, int mode) {
    if (!record || !record->Profile) return 3;
    MemorizedReport report;
    MemorizedReport::Read(&report, record->MemorizedReportFilename);
    QVSCHED_WriteSchedulerLogFile(nullptr, report.Description, 0);
    const std::string saveAs(record->SaveAsFilename, strnlen(record->SaveAsFilename, sizeof record->SaveAsFilename));
    if (mode == 0 || mode == 3) {
        // An empty name in the record leaves the memorized report's own target in place.
        if (!saveAs.empty()) QVUI_BufCopy(report.SaveReportAs, saveAs.c_str(), 261);
    }
    if (mode == 0) {
        QVUI_BufCopy(report.SaveToUserName, record->Username, sizeof report.SaveToUserName);
        QVUI_BufCopy(report.SaveToPassword, record->Password, sizeof report.SaveToPassword);
        // Checked again because a record need not have come through ScheduleEvent_Read.
        report.TimeRange = record->ReportRange < 0 || record->ReportRange > 5 ? 0 : record->ReportRange;
    }
    // Worked out after the target may have been replaced, so that the type belongs to the final
    // name.
    report.URLType = GetReportUrlType(report.SaveReportAs);
    ReportContext context;
    std::memset(&context, 0, sizeof context);
    // ShowReportMessage writes a log line only when it is given a log name that isn't empty, so
    // the context has to carry one.
    QVSCHED_GetScheduleLogFilename(nullptr, context.SchedulerLog);
    context.Profile = record->Profile;
    // The context only borrows this local, which has to last until RunGenerateSummary returns.
    context.Report = &report;
    context.LogToScheduler = 1;
    context.RunMode = mode;
    const int result = RunGenerateSummary(window, &context);
    // The login leaves no copy behind.
    std::memset(report.SaveToPassword, 0, sizeof report.SaveToPassword);
    return result == 0 ? 3 : 1;
}

}  // namespace qvm
