// The stand-in journal: the JSON lines of `journalctl -o json`, one object
// per entry. Field values are strings, numbers, or (for binary data) arrays
// of byte values; an array of strings (a field given twice) reads as its
// first string. A line that is not such an object is skipped and counted.
// The file is streamed block by block; the parse walks each line once and
// keeps the texts it needs in buffers that are reused from entry to entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/services/EventJournal.h"

namespace qv::services {
namespace {

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    return p;
}

void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | code >> 6));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | code >> 12));
        out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | code >> 18));
        out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool Hex4(const char* p, const char* end, uint32_t* value) {
    if (end - p < 4) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
    }
    *value = v;
    return true;
}

// A string whose opening quote is at *p; its text goes to out (null: only
// skipped). *p ends behind the closing quote.
bool ParseString(const char** p, const char* end, std::string* out) {
    const char* s = *p + 1;
    if (out) out->clear();
    while (s < end) {
        const char* run = s;
        while (s < end && *s != '"' && *s != '\\') ++s;
        if (out) out->append(run, static_cast<size_t>(s - run));
        if (s >= end) return false;
        if (*s == '"') {
            *p = s + 1;
            return true;
        }
        if (++s >= end) return false;  // a backslash
        char c = *s++;
        switch (c) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case '"':
            case '\\':
            case '/': break;
            case 'u': {
                uint32_t code = 0;
                if (!Hex4(s, end, &code)) return false;
                s += 4;
                if (code >= 0xD800 && code < 0xDC00 && end - s >= 6 && s[0] == '\\' && s[1] == 'u') {
                    uint32_t low = 0;
                    if (Hex4(s + 2, end, &low) && low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        s += 6;
                    }
                }
                if (out) AppendUtf8(out, code);
                continue;
            }
            default: return false;
        }
        if (out) out->push_back(c);
    }
    return false;
}

// A number, true, false or null: its text is skipped; *digits (when given)
// gets its text.
bool ParseWord(const char** p, const char* end, std::string* text) {
    const char* s = *p;
    while (s < end && *s != ',' && *s != '}' && *s != ']' && *s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') ++s;
    if (s == *p) return false;
    if (text) text->assign(*p, static_cast<size_t>(s - *p));
    *p = s;
    return true;
}

// An array: bytes given as numbers become the text, or the first string.
bool ParseArray(const char** p, const char* end, std::string* out) {
    const char* s = SkipBlanks(*p + 1, end);
    if (out) out->clear();
    bool first = true;
    bool tookString = false;
    std::string ignored;
    while (s < end && *s != ']') {
        if (!first) {
            if (*s != ',') return false;
            s = SkipBlanks(s + 1, end);
        }
        first = false;
        if (s < end && *s == '"') {
            if (!ParseString(&s, end, out && !tookString ? &ignored : nullptr)) return false;
            if (out && !tookString) {
                *out = ignored;
                tookString = true;
            }
        } else {
            std::string word;
            if (!ParseWord(&s, end, &word)) return false;
            if (out && !tookString) {
                const long v = std::strtol(word.c_str(), nullptr, 10);
                out->push_back(static_cast<char>(static_cast<unsigned char>(v & 0xFF)));
            }
        }
        s = SkipBlanks(s, end);
    }
    if (s >= end) return false;
    *p = s + 1;
    return true;
}

bool ParseValue(const char** p, const char* end, std::string* out) {
    if (*p >= end) return false;
    if (**p == '"') return ParseString(p, end, out);
    if (**p == '[') return ParseArray(p, end, out);
    if (**p == '{') return false;  // no entry field is an object
    return ParseWord(p, end, out);
}

// Decimal digits of a text; false for none or a text with others.
bool Digits(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

class JsonJournal : public JournalReader {
public:
    explicit JsonJournal(int fd) : fd_(fd) {}
    ~JsonJournal() override { ::close(fd_); }
    JsonJournal(const JsonJournal&) = delete;
    JsonJournal& operator=(const JsonJournal&) = delete;

    bool SeekRealtime(uint64_t usec) override {
        since_ = usec;
        data_.clear();
        pos_ = 0;
        atEnd_ = false;
        failed_ = ::lseek(fd_, 0, SEEK_SET) != 0;
        return !failed_;
    }

    int Next(JournalEntry* entry) override {
        for (;;) {
            const char* begin = data_.data() + pos_;
            const char* stop = data_.data() + data_.size();
            const char* newline =
                static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(stop - begin)));
            if (!newline && !atEnd_) {
                Fill();
                continue;
            }
            if (begin == stop) return failed_ ? -1 : 0;
            const char* end = newline ? newline : stop;  // a last line without its line end
            pos_ = static_cast<size_t>(end - data_.data()) + (newline ? 1 : 0);
            if (SkipBlanks(begin, end) == end) continue;
            if (!Parse(begin, end, entry)) {
                ++skipped_;
                continue;
            }
            if (entry->RealtimeUsec < since_) continue;
            return 1;
        }
    }

    uint64_t Skipped() const override { return skipped_; }

private:
    bool Parse(const char* p, const char* end, JournalEntry* entry) {
        *entry = JournalEntry();
        bool time = false, identifier = false, message = false, facility = false, priority = false;
        p = SkipBlanks(p, end);
        if (p >= end || *p != '{') return false;
        p = SkipBlanks(p + 1, end);
        bool first = true;
        while (p < end && *p != '}') {
            if (!first) {
                if (*p != ',') return false;
                p = SkipBlanks(p + 1, end);
            }
            first = false;
            if (p >= end || *p != '"' || !ParseString(&p, end, &key_)) return false;
            p = SkipBlanks(p, end);
            if (p >= end || *p != ':') return false;
            p = SkipBlanks(p + 1, end);
            std::string* into = nullptr;
            bool* seen = nullptr;
            if (key_ == "__REALTIME_TIMESTAMP") {
                into = &number_;
                seen = &time;
            } else if (key_ == "MESSAGE") {
                into = &message_;
                seen = &message;
            } else if (key_ == "SYSLOG_IDENTIFIER") {
                into = &identifier_;
                seen = &identifier;
            } else if (key_ == "PRIORITY") {
                into = &priority_;
                seen = &priority;
            } else if (key_ == "SYSLOG_FACILITY") {
                into = &facility_;
                seen = &facility;
            }
            if (seen && *seen) into = nullptr;  // the first of a repeated field counts
            if (p < end && *p == 'n') into = nullptr;  // null: the entry has no such field
            if (!ParseValue(&p, end, into)) return false;
            if (into) *seen = true;
            p = SkipBlanks(p, end);
        }
        if (p >= end) return false;  // no closing brace
        uint64_t value = 0;
        if (!time || !Digits(number_, &entry->RealtimeUsec)) return false;  // an entry has its time
        if (priority && Digits(priority_, &value) && value <= 7) entry->Priority = static_cast<int>(value);
        if (facility && Digits(facility_, &value) && value <= 23) entry->Facility = static_cast<int>(value);
        if (identifier) entry->Identifier = identifier_;
        if (message) {
            entry->Message = message_;
            entry->HasMessage = true;
        }
        return true;
    }

    // Reads the next block behind what is left of the buffer (the file is
    // streamed: the buffer holds a block and the line that crosses it).
    void Fill() {
        if (pos_ > 0) {
            data_.erase(0, pos_);
            pos_ = 0;
        }
        const size_t old = data_.size();
        data_.resize(old + kBlock);
        ssize_t n;
        do {
            n = ::read(fd_, data_.data() + old, kBlock);
        } while (n < 0 && errno == EINTR);
        data_.resize(old + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) atEnd_ = true;
        if (n < 0) failed_ = true;
    }

    static constexpr size_t kBlock = 1 << 20;
    int fd_;
    std::string data_;
    size_t pos_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    uint64_t since_ = 0;
    uint64_t skipped_ = 0;
    std::string key_, number_, message_, identifier_, priority_, facility_;
};

}  // namespace

std::unique_ptr<JournalReader> OpenJsonJournal(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return std::make_unique<JsonJournal>(fd);
}

}  // namespace qv::services
