// The facts an alert carries into its texts, and the expansion of the
// "%%NAME%%" tokens of a message template or of a recovery command line.
//
// AlertTokenList holds twelve "NAME:value" entries built from a profile's
// run-time record: PROFILE_DESC, HOST_NAME, MONITOR_DEVICE, MONITOR_TYPE,
// PORT, MONITOR_STATE, MONITOR_STATE_TIME, MONITOR_EVENT, MONITOR_EVENT_TIME,
// MONITOR_EVENT_MESSAGE, RECOVERY_STAGE, RECOVERY_ATTEMPT (the recovery
// counters as they stand: the first stage is 0). Only the first ":" of an
// entry separates the name from the value.
//
// ExpandAlertTokens never fails on a template: an unknown token expands to
// nothing, an unclosed one drops the rest of the template, a single "%" stays,
// and the backslash escapes "\n" "\r" "\t" give LF, CR and TAB (any other
// escaped character stands for itself; a trailing backslash is kept). Values
// are not expanded again.
//
// ExpandRecoveryCommand knows six tokens (the recovery counters counted from
// 1), copies backslashes as they stand and unknown or unclosed tokens upper-
// cased with their "%" characters, and never writes past the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvm {

class MonitorProfile;
struct MonitorStatus;

// What an alert needs to know of its profile, copied from the run-time record
// and the profile in one go (the record is locked while it is copied).
struct AlertFacts {
    std::string ProfileDesc;
    std::string Host;
    std::string TypeName;
    int32_t Port = 0;
    bool Up = false;
    uint32_t StateTime = 0;
    uint32_t EventTime = 0;
    std::string EventName;
    std::string EventMessage;
    std::string StatusText;
    int32_t DisplayState = 0;
    uint32_t ProfileID = 0;
    int32_t RecoveryStage = 0;
    int32_t RecoveryAttempt = 0;
};

// The facts of a record for an alert of state (1 up, 0 down). The engine
// switches the record's own state only after the alert went out, so the
// alert's state is what the MONITOR_STATE token shows.
AlertFacts TakeAlertFacts(const MonitorStatus& record, int state);

// The local time as 24 characters, "Wed Jan 02 02:03:55 1980" (English names,
// two-digit day, C locale whatever the process's locale is).
std::string AlertTimeText(uint32_t secondsSince1970);

class AlertTokenList {
public:
    explicit AlertTokenList(const AlertFacts& facts);
    // The list of a record, its state taken from the record (1: up).
    explicit AlertTokenList(const MonitorStatus& record);

    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

// The value of the first entry whose name equals name exactly (case
// included); null when there is none. Points into the list.
const char* FindAlertToken(const AlertTokenList& list, std::string_view name);

// The template with its tokens and escapes replaced.
std::string ExpandAlertTokens(std::string_view templateText, const AlertTokenList& list);

// Writes the expanded command line into out (size bytes, terminated); 0.
int ExpandRecoveryCommand(const MonitorProfile& profile, const char* templateText, char* out, size_t size);

}  // namespace qvm
