/*
 * Reads, writes and compares the cookie settings of the module INI, and reduces a logged cookie
 * field to a visitor id under the run's settings. LoadRunCookieSettings or UseRunCookieSettings
 * must first put a copy into the engine's state; without one ExtractVisitorCookie empties the
 * field. A field with '=' goes through FindCookieInList or CheckCookiePair, one without it
 * straight to IsValidVisitorCookie, which picks the plug-in test or the name test. Fields are cut
 * by writing NULs into the text itself, so a result points into the caller's buffer and lives as
 * long as that does.
 */
#include "logsource/CookieSettings.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/StringHelpers.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

std::unique_ptr<CookieSettings>& RunCopy() { return TheEngine().State<RunCookies>().settings; }

// Text that does not start with a number counts as 0, so "yes" switches a flag off; "2" is kept as
// 2.
int ReadFlag(const char* key, const char* defaultValue, const std::string& ini) {
    char text[50];
    GetPrivateProfileString(kCookieSection, key, defaultValue, text, sizeof text, ini.c_str());
    return std::atoi(text);
}

int WriteFlag(const char* key, int32_t value, const std::string& ini) {
    return WritePrivateProfileString(kCookieSection, key, value ? "1" : "0", ini.c_str());
}

using qv::text::IsDigit;

}  // namespace

size_t ReadCookieSettings(CookieSettings* settings) {
    if (!settings) return 0;
    std::string ini = ModuleIniPath();
    settings->Enable = ReadFlag("Enable", "1", ini);
    settings->Validate = ReadFlag("Validate", "1", ini);
    settings->QuorvanePlugin = ReadFlag("QuorvanePlugin", "1", ini);
    settings->CookieText = ReadFlag("CookieText", "0", ini);
    return GetPrivateProfileString(kCookieSection, "CookieString", "", settings->CookieString,
                                   sizeof settings->CookieString, ini.c_str());
}

int SaveCookieSettings(const CookieSettings& settings) {
    std::string ini = ModuleIniPath();
    WriteFlag("Enable", settings.Enable, ini);
    WriteFlag("Validate", settings.Validate, ini);
    WriteFlag("QuorvanePlugin", settings.QuorvanePlugin, ini);
    WriteFlag("CookieText", settings.CookieText, ini);
    // The name is copied so that its last byte can be set to NUL: the caller's array may be full
    // without a terminator, and the write takes a C string.
    char name[sizeof settings.CookieString];
    std::memcpy(name, settings.CookieString, sizeof name);
    name[sizeof name - 1] = '\0';
    return WritePrivateProfileString(kCookieSection, "CookieString", name, ini.c_str());
}

int CookieSettingsEqual(const CookieSettings& a, const CookieSettings& b) {
    // Flags are compared as numbers, so 5 and 1 differ although both mean "on".
    return a.Enable == b.Enable && a.Validate == b.Validate && a.QuorvanePlugin == b.QuorvanePlugin &&
           a.CookieText == b.CookieText &&
           std::strncmp(a.CookieString, b.CookieString, sizeof a.CookieString) == 0;
}

int LoadRunCookieSettings() {
    std::unique_ptr<CookieSettings> settings(new (std::nothrow) CookieSettings{});
    // The old copy goes before the allocation is checked, so a failure leaves no settings instead
    // of those of an earlier run.
    RunCopy().reset();
    if (!settings) return 0;
    ReadCookieSettings(settings.get());
    RunCopy() = std::move(settings);
    return 1;
}

void Cookie_FreeGlobalSettings() { RunCopy().reset(); }

int UseRunCookieSettings(const CookieSettings& settings) {
    std::unique_ptr<CookieSettings> copy(new (std::nothrow) CookieSettings(settings));
    // The new copy is complete before the old one is freed, so settings may refer to the run's own
    // copy. A failed allocation stores null here.
    RunCopy() = std::move(copy);
    if (!RunCopy()) return 0;
    RunCopy()->CookieString[sizeof RunCopy()->CookieString - 1] = '\0';
    return 1;
}

int IsPluginCookieValue(const char* value) {
    if (!value) return 0;
    static const char kSeparators[] = {'.', '.', '.', '-', '.'};
    const char* p = value;
    for (char separator : kSeparators) {
        if (!IsDigit(*p)) return 0;
        while (IsDigit(*p)) ++p;
        // At the end of the text *p is the NUL, which matches no separator, so the scan returns
        // before reading past it.
        if (*p++ != separator) return 0;
    }
    return IsDigit(*p) ? 1 : 0;
}

int IsConfiguredCookieName(const char* name) {
    const CookieSettings* settings = RunCookieSettings();
    // An empty CookieString must be refused here: a name of just "+" is cut to "" below and would
    // match it.
    if (!settings || !name || !*name || !settings->CookieString[0]) return 0;
    if (*name == '+') ++name;
    return AsciiCompareNoCase(name, settings->CookieString) == 0 ? 1 : 0;
}

int IsValidVisitorCookie(const char* name, const char* value) {
    const CookieSettings* settings = RunCookieSettings();
    if (!settings) return 0;
    // The plug-in form takes precedence: while QuorvanePlugin is set, the configured name is not
    // looked at.
    if (settings->QuorvanePlugin) return IsPluginCookieValue(value);
    if (settings->CookieText && settings->CookieString[0]) return IsConfiguredCookieName(name);
    return 0;
}

char* CheckCookiePair(char* pair) {
    if (!pair) return nullptr;
    char* equals = std::strrchr(pair, '=');
    if (!equals) return IsValidVisitorCookie(nullptr, pair) ? pair : nullptr;
    *equals = '\0';
    char* value = equals + 1;
    return IsValidVisitorCookie(pair, value) ? value : nullptr;
}

char* FindCookieInList(char* list) {
    if (!list) return nullptr;
    char* pair = list;
    for (;;) {
        char* semicolon = std::strchr(pair, ';');
        // The cut comes before the check, so that the search for the last '=' stays within this
        // pair.
        if (semicolon) *semicolon = '\0';
        if (char* value = CheckCookiePair(pair)) return value;
        if (!semicolon) return nullptr;
        pair = semicolon + 1;
    }
}

void ExtractVisitorCookie(char** cookie) {
    if (!cookie || !*cookie) return;
    char* text = *cookie;
    // An empty text stays empty whatever the settings (and may be the shared
    // empty text, which is never written).
    if (!*text) return;
    const CookieSettings* settings = RunCookieSettings();
    if (!settings || std::strcmp(text, "-") == 0 || !settings->Enable) {
        text[0] = '\0';
        return;
    }
    if (!settings->Validate) return;
    // The two paths fail differently: a field with '=' becomes null, one without it becomes an
    // empty text.
    if (std::strchr(text, '=')) {
        *cookie = std::strchr(text, ';') ? FindCookieInList(text) : CheckCookiePair(text);
        return;
    }
    if (!IsValidVisitorCookie(nullptr, text)) text[0] = '\0';
}

void ExtractVisitorCookie(ZanRecord* record) {
    if (!record) return;
    char* cookie = record->lpszCookie;
    ExtractVisitorCookie(&cookie);
    record->lpszCookie = cookie;
}

ZAN_NAMESPACE_END
