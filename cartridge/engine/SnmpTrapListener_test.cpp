/*
 * Checks the trap monitor in two ways: DescribeTrap is called directly on traps built by hand, and
 * the listener is run as a real thread that receives datagrams over the loopback address. The
 * fixture writes seven profiles, attaches the cartridge and makes a record per profile; a poll
 * then starts the listener, a sender posts traps to its port, and an alert hook collects what was
 * raised, per record. The hook fills its map while the test thread reads it, so both go through
 * alertsLock_. Events arrive some time after a send returns, so the tests wait for a count before
 * they compare.
 */
#include "cartridge/engine/SnmpTrapListener.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/ini/Ini.h"
#include "tests/snmp/TrapSender.h"

namespace qvm {
namespace {

using qvmtest::CartridgeTest;
using qvmtest::StillClock;

// TZ is set to UTC because the description prints local time: 1700000000 must read 22:13:20
// whatever the zone of the machine.
TEST(DescribeTrap, TheLinesOfAnEnterpriseTrapWithItsBindings) {
    ASSERT_TRUE(qv::snmp::Bind());
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    qv::snmp::Trap trap;
    trap.enterprise = {1, 3, 6, 1, 4, 1, 8072};
    trap.agent = {10, 1, 2, 3};
    // Generic 6 marks the trap as enterprise-specific; only then does the Enterprise line show the
    // OID, compare the generic trap in the next test.
    trap.generic = 6;
    trap.specific = 12;
    trap.bindings = {qvtest::IntegerBinding(".1.3.6.1.4.1.8072.1", -5),
                     qvtest::StringBinding(".1.3.6.1.4.1.8072.2", "disk full"),
                     qvtest::AddressBinding(".1.3.6.1.4.1.8072.3", {192, 168, 1, 20})};
    // The text is compared whole, which fixes the order of the lines, the tabs and the line ends.
    // The time line ends with LF alone, the others with CR LF.
    EXPECT_EQ(DescribeTrap(trap, 1700000000),
              "Trap Time:\tTue Nov 14 22:13:20 2023\n"
              "From Host:\t10.1.2.3\r\n"
              "Enterprise:\t.1.3.6.1.4.1.8072\r\n"
              "Trap Type:\tEnterprise Specific\r\n"
              "Specific:\t12\r\n"
              "Values:\r\n"
              "Name = .1.3.6.1.4.1.8072.1\r\nValue = -5\r\n"
              "Name = .1.3.6.1.4.1.8072.2\r\nValue = disk full\r\n"
              "Name = .1.3.6.1.4.1.8072.3\r\nValue = 192.168.1.20\r\n");
}

TEST(DescribeTrap, AGenericTrapHasNoEnterpriseAndEachTypeItsLine) {
    ASSERT_TRUE(qv::snmp::Bind());
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    qv::snmp::Trap trap;
    // An enterprise is set on purpose: with generic 2 the description must still say N/A.
    trap.enterprise = {1, 3, 6, 1, 6, 3, 1, 1, 5};
    trap.agent = {127, 0, 0, 1};
    trap.generic = 2;
    EXPECT_EQ(DescribeTrap(trap, 0),
              "Trap Time:\tThu Jan  1 00:00:00 1970\n"
              "From Host:\t127.0.0.1\r\n"
              "Enterprise:\tN/A\r\n"
              "Trap Type:\tA Link went Down\r\n"
              "Specific:\t0\r\n");
    const char* types[] = {"SMTP Service Started", "SMTP Service Restarted", "A Link went Down", "A Link came Up",
                           "SNMP Message Failed Authentication", "Connection to peer EGP node lost",
                           "Enterprise Specific", "Unknown"};
    // The index runs one past the last defined generic number: 0 to 6 have their own text, and 7
    // must fall to "Unknown" instead of reading beyond a table.
    for (int generic = 0; generic < 8; ++generic) {
        trap.generic = generic;
        EXPECT_NE(DescribeTrap(trap, 0).find(std::string("Trap Type:\t") + types[generic] + "\r\n"), std::string::npos)
            << generic;
    }
    // Values of the other types.
    trap.generic = 1;
    // 4000000000 is above 2147483647, so a counter printed as a signed 32-bit number would come
    // out negative. The three empty bindings are filled in below.
    trap.bindings = {qvtest::UnsignedBinding(".1.3.1", qv::snmp::kCounter, 4000000000u),
                     qvtest::OidBinding(".1.3.2", ".1.3.6.1.4.1.8072.9"), {}, {}, {}};
    trap.bindings[2].name = {1, 3, 3};
    // Only the type is set here and in the two bindings that follow, so the fixed text must be
    // chosen by type, without use of the value.
    trap.bindings[2].value.type = qv::snmp::kSequence;
    trap.bindings[3].name = {1, 3, 4};
    trap.bindings[3].value.type = qv::snmp::kOpaque;
    trap.bindings[4].name = {1, 3, 5};
    trap.bindings[4].value.type = qv::snmp::kCounter64;
    const std::string text = DescribeTrap(trap, 0);
    EXPECT_NE(text.find("Values:\r\nName = .1.3.1\r\nValue = 4000000000\r\n"
                        "Name = .1.3.2\r\nValue = .1.3.6.1.4.1.8072.9\r\n"
                        "Name = .1.3.3\r\nValue = Sequence: Unable to print contents.\r\n"
                        "Name = .1.3.4\r\nValue = Opaque: Unable to print contents.\r\n"
                        "Name = .1.3.5\r\nValue = Unknown ASN Type: Unable to print contents.\r\n"),
              std::string::npos)
        << text;
}

// Profiles: 0 takes "6:12", 1 takes "6", 2 takes "2" (linkDown), 3 takes
// traps from 10.1.2.3, 4 takes every trap, 5 is disabled, 6 is a PING
// profile.
class TrapListenerTest : public CartridgeTest {
protected:
    // The profile files must exist before Attach, which loads them. The records are made in
    // profile order, so index n in the tests is the profile of file lert000n.amp.
    void SetUp() override {
        CartridgeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        SetClockForTesting(&clock_);
        Trap("lert0000.amp", "EnableSNMPTrapOIDFilter=1\r\n[Monitor_SNMP_Trap_OID]\r\nl0=6:12\r\n");
        Trap("lert0001.amp", "EnableSNMPTrapOIDFilter=1\r\n[Monitor_SNMP_Trap_OID]\r\nl0=6\r\n");
        Trap("lert0002.amp", "EnableSNMPTrapOIDFilter=1\r\n[Monitor_SNMP_Trap_OID]\r\nl0=4\r\nl1=2\r\n");
        Trap("lert0003.amp", "EnableSNMPTrapIPFilter=1\r\n[Monitor_SNMP_Trap_Addr]\r\nl0=10.1.2.3\r\n");
        Trap("lert0004.amp", "");
        Trap("lert0005.amp", "Disabled=1\r\n");
        qvtest::WriteFile(Dat("lert0006.amp"),
                          "[Profile]\r\nDescription=ping\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=127.0.0.1\r\n");
        Attach();
        for (const auto& profile : TheCartridge()->Profiles) records_.push_back(NewMonitorStatus(profile.get()));
        ASSERT_EQ(records_.size(), 7u);
        // An alert is stored as its state, a blank and the message, so an up alert begins with "1
        // ". The lock is needed because the listener thread raises alerts while the test reads
        // them.
        SetAlertsForTesting([this](MonitorStatus& record, int state, const char* message) {
            std::lock_guard<std::mutex> lock(alertsLock_);
            alerts_[&record].push_back(std::to_string(state) + " " + message);
        });
        // Port 0 lets the system choose a free port, so no right to bind a low port is needed;
        // tests ask TrapListenerPort for the real one.
        Listen("udp:127.0.0.1:0");
    }
    // The detach comes first: it waits for the listener thread, after which nothing can call the
    // hook or touch the records. The clock goes last, so it stays in place while the base fixture
    // tears down.
    void TearDown() override {
        QVM_DetachLibrary();
        SetAlertsForTesting(nullptr);
        records_.clear();
        CartridgeTest::TearDown();
        SetClockForTesting(nullptr);
    }
    // The extra text lands inside [Monitor], so plain keys such as a filter switch must come first
    // and further sections after them.
    void Trap(const char* file, const std::string& more) {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + file +
                                         "\r\n[Monitor]\r\nMonitorType=SNMP Trap\r\nHostName=traps\r\n" + more);
    }
    void Listen(const std::string& address) {
        ASSERT_TRUE(qv::ini::Write(Cartridge("qvm_alrt.ini"), "SNMP", "TrapListen", address.c_str()));
    }
    int Poll(std::string* message = nullptr) {
        // Starts as a good result, so a message seen afterwards was written by the probe.
        char text[64] = "0 OK";
        ProbeTarget target;
        target.Type = kSnmpTrap;
        const int up = SnmpTrapProbe(target, text, sizeof text);
        if (message) *message = text;
        return up;
    }
    size_t Alerts(size_t index) {
        std::lock_guard<std::mutex> lock(alertsLock_);
        // Indexing creates an empty list for a record without alerts, so the count is 0 and not an
        // error.
        return alerts_[records_[index].get()].size();
    }
    std::string LastAlert(size_t index) {
        std::lock_guard<std::mutex> lock(alertsLock_);
        auto& list = alerts_[records_[index].get()];
        return list.empty() ? "" : list.back();
    }
    // Waits until profile index has count alerts (two seconds at most).
    void WaitForAlerts(size_t index, size_t count) {
        // Running out of time fails nothing here; the comparison after the call does. The steady
        // clock is used because the cartridge's own clock stands still in these tests.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (Alerts(index) < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    StillClock clock_;
    std::vector<std::shared_ptr<MonitorStatus>> records_;
    std::mutex alertsLock_;
    // Keyed by the record's address, which stays valid because records_ holds the records until
    // the listener has ended.
    std::map<const MonitorStatus*, std::vector<std::string>> alerts_;
};

TEST_F(TrapListenerTest, EachTrapRaisesAnEventOnTheProfilesItsFiltersAccept) {
    ASSERT_EQ(TrapListenerRunning(), 0);
    ASSERT_EQ(Poll(), 1);
    ASSERT_EQ(TrapListenerRunning(), 1);
    ASSERT_EQ(Poll(), 1);  // the second poll finds it running
    const int port = TrapListenerPort();
    ASSERT_GT(port, 0);

    qvtest::TrapSender v1(port, 0);
    // The 300-character value makes the description longer than 255, so the cut event text and the
    // whole alert text can be told apart below.
    ASSERT_TRUE(v1.SendV1(".1.3.6.1.4.1.8072", {10, 1, 2, 3}, 6, 12, 99,
                          {qvtest::StringBinding(".1.3.6.1.4.1.8072.2", std::string(300, 'x'))}));
    WaitForAlerts(4, 1);
    // Then a linkDown in version 2c from 127.0.0.1: the last trap, so every
    // event of the first has arrived when its own have.
    qvtest::TrapSender v2(port, 1);
    ASSERT_TRUE(v2.SendV2(".1.3.6.1.6.3.1.1.5.3"));
    WaitForAlerts(4, 2);
    WaitForAlerts(2, 1);

    EXPECT_EQ(Alerts(0), 1u);  // "6:12"
    EXPECT_EQ(Alerts(1), 0u);  // "6" never matches an enterprise-specific trap
    EXPECT_EQ(Alerts(2), 1u);  // "2": the linkDown
    EXPECT_EQ(Alerts(3), 1u);  // from 10.1.2.3
    EXPECT_EQ(Alerts(4), 2u);  // no filters
    EXPECT_EQ(Alerts(5), 0u);  // disabled
    EXPECT_EQ(Alerts(6), 0u);  // not a trap profile

    // The event fields hold the description cut to 255 characters; the alert
    // gets it whole, as an up alert.
    MonitorStatus& record = *records_[0];
    // The event fields are written by the listener thread under this lock, so they are read under
    // it too.
    std::lock_guard<std::mutex> fields(record.Lock);
    EXPECT_EQ(record.EventText, "SNMP Trap Received");
    EXPECT_EQ(record.EventTime, clock_.now);
    EXPECT_EQ(record.EventMessage.size(), 255u);
    const std::string alert = LastAlert(0);
    EXPECT_EQ(alert.rfind("1 Trap Time:\t", 0), 0u) << alert;
    // The first two characters are the state and a blank; the 255 after them must equal the stored
    // event text.
    EXPECT_EQ(alert.substr(2, 255), record.EventMessage);
    EXPECT_NE(alert.find("Value = " + std::string(300, 'x') + "\r\n"), std::string::npos);
    EXPECT_NE(LastAlert(2).find("Trap Type:\tA Link went Down\r\n"), std::string::npos) << LastAlert(2);
}

// The lists are read again when the records take new settings.
TEST_F(TrapListenerTest, AnEditedFilterIsReadAgain) {
    ASSERT_EQ(Poll(), 1);
    qvtest::TrapSender v1(TrapListenerPort(), 0);
    ASSERT_TRUE(v1.SendV1(".1.3.6.1.4.1.8072", {10, 9, 9, 9}, 6, 7));
    // Profile 4 has no filters, so its count tells that the trap was handled, which a profile
    // expected to stay silent cannot tell.
    WaitForAlerts(4, 1);
    EXPECT_EQ(Alerts(0), 0u);
    {
        // Held exclusively, because the listener reads the filter lists under the same lock held
        // shared.
        std::unique_lock lists(TheCartridge()->ListsLock);
        TheCartridge()->Profiles[0]->GetSettings()->SnmpTrapOidList = {"6:7"};
    }
    // Changing the list alone does not reach the listener: its table is rebuilt when the records
    // change, which the claim and refresh bring about.
    ClaimMonitorStatus(records_[0].get());
    RefreshMonitorStatus(TheCartridge()->Profiles[0].get());
    ASSERT_TRUE(v1.SendV1(".1.3.6.1.4.1.8072", {10, 9, 9, 9}, 6, 7));
    WaitForAlerts(4, 2);
    WaitForAlerts(0, 1);
    EXPECT_EQ(Alerts(0), 1u);
    // The codes as the profile page stores them, with their letter.
    {
        std::unique_lock lists(TheCartridge()->ListsLock);
        // The new list replaces "6:7", so specific number 8 must now match and 7 must not.
        TheCartridge()->Profiles[0]->GetSettings()->SnmpTrapOidList = {"s2", "s6:8"};
    }
    ClaimMonitorStatus(records_[0].get());
    RefreshMonitorStatus(TheCartridge()->Profiles[0].get());
    ASSERT_TRUE(v1.SendV1(".1.3.6.1.4.1.8072", {10, 9, 9, 9}, 6, 8));
    WaitForAlerts(4, 3);
    WaitForAlerts(0, 2);
    EXPECT_EQ(Alerts(0), 2u);
    ASSERT_TRUE(v1.SendV1(".1.3.6.1.4.1.8072", {10, 9, 9, 9}, 6, 7));
    WaitForAlerts(4, 4);
    EXPECT_EQ(Alerts(0), 2u) << "6:7 is no longer listed";
}

// Damaged datagrams are dropped and counted; the listener goes on.
TEST_F(TrapListenerTest, DamagedDatagramsNeverStopTheListener) {
    ASSERT_EQ(Poll(), 1);
    const int port = TrapListenerPort();
    // Four short pieces here and one of 2000 bytes below make the five faults counted at the end.
    for (const char* junk : {"", "\x30", "\x30\x03\x02\x01", "junk that is no SNMP at all"})
        ASSERT_TRUE(qvtest::SendDatagram(port, junk));
    ASSERT_TRUE(qvtest::SendDatagram(port, std::string(2000, '\x30')));
    qvtest::TrapSender v1(port, 0);
    // A good trap is sent last: its alert shows that the listener outlived the damaged ones, and
    // gives it time to count them.
    ASSERT_TRUE(v1.SendV1(".1.3.6.1.4.1.8072", {10, 1, 2, 3}, 6, 12));
    WaitForAlerts(4, 1);
    EXPECT_EQ(Alerts(4), 1u);
    // The receiver pointer may be used here because nothing stops the listener before TearDown.
    EXPECT_EQ(TrapListenerReceiver()->AllFaults(), 5u);
    EXPECT_EQ(TrapListenerRunning(), 1);
}

// A listener that cannot bind its address: down with the message, the flag
// clear, and a later poll tries again.
TEST_F(TrapListenerTest, AnAddressThatCannotBeBoundIsDownUntilItIsFree) {
    // A plain socket takes a port first, so the listener's bind to that port must fail. The port
    // is chosen by the system and read back with getsockname.
    const int held = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    // Replaces the address set up by the fixture; it takes effect because the listener has not
    // been started yet.
    Listen("udp:127.0.0.1:" + std::to_string(port));
    std::string message;
    EXPECT_EQ(Poll(&message), 0);
    EXPECT_EQ(message, "1 Cannot listen for SNMP traps");
    EXPECT_EQ(TrapListenerRunning(), 0);
    ::close(held);
    // With the port free again, the same poll must succeed, which shows that the failed start left
    // nothing behind that blocks another.
    EXPECT_EQ(Poll(&message), 1);
    EXPECT_EQ(TrapListenerRunning(), 1);
    EXPECT_EQ(TrapListenerPort(), port);
}

// After the detach a poll must not start a new listener, as no cartridge is attached. TearDown
// detaches again, so a second detach must do no harm.
TEST_F(TrapListenerTest, TheDetachEndsTheListener) {
    ASSERT_EQ(Poll(), 1);
    QVM_DetachLibrary();
    EXPECT_EQ(TrapListenerRunning(), 0);
    std::string message;
    EXPECT_EQ(Poll(&message), 0);
    EXPECT_EQ(message, "1 Cannot listen for SNMP traps");
}

}  // namespace
}  // namespace qvm
