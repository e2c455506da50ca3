/*
 * Keeps look-up results in a deque, newest first, backed by a text file and an index file. Open
 * reads only the index; an entry's line is read and checked when Lookup or Close first needs it.
 * Add appends its line to the text file at once, but the index file is written only by Close,
 * which also compacts the text. Entries carry consecutive seq numbers, so the hash from address to
 * seq gives a position by subtraction. The DNSCache_ functions run the same steps on the engine's
 * one cache, with settings from the module INI.
 */
#include "analysis/DNSCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "foundation/ByteCoding.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/net/ReverseLookup.h"
#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Longest line the cache writes: a 99-character name, a 15-character
// address, 8 hexadecimal digits, two blanks and CR LF.
constexpr size_t kMaxLineLength = 128;

// Plain ASCII ranges, so the locale has no effect and the bytes of a UTF-8 letter such as "é" are
// refused.
bool IsHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool IsTokenEnd(char c) { return c == '\0' || c == '\r' || c == '\n' || c == ',' || c == ' '; }

std::string FormatLine(const std::string& name, uint32_t address, uint32_t written) {
    // The longest tail is 27 characters (blank, 15, blank, 8, CR LF) and a terminator, so 40 bytes
    // suffice.
    char tail[40];
    std::snprintf(tail, sizeof tail, " %s %X\r\n", qv::net::DottedAddress(address).c_str(), written);
    return name + tail;
}

// pwrite may write fewer bytes than asked, so the loop goes on from done until all are written. An
// interrupted call is repeated; any other error, or a call that writes nothing, fails.
bool WriteAt(int fd, const std::string& bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool IsStorableHostName(const char* name) {
    if (!name || !*name) return false;
    size_t length = 0;
    // The length test comes before the step, so the 100th character is refused without reading the
    // rest of a longer name.
    for (const char* p = name; *p; ++p, ++length)
        if (length >= kMaxHostNameLength || !IsHostNameCharacter(*p)) return false;
    return true;
}

DNSCache::~DNSCache() { Close(); }

uint32_t DNSCache::Now() const { return now ? now() : static_cast<uint32_t>(std::time(nullptr)); }

// Keeps only the latest message; Open clears it.
void DNSCache::Problem(const std::string& text) {
    problem_ = text;
    qvTrace("DNS cache: %s", text.c_str());
}

bool DNSCache::Open(const std::string& folder, uint32_t entries, uint32_t failedAge) {
    Close();
    problem_.clear();
    folder_ = folder;
    failedAge_ = failedAge;
    std::string textPath = qv::fs::ResolvePath(folder + kDNSCacheTextFile);
    std::string indexPath = qv::fs::ResolvePath(folder + kDNSCacheIndexFile);
    // No O_TRUNC: the lines already in the file must survive, since the index refers to them by
    // offset.
    int textFd = ::open(textPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (textFd < 0) {
        Problem("cannot open " + textPath + ": " + std::strerror(errno));
        return false;
    }
    // Opened only to create the file and to show that it can be written; reading and rewriting go
    // by path, so the descriptor is closed again.
    int indexFd = ::open(indexPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (indexFd < 0) {
        Problem("cannot open " + indexPath + ": " + std::strerror(errno));
        ::close(textFd);
        return false;
    }
    ::close(indexFd);
    struct stat info {};
    if (::fstat(textFd, &info) != 0) {
        ::close(textFd);
        return false;
    }
    // From here IsOpen() is true, so the early returns below leave an empty cache that still
    // works.
    textFd_ = textFd;
    textSize_ = static_cast<uint64_t>(info.st_size);

    std::string index;
    if (!qv::fs::ReadFile(indexPath, &index)) index.clear();
    uint32_t stored = static_cast<uint32_t>(index.size() / 8);
    capacity_ = entries ? entries : (stored > kDefaultDNSCacheEntries ? stored : kDefaultDNSCacheEntries);
    if (index.size() % 8 != 0) {
        Problem(std::string(kDNSCacheIndexFile) + " is damaged (its size is no multiple of 8); the cache starts empty");
        return true;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(index.data());
    // The first half holds the addresses, the second the offsets: with 4 entries, bytes 0 to 15
    // and 16 to 31.
    ByteReader addresses(bytes, index.size() / 2);
    ByteReader offsets(bytes + index.size() / 2, index.size() / 2);
    std::vector<std::pair<uint32_t, uint32_t>> read;
    // A capacity below the stored count cuts off the oldest entries, which stand last.
    for (uint32_t i = 0; i < stored && i < capacity_; ++i) {
        uint32_t address = 0, offset = 0;
        if (!addresses.ReadU32(&address) || !offsets.ReadU32(&offset)) break;
        if (address == 0) break;
        if (offset >= textSize_) {
            Problem(std::string(kDNSCacheIndexFile) + " names a line past the end of " + kDNSCacheTextFile +
                    "; the cache starts empty");
            return true;
        }
        read.emplace_back(address, offset);
    }
    // Index 0 gets the highest seq: with nextSeq_ 5 and three entries read they get 7, 6 and 5,
    // and nextSeq_ becomes 8.
    uint64_t newest = nextSeq_ + read.size() - 1;
    for (size_t i = 0; i < read.size(); ++i) {
        Entry entry;
        entry.address = read[i].first;
        entry.offset = read[i].second;
        entry.seq = newest - i;
        byAddress_.emplace(entry.address, entry.seq);  // the newest entry of an address wins
        entries_.push_back(std::move(entry));
    }
    nextSeq_ += read.size();
    return true;
}

DNSCache::Entry* DNSCache::Find(uint32_t address) {
    auto found = byAddress_.find(address);
    if (found == byAddress_.end() || entries_.empty()) return nullptr;
    // Neighbours in the deque differ by 1 in seq, so with 7 at the front, seq 5 is at position 2.
    // This holds only while entries join at the front and leave at the back.
    uint64_t position = entries_.front().seq - found->second;
    if (position >= entries_.size()) return nullptr;
    Entry& entry = entries_[position];
    return entry.seq == found->second ? &entry : nullptr;
}

// The entry stays in the deque with address 0, because removing it from the middle would break the
// positions Find computes. The hash is touched only when it points at this very entry, so dropping
// an older duplicate leaves the newer one reachable.
void DNSCache::Drop(Entry& entry) {
    auto found = byAddress_.find(entry.address);
    if (found != byAddress_.end() && found->second == entry.seq) byAddress_.erase(found);
    entry.address = 0;
}

bool DNSCache::Load(Entry& entry) {
    if (entry.loaded) return true;
    // The extra zero byte ends the text even when all 128 bytes are read. The read may run into
    // the following lines, but the tokens stop at the first line end.
    char line[kMaxLineLength + 1] = {};
    ssize_t n = ::pread(textFd_, line, kMaxLineLength, static_cast<off_t>(entry.offset));
    if (n <= 0) return false;
    line[n] = '\0';
    const char* p = line;
    // Skips blanks only. After a comma or a line end the next token is empty, so the address check
    // below fails.
    auto token = [&p] {
        while (*p == ' ') ++p;
        const char* start = p;
        while (!IsTokenEnd(*p)) ++p;
        return std::string(start, p);
    };
    std::string name = token();
    std::string address = token();
    std::string written = token();
    std::string dotted = qv::net::DottedAddress(entry.address);
    if (address != dotted || (name != dotted && !IsStorableHostName(name.c_str()))) {
        Problem("the line at offset " + std::to_string(entry.offset) + " of " + kDNSCacheTextFile +
                " does not belong to " + dotted + "; the entry is dropped");
        return false;
    }
    // Compared before name is moved from.
    entry.failed = name == dotted;
    entry.name = std::move(name);
    entry.written = static_cast<uint32_t>(std::strtoul(written.c_str(), nullptr, 16));
    entry.loaded = true;
    return true;
}

bool DNSCache::Expired(const Entry& entry) const {
    if (!entry.failed) return false;  // names stay
    uint32_t now = Now();
    // The first test keeps the unsigned subtraction from wrapping when the clock was set back. A
    // failure exactly failedAge_ seconds old is still kept.
    return now > entry.written && now - entry.written > failedAge_;
}

int DNSCache::Lookup(uint32_t* address, char* text, size_t room) {
    // Parsed before the open check, so text that is no address gets kDNSCacheNoAddress from a
    // closed cache too.
    std::optional<uint32_t> parsed = qv::net::ParseDottedAddress(text);
    if (!parsed) return kDNSCacheNoAddress;
    if (!IsOpen()) return kDNSCacheMiss;
    // Set before the search, so a miss in an open cache also hands back the parsed address.
    if (address) *address = *parsed;
    Entry* entry = Find(*parsed);
    if (!entry) return kDNSCacheMiss;
    if (!Load(*entry) || Expired(*entry)) {
        // Once dropped, the address misses at the next look-up without another file read.
        Drop(*entry);
        return kDNSCacheMiss;
    }
    // Must come before room - 1, which would wrap at 0.
    if (room == 0) return kDNSCacheMiss;
    size_t length = entry->name.size() < room - 1 ? entry->name.size() : room - 1;
    std::memcpy(text, entry->name.data(), length);
    text[length] = '\0';
    return kDNSCacheFound;
}

void DNSCache::Add(uint32_t address, const char* name) {
    if (!IsOpen() || address == 0) return;
    // A name that cannot be stored is replaced by the dotted address, which marks a failed
    // look-up.
    std::string kept = IsStorableHostName(name) ? std::string(name) : qv::net::DottedAddress(address);
    uint32_t written = Now();
    std::string line = FormatLine(kept, address, written);
    if (!WriteAt(textFd_, line, textSize_)) {
        Problem(std::string("cannot append to ") + kDNSCacheTextFile + ": " + std::strerror(errno) +
                "; the cache is off");
        CloseFiles();
        return;
    }
    Entry entry;
    entry.address = address;
    entry.offset = static_cast<uint32_t>(textSize_);
    entry.seq = nextSeq_++;
    entry.loaded = true;
    entry.written = written;
    entry.failed = kept == qv::net::DottedAddress(address);
    entry.name = std::move(kept);
    // Points the hash at the new entry. An older one for the same address stays in the deque,
    // taking up capacity, until it falls off the end or Close skips it.
    byAddress_[address] = entry.seq;
    entries_.push_front(std::move(entry));
    textSize_ += line.size();
    if (entries_.size() > capacity_) {
        // Drop must run before pop_back, or the hash would keep a seq that is no longer in the
        // deque.
        Drop(entries_.back());
        entries_.pop_back();
    }
}

// Forgets the entries without writing anything. nextSeq_ is not reset, so seq numbers go on rising
// after a reopen.
void DNSCache::CloseFiles() {
    if (textFd_ >= 0) ::close(textFd_);
    textFd_ = -1;
    textSize_ = 0;
    entries_.clear();
    byAddress_.clear();
}

void DNSCache::Close() {
    if (!IsOpen()) return;
    // The entries still indexed, newest first.
    std::vector<const Entry*> live;
    for (Entry& entry : entries_) {
        if (entry.address == 0) continue;
        auto found = byAddress_.find(entry.address);
        if (found == byAddress_.end() || found->second != entry.seq) continue;  // an older entry of an address
        if (!Load(entry) || Expired(entry)) continue;
        // The pointers stay valid because the deque is not resized before CloseFiles at the end.
        live.push_back(&entry);
    }
    // NSLOOKUP.DTX keeps their lines, oldest first.
    std::string text;
    std::vector<uint32_t> offsets(live.size());
    for (size_t i = live.size(); i-- > 0;) {
        // A line's offset is the text length before it is added. With two 36-byte lines the older
        // gets 0 and the newer, live[0], gets 36.
        offsets[i] = static_cast<uint32_t>(text.size());
        text += FormatLine(live[i]->name, live[i]->address, live[i]->written);
    }
    std::string textPath = qv::fs::ResolvePath(folder_ + kDNSCacheTextFile);
    std::string indexPath = qv::fs::ResolvePath(folder_ + kDNSCacheIndexFile);
    // The text file goes first, because its outcome decides which offsets the index must hold.
    if (!qv::fs::WriteFileAtomic(textPath, text)) {
        Problem("cannot rewrite " + textPath + ": " + std::strerror(errno));
        for (size_t i = 0; i < live.size(); ++i) offsets[i] = live[i]->offset;  // the old file stays
    }
    std::vector<uint8_t> index;
    index.reserve(static_cast<size_t>(capacity_) * 8);
    ByteWriter writer(index);
    // Both halves are padded with zeros to the full capacity, so the file size records the index
    // size: 4 entries make 32 bytes.
    for (uint32_t i = 0; i < capacity_; ++i) writer.PutU32(i < live.size() ? live[i]->address : 0);
    for (uint32_t i = 0; i < capacity_; ++i) writer.PutU32(i < live.size() ? offsets[i] : 0);
    if (!qv::fs::WriteFileAtomic(indexPath, std::string(index.begin(), index.end())))
        Problem("cannot write " + indexPath + ": " + std::strerror(errno));
    CloseFiles();
}

bool DNSCache::Flush(const std::string& folder, uint32_t entries, uint32_t failedAge) {
    // CloseFiles rather than Close, which would write both files anew just before they are
    // deleted.
    CloseFiles();
    for (const char* name : {kDNSCacheTextFile, kDNSCacheIndexFile}) {
        std::string path = qv::fs::ResolvePath(folder + name);
        if (qv::fs::Exists(path)) ::unlink(path.c_str());
    }
    return Open(folder, entries, failedAge);
}

DNSCache& TheDNSCache() { return TheEngine().State<DNSCache>(); }

namespace {

void CacheSettings(uint32_t* entries, uint32_t* failedAge) {
    std::string moduleIni = ModuleIniPath();
    // A missing, zero or negative setting gives 0, which leaves the index size to Open.
    int configured = GetPrivateProfileInt("Defaults", "DNSCacheEntries", 0, moduleIni.c_str());
    *entries = configured > 0 ? static_cast<uint32_t>(configured) : 0;
    // The default of 7 days gives 604800 seconds. With 0 days a failure expires as soon as the
    // clock moves past its second.
    int days = GetPrivateProfileInt("Defaults", "DNSFailedLookupDays", kDefaultFailedLookupDays, moduleIni.c_str());
    *failedAge = static_cast<uint32_t>(days > 0 ? days : 0) * 86400u;
}

}  // namespace

int DNSCache_Open() {
    DNSCache& cache = TheDNSCache();
    if (cache.IsOpen()) return 1;
    const std::string& folder = TheEngine().DataFolder();
    if (folder.empty()) return 0;
    uint32_t entries, failedAge;
    CacheSettings(&entries, &failedAge);
    return cache.Open(folder, entries, failedAge) ? 1 : 0;
}

void DNSCache_Close() { TheDNSCache().Close(); }

int DNSCache_Lookup(uint32_t* address, char* text, size_t room) { return TheDNSCache().Lookup(address, text, room); }

void DNSCache_Add(uint32_t address, const char* name) { TheDNSCache().Add(address, name); }

// Leaves the cache open even when it was closed before. Without a data folder nothing is deleted.
int DNSCache_Flush() {
    const std::string& folder = TheEngine().DataFolder();
    if (folder.empty()) return 0;
    uint32_t entries, failedAge;
    CacheSettings(&entries, &failedAge);
    return TheDNSCache().Flush(folder, entries, failedAge) ? 1 : 0;
}

ZAN_NAMESPACE_END
