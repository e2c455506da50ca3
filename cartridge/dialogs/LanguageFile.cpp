/*
 * Reads, edits and saves report language files, parses the item tree and lists the languages of a
 * folder. A language is held as one string, and each read or replacement searches it again for its
 * entry, so no offset has to survive an edit. Replacing an entry sets the changed flag; a
 * successful load or save clears it. The other functions keep no state between calls.
 */
#include "cartridge/dialogs/LanguageFile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/ui/Dialog.h"

namespace qvm {

namespace {

constexpr const char* kLanguageSection = "Language";
constexpr const char* kReportKey = "Report";
constexpr const char* kFallbackLanguage = "ENGLISH";

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    // The length is tested first, so the pointer to the tail cannot fall before the start of a
    // short text.
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

std::vector<LanguageTreeItem> ParseLanguageTree(const std::string& text) {
    std::vector<LanguageTreeItem> items;
    size_t pos = 0;
    for (;;) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // a last line without a line feed is not read
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The position of the first other character is the number of colons: "::{Title}<T1>" gives
        // depth 2, label "Title" and tag "<T1>". An empty line or one of colons alone gives npos.
        const size_t depth = line.find_first_not_of(':');
        if (depth == 0 || depth == std::string::npos) continue;
        const size_t open = line.find('{');
        // A missing "{" is passed on as npos, so the one test below covers both braces. The tag's
        // brackets are handled in the same way.
        const size_t close = open == std::string::npos ? open : line.find('}', open + 1);
        if (close == std::string::npos) continue;
        LanguageTreeItem item;
        item.Depth = static_cast<int>(depth);
        item.Label = line.substr(open + 1, close - open - 1);
        const size_t lt = line.find('<');
        const size_t gt = lt == std::string::npos ? lt : line.find('>', lt + 1);
        if (gt != std::string::npos) item.Tag = line.substr(lt, gt - lt + 1);
        items.push_back(std::move(item));
    }
    return items;
}

bool ReadLanguageTree(const std::string& path, std::vector<LanguageTreeItem>* items) {
    // Cleared before the read, so a failure leaves no nodes of an earlier tree.
    items->clear();
    std::string text;
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(path), &text)) return false;
    *items = ParseLanguageTree(text);
    return true;
}

bool LanguageText::LoadLanguageFile(const std::string& path) {
    // Read into a local string first; a failed read leaves both the text and the changed flag as
    // they were.
    std::string text;
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(path), &text)) return false;
    text_ = std::move(text);
    changed_ = false;
    return true;
}

bool LanguageText::SaveLanguageFile(qv::ui::Dialog* window, const std::string& path) {
    // On failure the changed flag stays set, so the edits still count as unsaved.
    if (!qv::fs::WriteFileAtomic(qv::fs::ResolvePath(path), text_)) {
        if (window) window->MessageBox("Cannot save file", "Save", qv::ui::MB_OK);
        return false;
    }
    changed_ = false;
    return true;
}

// In "<A> {x} <B> {y}" the entry of "<A>" starts at 0 and has length 7. The outputs are written
// only on success.
bool LanguageText::FindEntry(const std::string& tag, size_t* start, size_t* length) const {
    // An empty tag would match at offset 0.
    if (tag.empty()) return false;
    const size_t at = text_.find(tag);
    if (at == std::string::npos) return false;
    const size_t close = text_.find('}', at + tag.size());
    if (close == std::string::npos) return false;
    const size_t open = text_.find('{', at + tag.size());
    if (open == std::string::npos || open > close) return false;
    // The braces of another entry are not this one's.
    const size_t nextTag = text_.find('<', at + tag.size());
    // With no further tag the position is npos, the largest value, and the test passes. A "<"
    // inside the braces lies after the "{" and is allowed.
    if (nextTag < open) return false;
    *start = at;
    *length = close + 1 - at;
    return true;
}

bool LanguageText::GetItemText(const std::string& tag, std::string* out) const {
    size_t start = 0, length = 0;
    if (!FindEntry(tag, &start, &length)) return false;
    // FindEntry has made sure that this brace exists. The entry's last character is its "}", so
    // for "<A> {x}" the text is the one character at offset 5.
    const size_t open = text_.find('{', start + tag.size());
    *out = text_.substr(open + 1, start + length - 1 - (open + 1));
    return true;
}

bool LanguageText::SetItemText(const std::string& tag, const std::string& text) {
    if (text.find('}') != std::string::npos) return false;
    size_t start = 0, length = 0;
    if (!FindEntry(tag, &start, &length)) return false;
    const std::string oldEntry = text_.substr(start, length);
    const size_t open = oldEntry.find('{', tag.size());
    // Everything from the tag to the "{" is kept, so the spacing between them does not change.
    const std::string newEntry = oldEntry.substr(0, open + 1) + text + "}";
    if (oldEntry != newEntry) {
        std::string result;
        result.reserve(text_.size() + newEntry.size());
        size_t from = 0;
        // Replaces exact copies only; an entry with the same tag but other text stays. Each search
        // starts behind the copy just replaced, so the new text is never searched.
        for (size_t at = text_.find(oldEntry); at != std::string::npos; at = text_.find(oldEntry, from)) {
            result.append(text_, from, at - from);
            result += newEntry;
            from = at + oldEntry.size();
        }
        result.append(text_, from, std::string::npos);
        text_ = std::move(result);
    }
    // Set even when the new text equals the old one.
    changed_ = true;
    return true;
}

std::vector<LanguageFileName> FindLanguageFiles(const std::string& folder) {
    std::vector<LanguageFileName> found;
    const std::string dir = qv::fs::ResolvePath(folder);
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened gives an empty list, the same as one without languages.
    if (!d) return found;
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (!EndsWithNoCase(name, ".rpl")) continue;
        struct stat st {};
        // A folder whose name ends in ".RPL" is skipped; a link counts as the file it leads to.
        if (::stat((base + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // "A.B.RPL" is listed as "A", and a file named just ".RPL" has no name left and is
        // skipped.
        const std::string language = name.substr(0, name.find('.'));
        if (language.empty()) continue;
        found.push_back({language, base + name});
    }
    ::closedir(d);
    // Names that differ only in case are ordered by path, so the result does not depend on the
    // order in which the folder is read.
    std::sort(found.begin(), found.end(), [](const LanguageFileName& a, const LanguageFileName& b) {
        const int c = ::strcasecmp(a.Name.c_str(), b.Name.c_str());
        return c != 0 ? c < 0 : a.Path < b.Path;
    });
    return found;
}

std::string OriginalCopyPath(const std::string& languagePath) {
    if (!EndsWithNoCase(languagePath, ".rpl")) return languagePath + ".ORG";
    const std::string stem = languagePath.substr(0, languagePath.size() - 4);
    // The last letter alone decides the case: "German.rpl" becomes "German.org" and "GERMAN.RPL"
    // becomes "GERMAN.ORG".
    const bool lower = languagePath.back() == 'l';
    return stem + (lower ? ".org" : ".ORG");
}

std::string ReadDefaultLanguage(const std::string& iniPath) {
    const std::string name = qv::ini::Read(iniPath, kLanguageSection, kReportKey).value_or("");
    return name.empty() ? kFallbackLanguage : name;
}

bool WriteDefaultLanguage(const std::string& iniPath, const std::string& name) {
    return qv::ini::Write(iniPath, kLanguageSection, kReportKey, name.c_str());
}

}  // namespace qvm
