// The system's own profile: the settings the system keeps for every program
// (the date and time conventions of the [intl] section among them). On this
// platform it is an INI file named by the environment variable
// QUORVANE_SYSTEM_PROFILE; without it (or when the file or key is missing)
// every read gives the caller's default, which are the system's defaults
// (month-day-year dates with "/" and ":").
#pragma once

#include <cstdint>
#include <string>

// The file that stands for the system's profile, or "" when none is named.
std::string SystemProfilePath();

// GetPrivateProfileString and GetPrivateProfileInt on the system's profile.
uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size);
int GetProfileInt(const char* section, const char* key, int defaultValue);
