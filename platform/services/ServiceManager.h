// The state of a service of this machine or another one, asked of the
// service manager (systemd) over D-Bus.
//
// A service is a systemd unit: a name without a unit type suffix gets
// ".service". The manager is asked for the unit (GetUnit), then for the
// unit's ActiveState, which maps to the states the monitor knows: active is
// running, activating is start pending, inactive and failed are stopped,
// anything else (reloading, deactivating) is another state.
//
// Another machine is reached through ssh with keys (sd-bus's remote
// transport: "ssh host systemd-stdio-bridge"); a stored password is never
// used for it. Errors carry the numbers callers know from the old platform
// where there is one (1060 no such service, 5 access denied), else the
// system's errno.
//
// Tests put a back end of their own in place (a table of units and states)
// so that nothing leaves the process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qv::services {

inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorServiceDoesNotExist = 1060;

enum class ServiceState { kRunning, kStartPending, kStopped, kOther };

// Which step of a query failed.
enum class ServiceStep { kNone, kOpenManager, kAccessService, kQueryStatus };

struct ServiceQuery {
    ServiceStep failed = ServiceStep::kNone;
    int error = 0;  // when a step failed
    ServiceState state = ServiceState::kOther;
};

// The unit name of a service name: ".service" added when the name has no
// unit type suffix. Empty for an empty name.
std::string UnitName(const std::string& service);

// The state an ActiveState text stands for.
ServiceState StateOfActiveState(const std::string& activeState);

class ServiceBackend {
public:
    virtual ~ServiceBackend() = default;
    // The state of unit on host (empty: this machine), within timeoutMs.
    virtual ServiceQuery Query(const std::string& host, const std::string& unit, unsigned timeoutMs) = 0;
    // Whether the service manager of this machine can be reached.
    virtual bool Available() = 0;
};

// The stand-in back end: a table of units and their ActiveState texts, on
// every host; a unit not in the table does not exist. Thread-safe.
class TableServiceBackend : public ServiceBackend {
public:
    void Set(const std::string& unit, const std::string& activeState);
    void Remove(const std::string& unit);
    // Makes every query fail at step with error (kNone: answer again).
    void Fail(ServiceStep step, int error);
    ServiceQuery Query(const std::string& host, const std::string& unit, unsigned timeoutMs) override;
    bool Available() override { return true; }
    int Queries() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> units_;
    ServiceStep failStep_ = ServiceStep::kNone;
    int failError_ = 0;
    int queries_ = 0;
};

// The state of service (a service or unit name) through the back end in
// use. An empty or malformed name is a service that does not exist.
ServiceQuery QueryService(const std::string& host, const std::string& service, unsigned timeoutMs);
// Whether the back end in use reaches a service manager.
bool ServiceManagerAvailable();

// Puts in a back end (null: systemd over D-Bus again). Only while no query
// runs; the back end must outlive its use.
void SetServiceBackendForTesting(ServiceBackend* backend);

}  // namespace qv::services
