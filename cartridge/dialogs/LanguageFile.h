// The report languages of the template folder and the files the language
// editor works on:
//
//   NAME.RPL   one report language: each report item is an entry "<TAG>"
//              whose text stands between the first "{" after the tag and
//              the next "}"; everything outside the braces is kept as it
//              is. The editor holds the whole file as one text.
//   NAME.ORG   the initial copy of a language added by the editor; the
//              restore reads it.
//   LANG.TRE   the item tree, one line per node ended by a line feed: the
//              leading colons give the depth (1 for the top level), the
//              label stands between "{" and "}", and an item's tag is the
//              text from "<" to ">", brackets included. A node without a
//              tag is a group. Lines without a leading colon or without a
//              label are skipped, and so is a last line without a line feed.
//
// The default language is [Language] Report of qvm_alrt.ini ("ENGLISH"
// when missing); language names are file names without their extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ui {
class Dialog;
}

namespace qvm {

// One node of the item tree, in file order.
struct LanguageTreeItem {
    int Depth = 1;
    std::string Label;
    std::string Tag;         // empty for a group
    uint32_t Handle = 0;     // the node in the tree control
    bool Changed = false;    // its text changed since the last load or save
    bool IsItem() const { return !Tag.empty(); }
};

// The nodes of a LANG.TRE text.
std::vector<LanguageTreeItem> ParseLanguageTree(const std::string& text);
// Reads LANG.TRE; false (and no nodes) when it cannot be read.
bool ReadLanguageTree(const std::string& path, std::vector<LanguageTreeItem>* items);

// The whole text of the language being edited.
class LanguageText {
public:
    // Reads the whole file and clears the changed flag; false (the text
    // left as it was) when the file cannot be read.
    bool LoadLanguageFile(const std::string& path);
    // Writes the text to path through a temporary file and a rename, and
    // clears the changed flag. When it cannot be written, shows "Cannot save
    // file" (box "Save") on window, when one is given, and answers false.
    bool SaveLanguageFile(qv::ui::Dialog* window, const std::string& path);
    // The text of the entry of tag: between the first "{" after the tag's
    // first occurrence and the next "}". False when the tag is missing or
    // has no braced text of its own after it (another tag comes first).
    bool GetItemText(const std::string& tag, std::string* out) const;
    // Replaces the entry's text (every copy of the whole entry, from the tag
    // to its "}") and sets the changed flag. False, with nothing changed,
    // when the entry is missing or the new text holds a "}", which would
    // end the entry early.
    bool SetItemText(const std::string& tag, const std::string& text);

    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    bool changed() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

private:
    // The entry of tag: its offset and length, from the tag to its "}".
    bool FindEntry(const std::string& tag, size_t* start, size_t* length) const;
    std::string text_;
    bool changed_ = false;
};

// One language of the template folder.
struct LanguageFileName {
    std::string Name;  // the file name up to its first "."
    std::string Path;  // the file's path
};
// The "*.RPL" files of folder (extension in any case), sorted by name
// without regard to case.
std::vector<LanguageFileName> FindLanguageFiles(const std::string& folder);
// The initial copy of a language file: its extension ".RPL" (any case)
// replaced by ".ORG" in the same case; a path without that extension gets
// ".ORG" added.
std::string OriginalCopyPath(const std::string& languagePath);

// The default language name: [Language] Report of the INI file, "ENGLISH"
// when missing or empty.
std::string ReadDefaultLanguage(const std::string& iniPath);
bool WriteDefaultLanguage(const std::string& iniPath, const std::string& name);

}  // namespace qvm
