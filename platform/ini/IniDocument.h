// A whole private-profile (INI) file held in memory: read once, looked up
// many times, changed, and written back in one piece. Lookups follow the same
// rules as the file functions of Ini.h (section and key names without regard
// to ASCII case, the first occurrence wins, values trimmed of blanks and of
// one enclosing pair of double quotes); every line the document does not
// change is written back as it was read.
//
// A reader that takes many keys of one file loads a Document once instead of
// calling GetPrivateProfileString per key (which reads and scans the file on
// every call). A writer that must change several sections at once builds them
// in a Document and saves it with Update, so other processes see the old file
// or the new one, never a half-written mix.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::ini {

class Document {
public:
    Document() = default;
    // Lines point into the document's own storage.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads the file named by path (used as given: resolve it first when its
    // case may differ). False when it cannot be read; the document is then
    // empty, as a missing INI file reads.
    bool Load(const std::string& path);
    // Replaces the content by the lines of bytes (LF or CR LF line ends).
    void Parse(std::string_view bytes);
    // The file's bytes: every line followed by CR LF.
    std::string Serialize() const;
    bool empty() const { return lines_.empty(); }

    // The value of key in section; nullopt when either is missing. The view
    // lives until the next change of the document.
    std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Section names in file order (first occurrence of each).
    std::vector<std::string> SectionNames() const;
    // Key names of the section in file order (first occurrence of each).
    std::vector<std::string> KeyNames(std::string_view section) const;
    // Every key line of the section in file order, duplicates included, as
    // (name, value) pairs.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
    // The "key=value" lines of the section, trimmed of blanks.
    std::vector<std::string> SectionLines(std::string_view section) const;

    // Sets key to value, creating the section (at the end of the document) or
    // the key (after the section's last non-blank line) when missing. False
    // when the key already held exactly that line.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first line of key; false when there was none.
    bool Erase(std::string_view section, std::string_view key);
    // Removes the first section of that name with all its lines; false when
    // there was none.
    bool EraseSection(std::string_view section);
    // Replaces the body of the section (created when missing) by the lines,
    // each "key=value" (or any text), keeping the blank lines that end it.
    void ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

private:
    struct Line {
        enum Kind : uint8_t { kOther, kSection, kKey };
        Kind kind = kOther;
        uint32_t nameBegin = 0, nameLength = 0;    // section or key name
        uint32_t valueBegin = 0, valueLength = 0;  // key value, trimmed and unquoted
        uint32_t nameHash = 0;                     // of the name without regard to case
        const char* data = nullptr;                // the line's text, without its line end
        uint32_t length = 0;
        std::string_view text() const { return std::string_view(data, length); }
        std::string_view name() const { return text().substr(nameBegin, nameLength); }
        std::string_view value() const { return text().substr(valueBegin, valueLength); }
    };
    struct Span {
        size_t header;      // index of the section's header line
        size_t end;         // one past its last line
        uint32_t hash;      // of the section's name
        uint32_t keyBegin;  // the section's entries in keys_
        uint32_t keyEnd;
    };
    struct KeyEntry {
        uint32_t hash;
        uint32_t line;
    };
    // A hash of a name that ignores ASCII case: names that differ only in
    // case hash alike, so lookups compare hashes before names.
    static uint32_t NameHash(std::string_view name);
    // Classifies a text that lives as long as the document (the loaded
    // bytes, or a text kept in owned_).
    static Line Classify(const char* data, size_t length);
    // A line of a new text, which the document keeps.
    Line Own(std::string text);
    static constexpr size_t npos = static_cast<size_t>(-1);

    const Span* FindSection(std::string_view section) const;
    size_t FindKey(const Span& span, std::string_view key) const;
    size_t InsertPoint(const Span& span) const;
    void BuildIndex() const;
    void Changed() {
        indexed_ = false;
        lastSpan_ = nullptr;
    }

    std::string bytes_;                // the file as loaded; lines point into it
    std::deque<std::string> owned_;    // texts of lines set since (a deque never moves them)
    std::vector<Line> lines_;
    // Index of the first occurrence of each section, and the hashes of its
    // keys in line order, rebuilt after changes that move lines.
    mutable std::vector<Span> sections_;
    mutable std::vector<KeyEntry> keys_;
    mutable bool indexed_ = false;
    // Readers take many keys of one section in a row.
    mutable const Span* lastSpan_ = nullptr;
};

// The exclusive lock every INI writer of a folder holds while it rewrites a
// file there: threads of this process through a mutex, other processes
// through an flock on the folder. A caller that changes a folder's INI files
// by other means (deleting them) takes it too. path names a file in the
// folder.
class FolderLock {
public:
    explicit FolderLock(const std::string& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Loads the file (a missing file reads as empty), lets change edit the
// document, and when change answers true writes it back through a temporary
// file and a rename, with the given mode for a new file. The whole
// read-change-write runs under the same exclusive lock as the file functions
// of Ini.h (threads of this process and other processes alike). False when the
// file could not be written; the old file is then unchanged.
bool Update(const std::string& file, const std::function<bool(Document&)>& change, int mode = 0644);

// Loads the document of a file named as the system names it ('\' or '/',
// any case). False when there is no such file.
bool LoadFile(const std::string& file, Document* doc);

}  // namespace qv::ini
