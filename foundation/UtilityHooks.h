// What the foundation's small utilities (time formatting, file types, file
// reads) need from the engine's registration and environment: the host's
// texts, the module INI, the user's system date settings and the host's error
// display. Each engine keeps its own (Engine::Utilities()); the registration
// fills them in once it has them; until then every hook has a plain default,
// so the utilities work (and can be tested) on their own. A test hands its
// stand-ins to its own engine.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The system's own date settings ([intl] iDate, sDate, sTime of the machine,
// not the module INI's): date order 0 month-day-year, 1 day-month-year,
// 2 year-month-day, and one separator character each.
struct SystemDateSettings {
    int16_t order = 0;
    char dateSeparator = '/';
    char timeSeparator = ':';
};

struct UtilityHooks {
    // The host text of a string id; the answer stays valid until the engine
    // deregisters. Null: every host text reads as "String Not Found!".
    const char* (*loadResourceString)(uint16_t id) = nullptr;
    // The path of the module INI. Null: the relative path
    // "<module folder>/<module INI>" (the engine before initialisation).
    std::string (*moduleIniPath)() = nullptr;
    // The system's date settings. Null: order 0 with "/" and ":".
    SystemDateSettings (*systemDateSettings)() = nullptr;
    // Shows an error to the user (title, message), no owner window. Null: the
    // message goes to the debug trace.
    void (*displayError)(const char* title, const char* message) = nullptr;
    // Asks the user a yes/no question (title, message): 1 yes, 0 no. Null:
    // every question is answered no.
    int (*askYesNo)(const char* title, const char* message) = nullptr;

    // The hooks' answers, with the defaults above.
    const char* Text(uint16_t id) const;
    std::string ModuleIni() const;
    SystemDateSettings SystemDate() const;
    void ShowError(const char* title, const char* message) const;
    bool AskYesNo(const char* title, const char* message) const;
};

// The text of a host text that could not be found.
inline constexpr const char* kMissingHostText = "String Not Found!";

ZAN_NAMESPACE_END
