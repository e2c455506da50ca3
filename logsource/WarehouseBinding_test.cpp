// The warehouse forwarders against no library, a fake library and a fake
// lacking one entry point: what they answer, what they pass, what they trace.
#include "foundation/Flavor.h"

#if !ZAN_FLAVOR_STREAM

#include "logsource/WarehouseBinding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/EngineEnvironment.h"
#include "tests/plugins/WarehouseFake.h"
#include "tests/support/TempDir.h"
#include "zanthor/Warehouse.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace warehouse_binding_test {

std::string FakeLibrary(const char* folder) {
    return qvtest::TestPluginDir() + "/" + folder + "/" WAREHOUSE_LIBRARY_FILE;
}

// The fake's call list since its last reset ("" when it is not loaded).
std::string FakeCalls(const std::string& path) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so reading the
    // list never loads the fake by itself. The handle still counts as a reference, which the
    // dlclose below gives back.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return std::string();
    auto calls = reinterpret_cast<WarehouseFakeCallsFn>(::dlsym(handle, "WarehouseFake_Calls"));
    // Copied into a string before the handle is closed, because the text belongs to the fake.
    std::string result = calls ? calls() : "";
    ::dlclose(handle);
    return result;
}

// Needed before each test that reads the list: the binding never closes its handle, so a fake used
// by an earlier test can still be loaded with that test's calls in it. The ASSERT macros need a
// void function, and a failure leaves only this helper, not the calling test.
void ResetFake(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << ::dlerror();
    auto reset = reinterpret_cast<WarehouseFakeResetFn>(::dlsym(handle, "WarehouseFake_Reset"));
    ASSERT_NE(nullptr, reset);
    reset();
    ::dlclose(handle);
}

// Expected lines hold addresses as text, so comparing them shows whether the same pointer arrived.
std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Resumes behind each match, so matches never overlap: "a\nb\n" holds "\n" twice. The part
    // must not be empty, or the search would not advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// One forwarder called with fixed arguments: the line the fake writes and
// what it answers.
struct ForwarderCase {
    const char* forwarder;
    std::function<intptr_t()> call;
    // Without the newline that ends each entry in the fake's list.
    std::string line;
    // Wide enough for a pointer, so OpenLogfile's reader and the integer answers fit the same
    // field.
    intptr_t result;
};

// These live at namespace scope because their addresses appear in the expected lines and the
// captureless lambdas use them after AllForwarders has returned.
WarehouseRecord record{};
char buffer[64];
int32_t length = 0;
uint32_t starting = 0, ending = 0;
uint64_t position = 0;
WarehouseReader* const reader = WAREHOUSE_FAKE_READER;
// An arbitrary non-null address that is only passed along and compared; nothing here dereferences
// it.
void* const window = reinterpret_cast<void*>(uintptr_t{0x77});

// Listed in enum order. Most answers are 900 plus the enum value, such as 903 for UnLock at 3, so
// a forwarder bound to the wrong function shows up; GetVersion and GetLogfileInfo get their own
// argument back, and OpenLogfile the reader. Arguments such as 4294967295 and -5 would reveal a
// changed width or sign. IsNewData and UpdateFileTimes differ only in the last argument, 1 or 0.
std::vector<ForwarderCase> AllForwarders() {
    // Import's expected line contains this time and the url, which shows that the record can be
    // read through the pointer.
    record.time = 1700000000;
    std::snprintf(record.url, sizeof record.url, "/shop/index.html");
    const std::string r = Pointer(reader), b = Pointer(buffer);
    return {
        {"GetVersion", [] { return Warehouse_GetVersion(271); }, "Warehouse_GetVersion(271)", 271},
        {"Init", [] { return Warehouse_Init("DSN=web;UID=a;", "shop"); }, "Warehouse_Init(DSN=web;UID=a;,shop)", 901},
        {"Lock", [] { return Warehouse_Lock(-5); }, "Warehouse_Lock(-5)", 902},
        {"UnLock", [] { return Warehouse_UnLock(6); }, "Warehouse_UnLock(6)", 903},
        {"IsNewData", [] { return Warehouse_IsNewData(3, "access.log", 4000000000u, 4000000099u); },
         "Warehouse_CheckFileTimes(3,access.log,4000000000,4000000099,1)", 904},
        {"UpdateFileTimes", [] { return Warehouse_UpdateFileTimes(3, "access.log", 4000000000u, 4000000099u); },
         "Warehouse_CheckFileTimes(3,access.log,4000000000,4000000099,0)", 905},
        {"Done", [] { return Warehouse_Done(); }, "Warehouse_Done()", 906},
        {"Abort", [] { return Warehouse_Abort(); }, "Warehouse_Abort()", 907},
        {"Import", [] { return Warehouse_Import(&record); },
         "Warehouse_Import(" + Pointer(&record) + ":1700000000:/shop/index.html)", 908},
        {"Browse", [] { return Warehouse_Browse(window, buffer, sizeof buffer); },
         "Warehouse_Browse(" + Pointer(window) + "," + b + ",64)", 909},
        {"ResetTables", [] { return Warehouse_ResetTables("shop", "DSN=web;"); },
         "Warehouse_ResetTables(shop,DSN=web;)", 910},
        {"BrowseTable", [] { return Warehouse_BrowseTable(window, "DSN=web;", buffer, 12); },
         "Warehouse_BrowseTable(" + Pointer(window) + ",DSN=web;," + b + ",12)", 911},
        {"OpenLogfile",
         [] { return reinterpret_cast<intptr_t>(Warehouse_OpenLogfile("web:shop:a:secret", 10, 4294967295u)); },
         "Warehouse_OpenLogfile(web:shop:a:secret,10,4294967295)", reinterpret_cast<intptr_t>(reader)},
        {"CloseLogfile", [] { return Warehouse_CloseLogfile(reader); }, "Warehouse_CloseLogfile(" + r + ")", 913},
        {"ReadLogfile", [] { return Warehouse_ReadLogfile(reader, buffer, 64, &length); },
         "Warehouse_ReadLogfile(" + r + "," + b + ",64," + Pointer(&length) + ")", 914},
        {"SetFilePointer", [] { return Warehouse_SetFilePointer(reader, 4294967295u, -1, 2); },
         "Warehouse_SetFilePointer(" + r + ",4294967295,-1,2)", 915},
        {"GetLogfileInfo", [] { return Warehouse_GetLogfileInfo(-77); }, "Warehouse_GetLogfileInfo(-77)", -77},
        {"ReadRecord", [] { return Warehouse_ReadRecord(reader, 7, 1, &record); },
         "Warehouse_ReadRecord(" + r + ",7,1," + Pointer(&record) + ")", 917},
        {"EnumServers", [] { return Warehouse_EnumServers("web", "shop", "a", "pw", buffer, 64); },
         "Warehouse_EnumServers(web,shop,a,pw," + b + ",64)", 918},
        {"FindDateTimeOffset", [] { return Warehouse_FindDateTimeOffset(reader, &starting, &ending, 9, &position); },
         "Warehouse_FindDateTimeOffset(" + r + "," + Pointer(&starting) + "," + Pointer(&ending) + ",9," +
             Pointer(&position) + ")",
         919},
        {"RetrieveWorkingSetSize", [] { return Warehouse_RetrieveWorkingSetSize(reader, &position, 100, 200); },
         "Warehouse_RetrieveWorkingSetSize(" + r + "," + Pointer(&position) + ",100,200)", 920},
        {"EnumDataSource", [] { return Warehouse_EnumDataSource(buffer, 64); },
         "Warehouse_EnumDataSource(" + b + ",64)", 921},
        {"EnumSetname", [] { return Warehouse_EnumSetname("web", "a", "pw", buffer, 64); },
         "Warehouse_EnumSetname(web,a,pw," + b + ",64)", 922},
        {"TestDataSource", [] { return Warehouse_TestDataSource("web", "shop", "a", "pw", buffer, 64); },
         "Warehouse_TestDataSource(web,shop,a,pw," + b + ",64)", 923},
    };
}

class WarehouseForwarders : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("QUORVANE_TRACE");
        hadTrace_ = old != nullptr;
        // Copied now, because the setenv below may invalidate the pointer from getenv.
        if (old) oldTrace_ = old;
        ::setenv("QUORVANE_TRACE", (dir / "trace.txt").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was set but empty is restored as empty, not removed.
        if (hadTrace_)
            ::setenv("QUORVANE_TRACE", oldTrace_.c_str(), 1);
        else
            ::unsetenv("QUORVANE_TRACE");
        // The bindings are process-wide, so slots left unbound here would otherwise carry over
        // into the next test.
        TheWarehouseBindings().ResetForTesting(std::string());
    }
    // No trace file counts as nothing traced.
    std::string Trace() const { return qvtest::FileExists(dir / "trace.txt") ? qvtest::ReadFile(dir / "trace.txt") : ""; }

    qvtest::TempDir dir;
    bool hadTrace_ = false;
    std::string oldTrace_;
};

TEST_F(WarehouseForwarders, WithoutTheLibraryEachAnswersZeroAndTracesOnceOnItsFirstCall) {
    const std::string missing = dir / WAREHOUSE_LIBRARY_FILE;
    TheWarehouseBindings().ResetForTesting(missing);
    std::vector<ForwarderCase> cases = AllForwarders();
    ASSERT_EQ(kWarehouseForwarderCount, cases.size());
    // The first round makes each slot's one attempt; the second gets the stored null and must add
    // no trace line.
    for (int round = 0; round < 2; ++round) {
        for (const ForwarderCase& c : cases) {
            SCOPED_TRACE(c.forwarder);
            // An unbound GetVersion answers -1, the other forwarders 0.
            EXPECT_EQ(std::string(c.forwarder) == "GetVersion" ? -1 : 0, c.call());
        }
    }
    const std::string trace = Trace();
    // 48 calls, but only 24 lines.
    EXPECT_EQ(kWarehouseForwarderCount, Count(trace, "\n")) << trace;
    for (size_t i = 0; i < kWarehouseForwarderCount; ++i) {
        const char* entry = WarehouseEntryPointName(static_cast<WarehouseForwarder>(i));
        SCOPED_TRACE(entry);
        // Two forwarders share this entry point, and each traces its own failure.
        size_t expected = std::string(entry) == "Warehouse_CheckFileTimes" ? 2 : 1;
        EXPECT_EQ(expected, Count(trace, "Failed to Load " + missing + ":" + entry + "\n"));
    }
    // Each forwarder asked the loader again on its first call.
    EXPECT_EQ(static_cast<int>(kWarehouseForwarderCount), TheWarehouseBindings().LoadAttempts());
}

TEST_F(WarehouseForwarders, WithTheLibraryArgumentsAndResultsPassUnchangedAndItLoadsOnce) {
    const std::string fake = FakeLibrary(WAREHOUSE_FAKE_FOLDER);
    ResetFake(fake);
    TheWarehouseBindings().ResetForTesting(fake);
    for (const ForwarderCase& c : AllForwarders()) {
        SCOPED_TRACE(c.forwarder);
        std::string before = FakeCalls(fake);
        EXPECT_EQ(c.result, c.call());
        // Comparing the whole list shows that the call added exactly one line and left the earlier
        // ones alone.
        EXPECT_EQ(before + c.line + "\n", FakeCalls(fake));
    }
    EXPECT_EQ(1, TheWarehouseBindings().LoadAttempts());
    EXPECT_EQ("", Trace());
}

// Here dlopen succeeds and only the dlsym for Lock gives null, so the loaded handle goes on
// serving the other forwarders.
TEST_F(WarehouseForwarders, ALibraryLackingOneEntryPointLeavesOnlyThatForwarderUnbound) {
    const std::string fake = FakeLibrary(WAREHOUSE_FAKE_NO_LOCK_FOLDER);
    ResetFake(fake);
    TheWarehouseBindings().ResetForTesting(fake);
    for (const ForwarderCase& c : AllForwarders()) {
        SCOPED_TRACE(c.forwarder);
        bool lock = std::string(c.forwarder) == "Lock";
        EXPECT_EQ(lock ? 0 : c.result, c.call());
    }
    // This cannot match Warehouse_UnLock, where "Un" follows the underscore.
    EXPECT_EQ(std::string::npos, FakeCalls(fake).find("Warehouse_Lock"));
    EXPECT_EQ("Failed to Load " + fake + ":Warehouse_Lock\n", Trace());
    EXPECT_EQ(1, TheWarehouseBindings().LoadAttempts());
}

TEST_F(WarehouseForwarders, AForwarderThatFailedStaysUnboundWhileOthersLoadTheLibraryLater) {
    const std::string path = dir / WAREHOUSE_LIBRARY_FILE;
    TheWarehouseBindings().ResetForTesting(path);
    // First load attempt: nothing exists at the path yet, so Lock's slot is now fixed at null.
    EXPECT_EQ(0, Warehouse_Lock(1));
    const std::string fake = FakeLibrary(WAREHOUSE_FAKE_FOLDER);
    // Makes the library appear at the path already configured, without a reset that would forget
    // Lock's failure.
    ASSERT_EQ(0, ::symlink(fake.c_str(), path.c_str()));
    ResetFake(fake);
    // Init has its own untried slot, so it makes the second attempt, which succeeds. Lock then
    // still answers 0, and UnLock reuses the handle.
    EXPECT_EQ(901, Warehouse_Init("DSN=web;", "shop"));
    EXPECT_EQ(0, Warehouse_Lock(1));
    EXPECT_EQ(903, Warehouse_UnLock(1));
    // The binding loaded through the link, while the list is read by the fake's real path; both
    // reach the same loaded library.
    EXPECT_EQ("Warehouse_Init(DSN=web;,shop)\nWarehouse_UnLock(1)\n", FakeCalls(fake));
    EXPECT_EQ(2, TheWarehouseBindings().LoadAttempts());
}

TEST_F(WarehouseForwarders, TheLibraryIsLookedForByFullPathBesideTheEngineOnly) {
    TheWarehouseBindings().ResetForTesting(std::string());
    std::string own = OwnModulePath();
    std::string beside = own.substr(0, own.rfind('/') + 1) + WAREHOUSE_LIBRARY_FILE;
    EXPECT_EQ(beside, TheWarehouseBindings().LibraryPath());
    ASSERT_EQ('/', beside[0]);

    // A bare name never reaches the dynamic loader, even from the folder
    // that holds a library of that name.
    const std::string folder = qvtest::TestPluginDir() + "/" WAREHOUSE_FAKE_FOLDER;
    char previous[4096];
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
    // The working directory belongs to the whole process. The checks before it is restored are
    // EXPECTs, so a failing one does not skip the way back.
    ASSERT_EQ(0, ::chdir(folder.c_str()));
    TheWarehouseBindings().ResetForTesting(WAREHOUSE_LIBRARY_FILE);
    EXPECT_EQ(-1, Warehouse_GetVersion(5));
    EXPECT_EQ(0, Warehouse_Init("DSN=web;", "shop"));
    ASSERT_EQ(0, ::chdir(previous));
    // Both calls were refused before the counter, since the path does not start with a slash.
    EXPECT_EQ(0, TheWarehouseBindings().LoadAttempts());
    // The failures are still traced, with the bare name exactly as it was configured.
    EXPECT_EQ("Failed to Load " WAREHOUSE_LIBRARY_FILE ":Warehouse_GetVersion\nFailed to Load " WAREHOUSE_LIBRARY_FILE
              ":Warehouse_Init\n",
              Trace());
}

}  // namespace warehouse_binding_test
}  // namespace
ZAN_NAMESPACE_END

#endif
