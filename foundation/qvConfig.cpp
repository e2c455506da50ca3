#include "foundation/qvConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/UniqueNumber.h"
#include "foundation/qvSyncLock.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kDefaultSectionName = "defaults";
constexpr std::string_view kStampText = "# Edited by Quorvane";
constexpr const char* kLineEnd = "\r\n";
// What is trimmed away around a line, a name or a value.
constexpr std::string_view kTrimmed = " \t\n\r";
constexpr int kOpenAttempts = 3;

using qv::text::AsciiLower;
using qv::text::Trim;
using qv::text::TrimRight;

// The engine's choices for the files it writes: the time of their stamp
// line (0: the clock) and, for tests, the call that puts a written file in
// place (null: rename).
struct ConfigWriting {
    int64_t stampTime = 0;
    qvConfig::RenameFn rename = nullptr;
};
ConfigWriting& Writing() { return TheEngine().State<ConfigWriting>(); }

using qv::text::EqualsNoCase;

// The lines of a file's text as a text-mode read sees them: CR LF is one line
// end, the line end is not part of the line, and a last line without a line
// end is still a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(pos, stop - pos));
        pos = end + 1;
    }
    return lines;
}

enum class LineKind { kBlank, kComment, kSection, kKey };

struct ParsedLine {
    LineKind kind;
    std::string_view name;   // section name or key
    std::string_view value;  // key lines: the text after the '=' that ends the key
};

// Classifies one line by the first character of its trimmed text. A section
// line without name characters ("[]", "[  ]") carries no section to select
// or write; it is kept like a comment.
ParsedLine Classify(std::string_view raw) {
    std::string_view text = Trim(raw, kTrimmed);
    if (text.empty()) return {LineKind::kBlank, {}, {}};
    char first = text.front();
    if (first == '#' || first == ';' || first == '/') return {LineKind::kComment, {}, {}};
    if (first == '[' || first == ']') {
        size_t start = text.find_first_not_of("[]");
        if (start == std::string_view::npos) return {LineKind::kComment, {}, {}};
        size_t end = text.find_first_of("[]", start);
        std::string_view name = Trim(text.substr(start, end == std::string_view::npos ? end : end - start), kTrimmed);
        if (name.empty()) return {LineKind::kComment, {}, {}};
        return {LineKind::kSection, name, {}};
    }
    size_t start = text.find_first_not_of('=');
    if (start == std::string_view::npos) return {LineKind::kKey, {}, {}};
    size_t equals = text.find('=', start);
    std::string_view key =
        Trim(text.substr(start, equals == std::string_view::npos ? equals : equals - start), kTrimmed);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : Trim(text.substr(equals + 1), kTrimmed);
    return {LineKind::kKey, key, value};
}

// A loaded value: a leading double quote is dropped, and when another one
// follows, the value ends before the last of them.
std::string_view Unquote(std::string_view value) {
    if (value.empty() || value.front() != '"') return value;
    value.remove_prefix(1);
    size_t last = value.rfind('"');
    return last == std::string_view::npos ? value : value.substr(0, last);
}

// A name or value as one line of the file: a line break inside it would
// start a new line (and could smuggle in keys or sections), so CR and LF are
// written as blanks.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// Values are written bare. A value that a load would change (leading or
// trailing blanks, a leading double quote) is written between double quotes,
// which a load removes again.
std::string ValueText(std::string_view value) {
    std::string line = OneLine(value);
    if (line.empty()) return line;
    if (line.front() == '"' || qv::text::IsBlank(line.front()) || qv::text::IsBlank(line.back())) return '"' + line + '"';
    return line;
}

void WriteKeyLine(std::string& out, std::string_view key, std::string_view value) {
    // A name that begins as a section line or a comment begins (a file can
    // hold one behind a leading '=', which the reader skips) is written behind
    // a '=' too: written bare, its line would read back as a section or a
    // comment, and the keys after it would change section.
    if (!key.empty() && std::string_view("[]#;/").find(key.front()) != std::string_view::npos) out += '=';
    out += OneLine(key);
    out += " = ";
    out += ValueText(value);
    out += kLineEnd;
}

bool MayPass(int error) {
    switch (error) {
        case EINTR: case EAGAIN: case EBUSY: case ETXTBSY: case EMFILE: case ENFILE: case ENOMEM:
            return true;
        default:
            return false;
    }
}

void WaitBeforeRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

bool ReadAll(FILE* file, std::string* text) {
    text->clear();
    char buffer[16384];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text->append(buffer, n);
        if (n < sizeof buffer) return !std::ferror(file);
    }
}

void Report(const char* what, const std::string& path, int error) {
    qvTrace("qvConfig: %s(%s) failed: %s (%d).", what, path.c_str(), std::strerror(error), error);
}

// The temporary file of a save: the file's name with its extension replaced
// by "new" (or "new" added when it has none), made unique so that two files
// of one folder with one base name, or two processes, never share it.
std::string TemporaryBase(const std::string& path) {
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    std::string base = (dot != std::string::npos && dot >= nameStart) ? path.substr(0, dot) : path;
    return base + ".new";
}

// Writes text to a new temporary file beside path and renames it over path.
// On any failure the old file is left as it was and the temporary file is
// removed; errors go to the standard error stream.
bool ReplaceFile(const std::string& path, const std::string& text) {
    std::string base = TemporaryBase(path);
    std::string temp;
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) {
        for (int unique = 0; unique < 100 && fd < 0; ++unique) {
            temp = base + "." + std::to_string(::getpid()) + "." + std::to_string(NewUniqueNumber());
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error = errno;
            if (fd < 0 && error != EEXIST) break;
        }
        if (fd >= 0 || error == ENOENT || !MayPass(error)) break;
        if (attempt + 1 < kOpenAttempts) WaitBeforeRetry();
    }
    if (fd < 0) {
        Report("open", temp, error);
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);

    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        qvConfig::RenameFn rename = Writing().rename;
        if ((rename ? rename : ::rename)(temp.c_str(), path.c_str()) == 0) return true;
        error = errno;
        qvTrace("qvConfig: rename(%s, %s) failed: %s (%d).", temp.c_str(), path.c_str(), std::strerror(error),
                error);
    } else {
        Report("write", temp, error);
    }
    if (::unlink(temp.c_str()) != 0) Report("unlink", temp, errno);
    return false;
}

}  // namespace

bool qvConfigNameLess::operator()(std::string_view a, std::string_view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    // Names of one file share long beginnings ("ProductProfile12",
    // "Level3Rank"): bytes equal as they stand are equal folded too, so the
    // common part is passed eight bytes at a time and folding starts at the
    // first block that differs.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            // Little-endian: the lowest set bit of the difference lies in
            // the first byte that differs.
            if constexpr (std::endian::native == std::endian::little)
                i += static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
            break;
        }
    }
    for (; i < n; ++i) {
        if (a[i] == b[i]) continue;
        unsigned char x = AsciiLower(static_cast<unsigned char>(a[i]));
        unsigned char y = AsciiLower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

qvConfig::qvConfig() : defaultSection_(kDefaultSectionName), currentSection_(kDefaultSectionName) {
    sections_.emplace(defaultSection_, Keys());
    entryCount_ = 1;
}

qvConfig::~qvConfig() { CloseStream(); }

void qvConfig::CloseStream() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

FILE* qvConfig::OpenFile(const char* path, int mode) {
    if (!path) return nullptr;
    std::string given = path;  // path may point into path_
    CloseStream();
    std::string disk = qv::fs::ResolvePath(given);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        FILE* file = nullptr;
        int error = EINVAL;
        switch (mode) {
            case kRead:
                file = std::fopen(disk.c_str(), "re");
                break;
            case kWrite:
                file = std::fopen(disk.c_str(), "we");
                break;
            case kReadWrite:
                file = std::fopen(disk.c_str(), "r+e");
                if (!file) file = std::fopen(disk.c_str(), "w+e");
                break;
            default:
                break;
        }
        if (file) {
            file_ = file;
            path_ = std::move(given);
            mode_ = mode;
            return file;
        }
        if (mode == kRead || mode == kWrite || mode == kReadWrite) error = errno;
        // Only a trouble that may pass (a busy file, no free descriptors) is
        // worth a wait; a missing or refused path stays so.
        if (error == ENOENT || !MayPass(error)) break;
        if (attempt + 1 < kOpenAttempts) WaitBeforeRetry();
    }
    return nullptr;
}

int qvConfig::Load(const char* path, int mode) {
    if (!OpenFile(path, mode)) return 0;
    std::string text;
    // A file opened for writing only has nothing to read back (mode 1 has
    // just emptied it).
    bool ok = mode == kWrite || ReadAll(file_, &text);
    CloseStream();
    if (!ok) return 0;
    qvSyncLockGuard guard(ConfigFileLock());
    Clear();
    ReadBack(text);
    return 1;
}

int qvConfig::Close(int saveFlag) {
    CloseStream();
    if (saveFlag && dirty_) return Save(0);
    return 1;
}

int qvConfig::Save(int clearFlag) {
    if (dirty_) {
        if (mode_ == kRead || path_.empty()) return 0;
        // From reading the old text to the rename, no other configuration
        // file of the process is loaded or saved.
        qvSyncLockGuard guard(ConfigFileLock());
        std::string disk = qv::fs::ResolvePath(path_);
        std::string oldText;
        if (qv::fs::Exists(disk)) {
            if (::access(disk.c_str(), W_OK) != 0) return 0;
            // Mode 1 means the old lines are not kept; the file is replaced
            // by the rename below and never emptied before it.
            if (mode_ != kWrite) {
                if (!OpenFile(path_.c_str(), mode_)) return 0;
                bool read = ReadAll(file_, &oldText);
                CloseStream();
                if (!read) return 0;
            }
        }
        std::string text = WriteBack(oldText);
        if (!ReplaceFile(disk, text)) return 0;
        dirty_ = 0;
    }
    if (clearFlag) Clear();
    return 1;
}

void qvConfig::Clear() {
    qvSyncLockGuard guard(ConfigFileLock());
    sections_.clear();
    entryCount_ = 0;
    dirty_ = 0;
    defaultSection_ = kDefaultSectionName;
    currentSection_.clear();
}

int qvConfig::SelectSection(std::string_view name, int createFlag) {
    qvSyncLockGuard guard(ConfigFileLock());
    auto it = sections_.find(name);
    if (it == sections_.end()) {
        if (!createFlag) return 0;
        it = sections_.emplace(std::string(name), Keys()).first;
        ++entryCount_;
    }
    currentSection_ = it->first;
    return 1;
}

void qvConfig::RemoveKey(std::string_view section, std::string_view key) {
    qvSyncLockGuard guard(ConfigFileLock());
    auto it = sections_.find(section);
    if (it != sections_.end()) {
        auto keyIt = it->second.find(key);
        if (keyIt != it->second.end()) it->second.erase(keyIt);
    }
    dirty_ = 1;
}

void qvConfig::RemoveSection(std::string_view section) {
    qvSyncLockGuard guard(ConfigFileLock());
    auto it = sections_.find(section);
    if (it != sections_.end()) sections_.erase(it);
    dirty_ = 1;
}

std::string_view qvConfig::Resolve(std::string_view section) const {
    return section.empty() ? std::string_view(currentSection_) : section;
}

const std::string* qvConfig::FindValue(std::string_view section, std::string_view key) {
    qvSyncLockGuard guard(ConfigFileLock());
    auto it = sections_.find(Resolve(section));
    if (it == sections_.end()) return nullptr;
    auto keyIt = it->second.find(key);
    return keyIt == it->second.end() ? nullptr : &keyIt->second;
}

void qvConfig::StoreValue(std::string_view section, std::string_view key, std::string_view value) {
    qvSyncLockGuard guard(ConfigFileLock());
    std::string_view name = Resolve(section);
    auto it = sections_.find(name);
    if (it == sections_.end()) it = sections_.emplace(std::string(name), Keys()).first;
    auto keyIt = it->second.find(key);
    if (keyIt == it->second.end())
        it->second.emplace(std::string(key), std::string(value));
    else
        keyIt->second.assign(value);
}

int qvConfig::GetBool(std::string_view key, int defaultValue, std::string_view section) {
    qvSyncLockGuard guard(ConfigFileLock());
    const std::string* value = FindValue(section, key);
    if (!value) return defaultValue;
    if (EqualsNoCase(*value, "false") || *value == "0") return 0;
    if (EqualsNoCase(*value, "true") || *value == "1") return 1;
    return defaultValue;
}

std::string qvConfig::GetString(std::string_view key, const std::string& defaultValue, std::string_view section) {
    qvSyncLockGuard guard(ConfigFileLock());
    const std::string* value = FindValue(section, key);
    return value ? *value : defaultValue;
}

const char* qvConfig::GetString(const char* key, const char* defaultValue, const char* section) {
    qvSyncLockGuard guard(ConfigFileLock());
    const std::string* value = FindValue(section ? section : "", key ? key : "");
    if (!value) return defaultValue;
    lastValue_ = *value;
    return lastValue_.c_str();
}

double qvConfig::GetDouble(std::string_view key, double defaultValue, std::string_view section) {
    std::string text;
    {
        qvSyncLockGuard guard(ConfigFileLock());
        const std::string* value = FindValue(section, key);
        if (!value) return defaultValue;
        text = *value;
    }
    std::string_view number = text;
    size_t start = number.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) return 0;
    number.remove_prefix(start);
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double result = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    (void)end;
    if (error == std::errc::invalid_argument) return 0;
    return negative ? -result : result;
}

int qvConfig::GetInt(std::string_view key, int defaultValue, std::string_view section) {
    qvSyncLockGuard guard(ConfigFileLock());
    const std::string* value = FindValue(section, key);
    if (!value) return defaultValue;
    std::string_view text = *value;
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int64_t result = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        result = result * 10 + (text[i] - '0');
        if (result > int64_t{INT_MAX} + 1) break;
    }
    if (negative) result = -result;
    if (result > INT_MAX) return INT_MAX;
    if (result < INT_MIN) return INT_MIN;
    return static_cast<int>(result);
}

int qvConfig::SetString(std::string_view key, std::string_view value, std::string_view section) {
    qvSyncLockGuard guard(ConfigFileLock());
    StoreValue(section, key, value);
    ++entryCount_;
    dirty_ = 1;
    return 1;
}

int qvConfig::SetBool(std::string_view key, int flag, std::string_view section) {
    return SetString(key, flag ? "True" : "False", section);
}

int qvConfig::SetDouble(std::string_view key, double value, std::string_view section) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return SetString(key, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), section);
}

int qvConfig::SetInt(std::string_view key, int value, std::string_view section) {
    return SetString(key, std::to_string(value), section);
}

void qvConfig::SetStampTime(int64_t seconds) { Writing().stampTime = seconds; }

void qvConfig::SetRenameForTesting(RenameFn fn) { Writing().rename = fn; }

std::string qvConfig::StampLine(int64_t seconds) {
    // Month names are written in English whatever the user's locale.
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    time_t when = static_cast<time_t>(seconds);
    struct tm local{};
    if (!localtime_r(&when, &local)) return std::string(kStampText);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s: %s %02d, %d - %02d:%02d:%02d", std::string(kStampText).c_str(),
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return buffer;
}

void qvConfig::ReadBack(const std::string& text) {
    currentSection_ = defaultSection_;
    sections_.try_emplace(defaultSection_);
    entryCount_ = 0;
    // The keys of the section being read; map nodes stay put while other
    // sections are added, so the pointer holds until the next section line.
    Keys* reading = &sections_[defaultSection_];
    for (std::string_view raw : SplitLines(text)) {
        ParsedLine line = Classify(raw);
        if (line.kind == LineKind::kSection) {
            SelectSection(line.name, 1);
            reading = &sections_[currentSection_];
        } else if (line.kind == LineKind::kKey) {
            if (line.name.empty() || line.value.empty()) continue;
            // The first occurrence of a key wins; one search finds both
            // whether it is there and where a new one goes.
            auto place = reading->lower_bound(line.name);
            if (place == reading->end() || reading->key_comp()(line.name, place->first))
                reading->emplace_hint(place, std::string(line.name), std::string(Unquote(line.value)));
            ++entryCount_;
        }
    }
    currentSection_ = defaultSection_;
}

std::string qvConfig::WriteBack(const std::string& oldText) {
    // The write consumes a working copy: a key is removed once written, a
    // section once it has no keys left; what remains is appended at the end.
    Sections work = sections_;
    std::string out;
    std::string open = defaultSection_;

    auto writeKeys = [&out](const Keys& keys) {
        for (const auto& [key, value] : keys) WriteKeyLine(out, key, value);
    };
    auto flush = [&](std::string_view name) {
        auto it = work.find(name);
        if (it == work.end()) return;
        writeKeys(it->second);
        work.erase(it);
    };

    for (std::string_view raw : SplitLines(oldText)) {
        ParsedLine line = Classify(raw);
        switch (line.kind) {
            case LineKind::kBlank: {
                std::string_view blank = raw;
                while (!blank.empty() && blank.back() == '\r') blank.remove_suffix(1);
                out += blank;
                out += kLineEnd;
                break;
            }
            case LineKind::kComment:
                if (raw.size() >= kStampText.size() && EqualsNoCase(raw.substr(0, kStampText.size()), kStampText))
                    break;
                out += TrimRight(raw, kTrimmed);
                out += kLineEnd;
                break;
            case LineKind::kSection: {
                if (!EqualsNoCase(line.name, open)) {
                    flush(open);
                    open = line.name;
                }
                auto it = work.find(line.name);
                if (it != work.end()) {
                    currentSection_ = it->first;
                    if (!it->second.empty()) {
                        out += '[';
                        out += OneLine(line.name);
                        out += ']';
                        out += kLineEnd;
                    }
                }
                break;
            }
            case LineKind::kKey: {
                if (line.name.empty()) break;
                auto section = work.find(open);
                if (section == work.end()) break;
                auto key = section->second.find(line.name);
                if (key == section->second.end()) break;
                WriteKeyLine(out, line.name, key->second);
                section->second.erase(key);
                if (section->second.empty()) work.erase(section);
                break;
            }
        }
    }

    // Keys of the section the old text ended in, then the sections it lacked.
    flush(open);
    for (const auto& [name, keys] : work) {
        if (name.empty() || keys.empty()) continue;
        currentSection_ = name;
        out += '[';
        out += OneLine(name);
        out += ']';
        out += kLineEnd;
        writeKeys(keys);
    }

    int64_t now = Writing().stampTime;
    if (now == 0) now = static_cast<int64_t>(std::time(nullptr));
    out += StampLine(now);
    out += kLineEnd;
    return out;
}

ZAN_NAMESPACE_END
