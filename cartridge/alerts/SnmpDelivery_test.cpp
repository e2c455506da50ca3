/*
 * Checks the text, result and notices of an SNMP alert's delivery without a real host. The fixture
 * registers a plain function as the host's trap sender, which records each text and returns a
 * preset answer, and it collects status notices through a test sink. A test sets up an alert,
 * calls Deliver and compares the two recordings. The recordings and the answer are reset before
 * each test, and the callback and the sink are removed after it, so no test sees another's state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/engine/HostCallbacks.h"

namespace {
namespace snmp_delivery_test {

using namespace qvm;

// At namespace scope because the host callback is a bare function pointer, which can't carry a
// pointer to the fixture.
std::vector<std::string> g_traps;
int g_answer = 1;

int RecordTrap(const char* text) {
    g_traps.push_back(text);
    return g_answer;
}

class SnmpDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_traps.clear();
        g_answer = 1;
        TheHostCallbacks().Supply(HOST_CALLBACK_SEND_TRAP, reinterpret_cast<void*>(&RecordTrap));
        // The sink captures the fixture, so TearDown must remove it before the fixture is
        // destroyed.
        SetAlertNoticeSinkForTesting([this](const AlertNoticeEvent& e) { notices_.push_back(e); });
    }
    void TearDown() override {
        TheHostCallbacks().Clear();
        SetAlertNoticeSinkForTesting(nullptr);
    }
    std::vector<AlertNoticeEvent> notices_;
};

TEST_F(SnmpDeliveryTest, TheTrapTextIsCutAsTheHostTakesIt) {
    // The prefix "Alert: " takes 7 characters. A message of 400 goes out whole as 407, while one
    // of 401 keeps 391 and gains "+": 7 + 391 + 1 = 399. At 5000 the alert's own Message is
    // shortened too, which messageAfter checks.
    struct Case {
        size_t length;
        size_t messageAfter;
        size_t text;
        bool cut;
    } cases[] = {
        {0, 0, 7, false},
        {392, 392, 399, false},
        {400, 400, 407, false},  // longer than a cut text
        {401, 401, 399, true},
        {4088, 4088, 399, true},
        {5000, 4087, 399, true},  // cut in the alert first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        g_traps.clear();
        SnmpAlert alert;
        std::string message;
        // The letters run through the alphabet, so a cut at a wrong place changes the compared
        // text.
        for (size_t i = 0; i < c.length; ++i) message += static_cast<char>('a' + i % 26);
        alert.SetMessage(message.c_str());
        EXPECT_TRUE(alert.Deliver());
        EXPECT_EQ(alert.Message.size(), c.messageAfter);
        ASSERT_EQ(g_traps.size(), 1u);
        const std::string& text = g_traps[0];
        EXPECT_EQ(text.size(), c.text);
        EXPECT_EQ(text.substr(0, 7), "Alert: ");
        if (c.cut) {
            EXPECT_EQ(text.back(), '+');
            EXPECT_EQ(text.substr(7, 391), message.substr(0, 391));
        } else {
            EXPECT_EQ(text.substr(7), message);
        }
    }
    EXPECT_TRUE(notices_.empty()) << "a delivery outside test mode sends no notice";
}

TEST_F(SnmpDeliveryTest, ControlCharactersGoOutAsTheyAre) {
    SnmpAlert alert;
    alert.SetMessage("line one\r\nline\ttwo\x01");
    EXPECT_TRUE(alert.Deliver());
    EXPECT_EQ(g_traps, std::vector<std::string>{"Alert: line one\r\nline\ttwo\x01"});
}

TEST_F(SnmpDeliveryTest, ATrapTheHostFailedToSendFailsTheDelivery) {
    // With an answer of 0 the delivery fails; the later call on the same alert succeeds because no
    // callback is registered any more.
    g_answer = 0;
    SnmpAlert alert;
    alert.SetProfileName("Core switch");
    alert.SetMessage("down");
    EXPECT_FALSE(alert.Deliver()) << "the queue tries it again";
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].window, AlertWindow::kAlertErrors);
    EXPECT_EQ(notices_[0].kind, StatusNotice::kError);
    EXPECT_EQ(notices_[0].message, WM_ALERT_SNMP_STATUS);
    EXPECT_EQ(notices_[0].profile, "Core switch");

    // A host without a trap sender: not deliverable as configured.
    TheHostCallbacks().Clear();
    notices_.clear();
    EXPECT_TRUE(alert.Deliver());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, StatusNotice::kError);
    EXPECT_EQ(notices_[0].window, AlertWindow::kAlertErrors);
}

TEST_F(SnmpDeliveryTest, ATestReportsItsBeginProgressAndEnd) {
    SnmpAlert alert;
    alert.TestMode = true;
    alert.SetMessage("Test");
    EXPECT_TRUE(alert.Deliver());
    std::vector<std::string> seen;
    for (const auto& n : notices_) {
        EXPECT_EQ(n.window, AlertWindow::kTestStatus);
        // An event whose kind is zero has its message number and parameter compared as
        // "number:parameter"; the others are compared by their text.
        seen.push_back(n.kind ? n.text : std::to_string(n.message) + ":" + std::to_string(n.param));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"5034:4", "Generating SNMP alert!", "SNMP alert done.", "5035:4"}));
}

}  // namespace snmp_delivery_test
}  // namespace
