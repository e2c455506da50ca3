// Binding entry points by name: found, a missing entry point, a missing
// module (tried again by the next binding).
#include "warehouse/ModuleTable.h"

#include <gtest/gtest.h>

#include "warehouse/WarehouseTestSources.h"

namespace {

using namespace warehouse;

TEST(BindEntryPoint, FillsTheSlotOrTracesWhatIsMissing) {
    whtest::TraceFile trace;
    size_t (*length)(const char*) = nullptr;
    BindEntryPoint(length, "libc.so.6", "strlen");
    ASSERT_NE(nullptr, length);
    EXPECT_EQ(3u, length("abc"));
    EXPECT_EQ("", trace.Text());

    int (*missing)() = +[] { return 1; };
    BindEntryPoint(missing, "libc.so.6", "NoSuchEntryPoint");
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ("Failed to Load libc.so.6:NoSuchEntryPoint\n", trace.Text());

    trace.Clear();
    BindEntryPoint(missing, "libNoSuchModule.so", "bcp_initA");
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ("Failed to Load libNoSuchModule.so:bcp_initA\n", trace.Text());
    EXPECT_TRUE(ModuleTable::Instance().Knows("libNoSuchModule.so"));
    EXPECT_EQ(nullptr, ModuleTable::Instance().Module("libNoSuchModule.so"));
}

}  // namespace
