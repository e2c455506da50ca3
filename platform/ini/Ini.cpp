#include "platform/ini/Ini.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"

namespace qv::ini {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A name folded to ASCII lower case, for hashed look-ups.
std::string FoldCase(std::string_view name) { return text::AsciiLower(std::string(name)); }

// Blanks around a line, a name or a value; a CR left at a line's end goes
// with the blanks behind it.
std::string_view TrimBlanks(std::string_view text) { return text::TrimRight(text::TrimLeft(text), " \t\r"); }

// One line of an INI file, kept as written apart from its line end.
struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string text;
    std::string_view name() const;   // section or key name
    std::string_view value() const;  // key value, trimmed and unquoted
};

std::string_view Line::name() const {
    std::string_view view(text);
    if (kind == kSection) {
        view = TrimBlanks(view);
        size_t close = view.find(']');
        return TrimBlanks(view.substr(1, close == std::string_view::npos ? view.size() - 1 : close - 1));
    }
    return TrimBlanks(view.substr(0, view.find('=')));
}

std::string_view Line::value() const {
    std::string_view view = TrimBlanks(std::string_view(text).substr(text.find('=') + 1));
    if (view.size() >= 2 && view.front() == '"' && view.back() == '"') view = view.substr(1, view.size() - 2);
    return view;
}

Line Classify(std::string text) {
    Line line;
    std::string_view trimmed = TrimBlanks(text);
    if (!trimmed.empty() && trimmed.front() == '[')
        line.kind = Line::kSection;
    else if (text.find('=') != std::string::npos)
        line.kind = Line::kKey;
    line.text = std::move(text);
    return line;
}

// An INI file in memory as its lines.
class Document {
public:
    bool Load(const std::string& path) {
        std::string bytes;
        if (!fs::ReadFile(path, &bytes)) return false;
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string::npos) end = bytes.size();
            size_t stop = end;
            if (stop > pos && bytes[stop - 1] == '\r') --stop;
            lines_.push_back(Classify(bytes.substr(pos, stop - pos)));
            pos = end + 1;
        }
        return true;
    }

    std::string Serialize() const {
        std::string out;
        for (const Line& line : lines_) {
            out += line.text;
            out += "\r\n";
        }
        return out;
    }

    // Index of the first header of the section, or npos.
    size_t FindSection(std::string_view section) const {
        if (indexed_) {
            auto found = index_.find(FoldCase(section));
            return found == index_.end() ? npos : found->second;
        }
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == Line::kSection && EqualsNoCase(lines_[i].name(), section)) return i;
        return npos;
    }

    // Lets FindSection and FindKey look names up by hashing (for a document
    // that is only read from then on). The first occurrence of a name wins,
    // as in the plain search.
    void BuildIndex() {
        size_t header = npos;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Line::kSection) {
                header = i;
                index_.emplace(FoldCase(lines_[i].name()), i);
            } else if (lines_[i].kind == Line::kKey && header != npos) {
                keyIndex_.emplace(KeyId(header, lines_[i].name()), i);
            }
        }
        indexed_ = true;
    }

    // One past the last line of the section that starts at header.
    size_t SectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != Line::kSection) ++i;
        return i;
    }

    size_t FindKey(size_t header, std::string_view key) const {
        if (indexed_) {
            auto found = keyIndex_.find(KeyId(header, key));
            return found == keyIndex_.end() ? npos : found->second;
        }
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == Line::kKey && EqualsNoCase(lines_[i].name(), key)) return i;
        return npos;
    }

    std::vector<Line>& lines() { return lines_; }
    const std::vector<Line>& lines() const { return lines_; }

    // Where a new line of the section goes: after its last non-blank line.
    size_t InsertPoint(size_t header) const {
        size_t end = SectionEnd(header);
        while (end > header + 1 && TrimBlanks(lines_[end - 1].text).empty()) --end;
        return end;
    }

    size_t AddSection(const std::string& section) {
        lines_.push_back(Classify("[" + section + "]"));
        return lines_.size() - 1;
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    // A key of the section whose header is at line header, for keyIndex_.
    static std::string KeyId(size_t header, std::string_view key) {
        return std::to_string(header) + '=' + FoldCase(key);
    }

    std::vector<Line> lines_;
    std::unordered_map<std::string, size_t> index_;     // folded name -> first header
    std::unordered_map<std::string, size_t> keyIndex_;  // KeyId -> first key line of that section
    bool indexed_ = false;
};

// Serialises the read-modify-write of INI files: threads of this process
// through the mutex, other processes through an exclusive flock on the folder.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) : guard_(mutex_) {
        std::string folder = fs::FolderOf(path);
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    }

private:
    static std::mutex mutex_;
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

std::mutex WriteLock::mutex_;

// Files parsed for reading, kept so that the many reads of one file (a
// profile's filters read key by key) parse it once. An entry holds while the
// file's device, inode, size and modification time stay as they were when it
// was read; this process's own writes drop it at once.
class ReadCache {
public:
    std::shared_ptr<const Document> Load(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return nullptr;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            for (const Entry& entry : entries_)
                if (entry.path == path && SameFile(entry.st, st)) return entry.doc;
        }
        auto doc = std::make_shared<Document>();
        if (!doc->Load(path)) return nullptr;
        doc->BuildIndex();
        std::lock_guard<std::mutex> guard(mutex_);
        Drop(path);
        if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
        entries_.push_back(Entry{path, st, doc});
        return doc;
    }

    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        Drop(path);
    }

private:
    static constexpr size_t kEntries = 8;
    struct Entry {
        std::string path;
        struct stat st;
        std::shared_ptr<const Document> doc;
    };
    static bool SameFile(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }
    void Drop(const std::string& path) {
        std::erase_if(entries_, [&](const Entry& entry) { return entry.path == path; });
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

ReadCache& TheReadCache() {
    static ReadCache cache;
    return cache;
}

template <typename Change>
bool Modify(const std::string& file, Change change) {
    std::string path = fs::ResolvePath(file);
    WriteLock lock(path);
    Document doc;
    doc.Load(path);  // a missing file is an empty one
    if (!change(doc)) return true;  // nothing to change
    TheReadCache().Forget(path);
    bool written = fs::WriteFileAtomic(path, doc.Serialize());
    TheReadCache().Forget(path);
    return written;
}

// The parsed file for reading, or null when it cannot be read.
std::shared_ptr<const Document> LoadForRead(const std::string& file) {
    return TheReadCache().Load(fs::ResolvePath(file));
}

// Names met so far, compared without regard to ASCII case: a hashed set, so
// that listing the names of a large file stays linear.
class NameSet {
public:
    // True when name was not in the set (it is added).
    bool Add(std::string_view name) { return names_.insert(FoldCase(name)).second; }

private:
    std::unordered_set<std::string> names_;
};

}  // namespace

std::optional<std::string> Read(const std::string& file, const std::string& section, const std::string& key) {
    std::shared_ptr<const Document> doc = LoadForRead(file);
    if (!doc) return std::nullopt;
    size_t header = doc->FindSection(section);
    if (header == Document::npos) return std::nullopt;
    size_t at = doc->FindKey(header, key);
    if (at == Document::npos) return std::nullopt;
    return std::string(doc->lines()[at].value());
}

std::vector<std::string> Sections(const std::string& file) {
    std::shared_ptr<const Document> doc = LoadForRead(file);
    std::vector<std::string> names;
    if (!doc) return names;
    NameSet seen;
    for (const Line& line : doc->lines())
        if (line.kind == Line::kSection && seen.Add(line.name())) names.emplace_back(line.name());
    return names;
}

std::vector<std::string> Keys(const std::string& file, const std::string& section) {
    std::shared_ptr<const Document> doc = LoadForRead(file);
    std::vector<std::string> names;
    if (!doc) return names;
    size_t header = doc->FindSection(section);
    if (header == Document::npos) return names;
    NameSet seen;
    for (size_t i = header + 1, end = doc->SectionEnd(header); i < end; ++i) {
        const Line& line = doc->lines()[i];
        if (line.kind == Line::kKey && seen.Add(line.name())) names.emplace_back(line.name());
    }
    return names;
}

std::vector<std::string> SectionLines(const std::string& file, const std::string& section) {
    std::shared_ptr<const Document> doc = LoadForRead(file);
    std::vector<std::string> result;
    if (!doc) return result;
    size_t header = doc->FindSection(section);
    if (header == Document::npos) return result;
    for (size_t i = header + 1, end = doc->SectionEnd(header); i < end; ++i) {
        const Line& line = doc->lines()[i];
        if (line.kind == Line::kKey) result.emplace_back(TrimBlanks(line.text));
    }
    return result;
}

namespace {

// Writes or deletes one key of a document; false when nothing changed.
bool ApplyWrite(Document& doc, const std::string& section, const std::string& key, const char* value) {
    size_t header = doc.FindSection(section);
    if (!value) {
        if (header == Document::npos) return false;
        size_t at = doc.FindKey(header, key);
        if (at == Document::npos) return false;
        doc.lines().erase(doc.lines().begin() + static_cast<long>(at));
        return true;
    }
    std::string text = key + "=" + value;
    if (header == Document::npos) {
        doc.AddSection(section);
        doc.lines().push_back(Classify(text));
        return true;
    }
    size_t at = doc.FindKey(header, key);
    if (at != Document::npos) {
        if (doc.lines()[at].text == text) return false;
        doc.lines()[at] = Classify(text);
    } else {
        doc.lines().insert(doc.lines().begin() + static_cast<long>(doc.InsertPoint(header)), Classify(text));
    }
    return true;
}

}  // namespace

bool Write(const std::string& file, const std::string& section, const std::string& key, const char* value) {
    return Modify(file, [&](Document& doc) { return ApplyWrite(doc, section, key, value); });
}

bool WriteMany(const std::string& file, const std::vector<Change>& changes) {
    return Modify(file, [&](Document& doc) {
        bool changed = false;
        for (const Change& change : changes)
            changed |= ApplyWrite(doc, change.section, change.key, change.value ? change.value->c_str() : nullptr);
        return changed;
    });
}

bool DeleteSection(const std::string& file, const std::string& section) {
    return Modify(file, [&](Document& doc) {
        size_t header = doc.FindSection(section);
        if (header == Document::npos) return false;
        auto& lines = doc.lines();
        lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(doc.SectionEnd(header)));
        return true;
    });
}

bool WriteSection(const std::string& file, const std::string& section, const std::vector<std::string>& body) {
    return Modify(file, [&](Document& doc) {
        size_t header = doc.FindSection(section);
        if (header == Document::npos) header = doc.AddSection(section);
        auto& lines = doc.lines();
        size_t end = doc.InsertPoint(header);
        lines.erase(lines.begin() + static_cast<long>(header + 1), lines.begin() + static_cast<long>(end));
        std::vector<Line> fresh;
        for (const auto& text : body) fresh.push_back(Classify(text));
        lines.insert(lines.begin() + static_cast<long>(header + 1), fresh.begin(), fresh.end());
        return true;
    });
}

long ParseInt(const std::string& text) {
    const char* p = text.c_str();
    while (text::IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // A value beyond long stops at its limit, as strtol's does.
    constexpr unsigned long kLimit = static_cast<unsigned long>(LONG_MAX) + 1;
    unsigned long value = 0;
    auto add = [&](unsigned base, int digit) {
        value = value > kLimit / base ? kLimit + 1 : value * base + static_cast<unsigned>(digit);
        if (value > kLimit) value = kLimit + 1;
    };
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9') digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
            else break;
            add(16, digit);
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) add(10, *p - '0');
    }
    if (negative) return value >= kLimit ? LONG_MIN : -static_cast<long>(value);
    return value >= kLimit ? LONG_MAX : static_cast<long>(value);
}

}  // namespace qv::ini

namespace {

// Copies a list of names as NUL-terminated strings with a final NUL, cut to
// the buffer as the Windows call cuts it. Returns the characters written, not
// counting the final NUL.
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    uint32_t used = 0;
    for (const auto& name : names) {
        size_t room = size - 2 - used;  // keep two NULs at the end
        size_t n = std::min(name.size(), room);
        std::memcpy(out + used, name.data(), n);
        used += static_cast<uint32_t>(n);
        out[used] = '\0';
        if (n < name.size()) {
            out[used + 1] = '\0';
            return size - 2;
        }
        ++used;
    }
    out[used] = '\0';
    if (used == 0) out[1 < size ? 1 : 0] = '\0';
    return used;
}

uint32_t CopyText(std::string_view text, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file) {
    if (!file) return CopyText("", out, size);
    if (!section) return CopyList(qv::ini::Sections(file), out, size);
    if (!key) return CopyList(qv::ini::Keys(file, section), out, size);
    if (auto value = qv::ini::Read(file, section, key)) return CopyText(*value, out, size);
    return CopyText(qv::text::TrimRight(defaultValue ? defaultValue : ""), out, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!file || !section || !key) return defaultValue;
    auto value = qv::ini::Read(file, section, key);
    if (!value || value->empty()) return defaultValue;
    return static_cast<int>(qv::ini::ParseInt(*value));
}

int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!file || !section) return 0;
    if (!key) return qv::ini::DeleteSection(file, section) ? 1 : 0;
    return qv::ini::Write(file, section, key, value) ? 1 : 0;
}

uint32_t GetPrivateProfileSection(const char* section, char* out, uint32_t size, const char* file) {
    if (!file || !section) return CopyList({}, out, size);
    return CopyList(qv::ini::SectionLines(file, section), out, size);
}

int WritePrivateProfileSection(const char* section, const char* lines, const char* file) {
    if (!file || !section) return 0;
    if (!lines) return qv::ini::DeleteSection(file, section) ? 1 : 0;
    std::vector<std::string> body;
    for (const char* p = lines; *p; p += std::strlen(p) + 1) body.emplace_back(p);
    return qv::ini::WriteSection(file, section, body) ? 1 : 0;
}
