// The web engine's hit classification; the streaming-media engine keeps its
// own.
#include "webanalysis/HitClassifier.h"

#include <strings.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "foundation/FileType.h"
#include "foundation/StringHelpers.h"
#include "logsource/QueryParamMap.h"
#include "logsource/TranslationPlugin.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "profile/URLReplacement.h"
#include "webanalysis/RebuiltURLMemo.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Appends to a fixed text buffer, cutting what does not fit and keeping it
// terminated.
class BoundedText {
public:
    BoundedText(char* out, size_t size) : out_(out), size_(size) { out_[0] = '\0'; }

    void Put(std::string_view text) {
        size_t room = size_ - 1 - length_;
        size_t n = text.size() < room ? text.size() : room;
        if (n == 0) return;  // an empty text may have no data pointer at all
        std::memcpy(out_ + length_, text.data(), n);
        length_ += n;
        out_[length_] = '\0';
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
    size_t length() const { return length_; }
    // Where the next character goes; null once the buffer is full.
    char* next() const { return length_ + 1 < size_ ? out_ + length_ : nullptr; }
    char last() const { return length_ ? out_[length_ - 1] : '\0'; }

private:
    char* out_;
    size_t size_;
    size_t length_ = 0;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The site of a hit that names none: "http://" and the host of an http home
// page URL, else the home page URL as it stands. Made once per context.
const std::string& HomePageSite(AnalysisContext* context) {
    if (!context->homePageSiteKnown) {
        char scheme[QVUI_MAX_SCHEME];
        char host[QVUI_MAX_PATH];
        QVUI_ParseURL(context->homePageURL.c_str(), scheme, host, nullptr, nullptr);
        if (strcasecmp(scheme, "http") == 0 && host[0])
            context->homePageSite = std::string("http://") + host;
        else
            context->homePageSite = context->homePageURL;
        context->homePageSiteKnown = true;
    }
    return context->homePageSite;
}

// name "." extension is one of the default pages (any case).
bool IsDefaultPage(const AnalysisContext* context, std::string_view name, std::string_view extension) {
    if (!context) return false;
    size_t length = name.size() + 1 + extension.size();
    for (const FilterString* page = context->defaultPages.get(); page; page = page->Next) {
        const char* text = page->Text;
        if (!text || std::strlen(text) != length) continue;
        if (strncasecmp(text, name.data(), name.size()) == 0 && text[name.size()] == '.' &&
            strncasecmp(text + name.size() + 1, extension.data(), extension.size()) == 0)
            return true;
    }
    return false;
}

using qv::text::AsciiLower;
using qv::text::AsciiLower8;

// The bytes of word equal to c, each marked by its top bit (exactly: no
// byte is marked for a neighbour's sake).
constexpr uint64_t BytesEqual(uint64_t word, unsigned char c) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    uint64_t x = word ^ (0x0101010101010101ull * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The last part of url[begin, end): where it starts (after the last
// separator, or at begin) and its last dot (npos when none). Read backwards
// eight bytes at a time, within the range.
struct LastPart {
    size_t start;
    size_t dot;
};
LastPart FindLastPart(const char* url, size_t begin, size_t end) {
    LastPart part{end, std::string_view::npos};
    if constexpr (std::endian::native == std::endian::little) {
        while (part.start >= begin + 8) {
            size_t at = part.start - 8;
            uint64_t word;
            std::memcpy(&word, url + at, 8);
            uint64_t separators = BytesEqual(word, '/') | BytesEqual(word, '\\');
            uint64_t dots = BytesEqual(word, '.');
            if (separators) {
                // The byte after the word's last separator, and the dots past it.
                size_t after = static_cast<size_t>(63 - std::countl_zero(separators)) / 8 + 1;
                if (after < 8) dots &= ~0ull << (8 * after);
                else dots = 0;
                if (part.dot == std::string_view::npos && dots)
                    part.dot = at + static_cast<size_t>(63 - std::countl_zero(dots)) / 8;
                part.start = at + after;
                return part;
            }
            if (part.dot == std::string_view::npos && dots)
                part.dot = at + static_cast<size_t>(63 - std::countl_zero(dots)) / 8;
            part.start = at;
        }
    }
    while (part.start > begin && !IsSeparator(url[part.start - 1])) {
        if (part.dot == std::string_view::npos && url[part.start - 1] == '.') part.dot = part.start - 1;
        --part.start;
    }
    return part;
}

// Whether url[from, end) holds a colon or a pipe: read as the one word that
// ends at end when the range is at most eight bytes and url has eight
// before end, else byte by byte.
bool HoldsColonOrPipe(const char* url, size_t from, size_t end) {
    if constexpr (std::endian::native == std::endian::little) {
        if (end - from <= 8 && end >= 8) {
            if (from == end) return false;
            uint64_t word;
            std::memcpy(&word, url + end - 8, 8);
            uint64_t marks = BytesEqual(word, ':') | BytesEqual(word, '|');
            // Only the range's bytes: the word's last end - from.
            return (marks >> (8 * (8 - (end - from)))) != 0;
        }
    }
    for (size_t i = from; i < end; ++i)
        if (url[i] == ':' || url[i] == '|') return true;
    return false;
}

// Copies n bytes from in, with ASCII letters in lower case, to lower and,
// when kPlain, as they stand to out too: one pass, eight bytes at a time.
template <bool kPlain>
void CopyLowered(char* out, char* lower, const char* in, size_t n) {
    auto both8 = [&](size_t at) {
        uint64_t word;
        std::memcpy(&word, in + at, 8);
        if constexpr (kPlain) std::memcpy(out + at, &word, 8);
        word = AsciiLower8(word);
        std::memcpy(lower + at, &word, 8);
    };
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) {
            if constexpr (kPlain) out[i] = in[i];
            lower[i] = AsciiLower(in[i]);
        }
        return;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) both8(i);
    // The rest as the last eight bytes, some of them again.
    if (i < n) both8(n - 8);
}

// Copies n bytes from in to out with ASCII letters in lower case.
void LowerCopy(char* out, const char* in, size_t n) { CopyLowered<false>(nullptr, out, in, n); }

// Copies n bytes from in both to out and, with ASCII letters in lower case,
// to lower. in overlaps neither.
void CopyAndLower(char* out, char* lower, const char* in, size_t n) { CopyLowered<true>(out, lower, in, n); }

// The query parameters of the query text[0, length) (text[length] is its
// end): a parse of the text, or, when the same text came just before and its
// parse is kept, a copy of that parse. A text met twice in a row is kept, so
// that a run of hits with one query parses it twice, and hits with ever new
// queries pay only the comparison. Each thread keeps its own last query, so
// that analyses on two threads never share one.
void ParseQuery(const char* text, size_t length, QueryParamMap** params) {
    struct LastQuery {
        std::string text;
        std::unique_ptr<QueryParamMap> params;  // kept: the parse of text
        bool kept = false;
    };
    thread_local LastQuery last;
    std::string_view query(text, length);
    if (last.kept && last.text == query) {
        QueryParamMap_Parse("", params);  // the record's own map, empty
        if (*params) {
            **params = *last.params;
            return;
        }
    }
    QueryParamMap_Parse(text, params);
    if (!*params) return;
    if (last.text == query) {
        last.kept = false;
        if (!last.params) last.params = std::make_unique<QueryParamMap>();
        *last.params = **params;
        last.kept = true;
    } else {
        last.text.assign(query);
        last.kept = false;
    }
}

// The context's memo of rebuilt URLs, made on first use and emptied when the
// default page list is no longer the one its URLs were rebuilt with (the
// context also drops the memo wherever it replaces the list, so a new list
// made where an old one stood is not taken for it).
RebuiltURLMemo& MemoOf(AnalysisContext* context) {
    RebuiltURLMemo* memo = context->rebuiltURLs.get();
    if (!memo) context->rebuiltURLs.reset(memo = new RebuiltURLMemo);
    if (memo->defaultPages != context->defaultPages.get()) {
        for (RebuiltURLMemo::Slot& slot : memo->slots) slot.keyLength = 0;
        memo->defaultPages = context->defaultPages.get();
    }
    if (memo->documentTypesStamp != context->documentTypes.stamp()) {
        for (RebuiltURLMemo::Slot& slot : memo->slots) slot.pageAnswers = 0;
        memo->documentTypesStamp = context->documentTypes.stamp();
    }
    return *memo;
}

// The memo's hash of the raw URL text[0, length), 0 < length <= kKeySize:
// a hash of its words (the last one read as the text's last eight bytes).
uint64_t MemoHash(const char* text, size_t length) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t hash = length * kMix;
    uint64_t word = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::memcpy(&word, text + i, 8);
        hash = (hash ^ word) * kMix;
    }
    if (i < length) {
        if (length >= 8) std::memcpy(&word, text + length - 8, 8);
        else std::memcpy(&word, text, length);
        hash = (hash ^ word) * kMix;
    }
    return hash;
}

// A raw URL's two memo slots, picked by two parts of its hash: it is kept
// in its first, and the URL it finds there moves to that one's second.
RebuiltURLMemo::Slot& FirstMemoSlot(RebuiltURLMemo& memo, uint64_t hash) {
    return memo.slots[hash >> (64 - RebuiltURLMemo::kSlotBits)];
}
RebuiltURLMemo::Slot& SecondMemoSlot(RebuiltURLMemo& memo, uint64_t hash) {
    return memo.slots[(hash >> (64 - 2 * RebuiltURLMemo::kSlotBits)) & ((size_t{1} << RebuiltURLMemo::kSlotBits) - 1)];
}

bool MemoHolds(const RebuiltURLMemo::Slot& slot, const char* text, size_t length) {
    return slot.keyLength == length && std::memcmp(slot.key, text, length) == 0;
}

// Keeps in slot what the record's URL was rebuilt into from the raw URL
// text[0, length), when it fits (answers whether it did).
bool KeepRebuiltURL(RebuiltURLMemo::Slot& slot, const char* text, size_t length, uint64_t hash,
                    const ZanRecord* record, size_t extensionLength) {
    const size_t textLength = ::strnlen(record->szURL, RebuiltURLMemo::kTextSize);
    if (textLength == RebuiltURLMemo::kTextSize) return false;
    auto at = [record](const char* p) {
        return p ? static_cast<uint16_t>(p - record->szURL) : RebuiltURLMemo::kNone;
    };
    slot.keyLength = static_cast<uint16_t>(length);
    slot.keyHash = hash;
    std::memcpy(slot.key, text, length);
    slot.textLength = static_cast<uint16_t>(textLength);
    std::memcpy(slot.text, record->szURL, textLength + 1);
    std::memcpy(slot.lower, record->szURLLower, textLength + 1);
    slot.pathAt = at(record->lpszURLPath);
    slot.extensionAt = at(record->lpszURLExt);
    slot.queryAt = at(record->lpszURLQuery);
    slot.extensionLength = static_cast<uint16_t>(extensionLength);
    slot.pageAnswers = 0;
    return true;
}

// Writes the rebuilt URL slot keeps into the record, as Normalize would.
void WriteRebuiltURL(const RebuiltURLMemo::Slot& slot, ZanRecord* record) {
    std::memcpy(record->szURL, slot.text, slot.textLength + 1u);
    std::memcpy(record->szURLLower, slot.lower, slot.textLength + 1u);
    record->lpszURLPath = record->szURL + slot.pathAt;
    record->lpszURLLowerPath = record->szURLLower + slot.pathAt;
    if (slot.extensionAt != RebuiltURLMemo::kNone) {
        record->lpszURLExt = record->szURL + slot.extensionAt;
        record->lpszURLLowerExt = record->szURLLower + slot.extensionAt;
    }
    if (slot.queryAt != RebuiltURLMemo::kNone) {
        record->lpszURLQuery = record->szURL + slot.queryAt;
        record->lpszURLLowerQuery = record->szURLLower + slot.queryAt;
    }
}

// 8. The query url[queryStart, queryEnd), even a dropped one, into the
// record's query parameters; a query cut short is parsed from a terminated
// copy. Without a query the record has none.
void TakeQuery(ZanRecord* record, const char* url, bool hasQuery, size_t queryStart, size_t queryEnd) {
    if (hasQuery) {
        const char* queryText = url + queryStart;
        char cut[kQueryTextLimit + 1];
        if (url[queryEnd] != '\0') {
            std::memcpy(cut, queryText, queryEnd - queryStart);
            cut[queryEnd - queryStart] = '\0';
            queryText = cut;
        }
        ParseQuery(queryText, queryEnd - queryStart, &record->lpQueryParams);
    } else if (record->lpQueryParams) {
        QueryParams_Free(record->lpQueryParams);
        record->lpQueryParams = nullptr;
    }
}

// A raw URL as Normalize read it: where it stands (the raw URL, or szURL
// as the replacement or translation left it), its length cut to szURL's
// room, the path's end and the query kept apart.
struct ReadURL {
    const char* source;
    const char* raw;
    size_t length;
    size_t pathEnd;
    size_t queryStart;
    size_t queryEnd;
    bool hasQuery;
};

// Normalize's writing of a URL the memo did not hold: it is rebuilt into
// the record and kept in memoSlot (null: not kept) for the next time. Out
// of line: most hits of a site find their URL in the memo, and their code
// stays compact without it.
[[gnu::noinline]] size_t Rebuild(ReportRun* run, AnalysisContext* context, ZanRecord* record, bool ftp,
                                 const ReadURL& read, RebuiltURLMemo::Slot* memoSlot, RebuiltURLMemo::Slot** kept) {
    const char* source = read.source;
    const char* raw = read.raw;
    const size_t length = read.length;
    const size_t pathEnd = read.pathEnd;
    const size_t queryStart = read.queryStart;
    const size_t queryEnd = read.queryEnd;
    const bool hasQuery = read.hasQuery;
    const bool override = run && run->profile && run->profile->OverrideMultiHome;
    size_t extensionLength = 0;
    const char* url = source;
    char copy[REC_URL_SIZE];
    if (source == record->szURL) {
        std::memcpy(copy, source, length);
        copy[length] = '\0';
        url = copy;
    }

    // 4. Folder, file name and extension (a drive letter is dropped).
    size_t pathStart = 0;
    if (pathEnd >= 2 && url[1] == ':' && ((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z')))
        pathStart = 2;
    const LastPart lastPart = FindLastPart(url, pathStart, pathEnd);
    size_t fileStart = lastPart.start;
    size_t dot = lastPart.dot;  // the last dot of the file name
    // A last part without an extension (no dot, or a colon or pipe after its
    // last dot) names a folder, as does an empty URL: the whole path is the
    // folder, and the slash that ends it is added when the URL is written.
    if (!hasQuery && (length == 0 || !IsSeparator(url[length - 1]))) {
        if (dot == std::string_view::npos || HoldsColonOrPipe(url, dot + 1, pathEnd)) {
            fileStart = pathEnd;
            dot = std::string_view::npos;
        }
    }
    std::string_view folder(url + pathStart, fileStart - pathStart);
    std::string_view name(url + fileStart, (dot == std::string_view::npos ? pathEnd : dot) - fileStart);
    // An empty extension still points into url: the default pages compare it
    // with strncasecmp, which takes no null text.
    std::string_view extension(dot == std::string_view::npos ? url + pathEnd : url + dot + 1,
                               dot == std::string_view::npos ? 0 : pathEnd - dot - 1);
    std::string_view query = hasQuery ? std::string_view(url + queryStart, queryEnd - queryStart) : std::string_view();

    // 5. The site.
    std::string_view sitePrefix;
    std::string_view site;
    if (record->szSite[0] == '\0' || override) {
        if (context) site = HomePageSite(context);
    } else {
        sitePrefix = ftp ? "ftp://" : "http://";
        site = record->szSite;
    }
    const bool leadingSlash = folder.empty() || !IsSeparator(folder.front());
    const bool defaultPage = IsDefaultPage(context, name, extension);
    // 6. The folder; 7. the file, unless it is a default page. The file and
    // query stand in url just as they are written out, so one copy does (with
    // the lower-case copy made in the same pass), unless the text must be cut
    // or a file name ending with a dot loses it.
    size_t bodyLength = defaultPage ? folder.size() : (hasQuery ? queryEnd : pathEnd) - pathStart;
    size_t whole = sitePrefix.size() + site.size() + (leadingSlash ? 1 : 0) + bodyLength + 1;
    bool trailingDot = dot != std::string_view::npos && extension.empty();
    if (whole < REC_URL_SIZE - 1 && !(trailingDot && !defaultPage)) {
        char* out = record->szURL;
        char* lower = record->szURLLower;
        size_t at = 0;
        if (!sitePrefix.empty()) {
            std::memcpy(out, sitePrefix.data(), sitePrefix.size());
            at = sitePrefix.size();
        }
        if (!site.empty()) {
            std::memcpy(out + at, site.data(), site.size());
            at += site.size();
        }
        // The site's lower-case copy (often there is no site); the path's
        // first slash goes to both copies as it stands.
        if (at) LowerCopy(lower, out, at);
        record->lpszURLPath = out + at;
        if (leadingSlash) {
            out[at] = '/';
            lower[at++] = '/';
        }
        char* body = out + at;
        CopyAndLower(body, lower + at, url + pathStart, bodyLength);
        at += bodyLength;
        if (!defaultPage) {
            if (!extension.empty()) {
                record->lpszURLExt = body + (dot + 1 - pathStart);
                extensionLength = extension.size();
            }
            if (hasQuery) record->lpszURLQuery = body + (queryStart - pathStart);
        }
        // 9. A URL naming a folder ends with a slash.
        if (!record->lpszURLExt && !record->lpszURLQuery && !IsSeparator(out[at - 1])) {
            out[at] = '/';
            lower[at++] = '/';
        }
        out[at] = '\0';
        lower[at] = '\0';
    } else {
        BoundedText out(record->szURL, REC_URL_SIZE);
        out.Put(sitePrefix);
        out.Put(site);
        record->lpszURLPath = record->szURL + out.length();
        if (leadingSlash) out.Put('/');
        out.Put(folder);
        if (!defaultPage) {
            out.Put(name);
            if (!extension.empty()) {
                out.Put('.');
                record->lpszURLExt = out.next();
                out.Put(extension);
            }
            if (hasQuery) {
                out.Put('?');
                record->lpszURLQuery = out.next();
                out.Put(query);
            }
        }
        // 9. A URL naming a folder ends with a slash.
        if (!record->lpszURLExt && !record->lpszURLQuery && !IsSeparator(out.last())) out.Put('/');
        // 10. The lower-case copy.
        LowerCopy(record->szURLLower, record->szURL, out.length() + 1);
    }
    TakeQuery(record, url, hasQuery, queryStart, queryEnd);

    // 10. The lower-case copy's pointers, at the same places.
    record->lpszURLLowerPath = record->szURLLower + (record->lpszURLPath - record->szURL);
    if (record->lpszURLExt) record->lpszURLLowerExt = record->szURLLower + (record->lpszURLExt - record->szURL);
    if (record->lpszURLQuery) record->lpszURLLowerQuery = record->szURLLower + (record->lpszURLQuery - record->szURL);
    // The memo and the hash are found again here (a miss), not kept through
    // the rebuilding.
    if (memoSlot) {
        if (memoSlot->keyLength != 0) {
            RebuiltURLMemo::Slot& moved = SecondMemoSlot(*context->rebuiltURLs, memoSlot->keyHash);
            if (&moved != memoSlot) moved = *memoSlot;
        }
        if (KeepRebuiltURL(*memoSlot, raw, length, MemoHash(raw, length), record, extensionLength) && kept)
            *kept = memoSlot;
    }
    return extensionLength;
}

// NormalizeURL; gives the length of the extension lpszURLExt points to when
// it was written whole with the URL (0 when there is none, or when it may
// have been cut). *kept, when given, gets the memo slot that holds the
// record's URL as written now, or stays null.
size_t Normalize(ReportRun* run, AnalysisContext* context, ZanRecord* record, bool ftp,
                 RebuiltURLMemo::Slot** kept = nullptr) {
    record->lpszURLExt = nullptr;
    record->lpszURLQuery = nullptr;
    record->lpszURLLowerExt = nullptr;
    record->lpszURLLowerQuery = nullptr;
    record->szURL[0] = '\0';
    record->szSessionId[0] = '\0';

    // 1. URL replacement, else the raw URL; 2. the translation plug-in. The
    // URL is read where it stands, cut as szURL would be: in the raw URL, or,
    // as szURL is about to be rewritten, in a copy of what these left there.
    const char* raw = record->lpszURL ? record->lpszURL : "";
    bool replaced = false;
    if (context && context->urlReplacements && !context->urlReplacements->empty())
        replaced = URLReplacement_Apply(context->urlReplacements.get(), raw, record->szURL, REC_URL_SIZE,
                                        record->szSessionId, REC_SESSIONID_SIZE) == 1;
    const bool translated = run && run->translation != 0;
    const char* source = raw;
    if (replaced || translated) {
        if (!replaced) CopyCut(record->szURL, REC_URL_SIZE, raw);
        if (translated) TranslateRecord(run->translation, record);
        source = record->szURL;
    }
    // One pass to the query mark or the end; a mark past the cut is none.
    const char* stop = ::strchrnul(source, '?');
    size_t length = static_cast<size_t>(stop - source);
    bool marked = *stop != '\0';
    if (length >= REC_URL_SIZE - 1) {
        length = REC_URL_SIZE - 1;
        marked = false;
    } else if (marked) {
        length += ::strnlen(stop, REC_URL_SIZE - 1 - length);
    }

    // 3. The query is kept apart (it stays in url behind its '?', cut to its
    // limit).
    size_t pathEnd = length;
    size_t queryStart = 0;
    size_t queryEnd = 0;
    bool hasQuery = false;
    if (marked) {
        hasQuery = true;
        pathEnd = static_cast<size_t>(stop - source);
        queryStart = pathEnd + 1;
        queryEnd = length - queryStart > kQueryTextLimit ? queryStart + kQueryTextLimit : length;
    }

    // A raw URL on the context's site that was rebuilt lately is written as
    // it was then; else it is rebuilt and kept for the next time.
    const bool override = run && run->profile && run->profile->OverrideMultiHome;
    RebuiltURLMemo::Slot* memoSlot = nullptr;
    if (context && source == raw && (record->szSite[0] == '\0' || override) && length != 0 &&
        length <= RebuiltURLMemo::kKeySize) {
        RebuiltURLMemo& memo = MemoOf(context);
        const uint64_t hash = MemoHash(raw, length);
        memoSlot = &FirstMemoSlot(memo, hash);
        RebuiltURLMemo::Slot* found = MemoHolds(*memoSlot, raw, length) ? memoSlot : nullptr;
        if (!found) [[unlikely]] {
            RebuiltURLMemo::Slot& second = SecondMemoSlot(memo, hash);
            if (MemoHolds(second, raw, length)) found = &second;
        }
        if (found) {
            WriteRebuiltURL(*found, record);
            TakeQuery(record, raw, hasQuery, queryStart, queryEnd);
            if (kept) *kept = found;
            return found->extensionLength;
        }
    }

    return Rebuild(run, context, record, ftp, {source, raw, length, pathEnd, queryStart, queryEnd, hasQuery}, memoSlot,
                   kept);
}

}  // namespace

void NormalizeURL(ReportRun* run, AnalysisContext* context, ZanRecord* record, bool ftp) {
    if (record) Normalize(run, context, record, ftp);
}

int IsFormRequest(const ZanRecord* record) {
    return record->wMethod == REC_METHOD_POST || (record->wMethod == REC_METHOD_GET && record->lpszURLQuery);
}

int IsUpload(const ZanRecord* record) { return record->wMethod == REC_METHOD_PUT; }

void ClassifyHit(ReportRun* run, ZanRecord* record) {
    if (!record) return;
    AnalysisContext* context = run ? run->analysis : nullptr;
    // "FTP" in any case begins the protocol of an FTP hit.
    const char* protocol = record->lpszProtocol;
    bool ftp = protocol && AsciiLower(protocol[0]) == 'f' && AsciiLower(protocol[1]) == 't' &&
               AsciiLower(protocol[2]) == 'p';
    RebuiltURLMemo::Slot* slot = nullptr;
    const size_t extensionLength = Normalize(run, context, record, ftp, &slot);
    // IsPageURL, with what the URL's writing told: the extension's length
    // (read as a word while eight bytes of szURL are left from it) and
    // whether a query follows. The answer depends on the URL as written and
    // on whether the method is POST: a URL the memo holds keeps it.
    const bool post = record->wMethod == REC_METHOD_POST;
    const uint8_t known = post ? RebuiltURLMemo::kPostKnown : RebuiltURLMemo::kOtherKnown;
    const uint8_t isPage = post ? RebuiltURLMemo::kPostPage : RebuiltURLMemo::kOtherPage;
    const char* extension = record->lpszURLExt;
    int page;
    if (slot && (slot->pageAnswers & known))
        page = (slot->pageAnswers & isPage) ? 1 : 0;
    else if (extensionLength && context && extension + 8 <= record->szURL + REC_URL_SIZE)
        page = context->documentTypes.MatchKnown(extension, extensionLength, record->lpszURLQuery != nullptr,
                                                 record->wMethod);
    else if (!extension && record->lpszURLQuery)
        page = 0;
    else
        page = IsPageURL(context, record->szURL, extension, record->wMethod);
    if (slot) slot->pageAnswers |= static_cast<uint8_t>(known | (page ? isPage : 0));
    uint32_t hitClass = REC_HIT;
    if (page)
        hitClass |= REC_PAGE;
    else if (IsFormRequest(record))
        hitClass |= REC_FORM;
    if (IsUpload(record)) hitClass |= REC_UPLOAD;
    record->dwHitClass = hitClass;
}

ZAN_NAMESPACE_END
