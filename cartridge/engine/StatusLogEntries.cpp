/*
 * Builds status-log entries from a monitor record and appends them to the cartridge's log. A
 * builder starts an entry, adds fields in the order they are stored and returns it; Write then
 * hands the field array to the status-log library. The builders read the record without locking
 * it, so a caller that shares the record must hold its Lock, as the two writers at the end do
 * while they build and write. Without an attached cartridge those writers do nothing.
 */
#include "cartridge/engine/StatusLogEntries.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"

namespace qvm {
namespace {

// One byte of the zeroed buffer is kept back, so the name stays terminated even when the system
// cuts it. A failure gives an empty name and the entry is still written.
std::string ComputerName() {
    char host[257] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

std::string UserName() {
    const char* user = std::getenv("USERNAME");
    // A USERNAME that is set but empty counts as missing, so USER is tried.
    if (!user || !*user) user = std::getenv("USER");
    return user ? user : "";
}

// Fields 1 to 4 of a profile's entry.
StatusEntry ProfileEntry(const MonitorStatus& record, const char* kind) {
    StatusEntry entry;
    entry.Add(kFieldComputer, ComputerName());
    entry.Add(kFieldHost, record.Host);
    // A record without a profile still gives a full entry: type "UNKNOWN" here and ProfileID "0"
    // from ProfileId.
    entry.Add(kFieldType, record.Profile ? record.Profile->GetSettings()->GetTypeName() : "UNKNOWN");
    entry.Add(kFieldKind, kind);
    return entry;
}

std::string ProfileId(const MonitorStatus& record) {
    return record.Profile ? std::to_string(record.Profile->ProfileID) : "0";
}

std::string DisplayText(const MonitorStatus& record) {
    // The cast keeps the number unsigned in the log: a state of -1 would read 4294967295.
    return std::to_string(static_cast<uint32_t>(record.DisplayState)) + " " + record.StatusText;
}

}  // namespace

StatusEntry& StatusEntry::Add(int32_t id, std::string_view text) {
    // Zeroed first, so the text is terminated after the copy: at most one byte less than the array
    // is filled, and 400 characters keep their first 259.
    LogStatusField field{};
    field.id = id;
    size_t length = std::min(text.size(), sizeof field.text - 1);
    std::memcpy(field.text, text.data(), length);
    fields_.push_back(field);
    return *this;
}

bool StatusEntry::Write(const std::string& logPath) const {
    // Only a return of 1 counts as written.
    return QVLS_WriteEntryIntoLogStatusFile(0, fields_.data(), static_cast<int>(fields_.size()), 0, logPath.c_str(),
                                            0) == 1;
}

StatusEntry HelloEntry() {
    StatusEntry entry;
    entry.Add(kFieldComputer, ComputerName()).Add(kFieldKind, "HELLO").Add(kFieldUser, UserName());
    return entry;
}

StatusEntry GoodbyeEntry() {
    StatusEntry entry;
    entry.Add(kFieldComputer, ComputerName()).Add(kFieldKind, "GOODBYE").Add(kFieldUser, UserName());
    return entry;
}

StatusEntry InitEntry(const MonitorStatus& record, const char* stateWord) {
    StatusEntry entry = ProfileEntry(record, "INIT");
    entry.Add(kFieldState, stateWord).Add(kFieldDetail, "PROFILE").Add(kFieldProfileId, ProfileId(record));
    entry.Add(kFieldDisplay, DisplayText(record));
    return entry;
}

StatusEntry InitLogFileEntry(const MonitorStatus& record, uint32_t previousProfileId) {
    StatusEntry entry = ProfileEntry(record, "INIT");
    // State decides the word, not DisplayState: 1 is UP and any other value DOWN. DisplayState
    // goes into the display field and may differ.
    entry.Add(kFieldState, record.State == 1 ? "UP" : "DOWN").Add(kFieldDetail, "LOGFILE");
    entry.Add(kFieldPreviousId, std::to_string(previousProfileId)).Add(kFieldProfileId, ProfileId(record));
    entry.Add(kFieldUser, UserName()).Add(kFieldDisplay, DisplayText(record));
    return entry;
}

StatusEntry StatusChangeEntry(const MonitorStatus& record, const char* stateWord, const char* result) {
    StatusEntry entry = ProfileEntry(record, "STATUS");
    entry.Add(kFieldState, stateWord).Add(kFieldDetail, record.StatusText).Add(kFieldProfileId, ProfileId(record));
    // A null result is stored as an empty field, so the entry keeps its nine fields; RecoveryEntry
    // leaves the field out instead.
    entry.Add(kFieldDisplay, DisplayText(record)).Add(kFieldResult, result ? result : "");
    return entry;
}

StatusEntry StatusDisabledEntry(const MonitorStatus& record, const char* result) {
    // No detail field is added: the status text is found only in the display field.
    StatusEntry entry = ProfileEntry(record, "STATUS");
    entry.Add(kFieldState, "DISABLED").Add(kFieldProfileId, ProfileId(record));
    entry.Add(kFieldDisplay, DisplayText(record)).Add(kFieldResult, result ? result : "");
    return entry;
}

StatusEntry RecoveryEntry(const MonitorStatus& record, const std::string& action, const char* result) {
    StatusEntry entry = ProfileEntry(record, "RECOVERY");
    entry.Add(kFieldDetail, action).Add(kFieldProfileId, ProfileId(record)).Add(kFieldDisplay, DisplayText(record));
    // The field's absence is what marks a reboot for a reader, so an empty result must not be
    // passed as null.
    if (result) entry.Add(kFieldRecovery, result);
    return entry;
}

StatusEntry AlertErrorEntry(const char* alertType, const std::string& profileName, const std::string& text) {
    // Built without ProfileEntry, as there is no record to read: the entry has fields 1, 4, 5, 6
    // and 11, without host, type or ProfileID.
    StatusEntry entry;
    entry.Add(kFieldComputer, ComputerName()).Add(kFieldKind, "ERROR").Add(kFieldState, alertType);
    entry.Add(kFieldDetail, profileName).Add(kFieldResult, text);
    return entry;
}

std::string StatusLogPath() {
    AlertCartridge* cartridge = TheCartridge();
    // No separator is added, so the folder has to end with one. Without a cartridge the path is
    // empty.
    return cartridge ? cartridge->GetCartridgeFolder() + "qvm_alrt.log" : std::string();
}

void WriteStartupEntries() {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return;
    const std::string path = StatusLogPath();
    HelloEntry().Write(path);
    // Works on a snapshot, and locks one record at a time, so a record's Lock is held only while
    // its own entry is written. A failed write does not stop the rest.
    for (const auto& record : cartridge->StatusList.Snapshot()) {
        std::lock_guard<std::mutex> fields(record->Lock);
        InitLogFileEntry(*record, 0).Write(path);
    }
}

void WriteProfileInitEntry(MonitorProfile* profile, uint32_t previousProfileId) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge || !profile) return;
    // The shared pointer keeps the record alive during the write, even if it leaves the list
    // meanwhile.
    std::shared_ptr<MonitorStatus> record = cartridge->StatusList.Find(profile);
    if (!record) return;
    std::lock_guard<std::mutex> fields(record->Lock);
    InitLogFileEntry(*record, previousProfileId).Write(StatusLogPath());
}

}  // namespace qvm
