/*
 * Carries a host command from an opened engine library to a live registration and back, and
 * supplies the two callbacks the engine reaches the user through: an error line on stderr and a
 * yes/no question. The opener functions build an EngineSession, whose constructor prepares the
 * folders and then registers; its destructor undoes both. Failures are kept as text in the
 * session, and the openers print them. The callbacks are plain functions that are given no
 * session, so what the error display remembers between calls is static, shared by the whole
 * process and guarded by a mutex.
 */
#include "host/EngineSession.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "host/AppData.h"
#include "platform/fs/Path.h"
#include "platform/hoststrings/HostStrings.h"

namespace quorvane {
namespace {

// The host's own copy of its texts, for messages the engine names by id.
const qv::hoststrings::HostStrings& HostTexts() {
    // The file object is static because a reference into it is returned. Its path is worked out
    // again on each call, so a changed QUORVANE_STRINGS is followed.
    static std::mutex mutex;
    static qv::hoststrings::HostStringFile file;
    std::lock_guard<std::mutex> lock(mutex);
    file.SetPath(HostStringsPath());
    file.Refresh();
    return file.Strings();
}

// A text given directly wins over the id, even when it is empty. Id 0 means no text, and an id the
// strings file lacks gives kNotFound.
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
    // The insert is reached only when something was copied, so a folder that needed nothing is not
    // marked as told. The error below does not depend on this and is printed each time.
    if (!copied.empty() && told.insert(folder).second) {
        std::string names;
        for (const std::string& name : copied) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "quorvane: installed the shipped %s into %s\n", names.c_str(), folder.c_str());
    }
    if (!error.empty()) std::fprintf(stderr, "quorvane: %s\n", error.c_str());
}

// ": " and the system's words for the error number of an engine text that
// ends in "(err = N)" ("No space left on device" for 28); empty for any
// other text.
std::string SystemErrorText(const std::string& body) {
    // The last "(err = " counts, and 7 is its length. For "(err = 28)" strtol reads 28 and stops
    // at the bracket; "(err = x)" leaves end at digits, so nothing is added, as for zero or a
    // negative number.
    const size_t at = body.rfind("(err = ");
    if (at == std::string::npos) return {};
    const char* digits = body.c_str() + at + 7;
    char* end = nullptr;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || *end != ')' || number <= 0) return {};
    return std::string(": ") + std::strerror(static_cast<int>(number));
}

}  // namespace

// Asks the engine for a profile file name only to learn its folder. The relative name is joined
// without a separator, so the folder must come with its final slash.
bool ProfileSettingsMissing(const EngineExports& fn, const char* relative) {
    char path[ANALYSISPROFILE_PATH_SIZE] = "";
    fn.BuildUniqueZanthFileName(path, nullptr, nullptr);
    const std::string folder = qv::fs::FolderOf(path);
    return !folder.empty() && !qv::fs::Exists(qv::fs::ResolvePath(folder + relative));
}

std::string HostStringsPath() {
    if (const char* env = std::getenv("QUORVANE_STRINGS"); env && *env) return env;
    return SharedDataFolder() + "strings/en.txt";
}

int DisplayReportError(void*, const char* title, const char* message, uint16_t titleId, uint16_t messageId,
                       uint32_t) {
    std::string heading = TextOf(title, titleId);
    std::string body = TextOf(message, messageId);
    // The engine titles its boxes with the program's name, which the line
    // already begins with.
    heading.erase(0, heading.find_first_not_of(' '));
    // A title of blanks alone is already empty here; npos + 1 then wraps to 0, which erases
    // nothing more.
    heading.erase(heading.find_last_not_of(' ') + 1);
    if (strcasecmp(heading.c_str(), "quorvane") == 0) heading.clear();
    body += SystemErrorText(body);
    std::string line = heading.empty() ? "quorvane: " + body : "quorvane: " + heading + ": " + body;
    // A log read twice in one command (its check, then its run) fails the
    // same way twice: the user is told once.
    static std::mutex mutex;
    static std::string last;
    std::lock_guard<std::mutex> lock(mutex);
    // Only the line just before is remembered, so A, B, A prints three lines. Comparing and
    // storing under one lock keeps two threads from both printing the same line.
    if (line == last) return 0;
    last = line;
    std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

int AskYesNo(const char* title, const char* message) {
    // Both streams must be terminals: with either one redirected, a script could hang on the read,
    // or the question could go where nobody sees it.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return 0;
    std::fprintf(stderr, "\033[Kquorvane: %s: %s [y/N] ", title ? title : "", message ? message : "");
    std::fflush(stderr);
    char answer[32];
    // End of input counts as no, and so does a bare Enter, which reads as a newline.
    if (!std::fgets(answer, sizeof answer, stdin)) return 0;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Each early return leaves slot_ at 0xFFFF, so ok() is false and the destructor does not
// deregister. The constructor returns instead of throwing, so that destructor still runs and
// removes a scratch folder made before a refusal.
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
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
        if (!::mkdtemp(pattern.data())) {
            error_ = "cannot make a scratch data folder";
            return;
        }
        dataFolder_ = pattern + "/";
        // Set only once this session has made the folder itself, since the destructor deletes the
        // whole folder when it is true.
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
    // A null result pointer asks for no network libraries, and netResult_ then stays 0.
    slot_ = engine->ZAN_Register(dataFolder_.c_str(), 0, 0, nullptr, options.network ? &netResult_ : nullptr,
                                 strings.c_str(), 0, nullptr, &DisplayReportError);
    if (slot_ == 0xFFFF) {
        error_ = "the engine refused the registration";
        return;
    }
    engine->ZAN_SetAskYesNo(&AskYesNo);
}

// Deregistering comes first, as the engine was registered with this data folder. The error code
// form of remove_all reports a failure without throwing, which a destructor must not do.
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
    // Returning null destroys the refused session, and with it any scratch folder it made.
    if (!session->ok()) {
        std::fprintf(stderr, "quorvane %s: %s\n", command, session->error().c_str());
        return nullptr;
    }
    return session;
}

// The answer is never null, so the caller must test ok() before relying on the registration.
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
