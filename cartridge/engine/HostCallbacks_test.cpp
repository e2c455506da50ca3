/*
 * Checks which codes HostCallbacks keeps and what its wrappers answer with and without a supplied
 * function. Each test uses its own object instead of the process-wide one, so registrations do not
 * carry over.
 */
#include "cartridge/engine/HostCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace qvm;

// The fake callbacks are plain functions, so they report what they received through this global.
std::string g_seen;

int Message(const char* text, const char* title, const char*, int kind) {
    g_seen = std::string(title) + "|" + text + "|" + std::to_string(kind);
    // Differs from 1, the answer without a callback, so the test can tell that the host's answer
    // came through.
    return 7;
}
void ChangedA(void*) { g_seen += "A"; }
void ChangedB(void*) { g_seen += "B"; }

TEST(HostCallbacks, OnlyKnownCodesAreKeptAndALaterCallReplaces) {
    HostCallbacks callbacks;
    // 2, 11 and 16 are gaps between known codes; 0, 20 and -1 lie around the ends of the range.
    for (int code : {2, 11, 16, 0, 20, -1}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(callbacks.Supply(code, reinterpret_cast<void*>(&ChangedA)));
        EXPECT_EQ(callbacks.Get(code), nullptr);
    }
    for (int code : {1, 6, 7, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19}) EXPECT_TRUE(HostCallbacks::IsKnownCode(code));
    g_seen.clear();
    ASSERT_TRUE(callbacks.Supply(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&ChangedA)));
    ASSERT_TRUE(callbacks.Supply(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&ChangedB)));
    callbacks.ProfileChanged(nullptr);
    // "AB" would mean that the replaced function still ran.
    EXPECT_EQ(g_seen, "B");
    ASSERT_TRUE(callbacks.Supply(HOST_CALLBACK_MESSAGE, reinterpret_cast<void*>(&Message)));
    EXPECT_EQ(callbacks.Message("Title", "Text", 3), 7);
    EXPECT_EQ(g_seen, "Title|Text|3");
}

TEST(HostCallbacks, MissingCallbacksGiveDefinedAnswers) {
    HostCallbacks callbacks;
    EXPECT_EQ(callbacks.Message("t", "x", 1), 1);  // OK
    callbacks.ProfileChanged(nullptr);              // nothing happens
    EXPECT_EQ(callbacks.RunReport("s", "f", "i", "c", "w", nullptr, nullptr, nullptr, nullptr), 3);
    EXPECT_FALSE(callbacks.SendTrap("Alert: x"));
    ServiceSettings settings;
    // A recognisable fill makes any write to the record visible.
    std::memset(&settings, 'z', sizeof settings);
    settings.Fields = 7;
    EXPECT_FALSE(callbacks.GetService(&settings));
    EXPECT_FALSE(callbacks.SetService(&settings));
    EXPECT_EQ(settings.UserName[0], 'z');  // untouched
    EXPECT_EQ(settings.Fields, 7);
}

}  // namespace
