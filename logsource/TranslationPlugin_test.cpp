/*
 * Drives the plug-in loader, the session helpers and the exported forwarders against real shared
 * objects built for the tests. The engine's one loader is shared by all tests, so the fixture
 * empties it before and after each. The test plug-in records the calls it gets in a state of its
 * own, which the helpers reach through a second dlopen of the module already loaded. That state
 * lives only as long as the loader holds the module, so a test loads first, then resets or reads
 * it.
 */
#include "logsource/TranslationPlugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/EngineEnvironment.h"
#include "tests/plugins/ZanXltTestPlugin.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

std::string TestPlugin(const char* file) {
    return qvtest::TestPluginDir() + "/" + file;
}

// The test plug-in's state while the loader holds it; null when the module
// is not in the process.
ZanXltTestState* PluginState(const std::string& path = TestPlugin(ZAN_XLT_TEST_PLUGIN)) {
    // RTLD_NOLOAD answers a handle only for a module already in the process, so looking never
    // loads it. The handle still counts as a reference and has to be closed, or the module would
    // outlive the loader's unload and the tests for a freed module would fail.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return nullptr;
    auto state = reinterpret_cast<ZanXltTestStateFn>(::dlsym(handle, "ZanXltTest_State"));
    ZanXltTestState* result = state ? state() : nullptr;
    ::dlclose(handle);  // the loader's reference keeps the module
    return result;
}

// Sets what the plug-in's initialize and open-session calls will answer. The plug-in must be
// loaded already. A failed ASSERT here returns from this helper only; the calling test goes on.
void ResetPlugin(int32_t initializeResult, ZanXltSession sessionResult) {
    void* handle = ::dlopen(TestPlugin(ZAN_XLT_TEST_PLUGIN).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto reset = reinterpret_cast<ZanXltTestResetFn>(::dlsym(handle, "ZanXltTest_Reset"));
    ASSERT_NE(nullptr, reset);
    reset(initializeResult, sessionResult);
    ::dlclose(handle);
}

void SetUrl(ZanRecord& record, const char* url) {
    std::snprintf(record.szURL, sizeof record.szURL, "%s", url);
}

class TranslationPluginTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Drops the path override as well as the module. With the module gone from the process, the
    // next load starts with fresh plug-in state; the two-run test counts on that, as it expects
    // session 4242 and an empty call record without a reset.
    static void Clear() {
        TheZanXltLoader().SetPluginPathForTesting(std::string());
        ZanXlt_UnloadPlugin();
    }
    // Only changes where EnsureLoaded will look; nothing is loaded until a session is opened or
    // EnsureLoaded is called.
    static void UseTestPlugin(const char* file = ZAN_XLT_TEST_PLUGIN) {
        TheZanXltLoader().SetPluginPathForTesting(TestPlugin(file));
    }
};

TEST_F(TranslationPluginTest, LoadedPluginGetsEveryCallWithItsArgumentsAndResults) {
    ASSERT_EQ(1, ZanXlt_LoadPlugin(TestPlugin(ZAN_XLT_TEST_PLUGIN).c_str()));
    EXPECT_EQ(1, ZanXlt_IsLoaded());
    ZanXltLoader& xlt = TheZanXltLoader();
    // Distinct values for the two answers, so a result swapped or replaced by a plain 1 on its way
    // through the loader would show.
    ResetPlugin(5, 4242);
    ZanRecord record{};
    SetUrl(record, "/dyn?id=17");

    EXPECT_EQ(5, xlt.Initialize());
    EXPECT_EQ(4242, xlt.OpenSession("Catalogue"));
    EXPECT_EQ(1, xlt.Translate(4242, &record));
    EXPECT_STREQ("/item/17", record.szURL);  // the engine sees the record as the plug-in left it
    // Closes 4243, not the 4242 used for translating, so that lastSession below proves the
    // argument of this call arrived and is not left over from Translate.
    EXPECT_EQ(11, xlt.CloseSession(4243));
    EXPECT_EQ(13, xlt.Terminate());

    ZanXltTestState* state = PluginState();
    ASSERT_NE(nullptr, state);
    // One letter per call in order: initialize, open, translate, close, terminate.
    EXPECT_STREQ("IOXCT", state->calls);
    EXPECT_STREQ("Catalogue", state->lastProfile);
    // The same address, so the plug-in worked on the caller's record and not on a copy.
    EXPECT_EQ(&record, state->lastRecord);
    EXPECT_EQ(4243, state->lastSession);
}

TEST_F(TranslationPluginTest, NothingIsCalledWithoutAPlugin) {
    ZanXltLoader& xlt = TheZanXltLoader();
    ZanRecord record{};
    EXPECT_EQ(0, ZanXlt_IsLoaded());
    EXPECT_EQ(0, xlt.Initialize());
    EXPECT_EQ(0, xlt.OpenSession("Catalogue"));
    EXPECT_EQ(0, xlt.Translate(1, &record));
    EXPECT_EQ(0, xlt.CloseSession(1));
    EXPECT_EQ(0, xlt.Terminate());
    ZanXlt_UnloadPlugin();  // unloading nothing is harmless
    EXPECT_EQ(0, ZanXlt_IsLoaded());
}

TEST_F(TranslationPluginTest, MissingPluginLeavesTheRunWithoutTranslationAndIsTriedAgain) {
    EXPECT_EQ(0, ZanXlt_LoadPlugin(TestPlugin("libzan_xlt_absent.so").c_str()));
    EXPECT_EQ(0, ZanXlt_IsLoaded());

    // The same absent file, now by way of a run: EnsureLoaded fails, and the session is 0 before
    // any plug-in call.
    UseTestPlugin("libzan_xlt_absent.so");
    EXPECT_EQ(0, TranslationSession_Open("Catalogue"));
    EXPECT_EQ(0, ZanXlt_IsLoaded());

    // The next run finds the plug-in once it is there.
    UseTestPlugin();
    // A failed load is not remembered: EnsureLoaded sees no module and asks PluginPath again,
    // which now names the real plug-in.
    ZanXltSession session = TranslationSession_Open("Catalogue");
    EXPECT_NE(0, session);
    EXPECT_EQ(1, ZanXlt_IsLoaded());
    TranslationSession_Close(session);
}

TEST_F(TranslationPluginTest, PluginLackingAnEntryPointIsRefusedAndFreedAtOnce) {
    const std::string noTerminate = TestPlugin(ZAN_XLT_TEST_PLUGIN_NO_TERMINATE);
    // A complete plug-in is bound first, so the checks below also show that a failed load does not
    // fall back to the earlier one.
    ASSERT_EQ(1, ZanXlt_LoadPlugin(TestPlugin(ZAN_XLT_TEST_PLUGIN).c_str()));
    // Binding another library first lets go of the one bound before.
    EXPECT_EQ(0, ZanXlt_LoadPlugin(noTerminate.c_str()));
    EXPECT_EQ(0, ZanXlt_IsLoaded());
    // With RTLD_NOLOAD a null answer means the refused library is no longer in the process; the
    // next line shows the same for the plug-in bound before it.
    EXPECT_EQ(nullptr, ::dlopen(noTerminate.c_str(), RTLD_NOW | RTLD_NOLOAD));
    EXPECT_EQ(nullptr, PluginState());
    // The entry points went with the module; a pointer left behind would call into unmapped code.
    EXPECT_EQ(0, TheZanXltLoader().Initialize());

    UseTestPlugin(ZAN_XLT_TEST_PLUGIN_NO_TERMINATE);
    EXPECT_EQ(0, TranslationSession_Open("Catalogue"));
    EXPECT_EQ(0, ZanXlt_IsLoaded());
}

TEST_F(TranslationPluginTest, OnlyAFullPathIsLoadedNeverTheCurrentFolder) {
    // With the current folder holding the plug-in, a bare or relative name
    // would find it if the loader let the dynamic loader search.
    char previous[4096];
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
    ASSERT_EQ(0, ::chdir(qvtest::TestPluginDir().c_str()));
    // The loader accepts a path only when its first character is a slash. The empty string fails
    // on its closing zero, and null is caught before the character is read.
    const char* refused[] = {ZAN_XLT_TEST_PLUGIN, "./" ZAN_XLT_TEST_PLUGIN, "../testplugins/" ZAN_XLT_TEST_PLUGIN, "",
                             nullptr};
    for (const char* name : refused) {
        EXPECT_EQ(0, ZanXlt_LoadPlugin(name)) << (name ? name : "(null)");
        EXPECT_EQ(0, ZanXlt_IsLoaded());
    }
    // The current folder belongs to the whole process, so it is put back for later tests. The loop
    // uses EXPECT, which does not return, so a failed check there still gets here.
    ASSERT_EQ(0, ::chdir(previous));
}

TEST_F(TranslationPluginTest, RunsLookBesideTheEngineLibrary) {
    std::string own = OwnModulePath();
    // The + 1 keeps the slash: /a/b.so gives /a/ and then the plug-in's file name.
    std::string expected = own.substr(0, own.rfind('/') + 1) + "libzan_xlt.so";
    EXPECT_EQ(expected, TheZanXltLoader().PluginPath());
    UseTestPlugin();
    EXPECT_EQ(TestPlugin(ZAN_XLT_TEST_PLUGIN), TheZanXltLoader().PluginPath());
}

TEST_F(TranslationPluginTest, ProfileWithoutTranslationProfileNeverLoadsThePlugin) {
    UseTestPlugin();
    // The path names a plug-in that would load, so IsLoaded staying 0 shows that the profile name
    // is checked before EnsureLoaded.
    EXPECT_EQ(0, TranslationSession_Open(""));
    EXPECT_EQ(0, TranslationSession_Open(nullptr));
    EXPECT_EQ(0, ZanXlt_IsLoaded());
}

TEST_F(TranslationPluginTest, TwoRunsLoadOnceAndInitialiseOpenCloseTerminateTwice) {
    UseTestPlugin();
    ZanRecord record{};
    SetUrl(record, "/dyn?id=3");

    ZanXltSession first = TranslationSession_Open("Catalogue");
    ASSERT_EQ(4242, first);
    ZanXltTestState* state = PluginState();
    ASSERT_NE(nullptr, state);
    TranslateRecord(first, &record);
    TranslationSession_Close(first);
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, ZanXlt_IsLoaded());  // stays loaded between runs

    ZanXltSession second = TranslationSession_Open("Catalogue");
    EXPECT_EQ(4242, second);
    TranslationSession_Close(second);

    // The same module all along: its counters went on from the first run.
    EXPECT_EQ(state, PluginState());
    // The first run gives IOXCT, the second IOCT, as it translates no record.
    EXPECT_STREQ("IOXCTIOCT", state->calls);
    EXPECT_EQ(2, state->initializeCalls);
    EXPECT_EQ(2, state->terminateCalls);
    EXPECT_STREQ("/item/3", record.szURL);
}

TEST_F(TranslationPluginTest, RefusedSessionTerminatesOnceAndTranslatesNothing) {
    UseTestPlugin();
    // Loaded ahead of the run so that there is a module to reset; TranslationSession_Open then
    // finds it loaded and keeps the answers set here.
    ASSERT_EQ(1, TheZanXltLoader().EnsureLoaded());
    ResetPlugin(1, 0);
    ZanRecord record{};
    SetUrl(record, "/dyn?id=3");

    ZanXltSession session = TranslationSession_Open("Catalogue");
    EXPECT_EQ(0, session);
    TranslateRecord(session, &record);
    TranslationSession_Close(session);
    // Terminate pairs with the initialize that succeeded. There is no X and no C, because both
    // helpers do nothing for session 0.
    EXPECT_STREQ("IOT", PluginState()->calls);
    EXPECT_STREQ("/dyn?id=3", record.szURL);
}

TEST_F(TranslationPluginTest, FailedInitialisationOpensNoSession) {
    UseTestPlugin();
    ASSERT_EQ(1, TheZanXltLoader().EnsureLoaded());
    // The plug-in would grant session 4242, so only the 0 from initialize can stop the run.
    ResetPlugin(0, 4242);
    EXPECT_EQ(0, TranslationSession_Open("Catalogue"));
    // No T: a failed initialize is not followed by terminate.
    EXPECT_STREQ("I", PluginState()->calls);
}

#if !ZAN_FLAVOR_STREAM
TEST_F(TranslationPluginTest, ExportedForwardersPassThroughToThePlugin) {
    ZanRecord record{};
    SetUrl(record, "/dyn?id=9");
    // Without a plug-in every forwarder answers 0.
    EXPECT_EQ(0, ZanXltInitialize());
    EXPECT_EQ(0, ZanXltOpenSession("Catalogue"));
    EXPECT_EQ(0, ZanXltTranslate(1, &record));
    EXPECT_EQ(0, ZanXltCloseSession(1));
    EXPECT_EQ(0, ZanXltTerminate());
    EXPECT_STREQ("/dyn?id=9", record.szURL);

    ASSERT_EQ(1, ZanXlt_LoadPlugin(TestPlugin(ZAN_XLT_TEST_PLUGIN).c_str()));
    ResetPlugin(3, 77);
    EXPECT_EQ(3, ZanXltInitialize());
    EXPECT_EQ(77, ZanXltOpenSession("Shop"));
    EXPECT_EQ(1, ZanXltTranslate(77, &record));
    EXPECT_STREQ("/item/9", record.szURL);
    EXPECT_EQ(11, ZanXltCloseSession(77));
    EXPECT_EQ(13, ZanXltTerminate());
    // A null text or record never reaches the plug-in.
    EXPECT_EQ(0, ZanXltOpenSession(nullptr));
    EXPECT_EQ(0, ZanXltTranslate(77, nullptr));

    ZanXltTestState* state = PluginState();
    ASSERT_NE(nullptr, state);
    // Read after the two null calls, which would have added an O and an X had they got through.
    EXPECT_STREQ("IOXCT", state->calls);
    EXPECT_STREQ("Shop", state->lastProfile);
    EXPECT_EQ(&record, state->lastRecord);
}
#endif

}  // namespace
ZAN_NAMESPACE_END
