/*
 * Tests the SNMP get probe in three settings: CompareSnmpValue on hand-made values, SnmpGetProbe
 * against a test agent held by a fixture, and SnmpGetProbe with the library released. The fixture
 * binds the library before each of its tests and releases it afterwards, so they do not lean on
 * one another's binding. Message buffers start as "0 OK", which shows whether the probe wrote to
 * them: a comparison that is true or plainly false must leave that text in place.
 */
#include "cartridge/engine/SnmpProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "tests/snmp/SnmpAgent.h"
#include "tests/support/Ci.h"

namespace {
namespace snmp_probe_test {

using qv::snmp::Value;
using qvm::CompareSnmpValue;
using qvm::SnmpGetProbe;

// Like the builders below, fills the type and the one field CompareSnmpValue reads for it; the
// other fields stay as Value makes them.
Value Integer(int32_t v) {
    Value value;
    value.type = qv::snmp::kInteger;
    value.integer = v;
    return value;
}
// Counter, gauge and time ticks share the number field, so the caller picks the type.
Value Unsigned(uint8_t type, uint32_t v) {
    Value value;
    value.type = type;
    value.number = v;
    return value;
}
Value Bytes(uint8_t type, const std::string& bytes) {
    Value value;
    value.type = type;
    value.bytes = bytes;
    return value;
}
// Takes the identifier by value and moves it in, so the tables can pass a braced list.
Value Identifier(qv::snmp::Oid oid) {
    Value value;
    value.type = qv::snmp::kObjectId;
    value.oid = std::move(oid);
    return value;
}

// One row of the table: the comparison to make, then the result and message it must give. what
// names the row when it fails.
struct CompareCase {
    const char* what;
    Value value;
    int comparator;
    const char* compareValue;
    int up;
    const char* message;  // after a start of "0 OK"
};

// Every value type with each comparator, without an agent.
TEST(SnmpCompare, EachValueTypeComparesByItsOwnRules) {
    // This test leaves the library bound; a test that needs it released has to release it itself.
    ASSERT_EQ(qvm::BindSnmpLibraries(), 1);
    const CompareCase cases[] = {
        {"integer equal", Integer(-7), 1, "-7", 1, "0 OK"},
        {"integer differs", Integer(-7), 2, "7", 1, "0 OK"},
        {"integer less, signed", Integer(-7), 3, "2", 1, "0 OK"},
        {"integer greater", Integer(5), 4, "5", 0, "0 OK"},
        {"integer contains its decimal", Integer(-1234), 5, "-12", 1, "0 OK"},
        {"integer against no number", Integer(5), 1, "five", 0, "2 Cannot read comparison value"},
        {"integer against an empty value", Integer(0), 1, "", 0, "2 Cannot read comparison value"},
        // Counters, gauges and ticks above 2^31 stay positive.
        {"counter above 2^31", Unsigned(qv::snmp::kCounter, 3000000000u), 4, "2147483648", 1, "0 OK"},
        {"gauge at the top", Unsigned(qv::snmp::kGauge, 4294967295u), 1, "4294967295", 1, "0 OK"},
        {"ticks less", Unsigned(qv::snmp::kTimeTicks, 100), 3, "101", 1, "0 OK"},
        {"ticks contains", Unsigned(qv::snmp::kTimeTicks, 3000000000u), 5, "3000", 1, "0 OK"},
        {"counter against a negative", Unsigned(qv::snmp::kCounter, 1), 4, "-1", 0, "2 Cannot read comparison value"},
        {"string equal", Bytes(qv::snmp::kOctetString, "lab"), 1, "lab", 1, "0 OK"},
        {"string equal is exact", Bytes(qv::snmp::kOctetString, "lab"), 1, "Lab", 0, "0 OK"},
        {"string up to its zero byte", Bytes(qv::snmp::kOctetString, std::string("lab\0x", 5)), 1, "lab", 1, "0 OK"},
        {"string less", Bytes(qv::snmp::kOctetString, "abc"), 3, "abd", 1, "0 OK"},
        {"string greater", Bytes(qv::snmp::kOctetString, "abc"), 4, "ab", 1, "0 OK"},
        {"string contains", Bytes(qv::snmp::kOctetString, "the lab rack"), 5, "lab", 1, "0 OK"},
        {"string lacks", Bytes(qv::snmp::kOctetString, "the lab rack"), 5, "kitchen", 0, "0 OK"},
        {"address as text", Bytes(qv::snmp::kIpAddress, std::string("\x0a\x00\x00\xc8", 4)), 1, "10.0.0.200", 1, "0 OK"},
        {"address contains", Bytes(qv::snmp::kIpAddress, std::string("\x0a\x00\x00\xc8", 4)), 5, ".0.2", 1, "0 OK"},
        {"identifier equal", Identifier({1, 3, 6, 1, 4, 1, 8072}), 1, ".1.3.6.1.4.1.8072", 1, "0 OK"},
        {"identifier less", Identifier({1, 3, 6, 1, 4, 1, 8072}), 3, "1.3.6.1.4.1.8072.1", 1, "0 OK"},
        {"identifier greater", Identifier({1, 3, 6, 1, 4, 1, 9}), 4, "1.3.6.1.4.1.8072", 0, "0 OK"},
        {"identifier contains", Identifier({1, 3, 6, 1, 4, 1, 8072, 3}), 5, "8072.3", 1, "0 OK"},
        {"identifier against no identifier", Identifier({1, 3}), 1, "x.y", 0, "2 Cannot read comparison value"},
        {"contains an empty value", Bytes(qv::snmp::kOctetString, "lab"), 5, "", 1, "0 OK"},
        {"identifier contains an empty value", Identifier({1, 3}), 5, "", 1, "0 OK"},
        {"null", Value(), 1, "", 0, "5 Value type cannot be compared"},
        {"opaque", Bytes(qv::snmp::kOpaque, "x"), 5, "", 0, "5 Value type cannot be compared"},
        {"comparator 0", Integer(1), 0, "1", 0, "5 Unknown comparison"},
        {"comparator 6", Integer(1), 6, "1", 0, "5 Unknown comparison"},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh "0 OK", so a message from an earlier row cannot pass for this
        // one's.
        char message[64] = "0 OK";
        EXPECT_EQ(CompareSnmpValue(c.value, c.comparator, c.compareValue, message, sizeof message), c.up);
        EXPECT_STREQ(message, c.message);
    }
}

// gtest makes a new fixture object for each test, so each one has an agent_ of its own, made
// before SetUp runs.
class SnmpGetProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvm::BindSnmpLibraries(), 1);
        if (!agent_.ok()) QVTEST_SKIP_OUTSIDE_CI(agent_.error());
    }
    // gtest calls TearDown even when SetUp failed or skipped, so the library is released in those
    // cases too.
    void TearDown() override { qvm::ReleaseSnmpLibraries(); }
    // Runs one get against agent_ and copies the message out, also when the result is up. The
    // default port of 0 is not a port, so the probe takes the one in agent_.Host(), or 161 if that
    // names none.
    int Probe(const char* oid, int comparator, const char* value, std::string* message,
              const std::string& community = "public") {
        char text[64] = "0 OK";
        const int up = SnmpGetProbe(agent_.Host(), 0, community, oid, comparator, value, text, sizeof text);
        *message = text;
        return up;
    }
    qvtest::SnmpAgent agent_;
};

// The comparator table against a live agent, one object of each type:
// sysLocation (a string, "lab"), sysUpTime (ticks), ifNumber (an integer),
// sysObjectID (an identifier).
TEST_F(SnmpGetProbeTest, TheComparatorsPerValueTypeAgainstAnAgent) {
    // Values that differ between runs and machines are held against bounds: the ticks must be
    // above 0 and the interface count between 0 and 100000. The string rows can be exact because
    // the agent's location is "lab"; it is less than "m" because 'l' comes before 'm'.
    struct Case {
        const char* oid;
        int comparator;
        const char* value;
        int up;
    } cases[] = {
        {"1.3.6.1.2.1.1.6.0", 1, "lab", 1},
        {"1.3.6.1.2.1.1.6.0", 1, "kitchen", 0},
        {"1.3.6.1.2.1.1.6.0", 2, "kitchen", 1},
        {"1.3.6.1.2.1.1.6.0", 3, "m", 1},
        {"1.3.6.1.2.1.1.6.0", 4, "m", 0},
        {"1.3.6.1.2.1.1.6.0", 5, "la", 1},
        {"1.3.6.1.2.1.1.6.0", 5, "", 1},
        {".1.3.6.1.2.1.1.3.0", 4, "0", 1},
        {".1.3.6.1.2.1.1.3.0", 3, "0", 0},
        {".1.3.6.1.2.1.1.3.0", 2, "4294967295", 1},
        {"1.3.6.1.2.1.2.1.0", 4, "0", 1},
        {"1.3.6.1.2.1.2.1.0", 1, "-1", 0},
        {"1.3.6.1.2.1.2.1.0", 3, "100000", 1},
        {"1.3.6.1.2.1.1.2.0", 5, "1.3.6.1.4.1.8072", 1},
        {"1.3.6.1.2.1.1.2.0", 4, ".1.3.6.1.4.1", 1},
        {"1.3.6.1.2.1.1.2.0", 1, ".1.3.6.1.4.1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oid) + " " + std::to_string(c.comparator) + " " + c.value);
        std::string message;
        EXPECT_EQ(Probe(c.oid, c.comparator, c.value, &message), c.up);
        // Rows that expect 0 are down because the comparison is false, which is no failure, so
        // they leave no message either.
        EXPECT_EQ(message, "0 OK");
    }
}

TEST_F(SnmpGetProbeTest, EachFailureIsDownWithItsMessage) {
    std::string message;
    // An object the agent does not have: noSuchName in version 1.
    EXPECT_EQ(Probe("1.3.6.1.2.1.1.99.0", 5, "", &message), 0);
    // The agent did answer here, so the message carries its error status and not the text for a
    // missing response.
    EXPECT_EQ(message, "3 SNMP error status 2");
    // Comparator 9 and, below, the identifier "system.location" are refused before a request is
    // sent.
    EXPECT_EQ(Probe("1.3.6.1.2.1.1.6.0", 9, "lab", &message), 0);
    EXPECT_EQ(message, "5 Unknown comparison");
    EXPECT_EQ(Probe("system.location", 1, "lab", &message), 0);
    EXPECT_EQ(message, "2 Cannot read object identifier");
    // Here the get succeeds; "one" fails only afterwards, when the answered integer makes the
    // comparison read it as a number.
    EXPECT_EQ(Probe("1.3.6.1.2.1.2.1.0", 1, "one", &message), 0);
    EXPECT_EQ(message, "2 Cannot read comparison value");
    char text[64] = "0 OK";
    // An empty agent gives an empty host, which is refused before any lookup.
    EXPECT_EQ(SnmpGetProbe("", 161, "public", "1.3.6.1.2.1.1.6.0", 1, "lab", text, sizeof text), 0);
    EXPECT_STREQ(text, "1 Cannot Resolve Address");
    // The agent's port from the profile's port when the host names none.
    EXPECT_EQ(SnmpGetProbe("127.0.0.1", agent_.port(), "public", "1.3.6.1.2.1.1.6.0", 1, "lab", text, sizeof text),
              1);
}

// A wrong community gets no answer; the stop ends the wait (the probe's own
// wait is 4 tries of 6 seconds) and the community shows nowhere.
TEST_F(SnmpGetProbeTest, NoAnswerIsDownAndTheMessageNeverNamesTheCommunity) {
    // Written by the stopper thread while the get reads it, so it must be atomic, and it must
    // outlive both.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    char text[64] = "0 OK";
    const int up = SnmpGetProbe(agent_.Host(), 0, "s3cret-community", "1.3.6.1.2.1.1.6.0", 1, "lab", text,
                                sizeof text, &stop);
    // The thread holds a reference to stop on this stack, and destroying a joinable std::thread
    // ends the program, so it is joined before the test goes on.
    stopper.join();
    EXPECT_EQ(up, 0);
    // The whole text is compared, so a community anywhere in the message would fail the test.
    EXPECT_STREQ(text, "3 No response from SNMP agent");
}

// The four tries share the monitor's connect time: a silent agent is
// given up within it.
TEST_F(SnmpGetProbeTest, ASilentAgentIsGivenUpWithinTheConnectTime) {
    char text[64] = "0 OK";
    // 400 ms shared by four tries is 100 ms each, the least a try may wait, which keeps the test
    // short.
    EXPECT_EQ(SnmpGetProbe(agent_.Host(), 0, "wrong-community", "1.3.6.1.2.1.1.6.0", 1, "lab", text, sizeof text,
                           nullptr, 400),
              0);
    EXPECT_STREQ(text, "3 No response from SNMP agent");
    // Pairs of the whole wait and the wait of one try. 20000 and 4000 are simply divided by 4,
    // 24000 lands exactly on the upper limit, and 60000 and 0 fall outside the limits and are
    // clamped.
    const std::pair<uint32_t, int> cases[] = {{20000, 5000}, {24000, 6000}, {60000, 6000}, {4000, 1000}, {0, 100}};
    for (const auto& [maxWaitMs, tryMs] : cases) EXPECT_EQ(qvm::SnmpTryTimeoutMs(maxWaitMs), tryMs) << maxWaitMs;
}

TEST(SnmpGetProbe, WithoutTheLibraryEveryGetIsDown) {
    // Released here so that the result does not depend on which tests ran before.
    qvm::ReleaseSnmpLibraries();
    char text[64] = "0 OK";
    // Comparator 5 with an empty value would be up for a string or number, so the comparison
    // cannot be what makes this down.
    EXPECT_EQ(SnmpGetProbe("127.0.0.1", 161, "public", "1.3.6.1.2.1.1.6.0", 5, "", text, sizeof text), 0);
    EXPECT_STREQ(text, "5 SNMP is not available");
}

}  // namespace snmp_probe_test
}  // namespace
