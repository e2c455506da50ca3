/*
 * Turns one query of the service manager into up (1) or down (0): a failed step becomes a message
 * with its error number, otherwise the service's state decides.
 */
#include "cartridge/engine/ServiceProbe.h"

#include <cstdio>

#include "cartridge/engine/ProbeDispatch.h"
#include "platform/services/ServiceManager.h"

namespace qvm {

int ServiceProbe(const ProbeTarget& target, char* message, size_t size) {
    using qv::services::ServiceState;
    using qv::services::ServiceStep;
    const qv::services::ServiceQuery query = qv::services::QueryService(target.HostDesc, target.HostPath,
                                                                        target.MaxConnectMs);
    const char* text = nullptr;
    switch (query.failed) {
        case ServiceStep::kOpenManager: text = "Failed to Open Service Manager"; break;
        case ServiceStep::kAccessService: text = "Failed to Access Service for Status"; break;
        case ServiceStep::kQueryStatus: text = "Failed to Query Service Status"; break;
        case ServiceStep::kNone: break;
    }
    // When no step failed, text is null and the caller's message stays as it was, even for a
    // stopped service.
    if (text) {
        std::snprintf(message, size, "%d %s\n", query.error, text);
        return 0;
    }
    switch (query.state) {
        case ServiceState::kStopped: return 0;
        // A starting service keeps the last verdict: 1 after 1, otherwise 0.
        case ServiceState::kStartPending: return target.LastResult == 1 ? 1 : 0;
        default: return 1;
    }
}

}  // namespace qvm
