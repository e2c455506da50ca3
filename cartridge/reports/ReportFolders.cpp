/*
 * Builds the paths of the report side, makes folders that are missing, picks free file names and
 * shows report errors. The paths start at the folder the suite library names and are worked out
 * anew on each call, so nothing is cached. The one piece of state kept here is the message box
 * function, which EnsureReportFolder reaches through ReportMessageBox for its question and its
 * failure message. DisplayReportError goes to the host callbacks instead.
 */
#include "cartridge/reports/ReportFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/HostCallbacks.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Codes.h"
#include "platform/ui/Ui.h"

namespace qvm {
namespace {

// A path that cannot be looked at counts as no folder, the same as one that is missing.
bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder below the suite folder, resolved in any case, ending with '/'.
std::string Below(const std::string& relative) {
    std::string path = qv::fs::ResolvePath(GetInstallFolder() + relative);
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Built on first use, so it is ready even if another file's static setup asks for it. An empty
// function means the suite's own windows.
ReportMessageBoxFn& MessageBoxSlot() {
    static ReportMessageBoxFn box;
    return box;
}

std::string Cut(const char* text, size_t most) {
    std::string s(text);
    if (s.size() > most) s.resize(most);
    return s;
}

}  // namespace

std::string GetInstallFolder() {
    // Zeroed so that the text is empty if the call writes nothing. An empty folder gets no '/',
    // which would turn it into the root.
    char buffer[QVUI_MAX_PATH] = {};
    QVUI_GetLocalDirectory(nullptr, buffer);
    std::string folder = qv::fs::ToSlashes(buffer);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string GetReportsFolder() { return Below("reports/"); }

std::string GetAlertReportsFolder() {
    std::string reports = GetReportsFolder();
    // The parent comes first because mkdir makes a single level. "alert" is resolved afterwards,
    // so a folder spelled "Alert" is used rather than a second one made.
    if (!IsFolder(reports)) ::mkdir(reports.c_str(), 0755);
    std::string alert = qv::fs::ResolvePath(reports + "alert");
    if (!IsFolder(alert)) ::mkdir(alert.c_str(), 0755);
    return alert + '/';
}

std::string GetCartridgeFolder() { return Below("qvm_alrt/"); }
std::string GetDataFolder() { return Below("qvm_alrt/datfiles/"); }
std::string GetMemorizedReportFolder() { return GetDataFolder(); }
std::string GetScheduleFolder() { return GetDataFolder(); }
std::string GetTemplateFolder() { return Below("qvm_alrt/template/"); }
std::string GetCartridgeIniPath() { return qv::fs::ResolvePath(GetCartridgeFolder() + "qvm_alrt.ini"); }
std::string GetStatusLogPath() { return qv::fs::ResolvePath(GetCartridgeFolder() + "qvm_alrt.log"); }
std::string GetHelpFilePath() { return qv::fs::ResolvePath(GetInstallFolder() + "help/english/qvm_alrt.hlp"); }

std::string FreeAlertFileName(const std::string& folder, const char* extension, bool claim) {
    for (unsigned n = 0;; ++n) {
        std::string path = folder + "ALERT" + std::to_string(n) + "." + extension;
        // Resolving the name first lets "alert0.amr" block ALERT0. O_EXCL below guards only the
        // exact spelling on a file system that tells case apart, so this check is needed with
        // claim too.
        if (qv::fs::Exists(qv::fs::ResolvePath(path))) continue;
        // Without claim the name is only a proposal: until the caller makes the file, the next
        // call answers the same one.
        if (!claim) return path;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any other error, such as a missing folder, would fail for every number, so the search
        // ends here instead of running on.
        if (errno != EEXIST) return {};  // another program took n: the next one
    }
}

std::string DefaultReportLanguage(const char* fallback) {
    std::string language = qv::ini::Read(GetCartridgeIniPath(), "Language", "Report").value_or("");
    return language.empty() ? std::string(fallback) : language;
}

void SetReportMessageBox(ReportMessageBoxFn box) { MessageBoxSlot() = std::move(box); }

int ReportMessageBox(const std::string& text, const std::string& title, unsigned flags) {
    if (const auto& box = MessageBoxSlot()) return box(text, title, flags);
    return qv::ui::TheUi().MessageBox(0, text, title, flags);
}

int EnsureReportFolder(void* owner, const char* path, bool noQuestion) {
    if (!path || !*path) {
        DisplayReportError(owner, "Quorvane Error ", "Invalid or unspecified destination path. Unable to write report.",
                           0, 0, 0);
        return 0;
    }
    std::string folder = qv::fs::ToSlashes(path);
    // Whatever follows the last separator is dropped: "/srv/www/" and "/srv/www/r.htm" both become
    // "/srv/www". A folder passed without its closing '/' would therefore lose its last level.
    size_t last = folder.rfind('/');
    if (last != std::string::npos) folder.resize(last);
    // A drive alone names the root of a drive: it is there.
    if (folder.size() == 2 && folder[1] == ':') return 1;
    // The folder is empty here when the path was a file or folder directly below the root, which
    // needs no making.
    if (folder.empty() || IsFolder(qv::fs::ResolvePath(folder))) return 1;
    if (!noQuestion) {
        char question[1024];
        std::snprintf(question, sizeof question,
                      "The report directory\r\n%s\r\ndoes not exist.\r\nDo you want to create it?", folder.c_str());
        if (ReportMessageBox(question, "Alert Cartridge", qv::ui::MB_YESNO | qv::ui::MB_ICONQUESTION) !=
            qv::ui::IDYES)
            return 0;
    }
    // Every level from the first separator on, then the folder itself.
    for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        // For "/a/b/c" this handles "/a" and "/a/b". The search starts at index 1 so that the
        // leading '/' does not give an empty level. Each level is resolved after its parent was
        // made, and a failure here shows up in the last mkdir.
        std::string level = qv::fs::ResolvePath(folder.substr(0, at));
        if (!IsFolder(level)) ::mkdir(level.c_str(), 0755);
    }
    std::string whole = qv::fs::ResolvePath(folder);
    // EEXIST counts as success, since another program may have made the folder after the check.
    if (!IsFolder(whole) && ::mkdir(whole.c_str(), 0755) != 0 && errno != EEXIST) {
        char message[1024];
        std::snprintf(message, sizeof message, "The report directory %s could not be created!", folder.c_str());
        ReportMessageBox(message, "Alert Cartridge", qv::ui::MB_OK | qv::ui::MB_ICONERROR);
        return 0;
    }
    return 1;
}

int DisplayReportError(void*, const char* title, const char* text, int titleId, int textId, int flag) {
    // An empty title counts as none. The cut applies to the caller's text, not to a cartridge
    // string.
    std::string t = title && *title ? Cut(title, 100)
                    : titleId     ? std::string(CartridgeString(static_cast<unsigned>(titleId)))
                                  : std::string("Quorvane");
    std::string x = text && *text ? Cut(text, 500)
                    : textId     ? std::string(CartridgeString(static_cast<unsigned>(textId)))
                                 : std::string("Report failed");
    return TheHostCallbacks().Message(t.c_str(), x.c_str(), flag ? 1 : 3);
}

bool IsSeparator(char c) {
    switch (c) {
        case '\t': case '\n': case '\r': case ' ': case ',': case ':': case ';': case '=': case '[': case ']':
            return true;
        default:
            return false;
    }
}

const char* SkipSeparators(const char* text, int* count) {
    if (!text || !count) return nullptr;
    // The count is the limit, not the terminator. With " ,Disk" and a count of 6, two characters
    // are skipped, the answer points at "Disk" and the count is 4. A terminator within the count
    // is no separator, so the answer then points at it.
    while (*count > 0) {
        if (!IsSeparator(*text)) return text;
        ++text;
        --*count;
    }
    return nullptr;
}

}  // namespace qvm
