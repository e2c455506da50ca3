#include "platform/chart/GifWriter.h"

#include <algorithm>
#include <cstring>

namespace qv::chart {

namespace {

constexpr int kMaxBits = 12;
constexpr int kMaxCodes = 1 << kMaxBits;
constexpr int kTableBits = 13;  // twice the codes: short probe chains
constexpr int kTableSize = 1 << kTableBits;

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

// The string table of the compressor: (prefix code, next index) -> code.
class Dictionary {
public:
    Dictionary() : keys_(kTableSize), codes_(kTableSize) { Clear(); }
    void Clear() { std::fill(keys_.begin(), keys_.end(), -1); }
    // The slot of key: holding it, or the empty one where it goes.
    size_t Find(int32_t key) const {
        size_t slot = (static_cast<uint32_t>(key) * 2654435761u) >> (32 - kTableBits);
        while (keys_[slot] != -1 && keys_[slot] != key) slot = (slot + 1) & (kTableSize - 1);
        return slot;
    }
    bool Holds(size_t slot) const { return keys_[slot] != -1; }
    int Code(size_t slot) const { return codes_[slot]; }
    void Put(size_t slot, int32_t key, int code) {
        keys_[slot] = key;
        codes_[slot] = static_cast<uint16_t>(code);
    }

private:
    std::vector<int32_t> keys_;
    std::vector<uint16_t> codes_;
};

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
    const int clear = 1 << rootBits;
    const int end = clear + 1;
    const int limit = static_cast<int>(palette.size()) - 1;

    std::string codes;
    codes.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 8 + 16);
    BitWriter bits(&codes);
    Dictionary dictionary;
    int codeWidth = rootBits + 1;
    int next = clear + 2;
    // A code is written with the width the decoder expects: it widens once
    // the table's next entry no longer fits.
    auto emit = [&](int code) {
        bits.Put(code, codeWidth);
        if (next > (1 << codeWidth) - 1 && codeWidth < kMaxBits) ++codeWidth;
    };
    bits.Put(clear, codeWidth);
    int prefix = std::min<int>(rows[0][0], limit);
    bool first = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows[y];
        for (int x = first ? 1 : 0; x < width; ++x) {
            const int pixel = std::min<int>(row[x], limit);
            const int32_t key = prefix << 8 | pixel;
            size_t slot = dictionary.Find(key);
            if (dictionary.Holds(slot)) {
                prefix = dictionary.Code(slot);
                continue;
            }
            emit(prefix);
            if (next < kMaxCodes) {
                dictionary.Put(slot, key, next++);
            } else {
                // The table is full: start again from the single pixels.
                bits.Put(clear, codeWidth);
                dictionary.Clear();
                next = clear + 2;
                codeWidth = rootBits + 1;
            }
            prefix = pixel;
        }
        first = false;
    }
    emit(prefix);
    emit(end);
    bits.Flush();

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
