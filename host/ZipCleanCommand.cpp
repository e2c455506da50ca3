// quorvane zip-clean: removes the work folder in which the engine unpacked
// a profile's ZIP archives and GZIP logs ("<datfiles>/<profile>.ZIP/"), with
// its registry, so that the next build of the profile's log list unpacks
// them afresh (ZAN_DeleteTempZIPFiles).
//
//   zip-clean PROFILE [--app DIR] [--data DIR] [--stream]
//
// PROFILE is a profile's name or path; its folder and extension do not count.
// Exit status: 0 removed or nothing to remove, 1 failure, 2 usage error.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

int RunZipClean(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine("zip-clean", args, &line) || line.arguments().size() != 1)
        return UsageError("zip-clean");
    const std::string profile = line.arguments()[0];
    const std::string app = line.Value("--app"), data = line.Value("--data");
    const bool stream = line.Has("--stream");
    if (profile.empty() || profile[0] == '-') return UsageError("zip-clean");

    const char* engineName = stream ? kStreamEngine : kWebEngine;
    EngineLibrary engine(engineName);
    EngineSession::Options options;
    options.applicationFolder = app;
    options.dataFolder = data;
    options.network = false;
    auto session = OpenSession("zip-clean", engine, options);
    if (!session) return 1;

    // The folder as the engine names it, for the message.
    char folderText[300] = {};
    engine->ZAN_GetDatfilesPath(folderText);
    std::string name = profile.substr(profile.find_last_of("/\\:") + 1);
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    std::string folder = std::string(folderText) + name + ".ZIP/";

    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::printf("no work folder %s\n", folder.c_str());
        return 0;
    }
    if (engine->ZAN_DeleteTempZIPFiles(profile.c_str()) != 1) {
        std::fprintf(stderr, "quorvane zip-clean: could not remove %s\n", folder.c_str());
        return 1;
    }
    std::printf("removed %s\n", folder.c_str());
    return 0;
}

}  // namespace

const std::vector<Option> kZipCleanOptions = {
    shared::kApp,
    shared::kData,
    shared::kStream};

QUORVANE_COMMAND("zip-clean", "PROFILE [--app DIR] [--data DIR] [--stream]",
                 "remove the folder where a profile's ZIP and GZIP logs were unpacked, so they are unpacked afresh",
                 RunZipClean, kZipCleanOptions);

}  // namespace quorvane
