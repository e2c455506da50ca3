// quorvane fetch: fetches a profile's remote logs into their local mirror
// the way the host does before a report run (ZAN_OpenURL, ZAN_PeekURL with
// the percent done, ZAN_CloseURL), showing the engine's progress, then lists
// the logs the profile now reads. An ftp:// or http:// source is mirrored
// into "<data>/<profile>.ftp/" with its file list in "<data>/<profile>.dir";
// the module INI's FTPDownload setting decides what is fetched again
// ("Detect": what changed on the server; over HTTP a copy of 1024 bytes or
// more is resumed from 1024 bytes before its end). Local and ODBC profiles
// are only listed. With --stream the streaming-media engine fetches a
// profile of its own ("PROFILE.slp" of the data folder): from a single
// server only (a profile naming two or more is refused, nothing fetched).
//
//   fetch [--app DIR] [--data DIR] [--stream] PROFILE
//
// The data folder is kept between runs: DIR, else ~/.quorvane/data/. Files
// of the list written by this run are marked "(fetched)".
// Exit status: 0 fetched, 1 failure (a profile left with no log to read
// too), 2 usage error.
#include <sys/stat.h>

#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/UrlCredentials.h"
#include "host/Command.h"
#include "host/DataFolder.h"
#include "host/ScanCommand.h"
#include "host/TimeText.h"
#include "host/TransferProgressView.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--app DIR] [--data DIR] [--stream] PROFILE";

int RunFetch(const std::vector<std::string>& args) {
    EngineSession::Options options;
    std::vector<std::string> positional;
    CommandLine line;
    if (!ReadProfileCommandLine("fetch", args, &options, &positional, &line) || positional.size() != 1)
        return UsageError("fetch");
    const bool stream = line.Has("--stream");
    options.dataFolder = KeptDataFolder(options.dataFolder);
    if (options.dataFolder.empty()) {
        std::fprintf(stderr, "quorvane fetch: no data folder: give --data DIR\n");
        return 1;
    }

    EngineLibrary engine(stream ? kStreamEngine : kWebEngine);
    auto session = OpenSession("fetch", engine, options);
    if (!session) return 1;
    if (session->netResult() != 1) std::fprintf(stderr, "quorvane fetch: the network libraries are not loaded\n");

    timespec started{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
    TransferProgressView view;
    ScannedProfile fetched(engine.exports());
    if (stream) fetched.SetProfileExtension("slp");
    fetched.SetProgress(view.window(), [&view](uint16_t percent) { view.ShowPercent(percent); });
    bool opened = fetched.Open("fetch", positional[0]);
    view.Finish();
    if (!opened) return 1;

    AnalysisProfile* profile = fetched.profile();
    std::printf("profile: %s (%s)\n", fetched.path().c_str(), profile->Description);
    std::printf("data folder: %s\n", session->dataFolder().c_str());
    uint32_t files = engine->ZAN_LogList_Count(profile);
    for (uint32_t i = 0; i < files; ++i) {
        ZanLogListFile file;
        if (!engine->ZAN_LogList_GetFile(profile, i, &file)) continue;
        struct stat st;
        bool fresh = ::stat(file.path, &st) == 0 &&
                     (st.st_mtim.tv_sec > started.tv_sec ||
                      (st.st_mtim.tv_sec == started.tv_sec && st.st_mtim.tv_nsec >= started.tv_nsec));
        std::printf("file: %s (%" PRIu64 " bytes)%s\n", file.path, file.size, fresh ? " (fetched)" : "");
    }
    uint32_t first = profile->FirstRecordTime.Seconds, last = profile->LastRecordTime.Seconds;
    std::printf("files: %u\n", files);
    std::printf("first: %s\n", first ? UtcTimeText(first).c_str() : "-");
    std::printf("last: %s\n", last ? UtcTimeText(last).c_str() : "-");
    if (!fetched.transferError().empty()) {
        std::fprintf(stderr, "quorvane fetch: %s\n", fetched.transferError().c_str());
        return 1;
    }
    if (files == 0) {
        // Nothing to read is a failure, remote or local: a report run would
        // find no log either.
        char source[SERVERLIST_DISPLAY_NAME_SIZE];
        engine->ServerList_GetDisplayName(&profile->Servers, source);
        std::fprintf(stderr, "quorvane fetch: %s has no log to read: nothing matches %s\n", positional[0].c_str(),
                     qv::HideUrlPasswords(source).c_str());
        return 1;
    }
    return 0;
}

const std::vector<Option> kFetchOptions = {
    shared::kApp,
    shared::kStream,
    {"--data", "DIR", "the data folder that keeps the mirror and its file list between runs (default ~/.quorvane/data/)"}};

QUORVANE_COMMAND("fetch", kUsage,
                 "fetch a profile's remote logs into their local mirror (ftp://, http://), then list the logs it reads",
                 RunFetch, kFetchOptions);

}  // namespace
}  // namespace quorvane
