// The cartridge's settings file "qvm_alrt/qvm_alrt.ini": its path, and the
// version keys of [General] that every installation gets.
#pragma once

#include <string>

namespace qvm {

class CartridgeIniFile {
public:
    CartridgeIniFile() = default;
    // Open(path).
    explicit CartridgeIniFile(const std::string& path) { Open(path); }

    // Keeps the path, reads [General] MajorVersion (default 1, not used) and
    // MinorVersion (default 0), and when MinorVersion is below 1 writes
    // MajorVersion=1 and MinorVersion=1. False for an empty path.
    bool Open(const std::string& path);
    // Replaces the path; whether a non-empty path is set.
    bool SetPath(const std::string& path);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qvm
