// The service probe: the state of a service of this machine (HostDesc empty)
// or another one, asked of its service manager.
#pragma once

#include <cstddef>

namespace qvm {

struct ProbeTarget;

// HostPath is the service (a unit name; ".service" is added when it has no
// unit suffix), HostDesc the machine. Running or another state: up.
// Stopped: down. Start pending: up only when the last poll was up. A step
// that fails writes "%d Failed to Open Service Manager\n", "%d Failed to
// Access Service for Status\n" (1060: no such service) or "%d Failed to
// Query Service Status\n" with the error number, down.
int ServiceProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
