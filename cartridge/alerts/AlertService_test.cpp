#include "cartridge/alerts/AlertService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/engine/AlertCartridge.h"

namespace {

using namespace qvm;

class AlertServiceTest : public qvmtest::CartridgeTest {};

TEST_F(AlertServiceTest, TheServiceStartMakesTheQueuesAndKeepsKindsWithoutDeliveryAsFiles) {
    Attach();
    AlertCartridge* cartridge = TheCartridge();
    EXPECT_EQ(cartridge->GetEmailQueue(), nullptr);
    ASSERT_EQ(QVM_StartService(), 1);
    ASSERT_NE(cartridge->GetEmailQueue(), nullptr);
    EXPECT_TRUE(ServiceRunning);
    EXPECT_TRUE(cartridge->GetEmailQueue()->Running());
    EXPECT_EQ(cartridge->GetEmailQueue()->folder(), Cartridge("queue/"));

    SnmpAlert trap;
    trap.Address = "127.0.0.1";
    PagerAlert pager;
    EXPECT_TRUE(cartridge->GetSnmpQueue()->Enqueue(trap));
    EXPECT_TRUE(cartridge->GetPagerQueue()->Enqueue(pager));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ListQueueFiles(Cartridge("queue")).size(), 2u);  // written and kept

    EXPECT_EQ(QVM_ShutDown(), 1ul);
    EXPECT_FALSE(ServiceRunning);
    EXPECT_FALSE(cartridge->GetEmailQueue()->Running());
    EXPECT_FALSE(cartridge->GetSnmpQueue()->Enqueue(trap));  // no service: dropped
    EXPECT_EQ(ListQueueFiles(Cartridge("queue")).size(), 2u);

    // A new start keeps the same queues and what they hold.
    AlertQueue* email = cartridge->GetEmailQueue();
    ASSERT_EQ(QVM_StartService(), 1);
    EXPECT_EQ(cartridge->GetEmailQueue(), email);
    EXPECT_EQ(ListQueueFiles(Cartridge("queue")).size(), 2u);
    QVM_ShutDown();
}

}  // namespace
