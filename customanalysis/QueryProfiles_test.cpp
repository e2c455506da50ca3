/*
 * Checks how query profiles pass between INI text and memory: reading the old and the current
 * form, what is dropped or left empty, selecting by id, saving and copying. The reading tests
 * build a file text from Section blocks, write it into the fixture's temporary folder and load it
 * from there. The save tests go the other way and look at the resulting file, after a successful
 * save both through qvConfig and through the loader. The selection and copy tests set the profile
 * fields directly and need no file.
 */
#include "customanalysis/QueryProfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qvConfig.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace query_profiles_test {

// Lets a qvProfileHeader turn the id into text, so that the tests carry no encoding of their own.
std::string IDText(uint64_t id) {
    qvProfileHeader header;
    header.SetID(id);
    char text[qvProfileHeader::kIDTextSize];
    header.IDToText(text);
    return text;
}

// One INI section with its header keys filled in. An id of 0 asks for a made-up one whose second
// part is i + 1, so sections 0, 1 and 2 get 1, 2 and 3 and do not share an id. The keys must end
// with their own line break, because the next section's heading is appended right behind them.
std::string Section(int i, const std::string& name, const std::string& keys, uint64_t id = 0) {
    if (!id) id = qvProfileHeader::MakeID(0x50000000, static_cast<uint16_t>(i + 1), 0);
    return "[QueryProfile" + std::to_string(i) + "]\r\nProfileID=" + IDText(id) + "\r\nProfileName=" + name +
           "\r\n" + keys;
}

class QueryProfileFile : public ::testing::Test {
protected:
    std::string file() const { return dir / "Default.ini"; }
    qvQueryProfileList Load(const std::string& text) {
        qvtest::WriteFile(file(), text);
        qvQueryProfileList list;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a list.
        EXPECT_TRUE(QueryProfileList_LoadFile(file(), &list));
        return list;
    }
    static std::vector<std::string> Names(const qvQueryProfileList& list) {
        std::vector<std::string> names;
        for (const qvQueryProfile& p : list) names.push_back(p.Header().GetName());
        return names;
    }
    qvtest::TempDir dir;
};

TEST_F(QueryProfileFile, ProfilesWithoutNameVersionOrPageAreDroppedAndTheOthersKeepTheirOrder) {
    // Sections 1, 3 and 4 each lack one thing a profile needs: the name, the version and the old
    // form's page.
    qvQueryProfileList list = Load(
        "[Default]\r\nQueryProfileCount=6\r\n" + Section(0, "First", "ProfileVersion=2\r\nQualification0URL=/a\r\n") +
        Section(1, "", "ProfileVersion=2\r\nQualification1URL=/b\r\n") +
        Section(2, "Third", "ProfileVersion=2\r\nQualification2URL=/c\r\n") +
        Section(3, "No version", "Qualification3URL=/d\r\n") + Section(4, "Old without page", "ProfileVersion=1\r\n") +
        Section(5, "Last", "ProfileVersion=1\r\nPage=/f\r\n"));
    EXPECT_EQ((std::vector<std::string>{"First", "Third", "Last"}), Names(list));
    // "Third" is at position 1 of the list but was section 2, so its page has to come from
    // Qualification2URL; a number taken from the list position would look for Qualification1URL.
    EXPECT_EQ("/c", list[1].Page()) << "the page rule is read under the profile's own number";
}

TEST_F(QueryProfileFile, TheOldFormHasOnePageAndOneParameter) {
    qvQueryProfileList list = Load("[Default]\r\nQueryProfileCount=2\r\n" +
                                   Section(0, "Orders",
                                           "ProfileVersion=1\r\nPage=/cgi-bin/order.asp\r\nParameter=item\r\n"
                                           "MapFile=items.map\r\nIsRegExp=1\r\n") +
                                   Section(1, "Bare", "ProfileVersion=1\r\nPage=/index.asp\r\n"));
    ASSERT_EQ(2u, list.size());
    const qvQueryProfile& p = list[0];
    EXPECT_EQ("/cgi-bin/order.asp", p.Page());
    EXPECT_EQ(0, p.PageRule().MatchType());
    // The section says IsRegExp=1, but the version 1 branch of ReadINI sets the field to 0 and
    // returns without reading that key.
    EXPECT_EQ(0, p.IsRegExp) << "the old form has plain profiles only";
    ASSERT_EQ(1u, p.Parameters().size());
    EXPECT_STREQ("item", p.Parameters()[0].GetName());
    EXPECT_STREQ("items.map", p.Parameters()[0].GetMapFile());
    EXPECT_STREQ("", p.Parameters()[0].GetDisplayParm());
    EXPECT_TRUE(list[1].Parameters().empty()) << "a profile without a parameter is kept";
}

TEST_F(QueryProfileFile, EveryParameterOfTheCurrentFormHasItsOwnFields) {
    // A field of 260 bytes keeps at most 259 characters and the ending NUL, so 300 are too many
    // for each of the three texts.
    const std::string longText(300, 'm');
    const std::string trace = dir / "trace.log";
    // Must be set before the load, because the trace lines checked at the end are written while
    // the profile is read.
    setenv("QUORVANE_TRACE", trace.c_str(), 1);
    // Of the parameters 0 to 5, number 1 has an empty name, number 3 one that is too long and
    // number 5 one that begins with NUL, which leaves 0, 2 and 4. The length 7 passed to
    // std::string keeps both NUL bytes and the text behind them; without it the string would end
    // at the first NUL.
    qvQueryProfileList list =
        Load("[Default]\r\nQueryProfileCount=1\r\n" +
             Section(0, "Shop",
                     "ProfileVersion=2\r\nQualification0URL=^/shop/.*\\.asp$\r\nQualification0URLMatch=1\r\n"
                     "IsRegExp=5\r\nNumParams=6\r\n"
                     "Parameter0=color\r\nMapFile0=colors.map\r\nDisplayParm0=Colour\r\n"
                     "Parameter1=\r\nMapFile1=skipped.map\r\n"
                     "Parameter2=size\r\nMapFile2=" +
                         longText + "\r\nDisplayParm2=Size\r\n" + "Parameter3=" + longText +
                         "\r\nMapFile3=long.map\r\n"
                         "Parameter4=qty\r\nDisplayParm4=" +
                         longText + "\r\n" + "Parameter5=" + std::string("\0\0color", 7) +
                         "\r\nMapFile5=nul.map\r\n"));
    unsetenv("QUORVANE_TRACE");
    ASSERT_EQ(1u, list.size());
    const qvQueryProfile& p = list[0];
    EXPECT_EQ(1, p.IsRegExp) << "any value but 0 makes a pattern profile";
    EXPECT_EQ(1, p.PageRule().MatchType());
    EXPECT_EQ("^/shop/.*\\.asp$", p.Page());
    struct Expected {
        const char* name;
        const char* map;
        const char* display;
    };
    // An empty name skips its parameter (a name that begins with a NUL byte
    // is empty: it would be written as one), and so does a name too long to
    // keep; a map file or display name too long to keep stays empty rather
    // than taking the previous parameter's.
    const Expected expected[] = {{"color", "colors.map", "Colour"}, {"size", "", "Size"}, {"qty", "", ""}};
    ASSERT_EQ(std::size(expected), p.Parameters().size());
    // The kept parameters close up, so j is a position and not the number in the file: Parameter2
    // is at position 1 and Parameter4 at position 2.
    for (size_t j = 0; j < std::size(expected); ++j) {
        SCOPED_TRACE(j);
        EXPECT_STREQ(expected[j].name, p.Parameters()[j].GetName());
        EXPECT_STREQ(expected[j].map, p.Parameters()[j].GetMapFile());
        EXPECT_STREQ(expected[j].display, p.Parameters()[j].GetDisplayParm());
    }
    // Each text not taken is traced with its section and key.
    const std::string traced = qvtest::ReadFile(trace);
    // The space after each key is part of the search: it ends the number, so that MapFile2 is not
    // found in a longer key such as MapFile20.
    for (const char* key : {"[QueryProfile0] MapFile2 ", "[QueryProfile0] Parameter3 ", "[QueryProfile0] DisplayParm4 "})
        EXPECT_NE(std::string::npos, traced.find(key)) << key << " in " << traced;
}

TEST_F(QueryProfileFile, AFileThatCannotBeReadGivesAnEmptyList) {
    // Starts with two profiles, so that the check for an empty list shows that a failed load
    // clears what was there.
    qvQueryProfileList list(2);
    EXPECT_FALSE(QueryProfileList_LoadFile(dir / "missing.ini", &list));
    EXPECT_TRUE(list.empty());
    qvQueryProfileList* loaded = nullptr;
    // This reads from the settings path of the environment the test runs in, where a file may
    // exist or not. Only the stored list is certain, and it must be empty only when the read
    // failed.
    int read = QueryProfileList_Load(&loaded);
    ASSERT_NE(nullptr, loaded) << "a list is stored even when there is no file";
    if (!read) {
        EXPECT_TRUE(loaded->empty());
    }
    QueryProfileList_Free(loaded);
}

TEST(QueryProfileSelection, KeepsTheIncludedProfilesInProfileIDOrderOneOfEachID) {
    // A is largest as an unsigned number (its high word has the top bit).
    const uint64_t a = qvProfileHeader::MakeID(0x80000001, 1, 0);
    const uint64_t b = qvProfileHeader::MakeID(0x00010001, 5, 0);
    // B and C differ only in the second part, 5 against 3, so C has to come before B although the
    // list holds B first.
    const uint64_t c = qvProfileHeader::MakeID(0x00010001, 3, 0);
    // The selection changes its list in place, so each case needs a newly made one.
    auto make = [&] {
        qvQueryProfileList list(4);
        const std::pair<uint64_t, const char*> profiles[] = {{a, "A"}, {b, "B"}, {c, "C"}, {b, "B again"}};
        for (size_t i = 0; i < 4; ++i) {
            list[i].Header().SetID(profiles[i].first);
            list[i].Header().SetName(profiles[i].second);
        }
        return list;
    };
    struct Case {
        std::string include;  // "" for a list without entries
        std::vector<std::string> kept;
    };
    // The kept names follow the ProfileID order and not the order of the include text: naming A
    // and then C still gives C, A. Of the two profiles with id b the earlier one stays, so "B
    // again" is in no result.
    const Case cases[] = {
        {"*", {"C", "B", "A"}},
        {"", {}},
        {"junk ???", {}},
        {"0 " + IDText(1), {}},  // ids that are not valid
        {IDText(a) + "," + IDText(c), {"C", "A"}},
        {IDText(b), {"B"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.include);
        qvQueryProfileList list = make();
        // Stays null for the case with an empty text, which must select nothing.
        FilterString* include = nullptr;
        if (!k.include.empty()) {
            // The texts without a valid id must parse with the answer 1 as well; it is the
            // selection that then keeps nothing.
            ASSERT_EQ(1, FilterStringToStruct(k.include.c_str(), &include, 1));
        }
        QueryProfileList_Select(&list, include);
        FreeFilterStrings(include);
        std::vector<std::string> names;
        for (const qvQueryProfile& p : list) names.push_back(p.Header().GetName());
        EXPECT_EQ(k.kept, names);
    }
    QueryProfileList_Select(nullptr, nullptr);
}

TEST_F(QueryProfileFile, SavingWritesTheCurrentFormUnderEachProfilesNumber) {
    // No id is set on either profile. The comparison of ids at the end therefore needs the save to
    // store the ids it gives in this list as well as in the file.
    qvQueryProfileList list(2);
    list[0].Header().SetName("Orders");
    list[0].PageRule().SetURL("/a.asp");
    qvQueryParameter item;
    item.SetName("item");
    item.SetMapFile("items.map");
    item.SetDisplayParm("Item");
    list[0].Parameters().push_back(item);
    list[1].Header().SetName("Shop");
    list[1].PageRule().SetMatchType(1);
    list[1].PageRule().SetURL("^/shop/(a");  // does not compile: still written as it stands
    list[1].IsRegExp = 1;
    // The file already there counts three profiles and has a section 2, so saving two must lower
    // the count and remove that section.
    qvtest::WriteFile(file(), "; query profiles\r\n[Default]\r\nQueryProfileCount=3\r\n" +
                                  Section(2, "Stale", "ProfileVersion=2\r\n"));
    ASSERT_TRUE(QueryProfileList_SaveFile(file(), &list));

    qvConfig config;
    ASSERT_EQ(1, config.Load(file().c_str()));
    EXPECT_EQ(2, config.GetInt("QueryProfileCount", 0, "Default"));
    for (int i = 0; i < 2; ++i) {
        std::string section = "QueryProfile" + std::to_string(i);
        EXPECT_EQ(2, config.GetInt("ProfileVersion", 0, section));
        // The fallback "?" equals neither page, so a missing key shows as a difference.
        EXPECT_EQ(list[static_cast<size_t>(i)].Page(),
                  config.GetString("Qualification" + std::to_string(i) + "URL", std::string("?"), section));
    }
    EXPECT_EQ(1, config.GetInt("NumParams", 0, "QueryProfile0"));
    EXPECT_EQ("items.map", config.GetString("MapFile0", std::string(), "QueryProfile0"));
    EXPECT_EQ(1, config.GetInt("Qualification1URLMatch", 0, "QueryProfile1"));
    EXPECT_EQ(0u, config.sections().count("QueryProfile2")) << "a section beyond the list is not kept";
    EXPECT_NE(std::string::npos, qvtest::ReadFile(file()).find("; query profiles")) << "comments stay";

    qvQueryProfileList back;
    ASSERT_TRUE(QueryProfileList_LoadFile(file(), &back));
    ASSERT_EQ(2u, back.size());
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].Header().GetID(), back[i].Header().GetID()) << "ids given on saving are kept";
        // Covers the second profile too: loading must neither reject nor change a rule whose
        // pattern does not compile.
        EXPECT_TRUE(back[i].PageRule().Equals(list[i].PageRule()));
        EXPECT_EQ(list[i].IsRegExp, back[i].IsRegExp);
        EXPECT_EQ(list[i].Parameters().size(), back[i].Parameters().size());
    }
}

TEST_F(QueryProfileFile, AFailedSaveLeavesTheOldFile) {
    const std::string old = "[Default]\r\nQueryProfileCount=1\r\n" + Section(0, "Old", "ProfileVersion=1\r\nPage=/old\r\n");
    qvtest::WriteFile(file(), old);
    qvQueryProfileList list(1);
    list[0].Header().SetName("New");
    // With a rename that reports failure, the save must answer false and leave the old bytes in
    // place.
    qvConfig::SetRenameForTesting([](const char*, const char*) { return -1; });
    EXPECT_FALSE(QueryProfileList_SaveFile(file(), &list));
    // The replacement is set on the class and not on an object, so it would stay in force for
    // later tests if it were not taken back here.
    qvConfig::SetRenameForTesting(nullptr);
    EXPECT_EQ(old, qvtest::ReadFile(file()));
    EXPECT_TRUE(QueryProfileList_SaveFile(file(), nullptr)) << "a null list is a success with nothing written";
    EXPECT_EQ(old, qvtest::ReadFile(file()));
}

TEST(QueryProfileList, CopiesAreDeep) {
    qvQueryProfileList list(1);
    list[0].Header().SetName("Orders");
    list[0].PageRule().SetURL("/a/*");
    qvQueryProfileList* copy = nullptr;
    QueryProfileList_Copy(&copy, &list);
    ASSERT_NE(nullptr, copy);
    // Changed after the copy was made: if the two lists shared a rule, the copy would now answer
    // "/b".
    list[0].PageRule().SetURL("/b");
    ASSERT_EQ(1u, copy->size());
    EXPECT_EQ("/a/*", (*copy)[0].Page());
    // The copied rule must also still match as a wildcard, not just hold the same text.
    EXPECT_TRUE((*copy)[0].PageRule().MatchesURL("/a/x"));
    QueryProfileList_Free(copy);
    QueryProfileList_Free(nullptr);
}

}  // namespace query_profiles_test
}  // namespace
ZAN_NAMESPACE_END
