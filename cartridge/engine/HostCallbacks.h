// The host's callbacks, one slot per code (SupplyCallback). Every caller goes
// through the wrappers below, which give a defined answer when the host
// supplied nothing for a code:
//   Message        answers 1 (OK) after a trace line;
//   ProfileChanged does nothing;
//   RunReport      answers 3 (another error);
//   SendTrap       answers false (the caller decides what that means);
//                  a supplied one answers the host's answer (non-zero: sent);
//   Get/SetService leave the record untouched, trace that the host offers no
//                  service settings and answer false; SetService answers
//                  whether the host stored the record.
// Slots are written while the host registers (before monitoring starts) and
// read from any thread; each is an atomic pointer.
#pragma once

#include <atomic>

#include "qvm/Cartridge.h"

namespace qvm {

class HostCallbacks {
public:
    // The codes the cartridge keeps: 1, 6 to 10, 12 to 15, 17 to 19.
    static bool IsKnownCode(int code);

    // Keeps function in the slot of code (a later call replaces it); false,
    // keeping nothing, for a code outside the table.
    bool Supply(int code, void* function);
    void* Get(int code) const;
    // Empties every slot (the library is detached).
    void Clear();

    int Message(const char* title, const char* text, int kind) const;
    void ProfileChanged(void* profile) const;
    bool HasProfileChanged() const { return Get(HOST_CALLBACK_PROFILE_CHANGED) != nullptr; }
    int RunReport(const char* script, const char* scriptFolder, const char* installFolder,
                  const char* cartridgeFolder, const char* controlFile, void* context, void* valueCallback,
                  void* statusCallback, void* fileCallback) const;
    bool SendTrap(const char* text) const;
    bool GetService(ServiceSettings* settings) const;
    bool SetService(ServiceSettings* settings) const;

    // The user token the host handed to InitializeSupportLibrary (null when
    // none): the local reboot of the recovery actions uses it.
    void SetUserToken(void* token) { userToken_.store(token); }
    void* UserToken() const { return userToken_.load(); }

private:
    static constexpr int kSlots = 20;
    std::atomic<void*> slots_[kSlots] = {};
    std::atomic<void*> userToken_{nullptr};
};

// The process-wide slots.
HostCallbacks& TheHostCallbacks();

}  // namespace qvm
