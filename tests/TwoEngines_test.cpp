// Both engines in one process: each library, opened with RTLD_LOCAL, keeps
// its own application folder, settings and registrations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

using quorvane::EngineLibrary;

// The value text of a setting, or "(missing)".
std::string Setting(const EngineLibrary& engine, const std::string& wanted) {
    char name[64], value[256];
    for (uint32_t i = 0; engine->ZAN_GetEngineSetting(i, name, sizeof name, value, sizeof value); ++i)
        if (wanted == name) return value;
    return "(missing)";
}

TEST(TwoEngines, EachAnswersItsOwnFoldersAndSettings) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log");
    std::filesystem::create_directories(app / "qvm_stream");
    std::filesystem::create_directories(app / "data");
    qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "[Defaults]\r\nTransferTimeout=0\r\n");
    qvtest::WriteFile(app / "qvm_stream/qvm_stream.ini", "[Defaults]\r\nTransferTimeout=0\r\n");

    EngineLibrary web(quorvane::kWebEngine, qvtest::LibraryDir());
    EngineLibrary stream(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(stream.ok()) << stream.error();

    uint16_t slots[2];
    const EngineLibrary* engines[2] = {&web, &stream};
    for (int i = 0; i < 2; ++i) {
        const EngineLibrary& engine = *engines[i];
        ASSERT_EQ(engine->ZAN_InitApplicationPath(app.path().c_str()), app.path().size());
        engine->ZAN_NotifyIniFileChanged(0);
        slots[i] = engine->ZAN_Register((app / "data/").c_str(), 0, 0, nullptr, nullptr, "", 0, nullptr, nullptr);
        EXPECT_EQ(slots[i], 0);  // each library has its own four slots
    }

    char out[260];
    EXPECT_EQ(std::string(web->ZAN_GetMainPath(out)), app / "qvm_log/");
    EXPECT_EQ(std::string(stream->ZAN_GetMainPath(out)), app / "qvm_stream/");
    EXPECT_EQ(Setting(web, "TransferTimeout"), "1");     // the web engine keeps it within 1..3600
    EXPECT_EQ(Setting(stream, "TransferTimeout"), "0");  // the stream engine takes it as it is
    EXPECT_NE(web->glpfnDisplayReportError, stream->glpfnDisplayReportError);
    EXPECT_NE(web->ZAN_GetCancelBOOL, nullptr);
    EXPECT_EQ(stream->ZAN_GetCancelBOOL, nullptr);  // web engine only
    EXPECT_EQ(stream->GetRegionProfileString, nullptr);

    web->ZAN_DeRegister(slots[0]);
    stream->ZAN_DeRegister(slots[1]);
}

}  // namespace
