// A shared library of the system opened by the host with dlopen(RTLD_LOCAL),
// so that both engines can live in one process without sharing symbols.
// The host never looks up an export by hand: each library's exports are bound
// once, typed, by its binding (host/EngineLibrary.h for the two engines).
#pragma once

#include <string>
#include <vector>

namespace quorvane {

class Library {
public:
    // Opens lib<name>.so from LibraryFolder(), or from `folder`. Check ok()
    // and error().
    explicit Library(const std::string& name);
    Library(const std::string& name, const std::string& folder);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // The exported symbol, or null when the library lacks it.
    void* Symbol(const char* name) const;

    // Points `slot` at the export `name`, with the slot's own type. When the
    // library lacks it the slot is null and, if `missing` is given, the name
    // is added there.
    template <typename T>
    void Bind(T*& slot, const char* name, std::vector<std::string>* missing) const {
        slot = reinterpret_cast<T*>(Symbol(name));
        if (!slot && missing) missing->push_back(name);
    }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

// The folder above the one holding the running program (PREFIX/ for
// PREFIX/bin/quorvane, of the build tree for build/bin/quorvane), found from
// the program itself, never from a path compiled in. Ends with '/'; "./"
// when the program's own path cannot be read.
std::string ProgramPrefix();

// The folder holding the system's libraries: $QUORVANE_LIB_DIR, else
// ProgramPrefix() + "lib/". Ends with '/'.
std::string LibraryFolder();

// The folder of the data the program ships (report templates and
// vocabulary, styles, host texts): ProgramPrefix() + "share/quorvane/".
// An installation has its copy there; a build tree has links to the source
// tree's folders there. Ends with '/'.
std::string SharedDataFolder();

// The names of the four libraries.
inline constexpr const char* kWebEngine = "Zanthor";
inline constexpr const char* kStreamEngine = "zanthor_stream";
inline constexpr const char* kWarehouse = "Warehouse";
inline constexpr const char* kCartridge = "qvm_alrt";

}  // namespace quorvane
