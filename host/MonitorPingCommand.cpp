// quorvane monitor ping [--timeout MS] HOST
// quorvane monitor connect [--type 1|2] [--timeout MS] HOST PORT
//
// The host's reachability checks through the cartridge's Ping and TryConnect
// exports: prints "reachable" / "not reachable", "connected" / "not
// connected", as the callback answered (exit status 0 for 1, 1 for 0). A
// time-out of 0 (the default) waits 10 seconds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/CartridgeLibrary.h"
#include "host/MonitorCommand.h"
#include "qvm/Cartridge.h"

namespace quorvane {
namespace {

// Starts at neither 0 nor 1. Report reads it only after exactly one answer has come in.
unsigned long g_result = 2;
int g_calls = 0;

// The callback given to both Ping and TryConnect. It counts its calls so that Report can tell no
// answer, or several, from a single one.
void Answer(void*, unsigned long result) {
    g_result = result;
    ++g_calls;
}

// Empty text succeeds and leaves the value alone, so the caller's initial value serves as the
// default. "500" is stored as 500; "5x" fails because the parse stops before the end.
bool Number(const std::string& text, unsigned long* value) {
    if (text.empty()) return true;
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 10);
    return *end == '\0';
}

int Report(const char* yes, const char* no) {
    // Report runs straight after the cartridge call, so the answer must arrive before that call
    // returns. A count of 0 or 2 is an error on stderr, not a "no".
    if (g_calls != 1) {
        std::fprintf(stderr, "quorvane monitor: the cartridge answered %d times\n", g_calls);
        return 1;
    }
    std::printf("%s\n", g_result == 1 ? yes : no);
    return g_result == 1 ? 0 : 1;
}

int RunPing(const std::vector<std::string>& arguments) {
    CommandLine line;
    unsigned long timeout = 0;
    // The command line is checked in full before the cartridge is loaded, so a usage error never
    // depends on it.
    if (!ReadMonitorLine(arguments, {"--timeout"}, &line) || !Number(line.Value("--timeout"), &timeout) ||
        line.arguments().size() != 1)
        return MonitorUsageError("ping");
    const std::vector<std::string>& args = line.arguments();
    CartridgeLibrary cartridge;
    if (!cartridge.ok()) {
        std::fprintf(stderr, "quorvane monitor ping: %s\n", cartridge.error().c_str());
        return 1;
    }
    cartridge->Ping(nullptr, args[0].c_str(), timeout, 0, &Answer);
    return Report("reachable", "not reachable");
}

int RunConnect(const std::vector<std::string>& arguments) {
    CommandLine line;
    unsigned long timeout = 0, type = 1, port = 0;
    // The port is limited here, before it is narrowed to int. The type is only parsed: a 3 goes on
    // to the cartridge, which answers for it.
    if (!ReadMonitorLine(arguments, {"--timeout", "--type"}, &line) || !Number(line.Value("--timeout"), &timeout) ||
        !Number(line.Value("--type"), &type) || line.arguments().size() != 2 ||
        !Number(line.arguments()[1], &port) || port > 65535)
        return MonitorUsageError("connect");
    const std::vector<std::string>& args = line.arguments();
    CartridgeLibrary cartridge;
    if (!cartridge.ok()) {
        std::fprintf(stderr, "quorvane monitor connect: %s\n", cartridge.error().c_str());
        return 1;
    }
    cartridge->TryConnect(nullptr, args[0].c_str(), static_cast<int>(type), static_cast<int>(port), timeout, 0, &Answer);
    return Report("connected", "not connected");
}

QUORVANE_MONITOR_COMMAND("ping", "[--timeout MS] HOST", "ping a host (ICMP echo) as the host's reachability check",
                         RunPing);
QUORVANE_MONITOR_COMMAND("connect", "[--type 1|2] [--timeout MS] HOST PORT",
                         "test a TCP connection to a host and port", RunConnect);

}  // namespace
}  // namespace quorvane
