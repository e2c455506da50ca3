#include "platform/statuslog/StatusLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/Path.h"

namespace {

constexpr uint32_t kMagic = 0x514C5331;  // "QLS1"
constexpr size_t kWriteText = 259;
constexpr size_t kReadText = 255;

void Escape(const char* text, size_t length, std::string* out) {
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
            case '\t': *out += "\\t"; break;
            case '\r': *out += "\\r"; break;
            case '\n': *out += "\\n"; break;
            case '\\': *out += "\\\\"; break;
            default: *out += text[i]; break;
        }
    }
}

// An open log of this process, kept between entries: appending opens nothing
// per entry. A file deleted or replaced since (the log was cleared) is opened
// again.
struct OpenLog {
    std::mutex mutex;
    int fd = -1;
};

std::mutex g_logsMutex;
std::map<std::string, std::unique_ptr<OpenLog>>& Logs() {
    static std::map<std::string, std::unique_ptr<OpenLog>> logs;
    return logs;
}

OpenLog& LogFor(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_logsMutex);
    auto& slot = Logs()[path];
    if (!slot) slot = std::make_unique<OpenLog>();
    return *slot;
}

// Whether the open file is still in its folder: a log that was deleted (the
// log files were cleared), or replaced, has no link left.
bool StillThere(const OpenLog& log) {
    struct stat st;
    return ::fstat(log.fd, &st) == 0 && st.st_nlink > 0;
}

// Opens the log named by path (any case of an existing file's name).
bool Reopen(OpenLog& log, const std::string& path) {
    if (log.fd >= 0) ::close(log.fd);
    log.fd = ::open(qv::fs::ResolvePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log.fd < 0) return false;
    struct stat st;
    return ::fstat(log.fd, &st) == 0;
}

// Reads a log line by line.
struct Reader {
    FILE* file = nullptr;
    char* line = nullptr;
    size_t capacity = 0;
    std::vector<QVLS_ReadField> fields;
    // QVLS_SetReadFilter: "\t<id>=" and the texts that let an entry pass.
    std::string filterKey;
    std::vector<std::string> filterTexts;
    ~Reader() {
        if (file) std::fclose(file);
        std::free(line);
    }
};

// Reads the decimal digits at *p (at least one) into *value; false when
// there is none or the number is above limit (the digits are then damaged
// data, never a wrapped number).
bool ReadNumber(const char*& p, const char* end, uint64_t limit, uint64_t* value) {
    if (p == end || *p < '0' || *p > '9') return false;
    uint64_t n = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        n = n * 10 + static_cast<uint64_t>(*p++ - '0');
        if (n > limit) return false;  // limit is far below 2^64 / 10: n never wraps
    }
    *value = n;
    return true;
}

// Parses "time<TAB>id=text..." (length bytes at line) into fields; false for
// a damaged line. A time or id that does not fit its 32-bit field makes the
// line damaged.
bool ParseLine(const char* line, size_t length, std::vector<QVLS_ReadField>* fields) {
    fields->clear();
    const char* p = line;
    const char* end = line + length;
    uint64_t time = 0;
    if (!ReadNumber(p, end, INT32_MAX, &time)) return false;
    while (p < end) {
        if (*p++ != '\t') return false;
        bool negative = p < end && *p == '-';
        if (negative) ++p;
        uint64_t id = 0;
        if (!ReadNumber(p, end, negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX}, &id)) return false;
        if (p == end || *p++ != '=') return false;
        QVLS_ReadField& field = fields->emplace_back();
        field.id = static_cast<int32_t>(negative ? -static_cast<int64_t>(id) : static_cast<int64_t>(id));
        field.time = static_cast<int32_t>(time);
        size_t kept = 0;
        while (p < end && *p != '\t') {
            char c = *p++;
            if (c == '\\') {
                if (p == end) return false;
                char code = *p++;
                c = code == 't' ? '\t' : code == 'r' ? '\r' : code == 'n' ? '\n' : code == '\\' ? '\\' : 0;
                if (!c) return false;
            }
            if (kept < kReadText) field.text[kept++] = c;
        }
        field.text[kept] = '\0';
    }
    return !fields->empty();
}

std::atomic<QVLS_Clock> gClock{nullptr};

// Whether a stored line passes the reader's filter: it has no field of the
// filter's id, or the first one's stored text is one of the texts. Only the
// line's bytes are looked at; nothing is decoded.
bool PassesFilter(const Reader& reader, const char* line, size_t length) {
    if (reader.filterKey.empty()) return true;
    const char* end = line + length;
    const char* at = static_cast<const char*>(::memmem(line, length, reader.filterKey.data(), reader.filterKey.size()));
    if (!at) return true;
    const char* text = at + reader.filterKey.size();
    const char* stop = static_cast<const char*>(std::memchr(text, '\t', static_cast<size_t>(end - text)));
    const size_t size = static_cast<size_t>((stop ? stop : end) - text);
    for (const std::string& wanted : reader.filterTexts)
        if (wanted.size() == size && std::memcmp(wanted.data(), text, size) == 0) return true;
    return false;
}

}  // namespace

void QVLS_SetClock(QVLS_Clock clock) { gClock.store(clock); }

int QVLS_WriteEntryIntoLogStatusFile(int, const QVLS_Field* fields, int count, int, const char* path, int) {
    if (!fields || count <= 0 || !path || !*path) return 0;
    const QVLS_Clock clock = gClock.load();
    std::string line = std::to_string(clock ? clock() : static_cast<long long>(std::time(nullptr)));
    for (int i = 0; i < count; ++i) {
        line += '\t';
        line += std::to_string(fields[i].id);
        line += '=';
        Escape(fields[i].text, ::strnlen(fields[i].text, kWriteText), &line);
    }
    line += "\r\n";
    const std::string file = path;
    OpenLog& log = LogFor(file);
    std::lock_guard<std::mutex> lock(log.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (log.fd < 0 && !Reopen(log, file)) return 0;
        if (::flock(log.fd, LOCK_EX) != 0) return 0;
        // Cleared since it was opened: write to a new file.
        if (!StillThere(log)) {
            ::flock(log.fd, LOCK_UN);
            if (!Reopen(log, file)) return 0;
            continue;
        }
        bool written = qv::fs::WriteAll(log.fd, line.data(), line.size());
        ::flock(log.fd, LOCK_UN);
        return written ? 1 : 0;
    }
    return 0;
}

int QVLS_LogStatusFileStartup(const char* path, QVLS_LogRecord* record) {
    if (!record) return 0;
    std::memset(record, 0, sizeof *record);
    if (!path) return 0;
    auto reader = std::make_unique<Reader>();
    reader->file = std::fopen(qv::fs::ResolvePath(path).c_str(), "rb");
    if (!reader->file) return 0;
    record->magic = kMagic;
    record->reader = reader.release();
    return 1;
}

QVLS_ReadField* QVLS_ReadEntryFromLogStatusFile(void*, QVLS_LogRecord* record, int, uint32_t*, int, int* count,
                                                char*) {
    if (count) *count = 0;
    if (!record || record->magic != kMagic || !record->reader) return nullptr;
    Reader& reader = *static_cast<Reader*>(record->reader);
    for (;;) {
        ssize_t n = ::getline(&reader.line, &reader.capacity, reader.file);
        // The end, or a last line without its line end (an entry still being
        // written, or cut off).
        if (n <= 0 || reader.line[n - 1] != '\n') return nullptr;
        size_t length = static_cast<size_t>(n) - 1;
        if (length > 0 && reader.line[length - 1] == '\r') --length;
        if (!PassesFilter(reader, reader.line, length)) continue;
        if (!ParseLine(reader.line, length, &reader.fields)) continue;  // a damaged line
        size_t bytes = reader.fields.size() * sizeof(QVLS_ReadField);
        auto* entry = static_cast<QVLS_ReadField*>(std::malloc(bytes));
        if (!entry) return nullptr;
        std::memcpy(entry, reader.fields.data(), bytes);
        if (count) *count = static_cast<int>(reader.fields.size());
        return entry;
    }
}

int QVLS_SetReadFilter(QVLS_LogRecord* record, int32_t id, const char* const* texts, int count) {
    if (!record || record->magic != kMagic || !record->reader) return 0;
    Reader& reader = *static_cast<Reader*>(record->reader);
    reader.filterKey.clear();
    reader.filterTexts.clear();
    if (count <= 0 || !texts) return 1;
    reader.filterKey = "\t" + std::to_string(id) + "=";
    for (int i = 0; i < count; ++i) {
        if (!texts[i]) continue;
        std::string stored;
        Escape(texts[i], std::strlen(texts[i]), &stored);
        reader.filterTexts.push_back(std::move(stored));
    }
    return 1;
}

void QVLS_FreeMemory(QVLS_ReadField** fields, int) {
    if (!fields) return;
    std::free(*fields);
    *fields = nullptr;
}

void QVLS_LogStatusFileCleanup(QVLS_LogRecord* record) {
    if (!record || record->magic != kMagic) return;
    delete static_cast<Reader*>(record->reader);
    record->reader = nullptr;
    record->magic = 0;
}
