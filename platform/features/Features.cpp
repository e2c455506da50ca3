#include "platform/features/Features.h"

#include <atomic>

#include "platform/perfdata/PerfData.h"
#include "platform/services/EventJournal.h"

namespace qv::features {

bool EventLogAvailable() { return qv::services::JournalAvailable(); }
bool ServiceManagerAvailable() { return true; }
bool PerfDataAvailable() { return qv::perfdata::PerfDataAvailable(); }
bool OdbcAvailable() { return true; }

namespace {
std::atomic<bool (*)()> g_snmpCheck{nullptr};
}  // namespace

bool SnmpAvailable() {
    bool (*check)() = g_snmpCheck.load(std::memory_order_acquire);
    return check && check();
}
void SetSnmpCheck(bool (*check)()) { g_snmpCheck.store(check, std::memory_order_release); }

}  // namespace qv::features
