#include "platform/chart/GifWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace qv::chart {

namespace {

constexpr int kMaxBits = 12;
constexpr int kMaxCodes = 1 << kMaxBits;

// Packs codes of a growing width, least significant bit first, into bytes.
class BitWriter {
public:
    explicit BitWriter(std::string* out) : out_(out) {}
    void Put(int code, int bits) {
        acc_ |= static_cast<uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_->push_back(static_cast<char>(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void Flush() {
        if (count_ > 0) out_->push_back(static_cast<char>(acc_ & 0xff));
        acc_ = 0;
        count_ = 0;
    }

private:
    std::string* out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// The string table of the compressor: the code of each string given out
// since the table last started over, found by its prefix and last index in
// an open-addressed hash of twice as many slots as there are codes (16 KB,
// where a row per code holding every index would take 2 bytes x 4096 codes
// x the colours: over a megabyte for a chart of a few hundred colours). A
// slot names the code only, and the code's own prefix and last index say
// whether it is the string looked for.
//
// Charts come in long runs of one colour, and the strings along a run are a
// string followed by one index repeated: W c, W c c, W c c c, ... The table
// keeps each such chain as a list of its codes (a root c starts the chain of
// the empty W), and each code knows its chain, its place in it and its last
// index. Along a run the compressor then goes to the longest string of the
// chain that the run covers in one step instead of one look-up per pixel;
// the codes come out the same.
class Table {
public:
    explicit Table(int colours) : colours_(static_cast<size_t>(colours)) { Clear(); }
    void Clear() {
        std::fill(std::begin(slots_), std::end(slots_), uint16_t{0});
        std::fill(std::begin(last_), std::end(last_), int16_t{-1});
        std::fill(std::begin(parent_), std::end(parent_), int16_t{-1});
        used_ = 0;
        for (size_t c = 0; c < colours_; ++c) {
            StartChain(c, static_cast<int>(c));
            last_[c] = static_cast<int16_t>(c);
        }
    }
    // The code of the string prefix + index, or 0 when the codes below
    // given (those given out so far) hold none. index < colours.
    int Get(int prefix, int index, int given) const {
        for (uint32_t slot = SlotOf(prefix, index);; slot = (slot + 1) & (kSlots - 1)) {
            const int code = slots_[slot];
            if (code == 0) return 0;
            if (parent_[code] == prefix && last_[code] == index) return code < given ? code : 0;
        }
    }
    void Put(int prefix, int index, int code) {
        // Into the string's own slot when it has one (the newer code wins),
        // else the first free one along its probe.
        uint32_t slot = SlotOf(prefix, index);
        while (slots_[slot] != 0 && !(parent_[slots_[slot]] == prefix && last_[slots_[slot]] == index))
            slot = (slot + 1) & (kSlots - 1);
        slots_[slot] = static_cast<uint16_t>(code);
        parent_[code] = static_cast<int16_t>(prefix);
        if (last_[prefix] == index) {
            // Only the last string of a chain lacks its successor, so the
            // new string goes at the chain's end.
            Chain& chain = chains_[chainOf_[prefix]];
            if (chain.size == chain.room) {
                // Moved to the end of the pool with twice the room: the
                // pool holds every chain's codes four times over at most.
                std::copy(pool_ + chain.start, pool_ + chain.start + chain.size, pool_ + used_);
                chain.start = static_cast<uint16_t>(used_);
                chain.room = static_cast<uint16_t>(chain.room * 2);
                used_ += chain.room;
            }
            pool_[chain.start + chain.size++] = static_cast<uint16_t>(code);
            chainOf_[code] = chainOf_[prefix];
            place_[code] = static_cast<uint16_t>(place_[prefix] + 1);
        } else {
            StartChain(static_cast<size_t>(code), code);
        }
        last_[code] = static_cast<int16_t>(index);
    }
    // The last index of the string code, -1 for codes that are no string.
    int Last(int code) const { return last_[code]; }
    // The codes of the chain of code (W c, W c c, ...) in order, their
    // count, and code's place among them, counted from 1.
    const uint16_t* ChainCodes(int code) const { return pool_ + chains_[chainOf_[code]].start; }
    size_t ChainSize(int code) const { return chains_[chainOf_[code]].size; }
    size_t Place(int code) const { return place_[code]; }

private:
    struct Chain {
        uint16_t start;  // in pool_
        uint16_t size;
        uint16_t room;
    };

    // A new chain whose first string is code, kept under the chain number
    // id (the first string's code: one chain per code at most).
    void StartChain(size_t id, int code) {
        chains_[id] = Chain{static_cast<uint16_t>(used_), 1, 1};
        pool_[used_++] = static_cast<uint16_t>(code);
        chainOf_[code] = static_cast<uint16_t>(id);
        place_[code] = 1;
    }

    static constexpr uint32_t kSlotBits = kMaxBits + 1;
    static constexpr uint32_t kSlots = uint32_t{1} << kSlotBits;
    static uint32_t SlotOf(int prefix, int index) {
        const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | static_cast<uint32_t>(index);
        return (key * 0x9E3779B1u) >> (32 - kSlotBits);
    }

    size_t colours_;
    uint16_t slots_[kSlots];  // codes of strings (0: free; no string has code 0)
    Chain chains_[kMaxCodes] = {};
    uint16_t pool_[4 * kMaxCodes] = {};
    size_t used_ = 0;
    uint16_t chainOf_[kMaxCodes] = {};
    uint16_t place_[kMaxCodes] = {};
    int16_t last_[kMaxCodes];
    int16_t parent_[kMaxCodes];  // the prefix of each code's string, -1 for the roots
};

// How many bytes from p (before end) equal value, compared eight at a time.
size_t SameBytes(const uint8_t* p, const uint8_t* end, uint8_t value) {
    const uint8_t* q = p;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = uint64_t{value} * 0x0101010101010101ull;
        while (end - q >= 8) {
            uint64_t word;
            std::memcpy(&word, q, sizeof word);
            if (const uint64_t diff = word ^ pattern)
                return static_cast<size_t>(q - p) + static_cast<size_t>(std::countr_zero(diff) / 8);
            q += 8;
        }
    }
    while (q < end && *q == value) ++q;
    return static_cast<size_t>(q - p);
}

// The LZW codes of the pixels, packed, with the first code size rootBits.
std::string Compress(int width, int height, int colours, int rootBits, const uint8_t* const* rows) {
    const int clear = 1 << rootBits;
    const int end = clear + 1;
    const int limit = colours - 1;
    std::string codes;
    codes.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 8 + 16);
    BitWriter bits(&codes);
    auto table = std::make_unique<Table>(colours);
    int codeWidth = rootBits + 1;
    int next = clear + 2;
    // Writes the code of the string so far, adds that string + pixel to the
    // table (or starts the table over when it is full) and starts the next
    // string at pixel. A code is written with the width the decoder
    // expects: it widens once the table's next entry no longer fits.
    auto endString = [&](int prefix, int pixel) {
        bits.Put(prefix, codeWidth);
        if (next > (1 << codeWidth) - 1 && codeWidth < kMaxBits) ++codeWidth;
        if (next < kMaxCodes) {
            table->Put(prefix, pixel, next++);
        } else {
            bits.Put(clear, codeWidth);
            table->Clear();
            next = clear + 2;
            codeWidth = rootBits + 1;
        }
    };
    bits.Put(clear, codeWidth);
    int prefix = std::min<int>(rows[0][0], limit);
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixels = rows[y] + (y == 0 ? 1 : 0);
        const uint8_t* const rowEnd = rows[y] + width;
        while (pixels < rowEnd) {
            const int pixel = std::min<int>(*pixels, limit);
            if (table->Last(prefix) == pixel) {
                // A run goes on: to the longest string of prefix's chain
                // that the run (within this row) covers.
                const uint16_t* chain = table->ChainCodes(prefix);
                const size_t size = table->ChainSize(prefix);
                const size_t have = table->Place(prefix);
                const size_t room = std::min<size_t>(size - have + 1, static_cast<size_t>(rowEnd - pixels));
                const size_t same = SameBytes(pixels, pixels + room, *pixels);
                if (have + same <= size) {
                    prefix = chain[have + same - 1];
                    pixels += same;
                    continue;
                }
                // One pixel past the chain's last string.
                pixels += same;
                endString(chain[size - 1], pixel);
                prefix = pixel;
                continue;
            }
            const int code = table->Get(prefix, pixel, next);
            ++pixels;
            if (code != 0) {
                prefix = code;
                continue;
            }
            endString(prefix, pixel);
            prefix = pixel;
        }
    }
    bits.Put(prefix, codeWidth);
    if (next > (1 << codeWidth) - 1 && codeWidth < kMaxBits) ++codeWidth;
    bits.Put(end, codeWidth);
    bits.Flush();
    return codes;
}

void PutWord(std::string* out, int value) {
    out->push_back(static_cast<char>(value & 0xff));
    out->push_back(static_cast<char>((value >> 8) & 0xff));
}

}  // namespace

std::string EncodeGif(int width, int height, const std::vector<uint32_t>& palette, const uint8_t* const* rows) {
    if (width < 1 || height < 1 || width > 0xffff || height > 0xffff || palette.empty() || palette.size() > 256 ||
        !rows)
        return {};
    int depth = 1;  // bits per pixel of the colour table
    while ((size_t{1} << depth) < palette.size()) ++depth;

    std::string out = "GIF87a";
    PutWord(&out, width);
    PutWord(&out, height);
    out.push_back(static_cast<char>(0x80 | (depth - 1) << 4 | (depth - 1)));  // global table, its size
    out.push_back(0);  // background colour
    out.push_back(0);  // aspect ratio
    for (size_t i = 0; i < (size_t{1} << depth); ++i) {
        uint32_t rgb = i < palette.size() ? palette[i] : 0;
        out.push_back(static_cast<char>((rgb >> 16) & 0xff));
        out.push_back(static_cast<char>((rgb >> 8) & 0xff));
        out.push_back(static_cast<char>(rgb & 0xff));
    }
    out.push_back(',');
    PutWord(&out, 0);
    PutWord(&out, 0);
    PutWord(&out, width);
    PutWord(&out, height);
    out.push_back(0);  // no local table, not interlaced

    const int rootBits = std::max(depth, 2);
    out.push_back(static_cast<char>(rootBits));
    const int colours = static_cast<int>(palette.size());
    const std::string codes = Compress(width, height, colours, rootBits, rows);
    for (size_t at = 0; at < codes.size(); at += 255) {
        size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(static_cast<char>(n));
        out.append(codes, at, n);
    }
    out.push_back(0);  // the end of the image's data
    out.push_back(';');
    return out;
}

}  // namespace qv::chart
