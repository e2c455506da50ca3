/*
 * Opens the monitoring cartridge library and binds its exports by name, gathering the names it
 * lacks into one error.
 */
#include "host/CartridgeLibrary.h"

#include <vector>

namespace quorvane {

CartridgeLibrary::CartridgeLibrary() : CartridgeLibrary(LibraryFolder()) {}

CartridgeLibrary::CartridgeLibrary(const std::string& folder) : library_(kCartridge, folder) {
    if (!library_.ok()) {
        error_ = library_.error();
        return;
    }
    std::vector<std::string> missing;
#define QV_CARTRIDGE_EXPORT(name) library_.Bind(exports_.name, #name, &missing);
#include "host/CartridgeExports.inc"
#undef QV_CARTRIDGE_EXPORT
    if (missing.empty()) return;
    error_ = library_.path() + " lacks";
    // Two missing names give "PATH lacks A, B"; a non-empty error_ is what turns ok() false.
    for (size_t i = 0; i < missing.size(); ++i) error_ += (i ? ", " : " ") + missing[i];
}

}  // namespace quorvane
