// The event-log monitor: each poll reads the journal entries written since
// the last poll (platform/services: the system journal of this machine, or
// the stand-in file) and raises one "Windows NT Event Received" event for
// each entry that matches the profile: its log's source list is not empty,
// its source is in that list (or EventAllSources), its type passes the type
// mask (PortID: 1 Error, 2 Warning, 4 Information, 8 Audit Success, 16 Audit
// Failure; 31 all; a type outside these is never held back) and it passes
// the advanced filter. Events go out per log in the order Application,
// Security, System, newest first.
//
// The stored state (EventBaseline): with ResetBaseline the poll starts at
// now, so nothing written before the first poll after an edit is reported;
// an entry written in the very second of the poll is left for the next one
// (LastEventTime becomes now - 1).
//
// Down results, so that the user sees that nothing is watched: "1 Cannot
// open event log" when the profile names another machine or the journal
// cannot be opened or read (LastEventTime then stays, and the entries are
// reported once the journal can be read again). Otherwise the probe is up.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "cartridge/engine/ProbeDispatch.h"
#include "platform/services/EventJournal.h"

namespace qvm {

int EventLogProbe(const ProbeTarget& target, char* message, size_t size);

inline constexpr const char* kEventLogEvent = "Windows NT Event Received";
inline constexpr const char* kEventLogCannotOpen = "1 Cannot open event log";

// The journal the probe reads: a test's own (null with *error set: it cannot
// be opened), or the event journal of platform/services again when the
// function is empty. Only while no monitor run is going.
using JournalFactory = std::function<std::unique_ptr<qv::services::JournalReader>(std::string* error)>;
void SetJournalForTesting(JournalFactory factory);

}  // namespace qvm
