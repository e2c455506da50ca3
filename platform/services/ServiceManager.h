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
// Restarting a service (RestartService) stops the unit (StopUnit), waits for
// the manager's job signal with a bound, then starts it (StartUnit) and waits
// for that job's signal too; nothing polls.
//
// Which manager answers for this machine: the system manager, or with
// SetServiceBus(kUser) the calling user's own (for checks and tests).
//
// Tests put a back end of their own in place (a table of units and states)
// so that nothing leaves the process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::services {

inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorServiceDoesNotExist = 1060;

enum class ServiceState { kRunning, kStartPending, kStopped, kOther };

enum class ServiceBus { kSystem, kUser };
// The manager of this machine that the systemd back end asks (the system's
// until set). Any thread; takes effect for connections opened afterwards.
void SetServiceBus(ServiceBus bus);
ServiceBus CurrentServiceBus();

// How a stop ended.
enum class StopOutcome {
    kAlreadyStopped,  // the unit was inactive: no stop was asked for
    kStopped,         // the stop job ended and the unit is inactive
    kBoundPassed,     // the unit was not inactive when the bound passed
    kRestarted,       // the unit was running: the manager's own restart did both
};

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
    // Stops unit and waits for the stop job's end, at most boundMs; answers
    // 0 with *outcome, or an error number.
    virtual int Stop(const std::string& host, const std::string& unit, unsigned boundMs, StopOutcome* outcome) = 0;
    // Starts unit and waits for the start job's end, at most boundMs; 0 when
    // the job was done, else an error number.
    virtual int Start(const std::string& host, const std::string& unit, unsigned boundMs) = 0;
    // Restarts a running unit (the manager's own restart: stop, then start
    // once stopped) and waits for the job's end, at most boundMs; 0 when
    // done, else an error number.
    virtual int Restart(const std::string& host, const std::string& unit, unsigned boundMs) = 0;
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
    // A stop leaves the unit inactive, unless it was made stuck (its state
    // stays, and the bound passes at once: the stand-in never waits). A start
    // makes it active, or fails with the error set by FailStart.
    int Stop(const std::string& host, const std::string& unit, unsigned boundMs, StopOutcome* outcome) override;
    int Start(const std::string& host, const std::string& unit, unsigned boundMs) override;
    int Restart(const std::string& host, const std::string& unit, unsigned boundMs) override;
    void SetStuck(const std::string& unit, bool stuck);
    void FailStart(int error);
    int Queries() const;
    // "stop UNIT", "start UNIT" and "restart UNIT" in the order asked.
    std::vector<std::string> Calls() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> units_;
    std::map<std::string, bool> stuck_;
    std::vector<std::string> calls_;
    int startError_ = 0;
    ServiceStep failStep_ = ServiceStep::kNone;
    int failError_ = 0;
    int queries_ = 0;
};

// The state of service (a service or unit name) through the back end in
// use. An empty or malformed name is a service that does not exist.
ServiceQuery QueryService(const std::string& host, const std::string& service, unsigned timeoutMs);
// Whether the back end in use reaches a service manager.
bool ServiceManagerAvailable();

// Restarting a service: which step failed (kOpenManager, kAccessService or
// kNone with error set when the start failed), the error number, and how
// the stop ended.
struct RestartResult {
    ServiceStep failed = ServiceStep::kNone;
    int error = 0;
    StopOutcome stop = StopOutcome::kAlreadyStopped;
    bool started() const { return failed == ServiceStep::kNone && error == 0; }
};
inline constexpr unsigned kStopBoundMs = 120000;
// A running service is restarted by the manager's own restart (which starts
// it only once stopped). Any other: stopped unless it is stopped already,
// with a bound of kStopBoundMs, then started once the unit is inactive or
// the bound has passed. An empty or malformed name is a service that does not exist.
RestartResult RestartService(const std::string& host, const std::string& service, unsigned boundMs = kStopBoundMs);

// Puts in a back end (null: systemd over D-Bus again). Only while no query
// runs; the back end must outlive its use.
void SetServiceBackendForTesting(ServiceBackend* backend);

}  // namespace qv::services
