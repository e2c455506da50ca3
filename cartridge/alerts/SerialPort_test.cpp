/*
 * The tests run SerialPort against a pseudo-terminal: the port opens the terminal end by its path,
 * and the test plays the modem by writing to the master end. Time comes from the fixture's
 * stepping clock, so waits of many seconds can be checked to the millisecond. Wait wraps
 * WaitForReply and gathers the text, the match, the result code and the time taken. SetUp has to
 * run before a port is made, because the constructor picks up the clock.
 */
#include "cartridge/alerts/SerialPort.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "tests/support/ModemSimulator.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

// A port on the terminal end of a pseudo-terminal; the test writes the
// modem's side on the master end. Time is a stepping clock.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
        SetSerialClockForTesting(&clock_);
        // With this flag clear, each reply wait would end as cancelled after one pass.
        ServiceRunning = true;
        TestCancelFlag = false;
    }
    void TearDown() override {
        // The clock is a member of the fixture and goes away with it, so the global pointer must
        // not keep it.
        SetSerialClockForTesting(nullptr);
        ServiceRunning = false;
        TestCancelFlag = false;
        ::close(master_);
        ::close(slave_);
    }
    void Modem(const std::string& text) {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    struct Reply {
        std::string text;
        std::string matched;
        // 99 is not a result code, so a code that was never set shows up in a comparison.
        uint32_t code = 99;
        uint64_t tookMs = 0;
    };
    Reply Wait(SerialPort& port, const std::vector<std::string>& expected, uint32_t limitMs, uint32_t size = 2048) {
        Reply r;
        std::vector<char> buffer(size);
        const uint64_t start = clock_.NowMs();
        const uint32_t n = port.WaitForReply(buffer.data(), size, expected, limitMs, &r.matched, &r.code);
        r.tookMs = clock_.NowMs() - start;
        r.text.assign(buffer.data(), n);
        // At most size - 1 bytes are received, so the index stays inside the buffer.
        EXPECT_EQ(buffer[n], '\0');
        return r;
    }

    qvtest::SteppingClock clock_;
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// CONNECT stands last so that it wins when a failure text is in the buffer as well.
const std::vector<std::string> kDialReplies = {"NO CARRIER", "NO DIALTONE", "NO DIAL TONE", "BUSY", "CONNECT"};

TEST_F(SerialPortTest, ExpectedTextsMatchAnywhereAndTheLaterOneInTheListWins) {
    // "BROKEN" matches because the letters OK occur inside it. In the last two cases both texts
    // are in the buffer and the list order decides, which happens to be the order of arrival too.
    struct Case {
        const char* reply;
        std::vector<std::string> expected;
        const char* matched;
    } cases[] = {
        {"\r\nBROKEN\r\n", {"OK"}, "OK"},
        {"\r\nCONNECT 9600/ARQ\r\n", kDialReplies, "CONNECT"},
        {"\r\nNO CARRIER\r\nCONNECT\r\n", kDialReplies, "CONNECT"},
        {"\r\nCONNECT\r\nBUSY\r\n", {"CONNECT", "BUSY"}, "BUSY"},
    };
    SerialPort port(path_.c_str());
    ASSERT_TRUE(port.IsOpen()) << port.ErrorText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Modem(c.reply);
        Reply r = Wait(port, c.expected, 10000);
        EXPECT_EQ(r.code, SerialPort::kReplyMatched);
        EXPECT_EQ(r.matched, c.matched);
        // Whatever is left of the reply goes before the next case.
        char sink[256];
        while (port.Read(sink, sizeof sink, false) > 0) {
        }
    }
}

TEST_F(SerialPortTest, SilenceEndsWithTheTimeLimitAndNoLater) {
    SerialPort port(path_.c_str());
    ASSERT_TRUE(port.IsOpen()) << port.ErrorText();
    Reply r = Wait(port, {"OK"}, 2500);
    EXPECT_EQ(r.code, SerialPort::kReplyTimedOut);
    EXPECT_EQ(r.matched, "");
    EXPECT_EQ(r.tookMs, 2500u);  // waits with the time left, not whole seconds
}

TEST_F(SerialPortTest, AFullBufferWithoutAMatchEndsAtOnce) {
    SerialPort port(path_.c_str());
    ASSERT_TRUE(port.IsOpen());
    // A buffer of 64 takes 63 characters and the terminating NUL, so the wait ends full with 37 of
    // the 100 unread.
    Modem(std::string(100, 'x'));
    Reply r = Wait(port, {"OK"}, 60000, 64);
    EXPECT_EQ(r.code, SerialPort::kReplyFull);
    EXPECT_EQ(r.text, std::string(63, 'x'));
    EXPECT_LT(r.tookMs, 1000u);
}

TEST_F(SerialPortTest, ACancelFlagEndsAWaitWithinASecond) {
    struct Case {
        const char* name;
        // The flags work in opposite directions: a cancel is TestCancelFlag true but
        // ServiceRunning false. Each case therefore carries the value that cancels, and its
        // opposite is stored at the end so that the next case starts uncancelled.
        std::atomic<bool>* flag;
        bool value;
    } cases[] = {{"test cancelled", &TestCancelFlag, true}, {"service stopped", &ServiceRunning, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialPort port(path_.c_str());
        ASSERT_TRUE(port.IsOpen());
        // Quiet waits end at 1000, 2000, 3000 and 4000 ms at the latest, so a flag set at 3500 is
        // seen by 4000, inside the second allowed below.
        const uint64_t setAt = clock_.NowMs() + 3500;
        clock_.At(setAt, [&] { c.flag->store(c.value); });
        Reply r = Wait(port, {"OK"}, 60000);
        EXPECT_EQ(r.code, SerialPort::kReplyCancelled);
        EXPECT_GE(clock_.NowMs(), setAt);
        EXPECT_LE(clock_.NowMs(), setAt + 1000);
        c.flag->store(!c.value);
    }
}

TEST_F(SerialPortTest, APortThatCannotOpenSaysWhy) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "plain", "");
    // A plain file exists but is not a terminal, hence ENOTTY and not ENOENT.
    SerialPort notATerminal((dir / "plain").c_str());
    EXPECT_FALSE(notATerminal.IsOpen());
    EXPECT_EQ(notATerminal.LastError, static_cast<uint32_t>(ENOTTY));
    EXPECT_NE(notATerminal.ErrorText().find("not a serial port"), std::string::npos);

    // The first port must stay in scope while the second is made, since it is what keeps the
    // device busy.
    SerialPort first(path_.c_str());
    ASSERT_TRUE(first.IsOpen());
    SerialPort second(path_.c_str());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastError, static_cast<uint32_t>(EBUSY));

    // The name is neither COM1 to COM9 nor an absolute path, so it maps to no device.
    SerialPort badName("LPT1");
    EXPECT_FALSE(badName.IsOpen());
    // Nothing to write to, nothing to wait on.
    EXPECT_EQ(badName.Write("AT\r", 3), 0u);
    char buffer[8];
    std::string matched;
    uint32_t code = 99;
    EXPECT_EQ(badName.WaitForReply(buffer, sizeof buffer, {"OK"}, 1000, &matched, &code), 0u);
}

TEST_F(SerialPortTest, ALineSettingTheDeviceRefusesIsKeptAsTheError) {
    SerialPort port(path_.c_str());
    ASSERT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.SetBaudRate(12345));
    // The device itself is still open; IsOpen is false because LastError holds the refusal.
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError, static_cast<uint32_t>(EINVAL));
    // Even parity, 7 data bits and two stop bits. The success sets LastError back to 0, which
    // makes IsOpen true again.
    EXPECT_TRUE(port.SetLineFormat(2, 7, 2));  // each step starts afresh
    EXPECT_TRUE(port.IsOpen());
}

}  // namespace
