// The registration exports: the cartridge's identity, the host's callbacks
// and the operations the host may ask for.
#include <cstring>

#include "qv/ExportGuard.h"
#include "cartridge/OperationTable.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/HostCallbacks.h"
#include "qvm/Cartridge.h"

// Each out pointer may be null and is then skipped, so a caller can ask for part of the identity.
// The token is kept even when all of them are null.
int InitializeSupportLibrary(void* token, int* major, int* minor, int* cartridge, char* name) {
    return qv::Guarded(0, [&] {
        if (major) *major = qvm::AlertCartridge::GetMajorVersion();
        if (minor) *minor = qvm::AlertCartridge::GetMinorVersion();
        if (cartridge) *cartridge = qvm::AlertCartridge::GetCartridgeNumber();
        static constexpr char kName[] = "Alerting/Monitoring";
        // No size is passed for name, so it needs room for 20 bytes: 19 characters and the
        // terminating zero, which sizeof counts.
        if (name) std::memcpy(name, kName, sizeof kName);
        qvm::TheHostCallbacks().SetUserToken(token);
        return 1;
    });
}

int SupplyCallback(int code, void* function) {
    return qv::Guarded(0, [&] { return qvm::TheHostCallbacks().Supply(code, function) ? 1 : 0; });
}

// Null means the code has no operation here, as for 6 or 10.
void* IsFunctionSupported(int code) {
    return qv::Guarded(static_cast<void*>(nullptr), [&] { return qvm::OperationFunction(code); });
}
