// The web engine as the fuzz targets run it: one Engine for the process,
// registered with an application folder (and its module folder) and a data
// folder inside the scratch folder, UTC and the system's date order, a
// string file; error boxes answered at once.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "foundation/Engine.h"
#include "foundation/Flavor.h"
#include "fuzz/FuzzSupport.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"

namespace qvfuzz {

class FuzzEngine {
public:
    FuzzEngine() : scope_(engine_) {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        std::filesystem::create_directories(App() + zan::Flavor::kModuleFolder);
        std::filesystem::create_directories(Data());
        engine_.InitApplicationPath(App().c_str());
        WriteFile(App() + "strings.txt", "5614=No Domain\n5615=No Type\n5616=No Country\n5520=%cProfile %s\n");
        zan::Registration args;
        std::string data = Data(), strings = App() + "strings.txt";
        args.dataFolder = data.c_str();
        args.stringFile = strings.c_str();
        args.displayError = &IgnoreError;
        engine_.Register(args);
        zan::ResetLogTimeZone();
        zan::SetSuccessReturnCodes("");
        zan::SetLogDateOrder(0);
    }

    // The application folder (ending with '/') and the engine's module
    // folder, data folder and a folder for the inputs themselves.
    static std::string App() { return Scratch() + "app/"; }
    static std::string Module() { return App() + zan::Flavor::kModuleFolder + "/"; }
    static std::string Data() { return Scratch() + "data/"; }
    static std::string Inputs() {
        std::filesystem::create_directories(Scratch() + "in/");
        return Scratch() + "in/";
    }

    zan::Engine& engine() { return engine_; }

private:
    static int IgnoreError(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return 0; }

    zan::Engine engine_;
    zan::ScopedEngine scope_;
};

// The engine of the process, made at first use.
inline FuzzEngine& TheEngine() {
    static FuzzEngine* engine = new FuzzEngine;
    return *engine;
}

}  // namespace qvfuzz
