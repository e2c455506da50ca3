// The Language page of the option sheet over a template folder of its own.
#include "cartridge/dialogs/LanguagePage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/ProfileSheets.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// The tests compare saved files with this text byte for byte, so a save has to keep the header
// line, the order of the entries and the CRLF line ends.
constexpr const char* kEnglish =
    "Report language: English\r\n"
    "<Alert_Generated>{Generated}\r\n"
    "<Alert_Column_Profile>{Profile}\r\n"
    "<Alert_Column_Host>{Host / Device}\r\n"
    "<Alert_Up>{Up}\r\n";
constexpr const char* kGerman =
    "Report language: German\r\n"
    "<Alert_Generated>{Erstellt}\r\n"
    "<Alert_Column_Profile>{Profil}\r\n"
    "<Alert_Column_Host>{Host / Geraet}\r\n"
    "<Alert_Up>{Aktiv}\r\n";
// One colon starts a group and two colons an item below it. The braces hold the title the tree
// shows, and the tag names the entry in the language file. "Heading" is the title for the text
// "Generated", so titles and texts can be told apart.
constexpr const char* kTree =
    ":{Report texts}\n"
    "::{Heading}<Alert_Generated>\n"
    ":{Columns}\n"
    "::{Profile}<Alert_Column_Profile>\n"
    "::{Host}<Alert_Column_Host>\n"
    ":{Device report}\n"
    "::{Up}<Alert_Up>\n";
// The same question is expected on a change of language and on closing the sheet with unsaved
// edits.
constexpr const char* kSwitch =
    "You've made changes to the current report language, do you want to save it before switch to the other?";

// Each test first queues its inputs, expected message boxes and looks at the page, and only then
// calls Run(), which plays them. Values seen on the page are therefore captured by reference and
// checked after Run() returns.
class LanguagePageTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ini = TheCartridge()->GetIniPath();
        folder = Cartridge("template/");
        ::mkdir(folder.c_str(), 0755);
        // The extensions differ in case on purpose: the page has to list both ENGLISH.RPL and
        // GERMAN.rpl. Only English gets an initial copy here.
        qvtest::WriteFile(folder + "ENGLISH.RPL", kEnglish);
        qvtest::WriteFile(folder + "ENGLISH.ORG", kEnglish);
        qvtest::WriteFile(folder + "GERMAN.rpl", kGerman);
        qvtest::WriteFile(folder + "LANG.TRE", kTree);
        ui.SetPresenter(&script);
    }
    // Builds a new sheet for each call, so a second Run() in one test reads the files and the
    // settings again. The script has to end with a button that closes the sheet, and a step left
    // unplayed fails the test with the script's own error.
    int Run() {
        auto sheet = BuildOptionSheet(ini);
        const int result = sheet->Run(&host);
        EXPECT_TRUE(script.Finished()) << script.error();
        return result;
    }
    void OpenPage() { script.AddInput(0, "tab", "Language"); }
    // The look runs when the script reaches this step, not when OnPage is called, so whatever it
    // captures by reference must live until Run() returns. The sheet has to be the top window at
    // that moment. A failed assertion leaves only the inner lambda, and the captured variables
    // then keep their starting values.
    void OnPage(std::function<void(Dialog&)> look) {
        script.AddCall([look](Ui& u) {
            auto* sheet = dynamic_cast<PropertySheet*>(u.Find(u.Top()));
            ASSERT_NE(sheet, nullptr);
            look(*sheet->page(sheet->current()));
        });
    }
    static std::vector<std::string> Entries(Dialog& page) {
        std::vector<std::string> out;
        for (const auto& item : page.itemList(kLanguageList)->items()) out.push_back(item.text);
        return out;
    }

    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    Window host{ui};
    std::string ini, folder;
};

// The setting is matched without regard to case and stays as it was written: "german" marks
// GERMAN. A name with no file, or no name, gives ENGLISH, and that is stored by opening the page
// alone, since the script presses Cancel.
TEST_F(LanguagePageTest, TheDefaultLanguageIsMarkedAndAMissingOneBecomesTheFirst) {
    struct Case {
        const char* setting;  // null: no key
        std::vector<std::string> entries;
        const char* stored;
    } cases[] = {
        {"german", {"ENGLISH", "GERMAN (Default)"}, "german"},
        {"French", {"ENGLISH (Default)", "GERMAN"}, "ENGLISH"},
        {nullptr, {"ENGLISH (Default)", "GERMAN"}, "ENGLISH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        // The cases share one settings file, so each sets the key itself; before the third it
        // still holds the ENGLISH stored by the second.
        qv::ini::Write(ini, "Language", "Report", c.setting);
        std::vector<std::string> entries;
        // Starts as true so that a look that did not run fails the check below. In the first case
        // the default is GERMAN and the button is still disabled, because the page opens on the
        // first entry and not on the default one.
        bool removable = true;
        OpenPage();
        OnPage([&](Dialog& page) {
            entries = Entries(page);
            removable = page.control(kRemoveLanguage)->enabled;
        });
        script.Press("Cancel");
        Run();
        EXPECT_EQ(entries, c.entries);
        EXPECT_FALSE(removable) << "english is never removed";
        EXPECT_EQ(qv::ini::Read(ini, "Language", "Report").value_or(""), c.stored);
    }
}

// The new default goes into the settings file on the click, and Cancel does not take it back.
TEST_F(LanguagePageTest, SetDefaultLanguageMovesTheSuffixAndKeepsTheSelection) {
    std::vector<std::string> entries;
    std::string selected;
    OpenPage();
    script.AddInput(kLanguageList, "select", "GERMAN");
    script.AddInput(kSetDefaultLanguage, "click");
    OnPage([&](Dialog& page) {
        entries = Entries(page);
        const ItemList& list = *page.itemList(kLanguageList);
        // Read through the selected index, because the text of the entry itself changes from
        // "GERMAN" to "GERMAN (Default)".
        selected = list.items()[static_cast<size_t>(list.selected())].text;
    });
    script.Press("Cancel");
    Run();
    EXPECT_EQ(entries, (std::vector<std::string>{"ENGLISH", "GERMAN (Default)"}));
    EXPECT_EQ(selected, "GERMAN (Default)");
    EXPECT_EQ(qv::ini::Read(ini, "Language", "Report").value_or(""), "GERMAN");
}

TEST_F(LanguagePageTest, TheTreeFollowsLangTreAndAnEditedItemChangesOnlyItsBraces) {
    std::vector<std::string> top, columns;
    std::string content, refusedContent;
    int image = -1;
    OpenPage();
    OnPage([&](Dialog& page) {
        TreeView& tree = *page.treeView(kItemTree);
        // Handle 0 stands for the root, so its children are the groups in the order of LANG.TRE.
        for (uint32_t h : tree.Children(0)) top.push_back(tree.Get(h)->text);
        for (uint32_t h : tree.Children(tree.Find("Columns"))) columns.push_back(tree.Get(h)->text);
    });
    script.AddInput(kItemTree, "select", "Profile");
    OnPage([&](Dialog& page) { content = page.Text(kContentEdit); });
    // An expected box is queued before the input that raises it, because the box opens while that
    // input is still being handled.
    script.ExpectMessageBox("Report Editor", "The text of an item cannot contain '}'.", IDOK);
    // Written to the file, this text would end the entry at "Name" and add a second <Alert_Up>
    // entry behind it. It holds both braces and the box names '}', so the closing brace is looked
    // for first.
    script.AddInput(kContentEdit, "type", "Name} <Alert_Up>{x");
    OnPage([&](Dialog& page) { refusedContent = page.Text(kContentEdit); });
    // Another item's tag with an opening brace would pass for its entry.
    script.ExpectMessageBox("Report Editor", "The text of an item cannot contain '{'.", IDOK);
    script.AddInput(kContentEdit, "type", "see <Alert_Up>{x");
    script.AddInput(kContentEdit, "type", "Monitor name");
    OnPage([&](Dialog& page) {
        TreeView& tree = *page.treeView(kItemTree);
        // Looked at before the save: the accepted edit alone gives the item its changed image.
        image = tree.Get(tree.Find("Profile"))->image;
    });
    script.AddInput(kSaveLanguage, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(top, (std::vector<std::string>{"Report texts", "Columns", "Device report"}));
    EXPECT_EQ(columns, (std::vector<std::string>{"Profile", "Host"}));
    EXPECT_EQ(content, "Profile");
    EXPECT_EQ(refusedContent, "Profile") << "the refused text is taken back";
    EXPECT_EQ(image, kImageChangedItem);
    std::string expected = kEnglish;
    // 9 is the length of "{Profile}", braces included, so the rest of the file has to come back
    // unchanged.
    expected.replace(expected.find("{Profile}"), 9, "{Monitor name}");
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"), expected);
    EXPECT_EQ(qvtest::ReadFile(folder + "GERMAN.rpl"), kGerman);
}

TEST_F(LanguagePageTest, CollapseAndExpandAllSetEveryGroupAndItsImage) {
    std::vector<std::string> seen;
    auto note = [&](const char* when) {
        // The look runs after note() has returned, so the pointer is captured by value; the string
        // literals it points to outlive the test.
        OnPage([&seen, when](Dialog& page) {
            std::string groups = when;
            // Only nodes with children count as groups. For each one the expanded flag and the
            // image are noted, so the three groups give "expanded 1/1 1/1 1/1" and then "collapsed
            // 0/2 0/2 0/2".
            for (const auto& item : page.treeView(kItemTree)->items())
                if (page.treeView(kItemTree)->Children(item.handle).size())
                    groups += " " + std::to_string(item.expanded) + "/" + std::to_string(item.image);
            seen.push_back(groups);
        });
    };
    OpenPage();
    script.AddInput(kExpandAll, "click");
    note("expanded");
    script.AddInput(kCollapseAll, "click");
    note("collapsed");
    script.Press("Cancel");
    Run();
    const std::string open = " 1/" + std::to_string(kImageGroupOpen), closed = " 0/" + std::to_string(kImageGroupClosed);
    EXPECT_EQ(seen, (std::vector<std::string>{"expanded" + open + open + open, "collapsed" + closed + closed + closed}));
}

// Nothing is selected in the tree after the switch, so "Aktiv" shows that the item "Up" stays
// selected and its text is fetched from the German file.
TEST_F(LanguagePageTest, SwitchingLanguagesAsksToSaveAndShowsTheNewTexts) {
    std::string content;
    OpenPage();
    script.AddInput(kItemTree, "select", "Up");
    script.AddInput(kContentEdit, "type", "Running");
    script.ExpectMessageBox("Report Editor", kSwitch, IDNO);
    script.AddInput(kLanguageList, "select", "GERMAN");
    OnPage([&](Dialog& page) { content = page.Text(kContentEdit); });
    script.Press("Cancel");
    Run();
    EXPECT_EQ(content, "Aktiv");
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"), kEnglish) << "No drops the change";
}

// Cancel asks the same question as OK, and a Yes saves under either button. The edit also outlives
// a move to another tab: the box is expected at the closing button, not when the page is left.
TEST_F(LanguagePageTest, ChangesNotSavedAreAskedForWhenTheSheetCloses) {
    struct Case {
        const char* button;
        const char* leaveFrom;  // the page the sheet is closed from
        int answer;
        bool saved;
    } cases[] = {
        {"OK", "Language", IDYES, true},
        {"OK", "Language", IDNO, false},
        {"Cancel", "Language", IDYES, true},
        {"Cancel", "General", IDYES, true},
        {"Cancel", "General", IDNO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + c.leaveFrom + (c.answer == IDYES ? " Yes" : " No"));
        // A round answered with Yes leaves "{Alive}" in the file, which would make a later No
        // round look saved.
        qvtest::WriteFile(folder + "ENGLISH.RPL", kEnglish);
        // Assigned in place, so the pointer given to SetPresenter in SetUp stays valid.
        script = ScriptPresenter();
        OpenPage();
        script.AddInput(kItemTree, "select", "Up");
        script.AddInput(kContentEdit, "type", "Alive");
        script.AddInput(0, "tab", c.leaveFrom);
        script.ExpectMessageBox("Report Editor", kSwitch, c.answer);
        script.Press(c.button);
        Run();
        EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL").find("{Alive}") != std::string::npos, c.saved);
    }
}

// "German" collides with GERMAN.rpl although the case differs, and the dialog stays open for
// another name. The accepted "french" is listed between ENGLISH and GERMAN, so the order ignores
// case as well.
TEST_F(LanguagePageTest, AddingALanguageWritesItsFileAndInitialCopy) {
    std::vector<std::string> entries;
    OpenPage();
    script.AddInput(kAddLanguage, "click");
    script.AddInput(kNewLanguageName, "type", "German");
    script.ExpectMessageBox("Duplicate Name", "That language name is already in use.", IDOK);
    script.AddInput(IDOK, "click");
    script.AddInput(kNewLanguageName, "type", "french");
    script.AddInput(kBaseLanguageList, "select", "ENGLISH");
    script.AddInput(IDOK, "click");
    OnPage([&](Dialog& page) { entries = Entries(page); });
    // The new language is the current one: an edit saved goes to its file.
    script.AddInput(kItemTree, "select", "Up");
    script.AddInput(kContentEdit, "type", "En service");
    script.AddInput(kSaveLanguage, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(entries, (std::vector<std::string>{"ENGLISH (Default)", "french", "GERMAN"}));
    // The initial copy keeps the text the language was created with, while the later save changes
    // only french.rpl.
    EXPECT_EQ(qvtest::ReadFile(folder + "french.org"), kEnglish);
    std::string expected = kEnglish;
    expected.replace(expected.find("{Up}"), 4, "{En service}");
    EXPECT_EQ(qvtest::ReadFile(folder + "french.rpl"), expected);
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"), kEnglish);
}

// ARABIC sorts first, so the page opens on it and the removal needs no selection. Afterwards
// ENGLISH is both the default and the current language: the edit is made without choosing a
// language and has to reach ENGLISH.RPL.
TEST_F(LanguagePageTest, RemovingTheFirstDefaultMovesTheDefaultAndSaveWritesTheNewFirst) {
    qvtest::WriteFile(folder + "ARABIC.rpl", kGerman);
    qvtest::WriteFile(folder + "ARABIC.org", kGerman);
    qv::ini::Write(ini, "Language", "Report", "ARABIC");
    std::vector<std::string> entries;
    OpenPage();
    script.ExpectMessageBox("Report Editor", "Remove selected language ?", IDYES);
    script.AddInput(kRemoveLanguage, "click");
    OnPage([&](Dialog& page) { entries = Entries(page); });
    script.AddInput(kItemTree, "select", "Up");
    script.AddInput(kContentEdit, "type", "Alive");
    script.AddInput(kSaveLanguage, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(entries, (std::vector<std::string>{"ENGLISH (Default)", "GERMAN"}));
    EXPECT_EQ(qv::ini::Read(ini, "Language", "Report").value_or(""), "ENGLISH");
    EXPECT_FALSE(qvtest::FileExists(folder + "ARABIC.rpl"));
    EXPECT_TRUE(qvtest::FileExists(folder + "ARABIC.org")) << "the initial copy stays";
    EXPECT_NE(qvtest::ReadFile(folder + "ENGLISH.RPL").find("<Alert_Up>{Alive}"), std::string::npos);
}

TEST_F(LanguagePageTest, ALanguageFileThatCannotBeDeletedIsReportedAndKept) {
    qvtest::WriteFile(folder + "ARABIC.rpl", kGerman);
    std::vector<std::string> entries;
    OpenPage();
    // Queued after the page is opened, so ARABIC is already in the list when its file is swapped.
    script.AddCall([&](Ui&) {
        // The file turns into a folder that holds a file: it cannot be unlinked.
        ::unlink((folder + "ARABIC.rpl").c_str());
        ::mkdir((folder + "ARABIC.rpl").c_str(), 0755);
        // An empty folder could still be deleted by remove(); with a file inside, that fails too.
        qvtest::WriteFile(folder + "ARABIC.rpl/inside", "x");
    });
    script.ExpectMessageBox("Report Editor", "Remove selected language ?", IDYES);
    script.ExpectMessageBox("Report Editor", "Cannot remove the language file " + folder + "ARABIC.rpl.", IDOK);
    script.AddInput(kRemoveLanguage, "click");
    OnPage([&](Dialog& page) { entries = Entries(page); });
    script.Press("Cancel");
    Run();
    EXPECT_EQ(entries, (std::vector<std::string>{"ARABIC", "ENGLISH (Default)", "GERMAN"}));
}

// The search ignores case unless told otherwise: "device" finds "Host / Device". Replace All then
// changes "Profile" and "Host / Device", the only two texts with an "o", and leaves titles such as
// "Columns" alone.
TEST_F(LanguagePageTest, FindNextSkipsTheSelectedItemAndReplaceAllCountsTheItems) {
    std::string content, found;
    OpenPage();
    script.AddInput(kItemTree, "select", "Heading");
    script.AddInput(kFindItems, "click");
    // Only the selected item holds "Generated": the walk does not search it.
    script.AddInput(kFindWhat, "type", "generated");
    script.ExpectMessageBox("Find/Replace", "String Not Found!", IDOK);
    script.AddInput(kFindNext, "click");
    script.AddInput(kFindWhat, "type", "device");
    script.AddInput(kFindNext, "click");
    // OnPage cannot be used here, because the modal Find/Replace dialog is the top window and not
    // the sheet.
    script.AddCall([&](Ui& u) {
        auto* find = dynamic_cast<Dialog*>(u.Find(u.Top()));
        found = find ? std::to_string(find->control(kReplaceOne)->enabled) : "no dialog";
    });
    script.AddInput(kFindWhat, "type", "o");
    script.AddInput(kReplaceWith, "type", "0");
    script.ExpectMessageBox("Replace", "2 Items replaced", IDOK);
    script.AddInput(kReplaceAll, "click");
    // Closes the Find/Replace dialog first, so that the page's own Save button can be reached. The
    // replacements get to the file only through that save.
    script.AddInput(IDCANCEL, "click");
    script.AddInput(kSaveLanguage, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(found, "1") << "a text-mode find enables Replace";
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"),
              "Report language: English\r\n"
              "<Alert_Generated>{Generated}\r\n"
              "<Alert_Column_Profile>{Pr0file}\r\n"
              "<Alert_Column_Host>{H0st / Device}\r\n"
              "<Alert_Up>{Up}\r\n");
}

// A folder under the name of the tree file cannot be read as a file even by a privileged user,
// which permission bits would not ensure.
TEST_F(LanguagePageTest, AnUnreadableTreeShowsAnEmptyTreeWithALineAndWritesNothing) {
    ::unlink((folder + "LANG.TRE").c_str());
    ::mkdir((folder + "LANG.TRE").c_str(), 0755);
    // A starting value no tree here could give, so the 0 checked below has to come from the page.
    size_t nodes = 99;
    std::string note;
    OpenPage();
    OnPage([&](Dialog& page) {
        nodes = page.treeView(kItemTree)->items().size();
        note = page.control(kLanguageNote)->visible ? page.Text(kLanguageNote) : "";
    });
    // With no item selected the typed text belongs to no entry, so Save must leave the language
    // file as it is and Cancel must not ask.
    script.AddInput(kContentEdit, "type", "typed");
    script.AddInput(kSaveLanguage, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(nodes, 0u);
    EXPECT_NE(note.find("LANG.TRE cannot be read"), std::string::npos) << note;
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"), kEnglish);
}

// Two entries differ from the initial copy, which shows that restoring "Up" leaves "Profile"
// changed. That difference is still in the file for the second run, which restores the whole
// language.
TEST_F(LanguagePageTest, RestoreTakesAnItemOrTheWholeLanguageFromTheInitialCopy) {
    std::string changed = kEnglish;
    changed.replace(changed.find("{Up}"), 4, "{Changed}");
    changed.replace(changed.find("{Profile}"), 9, "{Also changed}");
    qvtest::WriteFile(folder + "ENGLISH.RPL", changed);
    std::string content;
    OpenPage();
    script.AddInput(kItemTree, "select", "Up");
    script.AddInput(kRestoreLanguage, "click");
    // Neither radio button is touched: with an item selected, the dialog is expected to offer the
    // single item first.
    script.AddInput(IDOK, "click");
    OnPage([&](Dialog& page) { content = page.Text(kContentEdit); });
    script.AddInput(kSaveLanguage, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(content, "Up");
    std::string expected = kEnglish;
    expected.replace(expected.find("{Profile}"), 9, "{Also changed}");
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"), expected);

    script = ScriptPresenter();
    ui.SetPresenter(&script);
    OpenPage();
    script.AddInput(kRestoreLanguage, "click");
    script.AddInput(kRestoreWholeLanguage, "check", "1");
    // The script has no Save click and expects no question at Cancel, so restoring the whole
    // language has to write the file at once.
    script.AddInput(IDOK, "click");
    script.Press("Cancel");
    Run();
    EXPECT_EQ(qvtest::ReadFile(folder + "ENGLISH.RPL"), kEnglish);
}

}  // namespace
