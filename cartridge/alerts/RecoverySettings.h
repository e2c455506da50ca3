// The recovery actions of a monitor profile: up to three actions tried one
// after another while the device stays down (restart a service, run a
// command line, reboot a computer), with their parameters, and the two
// run-time counters of the current stage and its attempts (kept only in
// memory and in the reboot state files, never in the profile file). The
// monitor's passes move the counters while the host may read or edit the
// actions: the counters are atomic, the actions are read and written under
// the cartridge's list lock.
//
// In the profile file: section "Recovery" with RecoveryAction1..3, each a
// kind name ("RECOVER_NO_ACTION", "RECOVER_RESTART_SERVICE",
// "RECOVER_EXEC_APPLICATION", "RECOVER_REBOOT"; any other text, other case
// included, is no action), and the parameters of action N in the section
// "Recovery_ActionN" with the keys of its record. The passwords are stored
// enciphered. A record's read defaults (missing keys) differ from a new
// record's, which is what the recovery page starts from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ini/IniDocument.h"

namespace qvm {

enum RecoveryKind : int32_t {
    RECOVER_NO_ACTION = 0,
    RECOVER_RESTART_SERVICE = 1,
    RECOVER_EXEC_APPLICATION = 2,
    RECOVER_REBOOT = 3,
};

struct RecoverRestartService {
    std::string RecoverServiceName;
    std::string RecoverServiceDesc;
    std::string RecoverServiceServer;  // empty: this computer
    std::string RecoverServiceUser;
    std::string RecoverServicePassword;
    int32_t RecoverEffectDelay = 60;  // seconds
    int32_t RecoverAttemptCount = 1;
    // *inClear is set when the password was stored in clear.
    void Read(const qv::ini::Document& doc, const std::string& section, bool* inClear);
    bool Write(qv::ini::Document& doc, const std::string& section) const;
};

struct RecoverExecApplication {
    std::string RecoverExecCmd;  // with tokens such as "%%PROFILE_DESC%%"
    int32_t RecoverEffectDelay = 60;
    int32_t RecoverAttemptCount = 1;
    void Read(const qv::ini::Document& doc, const std::string& section, bool* inClear);
    bool Write(qv::ini::Document& doc, const std::string& section) const;
};

struct RecoverReboot {
    std::string RecoverRebootServer;  // empty: this computer
    std::string RecoverRebootUser;
    std::string RecoverRebootPassword;
    bool RecoverEnableWarning = true;
    std::string RecoverRebootWarning = "Please wait for system to be rebooted...";
    int32_t RecoverRebootWarningTimer = 10;  // seconds
    int32_t RecoverAttemptCount = 1;
    void Read(const qv::ini::Document& doc, const std::string& section, bool* inClear);
    bool Write(qv::ini::Document& doc, const std::string& section) const;
};

class RecoverySettings {
public:
    static constexpr int kSlots = 3;

    struct Slot {
        int32_t Kind = RECOVER_NO_ACTION;
        // The record of Kind; the others are null.
        std::unique_ptr<RecoverRestartService> Service;
        std::unique_ptr<RecoverExecApplication> Exec;
        std::unique_ptr<RecoverReboot> Reboot;
    };

    RecoverySettings() = default;
    // The same actions; both counters of the copy are 0.
    RecoverySettings(const RecoverySettings& other);
    RecoverySettings& operator=(const RecoverySettings&) = delete;

    static const char* ActionKindName(int32_t kind);
    static int32_t ActionKindFromName(const char* name);

    // Reads the three slots; the counters stay as they are. *inClear is set
    // when a password was stored in clear.
    void Read(const qv::ini::Document& doc, bool* inClear);
    // Writes the three kind names and the sections of the slots with an
    // action. False when a password cannot be enciphered.
    bool Write(qv::ini::Document& doc) const;
    bool Read(const std::string& file);
    bool Write(const std::string& file) const;
    // Deletes the parameter records (every slot becomes no action).
    void Clear();

    // Makes slot (0 to 2) an action of kind with a new record of that kind.
    void SetAction(int slot, int32_t kind);

    std::atomic<int32_t> LastRecoveryActionAttempt{0};
    std::atomic<int32_t> LastRecoveryAction{0};
    Slot Slots[kSlots];
};

}  // namespace qvm
