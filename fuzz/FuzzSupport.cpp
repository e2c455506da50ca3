/*
 * Gives a fuzz target its private scratch folder, file access, input splitting and failure
 * reports. The folders are made at the first use of the scratch path and shared by the whole
 * process. Inputs pass through the selector and piece splitters as views, so the fuzzer's buffer
 * must outlive them. A failed check aborts, which skips the removal of the folders at exit.
 */
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/secret/Secret.h"

namespace qvfuzz {
namespace fs = std::filesystem;

namespace {

struct Folders {
    std::string fence;    // the folder that holds only the scratch folder
    std::string scratch;  // fence + "work/"

    Folders() {
        // Memory-backed when the machine has it: inputs are written as files
        // thousands of times a second.
        std::error_code ec;
        // Shared memory is taken only when it is a writable folder, otherwise /tmp; a non-empty
        // QV_FUZZ_SCRATCH overrides both.
        std::string base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        if (const char* chosen = std::getenv("QV_FUZZ_SCRATCH"); chosen && *chosen) base = chosen;
        std::string pattern = base + "/qvfuzz.XXXXXX";
        // mkdtemp replaces the XXXXXX inside pattern itself, so it needs a writable buffer.
        const char* made = ::mkdtemp(pattern.data());
        if (!made) {
            std::fprintf(stderr, "fuzz: cannot make a scratch folder\n");
            std::abort();
        }
        fence = std::string(made) + "/";
        scratch = fence + "work/";
        fs::create_directories(scratch);
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(fence, ec);
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

}  // namespace

void Fail(const char* file, int line, const char* cond, std::string_view what) {
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s (%.*s)\n", file, line, cond, static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

const std::string& Scratch() { return TheFolders().scratch; }

void CheckFence() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TheFolders().fence, ec)) {
        if (entry.path().filename() != "work") Fail(__FILE__, __LINE__, "only the scratch folder", entry.path().string());
    }
}

// This also removes the key file that UseFixedSecretKey puts in the folder.
void ClearScratch() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Scratch(), ec)) fs::remove_all(entry.path(), ec);
}

// A file that cannot be opened reads as an empty text, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void UseFixedSecretKey() {
    const std::string path = Scratch() + "secret.key";
    if (!FileExists(path)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const char key[33] = "fuzz-key-fuzz-key-fuzz-key-fuzz!";
        // The array has 33 bytes for the terminator; only the 32 key bytes are written.
        if (fd < 0 || ::write(fd, key, 32) != 32) Fail(__FILE__, __LINE__, "a key file", path);
        ::close(fd);
    }
    qv::secret::SetKeyFile(path);
}

Selected Select(const uint8_t* data, size_t size, unsigned count) {
    Selected selected;
    if (size == 0 || count == 0) return selected;
    // With count 3, a first byte of 7 picks reader 1. Empty input keeps reader 0 and an empty
    // rest.
    selected.which = data[0] % count;
    selected.rest = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    return selected;
}

std::string MaskedCiphers(const std::string& text) {
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t found = text.find("qv1:", at);
        if (found == std::string::npos) break;
        out.append(text, at, found - at);
        out += "qv1:*";
        // The search stops at the line end without consuming it, so "a=qv1:xyz\nb=1" becomes
        // "a=qv1:*\nb=1".
        size_t end = text.find_first_of("\r\n", found);
        at = end == std::string::npos ? text.size() : end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string FirstDifference(std::string_view a, std::string_view b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Steps back to the start of the line. For "a=1\nb=2" and "a=1\nb=3" the texts part at byte 6
    // and the line starts at 4, so "b=2" is shown against "b=3".
    size_t start = at;
    while (start > 0 && a[start - 1] != '\n') --start;
    auto line = [start](std::string_view text) {
        std::string_view rest = text.substr(std::min(start, text.size()));
        return std::string(rest.substr(0, std::min(rest.find('\n'), size_t{200})));
    };
    return "at byte " + std::to_string(at) + ": \"" + line(a) + "\" against \"" + line(b) + "\"";
}

bool WritingSeeds() {
    const char* folder = std::getenv("QV_FUZZ_WRITE_SEEDS");
    return folder && *folder;
}

void WriteSeed(const std::string& name, unsigned selector, std::string_view bytes) {
    if (!WritingSeeds()) return;
    // The selector goes first as one byte, where Select looks for it.
    std::string text(1, static_cast<char>(selector));
    text.append(bytes);
    WriteFile(std::string(std::getenv("QV_FUZZ_WRITE_SEEDS")) + "/written-" + name, text);
}

std::vector<std::string_view> SplitPieces(std::string_view text, size_t max) {
    static constexpr std::string_view kSeparator = "\n--8<--\n";
    std::vector<std::string_view> pieces;
    // One place is kept for the remainder, so with max 2 a text of three parts gives the first
    // part and the other two unsplit. A text without separators gives one piece.
    while (pieces.size() + 1 < max) {
        size_t at = text.find(kSeparator);
        if (at == std::string_view::npos) break;
        // The newline that opens the separator stays with the piece, so its last line remains
        // ended.
        pieces.push_back(text.substr(0, at + 1));
        text.remove_prefix(at + kSeparator.size());
    }
    pieces.push_back(text);
    return pieces;
}

}  // namespace qvfuzz
