// quorvane scan: lists the log files of an analysis profile, the time span
// and size of their records and what the scan met (patterns matching
// nothing, files left out by the time cache, no logs at all), reading only
// the logs that changed since the last scan (the profile's time cache).
#include "host/ScanCommand.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/SharedOptions.h"

namespace quorvane {

// Changes only what the command line names: each Value call falls back to the setting already in
// options, so a caller may preset folders.
void ReadProfileOptions(const CommandLine& line, EngineSession::Options* options) {
    options->applicationFolder = line.Value("--app", options->applicationFolder);
    options->dataFolder = line.Value("--data", options->dataFolder);
    // The streaming-media engine keeps its profiles in the data folder of
    // the registration: the application folder's stream data-files folder
    // unless --data names another, so that a profile is found by its number.
    if (line.Has("--stream") && !line.Has("--data")) {
        std::error_code error;
        // With no application folder the current one is used. For --app /srv/q --stream the data
        // folder becomes /srv/q/qvm_stream/datfiles/.
        const std::string app = options->applicationFolder.empty() ? "." : options->applicationFolder;
        options->dataFolder = (std::filesystem::path(app) / "qvm_stream" / "datfiles").string() + "/";
        // Creates the folder on first use. The error code is passed so that a failure does not
        // throw, and it is not looked at here.
        std::filesystem::create_directories(options->dataFolder, error);
    }
}

// Fills options and positional for commands that take a profile; false means the command line was
// refused. Both may already be partly filled by then, so a caller should not use them after false.
bool ReadProfileCommandLine(const char* command, const std::vector<std::string>& args,
                            EngineSession::Options* options, std::vector<std::string>* positional,
                            CommandLine* lineOut) {
    CommandLine line;
    std::string why;
    const Command* declared = FindCommand(command);
    // A command that is not registered is refused before why is filled, so that case prints no
    // message of its own here.
    if (!declared || !ReadCommandLine(*declared, args, &line, &why)) {
        if (!why.empty()) std::fprintf(stderr, "quorvane %s: %s\n", command, why.c_str());
        return false;
    }
    ReadProfileOptions(line, options);
    for (const std::string& word : line.arguments()) {
        // A lone "-" passes as an ordinary word; "-x" is refused as an unknown option.
        if (word.size() > 1 && word[0] == '-') {
            std::fprintf(stderr, "quorvane %s: unknown option '%s'\n", command, word.c_str());
            return false;
        }
        positional->push_back(word);
    }
    // Moved out last, because the loop above still reads the words held by line.
    if (lineOut) *lineOut = std::move(line);
    return true;
}

// ZAN_FreeURL takes the profile as its argument, so it must run before the profile itself is
// freed. A profile that was never read leaves nothing to release.
ScannedProfile::~ScannedProfile() {
    if (!profile_) return;
    engine_.ZAN_FreeURL(profile_);
    engine_.AnalysisProfile_Free(profile_);
}

// Takes effect only when called before Open, which passes the window to the engine and calls
// onPoll between polls.
void ScannedProfile::SetProgress(void* progressWindow, std::function<void(uint16_t)> onPoll) {
    progressWindow_ = progressWindow;
    onPoll_ = std::move(onPoll);
}

// Reads the profile, then runs its log transfer from open through polling to close. After a false
// answer profile_ may still be set, when the profile was read but its logs could not be fetched;
// RunScan uses that to explain the failure.
bool ScannedProfile::Open(const char* command, const std::string& profileArg) {
    // A text naming an existing file or holding a separator is a path; any
    // other is a name in the profile folder (extension_ added when it has
    // no extension).
    std::error_code error;
    std::string urlName;
    // A separator alone decides for a path, even if no such file exists. A plain name such as
    // 00000001 gets the extension, while one that already has a dot is taken as it stands.
    if (profileArg.find('/') != std::string::npos || std::filesystem::is_regular_file(profileArg, error)) {
        path_ = std::filesystem::absolute(profileArg, error).string();
        profile_ = ReadProfileAt(engine_, path_.c_str());
        urlName = path_;
    } else {
        urlName = profileArg.find('.') == std::string::npos ? profileArg + "." + extension_ : profileArg;
        path_ = urlName;
        profile_ = engine_.ZAN_GetSet(urlName.c_str());
    }
    if (!profile_) {
        std::fprintf(stderr, "quorvane %s: cannot read the profile %s\n", command, profileArg.c_str());
        return false;
    }
    void* transfer = nullptr;
    char urlError[ZAN_URL_ERROR_SIZE] = "";
    // The engine opens the transfer by the profile's name or path, not by the profile read above,
    // so urlName must lead to the same profile.
    if (engine_.ZAN_OpenURL(progressWindow_, urlName.c_str(), &transfer) != ZAN_URL_OK) {
        engine_.ZAN_GetURLErrMsg(urlError);
        std::fprintf(stderr, "quorvane %s: cannot fetch the logs of %s: %s\n", command, profileArg.c_str(),
                     urlError[0] ? urlError : "its log source cannot be fetched");
        return false;
    }
    // The engine lets the transfer run inside each poll.
    while (engine_.ZAN_PeekURL() == 0)
        if (onPoll_) onPoll_(engine_.ZAN_GetURLDonePercent(transfer));
    // Fetched before the transfer is closed and kept in transferError_. Open still answers true
    // with such a text, so callers that care must look at it.
    engine_.ZAN_GetURLErrMsg(urlError);
    transferError_ = urlError;
    // Closing yields the scan's result bits, which RunScan prints and turns into its exit status.
    result_ = engine_.ZAN_CloseURL(0, transfer, profile_);
    return true;
}

namespace {

constexpr const char* kUsage = "[--app DIR] [--data DIR] PROFILE";

int RunScan(const std::vector<std::string>& args) {
    EngineSession::Options options;
    options.network = false;
    std::vector<std::string> positional;
    if (!ReadProfileCommandLine("scan", args, &options, &positional) || positional.size() != 1) return UsageError("scan");
    // Declared in the order engine, session, scanned profile. They are destroyed in reverse, so
    // the profile is released while the session and the library still exist.
    EngineLibrary engine(kWebEngine);
    auto session = OpenSession("scan", engine, options);
    if (!session) return 1;
    ScannedProfile scanned(engine.exports());
    if (!scanned.Open("scan", positional[0])) {
        const AnalysisProfile* profile = scanned.profile();
        // An unreadable profile gives 0 here, so the hint about fetching appears only when the
        // profile was read and its logs are remote.
        int32_t protocol = profile ? engine->ServerList_GetProtocol(&profile->Servers) : 0;
        if (protocol == 1 || protocol == 2)
            std::fprintf(stderr, "quorvane scan: %s reads its logs over %s: 'quorvane fetch %s' fetches and lists them\n",
                         positional[0].c_str(), protocol == 1 ? "FTP" : "HTTP", positional[0].c_str());
        return 1;
    }
    AnalysisProfile* profile = scanned.profile();
    std::printf("profile: %s (%s)\n", scanned.path().c_str(), profile->Description);
    uint32_t files = engine->ZAN_LogList_Count(profile);
    for (uint32_t i = 0; i < files; ++i) {
        ZanLogListFile file;
        // An entry the engine cannot give is skipped, yet the "files" total below still counts it.
        if (!engine->ZAN_LogList_GetFile(profile, i, &file)) continue;
        std::printf("file: %s (%" PRIu64 " bytes, server %u)\n", file.path, file.size,
                    static_cast<unsigned>(file.serverIndex));
    }
    // Zero stands for no time found and is shown as "-", with the raw 0 beside it.
    uint32_t first = profile->FirstRecordTime.Seconds, last = profile->LastRecordTime.Seconds;
    int32_t totalKB = profile->TotalLogSizeKB;
    std::printf("files: %u\n", files);
    std::printf("first: %s (%" PRIu32 ")\n", first ? UtcTimeText(first).c_str() : "-", first);
    std::printf("last: %s (%" PRIu32 ")\n", last ? UtcTimeText(last).c_str() : "-", last);
    std::printf("total size: %" PRId32 " KB\n", totalKB);
    // Two codes share each order: 9 and 35 both print day-month-year. Every value outside the
    // three pairs prints "system".
    int32_t dateOrder = profile->LogFileFormat;
    std::printf("date order: %s\n", dateOrder == 8 || dateOrder == 34   ? "month-day-year"
                                    : dateOrder == 9 || dateOrder == 35 ? "day-month-year"
                                    : dateOrder == 10 || dateOrder == 36 ? "year-month-day"
                                                                         : "system");
    uint16_t result = scanned.result();
    std::printf("result: %u", static_cast<unsigned>(result));
    // The result is a set of bits, so several notes can follow one number: 6 prints both the
    // pattern note and the time cache note. Zero has no bit to test and is handled apart.
    if (result == 0) std::printf(" (log times found)");
    if (result & 2) std::printf(" (a pattern matched nothing or a folder)");
    if (result & 4) std::printf(" (files left out by the time cache)");
    if (result & 8) std::printf(" (no log times)");
    if (result & 16) std::printf(" (a log could not be read)");
    std::printf("\n");
    if (profile->Servers.CorruptFile[0]) std::printf("problem file: %s\n", profile->Servers.CorruptFile);
    std::printf("logs read: %" PRIu64 "\n", engine->ZAN_LogList_LogsScanned());
    // Any bit makes the exit status 1, even when files were listed: a result of 4, files left out
    // by the time cache, also ends with 1.
    return result == 0 ? 0 : 1;
}

const std::vector<Option> kScanOptions = {
    shared::kApp,
    shared::kData};

// The name must equal the one RunScan passes to ReadProfileCommandLine, which looks the command up
// by it; with another name every call would end as a usage error.
QUORVANE_COMMAND("scan", kUsage,
                 "list a profile's log files and the time span and size of their records (through its time cache)",
                 RunScan, kScanOptions);

}  // namespace
}  // namespace quorvane
