// The host's operations that show the cartridge's windows: the profile
// sheets (QVM_EditProfile, QVM_CopyProfile), the option sheet
// (QVM_CreateOptionDialog) and the status panel (QVM_UpdatePanel).
#include "qv/ExportGuard.h"
#include "cartridge/dialogs/StatusPanel.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ui/Dialog.h"
#include "qvm/Cartridge.h"

// A null profile means a new one is added; any other is edited. Without an attached cartridge the
// answer is 3.
uint32_t QVM_EditProfile(void* window, PROFILE* profile, PROFILE** out) {
    return qv::Guarded(static_cast<uint32_t>(3), [&]() -> uint32_t {
        // Cleared before the first return, so a caller that gets 3 finds null in *out and not an
        // old pointer.
        if (out) *out = nullptr;
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!cartridge) return 3;
        qv::ui::Window* parent = qv::ui::WindowOf(window);
        return profile ? cartridge->EditProfile(parent, profile, out) : cartridge->AddProfile(parent, out);
    });
}

// Unlike QVM_EditProfile, a null profile is refused with 3, since there is nothing to copy from.
uint32_t QVM_CopyProfile(void* window, PROFILE* profile, PROFILE** out) {
    return qv::Guarded(static_cast<uint32_t>(3), [&]() -> uint32_t {
        if (out) *out = nullptr;
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!cartridge || !profile) return 3;
        return cartridge->CopyProfile(qv::ui::WindowOf(window), profile, out);
    });
}

// Null tells the host that there is no dialog. rect arrives untyped and is passed on as an array
// of int, so the host must supply it in that form.
void* QVM_CreateOptionDialog(void* window, void** bitmap, void* rect, char* caption, char* name) {
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!cartridge) return nullptr;
        return cartridge->CreateOptionDialog(qv::ui::WindowOf(window), bitmap, static_cast<int*>(rect), caption, name);
    });
}

// The third parameter is unnamed and ignored; only profile and mode reach the panel.
uint32_t QVM_UpdatePanel(void* window, PROFILE* profile, PROFILE*, unsigned long mode) {
    return qv::Guarded(static_cast<uint32_t>(3), [&]() -> uint32_t {
        if (!qvm::TheCartridge()) return 3;
        return qvm::UpdatePanel(qv::ui::WindowOf(window), profile, mode);
    });
}
