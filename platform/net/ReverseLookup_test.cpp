// The reverse look-up door: dotted texts, and the back end a caller gives.
#include "platform/net/ReverseLookup.h"

#include <gtest/gtest.h>

namespace {

using qv::net::DottedAddress;
using qv::net::ParseDottedAddress;

// Looks at the bytes as they lie in memory, so the result is the same on little-endian and
// big-endian machines.
TEST(ReverseLookup, ParsesDottedAddressesIntoTheStoredByteOrder) {
    auto address = ParseDottedAddress("10.0.0.5");
    ASSERT_TRUE(address);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&*address);
    EXPECT_EQ(10, bytes[0]);
    EXPECT_EQ(5, bytes[3]);
    EXPECT_EQ("10.0.0.5", DottedAddress(*address));
    EXPECT_EQ("255.255.255.255", DottedAddress(*ParseDottedAddress("255.255.255.255")));
    // Each text breaks one rule: too few or too many parts, a value above 255, a trailing blank,
    // letters, an empty part, and four digits even though their value is 1.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "a.b.c.d", "1..2.3", "0001.2.3.4"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseDottedAddress(bad));
    }
    EXPECT_FALSE(ParseDottedAddress(nullptr));
}

TEST(ReverseLookup, AGivenBackEndAnswersInsteadOfTheSystem) {
    // Knows a single address, so the two look-ups below cover an answer and a miss without the
    // system's resolver.
    const qv::net::ReverseLookupBackEnd backEnd = [](uint32_t address) -> std::optional<std::string> {
        if (DottedAddress(address) == "192.0.2.7") return "seven.example.net";
        return std::nullopt;
    };
    EXPECT_EQ("seven.example.net", qv::net::ReverseLookup(*ParseDottedAddress("192.0.2.7"), &backEnd).value_or(""));
    // A miss stays a miss, which also shows that there is no fallback to the system.
    EXPECT_FALSE(qv::net::ReverseLookup(*ParseDottedAddress("192.0.2.8"), &backEnd));
}

}  // namespace
