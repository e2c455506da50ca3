// The analysis profile exports of libZanthor.so as the host calls them: new
// records it reads in memory, the next free profile name and the duplicate
// of a profile file, which never replaces an existing profile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

TEST(AnalysisProfileExports, DuplicateTakesTheNextFreeNameAndKeepsEveryProfile) {
    qvtest::TempDir app;
    std::string datfiles = app / "qvm_log/datfiles/";
    std::filesystem::create_directories(datfiles);
    std::string sample = qvtest::ReadFile(qvtest::FixturePath("profile/0000000A.wlp"));
    qvtest::WriteFile(datfiles + "0000000A.wlp", sample);
    qvtest::WriteFile(datfiles + "80000000.wlp", "[Profile]\r\nVersion=5\r\nDescription=Keep me\r\n");

    quorvane::EngineLibrary engine(quorvane::kWebEngine, qvtest::LibraryDir());
    ASSERT_TRUE(engine.ok()) << engine.error();
    engine->ZAN_InitApplicationPath(app.path().c_str());

    char path[ANALYSISPROFILE_PATH_SIZE];
    char name[ANALYSISPROFILE_NAME_SIZE];
    char extension[ANALYSISPROFILE_EXTENSION_SIZE];
    engine->BuildUniqueZanthFileName(path, name, extension);
    EXPECT_STREQ(name, "80000001");
    EXPECT_STREQ(extension, "wlp");
    EXPECT_EQ(std::string(path), datfiles + "80000001.wlp");

    AnalysisProfile* source = engine->AnalysisProfile_New();
    AnalysisProfile* twin = engine->AnalysisProfile_New();
    ASSERT_TRUE(source && twin);
    // The host reads the record's fields in place.
    EXPECT_EQ(int{source->Version}, 5);
    EXPECT_EQ(int{source->LogSourceFlags}, 1);
    EXPECT_EQ(int{source->LastRecordTime.Spare2}, 33);
    std::strcpy(source->Name, "0000000A");
    std::strcpy(source->Extension, "wlp");

    EXPECT_EQ(engine->ZAN_DuplicateZanthEntry(source, twin), ZANTHENTRY_OK);
    EXPECT_STREQ(twin->Name, "80000001");
    EXPECT_EQ(qvtest::ReadFile(datfiles + "80000001.wlp"), sample);
    EXPECT_EQ(qvtest::ReadFile(datfiles + "80000000.wlp"), "[Profile]\r\nVersion=5\r\nDescription=Keep me\r\n");
    EXPECT_EQ(engine->ZAN_DuplicateZanthEntry(twin, source), ZANTHENTRY_OK);
    EXPECT_STREQ(source->Name, "80000002");
    EXPECT_EQ(qvtest::ReadFile(datfiles + "80000002.wlp"), sample);

    engine->AnalysisProfile_Free(source);
    engine->AnalysisProfile_Free(twin);
}

}  // namespace
