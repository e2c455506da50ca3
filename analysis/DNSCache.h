// The reverse-DNS cache: the names learned by look-ups, kept across report
// runs in two files of the registration's data folder.
//
// "NSLOOKUP.DTX" holds one text line per name learned, appended at its end:
// "NAME A.B.C.D TIME\r\n" (TIME: seconds since 1970 of the writing, upper-case
// hexadecimal). A failed look-up is remembered with the numeric text as its
// name. "NSLOOKUP.DIN" holds the index: N little-endian 32-bit addresses
// (index 0 the newest, an address 0 ends the used part), then the N byte
// offsets of their lines in NSLOOKUP.DTX. docs/stored-files.md describes both.
//
// In memory the index is held whole, with a hash from address to its newest
// entry, and every name once read from NSLOOKUP.DTX stays in memory, so a
// repeated address costs no file read. Closing the cache rewrites both files
// through a temporary file and a rename: NSLOOKUP.DTX keeps only the lines
// still indexed (expired failures and lines fallen off the index are
// dropped), NSLOOKUP.DIN the index with the new offsets.
//
// Trouble: a damaged index (a size that is no multiple of 8, an offset past
// the end of NSLOOKUP.DTX) or a line that does not match its entry is
// ignored with a trace and a message (problem()); the cache starts empty or
// drops the entry, never reads a wrong line. A file that cannot be opened or
// written switches the cache off until it is opened again; look-ups go on
// without it.
//
// The cache is used on the host's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr const char* kDNSCacheTextFile = "NSLOOKUP.DTX";
inline constexpr const char* kDNSCacheIndexFile = "NSLOOKUP.DIN";
// The index size when neither the setting nor the index file asks for more.
inline constexpr uint32_t kDefaultDNSCacheEntries = 50000;
// Days a failed look-up is remembered ([Defaults] DNSFailedLookupDays).
inline constexpr uint32_t kDefaultFailedLookupDays = 7;
// Longest name kept (characters).
inline constexpr size_t kMaxHostNameLength = 99;

// True when name is a host name the cache and the reports take: 1 to 99
// characters, each a letter, digit, '-', '_' or '.'.
bool IsStorableHostName(const char* name);

// DNSCache_Lookup answers.
inline constexpr int kDNSCacheMiss = 0;   // not found, or the cache is closed
inline constexpr int kDNSCacheFound = 4;  // the text was replaced by the name
inline constexpr int kDNSCacheNoAddress = 5;  // the text is no dotted address

class DNSCache {
public:
    DNSCache() = default;
    ~DNSCache();
    DNSCache(const DNSCache&) = delete;
    DNSCache& operator=(const DNSCache&) = delete;

    // Opens the two files in folder (ending with a separator), creating them
    // when missing, and reads the index. entries: the index size (0: the
    // index file's entry count when above 50000, else 50000); failedAge:
    // seconds a failed look-up is kept. An open cache is closed first.
    // Answers false when a file cannot be opened (the cache stays closed).
    bool Open(const std::string& folder, uint32_t entries, uint32_t failedAge);
    // Rewrites the files (see above) and closes the cache. Nothing when
    // closed.
    void Close();
    bool IsOpen() const { return textFd_ >= 0; }

    // text: a dotted address, in a buffer of room bytes. kDNSCacheFound
    // replaces it by the cached name (cut to room - 1) and sets *address.
    int Lookup(uint32_t* address, char* text, size_t room);
    // Appends the line of address and name and puts it at index 0 (the
    // oldest entry falls off a full index). A failed write closes the cache
    // without rewriting it.
    void Add(uint32_t address, const char* name);
    // Empties the cache: closes it, deletes both files from folder and opens
    // a fresh cache there.
    bool Flush(const std::string& folder, uint32_t entries, uint32_t failedAge);

    // Addresses indexed (for tests and statistics), the index size, and the
    // last problem met reading the files ("" when none).
    size_t Count() const { return byAddress_.size(); }
    uint32_t Capacity() const { return capacity_; }
    const std::string& problem() const { return problem_; }

    // The clock of the write times (seconds since 1970); tests set it.
    uint32_t (*now)() = nullptr;

private:
    struct Entry {
        uint32_t address = 0;  // 0: dropped
        uint32_t offset = 0;
        uint64_t seq = 0;
        bool loaded = false;   // name and written hold the line's values
        uint32_t written = 0;
        bool failed = false;   // name is the address itself: a failed look-up
        std::string name;
    };

    uint32_t Now() const;
    Entry* Find(uint32_t address);
    void Drop(Entry& entry);
    // Reads and checks the entry's line; false when it cannot be read or
    // does not belong to the entry.
    bool Load(Entry& entry);
    bool Expired(const Entry& entry) const;
    void Problem(const std::string& text);
    void CloseFiles();

    std::string folder_;
    int textFd_ = -1;
    uint64_t textSize_ = 0;
    uint32_t capacity_ = 0;
    uint32_t failedAge_ = 0;
    uint64_t nextSeq_ = 1;
    std::deque<Entry> entries_;                         // front: index 0, the newest
    std::unordered_map<uint32_t, uint64_t> byAddress_;  // address -> seq of its newest entry
    std::string problem_;
};

// The cache of the library's engine.
DNSCache& TheDNSCache();

// The cache opened in the registration's data folder with the module INI's
// [Defaults] DNSCacheEntries and DNSFailedLookupDays; 1, or 0 when it cannot
// be opened. An open cache is kept.
int DNSCache_Open();
void DNSCache_Close();
// See DNSCache::Lookup; text must hold room bytes.
int DNSCache_Lookup(uint32_t* address, char* text, size_t room);
void DNSCache_Add(uint32_t address, const char* name);
// ZAN_FlushDNSCache: empties the cache in the registration's data folder.
int DNSCache_Flush();

ZAN_NAMESPACE_END
