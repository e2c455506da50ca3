// The host's scheduler of the monitoring cartridge's reports, shared by
// "monitor schedules", "monitor report" and "monitor run".
#pragma once

#include <string>
#include <vector>

#include "host/CartridgeSession.h"
#include "qvm/Cartridge.h"
#include "qvm/UiPresenter.h"

namespace quorvane {

// Every schedule the cartridge enumerates (PSL_FindScheduledEvent); files
// without their profile are left out (the cartridge shows why). With print,
// "no schedules" when there is none.
std::vector<SCHEDULE_EVENT*> ListSchedules(const CartridgeSession& session, bool print);

// Starts one schedule (PSL_StartScheduledEvent) with this thread as the
// cartridge's user-interface thread, printing the Generate Summary dialog's
// progress and then the scheduler-log lines of the run. Answers the
// cartridge's answer (1 done, 3 failed). The presenter restore (null: none)
// is set again afterwards.
int StartSchedule(const CartridgeSession& session, const std::string& app, SCHEDULE_EVENT* event, int mode,
                  const QVUI_PresenterCallbacks* restore = nullptr);

// An on-demand report of a monitor profile: the cartridge's Create Report
// dialog over window (PSL_GenerateReport), then the one-off schedule it
// made is started in mode 3 (the report's own destination, login and range)
// and removed with its report copy. With print the run's progress and
// scheduler-log lines are printed as for StartSchedule. Answers 1 when the
// report was made and delivered, 3 when it failed, 0 when the dialog was
// cancelled (or the cartridge offers no on-demand reports).
int RunOnDemandReport(const CartridgeSession& session, const std::string& app, PROFILE* profile, void* window,
                      bool print, const QVUI_PresenterCallbacks* restore = nullptr);

// Starts, in mode 0, every schedule whose StartTime has come and whose
// repeat interval has passed since its last run (kept in the suite's
// "qvm_alrt/schedule-runs.ini").
void RunDueSchedules(const CartridgeSession& session, const std::string& app, long long now,
                     const QVUI_PresenterCallbacks* restore = nullptr);

}  // namespace quorvane
