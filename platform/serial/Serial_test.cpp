/*
 * Checks the serial port code against pseudo-terminals, so no hardware is needed. A Pty supplies
 * the pair: the port opens the terminal end by its path, while the test holds both descriptors,
 * reads the resulting settings through the slave and plays the far side of the line through the
 * master. Name mapping is checked on a temporary INI file without opening a device. The remaining
 * tests cover refused and exclusive opens, line format, speed, flow control and raw traffic, with
 * the system clock bounding the waits on real descriptors.
 */
#include "platform/serial/Serial.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/TempDir.h"

namespace {

using namespace qv::serial;

// A pseudo-terminal pair: the port opens the terminal end by its path.
struct Pty {
    Pty() {
        // openpty writes the path of the terminal end here. When it fails, path stays empty, and
        // that is how a test can tell that there is no pair.
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// Each case gives a port name, an INI file and the device path expected from them. An empty path
// stands for a name that is refused: COM0 and COM10 lie just outside COM1 to COM9.
TEST(SerialDevicePath, PortNamesMapThroughTheModemSection) {
    qvtest::TempDir dir;
    const std::string ini = dir / "qvm_alrt.ini";
    qvtest::WriteFile(ini, "[Modem]\r\nCOM2=/dev/ttyUSB0\r\nCOM3=\r\n");
    struct Case {
        const char* name;
        std::string file;
        const char* path;
    } cases[] = {
        {"COM1", ini, "/dev/ttyS0"},        // no key: the n-1 device
        {"com2", ini, "/dev/ttyUSB0"},      // any case, mapped
        {"COM3", ini, "/dev/ttyS2"},        // an empty key is no mapping
        {"COM9", "", "/dev/ttyS8"},         // no file at all
        {"/dev/pts/7", ini, "/dev/pts/7"},  // an absolute path as it is
        {"COM0", ini, ""},
        {"COM10", ini, ""},
        {"LPT1", ini, ""},
        {"", ini, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DevicePath(c.name, c.file), c.path);
    }
}

// A regular file opens but has no terminal settings, so it must fail with ENOTTY and leave the
// port closed. The same Port then tries a missing path, which shows that error() follows the
// latest failure.
TEST(SerialPort, AFileThatIsNotATerminalIsRefused) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "plain", "x");
    Port port;
    EXPECT_FALSE(port.Open(dir / "plain"));
    EXPECT_EQ(port.error(), ENOTTY);
    EXPECT_NE(port.message().find("not a serial port"), std::string::npos) << port.message();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Open(dir / "missing"));
    EXPECT_EQ(port.error(), ENOENT);
}

TEST(SerialPort, ASecondOpenerIsKeptOutUntilTheFirstCloses) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    // Declared after the pair, so both ports are destroyed, and thereby closed, before the pty
    // descriptors go.
    Port first, second;
    ASSERT_TRUE(first.Open(pty.path)) << first.message();
    // Both openers live in one process. The refusal still works because an flock belongs to the
    // open file, not to the process, and this holds for root too, whom TIOCEXCL does not stop.
    EXPECT_FALSE(second.Open(pty.path));
    EXPECT_EQ(second.error(), EBUSY);
    EXPECT_NE(second.message().find("in use"), std::string::npos) << second.message();
    first.Close();
    EXPECT_TRUE(second.Open(pty.path)) << second.message();
}

// One port runs through all the cases without being reopened, so each call must also clear what
// the one before it set: mark parity sets PARODD and CMSPAR, and space parity right after it must
// drop PARODD again.
TEST(SerialPort, LineFormatsReachTheTerminal) {
    Pty pty;
    Port port;
    ASSERT_TRUE(port.Open(pty.path)) << port.message();
    struct Case {
        int parity, dataBits, stopBits;
        tcflag_t cflags;  // of PARENB PARODD CMSPAR CSTOPB CSIZE
        bool inpck;
    } cases[] = {
        {kParityNone, 8, kStopOne, CS8, false},
        {kParityOdd, 7, kStopOne, CS7 | PARENB | PARODD, true},
        {kParityEven, 7, kStopTwo, CS7 | PARENB | CSTOPB, true},
        {kParityMark, 8, kStopOne, CS8 | PARENB | PARODD | CMSPAR, true},
        {kParitySpace, 8, kStopOne, CS8 | PARENB | CMSPAR, true},
        {kParityNone, 8, kStopOneAndHalf, CS8 | CSTOPB, false},  // taken as two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parity << " " << c.dataBits << " " << c.stopBits);
        ASSERT_TRUE(port.SetLineFormat(c.parity, c.dataBits, c.stopBits)) << port.message();
        termios t{};
        // Terminal settings belong to the device, not to a descriptor, so the slave end shows what
        // the port set through its own descriptor.
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        // A pseudo-terminal keeps no character size and no parity enable bit
        // of its own: the other bits show what the port asked for.
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), c.cflags & (PARODD | CMSPAR | CSTOPB));
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck);
    }
    // Each refused call has one value just past its range: parity 5 after kParitySpace (4), 9 data
    // bits after 8, stop code 3 after kStopTwo (2).
    EXPECT_FALSE(port.SetLineFormat(5, 8, kStopOne));
    EXPECT_EQ(port.error(), EINVAL);
    EXPECT_FALSE(port.SetLineFormat(kParityNone, 9, kStopOne));
    EXPECT_FALSE(port.SetLineFormat(kParityNone, 8, 3));
}

TEST(SerialPort, SpeedsAndFlowControlReachTheTerminal) {
    Pty pty;
    Port port;
    ASSERT_TRUE(port.Open(pty.path)) << port.message();
    ASSERT_TRUE(port.SetSpeed(19200)) << port.message();
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    // termios speeds are codes, so the result is compared with B19200 and not with the number
    // 19200.
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    // 12345 is not one of the standard rates, so it is refused and not rounded to a near one.
    EXPECT_FALSE(port.SetSpeed(12345));
    EXPECT_EQ(port.error(), EINVAL);

    ASSERT_TRUE(port.SetFlowControl(true, true, 17, 19)) << port.message();
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_TRUE(t.c_iflag & IXOFF);
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);
    // Turned off after having been on, so this proves that the flags are cleared; a fresh port
    // could have passed without any clearing.
    ASSERT_TRUE(port.SetFlowControl(false, false, 17, 19));
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
}

TEST(SerialPort, BytesTravelRawBothWaysAndDiscardDropsThem) {
    Pty pty;
    Port port;
    ASSERT_TRUE(port.Open(pty.path)) << port.message();
    // Control characters of the paging protocol pass untranslated.
    const std::string out = "AT\r\x02" "12\r\x03\x1b[p\r";
    // The literal is split after \x02 because a hex escape takes every hex digit that follows and
    // would swallow the 12. A terminal that still translated its output could change the carriage
    // returns.
    EXPECT_EQ(port.Write(out.data(), out.size(), 1000, SystemClock()), out.size());
    std::string got;
    char buffer[64];
    // One read may return only part of the 12 bytes, so the loop collects until all have come. The
    // poll limit makes lost bytes fail the test after two seconds instead of blocking it.
    while (got.size() < out.size()) {
        pollfd p{pty.master, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0);
        ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, out);

    const std::string in = "\r\nOK\r\n";
    ASSERT_EQ(::write(pty.master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    // Queued and ReadNow do not wait, so the test first waits until the input has reached the
    // port's end.
    ASSERT_TRUE(SystemClock().Wait(port.fd(), POLLIN, 2000));
    EXPECT_EQ(port.Queued(), static_cast<int>(in.size()));
    EXPECT_EQ(port.ReadNow(buffer, sizeof buffer), static_cast<ssize_t>(in.size()));
    EXPECT_EQ(std::string(buffer, in.size()), in);
    EXPECT_EQ(port.ReadNow(buffer, sizeof buffer), 0);  // nothing waits: no block

    ASSERT_EQ(::write(pty.master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    ASSERT_TRUE(SystemClock().Wait(port.fd(), POLLIN, 2000));
    // The bytes are known to have arrived before they are discarded; otherwise an empty queue
    // would prove nothing.
    EXPECT_TRUE(port.Discard());
    EXPECT_EQ(port.Queued(), 0);
}

}  // namespace
