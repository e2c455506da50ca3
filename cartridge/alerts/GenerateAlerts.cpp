/*
 * Turns a state change of a monitored record into status-log entries and queued alerts.
 * GenerateAlerts copies the switches, the lists and the facts out of the profile under ListsLock,
 * releases the lock and then calls one function per alert kind. Each of these builds its own
 * alert, writes the log entry and only then queues the alert, so an alert that finds no queue
 * still leaves its entry. The audio and SNMP functions take the lock again to copy their settings
 * from the profile, while the e-mail and pager functions read theirs from a named file.
 */
#include "cartridge/alerts/GenerateAlerts.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AlertTokens.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

std::string ComputerName() {
    // The array is zeroed and one byte longer than the size passed on, so a cut name is still
    // terminated. If the call fails, the entry is written with an empty name.
    char host[257] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

// An alert entry has the state time where other entries have a previous
// ProfileID.
constexpr int32_t kFieldStateTime = 7;

// The entry's texts are cut before a line end where the reports expect one
// line.
std::string FirstLine(std::string text) {
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
    return text;
}

// Only state 1 is logged as "UP"; any other value reads "DOWN". A null message becomes an empty
// field. The last field joins number and text: a DisplayState of 1 with the text "Down /
// Verifying" gives "1 Down / Verifying".
void WriteAlertEntry(const AlertFacts& facts, int state, const char* message, const std::string& action,
                     const AlertTargets& targets) {
    StatusEntry entry;
    entry.Add(kFieldComputer, ComputerName())
        .Add(kFieldHost, facts.Host)
        .Add(kFieldType, facts.TypeName)
        .Add(kFieldKind, state == 1 ? "UP" : "DOWN")
        .Add(kFieldState, message ? message : "")
        .Add(kFieldDetail, action)
        .Add(kFieldStateTime, FirstLine(std::to_string(facts.StateTime) + " " + AlertTimeText(facts.StateTime)))
        .Add(kFieldProfileId, std::to_string(facts.ProfileID))
        .Add(kFieldDisplay, std::to_string(static_cast<uint32_t>(facts.DisplayState)) + " " + facts.StatusText);
    // A log that cannot be written does not stop the alert.
    if (!targets.logPath.empty() && !entry.Write(targets.logPath))
        qvTrace("qvm_alrt: cannot write an alert entry to %s", targets.logPath.c_str());
}

const char* PagerWord(const PagerAlert& pager) {
    if (pager.IsAlphaNumeric()) return "alph_page";
    if (pager.IsNumeric()) return "num_page";
    if (pager.IsWebDelivery()) return "web_page";
    return "pager";
}

}  // namespace

bool IsPolledMonitorType(int32_t type) { return type != kSnmpTrap && type != kLogFile; }

AlertTargets CartridgeAlertTargets() {
    // Without a cartridge the defaults remain, null queues and an empty log path, and alerts are
    // then neither logged nor queued.
    AlertTargets targets;
    if (AlertCartridge* cartridge = TheCartridge()) {
        targets.audio = cartridge->GetAudioQueue();
        targets.email = cartridge->GetEmailQueue();
        targets.pager = cartridge->GetPagerQueue();
        targets.snmp = cartridge->GetSnmpQueue();
        targets.logPath = StatusLogPath();
    }
    return targets;
}

int GenerateAlerts(MonitorStatus* record, int state, const char* message) {
    return GenerateAlerts(record, state, message, CartridgeAlertTargets());
}

int GenerateAlerts(MonitorStatus* record, int state, const char* message, const AlertTargets& targets) {
    if (!record || !record->Profile) return 0;
    MonitorProfile& profile = *record->Profile;
    // These starting values decide for a profile that lacks a part: without settings up alerts
    // still go out, and without an alert configuration audio and SNMP stay off.
    bool upAlarm = true, audio = false, snmp = false;
    TextList emails, pagers;
    AlertFacts facts;
    {
        // The host edits profiles under the lists' lock.
        AlertCartridge* cartridge = TheCartridge();
        // Starts out empty because the mutex belongs to the cartridge; with no cartridge there is
        // nothing to lock.
        std::shared_lock<std::shared_mutex> lists;
        if (cartridge) lists = std::shared_lock<std::shared_mutex>(cartridge->ListsLock);
        if (const MonitorSettings* settings = profile.GetSettings()) upAlarm = settings->GetUpAlarm();
        if (const AlertConfig* config = profile.GetAlertConfig()) {
            audio = config->IsAudioEnabled();
            snmp = config->IsSnmpEnabled();
        }
        // Copied so that the loops below can run after the lock is released, when the host may
        // change the lists.
        emails = profile.AlertEmailList;
        pagers = profile.AlertPagerList;
        // Leaves before anything is logged or queued, so a suppressed up alert has no trace in the
        // log either.
        if (state == 1 && !upAlarm) return 0;
        // Taken once for the whole call, so that all alerts of this change report the same state
        // and time.
        facts = TakeAlertFacts(*record, state);
    }
    // The lock must be released by now: the audio and SNMP functions lock ListsLock again, and a
    // thread must not lock a std::shared_mutex that it already holds.
    if (audio) GenerateAudioAlert(*record, facts, state, message, targets);
    if (snmp) GenerateSnmpAlert(*record, facts, state, message, targets);
    for (const std::string& file : emails) GenerateEmailAlert(facts, state, message, file, targets);
    for (const std::string& file : pagers) GeneratePagerAlert(facts, state, message, file, targets);
    return 0;
}

void GenerateAudioAlert(MonitorStatus& record, const AlertFacts& facts, int state, const char* message,
                        const AlertTargets& targets) {
    std::unique_ptr<AudioAlert> alert;
    {
        AlertCartridge* cartridge = TheCartridge();
        std::shared_lock<std::shared_mutex> lists;
        if (cartridge) lists = std::shared_lock<std::shared_mutex>(cartridge->ListsLock);
        // The profile may have changed since GenerateAlerts released the lock, so its
        // configuration is looked up again. If the audio settings are gone by now, the alert is
        // dropped without an entry.
        const AlertConfig* config = record.Profile ? record.Profile->GetAlertConfig() : nullptr;
        if (!config || !config->GetAudioAlert()) return;
        // A copy outlives the lock and can take the profile name below without changing the
        // profile's own settings.
        alert = std::make_unique<AudioAlert>(*config->GetAudioAlert());
    }
    // A play mode of 0 is logged as "audio Beep", any other as "audio " and the file name.
    WriteAlertEntry(facts, state, message,
                    std::string("audio ") + (alert->GetPlayMode() != 0 ? alert->GetFile() : std::string("Beep")),
                    targets);
    alert->SetProfileName(facts.ProfileDesc.c_str());
    if (targets.audio) targets.audio->Enqueue(*alert);
}

void GenerateSnmpAlert(MonitorStatus& record, const AlertFacts& facts, int state, const char* message,
                       const AlertTargets& targets) {
    std::unique_ptr<SnmpAlert> alert;
    {
        AlertCartridge* cartridge = TheCartridge();
        std::shared_lock<std::shared_mutex> lists;
        if (cartridge) lists = std::shared_lock<std::shared_mutex>(cartridge->ListsLock);
        const AlertConfig* config = record.Profile ? record.Profile->GetAlertConfig() : nullptr;
        if (!config || !config->GetSnmpAlert()) return;
        alert = std::make_unique<SnmpAlert>(*config->GetSnmpAlert());
    }
    WriteAlertEntry(facts, state, message, "snmp", targets);
    alert->SetProfileName(facts.ProfileDesc.c_str());
    // The alert's text comes from its own format with the tokens filled in from the facts; the
    // caller's message goes to the log entry alone.
    alert->SetMessage(ExpandAlertTokens(alert->MessageFormat.str(), AlertTokenList(facts)).c_str());
    if (targets.snmp) targets.snmp->Enqueue(*alert);
}

void GenerateEmailAlert(const AlertFacts& facts, int state, const char* message, const std::string& file,
                        const AlertTargets& targets) {
    // A named profile that is gone reads as the defaults: the alert is still
    // queued, and fails at delivery for want of an address.
    EmailAlert alert(file);
    alert.SetProfileName(facts.ProfileDesc.c_str());
    WriteAlertEntry(facts, state, message, "email " + alert.GetAddress(), targets);
    alert.SetMessage(ExpandAlertTokens(alert.MessageFormat.str(), AlertTokenList(facts)).c_str());
    if (targets.email) targets.email->Enqueue(alert);
}

void GeneratePagerAlert(const AlertFacts& facts, int state, const char* message, const std::string& file,
                        const AlertTargets& targets) {
    PagerAlert alert(file);
    alert.SetProfileName(facts.ProfileDesc.c_str());
    // The caller can fix the time through targets.now; an empty function falls back to the system
    // clock.
    const time_t now = targets.now ? targets.now() : ::time(nullptr);
    const bool send = alert.TimeRange.contains(static_cast<long>(now));
    WriteAlertEntry(facts, state, message,
                    std::string(PagerWord(alert)) + " " + (send ? alert.GetNumber() : std::string("undelivered")),
                    targets);
    // Outside the pager's hours the "undelivered" entry is all that remains; the page is not kept
    // for later.
    if (!send) return;
    // A numeric pager gets one of its two codes in place of a text. With the active code "123456"
    // and the down code "42", state 1 sends "123456" and state 0 sends "42".
    if (alert.IsNumeric()) {
        // The whole code as the pager page took it (not cut to a few digits).
        const std::string& id = state == 1 ? alert.GetActiveID() : alert.GetDownID();
        alert.SetMessage(id.c_str());
    } else {
        alert.SetMessage(ExpandAlertTokens(alert.MessageFormat.str(), AlertTokenList(facts)).c_str());
    }
    if (targets.pager) targets.pager->Enqueue(alert);
}

}  // namespace qvm
