// The analysis profile exports of libZanthor.so as the host calls them: new
// records it reads in memory, the next free profile name and the duplicate
// of a profile file, which never replaces an existing profile.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/Engine.h"

namespace {

class WebEngine {
public:
    WebEngine() {
        std::string path = std::string(QV_LIB_DIR) + "/libZanthor.so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
    }
    ~WebEngine() {
        if (handle_) dlclose(handle_);
    }
    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    template <typename Fn>
    Fn Get(const char* symbol) const {
        return reinterpret_cast<Fn>(dlsym(handle_, symbol));
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

#define ENGINE_FN(engine, name) engine.Get<decltype(&name)>(#name)

TEST(AnalysisProfileExports, DuplicateTakesTheNextFreeNameAndKeepsEveryProfile) {
    qvtest::TempDir app;
    std::string datfiles = app / "qvm_log/datfiles/";
    std::filesystem::create_directories(datfiles);
    std::string sample = qvtest::ReadFile(qvtest::FixturePath("profile/0000000A.wlp"));
    qvtest::WriteFile(datfiles + "0000000A.wlp", sample);
    qvtest::WriteFile(datfiles + "80000000.wlp", "[Profile]\r\nVersion=5\r\nDescription=Keep me\r\n");

    WebEngine engine;
    ASSERT_TRUE(engine.ok()) << engine.error();
    ENGINE_FN(engine, ZAN_InitApplicationPath)(app.path().c_str());

    char path[ANALYSISPROFILE_PATH_SIZE];
    char name[ANALYSISPROFILE_NAME_SIZE];
    char extension[ANALYSISPROFILE_EXTENSION_SIZE];
    ENGINE_FN(engine, BuildUniqueZanthFileName)(path, name, extension);
    EXPECT_STREQ(name, "80000001");
    EXPECT_STREQ(extension, "wlp");
    EXPECT_EQ(std::string(path), datfiles + "80000001.wlp");

    AnalysisProfile* source = ENGINE_FN(engine, AnalysisProfile_New)();
    AnalysisProfile* twin = ENGINE_FN(engine, AnalysisProfile_New)();
    ASSERT_TRUE(source && twin);
    // The host reads the record's fields in place.
    EXPECT_EQ(int{source->Version}, 5);
    EXPECT_EQ(int{source->LogSourceFlags}, 1);
    EXPECT_EQ(int{source->LastRecordTime.Spare2}, 33);
    std::strcpy(source->Name, "0000000A");
    std::strcpy(source->Extension, "wlp");

    EXPECT_EQ(ENGINE_FN(engine, ZAN_DuplicateZanthEntry)(source, twin), ZANTHENTRY_OK);
    EXPECT_STREQ(twin->Name, "80000001");
    EXPECT_EQ(qvtest::ReadFile(datfiles + "80000001.wlp"), sample);
    EXPECT_EQ(qvtest::ReadFile(datfiles + "80000000.wlp"), "[Profile]\r\nVersion=5\r\nDescription=Keep me\r\n");
    EXPECT_EQ(ENGINE_FN(engine, ZAN_DuplicateZanthEntry)(twin, source), ZANTHENTRY_OK);
    EXPECT_STREQ(source->Name, "80000002");
    EXPECT_EQ(qvtest::ReadFile(datfiles + "80000002.wlp"), sample);

    ENGINE_FN(engine, AnalysisProfile_Free)(source);
    ENGINE_FN(engine, AnalysisProfile_Free)(twin);
}

}  // namespace
