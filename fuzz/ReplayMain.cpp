// A fuzz target without libFuzzer: runs it once over the inputs named on the
// command line (files, and the files of folders), as `-runs=0` does with the
// fuzzer linked in. The sanitizer build of the tests links every target so
// (bin/fuzz_TARGET), from the objects it compiles anyway; scripts/fuzz
// --replay runs them (CI), and scripts/fuzz builds the fuzzing programs.
//
// It takes the options scripts/fuzz gives a replay: -timeout=N (seconds per
// input) and -max_len=N (an input is cut there, as the fuzzer cuts it); every
// other -option is one the fuzzer alone needs and is passed over. Each input
// lies in a heap block of its exact size, so a read past its end is reported.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define QV_REPLAY_DEATH_CALLBACK 1
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// Undefined behaviour stops the replay, as it stops the fuzzer.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {
namespace fs = std::filesystem;

// The input being run, for the messages of a stop (signal handlers read it).
char g_current[4096] = "(the empty input)";
unsigned g_timeout = 0;

void Say(const char* a, const char* b = "", const char* c = "") {
    for (const char* text : {a, b, c}) {
        size_t left = std::strlen(text);
        while (left > 0) {
            ssize_t wrote = ::write(STDERR_FILENO, text, left);
            if (wrote <= 0) return;
            text += wrote;
            left -= static_cast<size_t>(wrote);
        }
    }
}

void OnTimeout(int) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%u", g_timeout);
    Say("fuzz replay: ran over ", seconds, " s on ");
    Say(g_current, "\n");
    ::_exit(70);
}

void OnStop(int signal) {
    Say("fuzz replay: stopped on ", g_current, "\n");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#ifdef QV_REPLAY_DEATH_CALLBACK
void OnSanitizerReport() { Say("fuzz replay: the input was ", g_current, "\n"); }
#endif

bool ReadWhole(const fs::path& path, size_t maxLength, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() > maxLength) bytes.resize(maxLength);
    return !in.bad();
}

void RunOne(const std::string& name, const uint8_t* data, size_t size) {
    std::snprintf(g_current, sizeof g_current, "%s", name.c_str());
    // A block of exactly the input's size, so that a read past its end is
    // seen (the empty input gets one of none).
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    if (g_timeout > 0) ::alarm(g_timeout);
    LLVMFuzzerTestOneInput(copy.get(), size);
    ::alarm(0);
}

}  // namespace

int main(int argc, char** argv) {
    size_t maxLength = 65536;
    std::vector<fs::path> named;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-') {
            if (std::strncmp(arg, "-timeout=", 9) == 0) g_timeout = static_cast<unsigned>(std::strtoul(arg + 9, nullptr, 10));
            if (std::strncmp(arg, "-max_len=", 9) == 0) maxLength = std::strtoul(arg + 9, nullptr, 10);
            continue;
        }
        named.emplace_back(arg);
    }
    std::signal(SIGALRM, OnTimeout);
    std::signal(SIGABRT, OnStop);
    std::signal(SIGSEGV, OnStop);
#ifdef QV_REPLAY_DEATH_CALLBACK
    __sanitizer_set_death_callback(OnSanitizerReport);
#endif
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<fs::path> inputs;
    for (const fs::path& path : named) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(path, ec)) {
                if (entry.is_regular_file(ec)) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(path, ec)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "fuzz replay: no file or folder %s\n", path.c_str());
            return 1;
        }
    }

    RunOne("(the empty input)", nullptr, 0);
    std::vector<uint8_t> bytes;
    for (const fs::path& path : inputs) {
        if (!ReadWhole(path, maxLength, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 1;
        }
        RunOne(path.string(), bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "fuzz replay: ran %zu inputs\n", inputs.size() + 1);
    return 0;
}
