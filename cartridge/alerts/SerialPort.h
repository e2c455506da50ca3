// The connection to the pager modem: one serial port opened and set up for
// the modem (19200 bits per second, 8 data bits, no parity, one stop bit,
// RTS/CTS flow control), a write, and a reply wait that collects what the
// modem or the paging service sends until one of several expected texts
// arrives. The pagers make one for each page on the pager queue's worker
// thread and drop it when the page ends; a port that failed to open is
// dropped and a new one made.
//
// Port names: "COM1" to "COM9" map to devices through [Modem] of the
// cartridge's INI file (platform/serial); an absolute path is used as it is.
//
// Trace: with [Modem] Trace=1 in the cartridge's INI file, every text written
// is appended to "out.txt" and every text read to "in.txt" in the cartridge's
// folder, each followed by a line feed. A file that would pass 1 MB is first
// renamed to "out.txt.1" ("in.txt.1"), replacing the older copy. A text that
// carries a secret (the paging password) is traced in the form its writer
// gives, with the secret masked.
//
// Reply waits read the cancel flags (TestCancelFlag set, ServiceRunning
// clear) at least once a second, and overrun their limit by a few
// milliseconds at most.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/Serial.h"

namespace qvm {

class SerialPort {
public:
    // Result codes of WaitForReply.
    static constexpr uint32_t kReplyMatched = 0;
    static constexpr uint32_t kReplyTimedOut = 1460;
    static constexpr uint32_t kReplyFull = 5000;
    static constexpr uint32_t kReplyCancelled = 5001;
    static constexpr uint32_t kReplyFullCancelled = 5002;

    // Opens and configures the port; IsOpen tells whether it worked.
    explicit SerialPort(const char* portName);
    // Discards what arrived and was not read, and closes the port; what was
    // written still goes out (a hang-up written last is not lost).
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The port is open and the last setting step worked.
    bool IsOpen() const { return port_.IsOpen() && LastError == 0; }
    // The device the name mapped to, and why the last step failed.
    const std::string& DevicePath() const { return device_; }
    const std::string& ErrorText() const { return errorText_; }

    // Each setting step clears LastError first and keeps the error of a
    // failed system call there; the result is whether it worked.
    bool SetBaudRate(uint32_t bitsPerSecond);
    // Parity code (0 none, 1 odd, 2 even, 3 mark, 4 space), data bits,
    // stop-bit code (0 one, 1 one and a half, 2 two).
    bool SetLineFormat(int32_t parity, int32_t dataBits, int32_t stopBits);
    // Flag 2: RTS/CTS; flag 16: XON/XOFF in both directions. Flag 1 (DSR/DTR
    // handshake) has no equivalent here and leaves DTR on. The limits are the
    // driver's business.
    bool SetFlowControl(uint32_t flags, uint32_t xonLimit, uint32_t xoffLimit, char xon, char xoff);
    // The driver sizes its own queues: kept, nothing to do.
    bool SetQueueSizes(uint32_t inputBytes, uint32_t outputBytes);
    // How long a read with the wait flag waits: interval 4294967295 with
    // multiplier 0 and a constant C waits up to C ms for the first byte (C 0:
    // not at all).
    bool SetReadTimeouts(uint32_t interval, uint32_t multiplier, uint32_t constant);
    // A write waits up to multiplier × length + constant ms for room.
    bool SetWriteTimeouts(uint32_t multiplier, uint32_t constant);

    // Reads up to count bytes; without the wait flag only what is queued.
    // The bytes read.
    uint32_t Read(char* buffer, int32_t count, bool wait);
    // Writes text; traced as traceText when one is given (a secret masked).
    uint32_t Write(const char* text, uint32_t length);
    uint32_t Write(std::string_view text, std::string_view traceText);

    // Collects what arrives into buffer (kept NUL-terminated: at most
    // size − 1 bytes) until one of expected occurs in it (anywhere; when
    // several do, the later one in the list is copied to *matched), the
    // limit passes, the buffer fills or a cancel flag is set. *matched is not
    // cleared here. The bytes received; *result one of the codes above.
    uint32_t WaitForReply(char* buffer, uint32_t size, const std::vector<std::string>& expected, uint32_t limitMs,
                          std::string* matched, uint32_t* result);

    uint32_t LastError = 0;
    uint32_t CommErrors = 0;

private:
    bool Step(bool ok);
    void Trace(const char* file, std::string_view text);

    qv::serial::Port port_;
    qv::serial::Clock& clock_;
    std::string device_;
    std::string errorText_;
    std::string traceFolder_;  // empty: no trace
    uint32_t readInterval_ = 0, readMultiplier_ = 0, readConstant_ = 0;
    uint32_t writeMultiplier_ = 0, writeConstant_ = 1000;
};

// The clock of every serial port (null: back to the system's). It must
// outlive the ports that use it.
void SetSerialClockForTesting(qv::serial::Clock* clock);
qv::serial::Clock& SerialClock();

// Whether a page or a reply wait must stop: TestCancelFlag set or the
// service stopped.
bool SerialWaitCancelled();

}  // namespace qvm
