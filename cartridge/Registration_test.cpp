/*
 * Calls the cartridge's exported functions directly and checks their answers: identity, callback
 * codes, operation lookup, menu changes and the data record. Tests that need the library call
 * Attach() first. The menu test works on a local Menu and does not attach. The last test uses no
 * fixture and pins down what the exports answer with no library attached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cartridge/CartridgeTestFixture.h"
#include "platform/ui/Menu.h"
#include "qvm/Cartridge.h"

namespace {

using qvmtest::CartridgeTest;

// Serves only as a valid function address to hand over; no test here calls it.
void Changed(void*) {}

TEST_F(CartridgeTest, RegistrationAnswersVersionNumberAndName) {
    Attach();
    int major = 0, minor = 0, number = 0;
    char name[80] = {};
    EXPECT_EQ(InitializeSupportLibrary(nullptr, &major, &minor, &number, name), 1);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(number, 4);
    EXPECT_STREQ(name, "Alerting/Monitoring");
    // The same function is refused under code 2 and taken under code 14, so the code alone decides
    // the answer.
    EXPECT_EQ(SupplyCallback(2, reinterpret_cast<void*>(&Changed)), 0);
    EXPECT_EQ(SupplyCallback(14, reinterpret_cast<void*>(&Changed)), 1);
}

TEST_F(CartridgeTest, OperationCodesAnswerTheirExports) {
    Attach();
    for (int code : {6, 10, 13, 0, 100}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(IsFunctionSupported(code), nullptr);
    }
    // The addresses must match exactly, because the lookup returns an untyped pointer and nothing
    // else would reveal a code wired to the wrong export.
    EXPECT_EQ(IsFunctionSupported(26), reinterpret_cast<void*>(&QVM_GetProfileHelp));
    EXPECT_EQ(IsFunctionSupported(1), reinterpret_cast<void*>(&PSL_GenerateReport));
    EXPECT_EQ(IsFunctionSupported(7), reinterpret_cast<void*>(&PSL_EditScheduledEvent));
    EXPECT_STREQ(PSL_GetProfileHelp(0, 0),
                 "Report on site quality and detect problem areas on your web site: broken links, slow pages, HTML "
                 "syntax and more.");
    EXPECT_EQ(IsFunctionSupported(29), reinterpret_cast<void*>(&QVM_GetMainListText));
    EXPECT_EQ(IsFunctionSupported(47), reinterpret_cast<void*>(&QVM_GetData));
    EXPECT_EQ(IsFunctionSupported(45), reinterpret_cast<void*>(&PSL_INITMENU_ADD));
    EXPECT_EQ(IsFunctionSupported(32), reinterpret_cast<void*>(&QVM_StartService));
    EXPECT_EQ(IsFunctionSupported(14), reinterpret_cast<void*>(&QVM_ShutDown));
    EXPECT_EQ(std::string(QVM_GetProfileHelp(0, 0)),
              "Report on server health and server accessibility. Monitors servers and generate alerts on server "
              "events.");
    // The list carries no length; a zero entry ends it, so the loop stops there and the count
    // leaves the terminator out.
    int* buttons = QVM_GetCoolbarButtonList();
    int count = 0;
    while (buttons[count]) ++count;
    EXPECT_EQ(count, 10);
    EXPECT_EQ(QVM_IsShutDownOK(), 1);
    EXPECT_EQ(QVM_OnRemoteCommand(nullptr, nullptr), 1);
}

// The pair a, b decides. With a at 1 the item goes whatever b is, as in 1,7. With a at 0 it goes
// only when b is 0 too, so 0,1 keeps it, and 2,0 keeps it as well.
TEST_F(CartridgeTest, MenuCommand5010IsDeletedForFirstOrEmptySelection) {
    struct Case { int a, b; bool deleted; } cases[] = {{0, 0, true}, {1, 0, true}, {1, 7, true}, {0, 1, false},
                                                      {2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        qv::ui::Menu menu;
        menu.Append(5000, "New");
        menu.Append(5010, "Edit");
        PSL_INITMENU_ADD(nullptr, &menu, c.a, c.b, 0);
        EXPECT_EQ(menu.Has(5010), !c.deleted);
        EXPECT_TRUE(menu.Has(5000));
        // The second call must leave the menu as the first one left it: one item after a deletion,
        // otherwise two.
        PSL_INITMENU_MODIFY(nullptr, &menu, 0, 0, 0);
        EXPECT_EQ(menu.items().size(), c.deleted ? 1u : 2u);
    }
}

TEST_F(CartridgeTest, GetDataFillsTheCartridgeRecordAndIgnoresOtherCodes) {
    Attach();
    CARTRIDGE_INFO info;
    std::memset(&info, 0, sizeof info);
    // A bit set beforehand shows that the export adds its own bit and keeps the caller's: 0x10
    // becomes 0x11, not 0x01.
    info.Flags = 0x10;
    EXPECT_EQ(QVM_GetData(const_cast<char*>("/suite"), &info, 5), 1);
    EXPECT_EQ(info.CartridgeNumber, 4);
    EXPECT_EQ(info.Flags, 0x11);
    EXPECT_STREQ(info.Name, "Monitoring & Alerting");
    EXPECT_STREQ(info.ProfilePattern, "/suite/qvm_alrt/datfiles/*.amp");
    EXPECT_STREQ(info.SchedulePattern, "/suite/qvm_alrt/datfiles/*.ams");
    EXPECT_STREQ(info.MemorizedPattern, "/suite/qvm_alrt/datfiles/*.amr");
    EXPECT_STREQ(info.ReportFolder, "/suite/reports/alert");
    EXPECT_STREQ(info.ReportFilter, "Hyper Text Markup\001*.HTM\001\001");

    // Code 9 still answers 1 but must touch neither buffer. Both are far too small to be filled as
    // a CARTRIDGE_INFO.
    char in[16] = "in", out[16] = "out";
    EXPECT_EQ(QVM_GetData(in, out, 9), 1);
    EXPECT_STREQ(in, "in");
    EXPECT_STREQ(out, "out");
    EXPECT_EQ(QVM_GetData(nullptr, nullptr, 5), 1);
}

// Plain TEST instead of TEST_F, so no fixture sets anything up and Attach() is not called.
TEST(CartridgeDetached, ExportsAnswerWithoutAnAttachedLibrary) {
    EXPECT_EQ(IsFunctionSupported(6), nullptr);
    char in[4] = "x";
    EXPECT_EQ(QVM_GetData(in, in, 6), 1);
    EXPECT_EQ(GetProtocolCount(), 0);
    EXPECT_STREQ(GetProtocolName(13), "");
    EXPECT_EQ(QVM_StartService(), 0);
    EXPECT_EQ(QVM_ShutDown(), 1ul);
}

}  // namespace
