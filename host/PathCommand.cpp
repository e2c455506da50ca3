// quorvane path normalize: shows the log path a profile's log source names
// today (or on the day given with --now), as the web engine normalises it
// before it looks for the files: "..\" and ".\" starts resolved against the
// base folder, date tokens (%yy% %mm% %dd% %Mon% %date-1% ...) replaced. The
// path is printed with "/" separators.
//
// The engine is registered for the command, so month names come from the
// host's strings file as they do in a report run.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"

namespace quorvane {
namespace {

constexpr const char* kName = "path";
constexpr const char* kUsage = "normalize PATH [--base FOLDER] [--now YYYY-MM-DD[ HH:MM[:SS]]|SECONDS]";

// Seconds since 1970 of a text: plain digits are seconds; a date
// "YYYY-MM-DD" with an optional time "HH:MM[:SS]" (after a blank or "T") is
// a local time. 0 when the text is neither.
int64_t ParseNow(const std::string& text) {
    if (text.empty()) return 0;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        errno = 0;
        long long seconds = std::strtoll(text.c_str(), nullptr, 10);
        return errno || seconds <= 0 ? 0 : static_cast<int64_t>(seconds);
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0, extra = 0;
    int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &year, &month, &day, &separator, &hour,
                             &minute, &second, &extra);
    bool dateOnly = fields == 3;
    bool withTime = (fields == 6 || fields == 7) && (separator == ' ' || separator == 'T');
    if (!dateOnly && !withTime) return 0;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return 0;
    struct tm fieldsTm = {};
    fieldsTm.tm_year = year - 1900;
    fieldsTm.tm_mon = month - 1;
    fieldsTm.tm_mday = day;
    fieldsTm.tm_hour = hour;
    fieldsTm.tm_min = minute;
    fieldsTm.tm_sec = second;
    fieldsTm.tm_isdst = -1;
    time_t seconds = std::mktime(&fieldsTm);
    return seconds <= 0 ? 0 : static_cast<int64_t>(seconds);
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size())) return "./";
    return std::string(buffer.data()) + "/";
}

int RunPath(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0] != "normalize") return UsageError(kName);
    std::string path = args[1];
    std::string base;
    std::string nowText;
    if (const char* env = std::getenv("QUORVANE_NOW"); env && *env) nowText = env;
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return UsageError(kName);
        if (args[i] == "--base")
            base = args[i + 1];
        else if (args[i] == "--now")
            nowText = args[i + 1];
        else
            return UsageError(kName);
    }
    if (base.empty()) base = CurrentFolder();
    if (base.back() != '/' && base.back() != '\\') base += '/';

    int64_t now = 0;
    if (!nowText.empty() && (now = ParseNow(nowText)) == 0) {
        std::fprintf(stderr, "quorvane path: --now takes YYYY-MM-DD[ HH:MM[:SS]] or seconds since 1970, not '%s'\n",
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
    EngineSession session(engine, options);
    if (!session.ok())
        std::fprintf(stderr, "quorvane path: %s; month names are English\n", session.error().c_str());

    engine->NormalizeLogPath_SetNow(now);
    std::vector<char> buffer(std::max<size_t>(LOG_PATH_BUFFER_SIZE, path.size() + 1), '\0');
    path.copy(buffer.data(), path.size());
    engine->NormalizeLogPath(buffer.data(), base.c_str());
    engine->NormalizeLogPath_SetNow(0);

    std::string result = buffer.data();
    for (char& c : result)
        if (c == '\\') c = '/';
    std::printf("%s\n", result.c_str());
    return 0;
}

QUORVANE_COMMAND(kName, kUsage, "show the log path a profile names today (date tokens, relative start)", RunPath);

}  // namespace
}  // namespace quorvane
