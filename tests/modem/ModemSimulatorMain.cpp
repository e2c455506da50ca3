// modem_simulator: the simulated modem and paging service as a program, for
// checks by hand. It answers on a terminal device (one end of a socat pair)
// with a named script and prints every block it receives, until SIGINT or
// SIGTERM.
//
//   modem_simulator DEVICE [accept|nak|refuse-login|busy|no-dialtone|silent|echo|garbage|numeric]
#include <signal.h>

#include <cstdio>
#include <string>

#include "tests/support/ModemSimulator.h"

namespace {

// The block checksum, worked out here on its own so that the program checks
// the pager's: the 7-bit sum's low 12 bits as three characters from "0".
std::string Checksum(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum += c & 127u;
    sum &= 0xfff;
    return {static_cast<char>('0' + (sum >> 8)), static_cast<char>('0' + ((sum >> 4) & 15)),
            static_cast<char>('0' + (sum & 15))};
}

// A block as a line: the identifier, the message and the checksum, with
// whether the checksum is right.
std::string Describe(const std::string& block) {
    const size_t cr = block.find('\r');
    const size_t etx = block.find('\x03');
    if (block.empty() || block[0] != '\x02' || cr == std::string::npos || etx == std::string::npos ||
        etx + 4 > block.size())
        return "a malformed block of " + std::to_string(block.size()) + " bytes";
    const std::string id = block.substr(1, cr - 1);
    std::string message = block.substr(cr + 1, etx - cr - 1);
    if (!message.empty() && message.back() == '\r') message.pop_back();
    const std::string checksum = block.substr(etx + 1, 3);
    const std::string expected = Checksum(block.substr(0, etx + 1));
    return "block: id=" + id + " length=" + std::to_string(message.size()) + " message=\"" + message +
           "\" checksum=" + checksum + (checksum == expected ? " (correct)" : " (expected " + expected + ")");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: modem_simulator DEVICE [SCRIPT]\n");
        return 2;
    }
    const std::string name = argc == 3 ? argv[2] : "accept";
    qvtest::ModemScript script;
    if (!qvtest::ModemScript::Named(name, &script)) {
        std::fprintf(stderr, "modem_simulator: no script \"%s\"\n", name.c_str());
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    qvtest::ModemSimulator modem(script, argv[1]);
    if (!modem.ok()) {
        std::perror(argv[1]);
        return 1;
    }
    modem.OnBlock([](const std::string& block) {
        std::printf("%s\n", Describe(block).c_str());
        std::fflush(stdout);
    });
    std::printf("modem_simulator: answering on %s with the \"%s\" script\n", argv[1], name.c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    std::printf("modem_simulator: %zu commands, %zu logins, %zu blocks, %d hang-ups\n", modem.Commands().size(),
                modem.Logins().size(), modem.Blocks().size(), modem.Hangups());
    return 0;
}
