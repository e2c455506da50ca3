// The suite library's registration, install folder and file services.
#include <dirent.h>
#include <fnmatch.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

namespace {

std::atomic<int> g_registrations{0};
// Guards g_localDirectory, which is copied out while the lock is held.
std::mutex g_folderMutex;
std::string g_localDirectory;

// Cuts the text to QVUI_MAX_PATH, so buffer must have that room. A null buffer is passed back as
// null.
char* Answer(const std::string& text, char* buffer) {
    if (buffer) QVUI_BufCopy(buffer, text.c_str(), QVUI_MAX_PATH);
    return buffer;
}

}  // namespace

int QVUI_Register(int) { return ++g_registrations; }

int QVUI_Unregister() {
    int count = g_registrations.load();
    // A failed exchange reloads count, so the loop retries with the current value and never goes
    // below 0. After success count still holds the old value, hence count - 1 as the answer.
    while (count > 0 && !g_registrations.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? count - 1 : 0;
}

void QVUI_SetLocalDirectory(const char* folder) {
    std::string text = qv::fs::ToSlashes(folder ? folder : "");
    // An empty folder gets no separator, since "/" alone would mean the root.
    if (!text.empty() && text.back() != '/') text += '/';
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_localDirectory = text;
}

char* QVUI_GetLocalDirectory(void*, char* buffer) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return Answer(g_localDirectory, buffer);
}

char* QVUI_ConstructFullFilename(const char* folder, const char* name, char* buffer) {
    std::string path = qv::fs::ToSlashes(folder ? folder : "");
    if (!path.empty() && path.back() != '/') path += '/';
    path += qv::fs::ToSlashes(name ? name : "");
    return Answer(path, buffer);
}

int QVUI_FindFile(const char* path, char* work) {
    if (!path || !*path) return 0;
    // The path is resolved first so that a name in another case is found; work then receives the
    // name as it is on disk.
    std::string found = qv::fs::ResolvePath(path);
    if (!qv::fs::Exists(found)) return 0;
    if (work) Answer(found, work);
    return 1;
}

int QVUI_CountFiles(const char* folder, const char* pattern) {
    if (!folder || !pattern) return 0;
    std::string path = qv::fs::ResolvePath(folder);
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (!dir) return 0;
    int count = 0;
    while (dirent* entry = ::readdir(dir)) {
        // Skips just "." and ".."; other names with a leading dot are matched like the rest.
        if (entry->d_name[0] == '.' && (!entry->d_name[1] || (entry->d_name[1] == '.' && !entry->d_name[2])))
            continue;
        // FNM_CASEFOLD ignores case, so "*.amp" also counts "LERT0001.AMP".
        if (::fnmatch(pattern, entry->d_name, FNM_CASEFOLD) == 0) ++count;
    }
    ::closedir(dir);
    return count;
}

char* QVUI_IsolateDirectory(const char* path, char* buffer) {
    return Answer(qv::fs::FolderOf(qv::fs::ToSlashes(path ? path : "")), buffer);
}

char* QVUI_IsolateFilename(const char* path, char* buffer) {
    // Separators are unified first, so one search for '/' is enough: "c:\a\b.amp" gives "b.amp".
    std::string text = qv::fs::ToSlashes(path ? path : "");
    size_t slash = text.rfind('/');
    return Answer(slash == std::string::npos ? text : text.substr(slash + 1), buffer);
}

int QVUI_MyCopyFile(const char* from, const char* to) {
    if (!from || !to) return 0;
    std::string bytes;
    // The source is read whole before the target is touched, so an unreadable source leaves an
    // existing target as it was.
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(from), &bytes)) return 0;
    return qv::fs::WriteFileAtomic(qv::fs::ResolvePath(to), bytes) ? 1 : 0;
}

int QVUI_WritePrivateProfileInt(const char* section, const char* key, int value, const char* file) {
    std::string text = std::to_string(value);
    return WritePrivateProfileString(section, key, text.c_str(), file);
}
