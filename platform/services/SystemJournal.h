// The event log on the system journal (sd-journal): this machine's entries
// only. Built into a library of its own that only the monitoring cartridge
// and the host link, so the engines never load libsystemd.
#pragma once

#include <memory>
#include <string>

#include "platform/services/EventJournal.h"

namespace qv::services {

// The system journal of this machine. Null, with *error set, when it cannot
// be opened.
std::unique_ptr<JournalReader> OpenSystemJournal(std::string* error);

// The event log in use: the stand-in named by QUORVANE_JOURNAL_FILE when it
// is set, else the system journal.
std::unique_ptr<JournalReader> OpenEventJournal(std::string* error);

}  // namespace qv::services
