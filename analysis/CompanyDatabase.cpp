/*
 * Finds the organisation behind a domain by asking the context's intranet list first and then
 * bisecting the sorted, scrambled company file on disk. CompanyDB_Lookup is the common entry: it
 * tries the list, then the answers remembered in the context's cache, then FileLookup, which reads
 * and unscrambles blocks and has CompanyDB_ParseLine split their lines. Row titles and the
 * self-check both go through it and so share that cache. The cache keeps the addend and file size
 * it was made with, so it must be dropped together with the file.
 */
#include "analysis/CompanyDatabase.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

#include "analysis/AnalysisContextBase.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

// The file's answers by lower-cased domain, for the file's size they were
// found in, and the addend the file is read with.
struct CompanyLookupCache {
    uint8_t addend = kDefaultCompanyFileAddend;
    uint32_t fileSize = 0;
    struct Answer {
        bool found = false;
        CompanyRecord record;
    };
    // Misses are kept as well as hits, so an unknown domain is not bisected again either.
    std::unordered_map<std::string, Answer> answers;
    // The lower-cased key of the lookup under way: a domain asked again
    // costs no allocation.
    std::string key;
};

// Defined here because the cache type is complete only here; the context's header sees just a
// forward declaration.
void CompanyLookupCacheDeleter::operator()(CompanyLookupCache* cache) const { delete cache; }

namespace {

constexpr uint32_t kBisectBlock = 1024;
// A range this short fits one bisect block with its last line whole: a line starting at byte 399
// with 299 characters and CR LF needs 700 of the 1024 bytes.
constexpr uint32_t kLinearRange = 400;
constexpr uint32_t kCheckBlock = 300;
// Domains remembered per context; past this the answers start again, so a
// log of endless distinct visitors cannot grow the cache without bound.
constexpr size_t kMaxCachedAnswers = 16384;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

using qv::text::AsciiLower;
using qv::text::AsciiUpper;
using qv::text::CompareNoCase;
using qv::text::EqualsNoCase;

template <size_t N>
void CopyField(char (&out)[N], std::string_view text) {
    // Longer text is cut to leave room for the terminator: a city of 60 characters keeps its first
    // 49 in szCity.
    size_t count = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

// Reads up to size bytes at offset and unscrambles them; the count read, or
// -1 on a read error.
ssize_t ReadBlock(int fd, uint32_t offset, char* block, size_t size, uint8_t addend) {
    // pread takes the offset as an argument and leaves the descriptor's position alone. A read
    // interrupted by a signal is repeated, since a caller would otherwise take it for a failed
    // lookup. Near the end of the file the count can be below size.
    ssize_t count;
    do {
        count = ::pread(fd, block, size, static_cast<off_t>(offset));
    } while (count < 0 && errno == EINTR);
    if (count > 0) UnscrambleCompanyBlock(block, static_cast<size_t>(count), addend);
    return count;
}

// The first line end in block[from, count), or count when there is none.
size_t FindLineEnd(const char* block, size_t from, size_t count) {
    for (size_t i = from; i < count; ++i)
        if (IsLineEnd(block[i])) return i;
    return count;
}

bool IntranetLookup(const AnalysisContextBase* context, std::string_view key, CompanyRecord* out) {
    bool withOrganisation = key.find(kRecordSeparator) != std::string_view::npos;
    // The first matching entry wins. A key with the separator must match domain and organisation
    // together, which tells apart entries that share a domain.
    for (const IntranetEntry& entry : context->intranetEntries) {
        bool match = withOrganisation
                         ? EqualsNoCase(key, entry.domain + kRecordSeparator + entry.company)
                         : EqualsNoCase(key, entry.domain);
        if (!match) continue;
        *out = CompanyRecord{};
        CopyField(out->szLine, entry.company);
        // An intranet record holds the organisation at the start of szLine and no domain, so
        // organisation() works on it but DomainOf does not.
        out->wOrgOffset = 0;
        CopyField(out->szCity, entry.city);
        CopyField(out->szState, entry.state);
        CopyField(out->szCountry, entry.country);
        return true;
    }
    return false;
}

// The domain of a parsed line (szLine up to its cut comma).
std::string_view DomainOf(const CompanyRecord& record) { return std::string_view(record.szLine); }

// The bisection and the linear end over the file.
bool FileLookup(int fd, uint32_t size, std::string_view key, uint8_t addend, CompanyRecord* out) {
    char block[kBisectBlock];
    // low is 0 or the start of a line; high bounds, exclusively, where the sought line may start.
    // Both steps below must keep this, because the linear end parses from low without looking for
    // a line start first.
    uint32_t low = 0, high = size;
    while (high - low > kLinearRange) {
        uint32_t middle = low + (high - low) / 2;
        ssize_t count = ReadBlock(fd, middle, block, sizeof block, addend);
        if (count < 2) return false;
        size_t n = static_cast<size_t>(count);
        // The middle usually falls inside a line, so the rest of that line is skipped and the next
        // one is compared.
        size_t end = FindLineEnd(block, 0, n);
        if (end == n) return false;  // a block without a line end: a damaged or foreign file
        size_t next = end + 1;
        if (next < n && IsLineEnd(block[next])) ++next;
        // The key against the start of the next line, over the key's length.
        std::string_view line(block + next, std::min(n - next, key.size()));
        int order = CompareNoCase(line, key);
        if (order == 0) {
            uint16_t length = 0;
            return CompanyDB_ParseLine(block + next, n - next, out, &length) && EqualsNoCase(DomainOf(*out), key);
        }
        // With low 0 and high 10000 the middle is 5000. If CR LF stands at block positions 20 and
        // 21, end is 20 and next is 22: a key above the line at 5022 moves low to 5022, a key
        // below it moves high to 5020, which still leaves the line around the middle in range.
        uint32_t newLow = low, newHigh = high;
        if (order < 0)
            newLow = middle + static_cast<uint32_t>(next);
        else
            newHigh = std::min(high, middle + static_cast<uint32_t>(end));
        if (newLow >= newHigh) return false;
        // A line longer than half the range gives no progress: the rest is
        // read whole below.
        if (newLow == low && newHigh == high) break;
        low = newLow;
        high = newHigh;
    }
    ssize_t count = ReadBlock(fd, low, block, sizeof block, addend);
    if (count <= 0) return false;
    size_t n = static_cast<size_t>(count);
    size_t position = 0;
    // The block may reach past high, so the range is tested as well as the bytes read. As the
    // lines are sorted, the first domain above the key ends the search. *out serves as the working
    // record here, so after a miss it can hold some other line.
    while (position < n && low + position < high) {
        uint16_t length = 0;
        if (!CompanyDB_ParseLine(block + position, n - position, out, &length)) return false;
        int order = CompareNoCase(DomainOf(*out), key);
        if (order == 0) return true;
        if (order > 0) return false;
        position += length;
    }
    return false;
}

CompanyLookupCache* CacheOf(AnalysisContextBase* context) {
    if (!context->companyCache) {
        // Running out of memory here gives null, not an exception; callers then work on the file
        // without remembering answers.
        context->companyCache.reset(new (std::nothrow) CompanyLookupCache);
        if (!context->companyCache) return nullptr;
        context->companyCache->addend = CompanyFileAddend();
        context->companyCache->fileSize = context->companyFileSize;
    }
    return context->companyCache.get();
}


// The company database's self-check runs before the first company title of
// the engine (report runs and their tokens come from the host's thread).
struct CompanyTitleCheck {
    bool done = false;
};

}  // namespace

uint8_t CompanyFileAddend() {
    std::string ini = TheEngine().Utilities().ModuleIni();
    int value = GetPrivateProfileInt("Defaults", kCompanyFileAddendKey, kDefaultCompanyFileAddend, ini.c_str());
    // A setting outside a byte's range, such as 300, gives the default instead of being cut to 8
    // bits.
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : kDefaultCompanyFileAddend;
}

void UnscrambleCompanyBlock(char* bytes, size_t count, uint8_t addend) {
    for (size_t i = 0; i < count; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        // Each byte is decoded on its own, so a block can start anywhere in the file. The
        // subtraction wraps modulo 256: with addend 41, a stored 138 becomes 97 ('a') and a stored
        // 37 becomes 252.
        if (b > 13) bytes[i] = static_cast<char>(static_cast<unsigned char>(b - addend));
    }
}

int CompanyDB_Lookup(AnalysisContextBase* context, uint32_t size, const char* key, CompanyRecord* out) {
    if (!context || !key || !out) return 0;
    std::string_view sought(key);
    // The intranet list is searched anew on each call and its answers are not cached; it also
    // works when no company file is open.
    if (IntranetLookup(context, sought, out)) return 1;
    if (context->companyFile < 0) return 0;
    CompanyLookupCache* cache = CacheOf(context);
    uint8_t addend = cache ? cache->addend : CompanyFileAddend();
    // The remembered answers hold for one file size only, so a call with another size goes
    // straight to the file and leaves the cache as it is.
    if (!cache || cache->fileSize != size) return FileLookup(context->companyFile, size, sought, addend, out) ? 1 : 0;
    try {
        std::string& lowered = cache->key;
        lowered.assign(sought);
        // Lower-casing the key matches the case-blind comparisons of the search, so "Example.COM"
        // and "example.com" share one answer.
        for (char& c : lowered) c = AsciiLower(c);
        auto found = cache->answers.find(lowered);
        if (found != cache->answers.end()) {
            if (found->second.found) *out = found->second.record;
            return found->second.found ? 1 : 0;
        }
        // The search fills a local record, so on this path a miss leaves the caller's *out
        // untouched.
        CompanyLookupCache::Answer answer;
        answer.found = FileLookup(context->companyFile, size, sought, addend, &answer.record);
        if (answer.found) *out = answer.record;
        if (cache->answers.size() >= kMaxCachedAnswers) cache->answers.clear();
        cache->answers.emplace(lowered, answer);
        return answer.found ? 1 : 0;
    } catch (const std::bad_alloc&) {
        // Memory for the cache ran out: the answer comes from the file again, unremembered, and
        // the lookup itself does not fail.
        return FileLookup(context->companyFile, size, sought, addend, out) ? 1 : 0;
    }
}

int CompanyDB_ParseLine(const char* text, size_t length, CompanyRecord* out, uint16_t* lineLength) {
    if (!text || !out) return 0;
    size_t end = FindLineEnd(text, 0, length);
    if (end == length) return 0;                   // no line end within length
    if (end >= sizeof out->szLine) return 0;       // longer than a line can be
    std::string_view line(text, end);
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) return 0;
    size_t total = end + 1;
    if (total < length && IsLineEnd(text[total])) ++total;
    *out = CompanyRecord{};
    std::memcpy(out->szLine, text, end);
    out->szLine[end] = '\0';
    out->szLine[comma] = '\0';
    // For "acme.com,Acme, Inc,boston,ma,us" the comma is at 8 and the organisation starts at 9.
    // Cutting from the end takes "us", "ma" and "boston" and leaves "Acme, Inc" with its own
    // comma. With fewer commas the loop stops early and the remaining fields stay empty.
    out->wOrgOffset = static_cast<uint16_t>(comma + 1);
    // Country, state and city from the end, each cut at its comma; only
    // commas of the organisation's part count.
    char* rest = out->szLine + out->wOrgOffset;
    char* fields[3] = {out->szCountry, out->szState, out->szCity};
    size_t sizes[3] = {sizeof out->szCountry, sizeof out->szState, sizeof out->szCity};
    for (int f = 0; f < 3; ++f) {
        char* cut = std::strrchr(rest, ',');
        if (!cut) break;
        std::snprintf(fields[f], sizes[f], "%s", cut + 1);
        *cut = '\0';
    }
    // The country is left as the file spells it.
    TitleCaseWords(out->szState);
    TitleCaseWords(out->szCity);
    TitleCaseWords(rest);
    if (lineLength) *lineLength = static_cast<uint16_t>(total);
    return 1;
}

int CompanyDB_SelfCheck(AnalysisContextBase* context, const CompanyCheckStatusFn& status, CompanyCheckCounts* counts) {
    CompanyCheckCounts local;
    // seen refers to the caller's counts or to a local, so the loop needs no null test; the counts
    // are zeroed even when no file is open.
    CompanyCheckCounts& seen = counts ? *counts : local;
    seen = CompanyCheckCounts{};
    if (!context || context->companyFile < 0) return 0;
    uint32_t size = context->companyFileSize;
    CompanyLookupCache* cache = CacheOf(context);
    uint8_t addend = cache ? cache->addend : CompanyFileAddend();
    char block[kCheckBlock + 1];
    char text[160];
    uint32_t offset = 0;
    while (offset < size) {
        ssize_t count = ReadBlock(context->companyFile, offset, block, kCheckBlock, addend);
        if (count <= 0) break;
        size_t n = static_cast<size_t>(count);
        size_t end = FindLineEnd(block, 0, n);
        if (end == n) break;  // a line too long for the check: the rest of the file is not read
        size_t next = end + 1;
        if (next < n && IsLineEnd(block[next])) ++next;
        // The offset moves past the line before anything can continue the loop. A CR in the last
        // byte of a block leaves its LF to the next read, where it counts as an empty line and is
        // skipped.
        offset += static_cast<uint32_t>(next);
        if (end == 0) continue;  // an empty line names no domain
        std::string_view line(block, end);
        std::string key(line.substr(0, line.find(',')));
        ++seen.lines;
        if (status) {
            // The precision of 100 keeps a long key from pushing the rest of the message out of
            // the 160 bytes.
            std::snprintf(text, sizeof text, "Looking for: %.100s of %ld", key.c_str(), static_cast<long>(seen.lines));
            status(text);
        }
        CompanyRecord record;
        if (CompanyDB_Lookup(context, size, key.c_str(), &record)) continue;
        ++seen.missing;
        std::snprintf(text, sizeof text, "Couldn't find %ld domains. [%.100s]", static_cast<long>(seen.missing),
                      key.c_str());
        if (TheEngine().Utilities().AskYesNo("Stop?", text)) return 0;
    }
    // Every domain found is nothing to report.
    if (seen.missing > 0) {
        std::snprintf(text, sizeof text, "Couldn't find %ld domains.", static_cast<long>(seen.missing));
        TheEngine().Utilities().ShowError(" Error ", text);
    }
    return 1;
}

int IntranetName(const AnalysisContextBase* context, const char* name, std::string* out) {
    // A name that already carries an organisation is refused, so applying this twice cannot append
    // a second one.
    if (!context || !name || !out || std::strchr(name, kRecordSeparator)) return 0;
    for (const IntranetEntry& entry : context->intranetEntries) {
        if (!EqualsNoCase(name, entry.domain)) continue;
        *out = std::string(name) + kRecordSeparator + entry.company;
        return 1;
    }
    return 0;
}

void TitleCaseWords(char* text) {
    if (!text || !*text) return;
    // Each test runs only if the one before matched a character other than the terminator, so a
    // text shorter than four characters is not read past its end.
    bool example = AsciiLower(text[0]) == 'e' && text[1] == '.' && AsciiLower(text[2]) == 'g' && text[3] == '.';
    if (!example) text[0] = AsciiUpper(text[0]);
    for (size_t i = 1; text[i]; ++i) {
        char c = text[i];
        // "research & co-op" becomes "Research & Co-Op". At the last character text[i + 1] is the
        // terminator, which stays as it is.
        if (c == ' ' || c == ',' || c == '-' || c == '&') text[i + 1] = AsciiUpper(text[i + 1]);
        if (c == '.' && !example && text[i + 1] && text[i + 2] == '.') text[i - 1] = AsciiUpper(text[i - 1]);
    }
}


std::string CompanyTitleOfRow(AnalysisContextBase* context, const std::string& name,
                              const CompanyCheckStatusFn& status) {
    if (!context || context->companyFile < 0 || name.empty()) return "";
    // The flag belongs to the engine, not the context, so later runs skip the check. It is set
    // before the check starts, and a check the user stops is not repeated. Without a company file
    // the function returns earlier and the flag stays clear.
    if (bool& checked = TheEngine().State<CompanyTitleCheck>().done; !checked) {
        checked = true;
        (void)CompanyDB_SelfCheck(context, status);
    }
    size_t separator = name.find(kRecordSeparator);
    std::string domain = name.substr(0, separator);
    // A separator with nothing after it counts as no organisation, and the bare domain is looked
    // up.
    bool withOrganisation = separator != std::string::npos && separator + 1 < name.size();
    CompanyRecord record;
    if (CompanyDB_Lookup(context, context->companyFileSize, (withOrganisation ? name : domain).c_str(), &record))
        return record.organisation();
    size_t last = domain.rfind('.');
    // A leading dot as the only one is turned away here, because last - 1 would wrap around and
    // search the whole name.
    if (last == std::string::npos || last == 0) return "";
    size_t before = domain.rfind('.', last - 1);
    // A name of just two labels was already looked up whole, so there is nothing shorter to try.
    if (before == std::string::npos) return "";
    std::string lastTwo = domain.substr(before + 1);
    if (CompanyDB_Lookup(context, context->companyFileSize, lastTwo.c_str(), &record)) return record.organisation();
    return "";
}

ZAN_NAMESPACE_END
