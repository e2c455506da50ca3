/*
 * Answers whether optional services can be used, mostly by asking the wrapper of each service at
 * the moment of the call; the SNMP answer comes through a function registered at run time.
 */
#include "platform/features/Features.h"

#include <atomic>

#include "platform/odbc/OdbcLibrary.h"
#include "platform/perfdata/PerfData.h"
#include "platform/services/EventJournal.h"
#include "platform/services/ServiceManager.h"

namespace qv::features {

bool EventLogAvailable() { return qv::services::JournalAvailable(); }
bool ServiceManagerAvailable() { return qv::services::ServiceManagerAvailable(); }
bool NetwareAvailable() { return false; }
bool PerfDataAvailable() { return qv::perfdata::PerfDataAvailable(); }
// ODBC is there when the driver manager binds and its environment works.
bool OdbcAvailable() {
    // A positive count means the library is already held, so the trial load is skipped.
    if (qv::odbc::ODBCReferenceCount() > 0) return true;
    if (!qv::odbc::LoadODBCLibrary()) return false;
    qv::odbc::ReleaseODBCLibrary();
    return true;
}

namespace {
std::atomic<bool (*)()> g_snmpCheck{nullptr};
}  // namespace

bool SnmpAvailable() {
    // Loaded once, so that the null test and the call use the same pointer even if SetSnmpCheck
    // runs in between.
    bool (*check)() = g_snmpCheck.load(std::memory_order_acquire);
    return check && check();
}
void SetSnmpCheck(bool (*check)()) { g_snmpCheck.store(check, std::memory_order_release); }

}  // namespace qv::features
