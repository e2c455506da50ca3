/*
 * Fills an application or suite folder with the shipped files and settings sections it lacks,
 * leaving what is there untouched. Two fixed lists of relative names feed one copy routine, which
 * joins each name to AppDataFolder() for the source and to the given folder for the target.
 * Settings sections are instead merged one at a time into an INI file that must already exist. A
 * failure is noted in the optional error text and the loop goes on, so a result can hold copied
 * names although an error was set.
 */
#include "host/AppData.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/Library.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

namespace quorvane {

// Each name serves as both source and target path, so an entry must exist under the same relative
// path in the shipped folder. The list is built on the first call and lives until the program
// ends, so the reference stays valid.
const std::vector<std::string>& AppDataFiles() {
    static const std::vector<std::string> files{"style.ini", "keywords.ini", "qvm_log/report.ini",
                                                  "qvm_log/template/english.rpl", "qvm_log/datfiles/chapters.txt",
                                                  "qvm_log/template/referlog.wct", "qvm_log/template/agentlog.wct",
                                                  "qvm_log/template/standard.rpl", "qvm_stream/REPORT.INI",
                                                  "qvm_stream/Template/english.RPL", "qvm_stream/Template/template.var",
                                                  "qvm_stream/Template/referlog.var", "qvm_stream/Template/agentlog.var",
                                                  // The pictures the stream report copies beside its pages.
                                                  "Base/Images/qvlogoss.gif", "qvm_stream/images/qvlogoss.gif",
                                                  "qvm_stream/images/loganlz.gif", "qvm_stream/images/tocarw.gif",
                                                  "qvm_stream/images/tocsel.gif", "qvm_stream/images/tocclr.gif",
                                                  "qvm_stream/images/false.gif", "qvm_stream/images/true.gif",
                                                  "qvm_stream/images/collall.gif", "qvm_stream/images/expall.gif"};
    return files;
}

// A variable that is set but empty counts as unset. The slash is added when missing ("/opt/data"
// becomes "/opt/data/") because callers append relative names directly.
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

namespace {

// Copies each shipped file of the list that the folder lacks (never over an
// existing file), making the folders it needs; answers the names copied. A
// folder found in another case is used (qvm_alrt/ may be QVM_ALRT/).
std::vector<std::string> InstallMissing(const std::string& folder, const std::vector<std::string>& files,
                                        std::string* error) {
    std::vector<std::string> copied;
    std::error_code ec;
    // A missing folder is not an error here: the list comes back empty and *error stays as it was.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return copied;
    const std::string base = folder.back() == '/' ? folder : folder + '/';
    const std::string source = AppDataFolder();
    for (const std::string& name : files) {
        // Resolved before the existence test, so that a file spelled in another case is found and
        // not doubled by a second one beside it.
        const std::string target = qv::fs::ResolvePath(base + name);
        if (qv::fs::Exists(target)) continue;
        std::string bytes;
        if (!qv::fs::ReadFile(source + name, &bytes)) {
            // A later failure overwrites this text, so the caller sees the last one only.
            if (error) *error = "cannot read the shipped " + source + name + ": " + std::strerror(errno);
            continue;
        }
        // The result in ec is not looked at, because a folder that could not be made shows up as a
        // failed write just below.
        std::filesystem::create_directories(qv::fs::FolderOf(target), ec);
        if (!qv::fs::WriteFileAtomic(target, bytes)) {
            if (error) *error = "cannot write " + target + ": " + std::strerror(errno);
            continue;
        }
        copied.push_back(name);
    }
    return copied;
}

}  // namespace

// An empty answer has several meanings: nothing was lacking, appFolder is no folder, or every copy
// failed. Only the last sets *error.
std::vector<std::string> InstallAppData(const std::string& appFolder, std::string* error) {
    return InstallMissing(appFolder, AppDataFiles(), error);
}

const std::vector<std::string>& MonitorAppDataFiles() {
    static const std::vector<std::string> files{"qvm_alrt/template/SUMMARY.VAR", "qvm_alrt/template/SHORT.VAR",
                                                  "qvm_alrt/template/COMPLETE.VAR", "qvm_alrt/template/ENGLISH.RPL",
                                                  "qvm_alrt/template/ENGLISH.ORG", "qvm_alrt/template/LANG.TRE",
                                                  "qvm_alrt/alarm.wav", "qvm_alrt/rivid.ini",
                                                  "qvm_alrt/datfiles/summary.amr"};
    return files;
}

std::vector<std::string> InstallMonitorAppData(const std::string& suiteFolder, std::string* error) {
    return InstallMissing(suiteFolder, MonitorAppDataFiles(), error);
}

// Works on whole sections: one that is present stays as it is even if its lines differ from the
// shipped ones, and one that is lacking is written with all its shipped lines. Running it again
// therefore adds only what is still absent.
std::vector<std::string> InstallMonitorIniSections(const std::string& suiteFolder, std::string* error) {
    std::vector<std::string> added;
    const std::string shipped = AppDataFolder() + "qvm_alrt/webpaging.ini";
    // An empty suiteFolder stays empty, which makes the target relative to the current directory;
    // a slash put here would point it at the root.
    const std::string base = suiteFolder.empty() || suiteFolder.back() == '/' ? suiteFolder : suiteFolder + '/';
    const std::string target = qv::fs::ResolvePath(base + "qvm_alrt/qvm_alrt.ini");
    if (!qv::fs::Exists(target)) return added;  // the cartridge has not run here
    const std::vector<std::string> present = qv::ini::Sections(target);
    for (const std::string& section : qv::ini::Sections(shipped)) {
        // Names are compared without case, so a shipped [Paging] would be skipped where the file
        // already has [PAGING].
        const bool there = std::any_of(present.begin(), present.end(),
                                       [&](const std::string& name) { return qv::text::EqualsNoCase(name, section); });
        if (there) continue;
        if (!qv::ini::WriteSection(target, section, qv::ini::SectionLines(shipped, section))) {
            if (error) *error = "cannot add [" + section + "] to " + target + ": " + std::strerror(errno);
            continue;
        }
        added.push_back(section);
    }
    return added;
}

}  // namespace quorvane
