#include "host/DataFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quorvane {

std::string DefaultDataFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    std::string folder = std::string(home) + "/.quorvane/data/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod((std::string(home) + "/.quorvane").c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

std::string KeptDataFolder(const std::string& folder) {
    std::string result = folder.empty() ? DefaultDataFolder() : folder;
    if (result.empty()) return result;
    // Files of the data folder are recorded by path: they must not depend
    // on the folder the command runs in.
    std::error_code error;
    result = std::filesystem::absolute(result, error).string();
    if (result.back() != '/') result += '/';
    std::filesystem::create_directories(result, error);
    return result;
}

}  // namespace quorvane
