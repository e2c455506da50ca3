/*
 * Tests the parser of "<name>{value}" language texts, the check on language names, the store that
 * TheLanguageVariables() returns, and the fetchvar_ exports over it. The fixture starts each test
 * with an empty store and an empty gBoxes, and routes the error display to CaptureBox. A store
 * test typically writes .rpl files into the template folder, loads one through LoadPath,
 * LoadLanguage or an export, and then checks the values, the path reported as loaded and the
 * errors captured.
 */
#include "analysis/LanguageVariables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "tests/support/TempDir.h"
#include "zanthor/LanguageVariables.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace language_variables_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> gBoxes;  // "title|message" of every error shown

// Takes the place of the error display while a fixture test runs, so a load error becomes a string
// to compare. A null title or message is recorded as empty text, since a std::string must not be
// built from a null pointer.
int CaptureBox(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    gBoxes.push_back(std::string(title ? title : "") + "|" + (message ? message : ""));
    return 0;
}

TEST(LanguageFile, EntriesAsWritten) {
    struct Case {
        const char* what;
        const char* text;
        Entries entries;
    };
    // In the third case the value opened by "{{" runs to the first "}}", which gives "a {b"; the
    // '}' left over is skipped like other text between entries. In the unclosed case no '}'
    // follows <B>, so both B and C are lost while A, already complete, is kept.
    const Case cases[] = {
        {"plain entries, text between them ignored", "; comment\n<Jan>{January}\n junk <Feb> = {February}",
         {{"Jan", "January"}, {"Feb", "February"}}},
        {"double braces keep single braces", "<Title>{{Report for {site} today}}<Next>{x}",
         {{"Title", "Report for {site} today"}, {"Next", "x"}}},
        {"a double brace value ends at its first \"}}\"", "<A>{{a {b}}}<B>{b}", {{"A", "a {b"}, {"B", "b"}}},
        {"a single brace value ends at its first '}'", "<A>{one}two}<B>{b}", {{"A", "one"}, {"B", "b"}}},
        {"a value holds '<' and line breaks", "<Line>{a <b> c\r\nd}", {{"Line", "a <b> c\r\nd"}}},
        {"a name followed by another name takes the next value", "<First><Second>{value}<Third>{3}",
         {{"First", "value"}, {"Third", "3"}}},
        {"empty values", "<Empty>{}<AlsoEmpty>{{}}", {{"Empty", ""}, {"AlsoEmpty", ""}}},
        {"a name without a value at the end", "<A>{a}<B>", {{"A", "a"}}},
        {"an unclosed brace stops reading", "<A>{a}<B>{b<C>{c", {{"A", "a"}}},
        {"a '<' without '>' stops reading", "<A>{a}<B", {{"A", "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseLanguageFile(c.text), c.entries);
    }
}

TEST(LanguageFile, SafeLanguageNames) {
    for (const char* name : {"english", "ENGLISH", "fr-CA", "deutsch.v2"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsSafeLanguageName(name));
    }
    // "x..y" has no separator and is still refused, so two dots in a row are enough wherever they
    // stand, while the single dot of "deutsch.v2" passes above.
    for (const char* name : {"", "../english", "..", "a/b", "a\\b", "/etc/passwd", "..\\..\\secret", "x..y"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSafeLanguageName(name));
    }
}

class LanguageVariables : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        std::filesystem::create_directories(folder());
        TheLanguageVariables().Clear();
        gBoxes.clear();
        // The old handler has to be saved before the next line overwrites it, because TearDown
        // puts it back; otherwise later tests in the process would go on reporting into gBoxes.
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &CaptureBox;
    }
    void TearDown() override {
        glpfnDisplayReportError = previousDisplay_;
        TheLanguageVariables().Clear();
    }

    std::string folder() const { return app() + Flavor::kModuleFolder + "/template/"; }
    std::string Write(const std::string& name, const std::string& text) {
        qvtest::WriteFile(folder() + name, text);
        return folder() + name;
    }
    // Drops the result of Lookup, so a missing name and an empty value both read as "". A test
    // that must tell them apart calls Lookup itself.
    std::string Value(const std::string& name) {
        std::string value;
        TheLanguageVariables().Lookup(name, &value);
        return value;
    }

    LanguageVariableStore& store = TheLanguageVariables();

private:
    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
};

TEST_F(LanguageVariables, LookupFindsExactNamesOnly) {
    std::string path = Write("english.rpl", "<Month>{month}<month>{lower}<MONTH>{upper}");
    std::string loaded;
    ASSERT_TRUE(store.LoadPath(path, 259, &loaded));
    EXPECT_EQ(path, loaded);
    EXPECT_EQ("month", Value("Month"));
    EXPECT_EQ("lower", Value("month"));
    EXPECT_EQ("upper", Value("MONTH"));
    // The text put in beforehand shows that a failed lookup empties the output instead of leaving
    // it untouched.
    std::string value = "stale";
    EXPECT_FALSE(store.Lookup("mOnth", &value));
    EXPECT_EQ("", value);
}

TEST_F(LanguageVariables, TheSameFileIsReadOnceAlsoUnderAnotherLetterCase) {
    std::string path = Write("english.rpl", "<A>{first}");
    ASSERT_TRUE(store.LoadPath(path, 259, nullptr));
    // The file changes on disk between the loads, so "first" can only come from the table kept by
    // the first load; a second read would give "changed".
    Write("english.rpl", "<A>{changed}");
    ASSERT_TRUE(store.LoadPath(path, 259, nullptr));
    EXPECT_EQ("first", Value("A")) << "the same path is not read again";
    std::string upper = folder() + "ENGLISH.RPL";
    ASSERT_TRUE(store.LoadLanguage(folder(), "ENGLISH", nullptr));
    ASSERT_TRUE(store.LoadPath(upper, 259, nullptr));
    EXPECT_EQ("first", Value("A")) << "another letter case names the same file";
    // The spelling of the first load stays, although the later requests used capitals.
    EXPECT_EQ(path, store.LoadedPath());
}

TEST_F(LanguageVariables, LoadingAnotherLanguageReplacesTheTable) {
    Write("english.rpl", "<A>{a}<OnlyEnglish>{e}");
    Write("french.rpl", "<A>{le a}");
    ASSERT_TRUE(store.LoadLanguage(folder(), "english", nullptr));
    ASSERT_TRUE(store.LoadLanguage(folder(), "french", nullptr));
    EXPECT_EQ("le a", Value("A"));
    EXPECT_EQ("", Value("OnlyEnglish"));
    // A count of one shows that the English entries were dropped, not merged with the French one.
    EXPECT_EQ(1u, store.size());
}

TEST_F(LanguageVariables, AMissingFileFallsBackToTheModuleLanguageThenEnglish) {
    Write("english.rpl", "<A>{english}");
    Write("deutsch.rpl", "<A>{deutsch}");
    WriteModuleIni("[Language]\r\nReport=deutsch\r\n");
    std::string loaded;
    ASSERT_TRUE(store.LoadLanguage(folder(), "klingon", &loaded));
    EXPECT_EQ(folder() + "deutsch.rpl", loaded);
    EXPECT_EQ("deutsch", Value("A"));

    // Now neither klingon.rpl nor missing.rpl exists, which leaves english.rpl as the last choice.
    // The table still holds the German text at this point, so the value below also proves the
    // replacement.
    WriteModuleIni("[Language]\r\nReport=missing\r\n");
    ASSERT_TRUE(store.LoadLanguage(folder(), "klingon", &loaded));
    EXPECT_EQ(folder() + "english.rpl", loaded);
    EXPECT_EQ("english", Value("A"));
    // A fallback that finds a file is silent: neither load above may report the files it missed.
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(LanguageVariables, NoFileAtAllIsShownAndLeavesTheTableEmpty) {
    std::string path = Write("english.rpl", "<A>{a}");
    ASSERT_TRUE(store.LoadPath(path, 259, nullptr));
    // The table was filled first so that the failed load has something to empty.
    std::filesystem::remove(path);
    std::string loaded;
    EXPECT_FALSE(store.LoadLanguage(folder(), "klingon", &loaded));
    EXPECT_EQ(0u, store.size());
    EXPECT_EQ("", store.LoadedPath());
    ASSERT_EQ(1u, gBoxes.size());
    // One message covers the whole chain of attempts, and it names the last file tried, not
    // klingon.rpl. Error 2 is the system's code for a file that does not exist.
    EXPECT_EQ("Load|Can't load file " + folder() + "english.rpl  (err = 2)", gBoxes[0]);
}

TEST_F(LanguageVariables, AFailedLoadDoesNotLeaveTheOldFileCountedAsLoaded) {
    std::string path = Write("english.rpl", "<A>{a}");
    ASSERT_TRUE(store.LoadPath(path, 259, nullptr));
    // The file is moved away and later back under the same path. A store that still remembered
    // this path after the failure would skip the read and leave its emptied table, so A would have
    // no value.
    std::filesystem::rename(path, folder() + "away");
    EXPECT_FALSE(store.LoadLanguage(folder(), "klingon", nullptr));
    std::filesystem::rename(folder() + "away", path);
    ASSERT_TRUE(store.LoadPath(path, 259, nullptr));
    EXPECT_EQ("a", Value("A")) << "the file is read again, not taken as still loaded";
}

TEST_F(LanguageVariables, ALanguageNameThatLeavesTheTemplateFolderIsAMissingFile) {
    Write("english.rpl", "<A>{english}");
    // A file that such a name would reach, beside the template folder.
    qvtest::WriteFile(app() + Flavor::kModuleFolder + "/secret.rpl", "<A>{secret}");
    for (const char* language : {"../secret", "..\\secret", "sub/../../secret", "", ".."}) {
        SCOPED_TRACE(language);
        // Without this, the English table of the round before could answer for the current name.
        store.Clear();
        std::string loaded;
        ASSERT_TRUE(store.LoadLanguage(folder(), language, &loaded));
        EXPECT_EQ(folder() + "english.rpl", loaded);
        EXPECT_EQ("english", Value("A"));
    }
    // The module INI's language is held to the same rule.
    WriteModuleIni("[Language]\r\nReport=../secret\r\n");
    std::string loaded;
    ASSERT_TRUE(store.LoadLanguage(folder(), "klingon", &loaded));
    EXPECT_EQ(folder() + "english.rpl", loaded);
}

TEST_F(LanguageVariables, ExportsLoadAndLookUp) {
    Write("english.rpl", "<Greeting>{{Hello {name}!}}");
    char path[260];
    std::string missing = folder() + "klingon.rpl";
    // The buffer works both ways: it passes the wanted path in and receives the path of the file
    // really loaded.
    std::snprintf(path, sizeof path, "%s", missing.c_str());
    ASSERT_EQ(1, fetchvar_ReadVarData(path));
    EXPECT_EQ(folder() + "english.rpl", std::string(path)) << "the buffer names the file loaded";

    char value[300] = "stale";
    EXPECT_EQ(1, fetchvar_GetVarData("Greeting", value));
    EXPECT_STREQ("Hello {name}!", value);
    // The lookup is case-sensitive here too, and the greeting still in the buffer from the call
    // above must be cleared.
    EXPECT_EQ(0, fetchvar_GetVarData("greeting", value));
    EXPECT_STREQ("", value);
    EXPECT_EQ(0, fetchvar_GetVarData(nullptr, value));
    EXPECT_EQ(0, fetchvar_ReadVarData(nullptr));
}

TEST_F(LanguageVariables, AFallbackPathTooLongForTheCallersBufferIsNotTried) {
    // A folder of 250 characters: "k.rpl" fits a 260-character buffer there,
    // "english.rpl" does not.
    std::string deep = app() + std::string(250 - app().size() - 1, 'd') + "/";
    std::filesystem::create_directories(deep);
    // english.rpl does exist in this folder, so the length alone can make the load fail: 250 + 11
    // characters and the ending zero need 262 bytes, while "k.rpl" needs 256.
    qvtest::WriteFile(deep + "english.rpl", "<A>{a}");
    std::string given = deep + "k.rpl";
    char path[260];
    std::snprintf(path, sizeof path, "%s", given.c_str());
    EXPECT_EQ(0, fetchvar_ReadVarData(path));
    // On failure the caller's buffer keeps the path it was given.
    EXPECT_EQ(given, std::string(path));
    EXPECT_EQ(0u, TheLanguageVariables().size());
}

}  // namespace language_variables_test
}  // namespace
ZAN_NAMESPACE_END
