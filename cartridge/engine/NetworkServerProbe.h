// The Windows System (8) and Netware Server (9) monitors: is a machine
// there?
//
// With PortID not 0 the test is a connection: the machine's IPC$ share
// ("\\HostName", or HostName as it stands when it begins with two
// backslashes; "name:port" for a server on another port than 445) is
// connected with the profile's UserName and Password over SMB, for both
// types, and the connection is closed before the probe returns, whatever
// the outcome. Up when the server took the connection.
//
// With PortID 0 the machine must be listed by the network browser
// (WindowsSystemProbe, NetwareServerProbe): there is no NetWare network, so
// a Netware Server profile that browses is down.
//
// The server's name is resolved with ResolveAddress. No message is written.
#pragma once

#include <cstddef>

namespace qvm {

struct ProbeTarget;

int NetworkServerProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
