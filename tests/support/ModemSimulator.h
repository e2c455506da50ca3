// A modem with a paging service behind it, for tests: the other end of a
// pseudo-terminal pair (or of any terminal device), answering on a thread of
// its own as its script says.
//
// In command mode it reads lines ending in CR: "AT...D..." dials (answered
// with the script's dial reply; a reply beginning "CONNECT" starts a call),
// "ATH..." hangs up ("OK"), any other "AT" command is an initialisation
// (answered from the script's list, then "OK"). In a call it speaks the
// paging service's side: a lone CR is answered with the "ID=" prompt, ESC
// "PG1" and a password with the login reply (acceptance and the go-ahead
// ESC "[p"), a block STX ... ETX with three checksum characters and CR with
// the block reply, EOT CR with the disconnect ESC EOT CR; "+++" CR returns
// to command mode. Replies are framed "\r\n...\r\n" as modems send them.
//
// Everything received is recorded; Blocks() holds each block whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/Serial.h"

namespace qvtest {

// A clock for the serial waits whose time moves only when a wait runs out
// or a pause is taken: a wait looks at the line for a short real moment and,
// when nothing came, moves the time by the whole wait. Seconds of modem time
// pass in milliseconds.
class SteppingClock : public qv::serial::Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    bool Wait(int fd, short events, int ms) override;
    void Sleep(int ms) override { Advance(ms); }
    void Advance(int ms);
    // Runs action once, on the thread that moves the time to at or past it.
    void At(uint64_t at, std::function<void()> action);

private:
    std::atomic<uint64_t> now_{1000000};
    std::mutex mutex_;
    uint64_t at_ = 0;
    std::function<void()> action_;
};

struct ModemScript {
    // The reply to each initialisation in turn ("": silence); "OK" after the
    // list.
    std::vector<std::string> initReplies;
    // The reply to a dial ("": silence). "OK" suits a numeric page.
    std::string dialReply = "CONNECT 9600";
    // "ID=" comes with the CONNECT reply, before any CR.
    bool promptWithConnect = false;
    // A lone CR in a call is answered with "ID=".
    bool promptOnReturn = true;
    // Sent raw after a login line.
    std::string loginReply = "\r\x06\r\x1b[p\r";
    // Sent raw after a block.
    std::string blockReply = "\r\x06\r";
    // EOT CR is answered with ESC EOT CR.
    bool disconnectOnEnd = true;
    // Every byte received is sent back first.
    bool echo = false;
    // Everything is answered with this instead ("": the script as above).
    std::string garbage;

    // A script by name: "accept", "nak" (block refused), "refuse-login",
    // "busy", "no-dialtone", "silent" (never answers), "echo", "garbage",
    // "numeric" (dial answered "OK"). False for an unknown name.
    static bool Named(const std::string& name, ModemScript* script);
};

class ModemSimulator {
public:
    // Opens a pseudo-terminal pair and answers on its master end; path() is
    // the terminal end, for the port.
    explicit ModemSimulator(ModemScript script = ModemScript());
    // Answers on an existing terminal device (the far end of a socat pair).
    ModemSimulator(ModemScript script, const std::string& device);
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Every byte received so far.
    std::string Received() const;
    // The command lines (without their CR), dials included.
    std::vector<std::string> Commands() const;
    // The login lines: ESC, "PG1" and the password, without the CR.
    std::vector<std::string> Logins() const;
    // Each block whole, STX through the CR after its checksum.
    std::vector<std::string> Blocks() const;
    int Hangups() const;
    // Called on the simulator's thread for every block received.
    void OnBlock(std::function<void(const std::string&)> callback);

private:
    void Start();
    void Run();
    void Take(char c);
    void Send(const std::string& bytes);
    void Reply(const std::string& text) { Send("\r\n" + text + "\r\n"); }
    void Line(const std::string& line);

    ModemScript script_;
    int fd_ = -1;
    int other_ = -1;  // the terminal end, kept open so the pair stays up
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::string received_;
    std::vector<std::string> commands_, logins_, blocks_;
    int hangups_ = 0;
    std::function<void(const std::string&)> onBlock_;

    // Parser state (simulator thread only).
    enum class State { kCommand, kCall, kLogin, kBlock, kEnd, kPlus } state_ = State::kCommand;
    std::string pending_;
    size_t inits_ = 0;
};

}  // namespace qvtest
