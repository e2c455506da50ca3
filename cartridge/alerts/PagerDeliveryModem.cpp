// The two pages by modem: alphanumeric (the paging protocol: a login, one
// block, a confirmation) and numeric (touch tones after pauses).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/PagerDelivery.h"
#include "cartridge/alerts/SerialPort.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, CR = 0x0d, NAK = 0x15, ESC = 0x1b, RS = 0x1e;

const std::string kGoAhead = {ESC, '[', 'p'};
const std::string kAccept = {ACK, CR};
const std::string kNegative = {NAK, CR};
const std::string kAbandon = {RS, CR};
const std::string kDisconnect = {ESC, EOT, CR};
const std::string kEnd = {EOT, CR};

constexpr uint32_t kReplyBuffer = 2048;
constexpr uint32_t kNumericBuffer = 260;
constexpr int kOpenAttempts = 9;

using pager::Notices;

// One page's use of the modem: the port, the reply buffer and the steps the
// two pages share.
class ModemSession {
public:
    ModemSession(PagerAlert& alert, const Notices& notices, uint32_t bufferSize)
        : alert_(alert), notices_(notices), buffer_(bufferSize, '\0') {}

    SerialPort* port() { return port_.get(); }

    // Opens the port (9 attempts) and applies the pager's line settings.
    // False after the notices of a failure.
    bool Open(bool checkSettings) {
        notices_.Progress("Initializing " + alert_.PortName + ".");
        std::string why;
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            port_ = std::make_unique<SerialPort>(alert_.PortName.c_str());
            if (port_->IsOpen()) break;
            why = port_->ErrorText();
            port_.reset();
        }
        if (port_) {
            port_->SetBaudRate(static_cast<uint32_t>(alert_.BaudRate));
            port_->SetLineFormat(alert_.Parity, alert_.DataBits, alert_.StopBits);
            if (!checkSettings || port_->IsOpen()) return true;
            why = port_->ErrorText();
            port_.reset();
        }
        notices_.Error("Error initializing " + alert_.PortName);
        if (!why.empty()) notices_.Error(why);
        notices_.Progress("Page Aborted");
        return false;
    }

    // At most three tries of CRs, a pause, InitString and CR, "OK" within
    // 10 s. False after the notices of a failure (the port closed).
    bool InitialiseModem() {
        notices_.Progress("Initializing Modem...");
        for (int attempt = 1; attempt <= 3; ++attempt) {
            Write("\r\r\r\r\r\r\r");
            SerialClock().Sleep(100);
            Write(alert_.InitString + "\r");
            std::string matched;
            const bool ok = Wait({"OK"}, 10000, &matched);
            if (!ServiceRunning.load(std::memory_order_acquire)) break;
            if (ok) return true;
        }
        notices_.Error("Error Initializing modem");
        notices_.Progress("Page Aborted");
        port_.reset();
        return false;
    }

    // A cancellation checkpoint: true (after the notices, the port closed
    // without hanging up) when the page is cancelled.
    bool Cancelled(const char* cancelled = "Page canceled by User", const char* aborted = "Page Aborted") {
        if (!pager::Cancelled(alert_)) return false;
        notices_.Progress(cancelled);
        notices_.Progress(aborted);
        port_.reset();
        return true;
    }

    // Hangs up and closes.
    void End() {
        if (port_) pager::HangUp(*port_);
        port_.reset();
    }

    void Write(const std::string& text) { port_->Write(text, text); }
    void Write(const std::string& text, const std::string& traced) { port_->Write(text, traced); }

    // A reply wait: true when an expected text came (in *matched).
    bool Wait(const std::vector<std::string>& expected, uint32_t limitMs, std::string* matched) {
        uint32_t result = 0;
        matched->clear();
        received_ = port_->WaitForReply(buffer_.data(), static_cast<uint32_t>(buffer_.size()), expected, limitMs,
                                        matched, &result);
        return result == SerialPort::kReplyMatched;
    }
    // What the last wait received.
    std::string Received() const { return std::string(buffer_.data(), received_); }

private:
    PagerAlert& alert_;
    const Notices& notices_;
    std::unique_ptr<SerialPort> port_;
    std::vector<char> buffer_;
    uint32_t received_ = 0;
};

bool Is(const std::string& matched, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        if (matched == t) return true;
    return false;
}

// How many leading characters of the go-ahead the text ends with, walking
// its last three characters.
size_t GoAheadPrefix(const std::string& text) {
    size_t count = 0;
    const size_t from = text.size() > 3 ? text.size() - 3 : 0;
    for (size_t i = from; i < text.size(); ++i) {
        if (count < kGoAhead.size() && text[i] == kGoAhead[count])
            ++count;
        else
            count = text[i] == kGoAhead[0] ? 1 : 0;
    }
    return count;
}

}  // namespace

bool PagerAlert::SendAlphaPage() {
    const Notices notices(*this, false);
    ModemSession modem(*this, notices, kReplyBuffer);
    if (!modem.Open(false)) return false;
    if (modem.Cancelled()) return true;
    if (!modem.InitialiseModem()) return false;
    modem.Write("\r\r\r\r\r\r\r\r\r\r\r");
    SerialClock().Sleep(100);
    if (modem.Cancelled()) return true;

    notices.Progress("Dialing Service Provider.");
    std::string id = PagerID;
    DialableDigits(id);
    // Without an identifier no block can name the pager.
    if (Number.empty() || DialString.empty() || id.empty()) {
        notices.Progress("Invalid Profile Configuration. Page Aborted.");
        modem.End();
        return true;
    }
    // A PreDial that is set, even an empty one, is followed by a comma.
    modem.Write(HasPreDial() ? DialString + PreDial + "," + Number + "\r" : DialString + Number + "\r");
    std::string matched;
    const bool answered =
        modem.Wait({"NO CARRIER", "NO DIALTONE", "NO DIAL TONE", "BUSY", "CONNECT"},
                   static_cast<uint32_t>(std::max(DialDelay, 0)) * 1000u, &matched);
    if (!answered || Is(matched, {"NO CARRIER", "NO DIALTONE", "NO DIAL TONE", "BUSY"})) {
        notices.Error("Error Connecting to Service: " + matched);
        notices.Progress("Page Aborted");
        modem.End();
        return false;
    }
    if (modem.Cancelled()) return true;
    notices.Progress("Logging In...");

    if (modem.Received().find("ID=") == std::string::npos) {
        bool prompted = false;
        for (int attempt = 0; attempt < 7 && !prompted; ++attempt) {
            if (modem.Cancelled()) return true;
            prompted = modem.Wait({"ID="}, 2000, &matched);
            if (!prompted) modem.Write("\r");
        }
        if (!prompted) {
            notices.Error("Error Getting Login Prompt");
            notices.Progress("Page Aborted");
            modem.End();
            return false;
        }
    }

    if (modem.Cancelled()) return true;
    // The password goes to the service only: the trace shows it masked.
    if (!AlphaPassword.empty())
        modem.Write(std::string(1, ESC) + "PG1" + AlphaPassword + "\r", std::string(1, ESC) + "PG1****\r");
    else
        modem.Write(std::string(1, ESC) + "PG1\r");
    const bool loginAnswered = modem.Wait({kAccept, kNegative, kDisconnect}, 5000, &matched);
    if (!loginAnswered || matched == kNegative || matched == kDisconnect) {
        notices.Error("Login Refused");
        notices.Progress("Page Aborted");
        modem.End();
        return false;
    }
    if (modem.Cancelled("Page canceled by User!", "Page Aborted!")) return true;

    notices.Progress("Preparing to send page.");
    const std::string loginReply = modem.Received();
    if (loginReply.find(kGoAhead) == std::string::npos) {
        const std::string rest = kGoAhead.substr(GoAheadPrefix(loginReply));
        const bool came = modem.Wait({kGoAhead, rest}, 5000, &matched);
        if (!came || !(matched == kGoAhead || modem.Received().rfind(rest, 0) == 0)) {
            notices.Error("Error getting Start Signal!");
            notices.Progress("Page Aborted!");
            modem.End();
            return false;
        }
    }

    if (modem.Cancelled()) return true;
    notices.Progress("Sending page...");
    DialableDigits(PagerID);
    StripLineBreaks(Message);
    std::string block(1, STX);
    block += PagerID + "\r";
    block += Message.empty() ? std::string("This message intentionally left blank.") : Message;
    const int32_t room = MaxLength - 5;
    if (room >= 0 && block.size() > static_cast<size_t>(room)) block.resize(static_cast<size_t>(room));
    block += "\r";
    block += ETX;
    char checksum[4];
    TapChecksum(block.data(), block.size(), checksum);
    block += checksum;
    block += "\r";
    modem.Write(block);

    notices.Progress(TestMode ? "Waiting for Confimation.." : "Waiting for Confimation...");
    const bool blockAnswered = modem.Wait({kAccept, kNegative, kAbandon}, 5000, &matched);
    if (!blockAnswered || matched == kNegative || matched == kAbandon) {
        notices.Error("Page Refused by Server");
        notices.Progress("Page Aborted");
        modem.End();
        return false;
    }
    modem.Write(kEnd);
    if (!modem.Wait({kDisconnect}, 5000, &matched)) {
        modem.End();
        return false;
    }
    notices.Progress("Page successfully sent");
    modem.End();
    return true;
}

bool PagerAlert::SendNumericPage() {
    const Notices notices(*this, false);
    ModemSession modem(*this, notices, kNumericBuffer);
    if (!modem.Open(true)) return false;
    if (modem.Cancelled()) return true;
    if (!modem.InitialiseModem()) return false;
    if (modem.Cancelled()) return true;

    notices.Progress("Dialing modem...");
    if (Number.empty() || DialString.empty()) {
        notices.Progress("Invalid Profile Configuration. Page Aborted.");
        modem.End();
        return true;
    }
    std::string command = DialString + DialableDigits(PreDial) + "," + DialableDigits(Number) + "," +
                          DialableDigits(PostDial);
    int seconds = ConnectDelay;
    command.append(static_cast<size_t>(std::max(ConnectDelay / 2, 0)), ',');
    if (!PIN.empty()) {
        command += DialableDigits(PIN);
        command.append(static_cast<size_t>(std::max(PINDelay / 2, 0)), ',');
        seconds += PINDelay;
    }
    command += Message.empty() ? std::string("0000000") : DialableDigits(Message);
    // The command with its CR fits the modem's 260-byte buffer.
    if (command.size() > kNumericBuffer - 2) command.resize(kNumericBuffer - 2);
    command += "\r";
    seconds += static_cast<int>(command.size() / 2);
    modem.Write(command);

    std::string matched;
    // Listed so that any failure reply wins over an "OK" in the same text.
    const bool answered = modem.Wait({"OK", "NO CARRIER", "ERROR", "NO ANSWER", "BUSY", "NO DIALTONE", "NO DIAL TONE"},
                                     static_cast<uint32_t>(std::max(seconds, 0)) * 1000u + 5000u, &matched);
    if (modem.Cancelled()) return true;
    // "OK", and "NO CARRIER" (the modem's end of a call that keyed its
    // tones), mean sent; any other reply, or none, is a failure.
    if (!answered || !Is(matched, {"OK", "NO CARRIER"})) {
        notices.Error("Error Connecting to Service: " + (answered ? matched : std::string("no reply")));
        notices.Progress("Page Aborted");
        modem.End();
        return false;
    }
    notices.Progress("Hanging Up...");
    modem.End();
    notices.Progress("Numeric page successfully sent");
    return true;
}

}  // namespace qvm
