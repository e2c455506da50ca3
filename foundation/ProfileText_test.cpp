/*
 * Runs the profile readers and the case-insensitive search over small texts held in memory and
 * compares the exact results. The string tests go through one helper that supplies the buffer and
 * the default "dflt", so that text coming back means the section or key was not found. The cases
 * set the line-start rule of the string reader against the looser match of the integer reader,
 * then cover cutting, line endings and null text.
 */
#include "foundation/ProfileText.h"

#include <gtest/gtest.h>

#include <string>

namespace zan {
namespace {

// OldVersion stands before Version on purpose: a search that ignores line starts meets 3 first,
// one that needs a line start gets 7.
const char kProfile[] =
    "[Profile]\r\n"
    "OldVersion=3\r\n"
    "Version=7\r\n"
    "Description=Main site\r\n"
    "[Servers]\r\n"
    "Count=2\r\n";

// The buffer holds 400 bytes, so size must stay from 1 to 400; with 0 nothing would be written and
// out would be read uninitialised.
std::string GetString(const char* key, const char* text, size_t size = 400, const char* section = "Profile") {
    char out[400];
    EXPECT_EQ(1, ProfileText_GetString(section, key, "dflt", out, size, text));
    return out;
}

TEST(ProfileText, StringKeysMustBeginALine) {
    EXPECT_EQ("7", GetString("Version", kProfile));
    EXPECT_EQ("Main site", GetString("Description", kProfile));
    // The search runs past the end of the section.
    EXPECT_EQ("2", GetString("Count", kProfile));
    EXPECT_EQ("dflt", GetString("Missing", kProfile));
    EXPECT_EQ("dflt", GetString("Version", kProfile, 400, "Nowhere"));
    EXPECT_EQ("dflt", GetString("Version", nullptr));
}

TEST(ProfileText, IntegerKeysNeedOnlyAnEqualsSign) {
    // "Version" is found inside "OldVersion=3" first.
    EXPECT_EQ(3, ProfileText_GetInt("Profile", "Version", -1, kProfile));
    EXPECT_EQ(2, ProfileText_GetInt("Profile", "Count", -1, kProfile));
    EXPECT_EQ(-1, ProfileText_GetInt("Profile", "Missing", -1, kProfile));
    EXPECT_EQ(-1, ProfileText_GetInt("Nowhere", "Count", -1, kProfile));
}

TEST(ProfileText, AValueThatFitsIsKeptWhole) {
    std::string value80(80, 'v');
    std::string text = "[Profile]\r\nName=" + value80 + "\r\n";
    EXPECT_EQ(value80, GetString("Name", text.c_str(), 81));
    EXPECT_EQ(value80.substr(0, 79), GetString("Name", text.c_str(), 80));
    EXPECT_EQ("", GetString("Name", text.c_str(), 1));
    EXPECT_EQ("df", GetString("Missing", text.c_str(), 3));  // the default is cut the same way
}

TEST(ProfileText, LinesEndingWithLineFeedsOnlyOrNothingAreRead) {
    // The last line has no line end, so the value of Name must stop at the terminator of the text.
    const char text[] = "[Profile]\nVersion=5\nName=last";
    EXPECT_EQ("5", GetString("Version", text));
    EXPECT_EQ("last", GetString("Name", text));
    EXPECT_EQ(5, ProfileText_GetInt("Profile", "Version", 0, text));
}

TEST(FindTextNoCase, FindsTheFirstOccurrenceIgnoringCase) {
    const char text[] = "Mozilla/4.0 (compatible; MSIE 5.0)";
    EXPECT_EQ(text + 25, FindTextNoCase(text, "msie"));
    EXPECT_EQ(text, FindTextNoCase(text, "MOZ"));
    EXPECT_EQ(nullptr, FindTextNoCase(text, "opera"));
    EXPECT_EQ(nullptr, FindTextNoCase(text, ""));
    EXPECT_EQ(nullptr, FindTextNoCase("", "a"));
    EXPECT_EQ(nullptr, FindTextNoCase(nullptr, "a"));
}

}  // namespace
}  // namespace zan
