#include "logsource/CommonLogParser.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_MARK_LINES_WIDE 1
#endif

#include "foundation/BitWords.h"
#include "foundation/WideByteTable.h"
#include "foundation/StringHelpers.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrecFields.h"

ZAN_NAMESPACE_BEGIN

namespace {

inline bool IsVisible(char c) { return c > ' ' && c < 127; }

// The index of the first a or b in s[i, end), or end: eight bytes at a time
// (a byte equal to a or b is a zero byte of the word XOR the pattern).
size_t FindEither(const char* s, size_t i, size_t end, char a, char b) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const uint64_t pa = kOnes * static_cast<unsigned char>(a), pb = kOnes * static_cast<unsigned char>(b);
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        const uint64_t xa = word ^ pa, xb = word ^ pb;
        const uint64_t hit = (((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs;
        if (hit) return i + static_cast<size_t>(__builtin_ctzll(hit) >> 3);
    }
    while (i < end && s[i] != a && s[i] != b) ++i;
    return i;
}

// Whether a byte stops the look for a companion line's bar: a double
// quote, the bar itself or a line end.
inline bool IsCompanionStop(char c) { return c == '"' || c == '|' || c == '\n' || c == '\r'; }

#if defined(QV_MARK_LINES_WIDE)
__attribute__((target("avx2"))) size_t FindCompanionStopWide(const char* s, size_t i, size_t end) {
    const __m256i quote = _mm256_set1_epi8('"'), bar = _mm256_set1_epi8('|');
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    for (; i + 32 <= end; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i stops = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, bar)),
                                              _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr)));
        if (const auto hit = static_cast<unsigned>(_mm256_movemask_epi8(stops)))
            return i + static_cast<size_t>(__builtin_ctz(hit));
    }
    while (i < end && !IsCompanionStop(s[i])) ++i;
    return i;
}
#endif

// The first double quote, '|', CR or LF in s[i, end), or end: 32 bytes at a
// time where the processor has the registers.
size_t FindCompanionStop(const char* s, size_t i, size_t end) {
#if defined(QV_MARK_LINES_WIDE)
    if (bitwords::HasWideRegisters()) return FindCompanionStopWide(s, i, end);
#endif
    while (i < end && !IsCompanionStop(s[i])) ++i;
    return i;
}

#if defined(QV_MARK_LINES_WIDE)
// The bytes that a line being marked compares its blocks with. Shifted by
// 0x60, the bytes from ' ' to '~' are the signed bytes up to -34, all
// others above.
enum MarkByte { kShiftByte, kOutsideFrom, kBlankByte, kQuoteByte, kCloseByte };
using MarkBytes = bitwords::WideByteTable<0x60, -34, ' ', '"', ']'>;

// The bytes of v that are not printable (below ' ' or above '~').
__attribute__((target("avx2"), always_inline)) inline __m256i OutsidePrintable(const MarkBytes& b, __m256i v) {
    return _mm256_cmpgt_epi8(_mm256_add_epi8(v, b[kShiftByte]), b[kOutsideFrom]);
}

// The bits of the bytes of v equal to the byte of `which`.
__attribute__((target("avx2"), always_inline)) inline uint32_t BitsOf(const MarkBytes& b, __m256i v, MarkByte which) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, b[which])));
}

// One block of 32 bytes of a line being marked: false when it holds a byte
// that is not printable; else the blanks, quotes and ']' of its bytes from
// `drop` on go into chunk `chunk`.
__attribute__((target("avx2"), always_inline)) inline bool MarkPrintableBlock(const MarkBytes& b, const char* p,
                                                                              unsigned drop, LineMarks* marks,
                                                                              size_t chunk) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_movemask_epi8(OutsidePrintable(b, v))) return false;
    marks->bits[LineMarks::kBlank][chunk] = BitsOf(b, v, kBlankByte) >> drop;
    marks->bits[LineMarks::kQuote][chunk] = BitsOf(b, v, kQuoteByte) >> drop;
    marks->bits[LineMarks::kClose][chunk] = BitsOf(b, v, kCloseByte) >> drop;
    return true;
}

// Two blocks of 32 bytes at p: both tested at once for a byte that is not
// printable (false), then the classes of their bytes marked in chunks
// `chunk` and `chunk` + 1, each class with one store.
__attribute__((target("avx2"), always_inline)) inline bool MarkPrintableTwoBlocks(const MarkBytes& b, const char* p,
                                                                                  LineMarks* marks, size_t chunk) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(OutsidePrintable(b, v), OutsidePrintable(b, w)))) return false;
    const auto store = [&](LineMarks::Class c, MarkByte which) __attribute__((target("avx2"))) {
        const uint64_t bits = BitsOf(b, v, which) | static_cast<uint64_t>(BitsOf(b, w, which)) << 32;
        std::memcpy(marks->bits[c] + chunk, &bits, sizeof bits);
    };
    store(LineMarks::kBlank, kBlankByte);
    store(LineMarks::kQuote, kQuoteByte);
    store(LineMarks::kClose, kCloseByte);
    return true;
}

__attribute__((target("avx2"))) bool MarkPrintableLineWide(const char* line, size_t length, LineMarks* marks) {
    const MarkBytes b;
    const size_t blocks = length / 32;
    size_t chunk = 0;
    for (; chunk + 1 < blocks; chunk += 2)
        if (!MarkPrintableTwoBlocks(b, line + chunk * 32, marks, chunk)) return false;
    if (chunk < blocks) {
        if (!MarkPrintableBlock(b, line + chunk * 32, 0, marks, chunk)) return false;
        ++chunk;
    }
    // The last bytes as the line's last 32, of which those marked already
    // are dropped.
    if (const size_t left = length - chunk * 32) {
        if (!MarkPrintableBlock(b, line + length - 32, static_cast<unsigned>(32 - left), marks, chunk)) return false;
        ++chunk;
    }
    // Zero chunks behind the line to the end of the word that holds its end.
    static_assert(LineMarks::kMaxLength / 32 + 2 <= LineMarks::kChunks);
    for (auto* bits : marks->bits) std::memset(bits + chunk, 0, 2 * sizeof *bits);
    marks->length = length;
    marks->filled = true;
    return true;
}

// The end of a line of printable bytes marked up to it: the chunks behind
// the line zeroed to the end of the word that holds its end, and its line
// feed found right there or behind a CR. False when the byte that ended
// the marking ends no line, or the line is shorter than 32 bytes or longer
// than LineMarks::kMaxLength.
inline bool EndMarkedLine(const char* text, size_t available, size_t end, LineMarks* marks, size_t* lineFeed) {
    if (end < 32 || end > LineMarks::kMaxLength) return false;
    size_t feed = end;
    if (text[end] == '\r') ++feed;
    if (feed >= available || text[feed] != '\n') return false;
    static_assert(LineMarks::kMaxLength / 32 + 2 <= LineMarks::kChunks);
    const size_t behind = (end + 31) / 32;
    for (auto* bits : marks->bits) std::memset(bits + behind, 0, 2 * sizeof *bits);
    marks->length = end;
    marks->filled = true;
    *lineFeed = feed;
    return true;
}

// MarkUsualCommonLine's marking with the wide registers: from the line's
// start, two blocks of 32 bytes at a time, then one; the first byte that is
// not printable ends the line, and the block that holds it keeps the marks
// of the bytes before it only.
__attribute__((target("avx2"))) bool MarkLineToItsEndWide(const char* text, size_t available, LineMarks* marks,
                                                            size_t* lineFeed) {
    const MarkBytes b;
    size_t at = 0, chunk = 0;
    // The blocks may run behind the line's end, but not beyond kMaxLength
    // and a block: the end of the longest line marked lies in the block
    // that begins at kMaxLength.
    for (; at + 64 <= available && at + 32 <= LineMarks::kMaxLength; at += 64, chunk += 2) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 32));
        const uint64_t stops = static_cast<uint32_t>(_mm256_movemask_epi8(OutsidePrintable(b, v))) |
                               uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(OutsidePrintable(b, w)))} << 32;
        // The bits of the bytes before the line's end: all of them while
        // the line goes on.
        const uint64_t keep = (stops - 1) & ~stops;
        const auto store = [&](LineMarks::Class c, MarkByte which, uint64_t kept) __attribute__((target("avx2"))) {
            const uint64_t bits = (BitsOf(b, v, which) | uint64_t{BitsOf(b, w, which)} << 32) & kept;
            std::memcpy(marks->bits[c] + chunk, &bits, sizeof bits);
        };
        if (!stops) {
            store(LineMarks::kBlank, kBlankByte, ~uint64_t{0});
            store(LineMarks::kQuote, kQuoteByte, ~uint64_t{0});
            store(LineMarks::kClose, kCloseByte, ~uint64_t{0});
            continue;
        }
        store(LineMarks::kBlank, kBlankByte, keep);
        store(LineMarks::kQuote, kQuoteByte, keep);
        store(LineMarks::kClose, kCloseByte, keep);
        return EndMarkedLine(text, available, at + static_cast<size_t>(__builtin_ctzll(stops)), marks, lineFeed);
    }
    for (; at + 32 <= available && at <= LineMarks::kMaxLength; at += 32, ++chunk) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        const auto stops = static_cast<uint32_t>(_mm256_movemask_epi8(OutsidePrintable(b, v)));
        const uint32_t keep = (stops - 1) & ~stops;
        marks->bits[LineMarks::kBlank][chunk] = BitsOf(b, v, kBlankByte) & keep;
        marks->bits[LineMarks::kQuote][chunk] = BitsOf(b, v, kQuoteByte) & keep;
        marks->bits[LineMarks::kClose][chunk] = BitsOf(b, v, kCloseByte) & keep;
        if (stops) return EndMarkedLine(text, available, at + static_cast<size_t>(__builtin_ctz(stops)), marks, lineFeed);
    }
    return false;
}
#endif

// Marks line[0, length) when all its bytes are printable (' ' to '~': no
// tab, no line end, no NUL), it is 32 to LineMarks::kMaxLength bytes long
// and the processor has the wide registers: one pass over the line, 32 bytes
// at a time. False, the marks not filled, otherwise.
[[maybe_unused]] bool MarkPrintableLine(const char* line, size_t length, LineMarks* marks) {
    marks->filled = false;
#if defined(QV_MARK_LINES_WIDE)
    if (length >= 32 && length <= LineMarks::kMaxLength && bitwords::HasWideRegisters())
        return MarkPrintableLineWide(line, length, marks);
#else
    (void)line, (void)length;
#endif
    return false;
}

// Marks a step that found the line malformed.
constexpr size_t kBadLine = static_cast<size_t>(-1);

// The byte-by-byte searches of a line without marks, kept out of the
// parser's body: most lines are marked, and the code of the rest would
// only spread the parser's hot path over more cache lines.
[[gnu::cold, gnu::noinline]] size_t FindByBytes(const char* s, size_t i, size_t end, char c) {
    return Find(s, i, end, c);
}
[[gnu::cold, gnu::noinline]] size_t FindFarByBytes(const char* s, size_t i, size_t end, char c) {
    return FindFar(s, i, end, c);
}
[[gnu::cold, gnu::noinline]] size_t SkipBlanksByBytes(const char* s, size_t i, size_t end) {
    return SkipBlankChars(s, i, end);
}
[[gnu::cold, gnu::noinline]] size_t FindEitherByBytes(const char* s, size_t i, size_t end, char a, char b) {
    return FindEither(s, i, end, a, b);
}
[[gnu::cold, gnu::noinline]] void CutFieldByBytes(char* s, size_t at) { CutFieldAt(s, at); }

// The record's first line while it is cut into fields: s[0, end), with a NUL
// written at end. A line of printable bytes has its marks (the shape test's,
// or the parser's own): its searches then take the bits instead of the
// bytes (a marked line holds no tab, so a blank is ' '). Every search starts
// behind the fields cut so far, where the bytes are still as marked.
struct Line {
    char* s;
    size_t end;
    const LineMarks* marks = nullptr;
    // The date's length, once ReadDate cut it (its text holds no NUL on a
    // marked line).
    mutable size_t dateLength = 0;
    // The status's length, once ReadStatus cut it.
    mutable size_t statusLength = 0;

    // TokenEnd: the next space from i on, or end.
    size_t TokenEnd(size_t i) const {
        if (marks) {
            // Most tokens are short: their first bytes decide.
            if (i >= end || s[i] == ' ') return i;
            if (i + 1 >= end) return end;
            if (s[i + 1] == ' ') return i + 1;
            // Then eight bytes at once; the line's NUL ends the token.
            if (const size_t n = LineMarks::BlankOrEndIn8(s + i + 2); n < 8) return i + 2 + n;
            return marks->Next(LineMarks::kBlank, i + 10);
        }
        return FindByBytes(s, i, end, ' ');
    }
    // SkipBlankChars: the first byte from i on that is no blank, or end.
    [[gnu::always_inline]] size_t SkipBlanks(size_t i) const {
        if (marks) [[likely]] {
            // Fields are mostly one blank apart.
            if (i >= end || s[i] != ' ') return i;
            if (i + 1 >= end || s[i + 1] != ' ') return i + 1;
            return NextNotBlank(marks, i + 2);
        }
        return SkipBlanksByBytes(s, i, end);
    }
    [[gnu::noinline]] static size_t NextNotBlank(const LineMarks* marks, size_t i) {
        return marks->NextNot(LineMarks::kBlank, i);
    }
    // FindFar for a double quote or ']': its index from i on, or end.
    size_t FindQuote(size_t i) const {
        if (marks) return i >= end ? end : marks->Next(LineMarks::kQuote, i);
        return FindFarByBytes(s, i, end, '"');
    }
    size_t FindClose(size_t i) const {
        if (marks) return i >= end ? end : marks->Next(LineMarks::kClose, i);
        return FindFarByBytes(s, i, end, ']');
    }
    // The first blank or double quote from i on, or end.
    size_t FindBlankOrQuote(size_t i) const {
        if (marks) return i >= end ? i : marks->NextEither(LineMarks::kBlank, LineMarks::kQuote, i);
        return FindEitherByBytes(s, i, end, ' ', '"');
    }
    // CutFieldAt for a token s[from, at) that a blank ends: on a marked
    // line the bytes of a token are no blanks (it holds no tab), so only
    // the byte at its end needs a NUL.
    void CutToken(size_t from, size_t at) const {
        if (marks && at > from) {
            s[at] = '\0';
            return;
        }
        (void)from;
        CutFieldByBytes(s, at);
    }
    // The first blank from the line's start, or end.
    size_t FirstBlank() const {
        if (marks) return marks->Next(LineMarks::kBlank, 0);
        return FindEitherByBytes(s, 0, end, ' ', ' ');
    }
};

// How the steps take the line: by reference, so that ReadDate's length
// reaches the end of the record.
using LineArg = const Line&;

// Ends the quoted field starting at `at` at its closing quote (or at end),
// which *close gets, and moves `at` to the start of the next field's text,
// past one blank and its opening quote. False when the line ends inside the
// field.
inline bool EndQuotedField(LineArg line, size_t& at, size_t* close = nullptr) {
    char* s = line.s;
    const size_t end = line.end;
    size_t quote = line.FindQuote(at);
    s[quote] = '\0';
    if (close) *close = quote;
    if (quote >= end) return false;
    at = quote + 1;
    if (at < end && s[at] == ' ') ++at;
    if (at < end && s[at] == '"') ++at;
    return true;
}

// A site token: "-" and a token holding '/' are empty.
char* SiteText(char* text) {
    // Mostly "-": no '/' to look for.
    if (text[0] == '-' && text[1] == '\0') return EmptyText();
    if (std::strchr(text, '/')) return EmptyText();
    return text;
}

// Cut to the logged length and decoded; a '?' that ends the URL goes. The
// URL's NUL stands at url[bound] or before; with exact, at url[bound] (the
// URL holds no NUL), so that a URL neither cut nor decoded is not measured.
void CleanURL(char* url, size_t bound, bool exact = false) {
    size_t n;
    if (exact && bound <= kMaxLoggedURL && !std::memchr(url, '%', bound)) {
        n = bound;
    } else {
        TruncateAndDecodeURL(url, bound);
        n = std::strlen(url);
    }
    if (n && url[n - 1] == '?') url[n - 1] = '\0';
}

// The index of the first '%' or '?' in s[0, n), or n: sixteen bytes at a
// time, which may read up to fifteen bytes behind s[n - 1] (a marked line's
// URL has the rest of the line and the buffer's zeros behind it).
size_t FindPercentOrQuery(const char* s, size_t n) {
#if defined(__SSE2__)
    const __m128i percent = _mm_set1_epi8('%'), query = _mm_set1_epi8('?');
    for (size_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (const auto hit = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, percent), _mm_cmpeq_epi8(v, query))))) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(hit));
            return at < n ? at : n;
        }
    }
    return n;
#else
    return FindEither(s, 0, n, '%', '?');
#endif
}

// TruncateAndDecodeURL for a text of a marked line with its NUL at
// text[bound] or before: the '%' looked for sixteen bytes at a time instead
// of by a call (the line's rest and the buffer's spare zeros stand behind
// the text).
void TruncateAndDecodeMarked(char* text, size_t bound) {
    if (bound > kMaxLoggedURL) {
        TruncateAndDecodeURL(text);
        return;
    }
#if defined(__SSE2__)
    const __m128i percent = _mm_set1_epi8('%');
    for (size_t i = 0; i < bound; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, percent)))) {
            if (i + static_cast<size_t>(__builtin_ctz(hit)) < bound) DecodeURLEscapes(text);
            return;
        }
    }
#else
    if (std::memchr(text, '%', bound)) DecodeURLEscapes(text);
#endif
}

// CleanURL for the URL of a marked line, s[0, bound) with its NUL at
// s[bound]: a URL without '%' is neither decoded nor measured. Answers
// true when the URL holds no '?', so that nothing needs to look for one.
bool CleanMarkedURL(char* url, size_t bound) {
    if (bound <= kMaxLoggedURL) {
        const size_t stop = FindPercentOrQuery(url, bound);
        if (stop >= bound) return true;
        if (url[stop] == '?' && !std::memchr(url + stop, '%', bound - stop)) {
            if (url[bound - 1] == '?') url[bound - 1] = '\0';
            return false;
        }
    }
    CleanURL(url, bound, true);
    return false;
}

// ---- The steps of a line, left to right ----------------------------------
// Each reads its fields from the position it is given, cuts them in place
// and sets the record's text pointers; most answer where the next field
// starts, or kBadLine for a malformed line.

// 0: the client host, ended by a blank. (Most marked lines take
// ReadUsualHostSiteUser instead: this and ReadSiteAndUser stay out of line.)
[[gnu::cold, gnu::noinline]] size_t ReadClientHost(ZanRecord* record, LineArg line, size_t* hostEnd) {
    char* s = line.s;
    size_t i = line.FirstBlank();
    if (i >= line.end) return kBadLine;
    line.CutToken(0, i);
    record->lpszClientHost = s;
    *hostEnd = i;
    return line.SkipBlanks(i + 1);
}

// 1 and 2: the site and the user before the date. Two tokens standing
// before a '[' are site and user; otherwise the site is one token and the
// user, which may hold blanks, runs up to the '[' behind a blank. Answers
// the position of that '['.
[[gnu::cold, gnu::noinline]] size_t ReadSiteAndUser(ZanRecord* record, LineArg line, size_t j) {
    char* s = line.s;
    const size_t end = line.end;
    size_t t1End = line.TokenEnd(j);
    size_t t2 = line.SkipBlanks(t1End);
    size_t t2End = line.TokenEnd(t2);
    size_t bracket = line.SkipBlanks(t2End);
    if (t1End > j && t1End < end && t2End > t2 && t2End < end && bracket < end && s[bracket] == '[') {
        line.CutToken(j, t1End);
        line.CutToken(t2, t2End);
        record->lpszSite = SiteText(s + j);
        record->lpszUser = DashIsEmpty(s + t2);
        return bracket;
    }
    if (t1End >= end) return kBadLine;
    CutFieldAt(s, t1End);
    record->lpszSite = SiteText(s + j);
    size_t user = line.SkipBlanks(t1End + 1);
    size_t k = user;
    while (k < end && !(s[k] == '[' && (k == user || IsBlank(s[k - 1])))) ++k;
    if (k >= end) return kBadLine;
    if (k > user) {
        CutFieldAt(s, k - 1);
        record->lpszUser = DashIsEmpty(s + user);
    }
    return k;
}

// 0 to 2 on a marked line whose host is followed by " - - [" (no site, no
// user, the usual case): the host, site and user cut and kept as
// ReadClientHost and ReadSiteAndUser do, without their searches. Answers
// the position of the '[', or kBadLine (nothing done) for any other line.
size_t ReadUsualHostSiteUser(ZanRecord* record, const Line& line, size_t* hostEnd) {
    constexpr uint64_t kUsual = 0x5b202d202d20ull;  // " - - [" as the first bytes of a word
    constexpr uint64_t kUsualMask = (uint64_t{1} << 48) - 1;
    char* s = line.s;
    const size_t i = line.FirstBlank();
    // The line holds no NUL before its end, where it is cut: bytes that
    // match lie within it, and the buffer's spare zeros behind it can be
    // read.
    if (i == 0 || i >= line.end) return kBadLine;
    uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    if ((word & kUsualMask) != kUsual) return kBadLine;
    s[i] = '\0';
    s[i + 2] = '\0';
    s[i + 4] = '\0';
    record->lpszClientHost = s;
    record->lpszSite = EmptyText();
    record->lpszUser = EmptyText();
    *hostEnd = i;
    return i + 5;
}

// A site token at m behind the date: answers where the request's opening
// quote should stand.
[[gnu::cold, gnu::noinline]] size_t ReadSiteBehindDate(ZanRecord* record, LineArg line, size_t m) {
    char* s = line.s;
    const size_t siteEnd = line.TokenEnd(m);
    if (siteEnd >= line.end) return kBadLine;
    line.CutToken(m, siteEnd);
    record->lpszSite = DashIsEmpty(s + m);
    return line.SkipBlanks(siteEnd + 1);
}

// 3: the date between the '[' at `date` and its ']', then perhaps a site
// token behind it. Answers where the request's opening quote should stand.
size_t ReadDate(ZanRecord* record, LineArg line, size_t date) {
    char* s = line.s;
    const size_t end = line.end;
    size_t close = line.FindClose(date + 1);
    if (close >= end) return kBadLine;
    s[close] = '\0';
    record->lpszDate = s + date + 1;
    line.dateLength = close - date - 1;
    const size_t m = line.SkipBlanks(close + 1);
    if (m < end && s[m] != '"') return ReadSiteBehindDate(record, line, m);
    return m;
}

// ReadMethod for any method (and any line): the token behind the quote.
[[gnu::noinline]] size_t ReadAnyMethod(ZanRecord* record, LineArg line, size_t quote) {
    char* s = line.s;
    const size_t methodEnd = line.TokenEnd(quote + 1);
    if (methodEnd >= line.end) return kBadLine;
    line.CutToken(quote + 1, methodEnd);
    record->lpszMethod = s + quote + 1;
    return line.SkipBlanks(methodEnd + 1);
}

// 4: the method behind the request's opening quote. Answers where the URL
// starts.
size_t ReadMethod(ZanRecord* record, LineArg line, size_t quote) {
    char* s = line.s;
    if (quote >= line.end || s[quote] != '"') return kBadLine;
    // Mostly "GET " on a marked line (whose bytes up to its end hold no
    // NUL): no search for the method's end.
    if (line.marks) {
        constexpr uint64_t kGet = 0x2054454722ull;  // "\"GET " as the first bytes of a word
        uint64_t word;
        std::memcpy(&word, s + quote, sizeof word);
        if ((word & ((uint64_t{1} << 40) - 1)) == kGet) {
            s[quote + 4] = '\0';
            record->lpszMethod = s + quote + 1;
            return line.SkipBlanks(quote + 5);
        }
    }
    return ReadAnyMethod(record, line, quote);
}

// The end of the URL token at url: a blank, a quote, or end.
size_t URLEnd(LineArg line, size_t url) { return line.FindBlankOrQuote(url); }

// 5: the URL s[url, urlEnd), cut, cleaned and kept. Answers whether it is a
// proxy request (the URL begins with "http://"); *queryless tells that the
// kept URL holds no '?' (false when that is not known).
bool ReadURL(ZanRecord* record, LineArg line, size_t url, size_t urlEnd, bool* queryless) {
    char* s = line.s;
    // Most URLs begin with '/': their first byte decides.
    bool proxy = qv::text::AsciiLower(s[url]) == 'h' &&
                 qv::text::StartsWithNoCase(std::string_view(s + url, urlEnd - url), "http://");
    line.CutToken(url, urlEnd);
    // A marked line holds no control byte: its URL ends at urlEnd.
    if (line.marks) {
        *queryless = CleanMarkedURL(s + url, urlEnd - url);
        record->lpszURL = s + url;
        return proxy;
    }
    CleanURL(s + url, urlEnd - url);
    record->lpszURL = s + url;
    return proxy;
}

// ReadProtocol for any protocol field (and any line).
[[gnu::noinline]] size_t ReadAnyProtocol(ZanRecord* record, LineArg line, size_t from) {
    char* s = line.s;
    const size_t end = line.end;
    size_t protocol = line.SkipBlanks(from);
    size_t quote = line.FindQuote(protocol);
    // The web engine keeps a quote followed by a visible character inside
    // the request; for the streaming-media engine the first one closes it.
    if constexpr (!Flavor::kStream)
        while (quote < end && IsVisible(s[quote + 1])) quote = line.FindQuote(quote + 1);
    if (quote >= end) return kBadLine;
    CutFieldAt(s, quote);
    record->lpszProtocol = s + protocol;
    return line.SkipBlanks(quote + 1);
}

// 6: the protocol starting at or after `from` (a quote followed by a visible
// character belongs to it). Answers where the status starts.
size_t ReadProtocol(ZanRecord* record, LineArg line, size_t from) {
    char* s = line.s;
    // Mostly a protocol of eight bytes ("HTTP/1.1", "RTSP/1.0") right
    // behind the URL and before the quote on a marked line: when the eight
    // bytes hold no blank, quote or NUL (see LineMarks::BlankOrEndBits) and
    // a quote follows them, that quote is the first, and no blank stands
    // before it.
    if (line.marks) {
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        uint64_t word;
        std::memcpy(&word, s + from, sizeof word);
        const uint64_t blanksOrEnd = LineMarks::BlankOrEndBits(word);
        const uint64_t quoteBytes = word ^ (kOnes * static_cast<unsigned char>('"'));
        const uint64_t quotes = (quoteBytes - kOnes) & ~quoteBytes & kHighs;
        // The web engine reads on past a quote followed by a visible byte.
        if (!(blanksOrEnd | quotes) && s[from + 8] == '"' && (Flavor::kStream || !IsVisible(s[from + 9]))) {
            s[from + 8] = '\0';
            record->lpszProtocol = s + from;
            return line.SkipBlanks(from + 9);
        }
    }
    return ReadAnyProtocol(record, line, from);
}

// 7: the status. Answers where the bytes start: the first digit or '-'
// behind it.
size_t ReadStatus(ZanRecord* record, LineArg line, size_t status) {
    char* s = line.s;
    const size_t end = line.end;
    size_t statusEnd = line.TokenEnd(status);
    if (statusEnd >= end) return kBadLine;
    line.CutToken(status, statusEnd);
    record->lpszStatus = s + status;
    line.statusLength = statusEnd - status;
    size_t bytes = statusEnd + 1;
    while (bytes < end && !(s[bytes] >= '0' && s[bytes] <= '9') && s[bytes] != '-') ++bytes;
    return bytes;
}

// The fields behind the bytes: which comes first (9 referrer, 10 user agent,
// 11 cookie, none, a media server's tail, or a malformed line) and where it
// starts.
struct Tail {
    enum Field { kReferrer, kAgent, kCookie, kDone, kBad, kMedia } next;
    size_t at;
};

// True when s[from, end) holds one quoted text and blanks, nothing else.
[[gnu::cold, gnu::noinline]] bool OnlyQuotedTextFollows(const char* s, size_t from, size_t end) {
    size_t q = SkipBlankChars(s, from, end);
    if (q >= end || s[q] != '"') return false;
    size_t q2 = Find(s, q + 1, end, '"');
    return q2 < end && SkipBlankChars(s, q2 + 1, end) >= end;
}

// An unquoted token at c behind the bytes. Behind a proxy request nothing
// more is read. A token holding ':' (or a "-" followed by one quoted text
// only) is the referrer, the user agent follows; a token opening with '('
// starts the cookie; any other token is a site, the referrer follows.
[[gnu::cold, gnu::noinline]] Tail ReadTokenBehindBytes(ZanRecord* record, LineArg line, size_t c, bool proxy) {
    char* s = line.s;
    const size_t end = line.end;
    size_t tokenEnd = line.TokenEnd(c);
    bool endsLine = tokenEnd >= end;
    s[tokenEnd] = '\0';
    char* token = s + c;
    if (proxy) return {endsLine ? Tail::kBad : Tail::kDone, end};
    if (std::strchr(token, ':') ||
        (std::strcmp(token, "-") == 0 && !endsLine && OnlyQuotedTextFollows(s, tokenEnd + 1, end))) {
        TruncateAndDecodeURL(token, tokenEnd - c);
        record->lpszReferrer = token;
        if (endsLine) return {Tail::kDone, end};
        size_t at = line.SkipBlanks(tokenEnd + 1);
        if (at < end && s[at] == '"') ++at;
        return {Tail::kAgent, at};
    }
    if (token[0] == '(') return {Tail::kCookie, endsLine ? end : tokenEnd + 1};
    record->lpszSite = DashIsEmpty(token);
    if (endsLine) return {Tail::kDone, end};
    return {Tail::kReferrer, line.SkipBlanks(tokenEnd + 1)};
}

// Three bracketed groups "[...] [...]" from the '[' at c: the cookie
// follows them.
[[gnu::cold, gnu::noinline]] Tail BracketedGroupsBehindBytes(const char* s, size_t c, size_t end) {
    size_t g = c;
    for (char want : {']', '[', ']'}) {
        g = Find(s, g + 1, end, want);
        if (g >= end) return {Tail::kBad, end};
    }
    return {Tail::kCookie, g + 1};
}

// 8: the bytes; from here on the line end completes the record. What
// follows them says which field comes next: a quote the referrer, three
// bracketed groups "[...] [...]" the cookie, an unquoted token as
// ReadTokenBehindBytes says.
Tail ReadBytes(ZanRecord* record, LineArg line, size_t bytes, bool proxy) {
    char* s = line.s;
    const size_t end = line.end;
    size_t bytesEnd = line.TokenEnd(bytes);
    record->lpszBytesSent = s + bytes;
    if (bytesEnd >= end) return {Tail::kDone, end};
    size_t c = line.SkipBlanks(bytesEnd + 1);
    s[bytesEnd] = '\0';
    if (c >= end) return {Tail::kDone, end};
    if constexpr (Flavor::kStream) {
        if (s[c] == '[' || (s[c] >= '0' && s[c] <= '9')) return {Tail::kMedia, c};
    }
    if (s[c] == '[') return BracketedGroupsBehindBytes(s, c, end);
    if (s[c] == '"') return {Tail::kReferrer, c};
    return ReadTokenBehindBytes(record, line, c, proxy);
}

// 11: the cookie from at, quoted or not, up to the next double quote.
[[gnu::noinline]] void ReadQuotedCookie(ZanRecord* record, LineArg line, size_t at) {
    char* s = line.s;
    const size_t end = line.end;
    at = line.SkipBlanks(at);
    if (at < end && s[at] == '"') ++at;
    const size_t quote = Find(s, at, end, '"');
    if (quote < end) {
        s[quote] = '\0';
        record->lpszCookie = s + at;
    }
}

// 9 to 11: the quoted referrer, user agent and cookie, from the field the
// tail names on, each as far as the line holds it.
void ReadQuotedTail(ZanRecord* record, LineArg line, Tail tail) {
    char* s = line.s;
    const size_t end = line.end;
    Tail::Field field = tail.next;
    size_t at = tail.at;
    if (field == Tail::kReferrer && at < end) {
        if (s[at] == '"') ++at;
        size_t text = at, close = end;
        field = EndQuotedField(line, at, &close) ? Tail::kAgent : Tail::kDone;
        if (line.marks) {
            TruncateAndDecodeMarked(s + text, close - text);
        } else {
            TruncateAndDecodeURL(s + text, close - text);
        }
        record->lpszReferrer = s + text;
    }
    if (field == Tail::kAgent && at < end) {
        record->lpszAgent = s + at;
        field = EndQuotedField(line, at) ? Tail::kCookie : Tail::kDone;
    }
    if (field == Tail::kCookie && at < end) ReadQuotedCookie(record, line, at);
}

// 12: a companion line at start (text ends at length) for the record: a
// line that begins with '/' (always taken; after its third blank the user
// agent up to its last blank, then the referrer), or a line "agent |
// referrer" (an opening bracketed token of fewer than 18 characters passed
// over). A line whose '|' stands behind a double quote is a log line of its
// own, not a companion. Answers whether the line was taken, with
// *consumedEnd behind its line end.
[[gnu::noinline]] bool TakeCompanionLineAt(ZanRecord* record, char* s, size_t start, size_t length,
                                            size_t* consumedEnd) {
    // A log line of its own (a double quote before any '|') is the common
    // case: decided without finding the line's end.
    if (s[start] != '/' && s[start] != '[') {
        // The first '|' must come before any double quote and line end.
        const size_t bar = FindCompanionStop(s, start, length);
        if (bar >= length || s[bar] != '|') return false;
    }
    const size_t end = LineEndFrom(s, start, length);
    *consumedEnd = PastLineEnd(s, end, length);
    if (s[start] == '/') {
        size_t blanks = 0, third = end, last = end;
        for (size_t i = start; i < end; ++i)
            if (s[i] == ' ') {
                if (++blanks == 3) third = i;
                last = i;
            }
        s[end] = '\0';
        if (blanks >= 3) {
            s[last] = '\0';
            record->lpszAgent = third == last ? EmptyText() : s + third + 1;
            record->lpszReferrer = s + last + 1;
        }
        return true;
    }
    size_t from = start;
    if (s[start] == '[') {
        size_t close = Find(s, start + 1, end, ']');
        if (close < end && close - start < 18) from = SkipBlankChars(s, close + 1, end);
    }
    size_t bar = from;
    while (bar < end && s[bar] != '|' && s[bar] != '"') ++bar;
    if (bar >= end || s[bar] != '|') return false;
    size_t referrer = SkipBlankChars(s, bar + 1, end);
    size_t referrerEnd = Find(s, referrer, end, '|');
    CutFieldAt(s, bar);
    s[referrerEnd] = '\0';
    record->lpszAgent = s + from;
    record->lpszReferrer = s + referrer;
    return true;
}

// TakeCompanionLine when no line follows (the reader's usual line): no call.
inline bool TakeCompanionLine(ZanRecord* record, char* s, size_t start, size_t length, size_t* consumedEnd) {
    return start < length && TakeCompanionLineAt(record, s, start, length, consumedEnd);
}

}  // namespace

[[gnu::cold]] int ParseExtendedRequest(ZanRecord* record, size_t comma, size_t urlStart) {
    char* s = record->lpLineBuf;
    size_t end = comma + std::strlen(s + comma);  // the first line is cut at its end
    s[comma] = '\0';
    char* url = s + urlStart;
    CleanURL(url, comma - urlStart);
    record->lpszURL = url;

    size_t agent = comma + 2;
    if (agent > end) return 0;
    size_t bar = Find(s, agent, end, '|');
    if (bar >= end) return 0;
    CutFieldAt(s, bar);
    record->lpszAgent = s + agent;

    size_t referrer = bar + 2;
    if (referrer > end) return 0;
    size_t referrerEnd = Find(s, referrer, end, ',');
    if (referrerEnd >= end) return 0;
    s[referrerEnd] = '\0';
    TruncateAndDecodeURL(s + referrer);
    record->lpszReferrer = s + referrer;

    size_t protocol = referrerEnd + 1;
    size_t close = Find(s, protocol, end, '"');
    if (close >= end) return 0;
    size_t query = Find(s, protocol, close, '?');
    char* queryText = nullptr;
    record->lpszProtocol = s + protocol;
    if (query < close) {
        size_t lastBlank = close;
        for (size_t i = close; i > query + 1; --i)
            if (s[i - 1] == ' ') {
                lastBlank = i - 1;
                break;
            }
        if (lastBlank < close) {
            s[lastBlank] = '\0';
            queryText = s + query;
            // The protocol stands behind the query.
            record->lpszProtocol = s + lastBlank + 1;
        }
    }
    s[close] = '\0';

    size_t status = SkipBlankChars(s, close + 1, end);
    size_t statusEnd = TokenEnd(s, status, end);
    if (statusEnd >= end) return 0;
    s[statusEnd] = '\0';
    record->lpszStatus = s + status;
    size_t bytes = SkipBlankChars(s, statusEnd + 1, end);
    if (bytes >= end) return 0;
    record->lpszBytesSent = s + bytes;

    if (queryText) {
        // URL + query, then the agent and the referrer each with its NUL,
        // written over the request field (which is longer than all three).
        std::string queryCopy = queryText, agentCopy = record->lpszAgent, referrerCopy = record->lpszReferrer;
        char* p = url + std::strlen(url);
        std::memcpy(p, queryCopy.c_str(), queryCopy.size() + 1);
        TruncateURL(url);
        p = url + std::strlen(url) + 1;
        std::memcpy(p, agentCopy.c_str(), agentCopy.size() + 1);
        record->lpszAgent = p;
        p += agentCopy.size() + 1;
        std::memcpy(p, referrerCopy.c_str(), referrerCopy.size() + 1);
        record->lpszReferrer = p;
    }
    return FinishCommonRecord(record->wLogFormat, record);
}

namespace {

// The first line's end where the caller gave neither it nor a line feed
// with its end: its first CR or LF. With markHere, the line is marked when
// its bytes are printable (*marked then true, own filled).
[[gnu::noinline]] size_t FirstLineEnd(const char* s, size_t length, size_t lineFeed, bool lineFeedKnown,
                                      bool markHere, LineMarks* own, bool* marked) {
    if (lineFeedKnown) {
        // Printable bytes up to the line feed (or to a CR right before it)
        // hold no other line end.
        const size_t printable = lineFeed > 0 && s[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        if (markHere && MarkPrintableLine(s, printable, own)) {
            *marked = true;
            return printable;
        }
        const void* cr = std::memchr(s, '\r', lineFeed);
        return cr ? static_cast<size_t>(static_cast<const char*>(cr) - s) : lineFeed;
    }
    const size_t end = LineEndFrom(s, 0, length);
    *marked = markHere && MarkPrintableLine(s, end, own);
    return end;
}

// The bytes a "format=" header line takes: through its line feed.
[[gnu::cold, gnu::noinline]] uint32_t FormatLineLength(const char* s, size_t length) {
    const void* lf = std::memchr(s, '\n', length);
    return lf ? static_cast<uint32_t>(static_cast<const char*>(lf) - s + 1) : static_cast<uint32_t>(length);
}

// ParseCommonLogLine; byBytes: the line is read byte by byte, with no marks
// (given or made).
uint32_t ParseLine(ZanRecord* record, bool* failed, bool* skip, size_t lineFeed, size_t lineEnd,
                   const LineMarks* marks, bool byBytes) {
    *failed = true;
    *skip = false;
    char* s = record->lpLineBuf;
    if (!s) return 0;
    size_t length = record->dwLineBufSize >= REC_LINE_SPARE ? record->dwLineBufSize - REC_LINE_SPARE : 0;
    // The web engine's reader tests no line's shape once its log reads as
    // Common: a line of printable bytes is marked here, in one pass over
    // it, which finds its end too.
    const bool markHere = !Flavor::kStream && !byBytes && !marks;
    LineMarks own;
    // The first line: [0, end), ended by its first CR or LF. Fields never
    // cross it; a failed line is consumed through its line end.
    size_t end;
    const bool lineFeedKnown = lineFeed < length && s[lineFeed] == '\n';
    bool marked = false;
    if (lineEnd <= lineFeed && lineFeedKnown) {
        end = lineEnd;
        marked = markHere && MarkPrintableLine(s, end, &own);
    } else {
        end = FirstLineEnd(s, length, lineFeed, lineFeedKnown, markHere, &own, &marked);
    }
    if (marked) marks = &own;
    // A line that ends at its line feed, or at a CR right before it, goes
    // on behind that line feed at least.
    const size_t next = PastLineEnd(s, lineFeedKnown && end + 1 >= lineFeed ? lineFeed + 1 : end, length);
    const uint32_t failedLength = static_cast<uint32_t>(next);

    // The streaming-media engine never hands a "format=" line here: it has
    // no format.
    if (!Flavor::kStream && end >= 7 && std::memcmp(s, "format=", 7) == 0) {
        *skip = true;
        return FormatLineLength(s, length);
    }
    s[end] = '\0';
    if (byBytes || (marks && marks->length != end)) marks = nullptr;
    const Line line{s, end, marks};

    // 0 to 4: client host, site and user, date, method.
    size_t at = kBadLine, hostEnd = 0;
    if (marks) at = ReadUsualHostSiteUser(record, line, &hostEnd);
    if (at == kBadLine) {
        if ((at = ReadClientHost(record, line, &hostEnd)) == kBadLine) return failedLength;
        if ((at = ReadSiteAndUser(record, line, at)) == kBadLine) return failedLength;
    }
    if ((at = ReadDate(record, line, at)) == kBadLine) return failedLength;
    if ((at = ReadMethod(record, line, at)) == kBadLine) return failedLength;

    // 5: URL, unless the request is the extended form.
    const size_t url = at;
    const size_t urlEnd = URLEnd(line, url);
    if (urlEnd >= end) return failedLength;
    if (s[urlEnd] == ' ' && urlEnd > url && s[urlEnd - 1] == ',') {
        *failed = !ParseExtendedRequest(record, urlEnd - 1, url);
        return failedLength;
    }
    const bool urlEndedAtQuote = s[urlEnd] == '"';
    // Only a marked line learns whether the URL holds a '?'.
    bool queryless = false;
    const bool proxy = ReadURL(record, line, url, urlEnd, &queryless);

    // 6 to 8: protocol, status, bytes; then the fields behind the bytes.
    at = urlEndedAtQuote ? line.SkipBlanks(urlEnd + 1) : ReadProtocol(record, line, urlEnd + 1);
    if (at == kBadLine) return failedLength;
    if ((at = ReadStatus(record, line, at)) == kBadLine) return failedLength;
    const Tail tail = ReadBytes(record, line, at, proxy);
    if (tail.next == Tail::kBad) return failedLength;
    if (tail.next == Tail::kMedia) {
        bool error = false;
        if constexpr (Flavor::kStream) ParseRealServerTail(record, &error, tail.at, marks);
        if (error) return failedLength;
    } else {
        ReadQuotedTail(record, line, tail);
    }

    // 12: the record is complete; a companion line may follow.
    size_t consumed = next;
    size_t companionNext = next;
    if (TakeCompanionLine(record, s, next, length, &companionNext)) consumed = companionNext;
    // A marked line holds no NUL: the host ends where it was cut, a blank
    // at least away from the start, and the date at its ']'.
    const bool finished = marks && hostEnd > 0
                              ? FinishCommonRecord(record->wLogFormat, record, hostEnd, line.dateLength, queryless,
                                                   std::memcmp(record->lpszMethod, "GET", 4) == 0, line.statusLength)
                              : FinishCommonRecord(record->wLogFormat, record);
    if (!finished) return failedLength;
    *failed = false;
    return static_cast<uint32_t>(consumed);
}

}  // namespace

uint32_t ParseCommonLogLine(ZanRecord* record, bool* failed, bool* skip, size_t lineFeed, size_t lineEnd,
                            const LineMarks* marks) {
    return ParseLine(record, failed, skip, lineFeed, lineEnd, marks, false);
}

uint32_t ParseCommonLogLineByBytes(ZanRecord* record, bool* failed, bool* skip, size_t lineFeed, size_t lineEnd) {
    return ParseLine(record, failed, skip, lineFeed, lineEnd, nullptr, true);
}

bool MarkUsualCommonLine(const char* text, size_t available, LineMarks* marks, size_t* lineFeed) {
    marks->filled = false;
#if defined(QV_MARK_LINES_WIDE)
    if (!bitwords::HasWideRegisters() || !MarkLineToItsEndWide(text, available, marks, lineFeed)) return false;
    // An empty line behind it is consumed with it; a line that begins with
    // '/' or '[' may be a companion line, as may one that holds a '|'
    // before any double quote and line end.
    const size_t start = *lineFeed + 1;
    const char first = start < available ? text[start] : '\n';
    const bool alone = first != '\r' && first != '\n' && first != '/' && first != '[' && [&] {
        const size_t stop = FindCompanionStopWide(text, start, available);
        return stop < available && text[stop] != '|';
    }();
    marks->filled = alone;
    return alone;
#else
    (void)text, (void)available, (void)lineFeed;
    return false;
#endif
}

ZAN_NAMESPACE_END
