#include "host/SecretInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quorvane {
namespace {

// The first line of standard input (no terminal), without its line end.
std::string ReadLine() {
    std::string line;
    char c;
    while (::read(0, &c, 1) == 1 && c != '\n') line += c;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string PromptPassword(const std::string& prompt) {
    if (!::isatty(0)) return {};
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    termios saved{};
    bool quiet = ::tcgetattr(0, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &silent);
    }
    std::string line = ReadLine();
    if (quiet) ::tcsetattr(0, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
    return line;
}

std::optional<std::string> ReadSecret(const std::string* given, const char* envName, const char* what) {
    if (given && *given != "-") return *given;
    if (!given) {
        if (const char* env = std::getenv(envName); env && *env) return std::string(env);
        if (!::isatty(0)) return std::nullopt;
    }
    if (::isatty(0)) return PromptPassword(std::string(what) + ": ");
    return ReadLine();
}

}  // namespace quorvane
