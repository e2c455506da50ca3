// The translation forwarders as the host sees them: present in the web
// engine, absent from the streaming-media engine, and answering 0 while no
// plug-in is loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "zanthor/Translation.h"

namespace {

class EngineLibrary {
public:
    explicit EngineLibrary(const char* name) {
        std::string path = std::string(QV_LIB_DIR) + "/lib" + name + ".so";
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~EngineLibrary() {
        if (handle_) ::dlclose(handle_);
    }
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;
    bool ok() const { return handle_ != nullptr; }
    template <typename Fn>
    Fn Function(const char* name) const { return reinterpret_cast<Fn>(::dlsym(handle_, name)); }

private:
    void* handle_ = nullptr;
};

TEST(TranslationExports, WebEngineForwardersAnswerZeroWithoutPlugin) {
    EngineLibrary web("Zanthor");
    ASSERT_TRUE(web.ok()) << ::dlerror();
    auto initialize = web.Function<ZanXltInitializeFn>("ZanXltInitialize");
    auto open = web.Function<ZanXltOpenSessionFn>("ZanXltOpenSession");
    auto translate = web.Function<ZanXltTranslateFn>("ZanXltTranslate");
    auto close = web.Function<ZanXltCloseSessionFn>("ZanXltCloseSession");
    auto terminate = web.Function<ZanXltTerminateFn>("ZanXltTerminate");
    ASSERT_TRUE(initialize && open && translate && close && terminate);
    ZanRecord record{};
    EXPECT_EQ(0, initialize());
    EXPECT_EQ(0, open("Catalogue"));
    EXPECT_EQ(0, open(nullptr));
    EXPECT_EQ(0, translate(1, &record));
    EXPECT_EQ(0, translate(1, nullptr));
    EXPECT_EQ(0, close(1));
    EXPECT_EQ(0, terminate());
}

TEST(TranslationExports, StreamEngineHasNoForwarders) {
    EngineLibrary stream("zanthor_stream");
    ASSERT_TRUE(stream.ok()) << ::dlerror();
    for (const char* name :
         {"ZanXltInitialize", "ZanXltOpenSession", "ZanXltTranslate", "ZanXltCloseSession", "ZanXltTerminate"})
        EXPECT_EQ(nullptr, stream.Function<void*>(name)) << name;
}

}  // namespace
