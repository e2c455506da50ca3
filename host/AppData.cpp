#include "host/AppData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/Library.h"
#include "platform/fs/Path.h"

namespace quorvane {

const std::vector<std::string>& AppDataFiles() {
    static const std::vector<std::string> files{"style.ini", "keywords.ini", "qvm_log/report.ini",
                                                  "qvm_log/template/english.rpl", "qvm_log/datfiles/chapters.txt",
                                                  "qvm_log/template/referlog.wct", "qvm_log/template/agentlog.wct",
                                                  "qvm_log/template/standard.rpl", "qvm_stream/REPORT.INI",
                                                  "qvm_stream/Template/english.RPL"};
    return files;
}

std::string AppDataFolder() {
    std::string folder;
    if (const char* env = std::getenv("QUORVANE_APPDATA"); env && *env) {
        folder = env;
    } else {
        folder = SharedDataFolder() + "appdata/";
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::vector<std::string> InstallAppData(const std::string& appFolder, std::string* error) {
    std::vector<std::string> copied;
    std::error_code ec;
    if (appFolder.empty() || !std::filesystem::is_directory(appFolder, ec)) return copied;
    std::string app = appFolder.back() == '/' ? appFolder : appFolder + '/';
    std::string source = AppDataFolder();
    for (const std::string& name : AppDataFiles()) {
        std::string target = qv::fs::ResolvePath(app + name);
        if (qv::fs::Exists(target)) continue;
        std::string bytes;
        if (!qv::fs::ReadFile(source + name, &bytes)) {
            if (error) *error = "cannot read the shipped " + source + name + ": " + std::strerror(errno);
            continue;
        }
        std::filesystem::create_directories(qv::fs::FolderOf(target), ec);
        if (!qv::fs::WriteFileAtomic(target, bytes)) {
            if (error) *error = "cannot write " + target + ": " + std::strerror(errno);
            continue;
        }
        copied.push_back(name);
    }
    return copied;
}

const std::vector<std::string>& MonitorAppDataFiles() {
    static const std::vector<std::string> files{"qvm_alrt/template/SUMMARY.VAR", "qvm_alrt/template/SHORT.VAR",
                                                  "qvm_alrt/template/COMPLETE.VAR", "qvm_alrt/template/ENGLISH.RPL",
                                                  "qvm_alrt/template/ENGLISH.ORG", "qvm_alrt/template/LANG.TRE"};
    return files;
}

std::vector<std::string> InstallMonitorAppData(const std::string& suiteFolder, std::string* error) {
    std::vector<std::string> copied;
    std::error_code ec;
    if (suiteFolder.empty() || !std::filesystem::is_directory(suiteFolder, ec)) return copied;
    const std::string suite = suiteFolder.back() == '/' ? suiteFolder : suiteFolder + '/';
    const std::string source = AppDataFolder();
    for (const std::string& name : MonitorAppDataFiles()) {
        const std::string target = qv::fs::ResolvePath(suite + name);
        if (qv::fs::Exists(target)) continue;
        std::string bytes;
        if (!qv::fs::ReadFile(source + name, &bytes)) {
            if (error) *error = "cannot read the shipped " + source + name + ": " + std::strerror(errno);
            continue;
        }
        // A folder found in another case is used (qvm_alrt/ may be QVM_ALRT/).
        std::filesystem::create_directories(qv::fs::FolderOf(target), ec);
        if (!qv::fs::WriteFileAtomic(target, bytes)) {
            if (error) *error = "cannot write " + target + ": " + std::strerror(errno);
            continue;
        }
        copied.push_back(name);
    }
    return copied;
}

}  // namespace quorvane
