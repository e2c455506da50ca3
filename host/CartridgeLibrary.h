// The monitoring cartridge library (libqvm_alrt.so) opened and bound: every
// export of include/qvm/Cartridge.h as one typed pointer named as the export,
// looked up once when the library is opened. Host commands and tests call
// the cartridge through it (usually through a CartridgeSession):
//
//     CartridgeLibrary cartridge;
//     if (!cartridge.ok()) ... cartridge.error() ...
//     int count = cartridge->GetProtocolCount();
//
// To add an export, declare it in include/qvm/Cartridge.h and add its line
// to host/CartridgeExports.inc.
#pragma once

#include <string>

#include "host/Library.h"
#include "qvm/Cartridge.h"
#include "qvm/Reports.h"

namespace quorvane {

// One member per export, with the type of its declaration. Null until bound.
struct CartridgeExports {
#define QV_CARTRIDGE_EXPORT(name) decltype(&::name) name = nullptr;
#include "host/CartridgeExports.inc"
#undef QV_CARTRIDGE_EXPORT
};

class CartridgeLibrary {
public:
    // Opens libqvm_alrt.so from LibraryFolder(), or from `folder`, and binds
    // every export; a library lacking one does not bind.
    CartridgeLibrary();
    explicit CartridgeLibrary(const std::string& folder);
    CartridgeLibrary(const CartridgeLibrary&) = delete;
    CartridgeLibrary& operator=(const CartridgeLibrary&) = delete;

    // True when the library was opened and bound; otherwise error() says why
    // and no export may be called.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return library_.path(); }

    const CartridgeExports& exports() const { return exports_; }
    const CartridgeExports* operator->() const { return &exports_; }

private:
    Library library_;
    CartridgeExports exports_;
    std::string error_;
};

}  // namespace quorvane
