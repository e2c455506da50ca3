#include "logsource/W3CReader.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_W3C_WIDE_SCAN 1
#endif

#include "common/CalendarFields.h"
#include "foundation/BitWords.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/TimeFunctions.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrecFields.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN

namespace {


// Host texts of the report of an unusable field list.
constexpr uint16_t kFieldsErrorTitleId = 5738;
constexpr uint16_t kFieldsErrorMessageId = 5739;

// Head of a log read for its header, and span of the directive search.
constexpr uint32_t kHeaderProbeSize = 4096;
// How far back from an offset the directives in force there are looked
// for directly before the log is bisected.
constexpr uint64_t kDirectLookBack = 1u << 20;
constexpr uint32_t kLookBackBlock = 65536;
constexpr uint32_t kSyncWindow = 100000;
// Longest column text kept for the URL stem and the query.
constexpr size_t kMaxStemText = 299;
// Longest date or time text.
constexpr size_t kMaxDateText = 11;

using qv::text::AsciiLower;
using qv::text::StartsWith;

void CopyText(char* out, size_t room, const char* text, size_t length) {
    if (length >= room) length = room - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// ---- Time ---------------------------------------------------------------

// The decimal number at *p (at least one digit), advancing past it.
bool ReadNumber(const char*& p, int& value) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits <= 9) v = v * 10 + (*p - '0');
        ++p;
    }
    value = static_cast<int>(v);
    return true;
}

// ---- Directives ------------------------------------------------------------

// The offset of the last line of text[0, length) that begins (before
// searchEnd) with prefix, or -1.
long LastLineWith(const char* text, size_t searchEnd, size_t length, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (searchEnd > length) searchEnd = length;
    // Directives are rare: the search jumps from one '#' back to the one
    // before (a resume looks back through up to a megabyte of records).
    for (size_t end = searchEnd; end > 0;) {
        const void* hit = ::memrchr(text, '#', end);
        if (!hit) break;
        const size_t i = static_cast<size_t>(static_cast<const char*>(hit) - text);
        if ((i == 0 || IsLineEnd(text[i - 1])) && length - i >= n && std::memcmp(text + i, prefix, n) == 0)
            return static_cast<long>(i);
        end = i;
    }
    return -1;
}

size_t LineEndIn(const char* text, size_t from, size_t length) {
    while (from < length && !IsLineEnd(text[from])) ++from;
    return from;
}

// Stores the date of a "#Date: " line (text after the directive).
void StoreDirectiveDate(W3CFieldMap* map, const char* text, size_t length) {
    size_t i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    size_t start = i;
    while (i < length && !IsBlank(text[i]) && !IsLineEnd(text[i]) && text[i]) ++i;
    CopyText(map->directiveDate, sizeof map->directiveDate, text + start, i - start);
}

W3CFieldMap* NewMap() {
    auto* map = new (std::nothrow) W3CFieldMap;
    if (map) W3CFieldMap_Init(map);
    return map;
}

// Restores a saved map, keeping the fact that an unusable list was
// reported (so that it is reported once).
void RestoreMap(W3CFieldMap* map, const W3CFieldMap& saved) {
    uint32_t reported = map->errorReported;
    *map = saved;
    map->errorReported = reported | saved.errorReported;
}

// ---- Data lines ------------------------------------------------------------

// A column of a data line: s[start, end). Lines are at most kW3CMaxLine long.
struct ColumnSpan {
    uint16_t start;
    uint16_t end;
};
static_assert(kW3CMaxLine <= 65535);

// Unquotes the column [start, end) in place: a leading double quote is
// dropped, doubled double quotes become one, and the text ends at the
// closing quote. The text is NUL-terminated.
void Unquote(char* s, size_t start, size_t end) {
    s[end] = '\0';
    if (s[start] != '"') return;
    char* out = s + start;
    size_t p = start + 1;
    while (p < end) {
        if (s[p] == '"') {
            if (p + 1 < end && s[p + 1] == '"') {
                *out++ = '"';
                p += 2;
                continue;
            }
            break;
        }
        *out++ = s[p++];
    }
    *out = '\0';
}

// The decimal number at the start of a media column ("-" and text: 0).
uint32_t ColumnNumber(const char* text) {
    uint32_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    return value;
}

// ColumnNumber for a column of the record's line, whose buffer holds eight
// bytes from any of its columns on: up to seven digits are read at once.
__attribute__((always_inline)) inline uint32_t LineColumnNumber(const char* text) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    // Digits become 0 to 9; the first other byte gets its high bit in
    // nonDigits (above it a carry or borrow may change the bytes, which are
    // not read: the digits below the first other byte borrow nothing).
    const uint64_t values = word - 0x3030303030303030u;
    const uint64_t nonDigits = ((word + 0x4646464646464646u) | values) & 0x8080808080808080u;
    if (!nonDigits) return ColumnNumber(text);
    const unsigned digits = static_cast<unsigned>(__builtin_ctzll(nonDigits)) >> 3;
    if (digits == 0) return 0;
    // Short numbers (flags, seconds, percentages) are the most frequent.
    if (digits <= 2)
        return static_cast<uint32_t>(digits == 1 ? values & 0xF : (values & 0xF) * 10 + ((values >> 8) & 0xF));
    // The digits moved to the word's top, zeros before them, then joined
    // in pairs, fours and eights.
    uint64_t v = values << (64 - 8 * digits);
    v = ((v & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    return static_cast<uint32_t>(((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32);
}

// "-" alone, a column given as empty: the text's two bytes (its NUL behind
// the dash) compared at once.
inline bool IsDashText(const char* text) { return std::memcmp(text, "-", 2) == 0; }

// ---- Columns ---------------------------------------------------------------
// A column ends at a blank or tab outside double quotes; a double quote
// opens and closes quoting wherever it stands, and two double quotes inside
// quotes stand for one. Blanks and tabs between columns, before the first
// and after the last are passed over.

// The bytes that may end a column or change its quoting; NUL too, which
// stands at the line's end while its columns are read.
constexpr auto kColumnStop = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '"', '\0'}) table[c] = true;
    return table;
}();

// Reads the columns of s[0, lineEnd) (s holds a NUL at lineEnd) one at a
// time, byte by byte: the form for lines with double quotes.
class ColumnScanner {
public:
    ColumnScanner(const char* s, size_t lineEnd) : s_(s), lineEnd_(lineEnd) { SkipBlanks(); }

    // The next column, or false at the line's end.
    bool Next(ColumnSpan& column) {
        if (pos_ >= lineEnd_) return false;
        size_t end = pos_;
        bool quoted = false;
        for (;;) {
            // Outside quotes the bytes up to the next blank, tab, double
            // quote or NUL are passed over in a tight loop.
            if (!quoted)
                while (!kColumnStop[static_cast<unsigned char>(s_[end])]) ++end;
            if (end >= lineEnd_) break;
            char c = s_[end];
            if (c == '"') {
                if (quoted && end + 1 < lineEnd_ && s_[end + 1] == '"') {
                    end += 2;
                    continue;
                }
                quoted = !quoted;
            } else if (!quoted && IsBlank(c)) {
                break;
            }
            ++end;
        }
        if (end > lineEnd_) end = lineEnd_;
        column = {static_cast<uint16_t>(pos_), static_cast<uint16_t>(end)};
        pos_ = end;
        SkipBlanks();
        return true;
    }

private:
    void SkipBlanks() {
        while (pos_ < lineEnd_ && IsBlank(s_[pos_])) ++pos_;
    }

    const char* s_;
    size_t lineEnd_;
    size_t pos_ = 0;
};

// Splits a line with double quotes, s[0, lineEnd), into its columns byte by
// byte, keeping at most `most` of them in columns; answers how many it
// found, or most + 1 when the line has more.
size_t SplitQuotedColumns(const char* s, size_t lineEnd, ColumnSpan* columns, size_t most) {
    size_t count = 0;
    ColumnScanner scanner(s, lineEnd);
    ColumnSpan column;
    while (scanner.Next(column)) {
        if (count == most) return most + 1;
        columns[count++] = column;
    }
    return count;
}

// The set bits of a word (without asking for a population-count
// instruction, which the build does not assume).
inline size_t BitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<size_t>((x * 0x0101010101010101u) >> 56);
}

// Where a data line ends and where its blanks stand, found in one pass over
// the line: a bit per byte, 64 bytes a word, set for a blank or tab and for
// every byte behind the line's end (up to the end of the word that holds
// it). A column starts where a blank bit is followed by a clear one and
// ends at the next blank bit.
struct LineBlanks {
    static constexpr size_t kWords = kW3CMaxLine / 64 + 1;
    uint64_t words[kWords];
    size_t end = 0;           // the line's end: its first carriage return or line feed, or where the text ends
    size_t consumed = 0;      // the bytes through the line feed (or the text without one)
    bool lineFeed = false;    // a line feed ends the line
    bool quotes = false;      // a double quote stands before the end
    bool nuls = false;        // a NUL stands before the line feed: texts may end inside their columns
    bool tabs = false;        // a tab stands before the line feed
    bool percent = false;     // a '%' stands before the line feed: the URL may hold escapes

    // The first blank bit from i on (i at most end).
    size_t NextBlank(size_t i) const {
        size_t w = i >> 6;
        uint64_t word = words[w] >> (i & 63);
        if (word) return i + static_cast<size_t>(__builtin_ctzll(word));
        while (!(word = words[++w])) {
        }
        return (w << 6) + static_cast<size_t>(__builtin_ctzll(word));
    }
    // The column starts of word w.
    uint64_t Starts(size_t w) const {
        const uint64_t before = words[w] << 1 | (w ? words[w - 1] >> 63 : 1);
        return before & ~words[w];
    }
    // Columns on the line; their starts are kept on the way.
    template <typename Count>
    __attribute__((always_inline)) size_t CountColumns(Count bitCount) {
        size_t count = 0;
        for (size_t w = 0; w <= end >> 6; ++w) count += bitCount(starts[w] = Starts(w));
        return count;
    }
    size_t columns = 0;       // columns on the line (counted by the scan)
    // Starts(w) of the words through the line's end, kept by the scan.
    uint64_t starts[kWords];
};

// Scans the first line of s[0, length) (its buffer readable and writable 63
// bytes past length) into `bits`, reading at most kW3CMaxLine bytes. False
// when no line feed stands in them and the text is longer: the line is too
// long to read (consumed and end then still tell its length).
//
// Every blank (' ', not a tab) of the 64-byte blocks read becomes a NUL, so
// that a column's text ends where the column does without being cut one by
// one; RestoreBlanks puts them back for the readers that split a line byte
// by byte.
//
// Block(p, spaces, low) marks the 64 bytes at p: the blanks (' ') in spaces,
// the bytes up to '%' (blanks, line ends, double quotes, control bytes, '!',
// '#', '$', '%') in low; these are looked at one by one unless they are all
// blanks. It writes the block back with NULs in place of its blanks.
template <typename Block, typename Count>
__attribute__((always_inline)) inline bool ScanLineWith(char* s, size_t length, LineBlanks& bits, Block block,
                                                        Count bitCount) {
    const size_t limit = length < kW3CMaxLine ? length : kW3CMaxLine;
    size_t firstCR = ~size_t{0}, firstQuote = ~size_t{0}, lf = ~size_t{0};
    size_t w = 0;  // words written
    for (size_t at = 0; at < limit; at += 64) {
        uint64_t spaces = 0, low = 0;
        block(s + at, spaces, low);
        if (limit - at < 64) low &= ~(~uint64_t{0} << (limit - at));
        uint64_t blanks = spaces;
        for (uint64_t others = low & ~spaces; others; others &= others - 1) {
            const size_t i = static_cast<size_t>(__builtin_ctzll(others));
            const char c = s[at + i];
            // (The block's blanks are NULs now; a NUL among the bytes
            // looked at one by one is one of the line's own.)
            if (c == '\t') {
                blanks |= uint64_t{1} << i;
                bits.tabs = true;
            } else if (c == '"') {
                if (firstQuote == ~size_t{0}) firstQuote = at + i;
            } else if (c == '\r') {
                if (firstCR == ~size_t{0}) firstCR = at + i;
            } else if (c == '\n') {
                lf = at + i;
                break;
            } else if (c == '\0') {
                bits.nuls = true;
            } else if (c == '%') {
                bits.percent = true;
            }
        }
        bits.words[w++] = blanks;
        if (lf != ~size_t{0}) break;
    }
    bits.lineFeed = lf != ~size_t{0};
    if (!bits.lineFeed && length > limit) {
        // Longer than a line may be: only its length counts.
        const void* feed = std::memchr(s + limit, '\n', length - limit);
        bits.lineFeed = feed != nullptr;
        bits.consumed = feed ? static_cast<size_t>(static_cast<const char*>(feed) - s) + 1 : length;
        bits.end = firstCR < limit ? firstCR : bits.consumed - (feed ? 1 : 0);
        return false;
    }
    bits.consumed = bits.lineFeed ? lf + 1 : limit;
    bits.end = bits.lineFeed ? lf : limit;
    if (firstCR < bits.end) bits.end = firstCR;
    bits.quotes = firstQuote < bits.end;
    // Behind the line every byte counts as a blank.
    const size_t last = bits.end >> 6;
    if (last >= w) bits.words[last] = 0;  // the line ends at a word's end
    bits.words[last] |= ~uint64_t{0} << (bits.end & 63);
    bits.columns = bits.CountColumns(bitCount);
    return true;
}

#if defined(__SSE2__)
bool ScanLineNarrow(char* s, size_t length, LineBlanks& bits) {
    return ScanLineWith(s, length, bits, [](char* p, uint64_t& spaces, uint64_t& low) {
        const __m128i blank = _mm_set1_epi8(' '), quote = _mm_set1_epi8('%');
        const auto part = [&](int n) {
            __m128i* const at = reinterpret_cast<__m128i*>(p + 16 * n);
            const __m128i v = _mm_loadu_si128(at);
            const auto mask = [](__m128i m) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))); };
            const __m128i isBlank = _mm_cmpeq_epi8(v, blank);
            spaces |= mask(isBlank) << (16 * n);
            low |= mask(_mm_cmpeq_epi8(_mm_min_epu8(v, quote), v)) << (16 * n);
            _mm_storeu_si128(at, _mm_andnot_si128(isBlank, v));
        };
        part(0);
        part(1);
        part(2);
        part(3);
    }, BitCount);
}
#else
bool ScanLineNarrow(char* s, size_t length, LineBlanks& bits) {
    return ScanLineWith(s, length, bits, [](char* p, uint64_t& spaces, uint64_t& low) {
        for (size_t i = 0; i < 64; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            spaces |= uint64_t{c == ' '} << i;
            low |= uint64_t{c <= '%'} << i;
            if (c == ' ') p[i] = '\0';
        }
    }, BitCount);
}
#endif

#if defined(QV_W3C_WIDE_SCAN)
// The same with 32-byte registers, where the processor has them.
__attribute__((target("avx2,popcnt"))) bool ScanLineWide(char* s, size_t length, LineBlanks& bits) {
    return ScanLineWith(s, length, bits, [](char* p, uint64_t& spaces, uint64_t& low) __attribute__((target("avx2"))) {
        const __m256i blank = _mm256_set1_epi8(' '), quote = _mm256_set1_epi8('%');
        __m256i* const first = reinterpret_cast<__m256i*>(p);
        __m256i* const second = reinterpret_cast<__m256i*>(p + 32);
        const __m256i a = _mm256_loadu_si256(first);
        const __m256i b = _mm256_loadu_si256(second);
        const auto mask = [](__m256i m) __attribute__((target("avx2"))) {
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m)));
        };
        const __m256i aBlank = _mm256_cmpeq_epi8(a, blank), bBlank = _mm256_cmpeq_epi8(b, blank);
        spaces = mask(aBlank) | mask(bBlank) << 32;
        low = mask(_mm256_cmpeq_epi8(_mm256_min_epu8(a, quote), a)) | mask(_mm256_cmpeq_epi8(_mm256_min_epu8(b, quote), b)) << 32;
        _mm256_storeu_si256(first, _mm256_andnot_si256(aBlank, a));
        _mm256_storeu_si256(second, _mm256_andnot_si256(bBlank, b));
    }, [](uint64_t x) __attribute__((target("avx2,popcnt"))) { return static_cast<size_t>(__builtin_popcountll(x)); });
}
#endif

bool ScanLine(char* s, size_t length, LineBlanks& bits) {
#if defined(QV_W3C_WIDE_SCAN)
    if (bitwords::HasWideRegisters()) return ScanLineWide(s, length, bits);
#endif
    return ScanLineNarrow(s, length, bits);
}

// Calls at(i) for each blank or tab of the line, before its end.
template <typename At>
void ForEachBlank(const LineBlanks& bits, At at) {
    for (size_t w = 0; w <= bits.end >> 6; ++w)
        for (uint64_t blanks = bits.words[w]; blanks; blanks &= blanks - 1) {
            const size_t i = (w << 6) + static_cast<size_t>(__builtin_ctzll(blanks));
            if (i >= bits.end) return;
            at(i);
        }
}

// Puts back the blanks that the scan made NULs, up to the line's end.
void RestoreBlanks(char* s, const LineBlanks& bits) {
    ForEachBlank(bits, [s](size_t i) {
        if (s[i] == '\0') s[i] = ' ';
    });
}

// Makes the tabs between the columns NULs too, up to the line's end.
void CutAtTabs(char* s, const LineBlanks& bits) {
    ForEachBlank(bits, [s](size_t i) { s[i] = '\0'; });
}

// ---- Column handlers ---------------------------------------------------------
// Each column of a field list is read by the handler its name was given
// when the list was read (W3CFieldMap::columnHandlers); a column that the
// record does not keep has none and is passed over.

// The state of one data line while its columns are handed out.
struct LineReader {
    ZanRecord* record;
    char* s;
    bool quotes;            // the line holds a double quote: texts are unquoted
    const char* date;       // the date text (the last "#Date: " until a date column)
    const char* time = "";  // the time text
    ColumnSpan stem{}, query{};
    bool hasStem = false, hasQuery = false;

    // The column's text, cut in place: unquoted on a line with quotes, and
    // "-" read as the empty text.
    char* Text(ColumnSpan c) {
        if (quotes)
            Unquote(s, c.start, c.end);
        else
            s[c.end] = '\0';
        char* text = s + c.start;
        return text[0] == '-' && text[1] == '\0' ? EmptyText() : text;
    }
    // The column as logged (not unquoted), cut after at most `most` bytes.
    char* Raw(ColumnSpan c, size_t most) {
        size_t length = static_cast<size_t>(c.end - c.start);
        s[c.start + (length < most ? length : most)] = '\0';
        return s + c.start;
    }
    uint32_t Number(ColumnSpan c) { return ColumnNumber(quotes ? Text(c) : s + c.start); }
};

using ColumnHandler = void (*)(LineReader& line, ColumnSpan column);

void DateColumn(LineReader& line, ColumnSpan c) { line.date = line.Raw(c, kMaxDateText); }
void TimeColumn(LineReader& line, ColumnSpan c) { line.time = line.Raw(c, kMaxDateText); }
void StemColumn(LineReader& line, ColumnSpan c) {
    line.stem = c;
    line.hasStem = true;
}
void QueryColumn(LineReader& line, ColumnSpan c) {
    line.query = c;
    line.hasQuery = true;
}
template <char* ZanRecord::*Field>
void TextColumn(LineReader& line, ColumnSpan c) {
    line.record->*Field = line.Text(c);
}
// A text that replaces the one of another column only when it is given.
template <char* ZanRecord::*Field>
void TextUnlessEmptyColumn(LineReader& line, ColumnSpan c) {
    char* text = line.Text(c);
    if (!IsEmptyText(text)) line.record->*Field = text;
}
void AgentColumn(LineReader& line, ColumnSpan c) {
    char* text = line.Text(c);
    if (!IsEmptyText(text)) {
        // Unquoting may have shortened the text.
        const size_t length = line.quotes ? std::strlen(text) : static_cast<size_t>(c.end - c.start);
        char* const textEnd = text + length;
        for (char* p = text; (p = static_cast<char*>(std::memchr(p, '+', static_cast<size_t>(textEnd - p))));) *p++ = ' ';
    }
    line.record->lpszAgent = text;
}
template <char* ZanRecord::*Field, uint32_t Flag>
[[maybe_unused]] void FlaggedTextColumn(LineReader& line, ColumnSpan c) {
    line.record->*Field = line.Text(c);
    line.record->dwStreamFlags |= Flag;
}
template <uint32_t ZanRecord::*Field, uint32_t Flag, uint32_t Scale = 1>
[[maybe_unused]] void NumberColumn(LineReader& line, ColumnSpan c) {
    line.record->*Field = line.Number(c) * Scale;
    line.record->dwStreamFlags |= Flag;
}
// An audio codec makes the line a media line.
[[maybe_unused]] void AudioCodecColumn(LineReader& line, ColumnSpan c) {
    line.record->lpszAudioCodec = line.Text(c);
    line.record->wLogFormat = LOGFMT_W3C_MEDIA;
}

// The handlers by their index in W3CFieldMap::columnHandlers (0: none),
// and the index of each field code's handler.
// What the usual handlers do, for a line without double quotes to do in
// place (no call): keep the date or time text, note the stem or query,
// point a text of the record at the column (or only when it is given), or
// store its number (times a scale) and a flag. Any other handler is called.
enum class ColumnKind : uint8_t {
    kCall,
    kDate,
    kTime,
    kStem,
    kQuery,
    kText,
    kTextIfGiven,
    kFlaggedText,
    kNumber,
    kAudioCodec
};
struct ColumnAction {
    ColumnKind kind = ColumnKind::kCall;
    char* ZanRecord::*text = nullptr;
    uint32_t ZanRecord::*number = nullptr;
    uint32_t flag = 0;
    uint32_t scale = 1;
};

struct HandlerTable {
    ColumnHandler handlers[W3C_KNOWN_FIELDS + 1] = {};
    ColumnAction actions[W3C_KNOWN_FIELDS + 1] = {};
    uint8_t forCode[W3C_KNOWN_FIELDS] = {};
    uint8_t count = 1;

    constexpr void Set(int32_t code, ColumnHandler handler, ColumnAction action = {}) {
        handlers[count] = handler;
        actions[count] = action;
        forCode[code] = count++;
    }
    template <char* ZanRecord::*Field, uint32_t Flag = 0>
    constexpr void SetText(int32_t code) {
        if constexpr (Flag != 0)
            Set(code, FlaggedTextColumn<Field, Flag>, {ColumnKind::kFlaggedText, Field, nullptr, Flag});
        else
            Set(code, TextColumn<Field>, {ColumnKind::kText, Field});
    }
    template <uint32_t ZanRecord::*Field, uint32_t Flag, uint32_t Scale = 1>
    constexpr void SetNumber(int32_t code) {
        Set(code, NumberColumn<Field, Flag, Scale>, {ColumnKind::kNumber, nullptr, Field, Flag, Scale});
    }
};

constexpr HandlerTable MakeHandlerTable() {
    HandlerTable table;
    table.Set(W3C_DATE, DateColumn, {ColumnKind::kDate});
    table.Set(W3C_TIME, TimeColumn, {ColumnKind::kTime});
    table.SetText<&ZanRecord::lpszClientHost>(W3C_CLIENT_IP);
    table.SetText<&ZanRecord::lpszUser>(W3C_USERNAME);
    table.SetText<&ZanRecord::lpszMethod>(W3C_METHOD);
    table.Set(W3C_URI_STEM, StemColumn, {ColumnKind::kStem});
    table.SetText<&ZanRecord::lpszStatus>(W3C_STATUS);
    table.Set(W3C_URI_QUERY, QueryColumn, {ColumnKind::kQuery});
    table.SetText<&ZanRecord::lpszBytesSent>(W3C_BYTES_SENT);
    table.SetText<&ZanRecord::lpszBytesReceived>(W3C_BYTES_RECEIVED);
    table.Set(W3C_USER_AGENT, AgentColumn);
    table.SetText<&ZanRecord::lpszCookie>(W3C_COOKIE);
    table.SetText<&ZanRecord::lpszReferrer>(W3C_REFERER);
    if constexpr (!Flavor::kStream) {
        // The web engine reads the server's name, not its address.
        table.SetText<&ZanRecord::lpszServerName>(W3C_SERVER_NAME);
    } else {
        // The media block, the server's address and the client's name.
        table.SetText<&ZanRecord::lpszServerName>(W3C_SERVER_IP);
        table.Set(W3C_CLIENT_DNS, TextUnlessEmptyColumn<&ZanRecord::lpszClientHost>,
                  {ColumnKind::kTextIfGiven, &ZanRecord::lpszClientHost});
        table.Set(W3C_SERVER_DNS, TextUnlessEmptyColumn<&ZanRecord::lpszServerName>,
                  {ColumnKind::kTextIfGiven, &ZanRecord::lpszServerName});
        table.SetText<&ZanRecord::lpszStatus>(W3C_CLIENT_STATUS);
        table.SetText<&ZanRecord::lpszProtocol>(W3C_PROTOCOL);
        table.SetNumber<&ZanRecord::dwDuration, REC_STREAM_DURATION>(W3C_DURATION);
        table.SetText<&ZanRecord::lpszClientOS, REC_STREAM_CLIENTOS>(W3C_CLIENT_OS);
        table.SetText<&ZanRecord::lpszHostExe>(W3C_HOST_EXE);
        table.SetText<&ZanRecord::lpszHostExeVersion>(W3C_HOST_EXE_VERSION);
        table.SetNumber<&ZanRecord::dwFileLength, REC_STREAM_FILELENGTH>(W3C_FILE_LENGTH);
        table.SetNumber<&ZanRecord::dwAverageBandwidth, REC_STREAM_BANDWIDTH>(W3C_AVG_BANDWIDTH);
        table.Set(W3C_AUDIO_CODEC, AudioCodecColumn, {ColumnKind::kAudioCodec, &ZanRecord::lpszAudioCodec});
        table.SetText<&ZanRecord::lpszVideoCodec>(W3C_VIDEO_CODEC);
        table.SetNumber<&ZanRecord::dwPacketsSent, REC_STREAM_PACKETSSENT>(W3C_PACKETS_SENT);
        table.SetNumber<&ZanRecord::dwPacketsReceived, 0>(W3C_PACKETS_RECEIVED);
        table.SetNumber<&ZanRecord::dwPacketsResent, REC_STREAM_PACKETSRESENT>(W3C_PACKETS_RESENT);
        // Logged in seconds, kept in milliseconds.
        table.SetNumber<&ZanRecord::dwBufferTime, REC_STREAM_BUFFERTIME, 1000>(W3C_BUFFER_TIME);
        table.SetNumber<&ZanRecord::dwQuality, REC_STREAM_QUALITY>(W3C_QUALITY);
        table.SetNumber<&ZanRecord::dwTotalClients, REC_STREAM_TOTALCLIENTS>(W3C_TOTAL_CLIENTS);
        table.SetNumber<&ZanRecord::dwServerCpu, REC_STREAM_SERVERCPU>(W3C_SERVER_CPU);
    }
    return table;
}
constexpr HandlerTable kHandlers = MakeHandlerTable();

uint8_t HandlerFor(int32_t code) { return code >= 0 && code < W3C_KNOWN_FIELDS ? kHandlers.forCode[code] : 0; }

// The steps of the columns of a line read in place (W3CFieldMap::columnSteps):
// pass the column over; point a text of the record at it ("-" the empty
// text), or only when it is not "-"; store its number (or a thousand times
// it: seconds kept as milliseconds); the audio codec (a text that makes the
// line a media line); keep the date or time text; note the stem or query;
// anything else goes by its handler (its action's number, or a call). (The
// media flags are set once for the line.)
enum ColumnStep : uint8_t {
    kStepSkip,
    kStepText,
    kStepTextIfGiven,
    kStepNumber,
    kStepThousandfold,
    kStepAudioCodec,
    kStepDate,
    kStepTime,
    kStepStem,
    kStepQuery,
    kStepOther
};

// Where a field lies in the record, in bytes from its start.
template <typename T>
uint16_t RecordOffset(T ZanRecord::*field) {
    static const ZanRecord probe{};
    const auto at = reinterpret_cast<const char*>(&(probe.*field)) - reinterpret_cast<const char*>(&probe);
    return static_cast<uint16_t>(at);
}

// The steps, fields and flags of a map whose handlers are set.
void PrepareSteps(W3CFieldMap* map) {
    uint32_t flags = 0;
    map->flagsThrough[0] = 0;
    for (size_t column = 0; column < kW3CMaxColumns; ++column) {
        const uint8_t handler = map->columnHandlers[column];
        const ColumnAction& action = kHandlers.actions[handler];
        uint8_t step = kStepOther;
        uint16_t field = handler;
        if (!handler) {
            step = kStepSkip;
        } else if (action.kind == ColumnKind::kTextIfGiven) {
            step = kStepTextIfGiven;
            field = RecordOffset(action.text);
        } else if (action.kind == ColumnKind::kText || action.kind == ColumnKind::kFlaggedText ||
                   action.kind == ColumnKind::kAudioCodec) {
            step = action.kind == ColumnKind::kAudioCodec ? kStepAudioCodec : kStepText;
            field = RecordOffset(action.text);
        } else if (action.kind == ColumnKind::kNumber && (action.scale == 1 || action.scale == 1000)) {
            step = action.scale == 1 ? kStepNumber : kStepThousandfold;
            field = RecordOffset(action.number);
        } else if (action.kind == ColumnKind::kDate) {
            step = kStepDate;
        } else if (action.kind == ColumnKind::kTime) {
            step = kStepTime;
        } else if (action.kind == ColumnKind::kStem) {
            step = kStepStem;
        } else if (action.kind == ColumnKind::kQuery) {
            step = kStepQuery;
        }
        map->columnSteps[column] = step;
        map->columnFields[column] = field;
        if (handler) flags |= action.flag;
        map->flagsThrough[column + 1] = flags;
    }
}

// Where the URL's columns of a list of count columns stand.
uint8_t UrlLayoutOf(const int32_t* codes, uint32_t count) {
    int stems = 0, queries = 0;
    uint32_t stem = 0, query = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (codes[i] == W3C_URI_STEM) ++stems, stem = i;
        if (codes[i] == W3C_URI_QUERY) ++queries, query = i;
    }
    if (stems == 0) return kW3CNoStem;
    if (stems == 1 && queries == 0) return kW3CStemOnly;
    if (stems == 1 && queries == 1 && query == stem + 1) return kW3CStemThenQuery;
    return kW3CStemAndQueryApart;
}

enum class LineResult { kRead, kFailed, kTimeOnly };

// The time of a line read for its time alone (the time searches): the
// columns are handed out in order up to the time column, whose text is
// converted at once; a date where the time was expected makes the next
// column the time.
LineResult ReadTimeOnly(const W3CFieldMap& map, LineReader& line, size_t lineEnd) {
    char date[kMaxDateText + 1], time[kMaxDateText + 1];
    std::memcpy(date, map.directiveDate, sizeof date);
    ColumnScanner scanner(line.s, lineEnd);
    ColumnSpan column;
    uint32_t col = 0;
    while (scanner.Next(column)) {
        const int32_t code = col < kW3CMaxColumns ? map.columnCodes[col] : W3C_BEYOND_LIST;
        if (code == W3C_BEYOND_LIST) return LineResult::kFailed;
        const size_t length = static_cast<size_t>(column.end - column.start);
        if (code == W3C_DATE) {
            CopyText(date, sizeof date, line.s + column.start, length);
        } else if (code == W3C_TIME) {
            CopyText(time, sizeof time, line.s + column.start, length);
            uint32_t t = 0;
            if (W3C_DateTimeToTime(date, time, &t)) {
                line.record->tTime = t;
                return LineResult::kTimeOnly;
            }
            if (std::strlen(time) == 10 && std::strchr(time, '-')) {
                std::memcpy(date, time, sizeof date);
                continue;
            }
            return LineResult::kFailed;
        } else if (const uint8_t handler = map.columnHandlers[col]) {
            kHandlers.handlers[handler](line, column);
        }
        ++col;
    }
    return LineResult::kFailed;
}

// A line whose URL columns stand apart: their texts (as logged, each cut to
// kMaxStemText) are kept in stem and query and the columns leave the line,
// so that the URL finds room behind it. Answers the line's new end; the
// columns that stay move with the line.
size_t MoveURLColumnsOut(const W3CFieldMap& map, LineReader& line, ColumnSpan* columns, size_t count, size_t lineEnd,
                         char* stem, char* query) {
    char* s = line.s;
    size_t to = count ? columns[0].start : lineEnd;
    for (size_t i = 0; i < count; ++i) {
        const ColumnSpan c = columns[i];
        const size_t regionEnd = i + 1 < count ? columns[i + 1].start : lineEnd;
        const int32_t code = map.columnCodes[i];
        if (code == W3C_URI_STEM || code == W3C_URI_QUERY) {
            const bool isStem = code == W3C_URI_STEM;
            CopyText(isStem ? stem : query, kMaxStemText + 1, s + c.start, c.end - c.start);
            (isStem ? line.hasStem : line.hasQuery) = true;
            columns[i] = {0, 0};
            continue;
        }
        std::memmove(s + to, s + c.start, regionEnd - c.start);
        columns[i] = {static_cast<uint16_t>(to), static_cast<uint16_t>(to + (c.end - c.start))};
        to += regionEnd - c.start;
    }
    s[to] = '\0';
    return to;
}

// Writes text behind the line at *at (room: the record's buffer); answers
// where, or null when it does not fit.
char* WriteBehind(ZanRecord* record, size_t* at, const char* text) {
    size_t n = std::strlen(text);
    if (*at + n + 1 > record->dwLineBufSize) return nullptr;
    char* out = record->lpLineBuf + *at;
    std::memcpy(out, text, n + 1);
    *at += n + 1;
    return out;
}

// The full server layout, read once per engine.
struct FullLayout {
    FullLayout() {
        W3CFieldMap_Reset(&map);
        W3CFieldMap_Parse(&map, kW3CFullLayout, std::strlen(kW3CFullLayout));
    }
    W3CFieldMap map{};
};

const W3CFieldMap& FullLayoutMap() { return TheEngine().State<FullLayout>().map; }

// One parse at offset (not positioned) with a record from the pool.
int ParseAt(LogFile* logFile, uint64_t offset, uint32_t window, uint64_t* next) {
    ZanRecord* record = ZanRecord_Alloc();
    if (!record) return kNoMoreRecords;
    uint64_t ignored = 0;
    int result = ParseNextLogRecord(logFile, offset, record, next ? next : &ignored, window, 0);
    ZanRecord_Free(record);
    return result;
}

// Tries to read a record at start: the line there, the line after it, then
// within the sync window. The map is left as it was at start: directives met
// on the way belong to later lines.
bool RecordParsesAt(LogFile* logFile, uint64_t start) {
    W3CFieldMap saved = *logFile->w3cFieldMap;
    uint64_t next = start;
    bool parsed = ParseAt(logFile, start, 0, &next) == kRecordReady;
    if (!parsed && next > start) {
        RestoreMap(logFile->w3cFieldMap, saved);
        parsed = ParseAt(logFile, next, 0, nullptr) == kRecordReady;
    }
    if (!parsed) {
        RestoreMap(logFile->w3cFieldMap, saved);
        parsed = ParseAt(logFile, start, kSyncWindow, nullptr) == kRecordReady;
    }
    RestoreMap(logFile->w3cFieldMap, saved);
    return parsed;
}

bool Cancelled(int* cancelOut, int (*poll)()) {
    if (!cancelOut || !poll) return false;
    *cancelOut = poll();
    return *cancelOut != 0;
}

// The default list, keeping the directive date and the report flag.
void UseDefaultList(W3CFieldMap* map) {
    uint32_t reported = map->errorReported;
    W3CFieldMap_Parse(map, kW3CDefaultFields, std::strlen(kW3CDefaultFields));
    map->errorReported = reported;
}

enum class LookBack { kFound, kNoneInLog, kNoneInReach, kCancelled };

// The directives in force at start, looked for at most kDirectLookBack
// bytes back: the last "#Fields: " line and the last "#Date: " line before
// start go into the map. kNoneInLog: no "#Fields: " line lies before start
// (the default list is in force and now in the map).
LookBack ApplyDirectivesBefore(LogFile* logFile, uint64_t start, int* cancelOut, int (*poll)()) {
    W3CFieldMap* map = logFile->w3cFieldMap;
    const uint64_t limit = start > kDirectLookBack ? start - kDirectLookBack : 0;
    // Each read reaches a little past its turn, so that a directive that
    // begins just before the turn's end is read whole.
    constexpr uint32_t kOverlap = 4096;
    constexpr uint32_t kStep = kLookBackBlock - kOverlap;
    // A look back is made when a read starts, not per line: its buffer is
    // the call's own.
    const std::unique_ptr<char[]> buffer(new char[kLookBackBlock + 1]);
    char* const block = buffer.get();
    bool haveDate = false;
    uint64_t high = start;
    while (high > limit) {
        if (Cancelled(cancelOut, poll)) return LookBack::kCancelled;
        uint64_t low = high - limit > kStep ? high - kStep : limit;
        uint64_t readEnd = start - high > kOverlap ? high + kOverlap : start;
        uint32_t got = 0;
        if (!LogFile_ReadAt(logFile, low, block, static_cast<uint32_t>(readEnd - low), &got) || got == 0)
            return LookBack::kNoneInReach;
        block[got] = '\0';
        const size_t turnEnd = static_cast<size_t>(high - low);
        // A line start at the block's first byte needs a line end before it.
        auto startsLine = [&](long at) {
            if (at < 0) return false;
            if (at > 0 || low == 0) return true;
            char before = 0;
            uint32_t one = 0;
            return LogFile_ReadAt(logFile, low - 1, &before, 1, &one) && one == 1 && IsLineEnd(before);
        };
        if (!haveDate) {
            long date = LastLineWith(block, turnEnd, got, "#Date: ");
            if (startsLine(date)) {
                size_t from = static_cast<size_t>(date) + 7;
                StoreDirectiveDate(map, block + from, LineEndIn(block, from, got) - from);
                haveDate = true;
            }
        }
        long fields = LastLineWith(block, turnEnd, got, "#Fields: ");
        if (startsLine(fields)) {
            size_t from = static_cast<size_t>(fields) + 9;
            W3CFieldMap_Parse(map, block + from, LineEndIn(block, from, got) - from);
            return LookBack::kFound;
        }
        high = low;
    }
    if (limit == 0) {
        UseDefaultList(map);
        return LookBack::kNoneInLog;
    }
    return LookBack::kNoneInReach;
}

}  // namespace

int32_t W3CFieldCode(const char* name, size_t length) {
    for (int32_t code = 0; code < W3C_KNOWN_FIELDS; ++code) {
        const char* known = W3CFlavor::kFieldNames[code];
        size_t n = std::strlen(known);
        if (n != length) continue;
        size_t i = 0;
        if constexpr (W3CFlavor::kNamesMatchCase)
            while (i < n && name[i] == known[i]) ++i;
        else
            while (i < n && AsciiLower(name[i]) == AsciiLower(known[i])) ++i;
        if (i == n) return code;
    }
    return W3C_OTHER_FIELD;
}

void W3CFieldMap_Reset(W3CFieldMap* map) {
    if (!map) return;
    for (int32_t& code : map->columnCodes) code = W3C_BEYOND_LIST;
    std::memset(map->columnHandlers, 0, sizeof map->columnHandlers);
    std::memset(map->columnSteps, 0, sizeof map->columnSteps);
    std::memset(map->columnFields, 0, sizeof map->columnFields);
    std::memset(map->flagsThrough, 0, sizeof map->flagsThrough);
    map->urlLayout = kW3CNoStem;
    map->columnCount = 0;
    map->hasDate = 0;
    map->hasTime = 0;
    map->hasStem = 0;
    map->hasClient = 0;
}

void W3CFieldMap_Init(W3CFieldMap* map) {
    if (!map) return;
    W3CFieldMap_Reset(map);
    map->directiveDate[0] = '\0';
    map->fieldsValid = 0;
    map->errorReported = 0;
    W3CFieldMap_Parse(map, kW3CDefaultFields, std::strlen(kW3CDefaultFields));
}

int W3CFieldMap_Parse(W3CFieldMap* map, const char* list, size_t length) {
    if (!map) return 0;
    W3CFieldMap_Reset(map);
    size_t i = 0;
    uint32_t count = 0;
    if (list) {
        while (i < length && IsBlank(list[i])) ++i;
        while (i < length && list[i] && !IsLineEnd(list[i])) {
            size_t start = i;
            while (i < length && list[i] && !IsBlank(list[i]) && !IsLineEnd(list[i])) ++i;
            int32_t code = W3CFieldCode(list + start, i - start);
            // The map has room for kW3CMaxColumns columns; further names
            // are not kept and their columns read as beyond the list.
            if (count < kW3CMaxColumns) {
                map->columnCodes[count++] = code;
                if (code == W3C_DATE) map->hasDate = 1;
                if (code == W3C_TIME) map->hasTime = 1;
                if (code == W3C_URI_STEM) map->hasStem = 1;
                if (code == W3C_CLIENT_IP || code == W3C_CLIENT_DNS) map->hasClient = 1;
            }
            while (i < length && IsBlank(list[i])) ++i;
        }
    }
    map->columnCount = count;
    for (uint32_t column = 0; column < count; ++column) map->columnHandlers[column] = HandlerFor(map->columnCodes[column]);
    map->urlLayout = UrlLayoutOf(map->columnCodes, count);
    PrepareSteps(map);
    if (count && map->hasTime && (map->hasStem || (Flavor::kStream && map->hasClient))) {
        map->fieldsValid = 1;
        return 1;
    }
    if (!map->errorReported) {
        map->errorReported = 1;
        ShowReportErrorIds(kFieldsErrorTitleId, kFieldsErrorMessageId);
    }
    map->fieldsValid = 0;
    map->columnCodes[0] = W3C_BEYOND_LIST;
    return 0;
}

namespace {

using qv::text::IsDigit;
inline int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// A media URL's scheme, which the stored URL goes without (each byte tested
// in turn: a shorter text ends at its terminator). The web engine keeps the
// scheme and never calls it.
[[maybe_unused]] inline bool StartsWithMediaScheme(const char* text) {
    return text[0] == 'm' && text[1] == 'm' && text[2] == 's' && text[3] == ':';
}

// The day of the last usual date read: its fields and its start as a time
// value (a day that is no valid log day is not kept).
struct W3CDay {
    uint64_t head = 0;  // the date text's first eight bytes
    uint16_t tail = 0;  // and its last two
    bool valid = false;
    struct tm fields {};
    uint32_t start = 0;
    // The local time of the last hour converted: the hour (of the GMT time
    // values), what it adds to them, and the zone facts it was read under.
    uint32_t hour = ~0u;
    uint32_t shift = 0;
    uint32_t zoneGeneration = 0;
};
// The engine's, so that a run reading its log's dates finds it without a
// look-up of the thread's storage.
W3CDay& TheW3CDay() { return TheEngine().State<W3CDay>(); }

// LogGMTToLocalWallClock for a time of the day: within one hour (and one
// reading of the zone) the local time moves with the GMT time, so the
// shift of the hour is kept.
[[gnu::noinline]] uint32_t DayLocalTimeOfHour(W3CDay& day, uint32_t gmt, int hour, int minute, int second,
                                              uint32_t gmtHour, uint32_t generation) {
    struct tm fields = day.fields;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const uint32_t local = LogGMTToLocalWallClock(gmt, fields);
    day.hour = gmtHour;
    day.shift = local - gmt;
    day.zoneGeneration = generation;
    return local;
}
__attribute__((always_inline)) inline uint32_t DayLocalTime(W3CDay& day, uint32_t gmt, int hour, int minute, int second) {
    const uint32_t gmtHour = gmt / 3600;
    const uint32_t generation = LogTimeZoneGeneration();
    if (gmtHour == day.hour && generation == day.zoneGeneration) return gmt + day.shift;
    return DayLocalTimeOfHour(day, gmt, hour, minute, second, gmtHour, generation);
}

// The usual W3C date and time, "yyyy-mm-dd" and "hh:mm:ss" each ending
// there, read at fixed places: the time W3C_DateTimeToTime gives them.
// Lines of one day share their date, whose start is kept. Answers 1 or 0
// as W3C_DateTimeToTime, or -1 for any other text (read the general way).
int UsualDateTimeToTime(const char* date, const char* time, uint32_t* out) {
    if (!(IsDigit(date[0]) && IsDigit(date[1]) && IsDigit(date[2]) && IsDigit(date[3]) &&
          date[4] == '-' && IsDigit(date[5]) && IsDigit(date[6]) && date[7] == '-' && IsDigit(date[8]) &&
          IsDigit(date[9]) && !IsDigit(date[10]) && IsDigit(time[0]) && IsDigit(time[1]) &&
          time[2] == ':' && IsDigit(time[3]) && IsDigit(time[4]) && time[5] == ':' && IsDigit(time[6]) &&
          IsDigit(time[7]) && !IsDigit(time[8])))
        return -1;
    W3CDay& day = TheW3CDay();
    // The date's ten bytes, compared as two words.
    uint64_t head;
    uint16_t tail;
    std::memcpy(&head, date, sizeof head);
    std::memcpy(&tail, date + sizeof head, sizeof tail);
    if (!day.valid || head != day.head || tail != day.tail) {
        const int year = TwoDigits(date) * 100 + TwoDigits(date + 2);
        struct tm fields = qv::CalendarFields(year, TwoDigits(date + 5), TwoDigits(date + 8), 0, 0, 0);
        if (!ValidateTimeFields(&fields)) return -1;
        const uint32_t start = FieldsToGMT(fields);
        if (start == kInvalidTime) return -1;
        day.head = head;
        day.tail = tail;
        day.fields = fields;
        day.start = start;
        day.valid = true;
        day.hour = ~0u;
    }
    const int hour = TwoDigits(time), minute = TwoDigits(time + 3), second = TwoDigits(time + 6);
    if (hour > 47 || minute > 59 || second > 59) return 0;
    const uint64_t gmt = uint64_t{day.start} + static_cast<uint64_t>(hour * 3600 + minute * 60 + second);
    if (gmt >= kInvalidTime) return 0;
    *out = DayLocalTime(day, static_cast<uint32_t>(gmt), hour, minute, second);
    return 1;
}

// The time of a usual date and time (W3C_DateTimeToTime) that the last
// usual line shares the day of: the date compared as a whole, the time's
// bytes tested at once. Any other texts go the general way. The date must
// have 11 bytes to read, the time 9.
int ReadableDateTimeToTime(const char* date, const char* time, uint32_t* out) {
    uint64_t head, clock;
    uint16_t tail;
    std::memcpy(&head, date, sizeof head);
    std::memcpy(&tail, date + sizeof head, sizeof tail);
    std::memcpy(&clock, time, sizeof clock);
    // "hh:mm:ss": digits, and ':' (0x3A, 0x0A here) at 2 and 5.
    const uint64_t values = clock ^ 0x3030303030303030u;
    constexpr uint64_t kColons = 0x0000FF0000FF0000u, kColonValues = 0x00000A00000A0000u;
    const uint64_t nonDigits =
        (((values & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | values) & 0x8080808080808080u & ~kColons;
    W3CDay& day = TheW3CDay();
    if (!day.valid || head != day.head || tail != day.tail || nonDigits || (values & kColons) != kColonValues ||
        IsDigit(date[10]) || IsDigit(time[8]))
        return W3C_DateTimeToTime(date, time, out);
    const auto pair = [values](int at) {
        return static_cast<int>((values >> (8 * at)) & 0xFF) * 10 + static_cast<int>((values >> (8 * at + 8)) & 0xFF);
    };
    const int hour = pair(0), minute = pair(3), second = pair(6);
    if (hour > 47 || minute > 59 || second > 59) return 0;
    const uint64_t gmt = uint64_t{day.start} + static_cast<uint64_t>(hour * 3600 + minute * 60 + second);
    if (gmt >= kInvalidTime) return 0;
    *out = DayLocalTime(day, static_cast<uint32_t>(gmt), hour, minute, second);
    return 1;
}

}  // namespace

int W3C_DateTimeToTime(const char* date, const char* time, uint32_t* out) {
    if (!date || !time || !out) return 0;
    if (int usual = UsualDateTimeToTime(date, time, out); usual >= 0) return usual;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char* p = date;
    if (!ReadNumber(p, year) || *p++ != '-' || !ReadNumber(p, month) || *p++ != '-' || !ReadNumber(p, day)) return 0;
    p = time;
    if (!ReadNumber(p, hour) || *p++ != ':' || !ReadNumber(p, minute)) return 0;
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, second)) second = 0;
    }
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second);
    if (!ValidateTimeFields(&fields)) return 0;
    uint32_t gmt = FieldsToGMT(fields);
    if (gmt == kInvalidTime) return 0;
    *out = LogGMTToLocalWallClock(gmt, fields);
    return 1;
}

uint32_t ParseW3CLogRecord(LogFile* logFile, ZanRecord* record, bool* failed, bool* skip, int positioned) {
    *failed = true;
    *skip = false;
    if (!record || !record->lpLineBuf) return 0;
    char* s = record->lpLineBuf;
    const size_t length = record->dwLineBufSize >= REC_LINE_SPARE ? record->dwLineBufSize - REC_LINE_SPARE : 0;

    W3CFieldMap* map = logFile ? logFile->w3cFieldMap : nullptr;
    if (!map) {
        if (!logFile || !(map = NewMap())) {
            const void* lf = std::memchr(s, '\n', length);
            return static_cast<uint32_t>(lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) + 1 : length);
        }
        LogFile_SetW3CFieldMap(logFile, map);
    }

    if (s[0] == '#') {
        const void* lf = std::memchr(s, '\n', length);
        const size_t consumed = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) + 1 : length;
        size_t end = lf ? consumed - 1 : consumed;
        if (const void* cr = std::memchr(s, '\r', end)) end = static_cast<size_t>(static_cast<const char*>(cr) - s);
        *skip = true;
        *failed = false;
        if (StartsWith(std::string_view(s, end), "#Date: ")) {
            StoreDirectiveDate(map, s + 7, end - 7);
        } else if (StartsWith(std::string_view(s, end), "#Fields: ") && !positioned) {
            W3CFieldMap_Parse(map, s + 9, end - 9);
        }
        return static_cast<uint32_t>(consumed);
    }
    // The line's end and its columns' places, in one pass.
    LineBlanks bits;
    const bool scanned = ScanLine(s, length, bits);
    const size_t consumed = bits.consumed;
    size_t end = bits.end;
    // A line longer than kW3CMaxLine (the reader hands over a full buffer
    // without its line feed) does not parse.
    if (!scanned || map->columnCodes[0] == W3C_BEYOND_LIST || consumed > kW3CMaxLine ||
        (!bits.lineFeed && length >= kW3CMaxLine))
        return static_cast<uint32_t>(consumed);

    // The columns are read up to a NUL in place of the line end.
    // The media block is as the attach left it: no value, no text.
    s[end] = '\0';
    // A line with double quotes is split byte by byte, at its blanks.
    if (bits.quotes || positioned) RestoreBlanks(s, bits);
    LineReader line{record, s, bits.quotes, map->directiveDate};
    if (positioned) {
        // Only the line's time is read.
        if (ReadTimeOnly(*map, line, end) != LineResult::kTimeOnly) return static_cast<uint32_t>(consumed);
        *failed = false;
        return static_cast<uint32_t>(consumed);
    }

    // The columns are counted before any is read, so that a line with more
    // columns than its list is still as logged when it is read again with
    // the full layout (unless its list begins with "date": then it fails).
    // A line with double quotes is split byte by byte.
    ColumnSpan columns[kW3CMaxColumns + 1];
    const W3CFieldMap* use = map;
    size_t most = use->columnCount < kW3CMaxColumns ? use->columnCount : kW3CMaxColumns;
    size_t count = line.quotes ? SplitQuotedColumns(s, end, columns, most) : bits.columns;
    if (count > most) {
        if (map->columnCodes[0] == W3C_DATE) return static_cast<uint32_t>(consumed);
        if constexpr (Flavor::kStream) {
            // The media server's full list stays in force for the lines
            // that follow.
            char date[sizeof map->directiveDate];
            std::memcpy(date, map->directiveDate, sizeof date);
            const uint32_t reported = map->errorReported;
            *map = FullLayoutMap();
            std::memcpy(map->directiveDate, date, sizeof date);
            map->errorReported = reported;
        } else {
            use = &FullLayoutMap();
        }
        most = use->columnCount < kW3CMaxColumns ? use->columnCount : kW3CMaxColumns;
        if (line.quotes) count = SplitQuotedColumns(s, end, columns, most);
        if (count > most) return static_cast<uint32_t>(consumed);
    }

    // URL columns that stand apart leave the line; the URL is then written
    // behind it.
    char stemText[kMaxStemText + 1], queryText[kMaxStemText + 1];
    const bool urlApart = use->urlLayout == kW3CStemAndQueryApart;
    if (!line.quotes && urlApart) {
        RestoreBlanks(s, bits);
        // The column places are needed to move the line's text.
        size_t i = 0;
        for (size_t w = 0; w <= end >> 6; ++w)
            for (uint64_t starts = bits.Starts(w); starts; starts &= starts - 1) {
                const size_t at = (w << 6) + static_cast<size_t>(__builtin_ctzll(starts));
                columns[i++] = {static_cast<uint16_t>(at), static_cast<uint16_t>(bits.NextBlank(at))};
            }
    }
    if (urlApart) end = MoveURLColumnsOut(*use, line, columns, count, end, stemText, queryText);

    if (line.quotes || urlApart) {
        for (size_t i = 0; i < count; ++i)
            if (const uint8_t handler = use->columnHandlers[i]) {
                if (urlApart && (use->columnCodes[i] == W3C_URI_STEM || use->columnCodes[i] == W3C_URI_QUERY))
                    continue;
                kHandlers.handlers[handler](line, columns[i]);
            }
    } else {
        // The columns are found one after the other as they are read; a
        // column that the record does not keep is only counted, and every
        // other goes by its step at once. The scan made the blanks NULs
        // (tabs too, here), so a text ends where its column does: only the
        // date, the time and the URL's columns are measured.
        if (bits.tabs) CutAtTabs(s, bits);
        char* const empty = EmptyText();
        const uint8_t* const steps = use->columnSteps;
        const uint16_t* const fields = use->columnFields;
        char* const fieldBase = reinterpret_cast<char*>(record);
        size_t i = 0;
        for (size_t w = 0; w <= end >> 6; ++w) {
            char* const block = s + (w << 6);
            for (uint64_t starts = bits.starts[w]; starts; starts &= starts - 1, ++i) {
                // A text, the most frequent step, before the rest.
                const uint8_t step = steps[i];
                if (step == kStepText) {
                    char* const text = block + static_cast<unsigned>(__builtin_ctzll(starts));
                    char* const given = IsDashText(text) ? empty : text;
                    std::memcpy(fieldBase + fields[i], &given, sizeof given);
                    continue;
                }
                if (step == kStepSkip) continue;
                char* const text = block + static_cast<unsigned>(__builtin_ctzll(starts));
                char* const field = fieldBase + fields[i];
                const auto column = [&bits, text, s] {
                    const size_t at = static_cast<size_t>(text - s);
                    return ColumnSpan{static_cast<uint16_t>(at), static_cast<uint16_t>(bits.NextBlank(at))};
                };
                switch (step) {
                    case kStepThousandfold: {
                        const uint32_t value = LineColumnNumber(text) * 1000;
                        std::memcpy(field, &value, sizeof value);
                        break;
                    }
                    case kStepTextIfGiven:
                        if (!IsDashText(text)) std::memcpy(field, &text, sizeof text);
                        break;
                    case kStepNumber: {
                        // The digits end at the column's NUL.
                        const uint32_t value = LineColumnNumber(text);
                        std::memcpy(field, &value, sizeof value);
                        break;
                    }
                    case kStepAudioCodec: {
                        char* const given = IsDashText(text) ? empty : text;
                        std::memcpy(field, &given, sizeof given);
                        // An audio codec makes the line a media line.
                        record->wLogFormat = LOGFMT_W3C_MEDIA;
                        break;
                    }
                    case kStepDate:
                        line.date = line.Raw(column(), kMaxDateText);
                        break;
                    case kStepTime:
                        line.time = line.Raw(column(), kMaxDateText);
                        break;
                    case kStepStem:
                        line.stem = column();
                        line.hasStem = true;
                        break;
                    case kStepQuery:
                        line.query = column();
                        line.hasQuery = true;
                        break;
                    case kStepOther: {
                        // (The field holds the column's handler.)
                        const uint8_t handler = static_cast<uint8_t>(fields[i]);
                        const ColumnAction& action = kHandlers.actions[handler];
                        if (action.kind == ColumnKind::kNumber)
                            record->*action.number = LineColumnNumber(text) * action.scale;
                        else
                            kHandlers.handlers[handler](line, column());
                        break;
                    }
                    default:
                        // Every step is one of the above (PrepareSteps).
                        __builtin_unreachable();
                }
            }
        }
        // The media flags of the columns read.
        record->dwStreamFlags |= use->flagsThrough[i];
    }

    // Behind the remaining text: the URL when it could not stay in place, a
    // default method, the protocol.
    size_t at = end + 1;
    if (urlApart) {
        if (line.hasStem && std::strcmp(stemText, "-") != 0) {
            // The URL is no longer than the stem and query that left the
            // line, so it always finds room behind it.
            char url[2 * kMaxStemText + 2];
            const char* stem = stemText;
            if constexpr (Flavor::kStream)
                if (StartsWithMediaScheme(stem)) stem += 4;
            size_t n = std::strlen(stem);
            std::memcpy(url, stem, n + 1);
            if (line.hasQuery && queryText[0] && std::strcmp(queryText, "-") != 0) {
                url[n] = '?';
                std::memcpy(url + n + 1, queryText, std::strlen(queryText) + 1);
            }
            TruncateURL(url);
            DecodeURLEscapes(url);
            if (char* placed = WriteBehind(record, &at, url)) record->lpszURL = placed;
        }
    } else if (line.hasStem) {
        // The URL stays where the stem was logged: the stem (cut to
        // kMaxStemText, without the media scheme), joined to the query that
        // follows it by a '?' in place of the blanks between them.
        // Without a NUL on the line each text ends where Raw cut it.
        const auto rawLength = [&bits](ColumnSpan c, const char* text) {
            const size_t length = static_cast<size_t>(c.end - c.start);
            return bits.nuls ? std::strlen(text) : length < kMaxStemText ? length : kMaxStemText;
        };
        char* url = line.Raw(line.stem, kMaxStemText);
        if (!(url[0] == '-' && url[1] == '\0')) {
            const size_t stemLength = rawLength(line.stem, url);
            size_t urlLength = stemLength;
            if (line.hasQuery) {
                const char* query = line.Raw(line.query, kMaxStemText);
                if (query[0] && !(query[0] == '-' && query[1] == '\0')) {
                    const size_t queryLength = rawLength(line.query, query);
                    url[stemLength] = '?';
                    std::memmove(url + stemLength + 1, query, queryLength + 1);
                    urlLength += 1 + queryLength;
                }
            }
            if constexpr (Flavor::kStream)
                if (StartsWithMediaScheme(url)) url += 4, urlLength -= 4;
            // Only a URL longer than kMaxLoggedURL is cut.
            if (urlLength > kMaxLoggedURL) TruncateURL(url);
            if (bits.percent && std::memchr(url, '%', urlLength)) DecodeURLEscapes(url);
            record->lpszURL = url;
        }
    }
    // A media server's line without a method keeps none: a media line is
    // a GET, any other line's method is "other".
    if ((!record->lpszMethod || !record->lpszMethod[0]) && !Flavor::kStream) {
        char* method = WriteBehind(record, &at, "GET");
        if (!method) return static_cast<uint32_t>(consumed);
        record->lpszMethod = method;
    }
    if (at >= record->dwLineBufSize) return static_cast<uint32_t>(consumed);
    record->lpLineBuf[at] = '\0';
    size_t protocolAt = at;

    // Every listed column must be on the line.
    const uint32_t known = static_cast<uint32_t>(W3C_KNOWN_FIELDS);
    uint32_t listed = use->columnCount < known ? use->columnCount : known;
    if (count < listed) return static_cast<uint32_t>(consumed);

    // Texts of the line's buffer (which has room behind each) and the
    // directive's date can be read whole at once.
    const auto inLine = [record](const char* text) {
        return text >= record->lpLineBuf && text < record->lpLineBuf + record->dwLineBufSize;
    };
    const bool readable = inLine(line.time) && (inLine(line.date) || line.date == map->directiveDate);
    if (!(readable ? ReadableDateTimeToTime(line.date, line.time, &record->tTime)
                   : W3C_DateTimeToTime(line.date, line.time, &record->tTime)))
        return static_cast<uint32_t>(consumed);
    const bool noMethod = Flavor::kStream && (!record->lpszMethod || !record->lpszMethod[0]);
    int kind = noMethod ? 2 : NormalizeLogMethod(record);
    if (kind == 0) {
        // An FTP command or a method that carries no hit.
        *skip = true;
        return static_cast<uint32_t>(consumed);
    }
    // A media server may log the protocol itself.
    if (!Flavor::kStream || !record->lpszProtocol || !record->lpszProtocol[0]) {
        char* protocol = WriteBehind(record, &protocolAt, kind == 1 ? "FTP" : "HTTP/1.0");
        if (!protocol) return static_cast<uint32_t>(consumed);
        record->lpszProtocol = protocol;
    }
    if (noMethod) {
        // What SetLogMethodCode gives a line without a method: a media
        // line is a GET, any other line's method is "other".
        record->wMethod = record->wLogFormat == LOGFMT_W3C_MEDIA ? REC_METHOD_GET : REC_METHOD_OTHER;
    } else if (!SetLogMethodCode(record, record->lpszMethod)) {
        return static_cast<uint32_t>(consumed);
    }
    SetHostDefaults(record);
    FinishLogRecord(record);
    *failed = false;
    return static_cast<uint32_t>(consumed);
}

int LogFile_LoadW3CHeader(LogFile* logFile) {
    if (!logFile) return 0;
    // Reopened behind the scenes: the map holds the directives read so far,
    // which a header read again would undo.
    if (logFile->w3cFieldMap) return 1;
    char head[kHeaderProbeSize + 1];
    uint32_t got = 0;
    if (!LogFile_ReadAt(logFile, 0, head, kHeaderProbeSize, &got)) return 1;
    head[got] = '\0';
    auto isFieldsAt = [&](uint32_t i) {
        return head[i] == '#' && (i == 0 || IsLineEnd(head[i - 1])) &&
               StartsWith(std::string_view(head + i, got - i), "#Fields: ");
    };
    long fields = -1;
    for (uint32_t i = 0; i < got && fields < 0; ++i)
        if (isFieldsAt(i)) fields = static_cast<long>(i);
    if (fields < 0) {
        // A header without a field list still marks a W3C log: its lines
        // are read with the default list.
        if (IsW3CDirective(head, got)) logFile->logFormat = LOGFMT_W3C;
        return 1;
    }
    auto* map = new (std::nothrow) W3CFieldMap;
    if (!map) return 0;
    W3CFieldMap_Reset(map);
    map->directiveDate[0] = '\0';
    map->fieldsValid = 0;
    map->errorReported = 0;
    // An unusable first list is treated like a later one: it is reported,
    // and the next usable list of the header, if any, is the one the time
    // searches read with. Without one, no line reads until a later list.
    for (uint32_t i = static_cast<uint32_t>(fields); i < got; ++i) {
        if (!isFieldsAt(i)) continue;
        size_t from = static_cast<size_t>(i) + 9;
        fields = static_cast<long>(i);
        if (W3CFieldMap_Parse(map, head + from, LineEndIn(head, from, got) - from)) break;
    }
    long date = LastLineWith(head, static_cast<size_t>(fields), got, "#Date: ");
    if (date >= 0) {
        size_t dfrom = static_cast<size_t>(date) + 7;
        StoreDirectiveDate(map, head + dfrom, LineEndIn(head, dfrom, got) - dfrom);
    }
    logFile->w3cFieldMap = map;
    logFile->logFormat = LOGFMT_W3C;
    return 1;
}

void LogFile_FreeW3CMap(LogFile* logFile) {
    if (!logFile) return;
    delete logFile->w3cFieldMap;
    logFile->w3cFieldMap = nullptr;
}

int W3C_FindDirectivesBefore(LogFile* logFile, uint64_t low, uint64_t high, int* cancelOut, int (*poll)()) {
    if (!logFile || !logFile->w3cFieldMap) return 0;
    W3CFieldMap* map = logFile->w3cFieldMap;
    const W3CFieldMap saved = *map;
    uint64_t previous = ~uint64_t{0};
    while (high - low > kHeaderProbeSize) {
        if (Cancelled(cancelOut, poll)) return 0;
        uint64_t middle = low + (high - low) / 2;
        uint64_t lineStart = LogFile_FindLineStart(logFile, middle);
        if (lineStart == 0 || lineStart == previous) break;
        previous = lineStart;
        RestoreMap(map, saved);
        uint64_t next = lineStart;
        if (ParseAt(logFile, lineStart, 0, &next) == kRecordReady && next > low)
            low = next;
        else
            high = middle;
    }
    RestoreMap(map, saved);
    char block[kHeaderProbeSize + 1];
    uint32_t got = 0;
    if (!LogFile_ReadAt(logFile, low, block, kHeaderProbeSize, &got) || got == 0) return 0;
    block[got] = '\0';
    long date = -1;
    for (uint32_t i = 0; i < got && date < 0; ++i)
        if (block[i] == '#' && (i == 0 || IsLineEnd(block[i - 1])) &&
            StartsWith(std::string_view(block + i, got - i), "#Date: "))
            date = static_cast<long>(i);
    if (date < 0) return 0;
    uint64_t offset = low + static_cast<uint64_t>(date);
    for (int tries = 0; tries < 16; ++tries) {
        uint64_t next = offset;
        if (ParseAt(logFile, offset, 0, &next) == kRecordReady) return 1;
        if (next <= offset) break;
        offset = next;
    }
    return 0;
}

namespace {

// The lines read to find the field list are probes, not the log's reading:
// they are kept out of the characterization counts.
class QuietCharacterize {
public:
    QuietCharacterize() : previous_(SetCharacterizeListener(nullptr)) {}
    ~QuietCharacterize() { SetCharacterizeListener(previous_); }
    QuietCharacterize(const QuietCharacterize&) = delete;
    QuietCharacterize& operator=(const QuietCharacterize&) = delete;

private:
    CharacterizeListener* previous_;
};

}  // namespace

int LogFile_W3CSyncAtOffset(LogFile* logFile, uint64_t startOffset, uint64_t endOffset, int* cancelOut,
                            int (*poll)()) {
    (void)endOffset;
    if (!logFile) return 0;
    QuietCharacterize quiet;
    if (cancelOut) *cancelOut = 0;
    if (!IsW3CLogFormat(logFile->logFormat)) return 1;
    if (!logFile->w3cFieldMap) {
        W3CFieldMap* map = NewMap();
        if (!map) return 0;
        LogFile_SetW3CFieldMap(logFile, map);
    }
    // The directives near the offset decide; only a log whose last field
    // list lies far behind is bisected.
    LookBack found = ApplyDirectivesBefore(logFile, startOffset, cancelOut, poll);
    if (found == LookBack::kCancelled) return 0;
    if (RecordParsesAt(logFile, startOffset)) return 1;
    if (found != LookBack::kNoneInReach) return 0;
    int scanned = 0;
    if constexpr (Flavor::kStream)
        scanned = W3C_ScanDateHeader(logFile, 0, startOffset, cancelOut, poll);
    else
        scanned = W3C_FindDirectivesBefore(logFile, 0, startOffset, cancelOut, poll);
    if (!scanned) return 0;
    return RecordParsesAt(logFile, startOffset) ? 1 : 0;
}

ZAN_NAMESPACE_END
