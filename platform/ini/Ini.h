// Private-profile (INI) files with the semantics the system was written for:
//  - section and key names compare without regard to ASCII case;
//  - the first occurrence of a section or key wins;
//  - a value is trimmed of blanks and of one enclosing pair of double quotes;
//  - lines end with CR LF when written; LF and CR LF are read;
//  - writing a key creates the file and the section as needed and keeps every
//    other line as it stands; a null value deletes the key, a null key the
//    whole section;
//  - a file is rewritten whole through a temporary file and a rename, under an
//    exclusive lock on its folder so concurrent writers (threads or processes)
//    never lose each other's changes;
//  - reads parse a file once and keep it (names hashed) while its device,
//    inode, size and modification time stay as they were, so that reading a
//    file key by key costs time linear in its size (see ReadKept in
//    IniDocument.h); this process's writes drop what was kept at once.
// File names may use '\' or '/' and may differ in case from the file on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::ini {

// The value of key in section, or nullopt when the file, section or key is
// missing.
std::optional<std::string> Read(const std::string& file, const std::string& section, const std::string& key);

// Section names in file order (first occurrence of each).
std::vector<std::string> Sections(const std::string& file);

// Key names of a section in file order (first occurrence of each).
std::vector<std::string> Keys(const std::string& file, const std::string& section);

// The "key=value" lines of a section, values as stored (untrimmed of quotes).
std::vector<std::string> SectionLines(const std::string& file, const std::string& section);

// Writes (value non-null) or deletes (value null) one key. Returns false when
// the file cannot be written; the old file is then unchanged.
bool Write(const std::string& file, const std::string& section, const std::string& key, const char* value);

// One key to write (a value) or delete (nullopt).
struct Change {
    std::string section;
    std::string key;
    std::optional<std::string> value;
};

// Applies the changes in order as Write would, in one rewrite of the file
// (all or none of them). Returns false when the file cannot be written; the
// old file is then unchanged.
bool WriteMany(const std::string& file, const std::vector<Change>& changes);

// Deletes a whole section. Returns false when the file cannot be written.
bool DeleteSection(const std::string& file, const std::string& section);

// Replaces the body of a section with the given "key=value" lines (the
// section is created when missing).
bool WriteSection(const std::string& file, const std::string& section, const std::vector<std::string>& lines);

// The integer reading of a value: optional blanks, an optional sign, then
// decimal digits (or "0x" and hexadecimal digits); what follows is ignored and
// a text with no digits reads as 0. A value beyond the range of long reads as
// its nearer limit.
long ParseInt(const std::string& text);

}  // namespace qv::ini

// The Windows-shaped calls, with the same meaning (ANSI forms).
//
// GetPrivateProfileString copies at most size-1 characters and terminates.
// With a null section it lists section names, with a null key the section's
// key names, each NUL-terminated with one more NUL at the end. Returns the
// number of characters copied, not counting the terminating NUL.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file);
// The integer value of a key; defaultValue when it is missing or empty.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Non-zero on success. A null key deletes the section, a null value the key.
int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
// The section's "key=value" lines, each NUL-terminated, one more NUL at the end.
uint32_t GetPrivateProfileSection(const char* section, char* out, uint32_t size, const char* file);
// Replaces a section by a list of NUL-terminated "key=value" lines ending with
// an empty one. Non-zero on success.
int WritePrivateProfileSection(const char* section, const char* lines, const char* file);
