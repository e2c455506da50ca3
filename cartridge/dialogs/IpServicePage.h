// The IP service page (dialog 159): the one monitor type page of every IP
// protocol of the protocol table (monitor types 13 and up). It edits the
// server's host name, the port where the protocol lets the user choose it
// and protocol validation where the protocol offers it, with the Monitor
// Timing controls. The protocol entry is looked up again at every
// activation, save and validation: the General page may change the type
// between two visits.
//
// Controls: group 9070 (title "<protocol> Monitor" at each activation);
// "&Host Name / IP Address" 1205 with the edit 1097 (80 characters) ->
// HostName; "P&ort" 1204 with the edit 1098 (5 digits), shown only when the
// protocol's port may be changed -> PortID; "Enable Protocol Validation"
// 1285, shown only when the protocol offers it -> IPAdvanced.
#pragma once

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kIpServiceDialog = 159;
inline constexpr int kHostLabel = 1205;
inline constexpr int kHostEdit = 1097;
inline constexpr int kPortLabel = 1204;
inline constexpr int kPortEdit = 1098;
inline constexpr int kValidationCheck = 1285;

// Sets up the page (template and handlers); its parameter is the profile.
void IpServicePageDlgProc(qv::ui::Dialog& page);

// HostName from 1097; when the type is a protocol: PortID from 1098 when the
// port may be changed, else the protocol's port, and IPAdvanced 1 only when
// validation is offered and 1285 is ticked; then the timing controls.
void SaveIpServicePage(qv::ui::Dialog& page, MonitorProfile& profile);
// Checks the stored values: an empty host ("You must enter a host name.",
// 1097), a port of 0 or above 65535 where the port may be changed ("You must
// enter a port number.", 1098), then the timing. Refusals as
// RefuseProfileData; false on the first one.
bool ValidateIpServicePage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
