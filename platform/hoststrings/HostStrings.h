// The host's texts by id. Where the system loads texts from the host's
// resource module (a string table and "TEXT" resources), the host names a
// string file instead; its format is described in docs/host-strings.md and at
// the top of host/strings/en.txt:
//
//   # comment                a line starting with '#'
//   5614=Unknown             string ID: the text runs to the line end
//   [text 5613]              text resource ID (or a name): the lines up to
//   Afghanistan,AF           "[end]" form its text, each line followed by
//   [end]                    CR LF
//
// Escapes in texts: \\ \n \r \t \0 and \xHH; a backslash before any other
// character stands for itself. Texts are bytes (UTF-8 passes through).
// Lines end with LF or CR LF. Blank lines are ignored outside text resources.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::hoststrings {

// The text every lookup of a missing string answers.
inline constexpr const char* kNotFound = "String Not Found!";

class HostStrings {
public:
    // Reads a string file. Returns false when the file cannot be read (the
    // table is then empty). Lines that cannot be understood are skipped and
    // listed in problems(); the rest of the file still loads.
    bool Load(const std::string& path);
    // Parses the bytes of a string file (as Load does after reading it).
    void Parse(std::string_view bytes);

    // The string of an id, or null when the file has none. An empty string
    // counts as missing, as in a string table.
    const std::string* Find(uint32_t id) const;
    // The text resource of an id or a name, or null.
    const std::string* FindText(uint32_t id) const;
    const std::string* FindText(std::string_view name) const;

    size_t StringCount() const { return strings_.size(); }
    size_t TextCount() const { return texts_.size(); }
    // "line N: why" for every line that was skipped.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::map<uint32_t, std::string> strings_;
    std::map<std::string, std::string, std::less<>> texts_;  // names upper-cased
    std::vector<std::string> problems_;
};

// Copies the string of id into buffer as the system's string loader does: at
// most size-1 bytes, NUL-terminated. Returns the number of bytes copied, 0
// when the id has no string (the buffer then holds an empty text).
int LoadString(const HostStrings& strings, uint32_t id, char* buffer, int size);

// A string file that is read again when it changes on disk, so texts added by
// the host after the first read are found by the next lookup.
class HostStringFile {
public:
    HostStringFile() = default;
    explicit HostStringFile(std::string path) : path_(std::move(path)) {}

    // Names the file; the next Strings() reads it.
    void SetPath(std::string path);
    // Makes the next Strings() read the file again.
    void Invalidate() { loaded_ = false; }
    const std::string& path() const { return path_; }

    // The file's table, read on first use. A file that cannot be read gives
    // an empty table.
    const HostStrings& Strings();
    // Reads the file again when its size or modification time changed since
    // the last read. Returns true when it was read again.
    bool Refresh();

private:
    void Read();

    std::string path_;
    HostStrings strings_;
    bool loaded_ = false;
    int64_t size_ = -1;
    struct timespec modified_ = {};
};

// True when the printf conversions of format are exactly those of expected
// (for example "%s", "%c%c%s" or "%lu%lu"): the same conversions in the same
// order, flags, widths and precisions aside; "%%" is no conversion. A
// caller formatting a host text with its own arguments checks the text with
// this first, so a wrong string file cannot make it read missing arguments.
bool FormatMatches(std::string_view format, std::string_view expected);

}  // namespace qv::hoststrings
