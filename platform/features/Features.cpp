#include "platform/features/Features.h"

#include "platform/odbc/OdbcLibrary.h"
#include "platform/services/ServiceManager.h"

namespace qv::features {

bool EventLogAvailable() { return true; }
bool ServiceManagerAvailable() { return qv::services::ServiceManagerAvailable(); }
bool PerfDataAvailable() { return true; }
// ODBC is there when the driver manager binds and its environment works.
bool OdbcAvailable() {
    if (qv::odbc::ODBCReferenceCount() > 0) return true;
    if (!qv::odbc::LoadODBCLibrary()) return false;
    qv::odbc::ReleaseODBCLibrary();
    return true;
}
bool SnmpAvailable() { return true; }

}  // namespace qv::features
