// The entries the monitor engine writes into the status log
// "qvm_alrt/qvm_alrt.log" (through the status-log library): the run's HELLO
// and GOODBYE, a profile's first result or disabling (INIT), every change of
// a probe result or of the disabled condition (STATUS) and every recovery
// action (RECOVERY). The reports read them back by field id, so the ids,
// kinds, texts and field lists are a stored format:
//
//   id  content
//    1  this computer's host name
//    2  the monitored host (the record's Host)
//    3  the monitor type name
//    4  the kind: HELLO, GOODBYE, INIT, STATUS, RECOVERY
//    5  the state word: UP, DOWN, DISABLED
//    6  the detail: PROFILE, LOGFILE, the status text, or the recovery action
//    7  INIT LOGFILE: the profile's previous ProfileID
//    8  the profile's ProfileID
//    9  the user name of the run (USERNAME, else USER)
//   10  "%u %s": the record's display state and status text when written
//   11  the probe result text (a digit, a blank, a message)
//   12  the result text of a recovery action
//
//   HELLO, GOODBYE                 1 4 9
//   INIT UP|DOWN|DISABLED PROFILE  1 2 3 4 5 6 8 10
//   INIT UP|DOWN LOGFILE           1 2 3 4 5 6 7 8 9 10
//   STATUS UP|DOWN                 1 2 3 4 5 6 8 10 11
//   STATUS DISABLED                1 2 3 4 5 8 10 11
//   RECOVERY (service, program)    1 2 3 4 6 8 10 12
//   RECOVERY (reboot)              1 2 3 4 6 8 10
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/statuslog/StatusLog.h"

namespace qvm {

class MonitorProfile;
struct MonitorStatus;

using LogStatusField = QVLS_Field;

enum LogFieldId : int32_t {
    kFieldComputer = 1,
    kFieldHost = 2,
    kFieldType = 3,
    kFieldKind = 4,
    kFieldState = 5,
    kFieldDetail = 6,
    kFieldPreviousId = 7,
    kFieldProfileId = 8,
    kFieldUser = 9,
    kFieldDisplay = 10,
    kFieldResult = 11,
    kFieldRecovery = 12,
};

// One entry: its fields in the order written.
class StatusEntry {
public:
    // Adds a field; a text longer than 259 characters is cut.
    StatusEntry& Add(int32_t id, std::string_view text);
    const std::vector<LogStatusField>& fields() const { return fields_; }
    // Appends the entry to the log; false when it could not be written.
    bool Write(const std::string& logPath) const;

private:
    std::vector<LogStatusField> fields_;
};

StatusEntry HelloEntry();
StatusEntry GoodbyeEntry();
// The record's texts are taken as they stand when the entry is made.
StatusEntry InitEntry(const MonitorStatus& record, const char* stateWord);
StatusEntry InitLogFileEntry(const MonitorStatus& record, uint32_t previousProfileId);
StatusEntry StatusChangeEntry(const MonitorStatus& record, const char* stateWord, const char* result);
StatusEntry StatusDisabledEntry(const MonitorStatus& record, const char* result);
// result null: a reboot, which has no result field.
StatusEntry RecoveryEntry(const MonitorStatus& record, const std::string& action, const char* result);
// An alert given up, as an Alert Errors row reads: kind "ERROR", the alert
// type ("EMAIL", "PAGER", "SNMP") as the state, the profile name as the
// detail and the text as the result.
StatusEntry AlertErrorEntry(const char* alertType, const std::string& profileName, const std::string& text);

// The cartridge's status log: "qvm_alrt/qvm_alrt.log" of the suite folder.
std::string StatusLogPath();
// A HELLO entry, then the INIT LOGFILE entry of every record in list order
// (previous ProfileID 0).
void WriteStartupEntries();
// The INIT LOGFILE entry of the profile's record, linking the profile's new
// ProfileID to the previous one; nothing when the profile has no record.
void WriteProfileInitEntry(MonitorProfile* profile, uint32_t previousProfileId);

}  // namespace qvm
