/*
 * Checks the machine name tests with fixed names and with this computer's own host name, and the
 * handle test of Sync.h with its two invalid values.
 */
#include "cartridge/engine/MachineNames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "cartridge/engine/Sync.h"

namespace {

using namespace qvm;

TEST(MachineNames, ValidNamesHaveNoneOrTwoBackslashes) {
    // The source doubles each backslash, so the second name begins with two and the fourth with
    // three.
    struct Case { const char* name; bool valid; } cases[] = {
        {"server", true}, {"\\\\server", true}, {"\\server", false}, {"\\\\\\server", false}, {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidMachineName(c.name), c.valid);
    }
}

TEST(MachineNames, LocalComputerIgnoresCaseAndLeadingBackslashes) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string upper = host;
    // toupper needs a value in the range of unsigned char; a negative char would be undefined.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsLocalComputer(host));
    EXPECT_TRUE(IsLocalComputer(("\\\\" + upper).c_str()));
    EXPECT_FALSE(IsLocalComputer(""));
    EXPECT_FALSE(IsLocalComputer("no-such-computer.invalid"));
}

TEST(MachineNames, HandlesThatAreNeitherNullNorMinusOneAreValid) {
    int object = 0;
    EXPECT_TRUE(IsValidHandle(&object));
    EXPECT_FALSE(IsValidHandle(nullptr));
    EXPECT_FALSE(IsValidHandle(reinterpret_cast<void*>(static_cast<intptr_t>(-1))));
}

}  // namespace
