#include "platform/services/Power.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/trace/Trace.h"

namespace qv::services {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

std::mutex g_lock;
std::string g_standIn;
int g_refuse = 0;

// The host is handed to ssh, so a leading dash, which could pass for an option, is refused. The
// loop uses unsigned char because a signed one would turn bytes from 0x80 up negative and refuse
// them too.
bool SafeHost(const std::string& host) {
    if (host.empty() || host[0] == '-' || host.size() > 255) return false;
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7f || c == '\'' || c == '"' || c == '\\') return false;
    return true;
}

// A set D-Bus error wins over r, a negative errno: r = -110 with no error gives 110. *reason is
// written only when the error has a message.
int ErrorOf(const sd_bus_error* error, int r, std::string* reason) {
    if (reason && error && sd_bus_error_is_set(error) && error->message) *reason = error->message;
    const int number = error && sd_bus_error_is_set(error) ? sd_bus_error_get_errno(error) : -r;
    return number > 0 ? number : EIO;
}

// Closes the connection however the call went.
struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() {
        if (bus) sd_bus_flush_close_unref(bus);
    }
};

int StandIn(const std::string& folder, const RebootRequest& request) {
    qvTrace("qv-services: stand-in reboot of %s in %d seconds", request.host.empty() ? "this computer" : request.host.c_str(),
            request.seconds);
    std::error_code ec;
    // With ec given this does not throw; a folder that could not be made shows up as a failing
    // fopen.
    std::filesystem::create_directories(folder, ec);
    const std::string path = (std::filesystem::path(folder) / "reboot-requested").string();
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s %d\n", request.host.empty() ? "local" : request.host.c_str(), request.seconds);
        std::fclose(f);
    } else {
        return errno ? errno : EIO;
    }
    return 0;
}

int Logind(const RebootRequest& request, std::string* reason) {
    Bus b;
    int r;
    if (request.host.empty()) {
        r = sd_bus_open_system(&b.bus);
    } else {
        if (!SafeHost(request.host)) return EINVAL;
        r = sd_bus_open_system_remote(&b.bus, request.host.c_str());
    }
    if (r < 0) {
        b.bus = nullptr;
        return ErrorOf(nullptr, r, reason);
    }
    // In microseconds, so 20 seconds for each call.
    sd_bus_set_method_call_timeout(b.bus, 20000000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (request.host.empty()) {
        r = sd_bus_call_method(b.bus, kLogin, kLoginPath, kLoginManager, "Reboot", &error, nullptr, "b", 0);
    } else {
        if (request.sendWarning) {
            r = sd_bus_call_method(b.bus, kLogin, kLoginPath, kLoginManager, "SetWallMessage", &error, nullptr, "sb",
                                   request.warning.c_str(), 1);
            // A wall message that cannot be set does not stop the reboot.
            sd_bus_error_free(&error);
        }
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        // ScheduleShutdown takes an absolute wall clock time in microseconds: at 1000 s and 5000
        // ns, a 30 second warning gives 1030000005. Negative seconds count as zero.
        const uint64_t when = static_cast<uint64_t>(now.tv_sec + (request.seconds > 0 ? request.seconds : 0)) * 1000000ull +
                              static_cast<uint64_t>(now.tv_nsec / 1000);
        r = sd_bus_call_method(b.bus, kLogin, kLoginPath, kLoginManager, "ScheduleShutdown", &error, nullptr, "st",
                               "reboot", when);
    }
    // The message belongs to error, so it is copied into *reason before the free.
    const int result = r < 0 ? ErrorOf(&error, r, reason) : 0;
    sd_bus_error_free(&error);
    return result;
}

}  // namespace

int Reboot(const RebootRequest& request, std::string* reason) {
    std::string folder;
    int refuse;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        folder = g_standIn;
        refuse = g_refuse;
    }
    if (!folder.empty()) {
        // A refused request is not written to the file.
        if (refuse) {
            if (reason) *reason = "refused by the stand-in";
            return refuse;
        }
        return StandIn(folder, request);
    }
    return Logind(request, reason);
}

void UsePowerStandIn(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_standIn = folder;
}

bool PowerStandInUsed() {
    std::lock_guard<std::mutex> lock(g_lock);
    return !g_standIn.empty();
}

void RefuseStandInReboots(int error) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_refuse = error;
}

}  // namespace qv::services
