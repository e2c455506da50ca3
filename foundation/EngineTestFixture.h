// Test fixture for the engine's life cycle: a fresh Engine made the library's
// engine for the test, an application folder with its module folder in a
// scratch directory, a data folder and a string file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/Engine.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN

class EngineTestFixture : public ::testing::Test {
protected:
    EngineTestFixture() : scope_(engine) {}

    void SetUp() override {
        std::filesystem::create_directories(dir.path() + Flavor::kModuleFolder);
        std::filesystem::create_directories(dataFolder());
        engine.InitApplicationPath(dir.path().c_str());
        qvtest::WriteFile(stringFile(),
                          "5614=No Domain\n5615=No Type\n5616=No Country\n5520=%cProfile %s\n");
    }

    std::string app() const { return dir.path(); }
    std::string dataFolder() const { return dir / "data/"; }
    std::string stringFile() const { return dir / "strings.txt"; }
    std::string moduleIni() const {
        return dir.path() + Flavor::kModuleFolder + "/" + Flavor::kModuleIni;
    }
    std::string baseIni() const { return dir / "quorvane.ini"; }

    // Writes the module INI whole.
    void WriteModuleIni(const std::string& text) { qvtest::WriteFile(moduleIni(), text); }

    // Registers with the fixture's folders; net asks for the network libraries.
    uint16_t Register(uint16_t tag = 0, int32_t* net = nullptr, ZAN_IdleFn idle = nullptr,
                      ZAN_DisplayReportErrorFn display = nullptr, const char* strings = nullptr) {
        Registration args;
        std::string folder = dataFolder();
        std::string file = strings ? strings : stringFile();
        args.dataFolder = folder.c_str();
        args.tag = tag;
        args.idle = idle;
        args.netResult = net;
        args.stringFile = file.c_str();
        args.displayError = display;
        return engine.Register(args);
    }

    qvtest::TempDir dir;
    Engine engine;

private:
    ScopedEngine scope_;
};

ZAN_NAMESPACE_END
