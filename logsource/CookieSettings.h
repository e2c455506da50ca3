// Visitor ids from cookies. The "Cookie" section of the module INI says
// whether cookies count, whether the cookie field must be validated, and
// which cookie identifies a visitor: a value written by the product's
// web-server plug-in (five digit groups "d.d.d.d-d.d") or the site's cookie
// of a configured name. The finishing step of every parsed line reduces the
// record's cookie field to that visitor id, or empties it.
//
// A report run holds its own copy of the settings (kept by the engine: one
// run at a time), read when the run is created; outside a run every cookie field is
// emptied. Used on the thread that parses the logs.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/CurrentEngine.h"
#include "foundation/Engine.h"
#include "foundation/Flavor.h"
#include "zanthor/Cookie.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

using ::CookieSettings;

inline constexpr const char* kCookieSection = "Cookie";

// Reads the settings from the module INI (missing keys take their
// defaults). Answers the length of CookieString.
size_t ReadCookieSettings(CookieSettings* settings);
// Writes them; answers the result of the last write (non-zero: written).
int SaveCookieSettings(const CookieSettings& settings);
// 1 when the four flags and CookieString (case-sensitive) are equal.
int CookieSettingsEqual(const CookieSettings& a, const CookieSettings& b);

// Creates the run's copy and reads it from the module INI (an older copy is
// replaced). Answers 1, or 0 when it cannot be allocated (every cookie field
// of the run is then emptied).
int LoadRunCookieSettings();
// Frees the run's copy.
void Cookie_FreeGlobalSettings();
// The run's copy, kept by the engine; one report run at a time. Beside it
// the streaming-media engine keeps Enable and Validate as the module INI
// gives them, for the lines read outside a run (read once).
struct RunCookies {
    std::unique_ptr<CookieSettings> settings;
    bool iniFlagsRead = false;
    int iniEnable = 1;
    int iniValidate = 1;
};
// The run's copy, or null outside a run. Asked by the finishing step of
// every line: reached without a call.
inline const CookieSettings* RunCookieSettings() { return TheEngine().State<RunCookies>().settings.get(); }
// Makes a copy of settings the run's copy (as LoadRunCookieSettings does
// from the INI). Answers 1, or 0 when it cannot be allocated.
int UseRunCookieSettings(const CookieSettings& settings);

// Reduces *cookie, a cookie text in a record's line, to the visitor id, in
// place: "-" and cookies that do not count become empty; with validation a
// "name=value" field or a ";"-separated list of them yields the first value
// that identifies a visitor (*cookie then points into the same text), or
// null when none does. A null *cookie is left alone.
void ExtractVisitorCookie(char** cookie);
// The same for the record's lpszCookie.
void ExtractVisitorCookie(ZanRecord* record);

// 1 when value (with name, which may be null) identifies a visitor under the
// run's settings: with QuorvanePlugin, the value has the plug-in form;
// otherwise, with CookieText and a CookieString, the name is the configured
// one. 0 outside a run.
int IsValidVisitorCookie(const char* name, const char* value);
// 1 when value begins with five groups of decimal digits ended by '.', '.',
// '.', '-', '.' and a digit.
int IsPluginCookieValue(const char* value);
// 1 when name is CookieString or "+" and CookieString (ASCII case ignored;
// a blank after ';' is logged as "+"); 0 for a null or empty name.
int IsConfiguredCookieName(const char* name);
// Splits pair at its last '=' (written over with a NUL) and answers the
// value when it identifies a visitor, else null. A pair without '=' is a
// value without a name.
char* CheckCookiePair(char* pair);
// Cuts list at each ';' (written over with a NUL) and answers the value of
// the first pair that identifies a visitor, else null.
char* FindCookieInList(char* list);

ZAN_NAMESPACE_END
