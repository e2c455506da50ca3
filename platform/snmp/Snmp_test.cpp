/*
 * Checks identifier parsing without a network, then runs real get requests against a local agent,
 * and last against a port where no answer is expected. The fixture's Get helper builds each
 * request for the agent and leaves the judging of the status to the tests.
 */
#include "platform/snmp/Snmp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/snmp/SnmpAgent.h"
#include "tests/support/Ci.h"

namespace {

using qv::snmp::GetStatus;
using qv::snmp::Oid;

TEST(SnmpOid, ReadsNumericFormsAndWritesTheDottedOne) {
    ASSERT_TRUE(qv::snmp::Bind());
    struct Case {
        const char* text;
        bool ok;
        const char* written;
    } cases[] = {
        {"1.3.6.1.2.1.1.6.0", true, ".1.3.6.1.2.1.1.6.0"},
        {".1.3.6.1.4.1.8072", true, ".1.3.6.1.4.1.8072"},
        {".1.3.6.1.4.1.4294967295", true, ".1.3.6.1.4.1.4294967295"},
        {"", false, ""},
        {"   ", false, ""},
        {"1.3.x.7", false, ""},
        {".1.3.6.1.4.1.99999999999", false, ""},
    };
    // The blank texts are refused by ParseOid before the library sees them. 4294967295 is the
    // largest component that fits in 32 bits; 99999999999 is past it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Oid oid;
        EXPECT_EQ(qv::snmp::ParseOid(c.text, &oid), c.ok);
        if (c.ok) {
            EXPECT_EQ(qv::snmp::OidText(oid), c.written);
            EXPECT_EQ(qv::snmp::DottedOid(oid), c.written);
        }
    }
}

class SnmpGetTest : public ::testing::Test {
protected:
    // The agent is a member, so each test has a new one, constructed before this runs.
    void SetUp() override {
        if (!agent_.ok()) QVTEST_SKIP_OUTSIDE_CI(agent_.error());
    }
    qv::snmp::GetResult Get(const char* oid, const std::string& community = "public", int timeoutMs = 6000) {
        qv::snmp::GetRequest request;
        request.peer = "udp:127.0.0.1:" + std::to_string(agent_.port());
        request.community = community;
        // An ASSERT cannot be used in a function that returns a value. After a failed parse the
        // request goes on with an empty identifier, which Get refuses without sending anything.
        EXPECT_TRUE(qv::snmp::ParseOid(oid, &request.oid)) << oid;
        request.timeoutMs = timeoutMs;
        // With a single try, the wrong community below costs one wait of 300 ms and not four.
        request.retries = 0;
        return qv::snmp::Get(request);
    }
    qvtest::SnmpAgent agent_;
};

TEST_F(SnmpGetTest, ValuesOfEachTypeComeBackAsTheAgentSendsThem) {
    auto location = Get(".1.3.6.1.2.1.1.6.0");
    ASSERT_EQ(location.status, GetStatus::kOk);
    EXPECT_EQ(location.value.type, qv::snmp::kOctetString);
    EXPECT_EQ(location.value.bytes, "lab");

    auto upTime = Get(".1.3.6.1.2.1.1.3.0");
    ASSERT_EQ(upTime.status, GetStatus::kOk);
    EXPECT_EQ(upTime.value.type, qv::snmp::kTimeTicks);

    auto interfaces = Get(".1.3.6.1.2.1.2.1.0");
    ASSERT_EQ(interfaces.status, GetStatus::kOk);
    EXPECT_EQ(interfaces.value.type, qv::snmp::kInteger);
    EXPECT_GE(interfaces.value.integer, 1);

    auto objectId = Get(".1.3.6.1.2.1.1.2.0");
    ASSERT_EQ(objectId.status, GetStatus::kOk);
    EXPECT_EQ(objectId.value.type, qv::snmp::kObjectId);
    // A search from position 0 that must answer 0 is a prefix test; the components after the
    // prefix may differ between agents.
    EXPECT_EQ(qv::snmp::DottedOid(objectId.value.oid).rfind(".1.3.6.1.4.1.8072", 0), 0u)
        << qv::snmp::DottedOid(objectId.value.oid);
}

TEST_F(SnmpGetTest, AMissingObjectIsAnErrorStatusAndAWrongCommunityNoAnswer) {
    // Version 1 reports a missing object in the error status of the whole answer, not as a value
    // type such as kNoSuchObject.
    auto missing = Get(".1.3.6.1.2.1.1.99.0");
    EXPECT_EQ(missing.status, GetStatus::kErrorStatus);
    EXPECT_EQ(missing.errorStatus, 2);  // noSuchName
    EXPECT_EQ(Get(".1.3.6.1.2.1.1.6.0", "not-the-community", 300).status, GetStatus::kNoResponse);
}

TEST(SnmpGet, AStopEndsTheWaitForASilentAgent) {
    ASSERT_TRUE(qv::snmp::Bind());
    const int port = qvtest::FreeUdpPort();
    qv::snmp::GetRequest request;
    request.peer = "udp:127.0.0.1:" + std::to_string(port);
    request.community = "public";
    ASSERT_TRUE(qv::snmp::ParseOid(".1.3.6.1.2.1.1.6.0", &request.oid));
    // Tries of a minute each: a wait the stop did not end would take four.
    request.timeoutMs = 60000;
    std::atomic<bool> stop{false};
    request.stop = &stop;
    // The delay lets Get enter its wait first, so the flag is found by the polling loop and not
    // before the request is sent.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto result = qv::snmp::Get(request);
    stopper.join();
    EXPECT_EQ(result.status, GetStatus::kNoResponse);
    // The limit lies below the 60 seconds of the first try, so only the stop can have ended the
    // wait in time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
}

}  // namespace
