// The pager queue's worker delivers the queued pages through the modem of
// [Modem] COM1, and keeps a failed one for another attempt.
#include "cartridge/alerts/PagerDelivery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SerialPort.h"
#include "cartridge/engine/AlertCartridge.h"
#include "tests/support/ModemSimulator.h"

namespace {

using namespace qvm;
using namespace std::chrono_literals;

// Runs the real queue worker against a simulated modem. Notices are discarded, because the tests
// look only at the queue folder and at what the modem received.
class PagerQueueTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        SetSerialClockForTesting(&clock_);
        SetAlertNoticeSinkForTesting([](const AlertNoticeEvent&) {});
    }
    void TearDown() override {
        // The service stops first: its worker may still be using the clock, which is a member of
        // this fixture.
        QVM_ShutDown();
        SetSerialClockForTesting(nullptr);
        SetAlertNoticeSinkForTesting(nullptr);
        CartridgeTest::TearDown();
    }
    // Queues a page for COM1 while the service is not running, as a page
    // kept from an earlier run.
    void KeepPage(const qvtest::ModemSimulator& sim) {
        qvtest::WriteFile(Cartridge("qvm_alrt.ini"), "[Modem]\r\nCOM1=" + sim.path() + "\r\n");
        Attach();
        ::mkdir(Cartridge("queue").c_str(), 0755);
        PagerAlert pager;
        pager.SetModemDelivery();
        pager.SetNumber("5551234");
        pager.SetPagerID("12");
        pager.SetMessage("Router is down");
        pager.SetProfileName("Router");
        // Written straight into the queue folder, so the service finds the page there when it
        // starts.
        ASSERT_TRUE(pager.Write(Cartridge("queue/lert0001.pap")));
    }
    template <typename Done>
    static bool WaitFor(Done done) {
        // Measured in real time and not on the stepping clock, because the worker runs in a thread
        // of its own.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        return done();
    }

    qvtest::SteppingClock clock_;
};

TEST_F(PagerQueueTest, AKeptPageIsDeliveredWhenTheServiceStarts) {
    qvtest::ModemSimulator sim;
    KeepPage(sim);
    ASSERT_EQ(QVM_StartService(), 1);
    ASSERT_TRUE(WaitFor([&] { return ListQueueFiles(Cartridge("queue")).empty(); }));
    const auto blocks = sim.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    // The literal is split after "\x02" because the digits of "12" would otherwise belong to the
    // hex escape. The 20 characters compared end with "\x03"; what follows it is not checked.
    EXPECT_EQ(blocks[0].substr(0, 20), "\x02" "12\rRouter is down\r\x03");
}

TEST_F(PagerQueueTest, ARefusedPageStaysQueuedForAnotherAttempt) {
    qvtest::ModemScript script;
    // The modem answers each block with 0x15, the ASCII NAK, so the page counts as refused.
    script.blockReply = "\r\x15\r";
    qvtest::ModemSimulator sim(script);
    KeepPage(sim);
    ASSERT_EQ(QVM_StartService(), 1);
    ASSERT_TRUE(WaitFor([&] {
        for (const QueueFileInfo& file : ListQueueFiles(Cartridge("queue")))
            if (file.retryCount >= 1) return true;
        return false;
    }));
    EXPECT_GE(sim.Blocks().size(), 1u);
    // Stopping the worker first keeps the file from changing while it is examined.
    QVM_ShutDown();
    const auto files = ListQueueFiles(Cartridge("queue"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].valid);
    EXPECT_EQ(PagerAlert(files[0].path).Message, "Router is down");
}

}  // namespace
