// The host's list of profiles: the line of each profile and its display
// state (QVM_GetMainListText).
#include <cstdint>
#include <string>

#include "cartridge/ExportGuard.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qvm/Cartridge.h"

namespace {

constexpr const char* kColumnHeader =
    "220,Profile Description\t50,Type\t150,Host/Device\t50,Status\t150,Last Time Status Changed";

void Answer(const std::string& text, char* buffer, int size) {
    if (buffer && size > 0) QVUI_BufCopy(buffer, text.c_str(), static_cast<size_t>(size));
}

}  // namespace

uint32_t QVM_GetMainListText(PROFILE* profile, char* buffer, int size) {
    return qvm::Guarded<uint32_t>("QVM_GetMainListText", 1, [&]() -> uint32_t {
        if (!profile) {
            Answer(kColumnHeader, buffer, size);
            return 0;
        }
        Answer(std::string(profile->Description) + "\t\t" + profile->Host + "\tn/a\tn/a", buffer, size);
        return 1;
    });
}
