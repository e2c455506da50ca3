// qvConfig: the engine's own configuration file. A text file of [sections]
// and "key = value" lines, loaded whole into memory, read and changed through
// typed getters and setters, and written back so that the comments, blank
// lines and order of the existing file survive.
//
// Sections and keys compare without regard to ASCII case and are kept in
// case-insensitive order; a name keeps the letter case it was first inserted
// with, values keep theirs.
//
// Section arguments: the empty text names the current section (except for
// RemoveKey and RemoveSection, where it names a section called ""). Text
// arguments are never null unless a declaration says so.
//
// Every operation that reads or changes the sections holds the process-wide
// ConfigFileLock (re-entrant), so loads and saves of different files never
// overlap within the process. The scalar fields and the open stream are not
// protected: one object is used by one thread at a time.
//
// Saving (Save, Close(1)) rewrites the file through a temporary file in the
// same folder that is renamed over it: a failure at any step leaves the old
// file as it was, answers 0 and keeps the object changed. Lines are written
// with CR LF; LF and CR LF are read. The last line of a saved file is the
// stamp "# Edited by Quorvane: <Month> <dd>, <yyyy> - <hh>:<mm>:<ss>" in
// local time; older stamp lines are dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Orders texts as a case-insensitive comparison does (ASCII letters folded to
// lower case, bytes compared unsigned).
struct qvConfigNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class qvConfig {
public:
    enum Mode {
        kRead = 0,       // "r": read only; a save fails
        kWrite = 1,      // "w": an existing file is emptied when it is opened
        kReadWrite = 2,  // "r+", or "w+" when the file is missing (it is created)
    };

    using Keys = std::map<std::string, std::string, qvConfigNameLess>;
    using Sections = std::map<std::string, Keys, qvConfigNameLess>;

    // One empty section "defaults", which is current; mode 0, no path.
    qvConfig();
    // Closes the file without saving: a changed object loses its changes.
    virtual ~qvConfig();
    qvConfig(const qvConfig&) = delete;
    qvConfig& operator=(const qvConfig&) = delete;

    // Opens the file (up to three attempts one second apart while the error
    // may pass; at once when the path does not exist). On success keeps path
    // and mode and returns the stream, which stays open until Close; else
    // null. The contents are not touched. A stream opened before is closed.
    FILE* OpenFile(const char* path, int mode);
    // OpenFile, then replaces the contents with the file's and closes it.
    // 1 on success; 0 when the file cannot be opened (contents kept).
    int Load(const char* path, int mode = kRead);
    // Closes the stream if open; with saveFlag set and the object changed,
    // saves. 1 when nothing had to be saved or the save succeeded, 0 when the
    // save failed (the object then stays changed).
    int Close(int saveFlag);
    // Writes the file back when the object is changed. 1 when there was
    // nothing to do or the write succeeded; 0 on failure (mode 0, the file
    // is not writable, the temporary file cannot be made or renamed): the old
    // file is untouched and the object stays changed. With clearFlag set and
    // a result of 1, Clear follows. Afterwards the current section is the
    // last one the write made current; callers that rely on it select again.
    int Save(int clearFlag);
    // Removes all sections; entry count and changed flag 0, default section
    // "defaults", current section "".
    void Clear();

    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    void SetFileName(const char* path) { path_ = path ? path : ""; }
    const char* GetFileName() const { return path_.c_str(); }

    const std::string& GetCurrentSection() const { return currentSection_; }
    // Makes the section current when it exists, or when createFlag is set
    // (it is then created empty and counted in the entry count): 1. A missing
    // section without createFlag: 0, the current section stays. Does not mark
    // the object changed.
    int SelectSection(std::string_view name, int createFlag);
    const std::string& GetDefaultSection() const { return defaultSection_; }
    // Clear and Load set it back to "defaults".
    void SetDefaultSection(std::string_view name) { defaultSection_ = name; }

    // Remove a key, or a section with its keys, when present. Both mark the
    // object changed in every case.
    void RemoveKey(std::string_view section, std::string_view key);
    void RemoveSection(std::string_view section);

    // 0 for "false" or "0", 1 for "true" or "1" (any case); otherwise, and
    // when the key is missing, defaultValue.
    int GetBool(std::string_view key, int defaultValue, std::string_view section = {});
    // A copy of the value, or of defaultValue when the key is missing.
    std::string GetString(std::string_view key, const std::string& defaultValue, std::string_view section = {});
    // A pointer to the value, valid until the next call of this overload on
    // this object; or defaultValue itself (which may be null) when missing.
    const char* GetString(const char* key, const char* defaultValue, const char* section = "");
    // The leading decimal number of the value (0 when there is none), or
    // defaultValue when the key is missing. Read in the C locale.
    double GetDouble(std::string_view key, double defaultValue, std::string_view section = {});
    // The leading decimal integer of the value (0 when there is none, clamped
    // to the int range), or defaultValue when the key is missing.
    int GetInt(std::string_view key, int defaultValue, std::string_view section = {});

    // Store a value under the key, replacing an old one and creating the
    // section when missing; every call counts in the entry count and marks
    // the object changed. Result 1.
    int SetString(std::string_view key, std::string_view value, std::string_view section = {});
    // "True" or "False".
    int SetBool(std::string_view key, int flag, std::string_view section = {});
    // Six decimals, as "%f" in the C locale.
    int SetDouble(std::string_view key, double value, std::string_view section = {});
    // Decimal, as "%d".
    int SetInt(std::string_view key, int value, std::string_view section = {});

    void SetDirty(int flag) { dirty_ = flag; }
    int IsDirty() const { return dirty_; }
    // Sections created and values stored since the last Clear or Load.
    int GetEntryCount() const { return entryCount_; }

    // The contents, for reading (hold ConfigFileLock while iterating when
    // other threads may change objects).
    const Sections& sections() const { return sections_; }

    // The time written in the stamp line: seconds since 1970, or 0 for the
    // clock (the default). Kept by the current engine; lets output be
    // reproduced.
    static void SetStampTime(int64_t seconds);
    // The stamp line for a time, without its line end.
    static std::string StampLine(int64_t seconds);

    // Replaces the rename call of a save (null restores rename(2)); for tests
    // that need a rename to fail.
    using RenameFn = int (*)(const char* from, const char* to);
    static void SetRenameForTesting(RenameFn fn);

protected:
    // The value of key in section ("" = current section), or null. Under the
    // lock; the pointer is valid until the section or key changes.
    const std::string* FindValue(std::string_view section, std::string_view key);
    // Stores the value (section "" = current section), creating the section.
    void StoreValue(std::string_view section, std::string_view key, std::string_view value);

private:
    void CloseStream();
    // The read pass of Load: parses text into the (cleared) contents.
    void ReadBack(const std::string& text);
    // The write pass of Save: the new file text made from the old file's
    // text and a working copy of the contents.
    std::string WriteBack(const std::string& oldText);
    std::string_view Resolve(std::string_view section) const;

    int mode_ = kRead;
    int entryCount_ = 0;
    int dirty_ = 0;
    FILE* file_ = nullptr;
    std::string lastValue_;
    std::string path_;
    std::string defaultSection_;
    std::string currentSection_;
    Sections sections_;
};

ZAN_NAMESPACE_END
