// The exported trace and clock helpers.
#include "warehouse/DebugTrace.h"

#include <gtest/gtest.h>

#include <string>

#include "warehouse/WarehouseTestSources.h"

namespace {

TEST(QvDprintf, WritesTheTextAsItStandsAndCutsALongOneTo9999Characters) {
    whtest::TraceFile trace;
    qv_dprintf("[%s, %u] %s\n", "42P01", 7u, "no table");
    EXPECT_EQ("[42P01, 7] no table\n", trace.Text());
    trace.Clear();
    // Longer than the 10000-byte buffer, whose last byte holds the terminator, so 9999 characters
    // remain.
    const std::string longText(12000, 'x');
    qv_dprintf("%s", longText.c_str());
    EXPECT_EQ(std::string(9999, 'x') + "\n", trace.Text());  // the trace sink ends the line
}

TEST(QvTicks, TheClockDoesNotGoBackAndSleepAnswersZero) {
    uint32_t before = QVGetTickCount();
    EXPECT_EQ(0, QVSleep(2));
    // The unsigned difference stays right across a wrap of the clock: from 4294967295 to 1 it
    // gives 2.
    EXPECT_GE(static_cast<uint32_t>(QVGetTickCount() - before), 2u);
}

}  // namespace
