// The media server's tail of a common log line: behind the bytes field a
// bracketed client-information text ("OS_version_player version_player_..."),
// a bracketed client id, up to three bracketed statistics groups ("[Stat1
// ...]", "[Stat2 ...]", "[Stat3 ...]") and blank-separated trailing fields.
// Read left to right in six states; the texts are cut in place in the
// record's line, which the caller has cut at its end.
// Streaming-media engine only.
#if ZAN_FLAVOR_STREAM
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "logsource/CommonLogParser.h"
#include "logsource/LeadingDigits.h"
#include "logsource/LineMarks.h"
#include "logsource/LogFormat.h"
#include "platform/text/Ascii.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::text::IsDigit;

// The four bytes at p as one word, the first byte lowest: the line buffer's
// spare zeros behind the line may be among them.
inline uint32_t Word4(const char* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The number at p, whose four bytes are word and open with n digits (n at
// least one), p moved behind its last digit: up to four digits read at
// once, any further ones one by one. Longer numbers keep the low 32 bits of
// their value.
inline uint32_t ReadDigits(char*& p, uint32_t word, unsigned n) {
    uint32_t value = DigitsValueIn4(word, n);
    p += n;
    if (n == 4) [[unlikely]]
        while (IsDigit(*p)) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    return value;
}

// The first byte from p on equal to a, b or c, or the first NUL (the
// line's end): sixteen bytes at a time while a block ends before limit, the
// end of the line buffer (blocks may read the zeros behind the line).
inline char* FindAny(char* p, const char* limit, char a, char b, char c) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), zero = _mm_setzero_si128();
    for (; limit - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, zero)));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + __builtin_ctz(mask);
    }
#else
    (void)limit;
#endif
    while (*p && *p != a && *p != b && *p != c) ++p;
    return p;
}

// Eight bytes of text as one word, the first byte lowest.
inline uint64_t Word(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The word of a text of up to eight characters, and of its first n.
constexpr uint64_t WordOf(const char* text, size_t n) {
    uint64_t word = 0;
    for (size_t i = 0; i < n && text[i]; ++i) word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return word;
}
constexpr uint64_t kUnknownWord = WordOf("[UNKNOWN", 8);  // "[UNKNOWN]" without its ']'
constexpr uint64_t kStatWord = WordOf("[Stat", 5);
constexpr uint64_t kStatMask = (uint64_t{1} << 40) - 1;
constexpr uint64_t kOpeningMask = (uint64_t{1} << 56) - 1;  // seven bytes

using qv::text::IsBlank;

// Parts of the client-information bracket that are read, and where the
// trailing fields start counting again.
constexpr int kClientParts = 7;
constexpr int kLastClientPartRead = 4;
constexpr int kTrailingFields = 11;

// The bytes read at most from a place up to the line's NUL: the short
// client information's three blocks behind the bracket's first byte.
constexpr size_t kReadAhead = 49;
static_assert(REC_LINE_SPARE >= kReadAhead);

// The reader keeps its place in a pointer of its own and each loop in a
// local one: the texts it cuts and the record fields it sets are stores
// through char pointers, which would otherwise make the compiler reload the
// place at every byte. The line buffer holds REC_LINE_SPARE zero bytes
// behind the text attached, so behind the line's NUL: from any place up to
// that NUL, kReadAhead bytes can be read at once, unchecked. With the
// line's marks (kMarked), the ends of the
// trailing fields and of the brackets are found by them; such a line holds
// no tab.
template <bool kMarked>
class TailReader {
public:
    TailReader(ZanRecord* record, size_t position, const LineMarks* marks)
        : record_(record),
          line_(record->lpLineBuf),
          p_(line_ + position),
          limit_(line_ + record->dwLineBufSize),
          marks_(marks) {}

    // Answers false for a tail that does not read. The client information,
    // the client id and the three statistics groups are states 0 to 4, each
    // read by a step of its own; the trailing fields end the tail.
    bool Read() {
        record_->dwStreamFlags = 0;
        Step step = ReadState<0>();
        if (step == kNextState) step = ReadState<1>();
        if (step == kNextState) step = ReadState<2>();
        if (step == kNextState) step = ReadState<3>();
        if (step == kNextState) step = ReadState<4>();
        if (step == kFailed) return false;
        if (step == kLineEnded) return true;
        ReadTrailingFields();
        return true;
    }

    // Where reading stopped: the line's end once Read succeeded.
    size_t Position() const { return static_cast<size_t>(p_ - line_); }

private:
    // What follows a state: the next one, the trailing fields, the end of
    // the line (a complete tail) or a failure.
    enum Step { kNextState, kTrailing, kLineEnded, kFailed };

    // One state of the tail from the next text on; a state that does not
    // find its own bracket passes the text on to the next.
    template <int kState>
    __attribute__((always_inline)) Step ReadState() {
        if constexpr (kState >= 2) {
            // Mostly the group follows its forerunner behind one blank; any
            // other text is read out of line.
            constexpr char kOpening[] = {' ', '[', 'S', 't', 'a', 't', static_cast<char>('1' + kState - 2), 0};
            if ((Word(p_) & kOpeningMask) == WordOf(kOpening, 7)) [[likely]] {
                p_ += 7;
                return ReadGroup<kState>();
            }
            return ReadOtherState<kState>();
        } else {
            // Mostly the client information and the client id are brackets
            // behind one blank at most, neither an unknown value nor a group.
            char* const p = p_ + (p_[0] == ' ');
            if (p[0] == '[' && p[1] != 'U' && p[1] != 'S') [[likely]] {
                p_ = p;
                if constexpr (kState == 0) return ReadClientInformation() ? kNextState : kFailed;
                return SkipBracket() ? kNextState : kFailed;
            }
            return ReadOtherState<kState>();
        }
    }

    // A state whose text is not the usual one right behind one blank: an
    // unknown value, another group, the trailing fields, the line's end or
    // more blanks.
    template <int kState>
    __attribute__((noinline)) Step ReadOtherState() {
        return ReadAnyState<kState>();
    }

    // Any state from the next text on, whatever comes first.
    template <int kState>
    __attribute__((always_inline)) Step ReadAnyState() {
        char* p = Blanks(p_);
        p_ = p;
        if (!*p) return kState != 0 ? kLineEnded : kFailed;  // the client text must be there
        bool unknown = false, stat = false;
        if (p[0] == '[') {
            if (limit_ - p >= 16) {
                const uint64_t word = Word(p);
                unknown = word == kUnknownWord && p[8] == ']';
                stat = (word & kStatMask) == kStatWord;
            } else {
                unknown = std::strncmp(p, "[UNKNOWN]", 9) == 0;
                stat = std::strncmp(p, "[Stat", 5) == 0;
            }
        }
        if constexpr (kState == 0) {
            if (unknown) {
                p_ += 9;
            } else if (!stat && !ReadClientInformation()) {
                return kFailed;
            }
            return kNextState;
        } else if constexpr (kState == 1) {
            if (unknown) {
                p_ += 9;
            } else if (p[0] != '[') {
                return kTrailing;
            } else if (!stat && !SkipBracket()) {
                return kFailed;
            }
            return kNextState;
        } else {
            if (unknown) {
                p_ += 9;
                return kNextState;
            }
            if (p[0] != '[') return kTrailing;
            if (!stat) return kFailed;
            if (p[5] == static_cast<char>('1' + kState - 2)) {
                p_ += 6;
                return ReadGroup<kState>();
            } else if (kState == 4) {
                return kFailed;
            }
            return kNextState;
        }
    }

    // The statistics group of a state from behind its opening "[Statn".
    template <int kState>
    __attribute__((always_inline)) Step ReadGroup() {
        const bool read = kState == 2 ? ReadFirstGroup() : kState == 3 ? ReadSecondGroup() : ReadThirdGroup();
        return read ? kNextState : kFailed;
    }

    // The first a, b or c from p on, or the line's end (its NUL).
    char* Find(char* p, char a, char b, char c) const { return FindAny(p, limit_, a, b, c); }

    // The first ']' from p on, or the line's end.
    char* FindClose(char* p) const {
        if constexpr (kMarked) return line_ + marks_->Next(LineMarks::kClose, static_cast<size_t>(p - line_));
        return Find(p, ']', ']', ']');
    }

    // The first blank or tab behind p (a byte of a field), or the line's
    // end.
    char* FindBlank(char* p) const {
        if constexpr (kMarked) {
            // A field of one byte ends at the next.
            if (p[1] == ' ' || !p[1]) return p + 1;
            return line_ + marks_->Next(LineMarks::kBlank, static_cast<size_t>(p + 2 - line_));
        }
        return Find(p, ' ', '\t', '\t');
    }

    static char* Blanks(char* p) {
        // Texts are mostly one blank apart.
        if (p[0] == ' ' && static_cast<unsigned char>(p[1]) > ' ') [[likely]]
            return p + 1;
        // One test per byte: blank and tab are bits of one word.
        constexpr uint64_t kBlankBits = (uint64_t{1} << ' ') | (uint64_t{1} << '\t');
        for (;; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c > ' ' || !(kBlankBits >> c & 1)) return p;
        }
    }

    // The '_', ']' and NUL bytes from a place on, one after another: a
    // block of sixteen bytes at a time, byte by byte too near the end of the
    // buffer for a block.
    class ClientStops {
    public:
        ClientStops(char* from, const char* limit) : block_(from), limit_(limit) { Load(); }

        char* Next() {
            while (!stops_) {
                block_ += kBlock;
                Load();
            }
            char* p = block_ + __builtin_ctz(stops_);
            stops_ &= stops_ - 1;
            return p;
        }

    private:
        static constexpr int kBlock = 16;
        void Load() {
#if defined(__SSE2__)
            if (limit_ - block_ >= kBlock) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_));
                stops_ = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8(']'))),
                                 _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
                return;
            }
#endif
            // The line's NUL always comes before the buffer's end.
            stops_ = 0;
            for (int i = 0; i < kBlock && block_ + i < limit_; ++i)
                if (block_[i] == '_' || block_[i] == ']' || block_[i] == '\0') stops_ |= 1u << i;
        }

        char* block_;
        const char* limit_;
        unsigned stops_ = 0;
    };

    // The bracket's text up to ']' is split at '_': part 1 the operating
    // system, part 3 the player's version, part 4 the player. Its first
    // character opens it, whatever it is.
    __attribute__((always_inline)) bool ReadClientInformation() {
        bool read = false;
        if (ReadShortClientInformation(&read)) return read;
        ClientStops stops(p_ + 1, limit_);
        return ReadClientPart<1>(stops, p_ + 1);
    }

    // The client information when the bracket's text ends (at ']' or the
    // line's end) within the 48 bytes behind its first character: its '_'
    // and its end found from the bits of the three blocks at once, the parts
    // cut and kept as ReadClientPart does. Then *read tells whether the
    // bracket closed, and p_ stands behind its ']' or at the line's end.
    // False (nothing done) for a longer text.
    __attribute__((always_inline)) bool ReadShortClientInformation(bool* read) {
#if defined(__SSE2__)
        char* const start = p_ + 1;
        const __m128i underscore = _mm_set1_epi8('_'), close = _mm_set1_epi8(']'), zero = _mm_setzero_si128();
        uint64_t underscores = 0, ends = 0;
#pragma GCC unroll 3
        for (int block = 0; block < 3; ++block) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * block));
            underscores |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, underscore))))
                           << (16 * block);
            ends |= static_cast<uint64_t>(static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, zero)))))
                    << (16 * block);
        }
        if (!ends) [[unlikely]]
            return false;
        char* const end = start + __builtin_ctzll(ends);
        // The '_' before the end, and the end itself, which closes the last
        // part read.
        const uint64_t endBit = ends & -ends;
        const bool closed = *end == ']';
        ReadShortClientPart<1>((underscores & (endBit - 1)) | endBit, start, start);
        p_ = closed ? end + 1 : end;
        *read = closed;
        return true;
#else
        (void)read;
        return false;
#endif
    }

    // Part kPart of the client information, cut already, where the record
    // keeps it (the operating system, the player's version and the player).
    template <int kPart>
    void KeepClientPart(char* text) {
        if constexpr (kPart == 1) {
            record_->lpszClientOS = text;
            record_->dwStreamFlags |= REC_STREAM_CLIENTOS;
        } else if constexpr (kPart == 3) {
            record_->lpszHostExeVersion = text;
        } else if constexpr (kPart == 4) {
            record_->lpszHostExe = text;
        } else {
            (void)text;
        }
    }

    // Part kPart from `part` on, up to the next stop of the bits (a '_' or,
    // as the last bit, the end): cut there and kept when it is one of the
    // parts read; then the parts after it, when the stop was no end. Only the
    // parts read are cut (no text of the record ends at another part's end),
    // so that the parts behind the last one read are not looked at.
    template <int kPart>
    void ReadShortClientPart(uint64_t stops, char* start, char* part) {
        if constexpr (kPart <= kLastClientPartRead) {
            char* const stop = start + __builtin_ctzll(stops);
            if constexpr (kPart == 1 || kPart == 3 || kPart == 4) {
                *stop = '\0';
                KeepClientPart<kPart>(part);
            }
            if (const uint64_t later = stops & (stops - 1)) ReadShortClientPart<kPart + 1>(later, start, stop + 1);
        } else {
            (void)stops, (void)start, (void)part;
        }
    }

    // Part kPart of the client information from start to the next stop:
    // cut there when it is one of the parts read; then the parts after it.
    // False when the line ends inside the bracket.
    template <int kPart>
    bool ReadClientPart(ClientStops& stops, char* start) {
        if constexpr (kPart > kClientParts) {
            // Later parts are passed over to the ']'.
            (void)start;
            for (;;) {
                char* p = stops.Next();
                if (!*p) {
                    p_ = p;
                    return false;
                }
                if (*p == ']') {
                    p_ = p + 1;
                    return true;
                }
            }
        } else {
            char* p = stops.Next();
            const char c = *p;
            if (!c) {
                p_ = p;
                return false;
            }
            *p = '\0';
            KeepClientPart<kPart>(start);
            if (c == ']') {
                p_ = p + 1;
                return true;
            }
            return ReadClientPart<kPart + 1>(stops, p + 1);
        }
    }

    // Passes over a bracket to its ']'.
    bool SkipBracket() {
        char* close = FindClose(p_);
        if (!*close) return false;
        p_ = close + 1;
        return true;
    }

    // Passes over kCount numbers of one digit each behind one blank when
    // the bytes at p are exactly that, the last digit followed by no digit:
    // where the number loop would stand after them. False (p unmoved)
    // otherwise.
    template <int kCount>
    bool PassSingleDigits(char*& p) const {
        static_assert(kCount <= 8);
#if defined(__SSE2__)
        if (IsDigit(p[2 * kCount])) return false;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        constexpr unsigned kBytes = (1u << (2 * kCount)) - 1;
        const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
        // Shifted by 0x80 - '0', the digits are the signed bytes below -118.
        const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(
            _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))), _mm_set1_epi8(-118))));
        if ((blanks & kBytes) != (0x5555u & kBytes) || (digits & kBytes) != (0xAAAAu & kBytes)) return false;
        p += 2 * kCount;
        return true;
#else
        (void)p;
        return false;
#endif
    }

    // Passes over kCount numbers behind one blank each, of any length, when
    // the 32 bytes at p hold exactly that and the blank behind the last
    // one: where the number loop would stand after them. False (p unmoved)
    // otherwise.
    template <int kCount>
    bool PassNumbers(char*& p) const {
        static_assert(kCount <= 15);
#if defined(__SSE2__)
        uint32_t blanks = 0, digits = 0;
        for (int block = 0; block < 2; ++block) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * block));
            blanks |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) << (16 * block);
            // Shifted by 0x80 - '0', the digits are the signed bytes below -118.
            digits |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(
                          _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))), _mm_set1_epi8(-118))))
                      << (16 * block);
        }
        // The blank behind the last number: the one after kCount more.
        uint32_t later = blanks;
#pragma GCC unroll 15
        for (int n = 0; n < kCount; ++n) later &= later - 1;
        if (!(blanks & 1) || !later) return false;
        const int end = __builtin_ctz(later);
        // Before it only blanks and digits, never two blanks in a row.
        const uint32_t before = (1u << end) - 1;
        if (((blanks | digits) & before) != before || (blanks & (blanks >> 1) & before)) return false;
        p += end;
        return true;
#else
        (void)p;
        return false;
#endif
    }

    // Up to `most` blank-separated numbers (an optional ':' first); each
    // one read goes to take(index from 1, value). Then, when the group does
    // not end, its remaining text up to ']' (cut in place), or null. The
    // numbers kPassFrom to kPassFrom + kPassCount - 1, which take keeps
    // none of, are passed over at once when they are single digits.
    template <int kPassFrom, int kPassCount, typename Take>
    __attribute__((always_inline)) bool ReadNumbers(int most, Take take, char** rest) {
        char* p = p_;
        if (*p == ':') ++p;
        bool passed = false;
        // Unrolled, each number's place is known where it is taken.
#pragma GCC unroll 11
        for (int n = 1; n <= most; ++n) {
            if (n == kPassFrom) passed = PassSingleDigits<kPassCount>(p) || PassNumbers<kPassCount>(p);
            if (passed && n < kPassFrom + kPassCount) continue;
            // Numbers are mostly one blank apart.
            if (*p == ' ') ++p;
            uint32_t word = Word4(p);
            unsigned digits = LeadingDigitsIn4(word);
            if (!digits) [[unlikely]] {
                p = Blanks(p);
                word = Word4(p);
                digits = LeadingDigitsIn4(word);
                if (!digits) break;
            }
            take(n, ReadDigits(p, word, digits));
        }
        p = Blanks(p);
        char* close = *p == ']' ? p : FindClose(p);
        if (!*close) {
            p_ = p;
            return false;
        }
        *close = '\0';
        *rest = close > p ? p : nullptr;
        p_ = close + 1;
        return true;
    }

    __attribute__((always_inline)) bool ReadFirstGroup() {
        char* rest = nullptr;
        uint32_t received = 0;
        bool seen = false;
        const bool read =
            ReadNumbers<2, 4>(5, [&](int n, uint32_t v) { if (n == 1) received = v, seen = true; }, &rest);
        if (seen) record_->dwPacketsReceived = received;
        if (!read) return false;
        if (rest) record_->lpszAudioCodec = rest;
        return true;
    }

    __attribute__((always_inline)) bool ReadSecondGroup() {
        char* rest = nullptr;
        uint32_t bandwidth = 0, buffer = 0;
        uint32_t flags = 0;
        auto take = [&](int n, uint32_t v) {
            if (n == 2) {
                bandwidth = v;
                flags |= REC_STREAM_BANDWIDTH;
            } else if (n == 11) {
                buffer = v;
                flags |= REC_STREAM_BUFFERTIME;
            }
        };
        const bool read = ReadNumbers<3, 8>(11, take, &rest);
        if (flags & REC_STREAM_BANDWIDTH) record_->dwAverageBandwidth = bandwidth;
        if (flags & REC_STREAM_BUFFERTIME) record_->dwBufferTime = buffer;
        record_->dwStreamFlags |= flags;
        if (!read) return false;
        if (rest) record_->lpszVideoCodec = rest;
        return true;
    }

    // The number of ';' up to ']'.
    __attribute__((always_inline)) bool ReadThirdGroup() {
        char* p = p_;
        uint32_t count = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: the ';' before the block's first ']' or
        // NUL are counted, and the blocks stop there. The line's NUL ends
        // the blocks at the latest.
        const __m128i semicolon = _mm_set1_epi8(';'), close = _mm_set1_epi8(']'), zero = _mm_setzero_si128();
        for (;; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto stops = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, zero))));
            auto semicolons = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolon)));
            if (stops) {
                const int at = __builtin_ctz(stops);
                for (semicolons &= (1u << at) - 1; semicolons; semicolons &= semicolons - 1) ++count;
                p += at;
                break;
            }
            for (; semicolons; semicolons &= semicolons - 1) ++count;
        }
        if (*p != ']') {
            p_ = p;
            return false;
        }
#else
        for (;; ++p) {
            const char c = *p;
            if (c == ';') {
                ++count;
            } else if (c == ']') {
                break;
            } else if (!c) {
                p_ = p;
                return false;
            }
        }
#endif
        p_ = p + 1;
        record_->dwStat3Count = count;
        record_->dwStreamFlags |= REC_STREAM_STAT3COUNT;
        return true;
    }

    // Blank-separated fields to the line end, a field that begins with '['
    // running to its ']'; counted from 1 and again after every eleventh.
    void ReadTrailingFields() {
        char* p = p_;
        if (*p == ' ') ++p;
        if (IsBlank(*p)) p = Blanks(p);
        // Each field's number is known where it is kept; the line's end
        // (its NUL) stops the reading between two fields. Whether another
        // field follows is learnt where its start is found, before the
        // record's fields are set: the stores would make the compiler read
        // the byte again.
        bool more = *p != '\0';
        while (more) {
            p = ReadTrailingField<1>(p, more);
            if (!more) break;
            p = ReadTrailingField<2>(p, more);
            if (!more) break;
            p = ReadTrailingField<3>(p, more);
            if (!more) break;
            p = ReadTrailingField<4>(p, more);
            if (!more) break;
            p = ReadTrailingField<5>(p, more);
            if (!more) break;
            p = ReadTrailingField<6>(p, more);
            if (!more) break;
            p = ReadTrailingField<7>(p, more);
            if (!more) break;
            p = ReadTrailingField<8>(p, more);
            if (!more) break;
            p = ReadTrailingField<9>(p, more);
            if (!more) break;
            p = ReadTrailingField<10>(p, more);
            if (!more) break;
            p = ReadTrailingField<11>(p, more);
        }
        p_ = p;
    }

    // Where the field after the one ending at `end` starts: behind the
    // blanks after its end, or the line's end; *more tells whether a field
    // starts there. The byte at `end` (when it is not the line's end) is
    // passed over whatever it is: the byte behind a bracketed field's ']' is
    // taken for its separator.
    static char* NextField(char* end, bool* more) {
        // Fields are mostly one blank apart.
        if (end[0] == ' ' && static_cast<unsigned char>(end[1]) > ' ') [[likely]] {
            *more = true;
            return end + 1;
        }
        if (!*end) {
            *more = false;
            return end;
        }
        char* p = end + 1;
        if (*p == ' ') ++p;
        if (IsBlank(*p)) p = Blanks(p);
        *more = *p != '\0';
        return p;
    }

    // Trailing field number kField, starting at p (neither a blank nor the
    // line's end). Answers where the next field starts, or the line's end
    // when the line ends with this field; more tells which.
    template <int kField>
    __attribute__((always_inline)) char* ReadTrailingField(char* p, bool& more) {
        static_assert(kField >= 1 && kField <= kTrailingFields);
        constexpr bool kNumberKept = kField == 2 || kField == 3 || kField == 4 || kField == 10;
        char* start = p;
        // A field's number is its leading digits; most fields hold nothing
        // else and end with them.
        uint32_t value = 0;
        char* next;
        const uint32_t word = Word4(p);
        const unsigned digits = LeadingDigitsIn4(word);
        if (digits && (!kMarked || kNumberKept)) {
            value = ReadDigits(p, word, digits);
            if (p[0] == ' ' && static_cast<unsigned char>(p[1]) > ' ') [[likely]] {
                // Mostly the next field follows behind one blank.
                next = p + 1;
                more = true;
            } else {
                // A marked line holds no tab.
                if (*p != ' ' && (kMarked || *p != '\t') && *p != '\0') p = FindBlank(p);
                next = NextField(p, &more);
            }
        } else {
            if (*p == '[') {
                // Mostly the unknown value, which needs no search.
                if (Word(p) == kUnknownWord && p[8] == ']') {
                    p += 9;
                } else {
                    char* close = FindClose(p);
                    p = *close ? close + 1 : close;
                }
            } else {
                // With the marks, a field whose number is not kept ends at
                // the next blank as well.
                p = FindBlank(p);
            }
            // Found before field 8 is cut at its end.
            next = NextField(p, &more);
        }
        if constexpr (kField == 2) {
            record_->dwFileLength = value;
            record_->dwStreamFlags |= REC_STREAM_FILELENGTH;
        } else if constexpr (kField == 3) {
            record_->dwDuration = value;
            record_->dwStreamFlags |= REC_STREAM_DURATION;
        } else if constexpr (kField == 4) {
            record_->dwPacketsResent = value;
            record_->dwStreamFlags |= REC_STREAM_PACKETSRESENT;
        } else if constexpr (kField == 8) {
            // Copied before its end is cut: the copy reads no byte just
            // written.
            KeepServerSite(start, static_cast<size_t>(p - start));
            *p = '\0';
            record_->lpszServerName = start;
        } else if constexpr (kField == 10) {
            record_->dwPacketsSent = value;
            record_->dwStreamFlags |= REC_STREAM_PACKETSSENT;
        }
        return next;
    }

    // The record's site is the server's address: copied here, where its
    // length is known, instead of measured again once the record is done.
    // "-" leaves it empty, as the attach did.
    void KeepServerSite(const char* text, size_t n) const {
        if (n == 1 && text[0] == '-') return;
        char* site = record_->szSite;
#if defined(__SSE2__)
        // An address fits in one block; the line buffer holds zeros behind
        // the line to read it from.
        if (n < 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(site),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
            site[n] = '\0';
            return;
        }
#endif
        if (n > REC_SITE_SIZE - 1) n = REC_SITE_SIZE - 1;
        std::memcpy(site, text, n);
        site[n] = '\0';
    }

    ZanRecord* record_;
    char* line_;
    char* p_;
    const char* limit_;  // the end of the line buffer
    const LineMarks* marks_;
};

// Reads the tail from position: answers the line's end less one, with
// *error false, or position for a tail that does not read. Kept out of
// line, so that the caller saves no registers for it.
template <bool kMarked>
__attribute__((noinline)) size_t ReadTail(ZanRecord* record, bool* error, size_t position, const LineMarks* marks) {
    TailReader<kMarked> reader(record, position, marks);
    if (!reader.Read()) return position;
    *error = false;
    record->wLogFormat = LOGFMT_COMMON_MEDIA;
    // The tail is read to the line's end, behind its position.
    return reader.Position() - 1;
}

}  // namespace

size_t ParseRealServerTail(ZanRecord* record, bool* error, size_t position, const LineMarks* marks) {
    *error = true;
    if (!record || !record->lpLineBuf) return position;
    return marks ? ReadTail<true>(record, error, position, marks) : ReadTail<false>(record, error, position, nullptr);
}

ZAN_NAMESPACE_END

#endif  // ZAN_FLAVOR_STREAM
