// Turning a profile's state change or event into alerts: for each alert of
// the profile, one entry in the status log and one file in the queue of its
// kind. A profile alerts with its own audio and SNMP trap settings (when they
// are on) and with every named e-mail and pager alert profile it lists (read
// afresh from its file for each alert), in the order audio, SNMP, e-mail
// profiles, pager profiles. An up alert (state 1) goes out only for a profile
// whose UpAlarm is on; down alerts always do.
//
// The status-log entry of an alert, fields in order: 1 this computer's name,
// 2 the host, 3 the monitor type, 4 "UP" or "DOWN", 5 the message, 6 the
// action ("audio <wave file>" or "audio Beep", "snmp", "email <address>", or
// "alph_page", "num_page", "web_page" or "pager" with the pager's number or
// "undelivered" outside the pager's hours), 7 the state time "%u %s" (seconds
// and the 24-character local time), 8 the ProfileID, 10 the display state and
// status text. There is no field 9.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace qvm {

class AlertQueue;
struct AlertFacts;
struct MonitorStatus;

// Whether the engine polls a monitor type: every type but SNMP Trap (7) and
// Log File (11), which get their alerts from their own listeners.
bool IsPolledMonitorType(int32_t type);

// Where alerts go: the four queues (a null queue drops its kind's alerts, as
// a queue does while the service does not run) and the status log.
struct AlertTargets {
    AlertQueue* audio = nullptr;
    AlertQueue* email = nullptr;
    AlertQueue* pager = nullptr;
    AlertQueue* snmp = nullptr;
    std::string logPath;
    // The current time for the pager's hours.
    std::function<time_t()> now = [] { return ::time(nullptr); };
};

// The cartridge's queues and status log.
AlertTargets CartridgeAlertTargets();

// Queues the alerts of a record's profile for state 1 (up) or 0 (down) with
// the caller's message; answers 0. The record's event fields must be set
// before the call, and its lock must not be held.
int GenerateAlerts(MonitorStatus* record, int state, const char* message);
int GenerateAlerts(MonitorStatus* record, int state, const char* message, const AlertTargets& targets);

// The alerts of one kind (GenerateAlerts calls them in order).
void GenerateAudioAlert(MonitorStatus& record, const AlertFacts& facts, int state, const char* message,
                        const AlertTargets& targets);
void GenerateSnmpAlert(MonitorStatus& record, const AlertFacts& facts, int state, const char* message,
                       const AlertTargets& targets);
void GenerateEmailAlert(const AlertFacts& facts, int state, const char* message, const std::string& file,
                        const AlertTargets& targets);
void GeneratePagerAlert(const AlertFacts& facts, int state, const char* message, const std::string& file,
                        const AlertTargets& targets);

}  // namespace qvm
