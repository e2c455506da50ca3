/*
 * Checks the lookup of numbered host strings and text blocks in a string file that the tests
 * rewrite as they go. The fixture points a fresh engine at strings.txt in a temporary directory
 * and keeps a ScopedEngine on it, because LoadResourceString and LoadTextResource take no engine
 * argument. A test writes the file first and then looks up ids; a text that was found stays cached
 * until Clear, so a later rewrite alone does not show.
 */
#include "foundation/HostTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Engine.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

class HostTextsTest : public ::testing::Test {
protected:
    HostTextsTest() : scope_(engine) {
        path = dir / "strings.txt";
        engine.HostTexts().SetStringFile(path);
    }
    qvtest::TempDir dir;
    std::string path;
    Engine engine;

private:
    // Declared after engine, so it is constructed once the engine exists and destroyed before the
    // engine goes.
    ScopedEngine scope_;
};

TEST_F(HostTextsTest, MissingTextIsNotCachedAndFoundOnceTheHostAddsIt) {
    qvtest::WriteFile(path, "5500=first\n");
    EXPECT_STREQ(LoadResourceString(5601), "String Not Found!");
    EXPECT_STREQ(LoadResourceString(5601), "String Not Found!");
    // A miss must leave no cache entry, or the text added to the file below would stay hidden.
    EXPECT_EQ(engine.HostTexts().CachedCount(), 0u);

    qvtest::WriteFile(path, "5500=first\n5601=Logging in as %s on %s\n");
    const char* text = LoadResourceString(5601);
    EXPECT_STREQ(text, "Logging in as %s on %s");
    // Compares the pointers, not the characters, so a second copy with equal text would fail.
    EXPECT_EQ(LoadResourceString(5601), text);  // the same cached copy
    EXPECT_EQ(engine.HostTexts().CachedCount(), 1u);

    qvtest::WriteFile(path, "5601=changed\n");
    EXPECT_STREQ(LoadResourceString(5601), "Logging in as %s on %s");  // cached until cleared
    engine.HostTexts().Clear();
    EXPECT_STREQ(LoadResourceString(5601), "changed");
}

TEST_F(HostTextsTest, LongStringsAreCutTo510) {
    qvtest::WriteFile(path, "5600=" + std::string(600, 'a') + "\n");
    EXPECT_EQ(std::strlen(LoadResourceString(5600)), 510u);
}

TEST_F(HostTextsTest, OnlyTheEnginesRangeIsLookedUp) {
    // Ids 5499 and 5800 are present in the file, so their "not found" answer comes from the range
    // check and not from a missing entry.
    qvtest::WriteFile(path, "5499=below\n5749=last web\n5760=stream\n5799=last stream\n5800=above\n");
    EXPECT_STREQ(LoadResourceString(5499), "String Not Found!");
    EXPECT_STREQ(LoadResourceString(5749), "last web");
    EXPECT_STREQ(LoadResourceString(5760), Flavor::kStream ? "stream" : "String Not Found!");
    EXPECT_STREQ(LoadResourceString(5799), Flavor::kStream ? "last stream" : "String Not Found!");
    EXPECT_STREQ(LoadResourceString(5800), "String Not Found!");
}

TEST_F(HostTextsTest, TextResourceComesWholeWithTwoNulBytes) {
    // The doubled backslash puts a backslash and a 0 into the file, which the loader turns into a
    // real NUL byte; each line feed comes back as CR LF.
    qvtest::WriteFile(path, "[text 5613]\nAndorra,AD\nAustria,AT\n[end]\n[text 5501]\nAll\\0all\\0\n[end]\n");
    const char* countries = LoadTextResource(5613);
    EXPECT_STREQ(countries, "Andorra,AD\r\nAustria,AT\r\n");
    EXPECT_EQ(countries[std::strlen(countries) + 1], '\0');
    const char* options = LoadTextResource(5501);
    // The text holds NUL bytes, so a string comparison would stop after the first "All". The 12
    // bytes are 3 + 1 + 3 + 1 for the words and their NULs, 2 for CR LF and 2 closing NULs.
    EXPECT_EQ(std::memcmp(options, "All\0all\0\r\n\0\0", 12), 0);
    EXPECT_STREQ(LoadTextResource(5502), "String Not Found!");
}

TEST_F(HostTextsTest, WithoutAStringFileEveryTextIsMissing) {
    engine.HostTexts().SetStringFile("");
    EXPECT_STREQ(LoadResourceString(5614), "String Not Found!");
    EXPECT_STREQ(LoadTextResource(5613), "String Not Found!");
}

}  // namespace
ZAN_NAMESPACE_END
