/*
 * Gets a secret from the command line, an environment variable, a terminal prompt or piped input,
 * in an order that ReadSecret decides. It hands terminals to PromptPassword, which turns echo off
 * around ReadLine, and reads other input with ReadLine directly. ReadConnectionText adds a warning
 * before taking the same path.
 */
#include "host/SecretInput.h"

#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quorvane {
namespace {

// The first line of standard input (no terminal), without its line end.
std::string ReadLine() {
    // Reads byte by byte with read() and not through stdio, so that input after the first line
    // stays unread for whoever reads next. End of input or an error ends the line too.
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
        // Only echo is switched off; line editing by the terminal goes on working.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &silent);
    }
    std::string line = ReadLine();
    if (quiet) ::tcsetattr(0, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line break is written here.
    std::fprintf(stderr, "\n");
    return line;
}

std::optional<std::string> ReadSecret(const std::string* given, const char* envName, const char* what) {
    if (given && *given != "-") return *given;
    if (!given) {
        // A variable that is set but empty counts as not set.
        if (const char* env = std::getenv(envName); env && *env) return std::string(env);
        // Without "-" the command must not wait silently on a pipe, so this ends with no secret.
        if (!::isatty(0)) return std::nullopt;
    }
    if (::isatty(0)) return PromptPassword(std::string(what) + ": ");
    return ReadLine();
}

namespace {

// True when an ODBC connection text names a password with a value: a
// "Pwd=" or "Password=" attribute (any case) at the start or after a ';'.
bool HoldsPassword(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string attribute = text.substr(start, end - start);
        const size_t equals = attribute.find('=');
        // "DSN=x;Pwd=abc" holds a password, "DSN=x;Pwd=" does not, as nothing follows the equals
        // sign.
        if (equals != std::string::npos && equals + 1 < attribute.size()) {
            std::string key = attribute.substr(0, equals);
            key.erase(0, key.find_first_not_of(' '));
            key.erase(key.find_last_not_of(' ') + 1);
            if (strcasecmp(key.c_str(), "pwd") == 0 || strcasecmp(key.c_str(), "password") == 0) return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> ReadConnectionText(const char* command, const std::string* given) {
    // The warning names the command but never repeats the text.
    if (given && *given != "-" && HoldsPassword(*given))
        std::fprintf(stderr,
                     "quorvane %s: the connection text holds a password, and the command line that held it may stay "
                     "in your shell's history: give --conn - (standard input) or $QUORVANE_CONN instead\n",
                     command);
    return ReadSecret(given, "QUORVANE_CONN", "Connection text");
}

}  // namespace quorvane
