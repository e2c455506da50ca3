/*
 * Fills the General option page from the settings file and the running cartridge, and carries
 * changes back to both. GeneralOptionsDlgProc builds the controls and attaches the handlers: Init
 * shows the current values, the two maintenance buttons act as soon as they are confirmed, and the
 * other fields wait for Apply. Apply works in a fixed order of check, write, then live update, so
 * a refused page changes neither the file nor the monitor. TheCartridge() may give null; Init then
 * shows defaults, and clearing alerts does nothing.
 */
#include "cartridge/dialogs/GeneralOptionsPage.h"

#include <unistd.h>

#include <string>

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/dialogs/OptionPages.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/ini/Ini.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSheetIndex = 0;

// Keeps a caption that is already set. The spin ranges use the same constants as the checks in
// Apply, which still has to test the numbers because they can also be typed.
void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("General");
    page.Add(kGeneralOptionsGroup, ControlKind::Group, "General");
    page.Add(1082, ControlKind::Static, "Disable the Alerting and Monitoring cartridge by checking the checkbox below. ");
    page.Add(kDisableModuleCheck, ControlKind::CheckBox, "&Disable Alerting and Monitoring cartridge");
    page.Add(kThreadsGroup, ControlKind::Group, "Monitor &Threads");
    page.Add(kThreadsText, ControlKind::Static, "Number of simultaneous monitor threads. ");
    page.AddEdit(kThreadsEdit, 5, true);
    page.AddUpDown(kThreadsSpin, kThreadsEdit, 1, static_cast<int>(kThreadLimit));
    page.Add(kRetriesGroup, ControlKind::Group, "Alert Delivery &Retries");
    page.Add(1083, ControlKind::Static, "Number of retries for failed Alert deliveries.");
    page.AddEdit(kRetriesEdit, 5, true);
    page.AddUpDown(kRetriesSpin, kRetriesEdit, 1, static_cast<int>(kMaxAlertRetries));
    page.Add(kMaintenanceGroup, ControlKind::Group, "Maintenance Functions");
    page.Add(1084, ControlKind::Static, "Clear All Pending Alerts, Flush All Alerting and Monitoring Log Files.");
    page.Add(kClearAlertsButton, ControlKind::PushButton, "Clear All Pending &Alert");
    page.Add(kFlushLogsButton, ControlKind::PushButton, "Flush All &Log Files");
    page.Add(kStartupGroup, ControlKind::Group, "Alert on Startup");
    page.Add(1085, ControlKind::Static, "Generate an alert on devices that are down when Quorvane is started.");
    page.Add(kStartupAlertsCheck, ControlKind::CheckBox, "&Generate alerts on startup");
}

void Init(Dialog& page) {
    for (int group : {kGeneralOptionsGroup, kThreadsGroup, kMaintenanceGroup, kRetriesGroup, kStartupGroup})
        page.SetBold(group);
    // The stored text is shown as it is, without a range check: a file with "500" opens showing
    // 500, and Apply refuses it until it is corrected. With no entry the edit shows 10.
    const std::string threads = qv::ini::Read(OptionPageIni(page), "General", "Thread").value_or("10");
    page.SetText(kThreadsEdit, threads);
    AlertCartridge* cartridge = TheCartridge();
    // Unlike the thread count, these three come from the cartridge's live values. Without a
    // cartridge the page shows 3 retries, monitoring not disabled and startup alerts on.
    page.SetText(kRetriesEdit, std::to_string(cartridge ? cartridge->AlertRetryCount.load() : 3));
    page.SetCheck(kDisableModuleCheck, cartridge && cartridge->StatusList.DisableAlertModule.load() ? 1 : 0);
    page.SetCheck(kStartupAlertsCheck, !cartridge || cartridge->GenerateStartupAlerts.load() ? 1 : 0);
}

// Deletes every queue file of the four kinds, in the order pager, e-mail,
// audio, SNMP; through the running queues where this process has them.
void ClearPendingAlerts() {
    AlertCartridge* cartridge = TheCartridge();
    // The queue folder is known only through the cartridge, so without one there is nothing to
    // clear.
    if (!cartridge) return;
    const std::pair<AlertQueue*, AlertKind> queues[] = {{cartridge->GetPagerQueue(), AlertKind::kPager},
                                                        {cartridge->GetEmailQueue(), AlertKind::kEmail},
                                                        {cartridge->GetAudioQueue(), AlertKind::kAudio},
                                                        {cartridge->GetSnmpQueue(), AlertKind::kSnmp}};
    for (const auto& [queue, kind] : queues) {
        if (queue) {
            queue->Clear();
        } else {
            // A temporary queue on the same folder clears the files of a kind that has no running
            // queue, and is gone at the end of the statement.
            AlertQueue(kind, cartridge->GetQueueFolder()).Clear();
        }
    }
}

void FlushLogs(Dialog& page) {
    if (page.MessageBox("Are you sure you want to clear all log files?", "Clear Log Files",
                        qv::ui::MB_YESNO | qv::ui::MB_ICONQUESTION) != qv::ui::IDYES)
        return;
    ::unlink(StatusLogPath().c_str());
    // Must follow the removal of the old log: written earlier, these entries would be deleted with
    // it.
    WriteStartupEntries();
}

intptr_t Apply(Dialog& page) {
    unsigned threads = 0, retries = 0;
    // Text that gives no number counts as 0, so an empty edit takes the same refusal as a value
    // out of range.
    if (!page.GetUnsigned(kThreadsEdit, &threads)) threads = 0;
    if (threads < 1 || threads > kThreadLimit) {
        return RefuseOption(page, kSheetIndex, kThreadsEdit,
                            "Number of threads must be between 1 and " + std::to_string(kThreadLimit));
    }
    if (!page.GetUnsigned(kRetriesEdit, &retries)) retries = 0;
    if (retries < 1 || retries > kMaxAlertRetries) {
        // The 10 is spelled out in this text and has to change together with kMaxAlertRetries.
        return RefuseOption(page, kSheetIndex, kRetriesEdit, "Number of retries must be between 1 and 10");
    }
    const bool disabled = page.Check(kDisableModuleCheck) == 1;
    const bool startup = page.Check(kStartupAlertsCheck) == 1;
    const std::string ini = OptionPageIni(page);
    // All four values go out in one call, and its single result decides whether the running
    // monitor is touched at all. On failure the page is refused before the live update below, so
    // the monitor does not run on values that the file lacks.
    const bool written = qv::ini::WriteMany(ini, {{"General", "Thread", std::to_string(threads)},
                                                  {"General", "DisableAlertModule", disabled ? "1" : "0"},
                                                  {"General", "AlertRetryCount", std::to_string(retries)},
                                                  {"General", "GenerateStartupAlerts", startup ? "1" : "0"}});
    if (!written)
        return RefuseOption(page, kSheetIndex, kThreadsEdit, "The settings file " + ini + " cannot be written.");
    // Called with or without a cartridge, unlike the updates below.
    SetMonitorWorkerCount(static_cast<int>(threads));
    if (AlertCartridge* cartridge = TheCartridge()) {
        cartridge->AlertRetryCount = static_cast<int>(retries);
        cartridge->GenerateStartupAlerts = startup;
        // Acts only when the switch differs from the running state, so applying an unrelated
        // change does not enable or disable monitoring again. The argument is the reverse of the
        // check box: checked passes 0.
        if (cartridge->StatusList.DisableAlertModule.load() != disabled) EnableMonitoring(disabled ? 0 : 1);
    }
    return qv::ui::PSNRET_NOERROR;
}

}  // namespace

void GeneralOptionsDlgProc(Dialog& page) {
    BuildTemplate(page);
    page.onInit = Init;
    page.onCommand = [](Dialog& self, int id, int) {
        // The question is asked here because ClearPendingAlerts does not ask by itself; FlushLogs
        // brings its own.
        if (id == kClearAlertsButton) {
            if (self.MessageBox("Are you sure you want to clear all pending Alerts?", "Clear Alerts",
                                qv::ui::MB_YESNO | qv::ui::MB_ICONQUESTION) == qv::ui::IDYES)
                ClearPendingAlerts();
        } else if (id == kFlushLogsButton) {
            FlushLogs(self);
        }
    };
    // Apply is not run by the command handler above but is registered here, together with the
    // page's help context.
    SetOptionPageNotify(page, Apply, kGeneralOptionsHelpContext);
}

}  // namespace qvm
