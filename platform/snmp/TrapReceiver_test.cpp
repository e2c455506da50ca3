/*
 * Sends datagrams over loopback to a TrapReceiver and checks what comes out: the fields of a
 * decoded Trap, or the fault counter that moved. Tests on the fixture send first, then call
 * ReceiveUntil, which runs the receiver on the test's own thread, then look at traps_ and the
 * counters. Two tests do without the fixture: one makes two receivers compete for a port, the
 * other hands bytes straight to DecodeTrap with no socket.
 */
#include "platform/snmp/TrapReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/snmp/TrapSender.h"

namespace {

using qv::snmp::Trap;
using qv::snmp::TrapFault;

// GoogleTest builds a new fixture object for each test, so the counters and traps_ start from zero
// every time.
class TrapReceiverTest : public ::testing::Test {
protected:
    // The order matters: Open needs Bind, and the port is known only after Open. With port 0 the
    // system picks a free port, so runs side by side do not clash.
    void SetUp() override {
        ASSERT_TRUE(qv::snmp::Bind());
        std::string error;
        ASSERT_TRUE(receiver_.Open("udp:127.0.0.1:0", &error)) << error;
        port_ = receiver_.Port();
        ASSERT_GT(port_, 0);
    }
    // Receives until count traps and faults arrived (or two seconds passed).
    void ReceiveUntil(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // A refused datagram counts too and so ends the wait. The 50 ms slices let the deadline be
        // checked while nothing arrives. Running out of time is no failure here, so callers must
        // check the sizes themselves.
        while (traps_.size() + receiver_.AllFaults() < count && std::chrono::steady_clock::now() < deadline)
            ASSERT_TRUE(receiver_.Receive(50, [&](const Trap& trap) { traps_.push_back(trap); }));
    }
    qv::snmp::TrapReceiver receiver_;
    int port_ = 0;
    std::vector<Trap> traps_;
};

TEST_F(TrapReceiverTest, AVersion1TrapArrivesAsSent) {
    qvtest::TrapSender sender(port_, 0);
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(sender.SendV1(".1.3.6.1.4.1.8072", {10, 1, 2, 3}, 6, 12, 4321,
                              {qvtest::IntegerBinding(".1.3.6.1.4.1.8072.1", -5),
                               qvtest::StringBinding(".1.3.6.1.4.1.8072.2", "disk full")}));
    ReceiveUntil(1);
    ASSERT_EQ(traps_.size(), 1u);
    const Trap& trap = traps_[0];
    EXPECT_EQ(trap.version, 0);
    EXPECT_EQ(qv::snmp::DottedOid(trap.enterprise), ".1.3.6.1.4.1.8072");
    EXPECT_EQ(trap.agent, (std::array<uint8_t, 4>{10, 1, 2, 3}));
    EXPECT_EQ(trap.generic, 6);
    EXPECT_EQ(trap.specific, 12);
    EXPECT_EQ(trap.timeStamp, 4321u);
    ASSERT_EQ(trap.bindings.size(), 2u);
    EXPECT_EQ(trap.bindings[0].value.integer, -5);
    EXPECT_EQ(trap.bindings[1].value.bytes, "disk full");
}

// Version 2c traps take the version 1 numbers their trap identifier maps to.
TEST_F(TrapReceiverTest, AVersion2cTrapIsMappedToTheVersion1Numbers) {
    qvtest::TrapSender sender(port_, 1);
    ASSERT_TRUE(sender.ok());
    struct Case {
        const char* trapOid;
        std::vector<qv::snmp::VarBind> bindings;
        int generic;
        int specific;
        const char* enterprise;
        std::array<uint8_t, 4> agent;
    } cases[] = {
        // linkDown, from the sender's address.
        {".1.3.6.1.6.3.1.1.5.3", {}, 2, 0, ".1.3.6.1.6.3.1.1.5", {127, 0, 0, 1}},
        // coldStart with its enterprise and agent address named.
        {".1.3.6.1.6.3.1.1.5.1",
         {qvtest::OidBinding(".1.3.6.1.6.3.1.1.4.3.0", ".1.3.6.1.4.1.8072"),
          qvtest::AddressBinding(".1.3.6.1.6.3.18.1.3.0", {192, 168, 7, 9})},
         0, 0, ".1.3.6.1.4.1.8072", {192, 168, 7, 9}},
        // Enterprise specific, with and without the 0 before the number.
        {".1.3.6.1.4.1.8072.0.12", {}, 6, 12, ".1.3.6.1.4.1.8072", {127, 0, 0, 1}},
        {".1.3.6.1.4.1.8072.4.7", {}, 6, 7, ".1.3.6.1.4.1.8072.4", {127, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trapOid);
        // Without this the trap of the case before would satisfy ReceiveUntil(1) at once and be
        // compared with this case.
        traps_.clear();
        ASSERT_TRUE(sender.SendV2(c.trapOid, 777, c.bindings));
        ReceiveUntil(1);
        ASSERT_EQ(traps_.size(), 1u);
        const Trap& trap = traps_[0];
        EXPECT_EQ(trap.version, 1);
        // For linkDown the last component 3 gives generic 3 - 1 = 2. For 8072.0.12 the 12 becomes
        // the specific number and the 0 is dropped from the enterprise, while 8072.4.7 keeps its
        // 4.
        EXPECT_EQ(trap.generic, c.generic);
        EXPECT_EQ(trap.specific, c.specific);
        EXPECT_EQ(qv::snmp::DottedOid(trap.enterprise), c.enterprise);
        EXPECT_EQ(trap.agent, c.agent);
        EXPECT_EQ(trap.timeStamp, 777u);
        // Time stamp and trap identifier are taken out of the list, but enterprise and agent
        // address bindings stay in it although they also fill fields: coldStart sends two and
        // expects two.
        EXPECT_EQ(trap.bindings.size(), c.bindings.size());
    }
}

// Damaged datagrams are dropped and counted by kind; the receiver goes on.
TEST_F(TrapReceiverTest, DamagedDatagramsAreCountedAndTheNextTrapStillArrives) {
    // A version 1 trap as net-snmp sends it (community "public"), cut short.
    const std::string v1Trap(
        "\x30\x27\x02\x01\x00\x04\x06public\xa4\x1a\x06\x07\x2b\x06\x01\x04\x01\xbf\x08\x40\x04\x7f\x00"
        "\x00\x01\x02\x01\x06\x02\x01\x0c\x43\x01\x00\x30\x00",
        41);
    // Lengths are spelled out where the data holds zero bytes, since a string built from a plain
    // literal would end at the first one.
    struct Case {
        std::string bytes;
        TrapFault fault;
    } cases[] = {
        {"hello", TrapFault::kBadMessage},
        {std::string("\x30\x82\xff\xff\x02\x01\x00", 7), TrapFault::kBadMessage},
        {v1Trap.substr(0, 30), TrapFault::kBadMessage},
        // Version 3 (the number 3) where 0 or 1 belongs.
        {std::string("\x30\x0d\x02\x01\x03\x04\x06public\xa4\x00", 15), TrapFault::kBadVersion},
        // A get request.
        {std::string("\x30\x18\x02\x01\x00\x04\x06public\xa0\x0b\x02\x01\x01\x02\x01\x00\x02\x01\x00\x30\x00", 26),
         TrapFault::kNotATrap},
        // A version 2c trap whose binding list breaks off.
        {std::string("\x30\x1b\x02\x01\x01\x04\x06public\xa7\x0e\x02\x01\x01\x02\x01\x00\x02\x01\x00\x30\x03"
                     "\x30\x01\x05",
                     29),
         TrapFault::kBadPdu},
        // A version 2c trap without sysUpTime.0 and snmpTrapOID.0.
        {std::string("\x30\x18\x02\x01\x01\x04\x06public\xa7\x0b\x02\x01\x01\x02\x01\x00\x02\x01\x00\x30\x00", 26),
         TrapFault::kBadV2Trap},
    };
    // Counted from the table itself, so a new case needs no second edit. Here it comes to three
    // bad messages and one of each other kind.
    size_t expected[qv::snmp::kTrapFaultKinds] = {};
    for (const Case& c : cases) {
        ASSERT_TRUE(qvtest::SendDatagram(port_, c.bytes));
        ++expected[static_cast<size_t>(c.fault)];
    }
    ASSERT_TRUE(qvtest::SendDatagram(port_, v1Trap));
    // Seven faults and one trap make eight. The good trap is sent last, to show that the faults
    // before it did not stop the receiver.
    ReceiveUntil(std::size(cases) + 1);
    ASSERT_EQ(traps_.size(), 1u);
    EXPECT_EQ(traps_[0].specific, 12);
    // Walks the enum by number, which relies on its values running from 0 to kTrapFaultKinds - 1
    // without a gap.
    for (size_t kind = 0; kind < qv::snmp::kTrapFaultKinds; ++kind) {
        SCOPED_TRACE(qv::snmp::TrapFaultText(static_cast<TrapFault>(kind)));
        EXPECT_EQ(receiver_.Faults(static_cast<TrapFault>(kind)), expected[kind]);
    }
}

TEST(TrapReceiver, APortTakenIsAClearFailure) {
    ASSERT_TRUE(qv::snmp::Bind());
    qv::snmp::TrapReceiver first;
    std::string error;
    ASSERT_TRUE(first.Open("udp:127.0.0.1:0", &error)) << error;
    qv::snmp::TrapReceiver second;
    // The receiver named first is still in scope and holds the port. The message is checked only
    // up to the address, as the port differs from run to run.
    EXPECT_FALSE(second.Open("udp:127.0.0.1:" + std::to_string(first.Port()), &error));
    EXPECT_NE(error.find("cannot listen on udp:127.0.0.1:"), std::string::npos) << error;
    EXPECT_FALSE(second.IsOpen());
}

}  // namespace

namespace {

// A version 2c linkDown with sysUpTime.0 5 and one integer binding, decoded
// straight from its bytes: the sender's address stands in for the agent's.
TEST(DecodeTrap, AVersion2cDatagramTakesTheSendersAddress) {
    ASSERT_TRUE(qv::snmp::Bind());
    const unsigned char bytes[] = {
        0x30, 0x4f, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xa7, 0x42, 0x02, 0x01,
        0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x37, 0x30, 0x0d, 0x06, 0x08, 0x2b, 0x06, 0x01, 0x02,
        0x01, 0x01, 0x03, 0x00, 0x43, 0x01, 0x05, 0x30, 0x17, 0x06, 0x0a, 0x2b, 0x06, 0x01, 0x06, 0x03, 0x01,
        0x01, 0x04, 0x01, 0x00, 0x06, 0x09, 0x2b, 0x06, 0x01, 0x06, 0x03, 0x01, 0x01, 0x05, 0x03, 0x30, 0x0d,
        0x06, 0x08, 0x2b, 0x06, 0x01, 0x04, 0x01, 0xbf, 0x08, 0x01, 0x02, 0x01, 0x2a};
    qv::snmp::Trap trap;
    TrapFault fault;
    ASSERT_TRUE(qv::snmp::DecodeTrap(bytes, sizeof bytes, {1, 2, 3, 4}, &trap, &fault));
    EXPECT_EQ(trap.generic, 2);
    EXPECT_EQ(trap.specific, 0);
    EXPECT_EQ(trap.agent, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(trap.timeStamp, 5u);
    ASSERT_EQ(trap.bindings.size(), 1u);
    EXPECT_EQ(qv::snmp::DottedOid(trap.bindings[0].name), ".1.3.6.1.4.1.8072.1");
    EXPECT_EQ(trap.bindings[0].value.integer, 42);
    // Every shorter piece of it is a fault, never a trap.
    for (size_t size = 0; size < sizeof bytes; ++size) {
        // Runs from the empty datagram to one byte short of the whole. Only the answer is checked,
        // not what a failed decode leaves in trap.
        SCOPED_TRACE(size);
        EXPECT_FALSE(qv::snmp::DecodeTrap(bytes, size, {1, 2, 3, 4}, &trap, &fault));
    }
}

}  // namespace
