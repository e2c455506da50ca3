// quorvane env: registers with an engine the way a host does and shows the
// engine's environment: its folders, its three INI files and every setting it
// read, then deregisters. --app names the application folder (default: the
// engine's own folder); --data the data folder (default: a scratch folder, so
// the look does not touch download lists); --stream uses the streaming-media
// engine.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--app DIR] [--data DIR] [--stream]";

void Line(const char* label, const std::string& value) {
    std::printf("%-20s %s\n", label, value.c_str());
}

int RunEnv(const std::vector<std::string>& args) {
    EngineSession::Options options;
    CommandLine line;
    if (!ReadCheckedCommandLine("env", args, &line) || !line.arguments().empty()) return UsageError("env");
    options.applicationFolder = line.Value("--app");
    options.dataFolder = line.Value("--data");
    const char* engineName = line.Has("--stream") ? kStreamEngine : kWebEngine;

    EngineLibrary engine(engineName);

    auto session = OpenSession("env", engine, options);
    if (!session) return 1;

    char path[260];
    Line("engine:", std::string(engineName) + " (" + engine.path() + ")");
    Line("registration:", "slot " + std::to_string(session->slot()) + ", network libraries " +
                              (session->netResult() ? "loaded" : "not loaded"));
    Line("application folder:", engine->ZAN_GetExePath(path));
    Line("main folder:", engine->ZAN_GetMainPath(path));
    Line("data-files folder:", engine->ZAN_GetDatfilesPath(path));
    Line("reports folder:", engine->ZAN_GetReportsPath(path));
    Line("template folder:", engine->ZAN_GetTemplatePath(path));
    Line("base INI:", engine->ZAN_GetIniFilePath(0, path));
    Line("module INI:", engine->ZAN_GetIniFilePath(1, path));
    Line("region INI:", engine->ZAN_GetIniFilePath(2, path));
    Line("template variables:", engine->ZAN_GetTemplateFilename());
    Line("data folder:", session->dataFolder() + (session->scratchDataFolder() ? " (scratch)" : ""));
    std::printf("settings:\n");
    char name[64], value[256];
    for (uint32_t i = 0; engine->ZAN_GetEngineSetting(i, name, sizeof name, value, sizeof value); ++i)
        std::printf("  %-24s %s\n", name, value);
    return 0;
}

const std::vector<Option> kEnvOptions = {
    shared::kApp,
    {"--data", "DIR", "the data folder of the registration (default: a scratch folder, so the look does not touch download lists)"},
    shared::kStream};

QUORVANE_COMMAND("env", kUsage, "register with an engine and show its folders, INI files and settings", RunEnv, kEnvOptions);

}  // namespace
}  // namespace quorvane
