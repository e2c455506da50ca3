// The alert side of the monitoring service: at the start the cartridge's four
// queues are made (once), ServiceRunning is set and the workers are started
// in the order e-mail, audio, pager, SNMP; at the stop ServiceRunning is
// cleared and every worker is joined after the step it is in. The e-mail,
// audio and SNMP workers deliver; pager alerts are written to their queue
// files and kept there until their delivery exists.
#pragma once

namespace qvm {

// False when no cartridge is attached.
bool StartAlertService();
void StopAlertService();

}  // namespace qvm
