/*
 * Damages strings at random for fuzz tests and reads the scale and seed of the rounds from the
 * environment. Mutate applies a few rounds of MutateOnce to its own copy of the text, and each
 * round draws a position and a kind of damage from the one generator. Adding or reordering draws
 * therefore changes what a given seed produces.
 */
#include "tests/support/Mutator.h"

#include <algorithm>
#include <cstdlib>

namespace qvtest {

namespace {

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    // Unset and empty both give the fallback; text that does not start with a number gives 0.
    if (!text || !*text) return fallback;
    return std::strtoull(text, nullptr, 10);
}

}  // namespace

uint64_t FuzzScale() { return EnvNumber("QV_FUZZ_SCALE", 1); }
uint64_t FuzzSeed() { return EnvNumber("QV_FUZZ_SEED", 19); }

std::string Mutator::Mutate(std::string text, const std::string& other) {
    for (size_t n = 1 + Below(4); n > 0; --n) MutateOnce(text, other);
    return text;
}

void Mutator::MutateOnce(std::string& text, const std::string& other) {
    // May equal text.size(), which insert accepts as appending.
    const size_t at = Below(text.size() + 1);
    switch (Below(10)) {
        case 0:  // flip a bit
            if (!text.empty()) text[Below(text.size())] ^= static_cast<char>(1u << Below(8));
            break;
        case 1:  // a byte of any value
            if (!text.empty()) text[Below(text.size())] = static_cast<char>(Below(256));
            break;
        case 2:
        // Two cases of ten, so tokens come up twice as often as other kinds.
        case 3:  // a token
            if (!tokens_.empty()) text.insert(at, tokens_[Below(tokens_.size())]);
            break;
        case 4:  // a stretch removed
            text.erase(std::min(at, text.size()), Below(64) + 1);
            break;
        case 5: {  // a stretch repeated
            // Bounded by what follows at: with 10 bytes and at 7, at most 3 are copied, and none
            // at the end.
            size_t length = std::min(text.size() - std::min(at, text.size()), Below(512) + 1);
            std::string copy = text.substr(std::min(at, text.size()), length);
            for (size_t times = Below(8) + 1; times > 0; --times) text.insert(at, copy);
            break;
        }
        case 6:  // cut short
            text.resize(at);
            break;
        case 7:  // another input spliced in
            if (!other.empty()) text.insert(at, other.substr(Below(other.size())));
            break;
        case 8: {  // a little-endian word (a size, count or reference) at an edge value
            if (text.size() < 4) break;
            static const uint32_t kEdges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF,
                                              0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
            // Two times in three an edge value, otherwise a number from 0 to 63 past the text's
            // size, near where bounds checks turn.
            uint32_t value = Below(3) ? kEdges[Below(sizeof kEdges / sizeof kEdges[0])]
                                      : static_cast<uint32_t>(Below(text.size() + 64));
            // With 10 bytes the word starts at 0 or 4, and the last two bytes are never touched.
            size_t word = Below(text.size() / 4) * 4;
            for (int i = 0; i < 4; ++i) text[word + i] = static_cast<char>(value >> (8 * i));
            break;
        }
        default: {  // a long run of junk lines, as a damaged log holds
            std::string junk;
            for (size_t lines = Below(20000) + 1; lines > 0; --lines) junk += "x\n";
            text.insert(at, junk);
            break;
        }
    }
}

}  // namespace qvtest
