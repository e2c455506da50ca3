/*
 * Checks how cookie settings are stored and how they turn a logged cookie field into a visitor id.
 * The fixture gives each of its tests an engine and an application folder of its own, so neither a
 * run's copy nor an INI carries over. Most tests install run settings, from the INI or from
 * memory, then send raw field texts through VisitorId and compare what remains. There "(none)"
 * stands for a null pointer and "" for an emptied field, two outcomes the code keeps apart.
 */
#include "logsource/CookieSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/Engine.h"
#include "logsource/zanrec.h"
#include "platform/ini/Ini.h"
#include "tests/support/TempDir.h"

namespace zan {
namespace {

// The plug-in form: five digit groups ended by '.', '.', '.', '-', '.' and
// at least one more digit.
constexpr const char* kPluginValue = "10.20.30.40-50.60";

// The name must fit CookieString with its NUL, because strcpy does not check the length.
CookieSettings Settings(int enable, int validate, int plugin, int text, const char* name) {
    CookieSettings settings = {};
    settings.Enable = enable;
    settings.Validate = validate;
    settings.QuorvanePlugin = plugin;
    settings.CookieText = text;
    std::strcpy(settings.CookieString, name);
    return settings;
}

class CookieTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.InitApplicationPath(dir_.path().c_str());
        std::filesystem::create_directories(dir_.path() + "qvm_log");
        std::filesystem::create_directories(dir_.path() + "qvm_stream");
    }
    // Runs before the members are destroyed, while scope_ and engine_ still exist for the call to
    // reach.
    void TearDown() override { Cookie_FreeGlobalSettings(); }

    // The visitor id the finishing step leaves in the record's cookie field:
    // the text, or "(none)" for a null cookie.
    std::string VisitorId(const std::string& field) {
        ZanRecord* record = ZanRecord_Alloc();
        EXPECT_EQ(1, ZanRecord_Attach(record, field.data(), static_cast<uint32_t>(field.size())));
        // The line holds nothing but the cookie text, so the field starts at its first byte.
        record->lpszCookie = record->lpLineBuf;
        ExtractVisitorCookie(record);
        // The id points into the record's line, so it is copied before the record is freed.
        std::string id = record->lpszCookie ? record->lpszCookie : "(none)";
        ZanRecord_Free(record);
        return id;
    }

    qvtest::TempDir dir_;
    Engine engine_;
    // Declared after engine_, which it refers to: it is constructed later and destroyed earlier.
    ScopedEngine scope_{engine_};
};

TEST_F(CookieTest, DefaultsKeepOnlyPluginValues) {
    ASSERT_EQ(1, LoadRunCookieSettings());  // no INI: the defaults
    const CookieSettings* run = RunCookieSettings();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(1, run->Enable);
    EXPECT_EQ(1, run->Validate);
    EXPECT_EQ(1, run->QuorvanePlugin);
    EXPECT_EQ(0, run->CookieText);
    EXPECT_STREQ("", run->CookieString);

    EXPECT_EQ("", VisitorId("-"));
    EXPECT_EQ(kPluginValue, VisitorId(kPluginValue));
    EXPECT_EQ(kPluginValue, VisitorId(std::string("ID=") + kPluginValue));
    // The values "1" and "2" fail because a NUL follows the first digit group where '.' is needed.
    // The third pair matches, and the NUL written over the next ';' keeps "+c=3" out of the id.
    EXPECT_EQ(kPluginValue, VisitorId(std::string("a=1;+b=2;+ID=") + kPluginValue + ";+c=3"));
    EXPECT_EQ("(none)", VisitorId("a=1;+b=2"));
    EXPECT_EQ("(none)", VisitorId("SESSION=abc"));
    // Without '=' the text is tested as a bare value and emptied in place, so the result is "" and
    // not null.
    EXPECT_EQ("", VisitorId("justtext"));
    // The last '=' splits a pair.
    EXPECT_EQ(kPluginValue, VisitorId(std::string("x=y=") + kPluginValue));
}

TEST_F(CookieTest, ASiteCookieByName) {
    ASSERT_EQ(1, UseRunCookieSettings(Settings(1, 1, 0, 1, "VisitorID")));
    // SESSION is refused by name; "+visitorid" loses its '+' and equals "VisitorID" when case is
    // ignored. The form of the value plays no part here.
    EXPECT_EQ("abc123", VisitorId("SESSION=xyz;+visitorid=abc123"));
    EXPECT_EQ("abc123", VisitorId("VISITORID=abc123"));
    EXPECT_EQ("(none)", VisitorId("SESSION=xyz;+Other=abc123"));
    // A value without a name never passes a name test.
    EXPECT_EQ("", VisitorId("abc123"));
    EXPECT_EQ(0, IsConfiguredCookieName(""));
    EXPECT_EQ(0, IsConfiguredCookieName(nullptr));
}

TEST_F(CookieTest, WithoutValidationTheFieldStaysAsLogged) {
    ASSERT_EQ(1, UseRunCookieSettings(Settings(1, 0, 1, 0, "")));
    EXPECT_EQ("anything=1; b=2", VisitorId("anything=1; b=2"));
    // "-" is emptied before Validate is looked at.
    EXPECT_EQ("", VisitorId("-"));
}

TEST_F(CookieTest, NoVisitorIdWithoutAnAcceptedForm) {
    // A name is configured, but CookieText is 0, so it does not count; with the plug-in test off
    // as well, no value can pass.
    ASSERT_EQ(1, UseRunCookieSettings(Settings(1, 1, 0, 0, "VisitorID")));
    EXPECT_EQ("", VisitorId(kPluginValue));
    EXPECT_EQ("(none)", VisitorId("VisitorID=abc"));
    EXPECT_EQ("(none)", VisitorId(std::string("ID=") + kPluginValue));
}

TEST_F(CookieTest, DisabledOrOutsideARunEveryCookieIsEmptied) {
    // The plug-in test is on and the value has its form, so only Enable being 0 can empty the
    // field.
    ASSERT_EQ(1, UseRunCookieSettings(Settings(0, 1, 1, 0, "")));
    EXPECT_EQ("", VisitorId(kPluginValue));
    Cookie_FreeGlobalSettings();
    EXPECT_EQ(nullptr, RunCookieSettings());
    EXPECT_EQ("", VisitorId(kPluginValue));

    // A null cookie and the shared empty text are left alone.
    char* none = nullptr;
    ExtractVisitorCookie(&none);
    EXPECT_EQ(nullptr, none);
    char* empty = EmptyText();
    ExtractVisitorCookie(&empty);
    EXPECT_TRUE(IsEmptyText(empty));
}

// Needs no engine or run settings, since the function looks at its argument alone.
TEST(IsPluginCookieValue, FiveDigitGroupsAndADigit) {
    struct Case {
        const char* value;
        int is;
    } cases[] = {
        {"1.2.3.4-5.6", 1},
        {"10.20.30.40-50.60", 1},
        {"1.2.3.4-5.6xyz", 1},  // characters after the last digit are not looked at
        {"1.2.3.4-5.6.7", 1},
        {"1.2.3-4.5", 0},       // four groups
        {"1.2.3.4-5.", 0},      // no digit after the last separator
        {"1.2.3.4.5.6", 0},     // '.' where '-' belongs
        {"1.2a.3.4-5.6", 0},    // a letter in a group
        {".2.3.4-5.6", 0},      // an empty group
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.is, IsPluginCookieValue(c.value)) << c.value;
    EXPECT_EQ(0, IsPluginCookieValue(nullptr));
}

TEST_F(CookieTest, SavedSettingsReadBackEqual) {
    CookieSettings saved = Settings(0, 1, 0, 1, "SiteVisitor");
    EXPECT_NE(0, SaveCookieSettings(saved));
    // Each field starts with something other than the saved value, so one that the read left
    // untouched would make the comparison fail.
    CookieSettings read = Settings(9, 9, 9, 9, "junk");
    EXPECT_EQ(std::strlen("SiteVisitor"), ReadCookieSettings(&read));
    EXPECT_EQ(1, CookieSettingsEqual(saved, read));

    // Any non-zero flag is written as 1.
    CookieSettings flags = Settings(5, -1, 1, 0, "");
    SaveCookieSettings(flags);
    ReadCookieSettings(&read);
    EXPECT_EQ(1, read.Enable);
    EXPECT_EQ(1, read.Validate);
    // flags still holds 5 and -1 in memory while the INI gave back 1 and 1.
    EXPECT_EQ(0, CookieSettingsEqual(flags, read));
    EXPECT_EQ("1", qv::ini::Read(ModuleIniPath(), "Cookie", "Enable").value_or(""));

    CookieSettings other = read;
    std::strcpy(other.CookieString, "X");
    EXPECT_EQ(0, CookieSettingsEqual(read, other));
    // Starts again from read, so that CookieText is the single difference.
    other = read;
    other.CookieText = 1;
    EXPECT_EQ(0, CookieSettingsEqual(read, other));
}

TEST_F(CookieTest, TheRunReadsTheModuleIni) {
    // The plug-in test is on by default and would refuse "42", so it has to be switched off;
    // Enable and Validate are not written and take their default of 1.
    ASSERT_TRUE(qv::ini::Write(ModuleIniPath(), "Cookie", "QuorvanePlugin", "0"));
    ASSERT_TRUE(qv::ini::Write(ModuleIniPath(), "Cookie", "CookieText", "1"));
    ASSERT_TRUE(qv::ini::Write(ModuleIniPath(), "Cookie", "CookieString", "uid"));
    // Must follow the writes: the INI is read into the run's copy here, and later lines use that
    // copy.
    ASSERT_EQ(1, LoadRunCookieSettings());
    EXPECT_EQ("42", VisitorId("lang=en;+uid=42"));
}

}  // namespace
}  // namespace zan
