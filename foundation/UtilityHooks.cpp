/*
 * Answers each utility request through the registered hook, or with a plain default when that hook
 * is null, so callers need not test the pointers themselves.
 */
#include "foundation/UtilityHooks.h"

#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

const char* UtilityHooks::Text(uint16_t id) const {
    if (loadResourceString) {
        const char* text = loadResourceString(id);
        // A hook that finds no text may answer null; the caller then gets kMissingHostText and
        // never a null pointer.
        if (text) return text;
    }
    return kMissingHostText;
}

std::string UtilityHooks::ModuleIni() const {
    if (moduleIniPath) return moduleIniPath();
    return std::string(Flavor::kModuleFolder) + "/" + Flavor::kModuleIni;
}

SystemDateSettings UtilityHooks::SystemDate() const {
    if (systemDateSettings) return systemDateSettings();
    return SystemDateSettings{};
}

void UtilityHooks::ShowError(const char* title, const char* message) const {
    if (displayError) {
        displayError(title, message);
        return;
    }
    qvTrace("%s: %s", title ? title : "", message ? message : "");
}

bool UtilityHooks::AskYesNo(const char* title, const char* message) const {
    // A missing hook ends the test before any call and counts as no.
    return askYesNo && askYesNo(title ? title : "", message ? message : "") != 0;
}

ZAN_NAMESPACE_END
