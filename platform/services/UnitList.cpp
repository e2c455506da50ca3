#include "platform/services/UnitList.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace qv::services {
namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";

// The host ends up on the command line of the ssh that sd-bus starts, where a leading "-" would be
// read as an option.
bool SafeHost(const std::string& host) {
    if (host.empty() || host[0] == '-' || host.size() > 255) return false;
    // Read as unsigned, since with a signed char the bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7f || c == '\'' || c == '"' || c == '\\') return false;
    return true;
}

// Returns false so that callers can return its result directly. A number of 0 or less becomes EIO,
// so a failure is not reported with error 0.
bool Fail(int* error, int number) {
    if (error) *error = number > 0 ? number : EIO;
    return false;
}

// Reads the reply of ListUnitsByPatterns: a(ssssssouso), of which the name
// and the description are kept.
bool ReadUnits(sd_bus_message* reply, std::vector<UnitEntry>* units) {
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssssouso)") < 0) return false;
    for (;;) {
        const char *name = nullptr, *description = nullptr, *load = nullptr, *active = nullptr, *sub = nullptr,
                   *following = nullptr, *path = nullptr, *jobType = nullptr, *jobPath = nullptr;
        uint32_t job = 0;
        // Gives 0 at the end of the array. The strings belong to the reply, so UnitEntry has to
        // copy them before the reply is released.
        const int r = sd_bus_message_read(reply, "(ssssssouso)", &name, &description, &load, &active, &sub, &following,
                                          &path, &job, &jobType, &jobPath);
        if (r < 0) return false;
        if (r == 0) break;
        units->push_back(UnitEntry{name ? name : "", description ? description : ""});
    }
    return sd_bus_message_exit_container(reply) >= 0;
}

// The stand-in file named by QUORVANE_UNITS_FILE, read at each listing.
bool ListFromFile(const char* file, std::vector<UnitEntry>* units, int* error) {
    std::ifstream in(file);
    if (!in) return Fail(error, ENOENT);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        // Without a tab, substr(0, npos) takes the whole line as the name.
        UnitEntry entry{line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1)};
        // More than 8 characters means there is something before the suffix: ".service" alone is
        // dropped, as is "sshd.socket".
        if (entry.name.size() > 8 && entry.name.compare(entry.name.size() - 8, 8, ".service") == 0)
            units->push_back(std::move(entry));
    }
    return true;
}

// Not owned. The release store and the acquire load make a lister's contents visible to the thread
// that finds the pointer here.
std::atomic<UnitLister*> g_testLister{nullptr};

}  // namespace

bool SystemdUnitLister::List(const std::string& host, unsigned timeoutMs, std::vector<UnitEntry>* units, int* error) {
    sd_bus* bus = nullptr;
    int r;
    if (host.empty()) {
        // userBus_ counts only for this machine; another host is always asked for its system bus.
        r = userBus_ ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
    } else {
        if (!SafeHost(host)) return Fail(error, EINVAL);
        r = sd_bus_open_system_remote(&bus, host.c_str());
    }
    if (r < 0) return Fail(error, -r);
    // Closes the connection on every return below. The messages are released by hand before that.
    std::unique_ptr<sd_bus, sd_bus* (*)(sd_bus*)> owner(bus, sd_bus_flush_close_unref);
    // sd-bus counts in microseconds: a timeout of 0 becomes 20000 ms, thus 20000000. The cast
    // comes before the product so that it is computed in 64 bits.
    sd_bus_set_method_call_timeout(bus, static_cast<uint64_t>(timeoutMs ? timeoutMs : 20000) * 1000);
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    // Each step runs only if the one before succeeded, so r keeps the first failure for the error
    // below.
    r = sd_bus_message_new_method_call(bus, &call, kDestination, kManagerPath, kManager, "ListUnitsByPatterns");
    if (r >= 0) r = sd_bus_message_append_strv(call, nullptr);  // every state
    if (r >= 0) {
        // A writable array, because sd_bus_message_append_strv takes char** and not pointers to
        // constant text. The list ends with null.
        char pattern[] = "*.service";
        char* patterns[] = {pattern, nullptr};
        r = sd_bus_message_append_strv(call, patterns);
    }
    if (r >= 0) r = sd_bus_call(bus, call, 0, &busError, &reply);
    bool ok = r >= 0 && ReadUnits(reply, units);
    if (!ok) {
        // An error reply from the bus comes first, then the failed step's own code. When the call
        // succeeded but its reply could not be read, r is not negative and EBADMSG stands in.
        const int number = sd_bus_error_is_set(&busError) ? sd_bus_error_get_errno(&busError) : (r < 0 ? -r : EBADMSG);
        Fail(error, number);
    }
    // Unref accepts null, so this also holds when a step failed before call or reply existed.
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&busError);
    return ok;
}

void TableUnitLister::Add(const std::string& host, const std::string& unit, const std::string& description) {
    units_.emplace_back(host, UnitEntry{unit, description});
}

void TableUnitLister::Refuse(const std::string& host) { refused_.push_back(host); }

bool TableUnitLister::List(const std::string& host, unsigned, std::vector<UnitEntry>* units, int* error) {
    if (std::find(refused_.begin(), refused_.end(), host) != refused_.end()) return Fail(error, EHOSTUNREACH);
    // A host with units of its own gets only those; the ones added for "" are not mixed in.
    const bool own = std::any_of(units_.begin(), units_.end(), [&](const auto& u) { return u.first == host; });
    for (const auto& [where, unit] : units_)
        if (where == (own ? host : std::string())) units->push_back(unit);
    return true;
}

bool ListServiceUnits(const std::string& host, unsigned timeoutMs, std::vector<UnitEntry>* units, int* error) {
    if (!units) return Fail(error, EINVAL);
    if (UnitLister* test = g_testLister.load(std::memory_order_acquire))
        return test->List(host, timeoutMs, units, error);
    // A variable that is set but empty counts as not set.
    if (const char* file = std::getenv("QUORVANE_UNITS_FILE"); file && *file) return ListFromFile(file, units, error);
    // Can be shared by all calls, since it holds only the choice of bus and each List opens its
    // own connection.
    static SystemdUnitLister systemd;
    return systemd.List(host, timeoutMs, units, error);
}

void SetUnitListerForTesting(UnitLister* lister) { g_testLister.store(lister, std::memory_order_release); }

}  // namespace qv::services
