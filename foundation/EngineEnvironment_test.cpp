/*
 * Checks how the application folder is derived, which paths hang off it, and what the exported
 * getters and INI functions answer. The ApplicationFolder tests work on a bare object, the next
 * one on an engine of its own, and the last group on the engine of the shared fixture. Expected
 * paths are put together from Flavor's names, so the same tests hold for both flavours.
 */
#include "foundation/EngineEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/Engine.h"
#include "foundation/EngineTestFixture.h"
#include "zanthor/Environment.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(ApplicationFolder, TakesAFolderOrTheFolderOfAFile) {
    qvtest::TempDir dir;
    std::string existing = dir.path() + "app";
    // The folder must exist on disk: its path has no trailing '/', so otherwise "app" would be
    // taken for a file name and cut off.
    std::filesystem::create_directories(existing);
    struct Case { std::string path; std::string folder; };
    const Case cases[] = {
        {"/opt/quorvane/bin/quorvane", "/opt/quorvane/bin/"},
        {"/opt/quorvane/", "/opt/quorvane/"},
        {"C:\\App\\engine.dll", "C:/App/"},
        {"C:\\App\\", "C:/App/"},
        {existing, existing + "/"},
        {"quorvane", ""},
    };
    for (const Case& c : cases) {
        ApplicationFolder folder;
        EXPECT_EQ(folder.SetFromPath(c.path), c.folder.size()) << c.path;
        EXPECT_EQ(folder.text(), c.folder) << c.path;
    }
}

// The limit applies to the folder with both its slashes. 255 letters make 257 characters, which is
// refused and leaves "/app/" in place; 253 letters make exactly 255, which is accepted.
TEST(ApplicationFolder, TooLongAFolderChangesNothing) {
    ApplicationFolder folder;
    folder.SetFromPath("/app/");
    EXPECT_EQ(folder.SetFromPath("/" + std::string(255, 'a') + "/x"), 0u);
    EXPECT_EQ(folder.text(), "/app/");
    EXPECT_EQ(folder.SetFromPath("/" + std::string(253, 'a') + "/x"), 255u);
}

TEST(ApplicationFolder, OwnModuleIsAnAbsoluteFile) {
    ApplicationFolder folder;
    ASSERT_GT(folder.SetFromOwnModule(), 0u);
    EXPECT_EQ(folder.text().front(), '/');
    EXPECT_EQ(folder.text().back(), '/');
}

// The path functions read TheEngine(), so the test relies on ScopedEngine putting this new engine,
// whose folder is still empty, in its place. The relative paths have to be checked first, because
// EnsureBaseIniPath sets the folder and every later answer is absolute.
TEST(EngineEnvironment, PathsAreRelativeBeforeTheFolderIsSet) {
    Engine engine;
    ScopedEngine scope(engine);
    std::string module = std::string(Flavor::kModuleFolder) + "/";
    EXPECT_EQ(ModuleIniPath(), module + Flavor::kModuleIni);
    EXPECT_EQ(RegionIniPath(), module + "regions.ini");
    EXPECT_EQ(BaseIniPath(), "quorvane.ini");
    // Registration (through EnsureBaseIniPath) settles the folder on the
    // engine's own file.
    std::string base = EnsureBaseIniPath();
    EXPECT_EQ(base.front(), '/');
    EXPECT_EQ(ModuleIniPath(), engine.ApplicationFolderText() + module + Flavor::kModuleIni);
}

using EnvironmentExports = EngineTestFixture;

TEST_F(EnvironmentExports, FolderGettersEndWithASeparator) {
    // "quorvane" is cut off as a file name, so the length returned is that of app() alone.
    ASSERT_EQ(ZAN_InitApplicationPath((app() + "quorvane").c_str()), app().size());
    char out[260];
    std::string module = app() + Flavor::kModuleFolder + "/";
    EXPECT_EQ(std::string(ZAN_GetExePath(out)), app());
    EXPECT_EQ(std::string(ZAN_GetMainPath(out)), module);
    EXPECT_EQ(std::string(ZAN_GetDatfilesPath(out)), module + "datfiles/");
    EXPECT_EQ(std::string(ZAN_GetTemplatePath(out)), module + "template/");
    EXPECT_EQ(std::string(ZAN_GetReportsPath(out)),
              app() + (Flavor::kStream ? "reports/Stream Analysis/" : "reports/Web Analysis/"));
    EXPECT_EQ(std::string(ZAN_GetIniFilePath(0, out)), app() + "quorvane.ini");
    EXPECT_EQ(std::string(ZAN_GetIniFilePath(1, out)), moduleIni());
    EXPECT_EQ(std::string(ZAN_GetIniFilePath(2, out)), module + "regions.ini");
    // Only the indexes 0 to 2 name an INI file; the next one answers null instead of a path.
    EXPECT_EQ(ZAN_GetIniFilePath(3, out), nullptr);
}

TEST_F(EnvironmentExports, IniAccessReadsAndWritesTheEnginesFiles) {
    EXPECT_NE(WriteModuleProfileInt("defaults", "Minus", -1), 0);
    EXPECT_NE(WriteBaseProfileInt("Defaults", "Seven", 7), 0);
    EXPECT_NE(WriteModuleProfileString("defaults", "Name", "value"), 0);
    EXPECT_NE(WriteBaseProfileString("Defaults", "HttpProxy", "proxy:8080"), 0);
    // The integer is stored as unsigned text, so -1 appears in the file as 4294967295.
    EXPECT_NE(qvtest::ReadFile(moduleIni()).find("Minus=4294967295\r\n"), std::string::npos);

    char out[64];
    // Section and key are found whatever their case. The answer counts the characters without the
    // terminator, hence 10 for "4294967295".
    EXPECT_EQ(GetModuleProfileString("DEFAULTS", "minus", "", out, sizeof out), 10u);
    EXPECT_STREQ(out, "4294967295");
    // A buffer of 3 holds two characters and the terminator, so "value" is cut to "va" and the
    // answer is 2.
    EXPECT_EQ(GetModuleProfileString("defaults", "Name", "", out, 3), 2u);
    EXPECT_STREQ(out, "va");
    EXPECT_EQ(GetBaseProfileInt("Defaults", "Seven", 0), 7);
    EXPECT_EQ(GetBaseProfileInt("Defaults", "Missing", 12), 12);
    EXPECT_EQ(GetModuleProfileInt("defaults", "Missing", 3), 3);
    EXPECT_EQ(GetBaseProfileString("Defaults", "HttpProxy", "", out, sizeof out), 10u);
    EXPECT_EQ(GetModuleProfileString("defaults", "Missing", "dflt", out, sizeof out), 4u);
    EXPECT_STREQ(out, "dflt");
    // A null buffer yields 0 even though a size of 10 is given.
    EXPECT_EQ(GetModuleProfileString("defaults", "Name", "", nullptr, 10), 0u);
#if !ZAN_FLAVOR_STREAM
    // The file is written directly at the place RegionIni builds, so the lookup also proves that
    // path.
    qvtest::WriteFile(app() + Flavor::kModuleFolder + "/regions.ini", "[US]\r\nCA=California\r\n");
    EXPECT_EQ(GetRegionProfileString("US", "CA", "", out, sizeof out), 10u);
    EXPECT_STREQ(out, "California");
#endif
}

TEST_F(EnvironmentExports, SmallQueries) {
    char out[64];
    EXPECT_EQ(ADT_GetErrorTxtMsg(3, out, sizeof out), 0);
    EXPECT_STREQ(out, "Undefined Error");
    // With room for 6, five characters and the terminator are stored. The answer is 0 just as for
    // the full text, so it does not tell the caller about the cut.
    EXPECT_EQ(ADT_GetErrorTxtMsg(3, out, 6), 0);
    EXPECT_STREQ(out, "Undef");
    EXPECT_STREQ(ZAN_GetTemplateFilename(), Flavor::kStream ? "template.var" : "cluster.var");
    int32_t platform = 0, major = 0;
    GetOSInfo(&platform, &major);
    EXPECT_EQ(platform, 2);
    EXPECT_GE(major, 4);
    char addresses[4][40];
    EXPECT_EQ(GetMachineIPAddresses(addresses, 0), 0);  // without the network libraries
}

}  // namespace
ZAN_NAMESPACE_END
