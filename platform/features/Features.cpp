#include "platform/features/Features.h"

#include "platform/perfdata/PerfData.h"
#include "platform/services/EventJournal.h"

namespace qv::features {

bool EventLogAvailable() { return qv::services::JournalAvailable(); }
bool ServiceManagerAvailable() { return true; }
bool PerfDataAvailable() { return qv::perfdata::PerfDataAvailable(); }
bool OdbcAvailable() { return true; }
bool SnmpAvailable() { return true; }

}  // namespace qv::features
