// The engine's place on disk. Every file the engine reads or writes hangs off
// the application folder: the main (module) folder with the module INI, the
// data-files, template and reports folders, and the base and region INI. The
// exported getters and INI access functions (include/zanthor/Environment.h)
// answer from the process's engine; the functions here are the same for the
// engine's own code.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Longest application folder and data folder texts.
inline constexpr size_t kMaxApplicationFolder = 255;
inline constexpr size_t kMaxDataFolder = 259;
// Output buffers of the folder getters hold this many characters.
inline constexpr size_t kPathBufferSize = 260;

// The application folder: empty until set, then a folder text ending in '/'
// of at most kMaxApplicationFolder characters. Never reset once set.
class ApplicationFolder {
public:
    // Sets the folder from a path: a text ending in '/' or '\', or naming an
    // existing folder, is the folder itself; any other path names a file and
    // its folder is taken. '\' becomes '/'. Answers the folder's length, or 0
    // (nothing changed) when it would be longer than kMaxApplicationFolder.
    size_t SetFromPath(const std::string& path);
    // Sets the folder to that of the engine library's own file.
    size_t SetFromOwnModule();

    const std::string& text() const { return folder_; }
    bool empty() const { return folder_.empty(); }

private:
    std::string folder_;
};

// The full path of the engine library's own file (the program's, when the
// engine is linked into a program).
std::string OwnModulePath();

// The names under the application folder, with the flavour's folder names.
struct EnginePaths {
    static std::string MainFolder(const std::string& app);      // "qvm_log/"
    static std::string DatfilesFolder(const std::string& app);  // "qvm_log/datfiles/"
    static std::string ReportsFolder(const std::string& app);   // "reports/Web Analysis/"
    static std::string TemplateFolder(const std::string& app);  // "qvm_log/template/"
    static std::string BaseIni(const std::string& app);         // "quorvane.ini"
    static std::string ModuleIni(const std::string& app);       // "qvm_log/qvm_log.ini"
    static std::string RegionIni(const std::string& app);       // "qvm_log/regions.ini"
};

// The paths of the process's engine, from its application folder as it stands.
std::string BaseIniPath();
std::string ModuleIniPath();
std::string RegionIniPath();
// Sets the application folder from the engine's own file when it is still
// empty, then answers the base INI path.
std::string EnsureBaseIniPath();

// The same into a buffer of kPathBufferSize characters (cut to fit).
void GetBaseIniPath(char* out);
void GetModuleIniPath(char* out);
void GetRegionIniPath(char* out);
void EnsureBaseIniPath(char* out);

// Copies text into out (room kPathBufferSize), cut to fit and terminated.
void CopyPath(const std::string& text, char* out);

ZAN_NAMESPACE_END
