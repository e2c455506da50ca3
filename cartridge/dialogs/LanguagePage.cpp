/*
 * Runs the property sheet page on which report languages are chosen, edited, searched, added,
 * removed and restored. One state object, shared by the page's callbacks and its modal dialogs,
 * holds the language list, the item tree and the whole text of the current language. The first
 * activation fills the page; after that, choosing a language loads its text, choosing a tree item
 * shows the text stored under its tag, and typing changes the text in memory. Edits reach the
 * language file through Save or a yes to the save question, while adding a language and restoring
 * a whole one write files at once. Loading replaces the text in memory, so the save question has
 * to come before it.
 */
#include "cartridge/dialogs/LanguagePage.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "cartridge/dialogs/LanguageFile.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kEditorTitle = "Report Editor";
constexpr const char* kSwitchQuestion =
    "You've made changes to the current report language, do you want to save it before switch to the other?";
constexpr const char* kBraceRefused = "The text of an item cannot contain '}'.";
// An item's text opening a brace of its own could pass for another item's
// entry ("<Tag>{") and have that item's edits land in this one.
constexpr const char* kOpenBraceRefused = "The text of an item cannot contain '{'.";

// Why a text cannot be an item's, or null.
const char* RefusedBrace(const std::string& text) {
    if (text.find('}') != std::string::npos) return kBraceRefused;
    if (text.find('{') != std::string::npos) return kOpenBraceRefused;
    return nullptr;
}
// Compared without regard to case, both when the Remove button is enabled and again in
// RemoveLanguage itself.
constexpr const char* kProtectedLanguage = "english";

bool SameNoCase(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Lower(std::string text) {
    // The detour through unsigned char is needed because std::tolower is undefined for negative
    // values, which a plain char above 127 can be.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// What the page keeps for its life.
struct LanguagePageState {
    std::string iniPath;
    std::string folder;  // the template folder
    std::vector<LanguageFileName> languages;
    // Held without the list suffix, so it can be compared directly with LanguageFileName::Name.
    std::string defaultName;
    // Belongs together with text: LoadLanguage sets both or empties both, and SaveCurrent writes
    // text to this path.
    std::string currentPath;  // empty: no language loaded
    LanguageText text;
    // In the order of the tree file, which is also the order Find Next walks. Each Handle ties an
    // item to its tree node and is set by LoadLanguageTree.
    std::vector<LanguageTreeItem> items;
    // Set at the first activation, so coming back to the page does not reload it and lose edits in
    // memory.
    bool filled = false;
    std::string treeNote;  // why the tree is empty
    bool settingContent = false;  // the page itself is setting the "Content:" box
    std::string shownText;         // what the box showed last for the selected item
    // An index into items, or -1 for none; the single Replace works on this item.
    int lastFound = -1;  // the node Find Next found last
};

using StatePtr = std::shared_ptr<LanguagePageState>;

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("Language");
    page.Add(kLanguageListLabel, ControlKind::Static, "Report Language");
    // The box sorts its entries itself, so a list index need not match an index in languages.
    // Entries are therefore looked up by name.
    page.Add(kLanguageList, ControlKind::ListBox).items.sorted = true;
    page.Add(kRemoveLanguage, ControlKind::PushButton, "&Remove");
    page.Add(kAddLanguage, ControlKind::PushButton, "&Add...");
    page.Add(kItemTreeLabel, ControlKind::Static, "Report Items:");
    page.Add(kItemTree, ControlKind::TreeView);
    page.Add(kCollapseAll, ControlKind::PushButton, "&Collapse All");
    page.Add(kExpandAll, ControlKind::PushButton, "&Expand All");
    page.Add(kFindItems, ControlKind::PushButton, "&Find...");
    page.Add(kContentLabel, ControlKind::Static, "Content:");
    page.AddEdit(kContentEdit, kContentRoom).multiLine = true;
    page.Add(kSetDefaultLanguage, ControlKind::PushButton, "Set Default &Language");
    page.Add(kRestoreLanguage, ControlKind::PushButton, "&Restore...");
    page.Add(kSaveLanguage, ControlKind::PushButton, "&Save");
    page.Add(kLanguageNote, ControlKind::Static).visible = false;
}

void ShowNote(Dialog& page, const std::string& text) {
    page.SetText(kLanguageNote, text);
    page.Show(kLanguageNote, !text.empty());
}

// The result points into state.languages and is valid until that vector changes; it is null for an
// unknown or empty name that no language has.
const LanguageFileName* FindLanguage(const LanguagePageState& state, const std::string& name) {
    for (const auto& language : state.languages)
        if (SameNoCase(language.Name, name)) return &language;
    return nullptr;
}

// The language name of a list entry (without the suffix).
std::string EntryName(const std::string& entry) {
    const std::string suffix = kDefaultSuffix;
    // The suffix is cut by an exact comparison, and an entry made of nothing but the suffix is
    // kept as it is.
    if (entry.size() > suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
        return entry.substr(0, entry.size() - suffix.size());
    return entry;
}

std::string SelectedName(Dialog& page) {
    qv::ui::ItemList* list = page.itemList(kLanguageList);
    // An empty name means that nothing is selected, and the callers test for that.
    if (!list || list->selected() < 0) return {};
    return EntryName(list->items()[static_cast<size_t>(list->selected())].text);
}

// Fills the list from the languages, the default one with its suffix, and
// selects the entry of name (the first when there is none).
void FillList(Dialog& page, const LanguagePageState& state, const std::string& selectName) {
    qv::ui::ItemList* list = page.itemList(kLanguageList);
    list->Clear();
    for (const auto& language : state.languages)
        list->Add(SameNoCase(language.Name, state.defaultName) ? language.Name + kDefaultSuffix : language.Name);
    // The index is looked up in the filled list, not counted while adding, because sorting may
    // have moved the entries. The suffix is cut before comparing, so the default language is found
    // by its plain name.
    int index = 0;
    for (size_t i = 0; i < list->size(); ++i)
        if (SameNoCase(EntryName(list->items()[i].text), selectName)) index = static_cast<int>(i);
    list->Select(list->size() ? index : -1);
}

void EnableRemove(Dialog& page, const LanguagePageState& state) {
    const std::string name = SelectedName(page);
    // At least one language has to remain, so the last one cannot be removed, whatever its name.
    page.Enable(kRemoveLanguage, !name.empty() && !SameNoCase(name, kProtectedLanguage) && state.languages.size() > 1);
}

// Finds the item by comparing node handles. When it returns null, *index is left as it was;
// FindNext relies on this by starting from -1.
LanguageTreeItem* SelectedItem(Dialog& page, LanguagePageState& state, int* index = nullptr) {
    qv::ui::TreeView* tree = page.treeView(kItemTree);
    if (!tree || !tree->selected()) return nullptr;
    for (size_t i = 0; i < state.items.size(); ++i) {
        if (state.items[i].Handle == tree->selected()) {
            if (index) *index = static_cast<int>(i);
            return &state.items[i];
        }
    }
    return nullptr;
}

void SetContent(Dialog& page, LanguagePageState& state, const std::string& text) {
    // The flag makes ContentChanged ignore a change notification raised by SetText. Without it,
    // merely showing an item would count as typing and mark the item as changed.
    state.settingContent = true;
    page.SetText(kContentEdit, text);
    state.settingContent = false;
    state.shownText = text;
}

// The "Content:" box shows the selected item's text; a group empties it,
// an item without an entry keeps what it showed.
void ShowSelectedItem(Dialog& page, LanguagePageState& state) {
    LanguageTreeItem* item = SelectedItem(page, state);
    if (!item || !item->IsItem()) {
        SetContent(page, state, "");
        return;
    }
    std::string text;
    if (state.text.GetItemText(item->Tag, &text)) SetContent(page, state, text);
}

void MarkItem(Dialog& page, LanguageTreeItem& item, bool changed) {
    item.Changed = changed;
    if (qv::ui::TreeView* tree = page.treeView(kItemTree)) {
        if (auto* node = tree->Get(item.Handle)) {
            // Both images are set, so the mark looks the same whether or not the node is selected.
            node->image = node->selectedImage = changed ? kImageChangedItem : kImageItem;
        }
    }
}

void DropMarks(Dialog& page, LanguagePageState& state) {
    for (auto& item : state.items)
        if (item.IsItem()) MarkItem(page, item, false);
}

// Answers false both when no language is loaded and when writing fails. The marks are dropped
// after a successful write, so a failed save still shows which items differ from the file.
bool SaveCurrent(Dialog& page, LanguagePageState& state) {
    if (state.currentPath.empty()) return false;
    if (!state.text.SaveLanguageFile(&page, state.currentPath)) return false;
    DropMarks(page, state);
    return true;
}

// Builds the tree from LANG.TRE; an unreadable file leaves it empty.
bool LoadLanguageTree(Dialog& page, LanguagePageState& state) {
    qv::ui::TreeView* tree = page.treeView(kItemTree);
    tree->Clear();
    // A failed read also empties state.items, so the cleared tree and the item list still agree.
    if (!ReadLanguageTree(state.folder + "LANG.TRE", &state.items)) return false;
    uint32_t parent = 0, last = 0;
    int lastDepth = 1;
    bool first = true;
    for (auto& item : state.items) {
        // The first item goes to the root whatever its depth, since there is no earlier node to
        // hang it on.
        if (first || item.Depth == 1) {
            parent = 0;
        } else if (item.Depth > lastDepth) {
            // A deeper item becomes a child of the item just before it, even if the depth grows by
            // more than one.
            parent = last;
        } else {
            // Climbs one parent for each level given up: going from depth 4 to depth 2 takes two
            // steps. At equal depth the loop does not run and the item becomes a sibling. Reaching
            // the root, parent 0, ends the climb.
            for (int up = item.Depth; up < lastDepth && parent; ++up) parent = tree->Get(parent)->parent;
        }
        const int image = item.IsItem() ? kImageItem : kImageGroupClosed;
        // The handle is stored in the item, because SelectedItem, MarkItem and ExpandAll reach the
        // node through it.
        item.Handle = tree->Add(parent, item.Label, 0, image, image);
        if (first) tree->Select(item.Handle);
        first = false;
        last = item.Handle;
        lastDepth = item.Depth;
    }
    return true;
}

// Makes the language of name the current one: its whole text and path.
void LoadLanguage(Dialog& page, LanguagePageState& state, const std::string& name) {
    const LanguageFileName* language = FindLanguage(state, name);
    // A match found in the previous language says nothing about the new text, so the single
    // Replace has no target until the next find.
    state.lastFound = -1;
    if (language && state.text.LoadLanguageFile(language->Path)) {
        state.currentPath = language->Path;
        // An empty treeNote hides the note, which also clears an earlier message about an
        // unreadable language.
        ShowNote(page, state.treeNote);
        return;
    }
    // Nothing is kept that could be saved into another language's file.
    state.currentPath.clear();
    // A failed LoadLanguageFile leaves the earlier text in place, so it has to be emptied here.
    // Clearing the changed flag then keeps AskToSave from asking about a text that has no file.
    state.text.SetText("");
    state.text.SetChanged(false);
    DropMarks(page, state);
    ShowNote(page, language ? "The report language file " + language->Path + " cannot be read."
                            : std::string("No report language is installed."));
}

// Asks whether to save the changes of the current language (buttons: the
// box's MB_ flags); answers the button, IDNO when nothing changed.
int AskToSave(Dialog& page, LanguagePageState& state, unsigned buttons) {
    if (!state.text.changed() || state.currentPath.empty()) return qv::ui::IDNO;
    const int answer = page.MessageBox(kSwitchQuestion, kEditorTitle, buttons | qv::ui::MB_ICONQUESTION);
    if (answer == qv::ui::IDYES) {
        // A save that fails is reported as IDCANCEL, which lets the apply and cancel notifications
        // keep the sheet open with the edits still in memory.
        if (!SaveCurrent(page, state)) return qv::ui::IDCANCEL;
    } else if (answer == qv::ui::IDNO) {
        DropMarks(page, state);
        // Clearing the flag keeps the same changes from being asked about again. The text itself
        // stays edited in memory until the next load.
        state.text.SetChanged(false);
    }
    return answer;
}

void LanguageChanged(Dialog& page, LanguagePageState& state) {
    // The list already shows the new language here, but currentPath and text still belong to the
    // old one. The question must come before LoadLanguage, which replaces both.
    AskToSave(page, state, qv::ui::MB_YESNO);
    EnableRemove(page, state);
    LoadLanguage(page, state, SelectedName(page));
    ShowSelectedItem(page, state);
}

void FillPage(Dialog& page, LanguagePageState& state) {
    state.filled = true;
    state.defaultName = ReadDefaultLanguage(state.iniPath);
    WriteDefaultLanguage(state.iniPath, state.defaultName);
    state.languages = FindLanguageFiles(state.folder);
    // The stored default may name a language that is not in the template folder; the first
    // language found then takes its place, in the ini file too.
    if (!state.languages.empty() && !FindLanguage(state, state.defaultName)) {
        state.defaultName = state.languages.front().Name;
        WriteDefaultLanguage(state.iniPath, state.defaultName);
    }
    // The page opens on the first language, not on the default one.
    FillList(page, state, state.languages.empty() ? "" : state.languages.front().Name);
    EnableRemove(page, state);
    // treeNote has to be set before LoadLanguage runs, because that is where it is shown.
    if (!LoadLanguageTree(page, state)) state.treeNote = "The report item tree " + state.folder + "LANG.TRE cannot be read.";
    LoadLanguage(page, state, SelectedName(page));
    ShowSelectedItem(page, state);
}

// Carries each change in the box into the text in memory and marks the item. Nothing is written to
// disk here.
void ContentChanged(Dialog& page, LanguagePageState& state) {
    if (state.settingContent) return;
    LanguageTreeItem* item = SelectedItem(page, state);
    if (!item || !item->IsItem() || state.currentPath.empty()) return;
    const std::string typed = page.Text(kContentEdit);
    if (const char* refused = RefusedBrace(typed)) {
        page.MessageBox(refused, kEditorTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        // Puts back the last accepted text: if the box held "Up" and a '}' is typed after it, it
        // shows "Up" again. Going through SetContent keeps this from being handled as another
        // change.
        SetContent(page, state, state.shownText);
        page.SetFocus(kContentEdit);
        return;
    }
    // Fails for a tag that has no entry in this language; the item then stays unmarked.
    if (!state.text.SetItemText(item->Tag, typed)) return;
    state.shownText = typed;
    MarkItem(page, *item, true);
}

void SetDefault(Dialog& page, LanguagePageState& state) {
    const std::string name = SelectedName(page);
    if (name.empty()) return;
    // The ini file is written first, so a failed write leaves the list showing the default that is
    // still stored.
    if (!WriteDefaultLanguage(state.iniPath, name)) return;
    state.defaultName = name;
    // Refilled to move the suffix to the new default. The same language stays selected, so its
    // text need not be loaded again.
    FillList(page, state, name);
}

void ExpandAll(Dialog& page, LanguagePageState& state, bool expanded) {
    qv::ui::TreeView* tree = page.treeView(kItemTree);
    for (const auto& item : state.items) {
        // Entries with a text of their own keep their images, which show whether they were
        // changed; the open and closed images are for groups.
        if (item.IsItem()) continue;
        tree->Expand(item.Handle, expanded);
        if (auto* node = tree->Get(item.Handle))
            node->image = node->selectedImage = expanded ? kImageGroupOpen : kImageGroupClosed;
    }
}

// A language name that is a plain file name of the template folder.
bool UsableLanguageName(const std::string& name) {
    // A separator would lead out of the template folder, and a dot would cut the listed name
    // short: "Deutsch.v2" would come back as "Deutsch". The second test refuses names that are
    // empty or made of spaces.
    return name.find_first_of("/\\.:*?\"<>|") == std::string::npos && name.find_first_not_of(' ') != std::string::npos;
}

// --- Add New Report Language ---------------------------------------------

void AddLanguageDlgProc(Dialog& dialog, Dialog& page, const StatePtr& state) {
    dialog.SetCaption("Add New Report Language");
    dialog.Add(1192, ControlKind::Static, "New Language Name:");
    dialog.AddEdit(kNewLanguageName, kLanguageNameRoom);
    dialog.Add(1193, ControlKind::Static, "Base New Report Language on:");
    dialog.Add(kBaseLanguageList, ControlKind::ListBox);
    dialog.AddButton(qv::ui::IDOK, "OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    dialog.onInit = [state](Dialog& self) {
        qv::ui::ItemList* list = self.itemList(kBaseLanguageList);
        for (const auto& language : state->languages) list->Add(language.Name);
        list->Select(list->size() ? 0 : -1);
    };
    dialog.onCommand = [state, &page](Dialog& self, int id, int) {
        if (id == qv::ui::IDCANCEL) {
            self.End(qv::ui::IDCANCEL);
            return;
        }
        if (id != qv::ui::IDOK) return;
        const std::string name = self.Text(kNewLanguageName);
        // An empty name creates nothing but still ends with IDOK, so AddLanguage goes on and
        // handles the language already selected as if it had just been chosen.
        if (name.empty()) {
            self.End(qv::ui::IDOK);
            return;
        }
        // The comparison ignores case, so "English" is refused when "ENGLISH" exists.
        if (FindLanguage(*state, name)) {
            self.SetFocus(kNewLanguageName);
            self.MessageBox("That language name is already in use.", "Duplicate Name", qv::ui::MB_OK);
            return;
        }
        if (!UsableLanguageName(name)) {
            self.SetFocus(kNewLanguageName);
            self.MessageBox("A language name cannot contain any of the characters / \\ . : * ? \" < > |",
                            "Invalid Name", qv::ui::MB_OK);
            return;
        }
        qv::ui::ItemList* bases = self.itemList(kBaseLanguageList);
        const LanguageFileName* base =
            bases->selected() < 0 ? nullptr : FindLanguage(*state, bases->items()[static_cast<size_t>(bases->selected())].text);
        LanguageText copy;
        if (!base || !copy.LoadLanguageFile(base->Path)) {
            self.MessageBox("The report language to copy cannot be read.", kEditorTitle, qv::ui::MB_OK);
            return;
        }
        const std::string path = state->folder + name + ".rpl";
        // The initial copy is written first. If that fails, the second write is skipped, so no
        // language file appears without the copy that Restore reads.
        if (!qv::fs::WriteFileAtomic(OriginalCopyPath(path), copy.text()) || !qv::fs::WriteFileAtomic(path, copy.text())) {
            self.MessageBox("Cannot save file", "Save", qv::ui::MB_OK);
            return;
        }
        // The new language becomes current; changes not saved are dropped.
        state->text.SetChanged(false);
        DropMarks(page, *state);
        // Adding to the vector may move its elements, so base, which points into it, must not be
        // used from here on.
        state->languages.push_back({name, path});
        // Sorting by the lowered names gives the order in which FindLanguageFiles lists the
        // folder, such as Deutsch, ENGLISH, french.
        std::sort(state->languages.begin(), state->languages.end(),
                  [](const LanguageFileName& a, const LanguageFileName& b) { return Lower(a.Name) < Lower(b.Name); });
        FillList(page, *state, name);
        self.End(qv::ui::IDOK);
    };
}

void AddLanguage(Dialog& page, const StatePtr& state) {
    Dialog dialog(kAddLanguageDialog, "");
    AddLanguageDlgProc(dialog, page, state);
    if (dialog.DoModal(&page) != qv::ui::IDOK) return;
    ShowSelectedItem(page, *state);
    // The dialog has already selected the new language in the page's list, so this loads it like a
    // choice made by hand.
    LanguageChanged(page, *state);
}

void RemoveLanguage(Dialog& page, LanguagePageState& state) {
    const std::string name = SelectedName(page);
    const LanguageFileName* language = FindLanguage(state, name);
    // Repeats the conditions of EnableRemove, so the rule does not depend on the state of the
    // button.
    if (!language || SameNoCase(name, kProtectedLanguage) || state.languages.size() < 2) return;
    if (page.MessageBox("Remove selected language ?", kEditorTitle,
                        qv::ui::MB_YESNOCANCEL | qv::ui::MB_ICONQUESTION) != qv::ui::IDYES)
        return;
    // A copy is needed, because language points into the vector and is no longer valid for this
    // entry after the erase below.
    const std::string path = language->Path;
    // A file that is already gone counts as removed. Just the language file is deleted; its
    // initial copy stays in the folder.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        page.MessageBox("Cannot remove the language file " + path + ".", kEditorTitle, qv::ui::MB_OK | qv::ui::MB_ICONERROR);
        return;
    }
    const bool wasCurrent = path == state.currentPath;
    if (wasCurrent) {
        // With no current path AskToSave has nothing to ask, so the text of the removed language
        // cannot be saved back and recreate its file.
        state.currentPath.clear();
        state.text.SetChanged(false);
        DropMarks(page, state);
    }
    // The distance from the start of the vector's data is the index of the entry, which works
    // because language points into this very vector.
    state.languages.erase(state.languages.begin() + (language - state.languages.data()));
    if (SameNoCase(name, state.defaultName)) {
        // front() exists, since at least two languages were required above and one was erased.
        state.defaultName = state.languages.front().Name;
        WriteDefaultLanguage(state.iniPath, state.defaultName);
    }
    FillList(page, state, state.languages.front().Name);
    EnableRemove(page, state);
    // Changes of another language are not dropped without a word.
    AskToSave(page, state, qv::ui::MB_YESNO);
    LoadLanguage(page, state, SelectedName(page));
    ShowSelectedItem(page, state);
}

// --- Restore ---------------------------------------------------------------

void RestoreLanguage(Dialog& page, LanguagePageState& state) {
    Dialog dialog(kRestoreDialog, "Restore");
    dialog.AddRadio(kRestoreItemOnly, "Restore selected item only", true);
    dialog.AddRadio(kRestoreWholeLanguage, "Restore entire report language");
    dialog.AddButton(qv::ui::IDOK, "OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    // Filled in by the OK handler through a reference, which stays valid because DoModal returns
    // before this function ends.
    bool whole = false;
    dialog.onInit = [](Dialog& self) { self.SetCheck(kRestoreItemOnly, 1); };
    dialog.onCommand = [&whole](Dialog& self, int id, int) {
        if (id == qv::ui::IDOK) {
            whole = self.Check(kRestoreWholeLanguage) == 1;
            self.End(qv::ui::IDOK);
        } else if (id == qv::ui::IDCANCEL) {
            self.End(qv::ui::IDCANCEL);
        }
    };
    if (dialog.DoModal(&page) != qv::ui::IDOK || state.currentPath.empty()) return;
    const std::string original = qv::fs::ResolvePath(OriginalCopyPath(state.currentPath));
    LanguageText initial;
    if (!initial.LoadLanguageFile(original)) {
        page.MessageBox("The initial copy " + original + " cannot be read.", "Restore", qv::ui::MB_OK);
        return;
    }
    if (whole) {
        // Restoring the whole language replaces the file at once and then reloads it, so edits not
        // yet saved are lost as well. If the write fails, the text in memory is left alone.
        if (!qv::fs::WriteFileAtomic(state.currentPath, initial.text())) {
            page.MessageBox("Cannot save file", "Save", qv::ui::MB_OK);
            return;
        }
        state.text.LoadLanguageFile(state.currentPath);
        DropMarks(page, state);
    } else {
        LanguageTreeItem* item = SelectedItem(page, state);
        std::string text;
        if (!item || !item->IsItem() || !initial.GetItemText(item->Tag, &text)) return;
        // Restoring one item changes the text in memory alone. The item is marked like a typed
        // change and reaches the file with the next save.
        if (state.text.SetItemText(item->Tag, text)) MarkItem(page, *item, true);
    }
    ShowSelectedItem(page, state);
}

// --- Find/Replace --------------------------------------------------------------

bool Contains(const std::string& text, const std::string& what, bool matchCase) {
    if (matchCase) return text.find(what) != std::string::npos;
    // Both sides are lowered byte by byte, so letters stored in several bytes, as in UTF-8, do not
    // match across case.
    return Lower(text).find(Lower(what)) != std::string::npos;
}

// Every occurrence of what in text replaced by with; the number replaced.
int ReplaceIn(std::string& text, const std::string& what, const std::string& with, bool matchCase) {
    // An empty needle would be found again at the same place without moving on, and the loop below
    // would not end.
    if (what.empty()) return 0;
    // The search runs on lowered copies while the result is cut from the original text. This works
    // because Lower keeps the length, so positions are the same in both.
    const std::string haystack = matchCase ? text : Lower(text);
    const std::string needle = matchCase ? what : Lower(what);
    std::string result;
    int count = 0;
    size_t from = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
        result.append(text, from, at - from);
        result += with;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again: replacing "up" with "Down up" in "Up, up" without matching case gives "Down up,
        // Down up" and a count of 2.
        from = at + needle.size();
        ++count;
    }
    result.append(text, from, std::string::npos);
    text = std::move(result);
    return count;
}

void EnableFindButtons(Dialog& find, bool foundInText) {
    const bool hasText = !find.Text(kFindWhat).empty();
    const bool textMode = find.Check(kSearchInText) == 1;
    find.Enable(kFindNext, hasText);
    find.Enable(kReplaceAll, hasText && textMode);
    find.Enable(kReplaceWith, textMode);
    // Single replacement needs a match in an item's text, so it is disabled until Find Next has
    // succeeded in text mode.
    find.Enable(kReplaceOne, hasText && textMode && foundInText);
}

void FindNext(Dialog& find, Dialog& page, LanguagePageState& state) {
    const std::string what = find.Text(kFindWhat);
    const bool textMode = find.Check(kSearchInText) == 1;
    const bool matchCase = find.Check(kMatchCase) == 1;
    int selected = -1;
    SelectedItem(page, state, &selected);
    const int count = static_cast<int>(state.items.size());
    int found = -1;
    for (int step = 1; step <= count; ++step) {
        // Starts after the selection and wraps around. With five items and item 3 selected it
        // visits 4, 0, 1 and 2; with nothing selected, -1, it visits 0 to 4. An empty tree skips
        // the loop, so the remainder is not taken by zero.
        const int i = (selected + step) % count;
        if (i == selected) break;  // back at the selection, which is not searched
        find.control(kFindProgress)->position = step;
        const LanguageTreeItem& item = state.items[static_cast<size_t>(i)];
        std::string text;
        // In text mode groups cannot match, having no text; in title mode the labels of groups and
        // items are both searched.
        const bool match = textMode ? item.IsItem() && state.text.GetItemText(item.Tag, &text) && Contains(text, what, matchCase)
                                    : Contains(item.Label, what, matchCase);
        if (match) {
            found = i;
            break;
        }
    }
    find.control(kFindProgress)->position = 0;
    if (found < 0) {
        state.lastFound = -1;
        EnableFindButtons(find, false);
        find.MessageBox("String Not Found!", "Find/Replace", qv::ui::MB_OK);
        return;
    }
    state.lastFound = found;
    page.treeView(kItemTree)->Select(state.items[static_cast<size_t>(found)].Handle);
    ShowSelectedItem(page, state);
    page.Changed();
    EnableFindButtons(find, textMode);
}

// Replaces in one item; whether it changed. A replacement holding a brace
// is refused by the caller.
bool ReplaceInItem(Dialog& page, LanguagePageState& state, LanguageTreeItem& item, const std::string& what,
                   const std::string& with, bool matchCase) {
    std::string text;
    if (!item.IsItem() || !state.text.GetItemText(item.Tag, &text)) return false;
    // Without a match the item is neither rewritten nor marked.
    if (ReplaceIn(text, what, with, matchCase) == 0) return false;
    if (!state.text.SetItemText(item.Tag, text)) return false;
    MarkItem(page, item, true);
    return true;
}

void Replace(Dialog& find, Dialog& page, LanguagePageState& state, bool all) {
    const std::string what = find.Text(kFindWhat);
    const std::string with = find.Text(kReplaceWith);
    const bool matchCase = find.Check(kMatchCase) == 1;
    if (what.empty() || state.currentPath.empty()) return;
    // Checked once before any item is touched, so Replace All cannot be refused halfway through.
    if (const char* refused = RefusedBrace(with)) {
        find.SetFocus(kReplaceWith);
        find.MessageBox(refused, kEditorTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return;
    }
    if (!all) {
        // Works on the item found last, whatever is selected now, and replaces each occurrence in
        // its text, not just the first.
        if (state.lastFound < 0 || state.lastFound >= static_cast<int>(state.items.size())) return;
        ReplaceInItem(page, state, state.items[static_cast<size_t>(state.lastFound)], what, with, matchCase);
        ShowSelectedItem(page, state);
        page.Changed();
        return;
    }
    int replaced = 0;
    for (size_t i = 0; i < state.items.size(); ++i) {
        find.control(kFindProgress)->position = static_cast<int>(i + 1);
        // Counts changed items, not occurrences: three matches in one text add one.
        if (ReplaceInItem(page, state, state.items[i], what, with, matchCase)) ++replaced;
    }
    find.control(kFindProgress)->position = 0;
    ShowSelectedItem(page, state);
    page.Changed();
    find.MessageBox(std::to_string(replaced) + " Items replaced", "Replace", qv::ui::MB_OK);
}

void FindReplaceDlgProc(Dialog& find, Dialog& page, const StatePtr& state) {
    find.SetCaption("Find/Replace");
    find.Add(1209, ControlKind::Group, "Find / Replace Text");
    find.AddRadio(kSearchInText, "Search In Text", true);
    find.AddRadio(kSearchInTitle, "Search In Title");
    find.Add(1210, ControlKind::Static, "Find what:");
    find.AddEdit(kFindWhat, kSearchRoom);
    find.Add(1211, ControlKind::Static, "Replace with:");
    find.AddEdit(kReplaceWith, kSearchRoom);
    find.Add(kMatchCase, ControlKind::CheckBox, "Match case");
    find.AddButton(kFindNext, "Find &Next", {}, true);
    find.AddButton(kReplaceOne, "&Replace", {});
    find.AddButton(kReplaceAll, "Replace &All", {});
    find.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    find.Add(kFindProgress, ControlKind::Progress);
    find.onInit = [state](Dialog& self) {
        self.SetCheck(kSearchInText, 1);
        qv::ui::Control* progress = self.control(kFindProgress);
        progress->progressMin = 0;
        // Both the search and Replace All report positions counted from 1 up to the number of
        // items, so the bar is full at the last item.
        progress->progressMax = static_cast<int>(state->items.size());
        EnableFindButtons(self, false);
    };
    find.onCommand = [state, &page](Dialog& self, int id, int) {
        switch (id) {
            case kFindWhat:
            case kSearchInText:
            // A new search text or mode makes the earlier match meaningless for replacing, so
            // Replace waits for the next find.
            case kSearchInTitle: EnableFindButtons(self, false); break;
            case kFindNext: FindNext(self, page, *state); break;
            case kReplaceOne: Replace(self, page, *state, false); break;
            case kReplaceAll: Replace(self, page, *state, true); break;
            case qv::ui::IDCANCEL: self.End(qv::ui::IDCANCEL); break;
            default: break;
        }
    };
}

// The dialog is modal: its finds select the page's tree items and fill the
// "Content:" box behind it, and the sheet waits until it is closed.
void OpenFind(Dialog& page, const StatePtr& state) {
    Dialog find(kFindReplaceDialog, "");
    FindReplaceDlgProc(find, page, state);
    find.DoModal(&page);
}

}  // namespace

void LanguagePageDlgProc(Dialog& page) {
    BuildTemplate(page);
    // The callbacks below each hold a share of the state, which therefore lives as long as the
    // page keeps them.
    auto state = std::make_shared<LanguagePageState>();
    page.onInit = [state](Dialog& self) {
        // The page parameter, if given, is read as a C string with the path of the ini file; null
        // selects the cartridge's own ini file.
        const char* ini = reinterpret_cast<const char*>(self.param());
        state->iniPath = ini ? ini : GetCartridgeIniPath();
        state->folder = GetTemplateFolder();
    };
    page.onCommand = [state](Dialog& self, int id, int code) {
        switch (id) {
            case kLanguageList:
                // Other notifications of the list are ignored, since reacting to them would ask
                // about saving and reload the text without a new choice.
                if (code == qv::ui::LBN_SELCHANGE) LanguageChanged(self, *state);
                break;
            case kContentEdit:
                if (code == qv::ui::EN_CHANGE) ContentChanged(self, *state);
                break;
            case kSaveLanguage:
                if (state->text.changed()) SaveCurrent(self, *state);
                break;
            case kSetDefaultLanguage: SetDefault(self, *state); break;
            case kAddLanguage: AddLanguage(self, state); break;
            case kRemoveLanguage: RemoveLanguage(self, *state); break;
            case kRestoreLanguage: RestoreLanguage(self, *state); break;
            case kCollapseAll: ExpandAll(self, *state, false); break;
            case kExpandAll: ExpandAll(self, *state, true); break;
            case kFindItems: OpenFind(self, state); break;
            default: break;
        }
    };
    page.onNotify = [state](Dialog& self, int id, int code, intptr_t) -> intptr_t {
        switch (code) {
            case qv::ui::TVN_SELCHANGED:
                if (id == kItemTree) ShowSelectedItem(self, *state);
                return 0;
            case qv::ui::PSN_SETACTIVE:
                if (!state->filled) FillPage(self, *state);
                return 0;
            case qv::ui::PSN_APPLY:
                // The page saves through Save; changes not saved yet are
                // not dropped without a question. The sheet's Cancel now
                // closes.
                if (AskToSave(self, *state, qv::ui::MB_YESNO) == qv::ui::IDCANCEL) {
                    self.SetMsgResult(qv::ui::PSNRET_INVALID_NOCHANGEPAGE);
                    return qv::ui::PSNRET_INVALID_NOCHANGEPAGE;
                }
                if (qv::ui::PropertySheet* sheet = self.sheet()) sheet->CancelToClose();
                return 0;
            case qv::ui::PSN_QUERYCANCEL:
                // Returning 1 stops the sheet from closing, after Cancel or after a save that
                // failed. Yes with a successful save, or No, lets it close.
                return AskToSave(self, *state, qv::ui::MB_YESNOCANCEL) == qv::ui::IDCANCEL ? 1 : 0;
            // A reset can no longer be refused, so there is no Cancel button here. If the question
            // was already answered with No, the changed flag is clear and it is not asked twice.
            case qv::ui::PSN_RESET:
                // Cancelled from another page: the question comes here.
                AskToSave(self, *state, qv::ui::MB_YESNO);
                return 0;
            case qv::ui::PSN_HELP: PageHelp(self, kLanguageHelpContext); return 1;
            default: return 0;
        }
    };
    // The handles in the items refer to nodes of the page's tree, so they are dropped together
    // with the page.
    page.onDestroy = [state](Dialog&) { state->items.clear(); };
}

}  // namespace qvm
