// A shared library of the system opened by the host with dlopen(RTLD_LOCAL),
// so that both engines can live in one process without sharing symbols.
#pragma once

#include <string>

namespace quorvane {

class Library {
public:
    // Opens lib<name>.so from LibraryFolder(). Check ok() and error().
    explicit Library(const std::string& name);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // The exported symbol, or null when the library lacks it.
    void* Symbol(const char* name) const;
    template <typename Fn>
    Fn Function(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

// The folder holding the system's libraries: $QUORVANE_LIB_DIR, else the
// folder "lib" beside the folder of the quorvane program. Ends with '/'.
std::string LibraryFolder();

// The names of the four libraries.
inline constexpr const char* kWebEngine = "Zanthor";
inline constexpr const char* kStreamEngine = "zanthor_stream";
inline constexpr const char* kWarehouse = "Warehouse";
inline constexpr const char* kCartridge = "qvm_alrt";

}  // namespace quorvane
