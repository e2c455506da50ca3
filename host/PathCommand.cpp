// quorvane path normalize: shows the log path a profile's log source names
// today (or, with a test build of the engine, on the day $QUORVANE_NOW gives:
// a shipped engine cannot be told another time), as the web engine normalises it
// before it looks for the files: "..\" and ".\" starts resolved against the
// base folder, date tokens (%yy% %mm% %dd% %Mon% %date-1% ...) replaced. The
// path is printed with "/" separators.
//
// The engine is registered for the command, so month names come from the
// host's strings file as they do in a report run.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineSession.h"
#include "host/EngineLibrary.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"
#include "zanthor/LogSource.h"

namespace quorvane {
namespace {

constexpr const char* kName = "path";
constexpr const char* kUsage = "normalize PATH [--base FOLDER]";

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size())) return "./";
    return std::string(buffer.data()) + "/";
}

int RunPath(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || line.arguments().size() != 2 ||
        line.arguments()[0] != "normalize")
        return UsageError(kName);
    std::string path = line.arguments()[1];
    std::string base = line.Value("--base");
    // Another day than today only for tests, with the test engine.
    const char* env = std::getenv("QUORVANE_NOW");
    const std::string nowText = env ? env : "";
    if (base.empty()) base = CurrentFolder();
    if (base.back() != '/' && base.back() != '\\') base += '/';

    // A date is a local time; 0 would mean the system clock.
    uint32_t now = 0;
    if (!nowText.empty() && (!ParseLocalTime(nowText, &now) || now == 0)) {
        std::fprintf(stderr, "quorvane path: QUORVANE_NOW takes YYYY-MM-DD[ HH:MM[:SS]] or seconds since 1970, not '%s'\n",
                     nowText.c_str());
        return 2;
    }

    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane path: cannot use the engine: %s\n", engine.error().c_str());
        return 1;
    }
    EngineSession::Options options;
    options.network = false;
    auto session = OpenSessionOrGoOn(kName, engine, options, "month names are English");

    // Only a test engine can be given a time; a shipped one keeps its clock.
    EngineLibrary::SetClock setNow = engine.LogPathClock();
    if (now && !setNow) {
        std::fprintf(stderr, "quorvane path: QUORVANE_NOW needs a test build of the engine; %s takes its clock\n",
                     engine.path().c_str());
        return 2;
    }
    if (now) setNow(now);
    std::vector<char> buffer(std::max<size_t>(LOG_PATH_BUFFER_SIZE, path.size() + 1), '\0');
    path.copy(buffer.data(), path.size());
    engine->NormalizeLogPath(buffer.data(), base.c_str());
    if (now) setNow(0);

    std::string result = buffer.data();
    for (char& c : result)
        if (c == '\\') c = '/';
    std::printf("%s\n", result.c_str());
    return 0;
}

const std::vector<Option> kOptions = {
    {"--base", "FOLDER", "the folder a path starting ..\\\\ or .\\\\ is resolved against (default: the current folder)"}};

QUORVANE_COMMAND(kName, kUsage, "show the log path a profile names today (date tokens, relative start)", RunPath, kOptions);

}  // namespace
}  // namespace quorvane
