// quorvane config: read or change one key of an engine configuration file
// (the comment-keeping files of caches and profile settings), through the
// web engine's configuration file registry, so the file is read and written
// exactly as the engine does it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "platform/fs/Path.h"

namespace quorvane {
namespace {

// QUORVANE_NOW, when set, is the time (seconds since 1970) written into the
// stamp line of a saved file, so that output can be compared byte for byte.
// Only a test engine can be given a time: with a shipped one it is refused.
bool ApplyStampTime(const EngineLibrary& engine) {
    const char* now = std::getenv("QUORVANE_NOW");
    if (!now || !*now) return true;
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(now, &end, 10);
    if (errno || *end || seconds <= 0) {
        std::fprintf(stderr, "quorvane config: QUORVANE_NOW must be seconds since 1970, not '%s'\n", now);
        return false;
    }
    EngineLibrary::SetClock setStampTime = engine.StampTimeClock();
    if (!setStampTime) {
        std::fprintf(stderr, "quorvane config: QUORVANE_NOW needs a test build of the engine; %s takes its clock\n",
                     engine.path().c_str());
        return false;
    }
    setStampTime(seconds);
    return true;
}

int Get(const EngineExports& zan, const std::string& file, const std::string& section, const std::string& key) {
    // Opening through the registry would create a missing file; a read must not.
    if (!qv::fs::Exists(qv::fs::ResolvePath(file))) {
        std::fprintf(stderr, "quorvane config: %s: no such file\n", file.c_str());
        return 1;
    }
    if (!zan.ConfigCache_Open(file.c_str())) {
        std::fprintf(stderr, "quorvane config: cannot open %s\n", file.c_str());
        zan.ConfigCache_Close(file.c_str());
        return 1;
    }
    const char* value = nullptr;
    zan.ConfigCache_GetString(file.c_str(), key.c_str(), &value, section.c_str());
    int status = 0;
    if (value) {
        std::printf("%s\n", value);
    } else {
        std::fprintf(stderr, "quorvane config: [%s] %s not found in %s\n", section.c_str(), key.c_str(),
                     file.c_str());
        status = 1;
    }
    zan.ConfigCache_Close(file.c_str());
    return status;
}

int Set(const EngineLibrary& engine, const std::string& file, const std::string& section, const std::string& key,
        const std::string& value) {
    if (!ApplyStampTime(engine)) return 2;
    const EngineExports& zan = engine.exports();
    int status = 0;
    if (!zan.ConfigCache_Open(file.c_str())) {
        std::fprintf(stderr, "quorvane config: cannot open or create %s\n", file.c_str());
        status = 1;
    } else {
        zan.ConfigCache_SetString(file.c_str(), key.c_str(), value.c_str(), section.c_str());
        if (!zan.ConfigCache_Save(file.c_str())) {
            std::fprintf(stderr, "\nquorvane config: cannot save %s; the file is unchanged\n", file.c_str());
            status = 1;
        }
    }
    zan.ConfigCache_Close(file.c_str());
    return status;
}

int RunConfig(const std::vector<std::string>& args) {
    bool get = args.size() == 4 && args[0] == "get";
    bool set = args.size() == 5 && args[0] == "set";
    if (!get && !set) return UsageError("config");
    if (args[2].empty() || args[3].empty()) {
        std::fprintf(stderr, "quorvane config: the section and the key must not be empty\n");
        return 2;
    }
    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane config: %s\n", engine.error().c_str());
        return 1;
    }
    if (get) return Get(engine.exports(), args[1], args[2], args[3]);
    return Set(engine, args[1], args[2], args[3], args[4]);
}

const std::vector<Option> kConfigOptions = {};

QUORVANE_COMMAND("config", "get FILE SECTION KEY | set FILE SECTION KEY VALUE",
                 "read or change a key of an engine configuration file, keeping its comments", RunConfig, kConfigOptions);

}  // namespace
}  // namespace quorvane
