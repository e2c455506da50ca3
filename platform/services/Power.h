// Rebooting this computer or another one.
//
// This computer reboots through logind (org.freedesktop.login1.Manager.Reboot,
// not interactive): logind's policy decides whether the monitoring process's
// user may. Another computer reboots through its own system bus reached over
// ssh with keys (sd-bus's remote transport): logind there gets the warning
// text as its wall message (SetWallMessage) and the reboot is scheduled the
// warning's seconds ahead (ScheduleShutdown). A stored password is never used
// for it. The remote connection is closed on every path.
//
// The stand-in back end (UsePowerStandIn) reboots nothing: it writes a trace
// line and creates the file "reboot-requested" in the folder it was given,
// with one line per request. Tests never use anything else.
#pragma once

#include <string>

namespace qv::services {

struct RebootRequest {
    std::string host;  // empty: this computer
    std::string warning;
    int seconds = 0;
    bool sendWarning = true;  // the wall message of a remote reboot
};

// 0 when the reboot was started (scheduled on another computer), else an
// error number; *reason gets the manager's error text when there is one.
int Reboot(const RebootRequest& request, std::string* reason = nullptr);

// From now on reboots go to the stand-in, which records them in
// folder/reboot-requested (folder created when missing). An empty folder
// brings logind back.
void UsePowerStandIn(const std::string& folder);
bool PowerStandInUsed();
// The stand-in refuses the reboots with this error number (0: accepts).
void RefuseStandInReboots(int error);

}  // namespace qv::services
