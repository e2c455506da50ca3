/*
 * Brings up the cartridge library for a suite folder, gives it the host's callbacks and detaches
 * it at the end. The constructor works in a fixed order: shipped files, attach, settings sections,
 * identification, callbacks. The callbacks carry no session pointer, so what they need sits in
 * globals that each new session resets under a mutex. Commands normally enter through
 * OpenCartridge, which turns a failed start into a message and a null pointer.
 */
#include "host/CartridgeSession.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/AlertTrap.h"
#include "host/AppData.h"
#include "host/MonitorReportScript.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

namespace quorvane {
namespace {

// Guards the two globals below, which the callbacks and the session's own methods share.
std::mutex g_mutex;
std::vector<void*> g_changed;
std::string g_serviceFile;

int ShowMessage(const char* text, const char* title, const char*, int) {
    std::fprintf(stderr, "quorvane: %s: %s\n", title ? title : "", text ? text : "");
    return 1;  // OK
}

// Keeps just the pointer, and a profile reported twice is listed twice.
void ProfileChanged(void* profile) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_changed.push_back(profile);
}

// Hands out a copy, so the callers read and write the file without holding the mutex.
std::string ServiceFile() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_serviceFile;
}

// Entries absent from the file read as an empty user name and 0 for RunAsService; only a null
// argument gives 0.
int GetService(ServiceSettings* settings) {
    if (!settings) return 0;
    std::string file = ServiceFile();
    GetPrivateProfileString("Service", "UserName", "", settings->UserName, sizeof settings->UserName, file.c_str());
    QVUI_ReadEncrypt("Service", "Password", file.c_str(), settings->Password, sizeof settings->Password);
    settings->RunAsService = GetPrivateProfileInt("Service", "RunAsService", 0, file.c_str());
    return 1;
}

int SetService(ServiceSettings* settings) {
    if (!settings) return 0;
    std::string file = ServiceFile();
    // The file holds a credential: make it readable by its owner only.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The descriptor served only to create the file with its mode before anything is written. A
    // failed open is not reported here; the writes below decide the result.
    if (fd >= 0) ::close(fd);
    // Both fields are read as C strings below, so a terminator is forced into the caller's buffers
    // first.
    settings->UserName[sizeof settings->UserName - 1] = '\0';
    settings->Password[sizeof settings->Password - 1] = '\0';
    // The chain stops at the first failed write, so entries before it stay stored although the
    // answer is 0.
    bool ok = WritePrivateProfileString("Service", "UserName", settings->UserName, file.c_str()) &&
              QVUI_WriteEncrypt("Service", "Password", file.c_str(), settings->Password) &&
              WritePrivateProfileString("Service", "RunAsService", settings->RunAsService ? "1" : "0",
                                        file.c_str());
    return ok ? 1 : 0;
}

}  // namespace

CartridgeSession::CartridgeSession(const std::string& suiteFolder) {
    if (!library_.ok()) {
        error_ = library_.error();
        return;
    }
    std::string folder = qv::fs::ToSlashes(suiteFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    {
        // The lock ends with this block, before any call into the library: ProfileChanged and the
        // service callbacks take the same mutex, and std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_changed.clear();
        g_serviceFile = folder + "quorvane_service.ini";
    }
    // The report templates and languages, for a suite folder that lacks them.
    InstallMonitorAppData(folder, nullptr);
    if (library_->QVM_AttachLibrary(folder.c_str()) != 1) {
        error_ = "cannot attach the cartridge to " + folder + " (is it an existing folder?)";
        return;
    }
    // From here on ok() is true and the destructor must detach; the earlier returns leave it
    // false.
    attached_ = true;
    // The installation's sections of the cartridge's settings, once its
    // first run has written the file.
    InstallMonitorIniSections(folder, nullptr);
    char name[80] = {};
    library_->InitializeSupportLibrary(nullptr, &major_, &minor_, &number_, name);
    name_ = name;
    // Each callback travels as a plain void*, so the compiler cannot check its signature against
    // what the library calls for that code.
    library_->SupplyCallback(HOST_CALLBACK_MESSAGE, reinterpret_cast<void*>(&ShowMessage));
    library_->SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&ProfileChanged));
    library_->SupplyCallback(HOST_CALLBACK_GET_SERVICE, reinterpret_cast<void*>(&GetService));
    library_->SupplyCallback(HOST_CALLBACK_SET_SERVICE, reinterpret_cast<void*>(&SetService));
    library_->SupplyCallback(HOST_CALLBACK_RUN_REPORT, reinterpret_cast<void*>(&RunMonitorReportScript));
    // SNMP trap alerts go out through the suite's [SNMP] settings.
    SetTrapSuiteFolder(folder);
    library_->SupplyCallback(HOST_CALLBACK_SEND_TRAP, reinterpret_cast<void*>(&SendAlertTrap));
}

// Detaches only after a successful attach. library_ is a member and is destroyed after this body,
// so the export can still be called here.
CartridgeSession::~CartridgeSession() {
    if (attached_) library_->QVM_DetachLibrary();
}

// Without a bound library the export pointers may be null, so the check has to come before the
// call.
void* CartridgeSession::Operation(int code) const { return library_.ok() ? library_->IsFunctionSupported(code) : nullptr; }

std::string CartridgeSession::ExportName(void* function) {
    Dl_info info;
    if (!function || !dladdr(function, &info) || !info.dli_sname) return {};
    return info.dli_sname;
}

// Answers a copy; the list survives the session and is cleared when the next one is constructed
// with a usable library.
std::vector<void*> CartridgeSession::ChangedProfiles() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_changed;
}

// The session can be neither copied nor moved, so the caller receives it by owning pointer, and
// releasing that pointer detaches the cartridge.
std::unique_ptr<CartridgeSession> OpenCartridge(const char* command, const std::string& suiteFolder) {
    if (suiteFolder.empty()) {
        std::fprintf(stderr, "quorvane monitor %s: --app DIR names the suite folder\n", command);
        return nullptr;
    }
    auto session = std::make_unique<CartridgeSession>(suiteFolder);
    if (!session->ok()) {
        std::fprintf(stderr, "quorvane monitor %s: %s\n", command, session->error().c_str());
        return nullptr;
    }
    return session;
}

}  // namespace quorvane
