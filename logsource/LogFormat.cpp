#include "logsource/LogFormat.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_RARE_BYTES_AVX2 1
#endif

#include "foundation/BitWords.h"
#include "foundation/WideByteTable.h"
#include "foundation/StringHelpers.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/CommonLogParser.h"
#include "logsource/RefererAgentLog.h"
#include "logsource/ServerLogParsers.h"
#include "logsource/W3CDirectiveIndex.h"
#include "logsource/W3CReader.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFormatNames[15] = {
    "Invalid",     "Undetermined", "Common", "IIS",           "EMWAC",        "WinFormat",
    "Open Market", "Referer",      "Agent",  "Domino Referer", "Domino Agent", "W3C Extended (IIS 4)",
    "Zeus Extended", Flavor::kStream ? "W3C Extended (media)" : "Squid", "Common (media)",
};

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes the format test of a line looks at.
constexpr auto kDecidingByte = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'\t', ',', '"', '[', ']', '-', '{', '/', '(', ';', ')', '\r', '\n', ' ', ':', '|'})
        table[c] = true;
    return table;
}();
using qv::text::IsDigit;
using qv::text::StartsWith;

uint32_t CommonParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool* skip, int) {
    return ParseCommonLogLine(record, failed, skip);
}

uint32_t RefererParser(ZanRecord* record, LogFile*, uint32_t format, bool* failed, bool*, int) {
    return ParseRefererLogLine(record, format, failed);
}

uint32_t W3CParser(ZanRecord* record, LogFile* logFile, uint32_t, bool* failed, bool* skip, int positioned) {
    return ParseW3CLogRecord(logFile, record, failed, skip, positioned);
}

uint32_t IISParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool* skip, int positioned) {
    return ParseIISLogLine(record, failed, skip, positioned);
}

uint32_t WinFormatParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool*, int) {
    return ParseWinFormatLogLine(record, failed);
}

uint32_t EMWACParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool*, int) {
    return ParseEMWACLogLine(record, failed);
}

uint32_t ZeusParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool*, int) {
    return ParseZeusLogLine(record, failed);
}

uint32_t OpenMarketParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool*, int) {
    return ParseOpenMarketLogLine(record, failed);
}

uint32_t SquidParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool*, int) {
    return ParseSquidLogLine(record, failed);
}

uint32_t AgentParser(ZanRecord* record, LogFile*, uint32_t, bool* failed, bool*, int) {
    return ParseAgentLogLine(record, failed);
}

// The Domino forms quote the referrer or agent text in a bracketed line: the
// line is cut to the text between the first double quote after the first
// ']' and the next double quote. Answers false (line left whole) when a
// line end comes first.
bool CutDominoLine(char* s, uint32_t length) {
    uint32_t i = 0;
    while (i < length && s[i] != ']' && !IsLineEnd(s[i])) ++i;
    if (i >= length || s[i] != ']') return false;
    while (i < length && s[i] != '"' && !IsLineEnd(s[i])) ++i;
    if (i >= length || s[i] != '"') return false;
    uint32_t start = i + 1;
    uint32_t close = start;
    while (close < length && s[close] != '"' && !IsLineEnd(s[close])) ++close;
    if (close >= length || s[close] != '"') return false;
    std::memmove(s, s + start, close - start);
    s[close - start] = '\0';
    return true;
}

// The length of the first line of [line, line + length) up to its line
// feed (the reader found it at firstLine - 1 of its text, skipped bytes
// before line), or the whole text.
size_t LineFeedLength(const char* line, size_t length, uint32_t firstLine, uint32_t skipped) {
    if (firstLine > skipped) return firstLine - 1 - skipped;
    const void* lf = std::memchr(line, '\n', length);
    return lf ? static_cast<size_t>(static_cast<const char*>(lf) - line) : length;
}

// The length of the first line without its line end.
size_t FirstLineLength(const char* line, size_t length, uint32_t firstLine, uint32_t skipped) {
    size_t lineLength = LineFeedLength(line, length, firstLine, skipped);
    if (const void* cr = std::memchr(line, '\r', lineLength)) lineLength = static_cast<size_t>(static_cast<const char*>(cr) - line);
    return lineLength;
}

// Through the end of the first line and its line-end characters.
uint32_t LineLengthWithEnd(const char* text, uint32_t length) {
    uint32_t i = 0;
    while (i < length && !IsLineEnd(text[i])) ++i;
    while (i < length && IsLineEnd(text[i])) ++i;
    return i;
}

// The character counts of a line and the order of its punctuation decide
// its format. LineShape is the state of that test; the bytes it looks at
// are fed in line order (Ordered for the bytes whose order matters,
// Counted for the ones only counted), and Finish gives the answer.
class LineShape {
public:
    LineShape(const char* line, size_t length) : line_(line), length_(length) {}

    // A byte of kOrderedByte at i. Answers true when it decides the line
    // (Open Market), *format then holds the answer.
    bool Ordered(size_t i, uint32_t* format) {
        switch (line_[i]) {
            case '"': candidate_ = LOGFMT_COMMON; break;
            case '[':
            case ']':
                candidate_ = LOGFMT_COMMON;
                bracket_ = true;
                break;
            case '-':
                if (i + 1 < length_ && line_[i + 1] == '>') candidate_ = LOGFMT_REFERER;
                break;
            case '{':
                if (i >= 3) {
                    size_t k = i;
                    while (k > 0 && qv::text::IsBlank(line_[k - 1])) --k;
                    if (k >= 3 && qv::text::StartsWithNoCase(std::string_view(line_ + k - 3, 3), "log")) {
                        *format = LOGFMT_OPENMARKET;
                        return true;
                    }
                }
                break;
            case '/':
                if (candidate_ <= LOGFMT_COMMON && candidate_ >= LOGFMT_UNDETERMINED) shape_ = 1;
                break;
            case '(':
                if ((candidate_ == LOGFMT_UNDETERMINED || candidate_ == LOGFMT_COMMON) && shape_ == 1) shape_ = 2;
                break;
            case ';':
                if ((candidate_ == LOGFMT_UNDETERMINED || candidate_ == LOGFMT_COMMON) && shape_ == 2) shape_ = 3;
                break;
            case ')':
                if ((candidate_ == LOGFMT_UNDETERMINED || candidate_ == LOGFMT_COMMON) && shape_ == 3) shape_ = 4;
                break;
            default: break;
        }
        return false;
    }
    // Quotes or brackets (bracket: a bracket among them) of a line in which
    // their order does not matter (see DecideLineShape).
    void QuotesOrBrackets(bool bracket) {
        candidate_ = LOGFMT_COMMON;
        bracket_ = bracket_ || bracket;
    }
    // A tab or comma: the twelfth tab makes the line WinFormat, the
    // fifteenth comma IIS, whatever follows (answer true).
    bool Separator(char c, uint32_t* format) {
        if (c == '\t' ? ++tabs_ == 12 : ++commas_ == 15) {
            *format = c == '\t' ? LOGFMT_WINFORMAT : LOGFMT_IIS;
            return true;
        }
        return false;
    }
    void AddCounts(unsigned blanks, unsigned colons, unsigned bars) {
        blanks_ += blanks;
        colons_ += colons;
        bars_ += bars;
    }
    // At the line end: Zeus lines hold ten bars (eleven fields), nine when
    // the line ends after the referrer; EMWAC lines nine blanks and two
    // colons; an agent line has the shape "x/y (a; b)".
    uint32_t Finish() const {
        uint32_t candidate = candidate_;
        if (bars_ == 9 || bars_ == 10)
            candidate = LOGFMT_ZEUS;
        else if (blanks_ == 9 && colons_ == 2)
            candidate = LOGFMT_EMWAC;
        if (candidate == LOGFMT_UNDETERMINED && shape_ == 4) return LOGFMT_AGENT;
        if (candidate == LOGFMT_COMMON && shape_ == 4 && !bracket_) return LOGFMT_AGENT;
        return candidate;
    }

private:
    const char* line_;
    size_t length_;
    uint32_t candidate_ = LOGFMT_UNDETERMINED;
    int shape_ = 0;
    bool bracket_ = false;
    unsigned blanks_ = 0, colons_ = 0, bars_ = 0, tabs_ = 0, commas_ = 0;
};

}  // namespace

uint32_t DecideLineShapeBytewise(const char* line, size_t length) {
    LineShape shape(line, length);
    uint32_t format = LOGFMT_UNDETERMINED;
    for (size_t i = 0; i < length; ++i) {
        // Most bytes of a line decide nothing: they are passed over in a
        // tight loop.
        while (!kDecidingByte[static_cast<unsigned char>(line[i])] && ++i < length) {
        }
        if (i >= length) break;
        switch (line[i]) {
            case '\t':
            case ',':
                if (shape.Separator(line[i], &format)) return format;
                break;
            case ' ': shape.AddCounts(1, 0, 0); break;
            case ':': shape.AddCounts(0, 1, 0); break;
            case '|': shape.AddCounts(0, 0, 1); break;
            default:
                if (shape.Ordered(i, &format)) return format;
                break;
        }
    }
    return shape.Finish();
}

#if defined(__SSE2__)
// The sixteen bytes of the line from at; the last bytes are read without
// reading past the line, and the NULs behind them match nothing.
__m128i LoadBlock(const char* line, size_t at, size_t length) {
    if (length - at >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
    alignas(16) char last[16] = {};
    std::memcpy(last, line + at, length - at);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(last));
}

// Sixteen bytes at a time: the blanks, colons and bars are counted in byte
// lanes, and only the bytes whose order matters (and the rare tabs and
// commas) are visited one by one, in line order.
uint32_t DecideLineShape(const char* line, size_t length) {
    LineShape shape(line, length);
    uint32_t format = LOGFMT_UNDETERMINED;
    const __m128i zero = _mm_setzero_si128();
    __m128i blankLanes = zero, colonLanes = zero, barLanes = zero;
    unsigned blocksInLanes = 0;
    auto fold = [&] {
        // Each lane holds at most 255: the lanes are summed before that.
        auto sum = [&](__m128i lanes) {
            __m128i sad = _mm_sad_epu8(lanes, zero);
            return static_cast<unsigned>(_mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
        };
        shape.AddCounts(sum(blankLanes), sum(colonLanes), sum(barLanes));
        blankLanes = colonLanes = barLanes = zero;
        blocksInLanes = 0;
    };
    // The order of the quotes and brackets matters only against "->" (a
    // referrer line) and the agent shape "x/y (a; b)": in a line without
    // '>', or without '(' or ')', the dashes and the shape's bytes decide
    // nothing, and quotes and brackets only count as present.
    const bool orderMatters = std::memchr(line, '>', length) ||
                              (std::memchr(line, '(', length) && std::memchr(line, ')', length));
    auto splat = [](char c) { return _mm_set1_epi8(c); };
    const __m128i quote = splat('"'), open = splat('['), close = splat(']'), dash = splat('-'), brace = splat('{'),
                  slash = splat('/'), paren = splat('('), semicolon = splat(';'), closeParen = splat(')'),
                  tab = splat('\t'), comma = splat(','), blank = splat(' '), colon = splat(':'), bar = splat('|');
    for (size_t at = 0; at < length; at += 16) {
        const __m128i v = LoadBlock(line, at, length);
        blankLanes = _mm_sub_epi8(blankLanes, _mm_cmpeq_epi8(v, blank));
        colonLanes = _mm_sub_epi8(colonLanes, _mm_cmpeq_epi8(v, colon));
        barLanes = _mm_sub_epi8(barLanes, _mm_cmpeq_epi8(v, bar));
        if (++blocksInLanes == 255) fold();
        const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close));
        const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(v, quote), brackets);
        const unsigned braces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, brace)));
        const unsigned separators = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, comma))));
        unsigned events = static_cast<unsigned>(_mm_movemask_epi8(quotes)) | braces;
        if (orderMatters) {
            events |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, dash), _mm_cmpeq_epi8(v, slash)),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, paren), _mm_cmpeq_epi8(v, semicolon)),
                             _mm_cmpeq_epi8(v, closeParen)))));
        } else if (!braces && !separators) {
            if (events) shape.QuotesOrBrackets(_mm_movemask_epi8(brackets) != 0);
            continue;
        }
        events |= separators;
        while (events) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(events));
            events &= events - 1;
            const size_t i = at + bit;
            if (separators >> bit & 1) {
                if (shape.Separator(line[i], &format)) return format;
            } else if (shape.Ordered(i, &format)) {
                return format;
            }
        }
    }
    fold();
    return shape.Finish();
}
#else
uint32_t DecideLineShape(const char* line, size_t length) { return DecideLineShapeBytewise(line, length); }
#endif

#if defined(QV_RARE_BYTES_AVX2)
namespace {

// Nonzero when the 32 bytes at p (64 with both) hold a rare byte, as
// LineKeepsCommonShape tells them.
__attribute__((target("avx2"))) inline uint32_t RareBytesWide(const char* p, bool both) {
    const __m256i shift = _mm256_set1_epi8(0x60), outsideFrom = _mm256_set1_epi8(-38),
                  comma = _mm256_set1_epi8(','), greater = _mm256_set1_epi8('>');
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i rare = _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(v, shift), outsideFrom),
                                   _mm256_or_si256(_mm256_cmpeq_epi8(v, comma), _mm256_cmpeq_epi8(v, greater)));
    if (both) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        rare = _mm256_or_si256(rare, _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(w, shift), outsideFrom),
                                                     _mm256_or_si256(_mm256_cmpeq_epi8(w, comma),
                                                                     _mm256_cmpeq_epi8(w, greater))));
    }
    return static_cast<uint32_t>(_mm256_movemask_epi8(rare));
}

// The first part of LineKeepsCommonShape 32 bytes at a time: the blanks and
// colons counted and a bracket looked for until the line holds a bracket and
// more than nine blanks or more than two colons, then the rare bytes of the
// rest, 64 bytes at a time. Answers 0 for a line holding a rare byte, 1 for
// a line whose shape is confirmed, 2 when fewer than 32 bytes are left
// before the counts decide: *at, the counts and *bracket then say how far it
// came.
__attribute__((target("avx2,popcnt"))) int KeepsCommonShapeWide(const char* line, size_t length, size_t* at,
                                                                  unsigned* blanks, unsigned* colons, bool* bracket) {
    const __m256i open = _mm256_set1_epi8('['), close = _mm256_set1_epi8(']'), blank = _mm256_set1_epi8(' '),
                  colon = _mm256_set1_epi8(':');
    size_t i = *at;
    unsigned blankCount = *blanks, colonCount = *colons;
    bool anyBracket = *bracket;
    for (;; i += 32) {
        if (i + 32 > length) {
            *at = i;
            *blanks = blankCount;
            *colons = colonCount;
            *bracket = anyBracket;
            return 2;
        }
        const char* p = line + i;
        if (RareBytesWide(p, false)) return 0;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        anyBracket = anyBracket ||
                     _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, open), _mm256_cmpeq_epi8(v, close)));
        blankCount += static_cast<unsigned>(
            __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, blank)))));
        colonCount += static_cast<unsigned>(
            __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, colon)))));
        if (anyBracket && (blankCount > 9 || colonCount > 2)) break;
    }
    // The rest of the line: its whole blocks, then its last 32 bytes (some
    // of them looked at already, which changes nothing).
    for (i += 32; i + 64 <= length; i += 64)
        if (RareBytesWide(line + i, true)) return 0;
    if (i + 32 <= length) {
        if (RareBytesWide(line + i, false)) return 0;
        i += 32;
    }
    return i >= length || !RareBytesWide(line + length - 32, false);
}

// The bytes that a line being marked compares its blocks with.
enum MarkingByte { kShift, kOutsideFrom, kComma, kGreater, kBlankByte, kCloseByte, kQuoteByte };
using MarkingBytes = bitwords::WideByteTable<0x60, -38, ',', '>', ' ', ']', '"'>;

// One block of 32 bytes of a line being marked: its rare bytes tested and
// the classes of its bytes from `drop` on marked in chunk `chunk`. False for
// a block holding a rare byte.
__attribute__((target("avx2"), always_inline)) inline bool MarkBlock(const char* p, unsigned drop, LineMarks* marks,
                                                                     size_t chunk) {
    const MarkingBytes b;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i rare =
        _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(v, b[kShift]), b[kOutsideFrom]),
                        _mm256_or_si256(_mm256_cmpeq_epi8(v, b[kComma]), _mm256_cmpeq_epi8(v, b[kGreater])));
    if (_mm256_movemask_epi8(rare)) return false;
    // The bits of the bytes equal to the byte of `which`, from drop on.
    const auto bitsOf = [&](MarkingByte which) __attribute__((target("avx2"))) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, b[which]))) >> drop;
    };
    marks->bits[LineMarks::kBlank][chunk] = bitsOf(kBlankByte);
    marks->bits[LineMarks::kClose][chunk] = bitsOf(kCloseByte);
    marks->bits[LineMarks::kQuote][chunk] = bitsOf(kQuoteByte);
    return true;
}

// Two blocks of 32 bytes at p: their rare bytes tested at once, then the
// classes of their bytes marked in chunks `chunk` and `chunk` + 1. False
// when either holds a rare byte.
__attribute__((target("avx2"), always_inline)) inline bool MarkTwoBlocks(const char* p, LineMarks* marks,
                                                                         size_t chunk) {
    const MarkingBytes b;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto rareIn = [&](__m256i x) __attribute__((target("avx2"))) {
        return _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(x, b[kShift]), b[kOutsideFrom]),
                               _mm256_or_si256(_mm256_cmpeq_epi8(x, b[kComma]), _mm256_cmpeq_epi8(x, b[kGreater])));
    };
    if (_mm256_movemask_epi8(_mm256_or_si256(rareIn(v), rareIn(w)))) return false;
    const auto bitsOf = [&](__m256i x, MarkingByte which) __attribute__((target("avx2"))) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, b[which])));
    };
    marks->bits[LineMarks::kBlank][chunk] = bitsOf(v, kBlankByte);
    marks->bits[LineMarks::kClose][chunk] = bitsOf(v, kCloseByte);
    marks->bits[LineMarks::kQuote][chunk] = bitsOf(v, kQuoteByte);
    marks->bits[LineMarks::kBlank][chunk + 1] = bitsOf(w, kBlankByte);
    marks->bits[LineMarks::kClose][chunk + 1] = bitsOf(w, kCloseByte);
    marks->bits[LineMarks::kQuote][chunk + 1] = bitsOf(w, kQuoteByte);
    return true;
}

// The counts of a line free of rare bytes, marked in its first `chunks`
// chunks: it stays Common when it holds a bracket, unless it holds exactly
// nine blanks and two colons. (Counted block by block, the test stops at
// the first block after which the line holds a bracket and more than nine
// blanks or more than two colons: the whole line's counts give the same
// answer.) The marks hold the blanks and the ']'; a line without ']' is
// searched for a '[', and the colons are counted only for a line of nine
// blanks.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool MarkedCountsKeepCommon(const char* line,
                                                                                         size_t length,
                                                                                         const LineMarks* marks,
                                                                                         size_t chunks) {
    // Chunks 0 to 2 are there whatever the length (zero behind the line);
    // a Common line's date closes within the first two.
    const uint32_t* closes = marks->bits[LineMarks::kClose];
    const uint32_t* blankBits = marks->bits[LineMarks::kBlank];
    bool bracket = (closes[0] | closes[1]) != 0;
    for (size_t c = 2; c < chunks && !bracket; ++c) bracket = closes[c] != 0;
    if (!bracket && !std::memchr(line, '[', length)) return false;
    unsigned blanks = static_cast<unsigned>(__builtin_popcount(blankBits[0]) + __builtin_popcount(blankBits[1]) +
                                            __builtin_popcount(blankBits[2]));
    for (size_t c = 3; c < chunks && blanks <= 9; ++c) blanks += static_cast<unsigned>(__builtin_popcount(blankBits[c]));
    if (blanks != 9) return true;
    size_t colons = 0;
    for (const char* p = line; (p = static_cast<const char*>(std::memchr(p, ':', length - (p - line)))); ++p)
        ++colons;
    return colons != 2;
}

// LineKeepsCommonShape for a line of 32 to LineMarks::kMaxLength bytes,
// marking it on the way: every block of 32 bytes is read once, its rare
// bytes tested and its bytes marked; the counts are taken from the marks.
// The last bytes of a line that does not end at a block's end are read as
// the line's last 32 bytes, of which the ones marked already are dropped.
__attribute__((target("avx2,popcnt"))) bool KeepsCommonShapeMarked(const char* line, size_t length,
                                                                    LineMarks* marks) {
    const size_t blocks = length / 32;
    size_t chunk = 0;
    const char* p = line;
    for (; chunk + 1 < blocks; chunk += 2, p += 64)
        if (!MarkTwoBlocks(p, marks, chunk)) return false;
    if (chunk < blocks) {
        if (!MarkBlock(p, 0, marks, chunk)) return false;
        ++chunk;
    }
    if (const size_t left = length - chunk * 32) {
        if (!MarkBlock(line + length - 32, static_cast<unsigned>(32 - left), marks, chunk)) return false;
        ++chunk;
    }
    // Zero chunks behind the line to the end of the word that holds its end:
    // at most two, written always (a chunk further on is never read), one
    // eight-byte store per class.
    static_assert(LineMarks::kMaxLength / 32 + 2 <= LineMarks::kChunks);
    const auto zeroTwo = [chunk](uint32_t* bits) { std::memset(bits + chunk, 0, 2 * sizeof *bits); };
    zeroTwo(marks->bits[LineMarks::kBlank]);
    zeroTwo(marks->bits[LineMarks::kQuote]);
    zeroTwo(marks->bits[LineMarks::kClose]);
    if (!MarkedCountsKeepCommon(line, length, marks, chunk)) return false;
    marks->length = length;
    marks->filled = true;
    return true;
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// LineKeepsCommonShape for a line that is not marked, past its first
// tests.
__attribute__((noinline)) bool KeepsCommonShape(const char* line, size_t length) {
    // Without tab, comma, '|', '{' and '>' no byte of the line can end the
    // shape test early or make it anything but Common, once a bracket made
    // it a Common candidate (and no agent line): only the EMWAC counts are
    // left. The rare bytes are looked for as any byte below ' ' or above 'z'
    // (the tab, '{' and '|' among them), ',' and '>': a line holding another
    // control byte, '}', '~' or a byte above 127 is left to the full test.
    const auto splat = [](char c) { return _mm_set1_epi8(c); };
    // Shifted by 0x60, the bytes from ' ' to 'z' are the signed bytes up to
    // -38, all others above.
    const __m128i shift = splat(0x60), outsideFrom = splat(-38), comma = splat(','), greater = splat('>'),
                  open = splat('['), close = splat(']'), blank = splat(' '), colon = splat(':');
    const auto rareBytes = [&](__m128i v) {
        return _mm_or_si128(_mm_cmpgt_epi8(_mm_add_epi8(v, shift), outsideFrom),
                            _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, greater)));
    };
    const auto rare = [&](__m128i v) { return _mm_movemask_epi8(rareBytes(v)) != 0; };
    // First the blanks and colons are counted and a bracket looked for, a
    // block at a time, until the line holds a bracket and more than nine
    // blanks or more than two colons (a usual Common date alone holds three):
    // from then on only the rare bytes can change the answer.
    const __m128i one = splat(1), thirtyTwo = splat(32), zero = _mm_setzero_si128();
    unsigned blanks = 0, colons = 0;
    bool bracket = false;
    size_t at = 0;
#if defined(QV_RARE_BYTES_AVX2)
    if (bitwords::HasWideRegisters()) {
        const int wide = KeepsCommonShapeWide(line, length, &at, &blanks, &colons, &bracket);
        if (wide != 2) return wide == 1;
    }
#endif
    for (;;) {
        if (at >= length) return bracket && !(blanks == 9 && colons == 2);
        const __m128i v = LoadBlock(line, at, length);
        // The zeros behind the line's last bytes are no rare bytes.
        const unsigned lanes = length - at >= 16 ? 0xFFFFu : (1u << (length - at)) - 1;
        at += 16;
        if (static_cast<unsigned>(_mm_movemask_epi8(rareBytes(v))) & lanes) return false;
        bracket = bracket || _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close))) != 0;
        // A blank weighs 1 and a colon 32 in its lane: the block's sum
        // (at most 16 blanks) holds both counts.
        const __m128i weights = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, blank), one),
                                             _mm_and_si128(_mm_cmpeq_epi8(v, colon), thirtyTwo));
        const __m128i sad = _mm_sad_epu8(weights, zero);
        const auto sum = static_cast<unsigned>(_mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
        blanks += sum & 31;
        colons += sum >> 5;
        if (bracket && (blanks > 9 || colons > 2)) break;
    }
    // The whole blocks left, two at a time, then the last sixteen bytes of
    // the line (some of them looked at already, which changes nothing).
    const auto load = [line](size_t from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + from)); };
    for (; at + 32 <= length; at += 32)
        if (_mm_movemask_epi8(_mm_or_si128(rareBytes(load(at)), rareBytes(load(at + 16))))) return false;
    if (at + 16 <= length) {
        if (rare(load(at))) return false;
        at += 16;
    }
    return at >= length || !rare(load(length - 16));
}

}  // namespace
#endif

bool LineKeepsCommonShape(const LogFile* logFile, const char* line, size_t length, LineMarks* marks) {
    if (marks) marks->filled = false;
#if defined(__SSE2__)
    if (!line || length == 0 || line[0] == '#' || line[0] == '[') return false;
    if (StartsWith(std::string_view(line, length), "format=")) return false;
    if (logFile && (logFile->logFormat == LOGFMT_W3C || (Flavor::kStream && logFile->logFormat == LOGFMT_W3C_MEDIA)))
        return false;
#if defined(QV_RARE_BYTES_AVX2)
    if (bitwords::HasWideRegisters() && marks && length >= 32 && length <= LineMarks::kMaxLength)
        return KeepsCommonShapeMarked(line, length, marks);
#endif
    return KeepsCommonShape(line, length);
#else
    (void)logFile, (void)line, (void)length, (void)marks;
    return false;
#endif
}

const char* LogFormatName(uint32_t format) {
    return format < kLogFormatCount ? kFormatNames[format] : kFormatNames[LOGFMT_INVALID];
}

LineParser LineParserFor(uint32_t format) {
    switch (format) {
        case LOGFMT_COMMON:
        case LOGFMT_COMMON_MEDIA:
            if (!Flavor::kStream && format == LOGFMT_COMMON_MEDIA) return nullptr;
            return CommonParser;
        case LOGFMT_REFERER:
        case LOGFMT_DOMINO_REFERER:
            return RefererParser;
        case LOGFMT_AGENT:
            return AgentParser;
        case LOGFMT_W3C:
            return W3CParser;
        case LOGFMT_IIS:
            return IISParser;
        case LOGFMT_WINFORMAT:
            return WinFormatParser;
        case LOGFMT_EMWAC:
            return EMWACParser;
        case LOGFMT_ZEUS:
            return ZeusParser;
        case LOGFMT_OPENMARKET:
            return OpenMarketParser;
        case LOGFMT_SQUID:  // LOGFMT_W3C_MEDIA in the streaming-media engine
            if constexpr (Flavor::kStream) return W3CParser;
            return SquidParser;
        default:
            return nullptr;
    }
}

bool IsW3CDirective(const char* text, size_t length) {
    if (!std::memchr(text, '#', length)) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '#' || (i > 0 && !IsLineEnd(text[i - 1]))) continue;
        const std::string_view rest(text + i, length - i);
        if (StartsWith(rest, "#Version: ") || StartsWith(rest, "#Date: ") || StartsWith(rest, "#Fields: "))
            return true;
    }
    return false;
}

uint32_t DetectLogFormat(const LogFile* logFile, const char* text, size_t start, size_t end) {
    if (!text || end <= start) return LOGFMT_UNDETERMINED;
    const char* line = text + start;
    size_t length = end - start;
    // The streaming-media engine skips a "format=" header line as one of no
    // format; it knows no log that begins with a time in seconds. (The
    // prefix holds no line end: it is looked for before the line's end is.)
    if (StartsWith(std::string_view(line, length), "format="))
        return Flavor::kStream ? LOGFMT_UNDETERMINED : LOGFMT_COMMON;
    if (logFile && logFile->logFormat == LOGFMT_W3C) return LOGFMT_W3C;
    if (Flavor::kStream && logFile && logFile->logFormat == LOGFMT_W3C_MEDIA) return LOGFMT_W3C_MEDIA;
    // The line ends at its first CR or LF (found by the library's scans).
    size_t lineLength = length;
    if (const void* lf = std::memchr(line, '\n', length)) lineLength = static_cast<size_t>(static_cast<const char*>(lf) - line);
    if (const void* cr = std::memchr(line, '\r', lineLength)) lineLength = static_cast<size_t>(static_cast<const char*>(cr) - line);
    // The streaming-media engine looks at this line's directive only.
    if (Flavor::kStream ? line[0] == '#' && IsW3CDirective(line, lineLength) : IsW3CDirective(line, length))
        return LOGFMT_W3C;

    // Squid: seconds since 1970 with milliseconds ("1100000000.123 ").
    if (!Flavor::kStream && lineLength > 15) {
        size_t digits = 0, i = 0;
        while (i < 15 && IsDigit(line[i])) ++digits, ++i;
        if ((digits == 9 || digits == 10) && line[i] == '.') {
            size_t fraction = 0;
            ++i;
            while (i < 15 && IsDigit(line[i])) ++fraction, ++i;
            if (fraction == 3) return LOGFMT_SQUID;
        }
    }

    if (lineLength && line[0] == '[') {
        const char* quote = static_cast<const char*>(std::memchr(line, '"', lineLength));
        if (quote) {
            const std::string_view after(quote + 1, lineLength - static_cast<size_t>(quote + 1 - line));
            if (!after.empty() && after[0] == '"') return LOGFMT_UNDETERMINED;
            if (StartsWith(after, "http:") || StartsWith(after, "ftp:") || StartsWith(after, "file:") ||
                StartsWith(after, "mailto:"))
                return LOGFMT_DOMINO_REFERER;
            return LOGFMT_DOMINO_AGENT;
        }
    }

    return DecideLineShape(line, lineLength);
}

namespace {

// Passes over the line at offset that fills the whole buffer (text, length:
// its first piece) to its line feed, telling the listener every byte moved
// past. Answers the offset behind the line feed, or where the data ended.
uint64_t PassLongLine(LogFile* logFile, uint64_t offset, const char* text, uint32_t length,
                      CharacterizeListener* listener) {
    if (listener) listener->Passed(text, length);
    uint64_t at = offset + length;
    for (;;) {
        char* piece = nullptr;
        uint32_t pieceLength = 0, firstLine = 0;
        if (LogFile_ReadLines(logFile, at, &piece, &pieceLength, &firstLine) != kRecordReady || !piece ||
            !pieceLength)
            return at;
        uint32_t passed = firstLine ? firstLine : pieceLength;
        if (listener) listener->Passed(piece, passed);
        at += passed;
        if (firstLine) return at;
    }
}

// The site a parsed record names, kept in its szSite (cut to fit); none
// when the parser put it there already.
void KeepSite(ZanRecord* record, bool siteKept) {
    if (siteKept) return;
    // The site is the server's address where a media server logs it.
    const char* site = Flavor::kStream ? record->lpszServerName : record->lpszSite;
    if (!site || site[0] == '\0' || (site[0] == '-' && site[1] == '\0')) {
        record->szSite[0] = '\0';
    } else {
        size_t n = ::strnlen(site, REC_SITE_SIZE - 1);
        std::memcpy(record->szSite, site, n);
        record->szSite[n] = '\0';
    }
}

// The usual line of a web log read as Common: a line of printable bytes
// that lies whole in the reader's buffer, with the next line's start behind
// it. It is marked while its end is found, the record takes a copy of the
// line alone, and the parser reads it by the marks. True with the record
// ready and *nextOffset behind the line; false (the record may hold the
// line) when the line is not of that kind or does not parse: the general
// road then reads it as if this one had never been tried.
[[maybe_unused]] bool ParseUsualCommonLine(LogFile* logFile, uint64_t offset, ZanRecord* record, CharacterizeListener* listener,
                          uint64_t* nextOffset) {
    const char* text = nullptr;
    uint32_t available = 0;
    size_t lineFeed = 0;
    LineMarks marks;
    if (!LogFile_Buffered(logFile, offset, &text, &available) ||
        !MarkUsualCommonLine(text, available, &marks, &lineFeed))
        return false;
    const auto length = static_cast<uint32_t>(lineFeed + 1);
    if (!ZanRecord_Reattach(record, text, length)) return false;
    record->fParsed = 1;
    record->wLogFormat = LOGFMT_COMMON;
    bool failed = true, skip = false;
    // Without a companion line or an empty line behind it, a line that
    // parses is consumed through its line feed.
    const uint32_t consumed = ParseCommonLogLine(record, &failed, &skip, lineFeed, marks.length, &marks);
    if (failed || skip || consumed != length) return false;
    if (listener) {
        listener->CountUsable(logFile->path, consumed, logFile->lineFormat, record->tTime, record->lpszURL, text);
        listener->PassedLine(text, consumed);
    }
    *nextOffset = offset + consumed;
    KeepSite(record, false);
    record->dwReserved = 0;
    return true;
}

}  // namespace

int ParseNextLogRecord(LogFile* logFile, uint64_t offset, ZanRecord* record, uint64_t* nextOffset, uint32_t window,
                       int positioned, uint64_t* recordOffset) {
    uint64_t ignored;
    if (!nextOffset) nextOffset = &ignored;
    *nextOffset = offset;
    if (!logFile || !record) return kNoMoreRecords;
    // The record comes back with a line only when it is ready. The line it
    // holds from the last read is used again by the next attach.
    auto noRecord = [record](int result) {
        if (record->lpLineBuf) ZanRecord_ReleaseLine(record);
        return result;
    };

    CharacterizeListener* listener = TheCharacterizeListener();
    // What the general road needs is worked out once the short way (below)
    // did not take the first line.
    bool odbc = false;
    const uint64_t size = logFile->size;
    uint64_t windowEnd = 0;
    bool general = false;
    uint64_t current = offset;

    for (;;) {
        // The web engine reads the usual line of a Common log the short way.
        if constexpr (!Flavor::kStream) {
            if (logFile->lineFormat == LOGFMT_COMMON &&
                ParseUsualCommonLine(logFile, current, record, listener, nextOffset)) {
                if (recordOffset) *recordOffset = current;
                return kRecordReady;
            }
        }
        if (!general) {
            general = true;
            odbc = IsValidLogSource(logFile->source) && logFile->source->kind == kLogSourceOdbc;
            windowEnd = odbc ? offset : (offset + window < size ? offset + window : size);
        }
        char* text = nullptr;
        uint32_t length = 0, firstLine = 0;
        int read = LogFile_ReadLines(logFile, current, &text, &length, &firstLine);
        if (read != kRecordReady || !text || !length) {
            *nextOffset = current;
            return noRecord(read == kLogReadFailed ? kLogReadFailed : kNoMoreRecords);
        }

        // Control and high-bit bytes before the line (blank lines, binary
        // runs) are passed over.
        uint32_t skipped = 0;
        while (skipped < length) {
            unsigned char c = static_cast<unsigned char>(text[skipped]);
            if (c >= 32 && c < 128) break;
            ++skipped;
        }

        // A line longer than the buffer is one bad line: it is passed over
        // to its end, counted once, and the window grows by its length, so
        // that the line behind it is read as if the long one were short.
        if (!odbc && skipped == 0 && firstLine == 0 && length >= kLogBufferSize) {
            uint64_t lineEnd = PassLongLine(logFile, current, text, length, listener);
            if (listener) listener->CountUnparsable(logFile->path, current);
            if constexpr (Flavor::kStream) ++logFile->linesUnreadable;
            uint64_t moved = windowEnd + (lineEnd - current);
            windowEnd = moved < size ? moved : size;
            *nextOffset = lineEnd;
            if (lineEnd < windowEnd) {
                current = lineEnd;
                continue;
            }
            if (windowEnd < size && listener) listener->PrematureEnd(logFile->path, offset);
            return noRecord(kNoMoreRecords);
        }
        enum { kPassed, kSkipped, kFailed, kParsed } outcome = kPassed;
        uint32_t consumed = 0;
        uint32_t format = LOGFMT_INVALID;
        const char* line = text + skipped;
        const uint32_t lineLength = length - skipped;
        // Whether the parser put the site into the record already.
        bool siteKept = false;

        if (skipped && (skipped == length || !std::memchr(line, '\n', lineLength))) {
            consumed = lineLength;
        } else {
            format = logFile->lineFormat;
            bool detected = false;
            // The first line's end, once the shape test has found it, and
            // where the bytes of a line it confirmed stand.
            size_t firstLength = kLineFeedUnknown;
            LineMarks marks;
            for (;;) {
                // Only the streaming-media engine tests every line's shape.
                if constexpr (Flavor::kStream) marks.filled = false;
                if (IsPerLineFormat(format)) {
                    // Within a run of Common lines a line whose shape keeps
                    // it Common needs no full test. The quick test sends a
                    // line holding a carriage return (a control byte) to the
                    // full test: a line it confirms ends at its line feed.
                    if (format == LOGFMT_COMMON) {
                        const size_t toLineFeed = LineFeedLength(line, lineLength, firstLine, skipped);
                        if (LineKeepsCommonShape(logFile, line, toLineFeed, &marks)) {
                            firstLength = toLineFeed;
                        } else {
                            firstLength = FirstLineLength(line, lineLength, firstLine, skipped);
                            format = DetectLogFormat(logFile, text, skipped, length);
                        }
                    } else {
                        format = DetectLogFormat(logFile, text, skipped, length);
                    }
                    detected = true;
                }
                if (detected && format == LOGFMT_UNDETERMINED) {
                    // No format takes the line (junk): it fails without
                    // being copied into the record.
                    outcome = kFailed;
                    consumed = LineLengthWithEnd(line, lineLength);
                    if (listener) listener->CountUnparsable(logFile->path, current + skipped);
                    if constexpr (Flavor::kStream) ++logFile->linesUnreadable;
                    break;
                }
                // The W3C reader reads the line alone: the record takes no
                // more than the line through its line feed.
                const uint32_t attachLength =
                    IsW3CLogFormat(format) && firstLine > skipped ? firstLine - skipped : lineLength;
                if (!ZanRecord_Reattach(record, line, attachLength)) {
                    *nextOffset = current;
                    return noRecord(kNoMoreRecords);
                }
                uint32_t parseFormat = format;
                bool wholeLine = false;
                if (format == LOGFMT_DOMINO_REFERER || format == LOGFMT_DOMINO_AGENT) {
                    if (CutDominoLine(record->lpLineBuf, lineLength)) {
                        wholeLine = true;
                        if (format == LOGFMT_DOMINO_AGENT) parseFormat = format = LOGFMT_AGENT;
                    }
                }
                record->fParsed = 1;
                record->wLogFormat = static_cast<uint16_t>(format == LOGFMT_DOMINO_REFERER ? LOGFMT_REFERER : format);
                // The W3C reader marks a media line itself.
                if (Flavor::kStream && format == LOGFMT_W3C_MEDIA) record->wLogFormat = LOGFMT_W3C;

                bool failed = true, skip = false;
                siteKept = false;
                if (parseFormat == LOGFMT_COMMON || (Flavor::kStream && parseFormat == LOGFMT_COMMON_MEDIA)) {
                    // A media server's tail keeps its server's address as
                    // the site itself; a Common line has no other.
                    siteKept = Flavor::kStream;
                    // The reader found the first line's end already.
                    size_t lineFeed = firstLine > skipped ? firstLine - 1 - skipped : kLineFeedUnknown;
                    const bool known = lineFeed != kLineFeedUnknown;
                    consumed = ParseCommonLogLine(record, &failed, &skip, lineFeed,
                                                  known ? firstLength : kLineFeedUnknown,
                                                  Flavor::kStream && known && marks.filled ? &marks : nullptr);
                } else if (LineParser parser = LineParserFor(parseFormat)) {
                    // A W3C line read out of turn is read with the directives
                    // in force at it (the streaming-media engine's reading):
                    // a log may change its field list and date anywhere.
                    if constexpr (Flavor::kStream)
                        if (IsW3CLogFormat(parseFormat) && (positioned || current != logFile->w3cReadOn))
                            W3C_UseDirectivesAt(logFile, current + skipped);
                    consumed = parser(record, logFile, parseFormat, &failed, &skip, positioned);
                }
                if (wholeLine) consumed = LineLengthWithEnd(line, lineLength);

                if (skip) {
                    ZanRecord_ReleaseLine(record);
                    outcome = kSkipped;
                    uint64_t moved = windowEnd + consumed + 1;
                    windowEnd = moved < size ? moved : size;
                    if (listener) listener->CountSkipped(logFile->path, current + skipped);
                } else if (failed) {
                    ZanRecord_ReleaseLine(record);
                    if (!detected) {
                        // A log of a fixed format: the line is detected afresh.
                        format = LOGFMT_UNDETERMINED;
                        continue;
                    }
                    outcome = kFailed;
                    // Whatever the parser read, a broken line ends at its
                    // line end: the next line is tried whole.
                    consumed = LineLengthWithEnd(line, lineLength);
                    if (listener) listener->CountUnparsable(logFile->path, current + skipped);
                    if constexpr (Flavor::kStream) ++logFile->linesUnreadable;
                } else {
                    outcome = kParsed;
                    if (consumed > lineLength) consumed = lineLength;
                    if (listener)
                        listener->CountUsable(logFile->path, consumed, logFile->lineFormat, record->tTime,
                                              record->lpszURL, line);
                    if (format != LOGFMT_UNDETERMINED) logFile->lineFormat = format;
                }
                break;
            }
        }

        uint32_t advance = skipped + (consumed ? consumed : lineLength);
        if (advance > length) advance = length;
        uint64_t next = odbc ? current + skipped + 100 : current + advance;
        *nextOffset = next;
        if constexpr (Flavor::kStream) logFile->w3cReadOn = next;
        if (listener) {
            // Bytes through the first line feed hold no other.
            if (!odbc && advance == firstLine)
                listener->PassedLine(text, advance);
            else
                listener->Passed(text, odbc ? length : advance);
        }

        if (outcome == kParsed) {
            KeepSite(record, siteKept);
            record->dwReserved = 0;
            if (recordOffset) *recordOffset = current;
            return kRecordReady;
        }
        if (next < windowEnd) {
            current = next;
            continue;
        }
        if (windowEnd < size && listener) listener->PrematureEnd(logFile->path, offset);
        return noRecord(kNoMoreRecords);
    }
}

int ParseRecordForProfile(void* profile, LogFile* logFile, uint64_t offset, ZanRecord* record, uint64_t* nextOffset,
                          uint32_t window, int positioned) {
    (void)profile;
    return ParseNextLogRecord(logFile, offset, record, nextOffset, window, positioned);
}

ZAN_NAMESPACE_END
