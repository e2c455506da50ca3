/*
 * Holds the function pointers the host registers by code and calls them on behalf of the
 * cartridge. Supply fills a slot, Get reads it, and each wrapper casts the untyped pointer back to
 * the signature of its code before calling it. A function supplied under the wrong code would
 * therefore be called with the wrong signature, as nothing here can check it.
 */
#include "cartridge/engine/HostCallbacks.h"

#include "platform/trace/Trace.h"

namespace qvm {

bool HostCallbacks::IsKnownCode(int code) {
    switch (code) {
        // Supply indexes the slots with no other bounds check, so a code added here must stay
        // below kSlots (20).
        case 1: case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 14: case 15: case 17: case 18:
        case 19:
            return true;
        default:
            return false;
    }
}

bool HostCallbacks::Supply(int code, void* function) {
    if (!IsKnownCode(code)) return false;
    slots_[code].store(function);
    return true;
}

// Unlike Supply, this accepts any number: one outside the array reads as null, and so does an
// unused one such as 11, which Supply never fills.
void* HostCallbacks::Get(int code) const { return code >= 0 && code < kSlots ? slots_[code].load() : nullptr; }

// Slots are emptied one by one, so a concurrent reader may find some already null and others still
// set.
void HostCallbacks::Clear() {
    for (auto& slot : slots_) slot.store(nullptr);
    userToken_.store(nullptr);
}

int HostCallbacks::Message(const char* title, const char* text, int kind) const {
    auto fn = reinterpret_cast<QVM_MessageCallback>(Get(HOST_CALLBACK_MESSAGE));
    if (!fn) {
        qvTrace("qvm_alrt: no host message callback: %s: %s", title ? title : "", text ? text : "");
        return 1;
    }
    // The callback takes the text twice, as first and third argument, with the title between them.
    return fn(text, title, text, kind);
}

void HostCallbacks::ProfileChanged(void* profile) const {
    // The slot is loaded once, so the pointer tested is the pointer called even if the slot is
    // cleared meanwhile.
    if (auto fn = reinterpret_cast<QVM_ProfileChangedCallback>(Get(HOST_CALLBACK_PROFILE_CHANGED))) fn(profile);
}

int HostCallbacks::RunReport(const char* script, const char* scriptFolder, const char* installFolder,
                             const char* cartridgeFolder, const char* controlFile, void* context,
                             void* valueCallback, void* statusCallback, void* fileCallback) const {
    auto fn = reinterpret_cast<QVM_RunReportCallback>(Get(HOST_CALLBACK_RUN_REPORT));
    if (!fn) {
        qvTrace("qvm_alrt: the host runs no report scripts");
        return 3;
    }
    return fn(script, scriptFolder, installFolder, cartridgeFolder, controlFile, context, valueCallback,
              statusCallback, fileCallback);
}

bool HostCallbacks::SendTrap(const char* text) const {
    auto fn = reinterpret_cast<QVM_SendTrapCallback>(Get(HOST_CALLBACK_SEND_TRAP));
    if (!fn) {
        qvTrace("qvm_alrt: the host sends no SNMP traps");
        return false;
    }
    // The host answers whether the trap went out (non-zero: sent).
    return fn(text) != 0;
}

bool HostCallbacks::GetService(ServiceSettings* settings) const {
    auto fn = reinterpret_cast<QVM_ServiceCallback>(Get(HOST_CALLBACK_GET_SERVICE));
    // A null record takes the same way out, so the callback never receives one.
    if (!fn || !settings) {
        qvTrace("qvm_alrt: the host offers no service settings");
        return false;
    }
    // The callback's answer is not looked at: true means only that it was called, whereas
    // SetService passes the answer on.
    fn(settings);
    return true;
}

bool HostCallbacks::SetService(ServiceSettings* settings) const {
    auto fn = reinterpret_cast<QVM_ServiceCallback>(Get(HOST_CALLBACK_SET_SERVICE));
    if (!fn || !settings) {
        qvTrace("qvm_alrt: the host offers no service settings");
        return false;
    }
    return fn(settings) != 0;
}

HostCallbacks& TheHostCallbacks() {
    static HostCallbacks callbacks;
    return callbacks;
}

}  // namespace qvm
