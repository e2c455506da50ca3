#include "platform/features/Features.h"

namespace qv::features {

bool EventLogAvailable() { return true; }
bool ServiceManagerAvailable() { return true; }
bool PerfDataAvailable() { return true; }
bool OdbcAvailable() { return true; }
bool SnmpAvailable() { return true; }

}  // namespace qv::features
