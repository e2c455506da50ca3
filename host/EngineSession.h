// The host's side of a registration with an engine: the strings file it
// names, the error display it hands over, and a registration that ends when
// the session does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/EngineLibrary.h"
#include "zanthor/Engine.h"

namespace quorvane {

// The host's strings file: $QUORVANE_STRINGS, else the English texts shipped
// with the program ("strings/en.txt" of SharedDataFolder()).
std::string HostStringsPath();

// The error display the host registers: writes "quorvane: TITLE: MESSAGE" to
// stderr, taking texts given by string id from the host's strings file. A
// title "Quorvane" is left out, a message ending "(err = N)" gets ": " and
// the system's words for N, and a line the same as the one before it is not
// written again.
int DisplayReportError(void* owner, const char* title, const char* message, uint16_t titleId, uint16_t messageId,
                       uint32_t reserved);

// The yes/no question the host installs (ZAN_SetAskYesNo): on a terminal it
// writes "quorvane: TITLE: MESSAGE [y/N] " to stderr (on a line of its own)
// and reads the answer from stdin (yes: a line beginning with y or Y);
// elsewhere it answers no without asking.
int AskYesNo(const char* title, const char* message);

// A registration with an opened engine library, in the host's calling order:
// ZAN_InitApplicationPath (when an application folder is given),
// ZAN_NotifyIniFileChanged, ZAN_Register, ZAN_SetAskYesNo (AskYesNo);
// ZAN_DeRegister when the session ends. The library must outlive the session.
// With installAppData, the shipped installation data the application folder
// lacks is copied into it first, and the user is told on stderr.
class EngineSession {
public:
    struct Options {
        std::string applicationFolder;  // empty: the engine's own folder
        std::string dataFolder;         // empty: a scratch folder removed at the end
        std::string stringsFile;        // empty: HostStringsPath()
        bool network = true;            // ask for the network libraries
        // Put the shipped report vocabulary, language file and page styles
        // into the application folder when it lacks them (host/AppData.h),
        // for commands that use them. Such a command needs the folder: a
        // missing one is refused.
        bool installAppData = false;
    };

    EngineSession(const EngineLibrary& engine, const Options& options);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // True when the engine accepted the registration; error() says why not.
    bool ok() const { return slot_ != 0xFFFF; }
    const std::string& error() const { return error_; }
    uint16_t slot() const { return slot_; }
    // 1 when the engine loaded its network libraries.
    int32_t netResult() const { return netResult_; }
    const std::string& dataFolder() const { return dataFolder_; }
    bool scratchDataFolder() const { return scratch_; }

private:
    const EngineLibrary& engine_;
    uint16_t slot_ = 0xFFFF;
    int32_t netResult_ = 0;
    std::string dataFolder_;
    bool scratch_ = false;
    std::string error_;
};

// Registers a command with an opened engine. When the library could not be
// opened and bound, or refuses the registration, prints "quorvane COMMAND:
// reason" to stderr and answers null. The library must outlive the session.
std::unique_ptr<EngineSession> OpenSession(const char* command, const EngineLibrary& engine,
                                           const EngineSession::Options& options);

// Registers a command that can do its work without a registration, only
// less well: when the engine refuses it, prints "quorvane COMMAND: reason;
// without" to stderr and answers the session all the same (not ok()). The
// library must be open (ok()) and outlive the session.
std::unique_ptr<EngineSession> OpenSessionOrGoOn(const char* command, const EngineLibrary& engine,
                                                 const EngineSession::Options& options, const char* without);

// Registers a command with an opened engine for work on local logs (no
// network libraries). When the library could not be opened and bound, or
// refuses the registration, prints "quorvane COMMAND: reason" to stderr and
// answers null.
std::unique_ptr<EngineSession> OpenOfflineSession(const char* command, const EngineLibrary& engine);

// True when the settings file relative (as "ContentGroups/Default.ini") of
// the engine's profile folder does not exist in any letter case: a command
// that lists its entries lists none then, as a run reads none. False when it
// exists, or when the engine names no profile folder.
bool ProfileSettingsMissing(const EngineExports& fn, const char* relative);

// Opens the web engine for a command on the application folder app (no
// network libraries) and answers body(exports); 1, with the reason printed,
// when the engine cannot be opened or registered.
template <class Body>
int WithWebEngine(const char* command, const std::string& app, Body body) {
    EngineLibrary engine(kWebEngine);
    EngineSession::Options options;
    options.applicationFolder = app;
    options.network = false;
    auto session = OpenSession(command, engine, options);
    if (!session) return 1;
    return body(engine.exports());
}

}  // namespace quorvane
