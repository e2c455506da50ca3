// The alert side of the monitoring service: at the start the cartridge's four
// queues are made (once), ServiceRunning is set and the workers are started
// in the order e-mail, audio, pager, SNMP; at the stop ServiceRunning is
// cleared and every worker is joined after the step it is in. Each worker
// delivers its kind, the pager alerts kept in their queue files included.
#pragma once

namespace qvm {

// False when no cartridge is attached.
bool StartAlertService();
void StopAlertService();

}  // namespace qvm
