// Test helper for the mutation fuzz tests: damages an input at random, the
// way a fuzzer does. Deterministic for a seed. QV_FUZZ_SCALE (a factor for
// the iterations, 1 by default) and QV_FUZZ_SEED (19 by default) are read
// from the environment so that a long run needs no rebuild.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qvtest {

// The iteration factor and seed of the fuzz rounds.
uint64_t FuzzScale();
uint64_t FuzzSeed();

class Mutator {
public:
    // tokens: pieces that reach corners of the readers (inserted whole).
    Mutator(uint64_t seed, std::vector<std::string> tokens) : rng_(seed), tokens_(std::move(tokens)) {}

    // A number below n (0 when n is 0).
    size_t Below(size_t n) { return n ? static_cast<size_t>(rng_() % n) : 0; }

    // One to four mutations of text: bit flips, bytes of any value, tokens,
    // stretches removed or repeated, a cut, a splice of other, a 32-bit
    // word at a 4-byte boundary set to an edge value, and runs of up to
    // 20,000 junk lines "x".
    std::string Mutate(std::string text, const std::string& other);

private:
    void MutateOnce(std::string& text, const std::string& other);

    std::mt19937_64 rng_;
    std::vector<std::string> tokens_;
};

}  // namespace qvtest
