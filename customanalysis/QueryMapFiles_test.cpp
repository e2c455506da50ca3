/*
 * Checks map files from the text on disk to the answer of a lookup. The fixture writes small files
 * into the engine's data-files folder, Load builds a query tree from test profiles and reads the
 * files they name, and Display asks for one value. Files have to be written before Load, since a
 * lookup reads nothing from disk.
 */
#include "customanalysis/QueryMapFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "customanalysis/QueryTestProfiles.h"
#include "foundation/EngineTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

class QueryMapFilesTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        std::filesystem::create_directories(engine.DatfilesFolder());
    }
    void TearDown() override {
        QueryMapFiles_Free(files_);
        QueryTree_Free(tree_);
    }
    // Writes a map file into the data-files folder.
    void WriteMap(const std::string& name, const std::string& text) {
        qvtest::WriteFile(engine.DatfilesFolder() + name, text);
    }
    QueryMapFiles* Load(const qvQueryProfileList& profiles) {
        QueryTree_Build(&profiles, &tree_);
        QueryMapFiles_Load(tree_, &files_);
        return files_;
    }
    // A miss becomes "(none)", so hits and misses can stand in one table of expected names.
    std::string Display(const char* key, const char* value) {
        std::string display;
        return QueryMapFiles_Lookup(files_, key, value, &display) ? display : "(none)";
    }

    // Load fills both pointers and TearDown frees them; files_ starts null so that
    // QueryMapFiles_Load creates the object.
    QueryTree* tree_ = nullptr;
    QueryMapFiles* files_ = nullptr;
};

TEST_F(QueryMapFilesTest, LinesGiveValueAndDisplayNameAsTheDelimitersSay) {
    // The lone 5 has no display name and is skipped, so "5" gets its name from ",,5,Five". In
    // "8,a,b=c" only the first comma splits; the later delimiters stay in the name.
    WriteMap("colors.map",
             "1,Red\r\n2=Green\n3\tBlue\n4 = Grey\n5\n,,5,Five\n6,\n\n7,First\n7,Second\n8,a,b=c\n");
    Load({QueryTestProfile("Orders", "/a.asp", {{"color", "colors.map"}})});
    struct Case {
        const char* value;
        const char* display;
    } cases[] = {
        {"1", "Red"},       {"2", "Green"}, {"3", "Blue"},   {"4 ", " Grey"}, {"4", "(none)"},
        {"5", "Five"},      {"6", "(none)"}, {"7", "Second"}, {"8", "a,b=c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.display, Display("/a.asp?color", c.value));
    }
    EXPECT_EQ("Red", Display("/A.ASP?COLOR", "1")) << "keys are compared without regard to case";
    EXPECT_EQ(0, QueryMapFiles_HasNoMap(files_, "/a.asp?Color"));
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(files_, "/a.asp?size"));
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(nullptr, "/a.asp?color"));
}

TEST_F(QueryMapFilesTest, AMissingOrUselessFileLeavesTheParameterWithoutAMap) {
    // This file opens, so its key gets a map, but "5" lacks a name and ",,," lacks a value: the
    // map stays empty and MapOf hides it. By contrast, missing.map fails to open before a key is
    // made, and the empty name of id is passed over before a path is built.
    WriteMap("useless.map", "5\n\n,,,\n");
    WriteMap("sizes.map", "L,Large\n");
    Load({QueryTestProfile("Orders", "/a.asp", {{"color", "missing.map"}, {"size", "sizes.map"}, {"x", "useless.map"}}),
          QueryTestProfile("Other", "/b.asp", {{"id", ""}})});
    ASSERT_NE(nullptr, files_);
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(files_, "/a.asp?color"));
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(files_, "/a.asp?x"));
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(files_, "/b.asp?id"));
    EXPECT_EQ("Large", Display("/a.asp?size", "L")) << "the other parameters keep their maps";
}

TEST_F(QueryMapFilesTest, PatternParametersAreKeyedByThePattern) {
    WriteMap("a.map", "1,One\n");
    Load({QueryTestProfile("Shop", "/shop/*", {{"a", "a.map"}, {"b", ""}}, true)});
    // The key carries the pattern text as written, and its * is compared as an ordinary character.
    EXPECT_EQ("One", Display("/shop/*?a", "1"));
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(files_, "/shop/*?b"));
}

TEST_F(QueryMapFilesTest, NamesAreResolvedAgainstTheDataFilesFolder) {
    std::filesystem::create_directories(engine.DatfilesFolder() + "Sub");
    WriteMap("Sub/Colors.MAP", "1,Red\n");
    const std::string absolute = dir / "elsewhere.map";
    qvtest::WriteFile(absolute, "2,Green\n");
    // Two spellings, one with backslashes and one with a slash, both in lower case, have to reach
    // the one file Sub/Colors.MAP.
    Load({QueryTestProfile("Orders", "/a.asp", {{"color", ".\\sub\\colors.map"}, {"size", absolute}}),
          QueryTestProfile("Bare", "/b.asp", {{"id", "sub/colors.map"}})});
    EXPECT_EQ("Red", Display("/a.asp?color", "1")) << "a relative start, another case on disk";
    EXPECT_EQ("Green", Display("/a.asp?size", "2")) << "an absolute path is taken as it is";
    EXPECT_EQ("Red", Display("/b.asp?id", "1")) << "a bare name is a file of the data-files folder";
}

TEST_F(QueryMapFilesTest, ACopyHoldsEveryKeyAndValue) {
    WriteMap("colors.map", "1,Red\n");
    Load({QueryTestProfile("Orders", "/a.asp", {{"color", "colors.map"}})});
    QueryMapFiles* copy = nullptr;
    QueryMapFiles_Copy(&copy, files_);
    std::string display;
    EXPECT_EQ(1, QueryMapFiles_Lookup(copy, "/a.asp?color", "1", &display));
    EXPECT_EQ("Red", display);
    QueryMapFiles_Free(copy);
    // Copy only writes the pointer, so the stale address left in copy is not read. Null files
    // still give an empty object, not a null one.
    QueryMapFiles_Copy(&copy, nullptr);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1, QueryMapFiles_HasNoMap(copy, "/a.asp?color"));
    QueryMapFiles_Free(copy);
    QueryMapFiles_Free(nullptr);
}

}  // namespace
ZAN_NAMESPACE_END
