// Serial ports on termios: the modem line of the pager alerts.
//
// A port is named as the system names it ("COM1" to "COM9") or by an
// absolute device path. A name is mapped through the [Modem] section of the
// cartridge's INI file ("COM1=/dev/ttyS0"; without a key, COMn is
// /dev/ttyS<n-1>); an absolute path (a USB modem, a pseudo-terminal) is used
// as it is.
//
// A port opens read-write without becoming the controlling terminal
// (O_NOCTTY), exclusively: TIOCEXCL keeps other openers out of the device
// and an flock on it keeps out every other process that locks it too (root
// passes TIOCEXCL; the lock still holds). It starts raw: no echo, no line
// editing, no character translation.
//
// Waits go through a Clock: poll with the time left, so a wait overruns its
// limit by a few milliseconds at most. Tests put a clock of their own in
// place that advances its time instead of sleeping.
//
// Errors: every call that fails returns false (or a short count), keeps the
// errno in error() and a sentence in message(); nothing throws.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::serial {

// The device path of portName: "COM1".."COM9" (any case) through [Modem] of
// iniFile (empty: no file), an absolute path as it is; empty for a name that
// is neither.
std::string DevicePath(const std::string& portName, const std::string& iniFile);

// Time and waits.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from any fixed start.
    virtual uint64_t NowMs() = 0;
    // Waits at most ms for events (POLLIN, POLLOUT) on fd: true when one is
    // there (or the descriptor reports an error or a hang-up).
    virtual bool Wait(int fd, short events, int ms) = 0;
    virtual void Sleep(int ms) = 0;
};
// The monotonic clock and poll.
Clock& SystemClock();

// Parity codes, as the pager settings store them.
enum ParityCode { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3, kParitySpace = 4 };
// Stop-bit codes: one, one and a half (taken as two), two.
enum StopBitsCode { kStopOne = 0, kStopOneAndHalf = 1, kStopTwo = 2 };

class Port {
public:
    Port() = default;
    ~Port() { Close(); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens the device at path (see above). False when it does not exist, is
    // not a terminal (ENOTTY) or is held by another opener (EBUSY).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& message() const { return message_; }

    // Line speed in bits per second (50 to 4000000, the standard rates).
    bool SetSpeed(uint32_t bitsPerSecond);
    // Parity code, 5 to 8 data bits, stop-bit code. Parity other than none
    // also checks the parity of what arrives.
    bool SetLineFormat(int parity, int dataBits, int stopBits);
    // RTS/CTS and XON/XOFF flow control with its two characters.
    bool SetFlowControl(bool rtsCts, bool xonXoff, uint8_t xon, uint8_t xoff);
    // Discards what waits in both directions.
    bool Discard();
    // Discards what has arrived and not been read; what was written still
    // goes out.
    bool DiscardInput();
    // Bytes waiting to be read; -1 on an error.
    int Queued();
    // Reads what is there without waiting: bytes read, 0 when none, -1 on an
    // error.
    ssize_t ReadNow(char* buffer, size_t size);
    // Writes all of data, waiting for room up to timeoutMs in all: the bytes
    // written.
    size_t Write(const char* data, size_t size, int timeoutMs, Clock& clock);

private:
    bool Fail(const char* what);
    bool Apply(const termios& t, const char* what);

    int fd_ = -1;
    int error_ = 0;
    std::string message_;
    std::string path_;
};

}  // namespace qv::serial
