/*
 * Plays the modem end of a terminal line from a poll loop on a thread of its own. Run reads bytes,
 * records them and hands them one at a time to Take, a state machine that gathers command lines,
 * logins and blocks. Line picks the reply to a command and Send writes it out. The records and the
 * block callback are shared with the test's thread under mutex_, while the parser state belongs to
 * the simulator thread. SteppingClock stands apart and lets serial waits run out in little real
 * time.
 */
#include "tests/support/ModemSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace qvtest {
namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ESC = 0x1b, CR = '\r';

// Without raw mode the line discipline would echo input, hold it until a line ends and translate
// CR, which the protocol relies on. A descriptor that is no terminal is left as it is.
void MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

bool StartsWithAt(const std::string& line) {
    // OR with 0x20 folds ASCII case: 'A' (0x41) becomes 'a' (0x61).
    return line.size() >= 2 && (line[0] | 0x20) == 'a' && (line[1] | 0x20) == 't';
}

}  // namespace

bool SteppingClock::Wait(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    // A wait of 2000 ms polls for at most 50 real ms, then moves the clock by the full 2000. When
    // the descriptor is ready the time stays put.
    if (::poll(&p, 1, ms <= 0 ? 0 : std::min(ms, 50)) > 0) return true;
    Advance(ms);
    return false;
}

void SteppingClock::Advance(int ms) {
    // fetch_add returns the time before the step, so the step is added again to get the new time.
    // Negative steps count as zero.
    const uint64_t now = now_.fetch_add(static_cast<uint64_t>(ms < 0 ? 0 : ms)) + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        // Swapping the action out under the lock makes it run once; calling it after the lock is
        // released lets it use At or Advance itself.
        if (action_ && now >= at_) action.swap(action_);
    }
    if (action) action();
}

// Replaces an action still pending. A time already past does not run it here; the next Advance
// does.
void SteppingClock::At(uint64_t at, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    at_ = at;
    action_ = std::move(action);
}

// The script starts from the defaults, which are "accept" unchanged, and *script is written only
// for a known name.
bool ModemScript::Named(const std::string& name, ModemScript* script) {
    ModemScript s;
    if (name == "accept") {
    } else if (name == "nak") {
        // NAK (0x15) takes the place of the default ACK (0x06).
        s.blockReply = "\r\x15\r";
    } else if (name == "refuse-login") {
        s.loginReply = "\r\x15\r";
    } else if (name == "busy") {
        s.dialReply = "BUSY";
    } else if (name == "no-dialtone") {
        s.dialReply = "NO DIALTONE";
    } else if (name == "silent") {
        // Empty entries silence the first three initialisations; once the list is used up, Line
        // answers "OK" again.
        s.initReplies = {"", "", ""};
        s.dialReply = "";
    } else if (name == "echo") {
        s.echo = true;
        s.initReplies = {"", "", ""};
        s.dialReply = "";
    } else if (name == "garbage") {
        s.garbage = "\x7f#@!~garbage\x01";
    } else if (name == "numeric") {
        s.dialReply = "OK";
    } else {
        return false;
    }
    *script = s;
    return true;
}

ModemSimulator::ModemSimulator(ModemScript script) : script_(std::move(script)) {
    char name[256] = {};
    int master = -1, slave = -1;
    // On failure fd_ stays -1, so ok() is false and no thread starts.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    MakeRaw(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    fd_ = master;
    other_ = slave;
    path_ = name;
    Start();
}

ModemSimulator::ModemSimulator(ModemScript script, const std::string& device) : script_(std::move(script)) {
    // O_NOCTTY keeps the device from becoming the test process's controlling terminal.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    MakeRaw(fd_);
    path_ = device;
    Start();
}

// Called from the constructor bodies, when the members declared after thread_ are initialised too,
// since Run uses them at once.
void ModemSimulator::Start() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

ModemSimulator::~ModemSimulator() {
    if (thread_.joinable()) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
        // The thread must be gone before the descriptors it polls are closed.
        thread_.join();
    }
    for (int fd : {fd_, other_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

std::string ModemSimulator::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}
std::vector<std::string> ModemSimulator::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}
std::vector<std::string> ModemSimulator::Logins() const {
    std::lock_guard lock(mutex_);
    return logins_;
}
std::vector<std::string> ModemSimulator::Blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}
int ModemSimulator::Hangups() const {
    std::lock_guard lock(mutex_);
    return hangups_;
}
// Takes effect from the next block; a callback already copied out by Take may still run after this
// returns.
void ModemSimulator::OnBlock(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onBlock_ = std::move(callback);
}

void ModemSimulator::Run() {
    for (;;) {
        pollfd polls[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(polls, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the line, so destruction ends the loop even while input is waiting.
        if (polls[1].revents) return;
        if (polls[0].revents & (POLLERR | POLLNVAL)) return;
        char buffer[512];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            // A pseudo-terminal whose terminal end is closed reports EIO
            // until someone opens it again.
            pollfd p{wake_[0], POLLIN, 0};
            // Waiting on the wake pipe keeps the retry from spinning, yet still lets the
            // destructor end it at once.
            if (::poll(&p, 1, 20) > 0) return;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<size_t>(n));
        }
        // The echo goes out before the bytes are parsed, so it precedes any reply to them.
        if (script_.echo) Send(std::string(buffer, static_cast<size_t>(n)));
        for (ssize_t i = 0; i < n; ++i) Take(buffer[i]);
    }
}

// Repeats after partial writes and drops the rest on an error other than EINTR.
void ModemSimulator::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ModemSimulator::Line(const std::string& line) {
    if (line.empty() || line == "+++") return;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
    }
    if (!script_.garbage.empty()) {
        Send(script_.garbage);
        return;
    }
    if (!StartsWithAt(line)) return;
    std::string upper;
    for (char c : line) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // rfind at position 0 is a prefix test, so "atdt555", once in upper case, passes this branch
    // and dials in the next.
    if (upper.rfind("ATH", 0) == 0) {
        {
            std::lock_guard lock(mutex_);
            ++hangups_;
        }
        Reply("OK");
    } else if (upper.find('D') != std::string::npos && upper.rfind("ATD", 0) == 0) {
        if (script_.dialReply.empty()) return;
        if (script_.dialReply.rfind("CONNECT", 0) == 0) {
            state_ = State::kCall;
            Send("\r\n" + script_.dialReply + "\r\n" + (script_.promptWithConnect ? "ID=" : ""));
        } else {
            Reply(script_.dialReply);
        }
    } else {
        // inits_ is not reset by a hangup or a call. With the list {"ERROR"} the first
        // initialisation gets "ERROR" and later ones "OK".
        const std::string reply = inits_ < script_.initReplies.size() ? script_.initReplies[inits_] : "OK";
        ++inits_;
        if (!reply.empty()) Reply(reply);
    }
}

// Takes one byte at a time, so the outcome does not depend on how reads split the stream; pending_
// holds the unfinished item between calls.
void ModemSimulator::Take(char c) {
    switch (state_) {
        case State::kCommand:
            if (c == CR) {
                Line(pending_);
                pending_.clear();
            } else if (c != '\n') {
                pending_ += c;
            }
            return;
        case State::kCall:
            if (!script_.garbage.empty()) {
                if (c == CR) Send(script_.garbage);
                return;
            }
            pending_.clear();
            if (c == CR) {
                if (script_.promptOnReturn) Send("ID=");
            } else if (c == ESC) {
                pending_ = c;
                state_ = State::kLogin;
            } else if (c == STX) {
                pending_ = c;
                state_ = State::kBlock;
            } else if (c == EOT) {
                state_ = State::kEnd;
            } else if (c == '+') {
                pending_ = c;
                state_ = State::kPlus;
            }
            return;
        case State::kLogin:
            if (c != CR) {
                pending_ += c;
                return;
            }
            {
                std::lock_guard lock(mutex_);
                logins_.push_back(pending_);
            }
            pending_.clear();
            state_ = State::kCall;
            Send(script_.loginReply);
            return;
        case State::kBlock: {
            pending_ += c;
            const size_t etx = pending_.find(ETX);
            // Complete with four bytes after the first ETX: three of checksum and the CR. For STX
            // 'A' ETX "123" CR, etx is 2 and the size must reach 7.
            if (etx == std::string::npos || pending_.size() < etx + 5) return;
            std::function<void(const std::string&)> callback;
            {
                std::lock_guard lock(mutex_);
                blocks_.push_back(pending_);
                callback = onBlock_;
            }
            // Runs without the lock, so it may call Blocks(), and before the reply, so a test can
            // act while the sender still waits.
            if (callback) callback(pending_);
            pending_.clear();
            state_ = State::kCall;
            Send(script_.blockReply);
            return;
        }
        // The byte after EOT is consumed whatever it is; one other than CR just resumes the call.
        case State::kEnd:
            state_ = State::kCall;
            if (c == CR && script_.disconnectOnEnd) {
                Send(std::string{ESC, EOT, CR});
                state_ = State::kCommand;
            }
            return;
        case State::kPlus:
            if (c == '+') {
                pending_ += c;
                return;
            }
            // The first byte that is not '+' ends the run and is consumed. "+++" CR leaves the
            // call, while "++" or "++++" stays in it.
            state_ = pending_ == "+++" ? State::kCommand : State::kCall;
            pending_.clear();
            return;
    }
}

}  // namespace qvtest
