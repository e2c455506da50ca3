/*
 * Checks the conversion between list texts and FileType entries, then whole lists read from and
 * written to an INI file. The first two tests work on single entries. The FileTypeListTest cases
 * pass an INI path in a temporary folder to ReadFileTypes and WriteFileTypes, and the last one
 * goes through the exported functions, which find the file by a hook of the engine. What the
 * library hands out is released with its own free functions, whereas lists to be written point at
 * entries the test owns.
 */
#include "foundation/FileType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "tests/support/TempDir.h"

namespace zan {
namespace {

// A bare name and an empty kind after the comma both give kind 0, so "asp" and "{php,}" convert
// alike, while braces without a comma give null instead of an entry.
TEST(FileType, TextFormsToEntries) {
    struct Case {
        const char* text;
        bool converts;
        const char* name;
        uint32_t type;
    } cases[] = {
        {"{asp,1}", true, "asp", 1},
        {"asp", true, "asp", 0},
        {"{cfm,2}", true, "cfm", 2},
        {"{asp}", false, nullptr, 0},  // braces need a comma
        {"{php,}", true, "php", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        FileType* entry = FileTypeHeaderStringToStruct(text.data());
        if (!c.converts) {
            EXPECT_EQ(nullptr, entry) << c.text;
            continue;
        }
        ASSERT_NE(nullptr, entry) << c.text;
        EXPECT_STREQ(c.name, entry->Name);
        EXPECT_EQ(c.type, entry->Type);
        FreeFileType(entry);
    }
    EXPECT_EQ(nullptr, FileTypeHeaderStringToStruct(nullptr));

    // An overlong name is cut, not refused: of 400 characters 299 are kept.
    std::string longName(400, 'x');
    FileType* entry = FileTypeHeaderStringToStruct(longName.data());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(299u, std::strlen(entry->Name));
    FreeFileType(entry);
}

// The text form accepts one kind more than FileTypeKind names. Kind 3 is written as "{asp,3}"
// although FileType_Accepts matches no request for it; from 4 on the answer is null.
TEST(FileType, EntryToTextRefusesKindsAbove3) {
    FileType* entry = CreateFileType();
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0u, entry->Type);
    std::strcpy(entry->Name, "asp");
    entry->Type = 3;
    char* text = FileTypeHeaderStructToString(entry);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("{asp,3}", text);
    // The text is a plain malloc'ed block for std::free, unlike the entry, which goes back through
    // FreeFileType.
    std::free(text);
    entry->Type = 4;
    EXPECT_EQ(nullptr, FileTypeHeaderStructToString(entry));
    FreeFileType(entry);
}

class FileTypeListTest : public ::testing::Test {
protected:
    // Must stay ahead of ini, whose initialiser uses it: members are built in the order of
    // declaration. The INI file itself is not created here, so a test can also start without one.
    qvtest::TempDir dir;
    std::string ini = dir / "qvm_log.ini";
};

TEST_F(FileTypeListTest, ReadsBlankAndSemicolonSeparatedEntries) {
    qvtest::WriteFile(ini, "[Defaults]\r\nDocumentTypes=htm;{asp,1} {cfm,2}\r\n");
    // A stale value, to show that the reader sets the count itself and does not add to it.
    uint16_t count = 99;
    FileType** list = ReadFileTypes(ini, &count, "DocumentTypes", "htm");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, count);
    EXPECT_STREQ("htm", list[0]->Name);
    EXPECT_EQ(0u, list[0]->Type);
    EXPECT_STREQ("asp", list[1]->Name);
    EXPECT_EQ(1u, list[1]->Type);
    EXPECT_STREQ("cfm", list[2]->Name);
    EXPECT_EQ(2u, list[2]->Type);
    FreeFileTypesArray(list, count);

    // A missing key gives the default.
    list = ReadFileTypes(ini, &count, "DownloadTypes", "exe com zip pdf arc bin sit tar gz z arj");
    ASSERT_NE(nullptr, list);
    // The default is parsed like a stored list: eleven names separated by blanks, so "arj" is at
    // index 10.
    EXPECT_EQ(11, count);
    EXPECT_STREQ("arj", list[10]->Name);
    FreeFileTypesArray(list, count);

    // An empty list is an array of no entries.
    list = ReadFileTypes(ini, &count, "Nothing", "");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, count);
    FreeFileTypesArray(list, count);
}

TEST_F(FileTypeListTest, AnEntryThatDoesNotConvertFailsTheWholeList) {
    qvtest::WriteFile(ini, "[Defaults]\r\nDocumentTypes=htm {asp} txt\r\n");
    uint16_t count = 0;
    EXPECT_EQ(nullptr, ReadFileTypes(ini, &count, "DocumentTypes", ""));
    // The count still tells how many entries the text held, though no array comes back. A caller
    // must therefore test the pointer before looping up to the count.
    EXPECT_EQ(3, count);
}

TEST_F(FileTypeListTest, WriteLeavesOutBadKindsAndWhatDoesNotFit) {
    qvtest::WriteFile(ini, "[Defaults]\r\nOther=1\r\n");
    FileType entries[3] = {};
    std::strcpy(entries[0].Name, "htm");
    std::strcpy(entries[1].Name, "bad");
    entries[1].Type = 4;
    std::strcpy(entries[2].Name, "asp");
    entries[2].Type = 1;
    // Two of the four are passed over, the kind 4 entry and the null pointer, and neither makes
    // the write fail.
    FileType* list[4] = {&entries[0], &entries[1], nullptr, &entries[2]};
    EXPECT_EQ(1, WriteFileTypes(ini, 4, list, "DocumentTypes"));
    // Kind 0 is written out in braces too, entries are joined by one blank, and the other key of
    // the section keeps its place.
    EXPECT_EQ("[Defaults]\r\nOther=1\r\nDocumentTypes={htm,0} {asp,1}\r\n", qvtest::ReadFile(ini));

    // 2047 characters at most (1023 in the streaming engine): the entry that
    // would pass the limit is left out, a later shorter one still goes in.
    FileType big = {}, small = {};
    // The zeroed byte behind the 299 characters ends the name.
    std::memset(big.Name, 'b', 299);
    std::strcpy(small.Name, "s");
    FileType* many[8] = {&big, &big, &big, &big, &big, &big, &big, &small};
    std::string text = FileTypesToText(8, many);
    const size_t bigs = Flavor::kStream ? 3 : 6;
    // A big entry takes 303 characters: two braces, 299 for the name, the comma and the digit. Six
    // with their blanks make 1823, and a seventh would need 2127, past 2047. In the streaming
    // engine three make 911 and a fourth would need 1215, past 1023. The small entry adds a blank
    // and 5 characters.
    EXPECT_EQ(bigs * 303 + (bigs - 1) + 1 + 5, text.size());  // the big entries that fit, blanks, the small one
    EXPECT_LE(text.size(), kFileTypeListLimit);
    EXPECT_EQ(" {s,0}", text.substr(text.size() - 6));
}

TEST_F(FileTypeListTest, ListsOfMoreThanAHundredEntriesAreWrittenAndReadWhole) {
    std::vector<FileType> entries(120);
    std::vector<FileType*> list;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Two letters keep all 120 names distinct, from "aa" to "ep". At 6 characters an entry
        // plus 119 blanks the text is 839 long, below the limit of either engine, so nothing is
        // left out.
        entries[i].Name[0] = static_cast<char>('a' + i / 26);
        entries[i].Name[1] = static_cast<char>('a' + i % 26);
        entries[i].Type = static_cast<uint32_t>(i % 3);
        list.push_back(&entries[i]);
    }
    ASSERT_EQ(1, WriteFileTypes(ini, static_cast<uint16_t>(list.size()), list.data(), "DocumentTypes"));
    uint16_t count = 0;
    FileType** read = ReadFileTypes(ini, &count, "DocumentTypes", "");
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(entries.size(), count);
    for (uint16_t i = 0; i < count; ++i) {
        EXPECT_STREQ(entries[i].Name, read[i]->Name);
        EXPECT_EQ(entries[i].Type, read[i]->Type);
    }
    FreeFileTypesArray(read, count);
}

TEST_F(FileTypeListTest, WriteReportsAFileThatCannotBeWritten) {
    FileType entry = {};
    std::strcpy(entry.Name, "htm");
    FileType* list[1] = {&entry};
    // The writer does not make the missing parent folder; it answers 0.
    EXPECT_EQ(0, WriteFileTypes(dir / "missing-folder/qvm_log.ini", 1, list, "DocumentTypes"));
}

// The hook set below captures nothing, so the fixture's path reaches it through this variable.
std::string g_moduleIni;

TEST_F(FileTypeListTest, ExportsUseTheModuleIni) {
    Engine engine;
    // The exported functions take no path, so the engine and its hook have to be in place before
    // the first of them is called.
    ScopedEngine current(engine);
    g_moduleIni = ini;
    engine.Utilities().moduleIniPath = [] { return g_moduleIni; };
    FileType entry = {};
    std::strcpy(entry.Name, "cfm");
    entry.Type = 2;
    FileType* list[1] = {&entry};
    EXPECT_EQ(1, WriteFileTypesToIniFile(1, list, "DocumentTypes"));
    uint16_t count = 0;
    // The key was written as "DocumentTypes" and is found in another case. The default differs
    // from the stored entry, so a failed lookup would show as "htm".
    FileType** read = GetFileTypesFromIniFile(&count, "documenttypes", "htm");
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(1, count);
    EXPECT_STREQ("cfm", read[0]->Name);
    EXPECT_EQ(2u, read[0]->Type);

    // The result replaces the old pointer, and the added slot gets an entry before the array is
    // freed with a count of 2.
    read = ReallocFileTypesArray(read, 2);
    ASSERT_NE(nullptr, read);
    read[1] = CreateFileType();
    FreeFileTypesArray(read, 2);
}

}  // namespace
}  // namespace zan
