#include "platform/ini/IniDocument.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"

namespace qv::ini {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// [begin, end) of text without blanks at either end (and a CR at the end).
void Trim(std::string_view text, size_t* begin, size_t* end) {
    while (*begin < *end && text::IsBlank(text[*begin])) ++*begin;
    while (*end > *begin && (text::IsBlank(text[*end - 1]) || text[*end - 1] == '\r')) --*end;
}

std::string_view Trimmed(std::string_view view) { return text::TrimRight(text::TrimLeft(view), " \t\r"); }

std::mutex& FolderMutex() {
    static std::mutex mutex;
    return mutex;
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
    keys_.reserve(lines_.size());
    std::unordered_multimap<uint32_t, size_t> byHash;
    constexpr size_t kTableFrom = 32;
    auto seen = [&](const Line& line) {
        if (sections_.size() <= kTableFrom) {
            for (const Span& span : sections_)
                if (span.hash == line.nameHash && EqualsNoCase(lines_[span.header].name(), line.name())) return true;
            return false;
        }
        if (byHash.empty())
            for (size_t s = 0; s < sections_.size(); ++s) byHash.emplace(sections_[s].hash, s);
        auto [first, last] = byHash.equal_range(line.nameHash);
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
                if (!byHash.empty()) byHash.emplace(line.nameHash, sections_.size() - 1);
                open = true;
            }
        } else if (line.kind == Line::kKey && open) {
            keys_.push_back(KeyEntry{line.nameHash, static_cast<uint32_t>(i)});
            sections_.back().keyEnd = static_cast<uint32_t>(keys_.size());
        }
    }
    indexed_ = true;
    lastSpan_ = nullptr;
}

const Document::Span* Document::FindSection(std::string_view section) const {
    if (!indexed_) BuildIndex();
    if (lastSpan_ && EqualsNoCase(lines_[lastSpan_->header].name(), section)) return lastSpan_;
    const uint32_t hash = NameHash(section);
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
    return fs::WriteFileAtomic(path, doc.Serialize(), mode);
}

bool LoadFile(const std::string& file, Document* doc) { return doc->Load(fs::ResolvePath(file)); }

}  // namespace qv::ini
