/*
 * Reads a text file of numbered strings and named text blocks into two maps and answers lookups
 * from them. A malformed or repeated entry is noted in a list of problems and skipped, so one bad
 * line does not cost the rest of the file. HostStringFile puts a path in front of this: it reads
 * on first use and reads again when Refresh sees another size or modification time. The last part
 * reduces printf formats to the arguments they take, so that a format can be compared with the one
 * a caller expects.
 */
#include "platform/hoststrings/HostStrings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"

namespace qv::hoststrings {
namespace {

using qv::text::HexValue;

// The text with its escapes replaced.
std::string Unescape(std::string_view text) {
    std::string out;
    // Every escape is longer than what it stands for, so the result never outgrows the input.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        switch (next) {
            case '\\': out += '\\'; ++i; break;
            case 'n': out += '\n'; ++i; break;
            case 'r': out += '\r'; ++i; break;
            case 't': out += '\t'; ++i; break;
            // Puts a real NUL inside the string: size() counts it, but a reader of C strings stops
            // there.
            case '0': out += '\0'; ++i; break;
            case 'x': {
                // -1 also stands for a digit past the end of the text. "\x41" gives 4 * 16 + 1 =
                // 65, 'A', and the index then skips the x and both digits.
                int high = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
                int low = i + 3 < text.size() ? HexValue(text[i + 3]) : -1;
                if (high >= 0 && low >= 0) {
                    out += static_cast<char>(high * 16 + low);
                    i += 3;
                } else {
                    out += c;  // not an escape: the backslash stands for itself
                }
                break;
            }
            // An unknown escape keeps its backslash; the next character is handled by the next
            // round, so "\q" stays "\q".
            default: out += c; break;
        }
    }
    return out;
}

// A decimal id of 0 to 65535, or -1.
long ParseId(std::string_view text) {
    // Five digits give at most 99999, so the sum below cannot overflow. Leading zeros count:
    // "005613" is no id.
    if (text.empty() || text.size() > 5) return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 0xFFFF ? value : -1;
}

// Text resource names: a decimal id is kept as its number's text, so that
// "[text 05613]" and FindText(5613) meet.
std::string TextKey(std::string_view name) {
    // "05613" becomes 5613 and then "5613". Other names are upper-cased, which makes their lookup
    // ignore ASCII case.
    long id = ParseId(name);
    return id >= 0 ? std::to_string(id) : text::AsciiUpper(std::string(name));
}

}  // namespace

bool HostStrings::Load(const std::string& path) {
    // Cleared before reading, so a failed load leaves no entries of an earlier file behind.
    strings_.clear();
    texts_.clear();
    problems_.clear();
    std::string bytes;
    if (!fs::ReadFile(fs::ResolvePath(path), &bytes)) return false;
    Parse(bytes);
    return true;
}

void HostStrings::Parse(std::string_view bytes) {
    size_t pos = 0;
    int lineNumber = 0;
    // While set, lines belong to the block named by textKey; textStart keeps its opening line for
    // the problem messages.
    bool inText = false;
    int textStart = 0;
    std::string textKey, textBody;
    auto problem = [this](int line, const std::string& why) {
        problems_.push_back("line " + std::to_string(line) + ": " + why);
    };
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // A last line without a line feed still counts; pos then passes the end and stops the
        // loop.
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        ++lineNumber;

        // Inside a block only "[end]" has a meaning: blank lines and lines starting with '#' are
        // part of the text.
        if (inText) {
            if (text::Trim(line) == "[end]") {
                if (texts_.count(textKey))
                    problem(textStart, "text " + textKey + " appears twice; the first is kept");
                else
                    texts_.emplace(textKey, std::move(textBody));
                inText = false;
                textBody.clear();
            } else {
                // The line goes in untrimmed, so indentation is kept, and each line ends in CR LF
                // whatever the file uses.
                textBody += Unescape(line);
                textBody += "\r\n";
            }
            continue;
        }
        std::string_view trimmed = text::Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            constexpr std::string_view kOpen = "[text ";
            // The opening has 6 characters, so at least 8 leave room for a name and the ']'. In
            // "[text ab]", 9 - 6 - 1 = 2 characters are the name.
            if (trimmed.size() > kOpen.size() + 1 && trimmed.substr(0, kOpen.size()) == kOpen &&
                trimmed.back() == ']') {
                std::string_view name = text::Trim(trimmed.substr(kOpen.size(), trimmed.size() - kOpen.size() - 1));
                if (!name.empty()) {
                    inText = true;
                    textStart = lineNumber;
                    textKey = TextKey(name);
                    continue;
                }
            }
            problem(lineNumber, "expected \"[text ID]\"");
            continue;
        }
        // Splits the untrimmed line at its first '=', so "12= a=b" gives string 12 the text " a=b"
        // with its leading blank.
        size_t equals = line.find('=');
        long id = equals == std::string_view::npos ? -1 : ParseId(text::Trim(line.substr(0, equals)));
        if (id < 0) {
            problem(lineNumber, "expected ID=TEXT with an ID of 0 to 65535");
            continue;
        }
        if (strings_.count(static_cast<uint32_t>(id))) {
            problem(lineNumber, "string " + std::to_string(id) + " appears twice; the first is kept");
            continue;
        }
        strings_.emplace(static_cast<uint32_t>(id), Unescape(line.substr(equals + 1)));
    }
    if (inText) {
        problem(textStart, "text " + textKey + " has no [end]; it is kept up to the end of the file");
        texts_.emplace(textKey, std::move(textBody));
    }
}

const std::string* HostStrings::Find(uint32_t id) const {
    auto it = strings_.find(id);
    // An empty string counts as missing here, whereas FindText returns an empty block as found.
    // The pointer refers into the map and must not be kept across a Load.
    return it == strings_.end() || it->second.empty() ? nullptr : &it->second;
}

const std::string* HostStrings::FindText(uint32_t id) const {
    return FindText(std::to_string(id));
}

const std::string* HostStrings::FindText(std::string_view name) const {
    auto it = texts_.find(TextKey(name));
    return it == texts_.end() ? nullptr : &it->second;
}

int LoadString(const HostStrings& strings, uint32_t id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Terminated before the lookup, so a missing string leaves an empty text in the buffer.
    buffer[0] = '\0';
    const std::string* text = strings.Find(id);
    if (!text) return 0;
    // One byte is kept for the terminator: with size 5, "Hello" is cut to "Hell" and 4 is
    // returned.
    size_t count = std::min(text->size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text->data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

void HostStringFile::SetPath(std::string path) {
    // The same path keeps what has been read; another one is read only at the next Strings or
    // Refresh.
    if (path == path_) return;
    path_ = std::move(path);
    loaded_ = false;
}

const HostStrings& HostStringFile::Strings() {
    if (!loaded_) Read();
    return strings_;
}

bool HostStringFile::Refresh() {
    if (!loaded_) {
        Read();
        return true;
    }
    struct stat st;
    // -1 stands for a file that cannot be examined, so its appearing or vanishing also shows as a
    // change.
    int64_t size = -1;
    struct timespec modified = {};
    if (!path_.empty() && ::stat(fs::ResolvePath(path_).c_str(), &st) == 0) {
        size = st.st_size;
        modified = st.st_mtim;
    }
    // Any difference counts, not just a later time, so putting an older file back is noticed too.
    if (size == size_ && modified.tv_sec == modified_.tv_sec && modified.tv_nsec == modified_.tv_nsec) return false;
    Read();
    return true;
}

void HostStringFile::Read() {
    // Set even if the load fails: Strings does not retry a missing file on each call, and Refresh
    // picks it up once it exists.
    loaded_ = true;
    size_ = -1;
    modified_ = {};
    if (path_.empty()) {
        strings_ = HostStrings();
        return;
    }
    std::string resolved = fs::ResolvePath(path_);
    struct stat st;
    // Examined before loading: if the file changes in between, the noted state is the older one
    // and the next Refresh reads again. The other order could miss that change.
    if (::stat(resolved.c_str(), &st) == 0) {
        size_ = st.st_size;
        modified_ = st.st_mtim;
    }
    strings_.Load(resolved);
}

namespace {

// The argument kinds of a printf format's conversions, one letter each:
// i int, l 64-bit integer, d double, D long double, s text, p pointer,
// * a width or precision taken from the arguments, ? a conversion no caller
// may use (%n, wide texts, unknown letters).
std::string ArgumentKinds(std::string_view format) {
    // In order of use: "%-*.2f of %ld" gives "*dl", the width, the double and the 64-bit integer.
    std::string kinds;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0'", format[i])) ++i;  // flags
        // Digits take no argument. A numbered argument such as "%1$d" stops at the '$', which ends
        // up as '?'.
        while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '*' || format[i] == '.')) {
            if (format[i] == '*') kinds += '*';
            ++i;
        }
        std::string length;
        while (i < format.size() && std::strchr("hlLqjzt", format[i])) length += format[i++];
        // The format breaks off inside a conversion.
        if (i >= format.size()) {
            kinds += '?';
            break;
        }
        char conversion = format[i];
        bool wide = length == "l" || length == "ll" || length == "q" || length == "j" || length == "z" ||
                    length == "t";
        if (std::strchr("diouxXc", conversion)) {
            // An h or hh changes nothing, because short and char arguments are passed as int.
            if (conversion == 'c' && wide) kinds += '?';
            else kinds += wide ? 'l' : 'i';
        } else if (std::strchr("fFeEgGaA", conversion)) {
            kinds += length == "L" ? 'D' : 'd';
        } else if (conversion == 's') {
            kinds += length.empty() ? 's' : '?';
        } else if (conversion == 'p') {
            kinds += 'p';
        } else {
            kinds += '?';
        }
    }
    return kinds;
}

}  // namespace

bool FormatMatches(std::string_view format, std::string_view expected) {
    // Number, order and kinds must all agree: "%u files" fits "%d", both being "i", but "%s" does
    // not. A '?' is refused even if both formats have it.
    std::string kinds = ArgumentKinds(format);
    return kinds.find('?') == std::string::npos && kinds == ArgumentKinds(expected);
}

}  // namespace qv::hoststrings
