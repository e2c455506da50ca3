// Helpers shared by the fuzz targets: a scratch folder per process (removed
// at exit) that nothing may write beside, whole-file reads and writes, the
// selector byte that picks a reader, and a check that stops the run (the
// fuzzer then keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvfuzz {

// Stops the process with a message when cond is false: a finding.
#define QV_FUZZ_CHECK(cond, what)                                             \
    do {                                                                      \
        if (!(cond)) ::qvfuzz::Fail(__FILE__, __LINE__, #cond, (what));       \
    } while (0)
[[noreturn]] void Fail(const char* file, int line, const char* cond, std::string_view what);

// The scratch folder of this process, ending with '/'. It lies alone in a
// fence folder of its own: CheckFence() fails when anything beside it
// appeared there (a reader wrote outside its folder).
const std::string& Scratch();
void CheckFence();

// Empties the scratch folder (keeping the folder).
void ClearScratch();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);

// Makes the credentials' key a fixed one in the scratch folder, so that the
// enciphered values of seeds written by one process decipher in the next.
void UseFixedSecretKey();

// An input split into its selector (the first byte, modulo count) and the
// rest, which the chosen reader takes.
struct Selected {
    unsigned which = 0;
    std::string_view rest;
};
Selected Select(const uint8_t* data, size_t size, unsigned count);

// Splits text at a separator line "\n--8<--\n" into at most max pieces (the
// several logs of a merge, the several files of one case).
std::vector<std::string_view> SplitPieces(std::string_view text, size_t max);

// The text with each enciphered value ("qv1:" to the end of its line) as
// "qv1:*": a value's nonce changes at every writing, only its presence counts.
std::string MaskedCiphers(const std::string& text);

// The first line where two texts differ, both ways, for a check's message.
std::string FirstDifference(std::string_view a, std::string_view b);

// Seeds the system writes itself: with QV_FUZZ_WRITE_SEEDS naming a folder
// (scripts/fuzz sets it), a target's start writes such files there, each
// behind the selector byte of its reader.
bool WritingSeeds();
void WriteSeed(const std::string& name, unsigned selector, std::string_view bytes);

}  // namespace qvfuzz
