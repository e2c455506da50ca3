/*
 * Checks the profile reads first without a profile file and then with a temporary one, through the
 * same two-byte buffer.
 */
#include "platform/sysprofile/SystemProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TempDir.h"

namespace {

TEST(SystemProfile, DefaultsWithoutAProfileAndItsValuesWithOne) {
    unsetenv("QUORVANE_SYSTEM_PROFILE");
    char out[2];
    EXPECT_EQ(GetProfileString("intl", "sDate", "/", out, sizeof out), 1u);
    EXPECT_STREQ(out, "/");
    EXPECT_EQ(GetProfileString("intl", "sLong", "abc", out, sizeof out), 1u);  // cut to the buffer
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(GetProfileInt("intl", "iDate", 0), 0);

    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "win.ini", "[intl]\r\niDate=2\r\nsDate=-\r\n");
    setenv("QUORVANE_SYSTEM_PROFILE", (dir / "win.ini").c_str(), 1);
    // Section and key are asked in another case than the file writes them, and still match.
    EXPECT_EQ(GetProfileInt("INTL", "idate", 0), 2);
    EXPECT_EQ(GetProfileString("intl", "sDate", "/", out, sizeof out), 1u);
    EXPECT_STREQ(out, "-");
    // The file has no sTime, so the default comes back.
    EXPECT_EQ(GetProfileString("intl", "sTime", ":", out, sizeof out), 1u);
    EXPECT_STREQ(out, ":");
    unsetenv("QUORVANE_SYSTEM_PROFILE");
}

}  // namespace
