// The DNS page (dialog 16020), monitor type 5: the name server to ask, with
// the Monitor Timing controls. The probe asks over UDP on port 53, which the
// page always stores.
//
// Controls: group 9070 "DNS Monitor"; "&Host IP Address" with the edit 1097
// (80 characters) -> HostName.
#pragma once

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kDnsDialog = 16020;
inline constexpr int kDnsPort = 53;

void DnsPageDlgProc(qv::ui::Dialog& page);
// HostName from 1097, PortID 53, the timing controls.
void SaveDnsPage(qv::ui::Dialog& page, MonitorProfile& profile);
// An empty HostName fails with "You must enter a host name." on 1097; then
// the timing.
bool ValidateDnsPage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
