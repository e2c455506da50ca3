/*
 * Drives the alert service through QVM_StartService and QVM_ShutDown on a fixture cartridge and
 * checks what ends up in the queue folder and the log. One test follows the queues over two starts
 * with entries that stay behind as files. The other follows an alert from GenerateAlerts to one
 * log entry and one queue file.
 */
#include "cartridge/alerts/AlertService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/alerts/GenerateAlerts.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorStatus.h"

namespace {

using namespace qvm;

class AlertServiceTest : public qvmtest::CartridgeTest {};

TEST_F(AlertServiceTest, TheServiceStartMakesTheQueuesAndKeepsKindsWithoutDeliveryAsFiles) {
    Attach();
    AlertCartridge* cartridge = TheCartridge();
    // Attaching alone makes no queues; they come with the service start.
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
    // Gives the workers time to take up both entries, so the count below is of files that outlast
    // a running worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ListQueueFiles(Cartridge("queue")).size(), 2u);  // written and kept

    EXPECT_EQ(QVM_ShutDown(), 1ul);
    EXPECT_FALSE(ServiceRunning);
    // The queue objects outlive the shutdown, so the same pointer can still be asked.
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

TEST_F(AlertServiceTest, AProfilesAlertGoesToTheCartridgesLogAndQueueFolder) {
    // Disabled, so the run polls nothing.
    qvtest::WriteFile(Dat("lert0000.amp"),
                      "[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nDescription=Router\r\n[Monitor]\r\n"
                      "MonitorType=PING\r\nHostName=10.255.255.1\r\nDisabled=1\r\n[Alert_Email_List]\r\nl0=lert0000.rap\r\n");
    qvtest::WriteFile(Dat("lert0000.rap"),
                      "[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nDescription=Ops\r\nType=EMAIL\r\n"
                      "[AlertConfig]\r\nemail=1\r\n[Email]\r\nAddress=ops@localhost\r\nMessage=<mt>\r\n"
                      "ProfileName=<mt>\r\nSubject=<mt>\r\nTestMode=0\r\n");
    Attach();
    // The service has to run before the alert is raised, because a queue refuses entries while it
    // is stopped.
    ASSERT_EQ(QVM_StartService(), 1);
    AlertCartridge* cartridge = TheCartridge();
    MonitorStatus record;
    record.Profile = cartridge->Profiles.at(0);
    record.Host = "10.255.255.1";
    GenerateAlerts(&record, 0, "2 Missing reply from Ping");
    bool logged = false;
    for (const auto& entry : qvmtest::ReadStatusLog(Cartridge("qvm_alrt.log")))
        for (const auto& [id, text] : entry) logged = logged || (id == 6 && text == "email ops@localhost");
    EXPECT_TRUE(logged);
    const auto files = ListQueueFiles(Cartridge("queue"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].kind, AlertKind::kEmail);
    // The alert is rebuilt from its queue file. Its ProfileName is the monitor profile's
    // Description, not the recipient's, which is "Ops".
    EXPECT_EQ(EmailAlert(files[0].path).ProfileName, "Router");
    QVM_ShutDown();
}

}  // namespace
