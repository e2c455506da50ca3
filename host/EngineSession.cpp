#include "host/EngineSession.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "host/AppData.h"
#include "platform/hoststrings/HostStrings.h"

namespace quorvane {
namespace {

// The host's own copy of its texts, for messages the engine names by id.
const qv::hoststrings::HostStrings& HostTexts() {
    static std::mutex mutex;
    static qv::hoststrings::HostStringFile file;
    std::lock_guard<std::mutex> lock(mutex);
    file.SetPath(HostStringsPath());
    file.Refresh();
    return file.Strings();
}

std::string TextOf(const char* text, uint16_t id) {
    if (text) return text;
    if (id == 0) return {};
    const std::string* found = HostTexts().Find(id);
    return found ? *found : qv::hoststrings::kNotFound;
}

// Puts the shipped installation data into an application folder lacking it,
// and tells the user what was added.
void InstallAppDataTelling(const std::string& folder) {
    // One command may register more than once with a folder: it is told
    // about once.
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    std::string error;
    std::vector<std::string> copied = InstallAppData(folder, &error);
    if (!copied.empty() && told.insert(folder).second) {
        std::string names;
        for (const std::string& name : copied) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "quorvane: installed the shipped %s into %s\n", names.c_str(), folder.c_str());
    }
    if (!error.empty()) std::fprintf(stderr, "quorvane: %s\n", error.c_str());
}

}  // namespace

std::string HostStringsPath() {
    if (const char* env = std::getenv("QUORVANE_STRINGS"); env && *env) return env;
    return SharedDataFolder() + "strings/en.txt";
}

int DisplayReportError(void*, const char* title, const char* message, uint16_t titleId, uint16_t messageId,
                       uint32_t) {
    std::string heading = TextOf(title, titleId);
    std::string body = TextOf(message, messageId);
    if (heading.empty())
        std::fprintf(stderr, "quorvane: %s\n", body.c_str());
    else
        std::fprintf(stderr, "quorvane: %s: %s\n", heading.c_str(), body.c_str());
    return 0;
}

int AskYesNo(const char* title, const char* message) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return 0;
    std::fprintf(stderr, "\033[Kquorvane: %s: %s [y/N] ", title ? title : "", message ? message : "");
    std::fflush(stderr);
    char answer[32];
    if (!std::fgets(answer, sizeof answer, stdin)) return 0;
    return answer[0] == 'y' || answer[0] == 'Y';
}

EngineSession::EngineSession(const EngineLibrary& engine, const Options& options) : engine_(engine) {
    if (!engine.ok()) {
        error_ = engine.error();
        return;
    }
    if (!options.applicationFolder.empty()) {
        std::string folder = options.applicationFolder;
        if (folder.back() != '/') folder += '/';
        std::error_code ignored;
        if (options.installAppData && !std::filesystem::is_directory(folder, ignored)) {
            error_ = "the application folder " + options.applicationFolder + " does not exist";
            return;
        }
        if (options.installAppData) InstallAppDataTelling(folder);
        if (engine->ZAN_InitApplicationPath(folder.c_str()) == 0) {
            error_ = "the application folder is too long: " + folder;
            return;
        }
    }
    engine->ZAN_NotifyIniFileChanged(0);

    dataFolder_ = options.dataFolder;
    if (dataFolder_.empty()) {
        std::error_code ignored;
        std::string base = std::filesystem::temp_directory_path(ignored).string();
        if (base.empty()) base = "/tmp";
        std::string pattern = base + "/quorvane-data-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error_ = "cannot make a scratch data folder";
            return;
        }
        dataFolder_ = pattern + "/";
        scratch_ = true;
    } else {
        // A data folder that is named is made as `mkdir -p` would: the
        // caches and lists kept there would otherwise be lost in silence.
        std::error_code made, ignored;
        std::filesystem::create_directories(dataFolder_, made);
        if (!std::filesystem::is_directory(dataFolder_, ignored)) {
            error_ = "cannot make the data folder " + dataFolder_ + ": " +
                     (made ? made.message() : std::string("a file of that name is in the way"));
            return;
        }
    }
    std::string strings = options.stringsFile.empty() ? HostStringsPath() : options.stringsFile;
    slot_ = engine->ZAN_Register(dataFolder_.c_str(), 0, 0, nullptr, options.network ? &netResult_ : nullptr,
                                 strings.c_str(), 0, nullptr, &DisplayReportError);
    if (slot_ == 0xFFFF) {
        error_ = "the engine refused the registration";
        return;
    }
    engine->ZAN_SetAskYesNo(&AskYesNo);
}

EngineSession::~EngineSession() {
    if (slot_ != 0xFFFF) engine_->ZAN_DeRegister(slot_);
    if (scratch_) {
        std::error_code ignored;
        std::filesystem::remove_all(dataFolder_, ignored);
    }
}

std::unique_ptr<EngineSession> OpenSession(const char* command, const EngineLibrary& engine,
                                           const EngineSession::Options& options) {
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane %s: cannot use the %s engine: %s\n", command, engine.name(),
                     engine.error().c_str());
        return nullptr;
    }
    auto session = std::make_unique<EngineSession>(engine, options);
    if (!session->ok()) {
        std::fprintf(stderr, "quorvane %s: %s\n", command, session->error().c_str());
        return nullptr;
    }
    return session;
}

std::unique_ptr<EngineSession> OpenSessionOrGoOn(const char* command, const EngineLibrary& engine,
                                                 const EngineSession::Options& options, const char* without) {
    auto session = std::make_unique<EngineSession>(engine, options);
    if (!session->ok()) std::fprintf(stderr, "quorvane %s: %s; %s\n", command, session->error().c_str(), without);
    return session;
}

std::unique_ptr<EngineSession> OpenOfflineSession(const char* command, const EngineLibrary& engine) {
    EngineSession::Options options;
    options.network = false;
    return OpenSession(command, engine, options);
}

}  // namespace quorvane
