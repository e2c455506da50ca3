/*
 * Finds out a unit's state and stops, starts or restarts it, through systemd over D-Bus or through
 * an in-memory table put in its place. QueryService and RestartService turn a service name into a
 * unit name, refuse malformed ones, and pass the rest to the back end that Backend() picks. For
 * systemd, queries of this machine reuse one connection per thread, while each query of another
 * host and each job opens its own. A job is queued first and then awaited through its JobRemoved
 * signal, so the signal match has to be in place before the job is asked for.
 */
#include "platform/services/ServiceManager.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qv::services {
namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnit = "org.freedesktop.systemd1.Unit";
// systemd's longest unit name.
constexpr size_t kMaxUnitName = 255;

// The error number of a failed call: the old platform's where it has one.
int ErrorNumber(const sd_bus_error* error, int result) {
    // The names are tested before the errno, since an errno alone would not tell a missing unit
    // from other failures. A null error matches no name, so callers with only a result can pass
    // nullptr: -EACCES then becomes 5, and -ETIMEDOUT becomes ETIMEDOUT.
    if (sd_bus_error_has_name(error, "org.freedesktop.systemd1.NoSuchUnit") ||
        sd_bus_error_has_name(error, SD_BUS_ERROR_INVALID_ARGS))
        return kErrorServiceDoesNotExist;
    if (sd_bus_error_has_name(error, SD_BUS_ERROR_ACCESS_DENIED)) return kErrorAccessDenied;
    int number = sd_bus_error_is_set(error) ? sd_bus_error_get_errno(error) : -result;
    if (number == EACCES || number == EPERM) return kErrorAccessDenied;
    return number > 0 ? number : EIO;
}

void Release(sd_bus* bus) {
    // Flushing first sends what is still queued before the connection closes.
    if (bus) sd_bus_flush_close_unref(bus);
}

// Each thread keeps its connection to this machine's bus (a connection is
// not shared between threads); it goes with the thread, and is opened
// again after a failure.
std::atomic<ServiceBus> g_bus{ServiceBus::kSystem};

int OpenLocalBus(sd_bus** bus) {
    return g_bus.load(std::memory_order_acquire) == ServiceBus::kUser ? sd_bus_open_user(bus) : sd_bus_open_system(bus);
}

struct LocalBus {
    sd_bus* bus = nullptr;
    // The manager the connection was opened for. Query compares it with g_bus to notice that
    // SetServiceBus has chosen another one since.
    ServiceBus kind = ServiceBus::kSystem;
    ~LocalBus() { Release(bus); }
    void Drop() {
        Release(bus);
        bus = nullptr;
    }
};
thread_local LocalBus t_localBus;

// Guards the host name before sd-bus hands it to ssh: a leading dash could pass for an option, and
// blanks, control characters, quotes and backslashes have no place in a host name. Bytes from 0x80
// up are let through.
bool SafeHost(const std::string& host) {
    if (host.empty() || host[0] == '-' || host.size() > 255) return false;
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7f || c == '\'' || c == '"' || c == '\\') return false;
    return true;
}

class SystemdBackend : public ServiceBackend {
public:
    // An empty host uses the thread's kept connection, opened on first need; another host gets a
    // connection that lives for this query only. The failure returns before Ask leave nothing
    // open.
    ServiceQuery Query(const std::string& host, const std::string& unit, unsigned timeoutMs) override {
        ServiceQuery out;
        sd_bus* bus = nullptr;
        int r;
        if (host.empty()) {
            // A connection to the manager chosen earlier would go on answering for the wrong one,
            // so it is dropped here and reopened below.
            if (t_localBus.bus && t_localBus.kind != g_bus.load(std::memory_order_acquire)) t_localBus.Drop();
            if (!t_localBus.bus) {
                t_localBus.kind = g_bus.load(std::memory_order_acquire);
                if ((r = OpenLocalBus(&t_localBus.bus)) < 0) {
                    t_localBus.bus = nullptr;
                    return Failed(ServiceStep::kOpenManager, nullptr, r);
                }
            }
            bus = t_localBus.bus;
        } else {
            // Failed expects a negative errno like those of sd-bus and negates it, hence -EINVAL.
            if (!SafeHost(host)) return Failed(ServiceStep::kOpenManager, nullptr, -EINVAL);
            if ((r = sd_bus_open_system_remote(&bus, host.c_str())) < 0)
                return Failed(ServiceStep::kOpenManager, nullptr, r);
        }
        // Milliseconds become microseconds, with 0 standing for 20000 ms: 5000 gives 5000000. The
        // limit holds for each call, and Ask makes up to two. Widening to 64 bits before
        // multiplying keeps large timeouts from overflowing.
        sd_bus_set_method_call_timeout(bus, static_cast<uint64_t>(timeoutMs ? timeoutMs : 20000) * 1000);
        out = Ask(bus, unit);
        if (host.empty()) {
            // A connection that broke is opened afresh by the next query.
            if (out.failed != ServiceStep::kNone && out.error != kErrorServiceDoesNotExist &&
                out.error != kErrorAccessDenied)
                t_localBus.Drop();
        } else {
            Release(bus);
        }
        return out;
    }

    // Asks the bus itself whether the manager's name has an owner, so a bus that runs without
    // systemd gives false. The connection is a fresh one, and each call on it may take 2 seconds.
    bool Available() override {
        sd_bus* bus = nullptr;
        if (OpenLocalBus(&bus) < 0) return false;
        sd_bus_set_method_call_timeout(bus, 2000000);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // sd-bus reads a D-Bus boolean into an int, so a bool here would be overrun.
        int owned = 0;
        // The reply is read only when the call succeeded; otherwise it is still null, which the
        // unref below accepts.
        const bool ok = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                                           kDestination) >= 0 &&
                        sd_bus_message_read(reply, "b", &owned) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        Release(bus);
        return ok && owned;
    }

    // Asks for the state before and after the job. The second answer decides the outcome, not the
    // job's result: if the bound passes but the unit is inactive by then, the outcome is still
    // kStopped. On an error return *outcome is left unset.
    int Stop(const std::string& host, const std::string& unit, unsigned boundMs, StopOutcome* outcome) override {
        JobBus job;
        int error = job.Open(host);
        if (error) return error;
        ServiceQuery state = Ask(job.bus, unit);
        if (state.failed != ServiceStep::kNone) return state.error;
        if (state.state == ServiceState::kStopped) {
            *outcome = StopOutcome::kAlreadyStopped;
            return 0;
        }
        // The bound starts once the connection is open and the state known, so the time spent on
        // those is not taken from it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        std::string result;
        error = job.Run("StopUnit", unit, deadline, &result);
        if (error) return error;
        state = Ask(job.bus, unit);
        *outcome = state.failed == ServiceStep::kNone && state.state == ServiceState::kStopped ? StopOutcome::kStopped
                                                                                               : StopOutcome::kBoundPassed;
        return 0;
    }

    int Start(const std::string& host, const std::string& unit, unsigned boundMs) override {
        return Job("StartUnit", host, unit, boundMs);
    }

    int Restart(const std::string& host, const std::string& unit, unsigned boundMs) override {
        return Job("RestartUnit", host, unit, boundMs);
    }

private:
    // Shared by Start and Restart, which differ only in the manager's method. Only the result
    // "done" counts as success, and an empty result means the deadline passed, which gives
    // ETIMEDOUT.
    static int Job(const char* method, const std::string& host, const std::string& unit, unsigned boundMs) {
        JobBus job;
        int error = job.Open(host);
        if (error) return error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        std::string result;
        error = job.Run(method, unit, deadline, &result);
        if (error) return error;
        if (result == "done") return 0;
        // The job ended otherwise ("failed", "timeout", "dependency", ...), or
        // the bound passed before it ended.
        return result.empty() ? ETIMEDOUT : EIO;
    }

    // A connection of one restart step: subscribed to the manager's job
    // signals, closed on every path when it goes.
    struct JobBus {
        // Open registers this object's address with the signal handler, so a JobBus must stay
        // where it is and not be copied once opened.
        sd_bus* bus = nullptr;
        sd_bus_slot* slot = nullptr;
        std::string job;     // the path of the job waited for
        std::string result;  // its result once JobRemoved told it
        bool removed = false;

        ~JobBus() {
            // Releasing the slot removes the handler that points at this object, before the
            // connection goes. Both releases accept null, so an Open that failed halfway is
            // cleaned up too.
            sd_bus_slot_unref(slot);
            Release(bus);
        }

        int Open(const std::string& host) {
            int r;
            if (host.empty()) {
                r = OpenLocalBus(&bus);
            } else {
                if (!SafeHost(host)) return EINVAL;
                r = sd_bus_open_system_remote(&bus, host.c_str());
            }
            if (r < 0) {
                bus = nullptr;
                return ErrorNumber(nullptr, r);
            }
            sd_bus_set_method_call_timeout(bus, 20000000);
            // The match is set up before any job is queued, so that even a job that ends at once
            // cannot have its signal missed.
            r = sd_bus_match_signal(bus, &slot, kDestination, kManagerPath, kManager, "JobRemoved", OnJobRemoved, this);
            if (r < 0) return ErrorNumber(nullptr, r);
            sd_bus_error error = SD_BUS_ERROR_NULL;
            // Without a subscriber the manager may keep its signals to itself.
            sd_bus_call_method(bus, kDestination, kManagerPath, kManager, "Subscribe", &error, nullptr, "");
            sd_bus_error_free(&error);
            return 0;
        }

        // Called from sd_bus_process for each JobRemoved signal, including those of jobs that
        // others queued; only the path tells ours apart. The strings belong to the message, so the
        // result is copied. Returning 0 also for an unreadable message keeps the wait in Run
        // going.
        static int OnJobRemoved(sd_bus_message* m, void* data, sd_bus_error*) {
            auto* self = static_cast<JobBus*>(data);
            uint32_t id = 0;
            const char* path = nullptr;
            const char* unit = nullptr;
            const char* result = nullptr;
            if (sd_bus_message_read(m, "uoss", &id, &path, &unit, &result) < 0) return 0;
            if (path && self->job == path) {
                self->removed = true;
                self->result = result ? result : "";
            }
            return 0;
        }

        // Queues the job (method StopUnit or StartUnit, mode "replace") and
        // waits for its JobRemoved signal until the deadline; *result is the
        // job's result, empty when the deadline passed first.
        int Run(const char* method, const std::string& unit, std::chrono::steady_clock::time_point deadline,
                std::string* out) {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            // A JobRemoved signal that arrives ahead of this reply is queued by sd-bus and handled
            // by sd_bus_process below, when job is already set for the handler to compare.
            int r = sd_bus_call_method(bus, kDestination, kManagerPath, kManager, method, &error, &reply, "ss",
                                       unit.c_str(), "replace");
            const char* path = nullptr;
            if (r >= 0) r = sd_bus_message_read(reply, "o", &path);
            if (r < 0) {
                const int number = ErrorNumber(&error, r);
                sd_bus_message_unref(reply);
                sd_bus_error_free(&error);
                return number;
            }
            // path points into the reply, so it is copied before the reply is released.
            job = path;
            sd_bus_message_unref(reply);
            sd_bus_error_free(&error);
            while (!removed) {
                r = sd_bus_process(bus, nullptr);
                if (r < 0) return ErrorNumber(nullptr, r);
                // One call handles at most one message, so everything queued is worked off before
                // the deadline is looked at or the thread sleeps. A signal already received
                // therefore counts even with a bound of 0.
                if (r > 0) continue;
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline) break;
                const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
                // Sleeps at most for the time left. A wake-up by another message or by a system
                // signal (-EINTR) just goes round again with a newly computed remainder.
                r = sd_bus_wait(bus, static_cast<uint64_t>(left));
                if (r < 0 && r != -EINTR) return ErrorNumber(nullptr, r);
            }
            *out = removed ? result : std::string();
            return 0;
        }
    };

    static ServiceQuery Failed(ServiceStep step, const sd_bus_error* error, int result) {
        ServiceQuery out;
        out.failed = step;
        out.error = ErrorNumber(error, result);
        return out;
    }

    // Looks up the unit's object path, then reads ActiveState from that object. A failed lookup is
    // reported as kAccessService and a failed read as kQueryStatus; in both cases state stays
    // kOther.
    static ServiceQuery Ask(sd_bus* bus, const std::string& unit) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        ServiceQuery out;
        int r = sd_bus_call_method(bus, kDestination, kManagerPath, kManager, "GetUnit", &error, &reply, "s",
                                   unit.c_str());
        const char* path = nullptr;
        if (r >= 0) r = sd_bus_message_read(reply, "o", &path);
        if (r < 0) {
            out = Failed(ServiceStep::kAccessService, &error, r);
        } else {
            char* state = nullptr;
            sd_bus_error_free(&error);
            // path still points into reply, which is why the reply is released only at the end.
            r = sd_bus_get_property_string(bus, kDestination, path, kUnit, "ActiveState", &error, &state);
            if (r < 0) {
                out = Failed(ServiceStep::kQueryStatus, &error, r);
            } else {
                out.state = StateOfActiveState(state);
                // sd-bus allocates the string and leaves it to the caller to free.
                std::free(state);
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return out;
    }
};

// Built on first use. The object has no fields of its own, so all threads can share it.
SystemdBackend& Systemd() {
    static SystemdBackend backend;
    return backend;
}

// Not owned; null means systemd.
std::atomic<ServiceBackend*> g_testBackend{nullptr};

ServiceBackend& Backend() {
    ServiceBackend* test = g_testBackend.load(std::memory_order_acquire);
    return test ? *test : Systemd();
}

// Expects the name after UnitName, so the limit includes the suffix: 247 characters plus
// ".service" make 255 and pass, 248 do not. An empty service name stays empty in UnitName and is
// refused here.
bool ValidUnitName(const std::string& unit) {
    if (unit.empty() || unit.size() > kMaxUnitName || unit[0] == '.') return false;
    for (unsigned char c : unit)
        if (c <= ' ' || c >= 0x7f || c == '/') return false;
    return true;
}

}  // namespace

// Only the text from the last dot on is compared, and exactly: "data.mount" stays as it is, while
// "my.app" becomes "my.app.service", because ".app" is no unit type.
std::string UnitName(const std::string& service) {
    static const char* const kSuffixes[] = {".service", ".socket", ".device", ".mount", ".automount", ".swap",
                                            ".target",  ".path",   ".timer",  ".slice", ".scope"};
    if (service.empty()) return service;
    const size_t dot = service.rfind('.');
    if (dot != std::string::npos) {
        const std::string suffix = service.substr(dot);
        for (const char* known : kSuffixes)
            if (suffix == known) return service;
    }
    return service + ".service";
}

// A text that matches none of these, even an empty one, gives kOther, which makes RestartService
// stop the unit before starting it.
ServiceState StateOfActiveState(const std::string& activeState) {
    if (activeState == "active") return ServiceState::kRunning;
    if (activeState == "activating") return ServiceState::kStartPending;
    if (activeState == "inactive" || activeState == "failed") return ServiceState::kStopped;
    return ServiceState::kOther;
}

void TableServiceBackend::Set(const std::string& unit, const std::string& activeState) {
    std::lock_guard<std::mutex> guard(lock_);
    units_[unit] = activeState;
}

void TableServiceBackend::Remove(const std::string& unit) {
    std::lock_guard<std::mutex> guard(lock_);
    units_.erase(unit);
}

// Stop fails the same way, since it queries first; Start and Restart do not look at this setting.
void TableServiceBackend::Fail(ServiceStep step, int error) {
    std::lock_guard<std::mutex> guard(lock_);
    failStep_ = step;
    failError_ = error;
}

// Counts every call, also those that fail. A failure set by Fail comes before the table, so it
// hides whether the unit exists.
ServiceQuery TableServiceBackend::Query(const std::string&, const std::string& unit, unsigned) {
    std::lock_guard<std::mutex> guard(lock_);
    ++queries_;
    ServiceQuery out;
    if (failStep_ != ServiceStep::kNone) {
        out.failed = failStep_;
        out.error = failError_;
        return out;
    }
    auto found = units_.find(unit);
    if (found == units_.end()) {
        out.failed = ServiceStep::kAccessService;
        out.error = kErrorServiceDoesNotExist;
        return out;
    }
    out.state = StateOfActiveState(found->second);
    return out;
}

int TableServiceBackend::Stop(const std::string& host, const std::string& unit, unsigned timeoutMs,
                              StopOutcome* outcome) {
    // Query takes lock_ itself and the mutex is not recursive, so it has to return before the lock
    // is taken here. This also adds one to Queries().
    ServiceQuery state = Query(host, unit, timeoutMs);
    if (state.failed != ServiceStep::kNone) return state.error;
    std::lock_guard<std::mutex> guard(lock_);
    if (state.state == ServiceState::kStopped) {
        *outcome = StopOutcome::kAlreadyStopped;
        return 0;
    }
    // Recorded only when a stop is really needed: a unit that is already stopped leaves no entry
    // in Calls().
    calls_.push_back("stop " + unit);
    if (stuck_[unit]) {
        *outcome = StopOutcome::kBoundPassed;
    } else {
        units_[unit] = "inactive";
        *outcome = StopOutcome::kStopped;
    }
    return 0;
}

// The call is recorded before anything can fail, so Calls() shows refused starts as well. An error
// set by FailStart comes before the check for a missing unit.
int TableServiceBackend::Start(const std::string&, const std::string& unit, unsigned) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("start " + unit);
    if (startError_) return startError_;
    if (!units_.count(unit)) return kErrorServiceDoesNotExist;
    units_[unit] = "active";
    return 0;
}

int TableServiceBackend::Restart(const std::string&, const std::string& unit, unsigned) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("restart " + unit);
    if (startError_) return startError_;
    // Unlike Start, this does not check the table, so an unknown unit is added as active.
    // RestartService queries the unit first and does not get here with a missing one.
    units_[unit] = "active";
    return 0;
}

void TableServiceBackend::SetStuck(const std::string& unit, bool stuck) {
    std::lock_guard<std::mutex> guard(lock_);
    stuck_[unit] = stuck;
}

// Applies to Restart as well as Start, until it is set back to 0.
void TableServiceBackend::FailStart(int error) {
    std::lock_guard<std::mutex> guard(lock_);
    startError_ = error;
}

std::vector<std::string> TableServiceBackend::Calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

int TableServiceBackend::Queries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queries_;
}

// Malformed names are answered here and never reach the back end, so the table back end does not
// count them as queries.
ServiceQuery QueryService(const std::string& host, const std::string& service, unsigned timeoutMs) {
    const std::string unit = UnitName(service);
    if (!ValidUnitName(unit)) {
        ServiceQuery out;
        out.failed = ServiceStep::kAccessService;
        out.error = kErrorServiceDoesNotExist;
        return out;
    }
    return Backend().Query(host, unit, timeoutMs);
}

bool ServiceManagerAvailable() {
    ServiceBackend* test = g_testBackend.load(std::memory_order_acquire);
    if (test) return test->Available();
    // Asked once per profile as profiles load: the answer holds for a while.
    static std::mutex lock;
    static std::chrono::steady_clock::time_point checked;
    static bool available = false;
    // Held during the check too, so threads that arrive together wait for one answer instead of
    // each opening a connection.
    std::lock_guard<std::mutex> guard(lock);
    const auto now = std::chrono::steady_clock::now();
    // A zero time point means never asked. After that an answer, also a negative one, is reused
    // for 10 seconds.
    if (checked.time_since_epoch().count() == 0 || now - checked > std::chrono::seconds(10)) {
        available = Systemd().Available();
        checked = now;
    }
    return available;
}

void SetServiceBus(ServiceBus bus) { g_bus.store(bus, std::memory_order_release); }
ServiceBus CurrentServiceBus() { return g_bus.load(std::memory_order_acquire); }

// The state found first decides the way: running goes to the manager's own restart, stopped
// straight to Start, and anything else through Stop and then Start. If the query fails, nothing is
// stopped or started.
RestartResult RestartService(const std::string& host, const std::string& service, unsigned boundMs) {
    RestartResult out;
    const ServiceQuery query = QueryService(host, service, 20000);
    if (query.failed == ServiceStep::kOpenManager || query.failed == ServiceStep::kAccessService ||
        query.failed == ServiceStep::kQueryStatus) {
        // Callers see two kinds of failure only: a failed status read is reported as
        // kAccessService too.
        out.failed = query.failed == ServiceStep::kOpenManager ? ServiceStep::kOpenManager : ServiceStep::kAccessService;
        out.error = query.error;
        return out;
    }
    const std::string unit = UnitName(service);
    ServiceBackend& backend = Backend();
    if (query.state == ServiceState::kStopped) {
        out.stop = StopOutcome::kAlreadyStopped;
    } else if (query.state == ServiceState::kRunning) {
        // Set before the call, so stop says kRestarted even when the restart fails; error tells
        // the two apart.
        out.stop = StopOutcome::kRestarted;
        out.error = backend.Restart(host, unit, boundMs);
        return out;
    } else {
        // This bound is for the stop alone. Start gets the full bound again, so with 120000 ms the
        // two waits can add up to 240 seconds.
        const int error = backend.Stop(host, unit, boundMs, &out.stop);
        // A stop the manager refused still leaves the start to be tried,
        // as after a bound that passed.
        if (error) out.stop = StopOutcome::kBoundPassed;
    }
    // failed stays kNone here, so a start that went wrong shows only in error, which started()
    // checks as well.
    out.error = backend.Start(host, unit, boundMs);
    return out;
}

void SetServiceBackendForTesting(ServiceBackend* backend) { g_testBackend.store(backend, std::memory_order_release); }

}  // namespace qv::services
