// The host's display of the engine's error boxes: one line on stderr.
#include "host/EngineSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The display remembers its last line for the whole process, so what this returns depends on the
// call before it. Ids of 0 keep the strings file out of the test.
std::string Shown(const char* title, const char* message) {
    testing::internal::CaptureStderr();
    quorvane::DisplayReportError(nullptr, title, message, 0, 0, 0);
    return testing::internal::GetCapturedStderr();
}

TEST(DisplayReportError, SaysTheSystemErrorOnceWithoutRepeatingTheProgramName) {
    struct Case {
        const char* title;
        const char* message;
        const char* shown;
    } cases[] = {
        {"Quorvane", "Cannot unpack the GZIP file /logs/a.gz.", "quorvane: Cannot unpack the GZIP file /logs/a.gz.\n"},
        {"Save", "Can't Save template file (err = 28)",
         "quorvane: Save: Can't Save template file (err = 28): No space left on device\n"},
        {"Load", "Can't load file /x/english.rpl  (err = 2)",
         "quorvane: Load: Can't load file /x/english.rpl  (err = 2): No such file or directory\n"},
        {"Load", "a text (err = x)", "quorvane: Load: a text (err = x)\n"},
        {"", "no title", "quorvane: no title\n"},
        {" Error ", "Couldn't find 2 domains.", "quorvane: Error: Couldn't find 2 domains.\n"},
    };
    // Neighbouring cases must give different lines, or the second of them would show nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.shown, Shown(c.title, c.message));
    }
    // The same failure met twice in a row is told once.
    EXPECT_EQ("quorvane: Save: twice\n", Shown("Save", "twice"));
    EXPECT_EQ("", Shown("Save", "twice"));
    // Another title makes another line, so the message is shown again: the whole line is compared,
    // not the message alone.
    EXPECT_EQ("quorvane: Load: twice\n", Shown("Load", "twice"));
}

}  // namespace
