// Both engines in one process: each library, opened with RTLD_LOCAL, keeps
// its own application folder, settings and registrations.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "zanthor/Engine.h"
#include "zanthor/Environment.h"

namespace {

class OpenEngine {
public:
    explicit OpenEngine(const std::string& name) {
        std::string path = std::string(QV_LIB_DIR) + "/lib" + name + ".so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
    }
    ~OpenEngine() {
        if (handle_) dlclose(handle_);
    }
    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    template <typename Fn>
    Fn Get(const char* symbol) const {
        return reinterpret_cast<Fn>(dlsym(handle_, symbol));
    }

    // The value text of a setting, or "(missing)".
    std::string Setting(const std::string& wanted) const {
        auto setting = Get<decltype(&ZAN_GetEngineSetting)>("ZAN_GetEngineSetting");
        char name[64], value[256];
        for (uint32_t i = 0; setting && setting(i, name, sizeof name, value, sizeof value); ++i)
            if (wanted == name) return value;
        return "(missing)";
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

TEST(TwoEngines, EachAnswersItsOwnFoldersAndSettings) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log");
    std::filesystem::create_directories(app / "qvm_stream");
    std::filesystem::create_directories(app / "data");
    qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "[Defaults]\r\nTransferTimeout=0\r\n");
    qvtest::WriteFile(app / "qvm_stream/qvm_stream.ini", "[Defaults]\r\nTransferTimeout=0\r\n");

    OpenEngine web("Zanthor");
    OpenEngine stream("zanthor_stream");
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(stream.ok()) << stream.error();

    uint16_t slots[2];
    const OpenEngine* engines[2] = {&web, &stream};
    for (int i = 0; i < 2; ++i) {
        const OpenEngine& engine = *engines[i];
        ASSERT_EQ(engine.Get<decltype(&ZAN_InitApplicationPath)>("ZAN_InitApplicationPath")(app.path().c_str()),
                  app.path().size());
        engine.Get<decltype(&ZAN_NotifyIniFileChanged)>("ZAN_NotifyIniFileChanged")(0);
        slots[i] = engine.Get<decltype(&ZAN_Register)>("ZAN_Register")((app / "data/").c_str(), 0, 0, nullptr,
                                                                       nullptr, "", 0, nullptr, nullptr);
        EXPECT_EQ(slots[i], 0);  // each library has its own four slots
    }

    char out[260];
    EXPECT_EQ(std::string(web.Get<decltype(&ZAN_GetMainPath)>("ZAN_GetMainPath")(out)), app / "qvm_log/");
    EXPECT_EQ(std::string(stream.Get<decltype(&ZAN_GetMainPath)>("ZAN_GetMainPath")(out)), app / "qvm_stream/");
    EXPECT_EQ(web.Setting("TransferTimeout"), "1");     // the web engine keeps it within 1..3600
    EXPECT_EQ(stream.Setting("TransferTimeout"), "0");  // the stream engine takes it as it is
    EXPECT_NE(web.Get<void*>("glpfnDisplayReportError"), stream.Get<void*>("glpfnDisplayReportError"));
    EXPECT_NE(web.Get<void*>("ZAN_GetCancelBOOL"), nullptr);
    EXPECT_EQ(stream.Get<void*>("ZAN_GetCancelBOOL"), nullptr);  // web engine only
    EXPECT_EQ(stream.Get<void*>("GetRegionProfileString"), nullptr);

    web.Get<decltype(&ZAN_DeRegister)>("ZAN_DeRegister")(slots[0]);
    stream.Get<decltype(&ZAN_DeRegister)>("ZAN_DeRegister")(slots[1]);
}

}  // namespace
