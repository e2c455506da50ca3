#include "foundation/BitWords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

// One way of doing the three operations: the dispatching forms, the
// portable path or the wide path.
struct Path {
    const char* name;
    std::function<void(uint32_t*, const uint32_t*, size_t)> orWords;
    std::function<bool(const uint32_t*, size_t)> noBitSet;
    std::function<bool(const void*, const void*, size_t)> sameBytes;
    size_t minWords = 0, minBytes = 0;
};

std::vector<Path> Paths() {
    std::vector<Path> paths = {
        {"dispatched", bitwords::OrWords, bitwords::NoBitSet, bitwords::SameBytes},
        {"portable", bitwords::portable::OrWords, bitwords::portable::NoBitSet, bitwords::portable::SameBytes},
    };
#if defined(QV_BIT_WORDS_WIDE)
    if (bitwords::HasWideRegisters())
        paths.push_back({"wide", bitwords::wide::OrWords, bitwords::wide::NoBitSet, bitwords::wide::SameBytes,
                         bitwords::wide::kMinWords, bitwords::wide::kMinBytes});
#endif
    return paths;
}

// Lengths around the word, 16-byte and 32-byte boundaries and the 64-byte
// turn of SameBytes.
constexpr size_t kLengths[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  12, 15, 16,  17,  23,  24,  25,
                               31, 32, 33, 40, 47, 48, 63, 64, 65, 95, 96, 97, 127, 128, 129, 200};

uint32_t Scrambled(size_t i, uint32_t seed) { return static_cast<uint32_t>((i + 1) * 0x9E3779B1u) ^ seed; }

// Every path gives what the plain loops give, on arrays allocated to their
// exact length, so a read or write past the end shows under the address
// sanitizer.
TEST(BitWords, EveryPathAgreesWithPlainLoopsAtEveryLength) {
    for (const Path& path : Paths()) {
        for (const size_t n : kLengths) {
            SCOPED_TRACE(std::string(path.name) + " length " + std::to_string(n));
            if (n >= path.minWords) {
                std::vector<uint32_t> words(n), mask(n), expected(n);
                for (size_t i = 0; i < n; ++i) {
                    words[i] = Scrambled(i, 0x0F0F0F0Fu) & 0x5555AAAAu;
                    mask[i] = Scrambled(i, 0x12345678u) & 0x3333CCCCu;
                    expected[i] = words[i] | mask[i];
                }
                path.orWords(words.data(), mask.data(), n);
                EXPECT_EQ(expected, words);

                std::vector<uint32_t> zero(n, 0);
                EXPECT_TRUE(path.noBitSet(zero.data(), n));
                for (const size_t at : {size_t{0}, n / 2, n - 1}) {
                    if (n == 0) break;
                    for (const uint32_t bit : {1u, 0x80000000u}) {
                        zero[at] = bit;
                        EXPECT_FALSE(path.noBitSet(zero.data(), n)) << "bit " << bit << " at " << at;
                        zero[at] = 0;
                    }
                }
            }
            if (n >= path.minBytes) {
                std::vector<unsigned char> a(n), b(n);
                for (size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<unsigned char>(Scrambled(i, 7u));
                EXPECT_TRUE(path.sameBytes(a.data(), b.data(), n));
                // A single byte that differs anywhere, by its lowest or its
                // highest bit, makes the texts differ.
                for (size_t at = 0; at < n; ++at)
                    for (const unsigned char flip : {0x01, 0x80}) {
                        b[at] ^= flip;
                        EXPECT_FALSE(path.sameBytes(a.data(), b.data(), n)) << "byte " << at;
                        b[at] ^= flip;
                    }
            }
        }
    }
}

TEST(BitWords, OrWordsOfAnArrayWithItselfLeavesIt) {
    for (const Path& path : Paths()) {
        SCOPED_TRACE(path.name);
        std::vector<uint32_t> words(33);
        for (size_t i = 0; i < words.size(); ++i) words[i] = Scrambled(i, 99u);
        const std::vector<uint32_t> before = words;
        path.orWords(words.data(), words.data(), words.size());
        EXPECT_EQ(before, words);
    }
}

}  // namespace
ZAN_NAMESPACE_END
