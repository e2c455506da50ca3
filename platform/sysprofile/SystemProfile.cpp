/*
 * Reads single settings from the system profile by finding its path and handing the request to the
 * private-profile readers. The path is looked up again on each call, so a change of the
 * environment variable takes effect at the next read.
 */
#include "platform/sysprofile/SystemProfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/ini/Ini.h"

std::string SystemProfilePath() {
    const char* path = std::getenv("QUORVANE_SYSTEM_PROFILE");
    return path ? path : "";
}

uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size) {
    std::string path = SystemProfilePath();
    if (path.empty()) {
        // No profile: the default, cut to the buffer as the INI reader does.
        if (!out || size == 0) return 0;
        std::string_view text = defaultValue ? defaultValue : "";
        // One byte is kept for the terminator: with size 2, "abc" gives "a" and a return of 1.
        size_t count = std::min<size_t>(text.size(), size - 1);
        std::memcpy(out, text.data(), count);
        out[count] = '\0';
        return static_cast<uint32_t>(count);
    }
    return GetPrivateProfileString(section, key, defaultValue, out, size, path.c_str());
}

int GetProfileInt(const char* section, const char* key, int defaultValue) {
    std::string path = SystemProfilePath();
    if (path.empty()) return defaultValue;
    return GetPrivateProfileInt(section, key, defaultValue, path.c_str());
}
