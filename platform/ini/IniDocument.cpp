#include "platform/ini/IniDocument.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"

namespace qv::ini {
namespace {

using text::EqualsNoCase;

// [begin, end) of text without blanks at either end (and a CR at the end).
void Trim(std::string_view text, size_t* begin, size_t* end) {
    while (*begin < *end && text::IsBlank(text[*begin])) ++*begin;
    while (*end > *begin && (text::IsBlank(text[*end - 1]) || text[*end - 1] == '\r')) --*end;
}

std::string_view Trimmed(std::string_view view) { return text::TrimRight(text::TrimLeft(view), " \t\r"); }

// Above this many sections, or keys in a section, lookups go through hash
// tables instead of a search of the index.
constexpr size_t kTableFrom = 32;

uint64_t KeyTableId(size_t section, uint32_t hash) { return static_cast<uint64_t>(section) << 32 | hash; }

std::mutex& FolderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Files parsed for reading, kept so that the many reads of one file (a
// profile's filters read key by key) parse it once. An entry holds while the
// file's device, inode, size and modification time stay as they were when it
// was read; this process's own writes drop it at once.
//
// A file modified shortly before it was read may be rewritten again within
// the same tick of the file system's clock, with the same size (and, after a
// rename, perhaps the same inode number), without its status changing. Such
// an entry is kept with the file's bytes and trusted only after the file is
// seen unchanged once the tick is surely over: until then every read compares
// the file with what was kept.
class ReadCache {
public:
    struct Kept {
        std::mutex mutex;  // a document's lookups update its index
        Document doc;
    };

    std::shared_ptr<Kept> Load(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
        const bool recent = Recent(st);
        std::shared_ptr<Kept> kept;
        std::shared_ptr<const std::string> keptBytes;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            for (const Entry& entry : entries_) {
                if (entry.path != path || !SameFile(entry.st, st)) continue;
                if (!entry.bytes) return entry.kept;
                kept = entry.kept;
                keptBytes = entry.bytes;
            }
        }
        std::string bytes;
        if (!fs::ReadFile(path, &bytes)) return nullptr;
        std::lock_guard<std::mutex> guard(mutex_);
        if (kept && *keptBytes == bytes) {
            if (!recent)
                for (Entry& entry : entries_)
                    if (entry.kept == kept) entry.bytes.reset();
            return kept;
        }
        kept = std::make_shared<Kept>();
        kept->doc.Parse(bytes);
        Drop(path);
        if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
        std::shared_ptr<const std::string> check;
        if (recent) check = std::make_shared<const std::string>(std::move(bytes));
        entries_.push_back(Entry{path, st, kept, std::move(check)});
        return kept;
    }

    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> guard(mutex_);
        Drop(path);
    }

private:
    static constexpr size_t kEntries = 8;
    // Longer than a tick of any local file system's clock.
    static constexpr int64_t kTickNs = 100'000'000;
    struct Entry {
        std::string path;
        struct stat st;
        std::shared_ptr<Kept> kept;
        std::shared_ptr<const std::string> bytes;  // while the entry is not yet trusted
    };
    static bool SameFile(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }
    // True when the file was modified less than a tick ago (or in the future).
    static bool Recent(const struct stat& st) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        int64_t age = (static_cast<int64_t>(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 +
                      (now.tv_nsec - st.st_mtim.tv_nsec);
        return age < kTickNs;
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

}  // namespace

uint32_t Document::NameHash(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        unsigned char folded = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        hash = (hash ^ folded) * 16777619u;
    }
    return hash;
}

Document::Line Document::Classify(const char* data, size_t length) {
    Line line;
    line.data = data;
    line.length = static_cast<uint32_t>(length);
    std::string_view view(data, length);
    size_t begin = 0, end = view.size();
    Trim(view, &begin, &end);
    if (begin < end && view[begin] == '[') {
        line.kind = Line::kSection;
        size_t nameBegin = begin + 1;
        size_t close = view.find(']', nameBegin);
        size_t nameEnd = close == std::string_view::npos || close > end ? end : close;
        Trim(view, &nameBegin, &nameEnd);
        line.nameBegin = static_cast<uint32_t>(nameBegin);
        line.nameLength = static_cast<uint32_t>(nameEnd - nameBegin);
    } else if (size_t equals = view.find('='); equals != std::string_view::npos) {
        line.kind = Line::kKey;
        size_t nameBegin = 0, nameEnd = equals;
        Trim(view, &nameBegin, &nameEnd);
        line.nameBegin = static_cast<uint32_t>(nameBegin);
        line.nameLength = static_cast<uint32_t>(nameEnd - nameBegin);
        size_t valueBegin = equals + 1, valueEnd = view.size();
        Trim(view, &valueBegin, &valueEnd);
        if (valueEnd - valueBegin >= 2 && view[valueBegin] == '"' && view[valueEnd - 1] == '"') {
            ++valueBegin;
            --valueEnd;
        }
        line.valueBegin = static_cast<uint32_t>(valueBegin);
        line.valueLength = static_cast<uint32_t>(valueEnd - valueBegin);
    }
    if (line.kind != Line::kOther) line.nameHash = NameHash(line.name());
    return line;
}

Document::Line Document::Own(std::string text) {
    owned_.push_back(std::move(text));
    const std::string& kept = owned_.back();
    return Classify(kept.data(), kept.size());
}

bool Document::Load(const std::string& path) {
    std::string bytes;
    if (!fs::ReadFile(path, &bytes)) {
        Parse({});
        return false;
    }
    Parse(bytes);
    return true;
}

void Document::Parse(std::string_view bytes) {
    lines_.clear();
    owned_.clear();
    bytes_.assign(bytes.data(), bytes.size());
    Changed();
    lines_.reserve(bytes_.size() / 16 + 1);
    size_t pos = 0;
    while (pos < bytes_.size()) {
        size_t end = bytes_.find('\n', pos);
        if (end == std::string::npos) end = bytes_.size();
        size_t stop = end;
        if (stop > pos && bytes_[stop - 1] == '\r') --stop;
        lines_.push_back(Classify(bytes_.data() + pos, stop - pos));
        pos = end + 1;
    }
}

std::string Document::Serialize() const {
    size_t size = 0;
    for (const Line& line : lines_) size += line.length + 2;
    std::string out;
    out.reserve(size);
    for (const Line& line : lines_) {
        out += line.text();
        out += "\r\n";
    }
    return out;
}

void Document::BuildIndex() const {
    // Only the first occurrence of a section name is found; a repeated
    // header still ends the span before it. Repeats are found through the
    // names' hashes (a table of them once the file has many sections), so
    // indexing stays linear in the size of the file.
    sections_.clear();
    keys_.clear();
    sectionTable_.clear();
    keyTable_.clear();
    keys_.reserve(lines_.size());
    auto seen = [&](const Line& line) {
        if (sections_.size() <= kTableFrom) {
            for (const Span& span : sections_)
                if (span.hash == line.nameHash && EqualsNoCase(lines_[span.header].name(), line.name())) return true;
            return false;
        }
        if (sectionTable_.empty())
            for (size_t s = 0; s < sections_.size(); ++s) sectionTable_.emplace(sections_[s].hash, s);
        auto [first, last] = sectionTable_.equal_range(line.nameHash);
        for (auto it = first; it != last; ++it)
            if (EqualsNoCase(lines_[sections_[it->second].header].name(), line.name())) return true;
        return false;
    };
    bool open = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::kSection) {
            if (open) sections_.back().end = i, open = false;
            if (!seen(line)) {
                uint32_t at = static_cast<uint32_t>(keys_.size());
                sections_.push_back(Span{i, lines_.size(), line.nameHash, at, at});
                if (!sectionTable_.empty()) sectionTable_.emplace(line.nameHash, sections_.size() - 1);
                open = true;
            }
        } else if (line.kind == Line::kKey && open) {
            keys_.push_back(KeyEntry{line.nameHash, static_cast<uint32_t>(i)});
            sections_.back().keyEnd = static_cast<uint32_t>(keys_.size());
        }
    }
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Span& span = sections_[s];
        if (span.keyEnd - span.keyBegin <= kTableFrom) continue;
        for (uint32_t k = span.keyBegin; k < span.keyEnd; ++k)
            keyTable_.emplace(KeyTableId(s, keys_[k].hash), keys_[k].line);
    }
    indexed_ = true;
    lastSpan_ = nullptr;
}

const Document::Span* Document::FindSection(std::string_view section) const {
    if (!indexed_) BuildIndex();
    if (lastSpan_ && EqualsNoCase(lines_[lastSpan_->header].name(), section)) return lastSpan_;
    const uint32_t hash = NameHash(section);
    if (!sectionTable_.empty()) {
        auto [first, last] = sectionTable_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const Span& span = sections_[it->second];
            if (EqualsNoCase(lines_[span.header].name(), section)) {
                lastSpan_ = &span;
                return &span;
            }
        }
        return nullptr;
    }
    for (const Span& span : sections_) {
        if (span.hash == hash && EqualsNoCase(lines_[span.header].name(), section)) {
            lastSpan_ = &span;
            return &span;
        }
    }
    return nullptr;
}

size_t Document::FindKey(const Span& span, std::string_view key) const {
    // The entries are in line order: the first that matches is the first
    // occurrence of the key.
    const uint32_t hash = NameHash(key);
    if (span.keyEnd - span.keyBegin > kTableFrom) {
        // Repeats of a name share its hash: the lowest line is the first.
        size_t found = npos;
        auto [first, last] = keyTable_.equal_range(KeyTableId(static_cast<size_t>(&span - sections_.data()), hash));
        for (auto it = first; it != last; ++it)
            if (it->second < found && EqualsNoCase(lines_[it->second].name(), key)) found = it->second;
        return found;
    }
    for (uint32_t i = span.keyBegin; i < span.keyEnd; ++i)
        if (keys_[i].hash == hash && EqualsNoCase(lines_[keys_[i].line].name(), key)) return keys_[i].line;
    return npos;
}

size_t Document::InsertPoint(const Span& span) const {
    size_t end = span.end;
    while (end > span.header + 1 && Trimmed(lines_[end - 1].text()).empty()) --end;
    return end;
}

std::optional<std::string_view> Document::Get(std::string_view section, std::string_view key) const {
    const Span* span = FindSection(section);
    if (!span) return std::nullopt;
    size_t at = FindKey(*span, key);
    if (at == npos) return std::nullopt;
    return lines_[at].value();
}

bool Document::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::string> Document::SectionNames() const {
    if (!indexed_) BuildIndex();
    std::vector<std::string> names;
    for (const Span& span : sections_) names.emplace_back(lines_[span.header].name());
    return names;
}

std::vector<std::string> Document::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Span* span = FindSection(section);
    if (!span) return names;
    // The first occurrence of each name, repeats (in any case) found through
    // the names' hashes.
    std::unordered_multimap<uint32_t, size_t> byHash;
    for (uint32_t k = span->keyBegin; k < span->keyEnd; ++k) {
        const Line& line = lines_[keys_[k].line];
        auto [first, last] = byHash.equal_range(line.nameHash);
        bool seen = false;
        for (auto it = first; it != last && !seen; ++it) seen = EqualsNoCase(names[it->second], line.name());
        if (seen) continue;
        byHash.emplace(line.nameHash, names.size());
        names.emplace_back(line.name());
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> Document::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const Span* span = FindSection(section);
    if (!span) return entries;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::kKey) entries.emplace_back(line.name(), line.value());
    }
    return entries;
}

std::vector<std::string> Document::SectionLines(std::string_view section) const {
    std::vector<std::string> result;
    const Span* span = FindSection(section);
    if (!span) return result;
    for (size_t i = span->header + 1; i < span->end; ++i)
        if (lines_[i].kind == Line::kKey) result.emplace_back(Trimmed(lines_[i].text()));
    return result;
}

bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text.append(key).append("=").append(value);
    const Span* span = FindSection(section);
    if (!span) {
        lines_.push_back(Own("[" + std::string(section) + "]"));
        lines_.push_back(Own(std::move(text)));
        Changed();
        return true;
    }
    size_t at = FindKey(*span, key);
    if (at != npos) {
        if (lines_[at].text() == text) return false;
        lines_[at] = Own(std::move(text));
        // The same name in the same place: the index stays right.
        return true;
    }
    size_t insert = InsertPoint(*span);
    lines_.insert(lines_.begin() + static_cast<long>(insert), Own(std::move(text)));
    Changed();
    return true;
}

bool Document::Erase(std::string_view section, std::string_view key) {
    const Span* span = FindSection(section);
    if (!span) return false;
    size_t at = FindKey(*span, key);
    if (at == npos) return false;
    lines_.erase(lines_.begin() + static_cast<long>(at));
    Changed();
    return true;
}

bool Document::EraseSection(std::string_view section) {
    const Span* span = FindSection(section);
    if (!span) return false;
    lines_.erase(lines_.begin() + static_cast<long>(span->header), lines_.begin() + static_cast<long>(span->end));
    Changed();
    return true;
}

void Document::ReplaceSection(std::string_view section, const std::vector<std::string>& body) {
    const Span* span = FindSection(section);
    size_t header;
    size_t end;
    if (span) {
        header = span->header;
        end = InsertPoint(*span);
    } else {
        lines_.push_back(Own("[" + std::string(section) + "]"));
        header = lines_.size() - 1;
        end = header + 1;
    }
    lines_.erase(lines_.begin() + static_cast<long>(header + 1), lines_.begin() + static_cast<long>(end));
    std::vector<Line> fresh;
    fresh.reserve(body.size());
    for (const auto& text : body) fresh.push_back(Own(text));
    lines_.insert(lines_.begin() + static_cast<long>(header + 1), fresh.begin(), fresh.end());
    Changed();
}

FolderLock::FolderLock(const std::string& path) {
    FolderMutex().lock();
    std::string folder = fs::FolderOf(path);
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    FolderMutex().unlock();
}

bool Update(const std::string& file, const std::function<bool(Document&)>& change, int mode) {
    std::string path = fs::ResolvePath(file);
    FolderLock lock(path);
    Document doc;
    doc.Load(path);  // a missing file is an empty one
    if (!change(doc)) return true;  // nothing to change
    TheReadCache().Forget(path);
    bool written = fs::WriteFileAtomic(path, doc.Serialize(), mode);
    TheReadCache().Forget(path);
    return written;
}

bool LoadFile(const std::string& file, Document* doc) { return doc->Load(fs::ResolvePath(file)); }

bool ReadKept(const std::string& file, const std::function<void(const Document&)>& read) {
    std::shared_ptr<ReadCache::Kept> kept = TheReadCache().Load(fs::ResolvePath(file));
    if (!kept) return false;
    std::lock_guard<std::mutex> guard(kept->mutex);
    read(kept->doc);
    return true;
}

}  // namespace qv::ini
