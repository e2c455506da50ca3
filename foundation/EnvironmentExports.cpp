// The exported environment functions of the engine
// (include/zanthor/Environment.h): folder getters, INI access and machine
// queries. Each builds its paths from the library's Engine at the call.
#include <netdb.h>
#include <arpa/inet.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/Flavor.h"
#include "platform/ini/Ini.h"
#include "qv/ExportGuard.h"
#include "zanthor/Environment.h"

namespace {

using zan::TheEngine;

// Only the pointer is passed on, without a size, so the caller must provide a buffer with room for
// a whole path. A null buffer gives null.
char* Answer(const std::string& path, char* out) {
    if (!out) return nullptr;
    zan::CopyPath(path, out);
    return out;
}

// Answers by value. The temporary lives until the end of the full expression, so BaseIni().c_str()
// may be passed straight into a call but must not be kept.
std::string BaseIni() { return TheEngine().BaseIniPath(); }
std::string ModuleIni() { return TheEngine().ModuleIniPath(); }
std::string RegionIni() { return TheEngine().RegionIniPath(); }

uint32_t ReadString(const std::string& file, const char* section, const char* key, const char* defaultValue,
                    char* out, uint32_t size) {
    // Without room for even the terminator the answer is 0, and the file is not read.
    if (!out || size == 0) return 0;
    return GetPrivateProfileString(section, key, defaultValue, out, size, file.c_str());
}

int32_t WriteUnsigned(const std::string& file, const char* section, const char* key, int32_t value) {
    char text[16];
    // Negative values are stored in unsigned form: -1 becomes "4294967295". The cast to 32 bits
    // comes first because unsigned long may have 64, where -1 would take 20 digits and overflow
    // the 16 characters of text; 10 digits and the terminator fit.
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    return WritePrivateProfileString(section, key, text, file.c_str());
}

}  // namespace

// Guarded's first argument is the answer when the body throws. Here, as in the folder getters
// below, that is the caller's own buffer.
char* ZAN_GetExePath(char* out) {
    return qv::Guarded(out, [&] { return Answer(TheEngine().ApplicationFolderText(), out); });
}

char* ZAN_GetMainPath(char* out) {
    return qv::Guarded(out, [&] { return Answer(TheEngine().MainFolder(), out); });
}

char* ZAN_GetDatfilesPath(char* out) {
    return qv::Guarded(out, [&] { return Answer(TheEngine().DatfilesFolder(), out); });
}

char* ZAN_GetReportsPath(char* out) {
    return qv::Guarded(out, [&] { return Answer(TheEngine().ReportsFolder(), out); });
}

char* ZAN_GetTemplatePath(char* out) {
    return qv::Guarded(out, [&] { return Answer(TheEngine().TemplateFolder(), out); });
}

char* ZAN_GetIniFilePath(uint32_t which, char* out) {
    // The fallback is null here, so an unknown number, a null buffer and a failure all give null.
    // The lambda names its return type because its branches return both char* and nullptr, from
    // which none could be deduced.
    return qv::Guarded(nullptr, [&]() -> char* {
        switch (which) {
            case 0: return Answer(BaseIni(), out);
            case 1: return Answer(ModuleIni(), out);
            case 2: return Answer(RegionIni(), out);
            default: return nullptr;
        }
    });
}

int32_t GetBaseProfileInt(const char* section, const char* key, int32_t defaultValue) {
    // A failure answers the caller's default, just as a missing key does.
    return qv::Guarded(defaultValue,
                       [&] { return GetPrivateProfileInt(section, key, defaultValue, BaseIni().c_str()); });
}

int32_t GetModuleProfileInt(const char* section, const char* key, int32_t defaultValue) {
    return qv::Guarded(defaultValue,
                       [&] { return GetPrivateProfileInt(section, key, defaultValue, ModuleIni().c_str()); });
}

uint32_t GetBaseProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                              uint32_t size) {
    return qv::Guarded(0u, [&] { return ReadString(BaseIni(), section, key, defaultValue, out, size); });
}

uint32_t GetModuleProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                uint32_t size) {
    return qv::Guarded(0u, [&] { return ReadString(ModuleIni(), section, key, defaultValue, out, size); });
}

#if !ZAN_FLAVOR_STREAM
// Left out of the stream flavor, although ZAN_GetIniFilePath still answers the region path there
// for 2.
uint32_t GetRegionProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                uint32_t size) {
    return qv::Guarded(0u, [&] { return ReadString(RegionIni(), section, key, defaultValue, out, size); });
}
#endif

int32_t WriteBaseProfileString(const char* section, const char* key, const char* value) {
    return qv::Guarded(0, [&] { return WritePrivateProfileString(section, key, value, BaseIni().c_str()); });
}

int32_t WriteModuleProfileString(const char* section, const char* key, const char* value) {
    return qv::Guarded(0, [&] { return WritePrivateProfileString(section, key, value, ModuleIni().c_str()); });
}

int32_t WriteBaseProfileInt(const char* section, const char* key, int32_t value) {
    return qv::Guarded(0, [&] { return WriteUnsigned(BaseIni(), section, key, value); });
}

int32_t WriteModuleProfileInt(const char* section, const char* key, int32_t value) {
    return qv::Guarded(0, [&] { return WriteUnsigned(ModuleIni(), section, key, value); });
}

uint16_t ADT_GetErrorTxtMsg(uint16_t /*id*/, char* out, uint16_t size) {
    qv::Guarded([&] {
        // Every id gets the same text, cut to fit and terminated: a size of 10 leaves "Undefined".
        // The return value is 0 whether or not anything was written.
        if (out && size > 0) std::snprintf(out, size, "%s", "Undefined Error");
    });
    return 0;
}

void GetOSInfo(int32_t* platformId, int32_t* majorVersion) {
    // The platform id of the family with threads (the look-up and charting
    // code choose their defaults by it); the kernel's major version, at
    // least 4, so no code takes the paths of older systems.
    qv::Guarded([&] {
        // Either pointer may be null when the caller wants only the other value.
        if (platformId) *platformId = 2;
        if (majorVersion) {
            struct utsname name;
            // atoi stops at the first dot, so a release of "5.15.0" gives 5. A failed uname counts
            // as 0, which the next line raises to 4.
            int major = ::uname(&name) == 0 ? std::atoi(name.release) : 0;
            *majorVersion = major < 4 ? 4 : major;
        }
    });
}

// Writes one address as text into each row of out and answers the number of rows filled. A max of
// 0 or less means no limit, so out must then have room for every address of the host.
int32_t GetMachineIPAddresses(char (*out)[40], int32_t max) {
    return qv::Guarded(0, [&] {
        if (!out || !TheEngine().NetLibLoaded()) return 0;
        char host[300];
        if (::gethostname(host, sizeof host) != 0) return 0;
        // A host name that was cut to fit may come back without a terminator.
        host[sizeof host - 1] = '\0';
        addrinfo hints{};
        // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid. Naming
        // one socket type keeps an address from being listed once for each type.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return 0;
        int32_t count = 0;
        for (addrinfo* entry = list; entry && (max <= 0 || count < max); entry = entry->ai_next) {
            auto* address = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
            // An address that cannot be converted is skipped without advancing count, so the next
            // one takes the same row and the filled rows stay contiguous.
            if (!::inet_ntop(AF_INET, &address->sin_addr, out[count], 40)) continue;
            ++count;
        }
        ::freeaddrinfo(list);
        return count;
    });
}

// Answers a string literal, which stays valid for the whole run and must not be freed.
const char* ZAN_GetTemplateFilename(void) {
    return qv::Guarded(nullptr, [] { return zan::Flavor::kStream ? "template.var" : "cluster.var"; });
}
