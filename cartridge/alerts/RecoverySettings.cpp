/*
 * Keeps the recovery actions of an alert in numbered slots and moves them to and from an ini
 * document. Each slot has a kind and, unless the kind is "no action", one record with that kind's
 * settings. SetAction creates the matching record, and reading relies on it: the kind is read from
 * [Recovery] first, then the new record fills itself from the slot's own section. One field table
 * per record type drives both its reading and its writing. The overloads that take a file name
 * wrap those that take a document.
 */
#include "cartridge/alerts/RecoverySettings.h"

#include <cstring>

#include "cartridge/alerts/AlertFields.h"

namespace qvm {
namespace {

using namespace fields;

constexpr uint16_t kWidth = 255;
// Indexed by the RECOVER_ values, so the order must match them. The names are also what the file
// stores, so changing one makes existing files read as "no action".
const char* const kKindNames[] = {"RECOVER_NO_ACTION", "RECOVER_RESTART_SERVICE", "RECOVER_EXEC_APPLICATION",
                                  "RECOVER_REBOOT"};

using S = RecoverRestartService;
// Read and Write share this table, so a setting added here is both loaded and saved. The password
// is kSecret, unlike the plain text fields around it.
const Field<S> kServiceFields[] = {
    {"RecoverServiceName", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &S::RecoverServiceName},
    {"RecoverServiceDesc", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &S::RecoverServiceDesc},
    {"RecoverServiceServer", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &S::RecoverServiceServer},
    {"RecoverServiceUser", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &S::RecoverServiceUser},
    {"RecoverServicePassword", nullptr, Kind::kSecret, kWidth, 0, false, Need::kNone, kCurrent,
     &S::RecoverServicePassword},
    {"RecoverEffectDelay", nullptr, Kind::kInt, 0, 0, false, Need::kNone, kCurrent, &S::RecoverEffectDelay},
    {"RecoverAttemptCount", nullptr, Kind::kInt, 0, 0, false, Need::kNone, kCurrent, &S::RecoverAttemptCount},
};

using E = RecoverExecApplication;
// RecoverEffectDelay and RecoverAttemptCount use the same key names as in the service table; they
// do not collide because each slot has its own section.
const Field<E> kExecFields[] = {
    {"RecoverExecCmd", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &E::RecoverExecCmd},
    {"RecoverEffectDelay", nullptr, Kind::kInt, 0, 0, false, Need::kNone, kCurrent, &E::RecoverEffectDelay},
    {"RecoverAttemptCount", nullptr, Kind::kInt, 0, 0, false, Need::kNone, kCurrent, &E::RecoverAttemptCount},
};

using R = RecoverReboot;
// RecoverEnableWarning is the one field here read as kAtLeastOne and not as a plain kInt.
const Field<R> kRebootFields[] = {
    {"RecoverRebootWarning", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &R::RecoverRebootWarning},
    {"RecoverRebootWarningTimer", nullptr, Kind::kInt, 0, 0, false, Need::kNone, kCurrent,
     &R::RecoverRebootWarningTimer},
    {"RecoverRebootServer", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &R::RecoverRebootServer},
    {"RecoverRebootUser", nullptr, Kind::kText, kWidth, 0, false, Need::kNone, kCurrent, &R::RecoverRebootUser},
    {"RecoverRebootPassword", nullptr, Kind::kSecret, kWidth, 0, false, Need::kNone, kCurrent,
     &R::RecoverRebootPassword},
    {"RecoverEnableWarning", nullptr, Kind::kAtLeastOne, 0, 0, false, Need::kNone, kCurrent,
     &R::RecoverEnableWarning},
    {"RecoverAttemptCount", nullptr, Kind::kInt, 0, 0, false, Need::kNone, kCurrent, &R::RecoverAttemptCount},
};

// Slots count from 0 in the code and from 1 in the file: slot 0 has the section "Recovery_Action1"
// and, under [Recovery], the key "RecoveryAction1". Only the section name has the underscore.
std::string ActionSection(int slot) { return "Recovery_Action" + std::to_string(slot + 1); }
std::string ActionKey(int slot) { return "RecoveryAction" + std::to_string(slot + 1); }

template <typename T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& record) {
    // Makes a separate record, so the copy can be changed without touching the source; an empty
    // pointer stays empty.
    return record ? std::make_unique<T>(*record) : nullptr;
}

}  // namespace

void RecoverRestartService::Read(const qv::ini::Document& doc, const std::string& section, bool* inClear) {
    fields::Read(doc, section, kServiceFields, kCurrent, *this, inClear);
}
bool RecoverRestartService::Write(qv::ini::Document& doc, const std::string& section) const {
    return fields::Write(doc, section, kServiceFields, *this);
}
void RecoverExecApplication::Read(const qv::ini::Document& doc, const std::string& section, bool* inClear) {
    fields::Read(doc, section, kExecFields, kCurrent, *this, inClear);
}
bool RecoverExecApplication::Write(qv::ini::Document& doc, const std::string& section) const {
    return fields::Write(doc, section, kExecFields, *this);
}
void RecoverReboot::Read(const qv::ini::Document& doc, const std::string& section, bool* inClear) {
    fields::Read(doc, section, kRebootFields, kCurrent, *this, inClear);
}
bool RecoverReboot::Write(qv::ini::Document& doc, const std::string& section) const {
    return fields::Write(doc, section, kRebootFields, *this);
}

// Written by hand because the records are held by unique_ptr, which cannot be copied. Only the
// record that belongs to the slot's kind is taken over, so a new kind needs its own case here as
// well as in SetAction, Read and Write.
RecoverySettings::RecoverySettings(const RecoverySettings& o) {
    for (int i = 0; i < kSlots; ++i) {
        const Slot& from = o.Slots[i];
        Slot& to = Slots[i];
        to.Kind = from.Kind;
        switch (from.Kind) {
            case RECOVER_RESTART_SERVICE: to.Service = CopyOf(from.Service); break;
            case RECOVER_EXEC_APPLICATION: to.Exec = CopyOf(from.Exec); break;
            case RECOVER_REBOOT: to.Reboot = CopyOf(from.Reboot); break;
            default: break;
        }
    }
}

const char* RecoverySettings::ActionKindName(int32_t kind) {
    // A kind outside the table gives the name of "no action", which also keeps the index within
    // bounds.
    return kind >= 0 && kind <= RECOVER_REBOOT ? kKindNames[kind] : kKindNames[0];
}

int32_t RecoverySettings::ActionKindFromName(const char* name) {
    // The comparison is exact, including case. A null, empty or unknown name gives "no action".
    if (!name) return RECOVER_NO_ACTION;
    for (int32_t kind = 0; kind <= RECOVER_REBOOT; ++kind)
        if (std::strcmp(kKindNames[kind], name) == 0) return kind;
    return RECOVER_NO_ACTION;
}

void RecoverySettings::Clear() {
    // Assigning a fresh Slot also frees the record the old one owned.
    for (Slot& slot : Slots) slot = Slot();
}

void RecoverySettings::SetAction(int slot, int32_t kind) {
    if (slot < 0 || slot >= kSlots) return;
    Slot& target = Slots[slot];
    // Drops the old record first, even when the kind stays the same, so the settings start from
    // their defaults and a slot never holds records of two kinds.
    target = Slot();
    target.Kind = kind >= 0 && kind <= RECOVER_REBOOT ? kind : RECOVER_NO_ACTION;
    switch (target.Kind) {
        case RECOVER_RESTART_SERVICE: target.Service = std::make_unique<RecoverRestartService>(); break;
        case RECOVER_EXEC_APPLICATION: target.Exec = std::make_unique<RecoverExecApplication>(); break;
        case RECOVER_REBOOT: target.Reboot = std::make_unique<RecoverReboot>(); break;
        default: break;
    }
}

// Replaces whatever the slots held before; a slot whose key is missing from [Recovery] becomes "no
// action".
void RecoverySettings::Read(const qv::ini::Document& doc, bool* inClear) {
    for (int i = 0; i < kSlots; ++i) {
        std::string name = GetText(doc, "Recovery", ActionKey(i), "", 511);
        SetAction(i, ActionKindFromName(name.c_str()));
        Slot& slot = Slots[i];
        const std::string section = ActionSection(i);
        // At most one of these three pointers is set, since SetAction has just rebuilt the slot.
        if (slot.Service) slot.Service->Read(doc, section, inClear);
        if (slot.Exec) slot.Exec->Read(doc, section, inClear);
        if (slot.Reboot) slot.Reboot->Read(doc, section, inClear);
    }
}

bool RecoverySettings::Write(qv::ini::Document& doc) const {
    for (int i = 0; i < kSlots; ++i) {
        const Slot& slot = Slots[i];
        // The kind is written for unused slots too, so an action that was removed does not come
        // back from an older entry.
        doc.Set("Recovery", ActionKey(i), ActionKindName(slot.Kind));
        const std::string section = ActionSection(i);
        // Stops at the first record that fails, by which time the document may already hold the
        // slots before it.
        if (slot.Service && !slot.Service->Write(doc, section)) return false;
        if (slot.Exec && !slot.Exec->Write(doc, section)) return false;
        if (slot.Reboot && !slot.Reboot->Write(doc, section)) return false;
    }
    return true;
}

bool RecoverySettings::Read(const std::string& file) {
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    bool inClear = false;
    Read(doc, &inClear);
    // When a record reports through inClear, the settings just read are written back to the same
    // file.
    if (inClear) Write(file);
    return true;
}

bool RecoverySettings::Write(const std::string& file) const {
    bool written = true;
    // The lambda both stores and returns the result, so a failed record is known to Update and to
    // the return below. Mode 0600 limits the file to its owner, as it can hold passwords.
    bool saved = qv::ini::Update(file, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

}  // namespace qvm
