/*
 * This code opens the modem's port, sets it up, and moves bytes with a time limit on each wait.
 * The constructor maps the name to a device through the cartridge's INI file and then runs the
 * setting steps, which report through Step into LastError. WaitForReply is built on Read: it waits
 * for one byte, takes the rest that is queued, and searches everything received so far. The port
 * keeps the clock that was current when it was constructed, so a test clock must be set before the
 * port is made.
 */
#include "cartridge/alerts/SerialPort.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ini/Ini.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

// Null stands for the system's clock. The release store and acquire load let a thread that sees
// the pointer also see the clock object as it was set up before.
std::atomic<qv::serial::Clock*> g_clock{nullptr};

constexpr uint32_t kNoIntervalLimit = 4294967295u;
constexpr off_t kTraceCap = 1024 * 1024;
// The longest a quiet line is waited on before the cancel flags are read.
constexpr uint64_t kFlagStepMs = 1000;

// Without a cartridge the path is empty, which also turns the trace off.
std::string CartridgeIni() {
    AlertCartridge* cartridge = TheCartridge();
    return cartridge ? cartridge->GetIniPath() : std::string();
}

// The cartridge's folder when [Modem] Trace=1 asks for a trace, else empty.
std::string TraceFolder(const std::string& ini) {
    if (ini.empty()) return "";
    std::optional<std::string> trace = qv::ini::Read(ini, "Modem", "Trace");
    if (!trace || *trace != "1") return "";
    // The slash is kept because Trace appends the bare file name: "/a/b.ini" gives "/a/". A path
    // without a folder gives "./".
    const size_t slash = ini.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : ini.substr(0, slash + 1);
}

}  // namespace

void SetSerialClockForTesting(qv::serial::Clock* clock) { g_clock.store(clock, std::memory_order_release); }

qv::serial::Clock& SerialClock() {
    qv::serial::Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : qv::serial::SystemClock();
}

bool SerialWaitCancelled() {
    // Either flag is enough, so with ServiceRunning clear a reply wait ends after its first pass.
    return TestCancelFlag.load(std::memory_order_acquire) || !ServiceRunning.load(std::memory_order_acquire);
}

SerialPort::SerialPort(const char* portName) : clock_(SerialClock()) {
    const std::string ini = CartridgeIni();
    device_ = qv::serial::DevicePath(portName ? portName : "", ini);
    traceFolder_ = TraceFolder(ini);
    if (device_.empty()) {
        LastError = ENOENT;
        errorText_ = std::string(portName ? portName : "") + ": not a serial port name (COM1 to COM9 or a device path)";
        return;
    }
    if (!port_.Open(device_)) {
        LastError = static_cast<uint32_t>(port_.error());
        errorText_ = port_.message();
        return;
    }
    SetBaudRate(19200);
    SetLineFormat(qv::serial::kParityNone, 8, qv::serial::kStopOne);
    // The flags 3 are 1 + 2: bit 2 turns RTS/CTS on, and bit 16 is clear, so XON/XOFF stays off
    // and the characters 17 and 19 are only handed along.
    SetFlowControl(3, 100, 100, 17, 19);
    SetQueueSizes(4096, 4096);
    // With a constant of 0 a read does not wait, even with the wait flag, until SetReadTimeouts
    // gives another constant, as WaitForReply does.
    SetReadTimeouts(kNoIntervalLimit, 0, 0);
    // 0 × length + 1000 gives each write one second, whatever its length.
    SetWriteTimeouts(0, 1000);
    port_.Discard();
}

SerialPort::~SerialPort() {
    // What was written is not discarded: the hang-up written just before
    // the port closes must reach the modem. Closing waits for it to go out.
    if (port_.IsOpen()) port_.DiscardInput();
}

bool SerialPort::Step(bool ok) {
    // EIO stands in when the port has no error number, so a failed step cannot leave LastError at
    // 0. A step that works does not clear errorText_, so the text means something only while
    // LastError is set.
    LastError = ok ? 0 : static_cast<uint32_t>(port_.error() ? port_.error() : EIO);
    if (!ok) errorText_ = port_.message();
    return ok;
}

bool SerialPort::SetBaudRate(uint32_t bitsPerSecond) { return Step(port_.SetSpeed(bitsPerSecond)); }

bool SerialPort::SetLineFormat(int32_t parity, int32_t dataBits, int32_t stopBits) {
    return Step(port_.SetLineFormat(parity, dataBits, stopBits));
}

bool SerialPort::SetFlowControl(uint32_t flags, uint32_t, uint32_t, char xon, char xoff) {
    return Step(port_.SetFlowControl((flags & 2) != 0, (flags & 16) != 0, static_cast<uint8_t>(xon),
                                     static_cast<uint8_t>(xoff)));
}

bool SerialPort::SetQueueSizes(uint32_t, uint32_t) { return Step(port_.IsOpen()); }

bool SerialPort::SetReadTimeouts(uint32_t interval, uint32_t multiplier, uint32_t constant) {
    readInterval_ = interval;
    readMultiplier_ = multiplier;
    readConstant_ = constant;
    return Step(port_.IsOpen());
}

bool SerialPort::SetWriteTimeouts(uint32_t multiplier, uint32_t constant) {
    writeMultiplier_ = multiplier;
    writeConstant_ = constant;
    return Step(port_.IsOpen());
}

void SerialPort::Trace(const char* file, std::string_view text) {
    if (traceFolder_.empty()) return;
    const std::string path = traceFolder_ + file;
    struct stat st {};
    // The 1 counts the line feed. With 1048570 bytes in the file, a text of 5 still fits exactly
    // (1048576), while one of 6 renames the file first.
    if (::stat(path.c_str(), &st) == 0 && st.st_size + static_cast<off_t>(text.size()) + 1 > kTraceCap)
        std::rename(path.c_str(), (path + ".1").c_str());
    // A new trace file is to be readable by its owner only. The mask belongs to the whole process,
    // so it is put back right after the open, before the failure return.
    const mode_t old = ::umask(077);
    FILE* f = std::fopen(path.c_str(), "ab");
    ::umask(old);
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

uint32_t SerialPort::Read(char* buffer, int32_t count, bool wait) {
    if (!port_.IsOpen()) return 0;
    CommErrors = 0;
    int queued = port_.Queued();
    // A failed query counts as an empty queue; a read without the wait flag then returns 0.
    if (queued < 0) queued = 0;
    if (!wait) count = std::min(count, queued);
    if (count <= 0) return 0;
    if (wait && queued == 0 && readConstant_ > 0) {
        // Up to the constant for the first byte; the rest as it comes.
        clock_.Wait(port_.fd(), POLLIN, static_cast<int>(std::min<uint32_t>(readConstant_, 0x7fffffff)));
    }
    ssize_t n = port_.ReadNow(buffer, static_cast<size_t>(count));
    if (n < 0) {
        LastError = static_cast<uint32_t>(port_.error());
        return 0;
    }
    // Each read becomes a line of its own, so a reply taken in several pieces is spread over
    // several lines of the trace.
    if (n > 0) Trace("in.txt", std::string_view(buffer, static_cast<size_t>(n)));
    return static_cast<uint32_t>(n);
}

uint32_t SerialPort::Write(const char* text, uint32_t length) {
    return Write(std::string_view(text, length), std::string_view(text, length));
}

uint32_t SerialPort::Write(std::string_view text, std::string_view traceText) {
    if (!port_.IsOpen()) return 0;
    // The trace comes before the write, so it also shows texts that did not go out completely.
    Trace("out.txt", traceText);
    // The product is formed in 64 bits so that it cannot wrap, then cut to the largest int for the
    // call.
    const uint64_t limit = static_cast<uint64_t>(writeMultiplier_) * text.size() + writeConstant_;
    const size_t written = port_.Write(text.data(), text.size(), static_cast<int>(std::min<uint64_t>(limit, 0x7fffffff)),
                                       clock_);
    if (written < text.size()) LastError = static_cast<uint32_t>(port_.error());
    return static_cast<uint32_t>(written);
}

uint32_t SerialPort::WaitForReply(char* buffer, uint32_t size, const std::vector<std::string>& expected,
                                  uint32_t limitMs, std::string* matched, uint32_t* result) {
    *result = kReplyMatched;
    // Returning here also keeps size - 1 below from wrapping to 4294967295.
    if (size == 0) return 0;
    std::memset(buffer, 0, size);
    if (!port_.IsOpen()) return 0;
    const uint64_t deadline = clock_.NowMs() + limitMs;
    uint32_t received = 0;
    const uint32_t room = size - 1;
    bool found = false;
    for (;;) {
        const uint64_t now = clock_.NowMs();
        // The test of now against the deadline keeps the unsigned difference from wrapping. On a
        // silent line a limit of 2500 ms is waited out as 1000, 1000 and 500.
        if (received < room && port_.Queued() <= 0 && now < deadline) {
            // Waits for a character, a second at most, so that the cancel
            // flags are read while the line is quiet.
            SetReadTimeouts(kNoIntervalLimit, 0, static_cast<uint32_t>(std::min(deadline - now, kFlagStepMs)));
            received += Read(buffer + received, 1, true);
        }
        if (received < room && port_.Queued() > 0)
            received += Read(buffer + received, static_cast<int32_t>(room - received), false);
        // The search starts at the first byte on each pass, so an expected text split between two
        // reads is still found.
        const std::string_view text(buffer, received);
        // There is no break, which is what lets a later entry replace an earlier one. Empty
        // entries are skipped because they would match at once.
        for (const std::string& e : expected)
            if (!e.empty() && text.find(e) != std::string_view::npos) {
                *matched = e;
                found = true;
            }
        // The end conditions come after the search, so a text that arrives together with the
        // deadline or a cancel still counts as a match.
        if (found || received >= room || clock_.NowMs() >= deadline || SerialWaitCancelled()) break;
    }
    // Testing found as well keeps a text the caller left in *matched from passing for a match.
    if (found && !matched->empty()) return received;
    // The order decides between causes that hold together: the time limit comes before a full
    // buffer, and a full buffer before a cancel, which then has its own code.
    if (clock_.NowMs() >= deadline)
        *result = kReplyTimedOut;
    else if (received < room)
        *result = kReplyCancelled;
    else if (SerialWaitCancelled())
        *result = kReplyFullCancelled;
    else
        *result = kReplyFull;
    return received;
}

}  // namespace qvm
