/*
 * Drives a serial port through termios on a non-blocking descriptor. DevicePath turns a port name
 * into a device path, Port::Open takes the device exclusively and makes it raw, and the setters
 * each read the current settings, change their own part and pass the result to Apply, so they can
 * be called in any order once the port is open. Reading takes what is there, while writing waits
 * for room until a deadline measured by the Clock it is given. Port::Fail turns errno into the
 * error and message the port keeps.
 */
#include "platform/serial/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ini/Ini.h"
#include "platform/trace/Trace.h"

namespace qv::serial {
namespace {

class MonotonicClock final : public Clock {
public:
    // The steady clock is not moved by changes to the time of day, so a deadline computed from it
    // holds.
    uint64_t NowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    // A negative time becomes 0, since poll would take it as no limit. The answer is also true for
    // an error or hang-up, which poll reports unasked; the next read or write then shows which it
    // was.
    bool Wait(int fd, short events, int ms) override {
        pollfd p{fd, events, 0};
        int n;
        do {
            n = ::poll(&p, 1, ms < 0 ? 0 : ms);
        } while (n < 0 && errno == EINTR);
        return n > 0;
    }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

struct SpeedCode {
    uint32_t bps;
    speed_t code;
};
// termios takes these codes rather than plain numbers, so a speed without an entry here cannot be
// set.
constexpr SpeedCode kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

Clock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

// A path starting with '/' is returned as it is. "com3" is looked up as COM3 in the INI file's
// [Modem] section and, without an entry, becomes "/dev/ttyS2", since COM ports count from 1 and
// ttyS from 0. Other names, "COM10" among them, give an empty string, which Open reports as no
// device.
std::string DevicePath(const std::string& portName, const std::string& iniFile) {
    if (!portName.empty() && portName[0] == '/') return portName;
    // The length is tested first, so the four indexes are valid. OR with 0x20 turns an ASCII
    // capital into its small letter.
    if (portName.size() != 4 || (portName[0] | 0x20) != 'c' || (portName[1] | 0x20) != 'o' ||
        (portName[2] | 0x20) != 'm' || portName[3] < '1' || portName[3] > '9')
        return "";
    const std::string key = "COM" + portName.substr(3);
    if (!iniFile.empty()) {
        std::optional<std::string> mapped = qv::ini::Read(iniFile, "Modem", key);
        if (mapped && !mapped->empty()) return *mapped;
    }
    return "/dev/ttyS" + std::to_string(portName[3] - '1');
}

bool Port::Fail(const char* what) {
    // errno is taken before the string work below can change it. EIO stands in for 0, so a failure
    // never leaves the error at 0.
    error_ = errno ? errno : EIO;
    message_ = path_ + ": " + what + ": " + std::strerror(error_);
    return false;
}

bool Port::Open(const std::string& path) {
    Close();
    path_ = path;
    error_ = 0;
    message_.clear();
    if (path.empty()) {
        errno = ENOENT;
        return Fail("no device");
    }
    // O_NOCTTY keeps the port from becoming the process's controlling terminal. O_NONBLOCK keeps
    // the open from waiting for a carrier and later reads and writes from blocking.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail("cannot open");
    // Holds the first step that failed; the later ones are then skipped, and one place below
    // closes the descriptor.
    const char* step = nullptr;
    // The lock keeps out programs that also use flock, and TIOCEXCL makes further ordinary opens
    // of the terminal fail. LOCK_NB answers at once instead of waiting for the other holder.
    if (!::isatty(fd_)) {
        errno = ENOTTY;
        step = "not a serial port";
    } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
        step = "in use by another program";
    } else if (::ioctl(fd_, TIOCEXCL) != 0) {
        step = "cannot take it exclusively";
    }
    termios t{};
    if (!step && ::tcgetattr(fd_, &t) != 0) step = "cannot read its settings";
    if (step) {
        // Comes before the close, which could overwrite errno.
        Fail(step);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem status lines, so a missing carrier does not matter; CREAD turns the
    // receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // With both values 0, a read returns at once with whatever has arrived, even if that is
    // nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (!Apply(t, "cannot make it raw")) {
        const int saved = error_;
        Close();
        error_ = saved;
        return false;
    }
    return true;
}

void Port::Close() {
    // Makes a second Close harmless, and lets Open call it on a port that was never opened.
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool Port::Apply(const termios& t, const char* what) {
    // TCSANOW applies the change without waiting for queued output to be sent.
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(what);
    return true;
}

bool Port::SetSpeed(uint32_t bitsPerSecond) {
    error_ = 0;
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return Fail("cannot read its settings");
    for (const SpeedCode& s : kSpeeds) {
        if (s.bps != bitsPerSecond) continue;
        if (::cfsetispeed(&t, s.code) != 0 || ::cfsetospeed(&t, s.code) != 0) return Fail("cannot set the speed");
        return Apply(t, "cannot set the speed");
    }
    errno = EINVAL;
    return Fail("no such speed");
}

bool Port::SetLineFormat(int parity, int dataBits, int stopBits) {
    error_ = 0;
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return Fail("cannot read its settings");
    tcflag_t size;
    switch (dataBits) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: errno = EINVAL; return Fail("no such character size");
    }
    // The old size, parity and stop bits are cleared first, or they would mix with the new: going
    // from 8 bits, odd parity to 7 bits, even must drop PARODD.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)) | size;
    switch (parity) {
        case kParityNone: break;
        case kParityOdd: t.c_cflag |= PARENB | PARODD; break;
        case kParityEven: t.c_cflag |= PARENB; break;
        // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
        case kParityMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case kParitySpace: t.c_cflag |= PARENB | CMSPAR; break;
        default: errno = EINVAL; return Fail("no such parity");
    }
    if (parity == kParityNone) {
        t.c_iflag &= ~INPCK;
    } else {
        t.c_iflag |= INPCK;
        // ISTRIP would cut the eighth bit off each received byte, which spoils 8-bit data sent
        // with parity.
        t.c_iflag &= ~ISTRIP;
    }
    switch (stopBits) {
        case kStopOne: break;
        case kStopOneAndHalf:
            qvTrace("serial: %s: one and a half stop bits are sent as two", path_.c_str());
            t.c_cflag |= CSTOPB;
            break;
        case kStopTwo: t.c_cflag |= CSTOPB; break;
        default: errno = EINVAL; return Fail("no such stop-bit setting");
    }
    return Apply(t, "cannot set the line format");
}

bool Port::SetFlowControl(bool rtsCts, bool xonXoff, uint8_t xon, uint8_t xoff) {
    error_ = 0;
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return Fail("cannot read its settings");
    if (rtsCts)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~CRTSCTS;
    if (xonXoff)
        t.c_iflag |= IXON | IXOFF;
    else
        t.c_iflag &= ~(IXON | IXOFF);
    // With IXANY set any received character would restart stopped output; cleared, only the xon
    // character does.
    t.c_iflag &= ~IXANY;
    t.c_cc[VSTART] = xon;
    t.c_cc[VSTOP] = xoff;
    if (!Apply(t, "cannot set the flow control")) return false;
    // DTR, and RTS when the hardware does not drive it, simply on. A
    // pseudo-terminal has no modem lines: that is not an error.
    int lines = rtsCts ? TIOCM_DTR : (TIOCM_DTR | TIOCM_RTS);
    ::ioctl(fd_, TIOCMBIS, &lines);
    return true;
}

bool Port::Discard() {
    // Drops both what was received but not read and what was written but not sent.
    error_ = 0;
    if (fd_ < 0 || ::tcflush(fd_, TCIOFLUSH) != 0) return Fail("cannot discard");
    return true;
}

bool Port::DiscardInput() {
    error_ = 0;
    if (fd_ < 0 || ::tcflush(fd_, TCIFLUSH) != 0) return Fail("cannot discard");
    return true;
}

// 0 means that nothing is waiting; -1 means that the count failed.
int Port::Queued() {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) {
        Fail("cannot count the waiting bytes");
        return -1;
    }
    return n;
}

// An empty queue gives 0 and is no error. -1 stands for a closed port or a failed read, and only
// the latter records a reason.
ssize_t Port::ReadNow(char* buffer, size_t size) {
    if (fd_ < 0) return -1;
    if (size == 0) return 0;
    ssize_t n;
    do {
        n = ::read(fd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN) return 0;
        Fail("cannot read");
        return -1;
    }
    return n;
}

// Answers how many bytes the device accepted, which is less than size after an error or timeout.
// The deadline covers the whole text, not each piece, and a timeout of 0 or less still writes what
// fits at once.
size_t Port::Write(const char* data, size_t size, int timeoutMs, Clock& clock) {
    if (fd_ < 0) return 0;
    size_t done = 0;
    const uint64_t deadline = clock.NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            Fail("cannot write");
            break;
        }
        const uint64_t now = clock.NowMs();
        // Testing this before the wait keeps deadline - now above zero; being unsigned, it would
        // otherwise wrap to a huge value.
        if (now >= deadline) {
            errno = ETIMEDOUT;
            Fail("cannot write");
            break;
        }
        // The answer is not needed: the next write finds room, an error or a full queue, and the
        // deadline ends the loop.
        clock.Wait(fd_, POLLOUT, static_cast<int>(deadline - now));
    }
    return done;
}

}  // namespace qv::serial
