// The host's side of the monitoring cartridge: the library opened, attached
// to a suite folder and registered with, in the host application's order
// (QVM_AttachLibrary, InitializeSupportLibrary, SupplyCallback for the
// callbacks the host offers), and detached when the session ends.
//
// The callbacks the host supplies:
//   1  show a message: prints "TITLE: TEXT" to stderr and answers OK;
//   14 a profile changed: records the profile (ChangedProfiles);
//   15 run the report script over a control file (host/MonitorReportScript.h);
//   18, 19 read and store the run-as-service settings in the host's own INI
//      "<suite>/quorvane_service.ini" [Service] (UserName, Password stored
//      enciphered, RunAsService), a file made with mode 0600.
// One session at a time per process (the callbacks are plain functions).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/CartridgeLibrary.h"
#include "qvm/Cartridge.h"

namespace quorvane {

class CartridgeSession {
public:
    explicit CartridgeSession(const std::string& suiteFolder);
    ~CartridgeSession();
    CartridgeSession(const CartridgeSession&) = delete;
    CartridgeSession& operator=(const CartridgeSession&) = delete;

    bool ok() const { return attached_; }
    const std::string& error() const { return error_; }
    const CartridgeLibrary& library() const { return library_; }

    // What InitializeSupportLibrary answered.
    int major() const { return major_; }
    int minor() const { return minor_; }
    int cartridgeNumber() const { return number_; }
    const std::string& name() const { return name_; }

    // The function of an operation code (IsFunctionSupported), or null.
    void* Operation(int code) const;
    template <typename Fn>
    Fn Operation(int code) const {
        return reinterpret_cast<Fn>(Operation(code));
    }
    // The name of the export at that address, or "" (looked up with dladdr).
    static std::string ExportName(void* function);

    // The profiles callback 14 reported, in order.
    static std::vector<void*> ChangedProfiles();

private:
    CartridgeLibrary library_;
    bool attached_ = false;
    std::string error_;
    int major_ = 0, minor_ = 0, number_ = 0;
    std::string name_;
};

// Opens a session for a command on the suite folder. Prints "quorvane
// monitor COMMAND: reason" to stderr and answers null when the library cannot
// be loaded or attached.
std::unique_ptr<CartridgeSession> OpenCartridge(const char* command, const std::string& suiteFolder);

}  // namespace quorvane
