/*
 * Checks e-mail delivery at two levels. The first tests call EmailAlert directly with a recording
 * mail function and a notice sink, so recipients, texts, results and notices can be compared
 * without a server. The later ones put alerts into a queue, let its worker deliver them over SMTP
 * to a sink on this machine, and compare what arrived, what stayed queued and what was reported.
 */
#include "cartridge/alerts/EmailDelivery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <mutex>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/EmailAlert.h"
#include "platform/ini/Ini.h"
#include "platform/sync/Mutex.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;
using namespace std::chrono_literals;

struct Call {
    std::string recipient;
    std::string subject;
    std::string body;
};

// Delivers through a recording mail function and watches the notices.
class EmailDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMailFunctionForTesting([this](const std::string& to, const std::string& subject, const std::string& body,
                                         const qv::mail::Progress&, std::string* error) {
            calls_.push_back({to, subject, body});
            // A refused recipient has already been recorded above, so calls_ lists attempts and
            // not successes.
            if (refuse_.count(to)) {
                *error = "550 refused";
                return -1;
            }
            return 0;
        });
        SetAlertNoticeSinkForTesting([this](const AlertNoticeEvent& e) { notices_.push_back(e); });
    }
    void TearDown() override {
        // Both hooks are global and capture this fixture, so they must be gone before it is
        // destroyed.
        SetMailFunctionForTesting(nullptr);
        SetAlertNoticeSinkForTesting(nullptr);
    }
    std::vector<std::string> Recipients() const {
        std::vector<std::string> out;
        for (const Call& c : calls_) out.push_back(c.recipient);
        return out;
    }
    // Events of kind 0 are left out. The test-mode test relies on this: it expects the begin and
    // end messages to add no text to the list.
    std::vector<std::string> Texts(AlertWindow window) const {
        std::vector<std::string> out;
        for (const auto& n : notices_)
            if (n.window == window && n.kind != 0) out.push_back(n.text);
        return out;
    }

    std::vector<Call> calls_;
    std::set<std::string> refuse_;
    std::vector<AlertNoticeEvent> notices_;
};

TEST(EmailRecipients, AreSplitOnRunsOfSemicolonsCommasAndBlanks) {
    struct Case {
        const char* address;
        std::vector<std::string> recipients;
    } cases[] = {
        {"a@x;b@x", {"a@x", "b@x"}},
        {"a@x, b@x", {"a@x", "b@x"}},
        {"a@x ;; b@x", {"a@x", "b@x"}},
        {"a@x;", {"a@x"}},
        {" a@x", {"a@x"}},
        {";, ;", {}},
        {"", {}},
    };
    // The last two cases must give an empty list and not a list holding an empty name, which
    // Deliver would try to mail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(EmailAlert::SplitRecipients(c.address), c.recipients);
    }
}

TEST_F(EmailDeliveryTest, EveryRecipientGetsOneMessageWithTheDefaultsForEmptyTexts) {
    // Subject and message are left unset, so that Deliver has to put in its default texts.
    EmailAlert alert;
    alert.SetAddress("ops@example.net; dev@example.net");
    EXPECT_TRUE(alert.Deliver());
    EXPECT_EQ(Recipients(), (std::vector<std::string>{"ops@example.net", "dev@example.net"}));
    EXPECT_EQ(calls_[0].subject, "Quorvane Alert");
    EXPECT_EQ(calls_[0].body, "This message intentionally left blank.");
    EXPECT_TRUE(notices_.empty());  // nothing to say outside test mode when all went well
}

TEST_F(EmailDeliveryTest, EachRecipientHasItsOwnResultAndOnlyFailedOnesAreKeptForTheRetry) {
    // addressAfter shows when Address is rewritten. After a success it keeps its comma as typed;
    // after a failure it is rebuilt from the failed recipients, so with both refused "first@x,
    // second@x" turns into "first@x; second@x".
    struct Case {
        std::set<std::string> refused;
        bool delivered;
        const char* addressAfter;
    } cases[] = {
        {{"first@x"}, false, "first@x"},  // a good last call does not hide a failed first one
        {{"second@x"}, false, "second@x"},
        {{}, true, "first@x, second@x"},
        {{"first@x", "second@x"}, false, "first@x; second@x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addressAfter);
        refuse_ = c.refused;
        // The fixture's lists last through the whole loop; without clearing them, the counts of
        // one case would include the calls and notices of the cases before it.
        calls_.clear();
        notices_.clear();
        EmailAlert alert;
        alert.SetProfileName("Shop");
        alert.SetAddress("first@x, second@x");
        EXPECT_EQ(alert.Deliver(), c.delivered);
        // Two calls in every case, because a refused first recipient must not keep the second from
        // being tried.
        EXPECT_EQ(calls_.size(), 2u);
        EXPECT_EQ(alert.Address, c.addressAfter);
        const auto errors = Texts(AlertWindow::kAlertErrors);
        if (c.delivered) {
            EXPECT_TRUE(errors.empty());
        } else {
            // Each refused recipient has its own notice and one more closes the alert, so two
            // refusals give three notices.
            ASSERT_EQ(errors.size(), c.refused.size() + 1);
            EXPECT_NE(errors[0].find("550 refused"), std::string::npos);
            EXPECT_EQ(errors.back(), "Email alert generation failed");
            EXPECT_EQ(notices_.back().profile, "Shop");
        }
    }
}

TEST_F(EmailDeliveryTest, ARecipientOrSubjectCarryingLineBreaksCannotAddHeaders) {
    EmailAlert alert;
    // Line breaks do not separate recipients, so this splits at the semicolon into "ok@x" and one
    // text that still holds the break. There is no blank after "Bcc:" because a blank would split
    // the text there.
    alert.SetAddress("ok@x;evil@x\r\nBcc:victim@x");
    alert.SetSubject("Down\r\nBcc: victim@x");
    EXPECT_FALSE(alert.Deliver());
    // The refused recipient never reaches the mail function.
    EXPECT_EQ(Recipients(), std::vector<std::string>{"ok@x"});
    EXPECT_EQ(alert.Address, "evil@x\r\nBcc:victim@x");
    // The subject is handed on; the mail function folds it (see platform/mail).
    qv::mail::Settings settings;
    settings.from = "monitor@x";
    const std::string text = qv::mail::ComposeMessage(settings, {"ok@x", calls_[0].subject, "b"}, 0, "<id@x>");
    // The two line-break characters come out as two blanks, which keeps the whole subject on one
    // header line.
    EXPECT_NE(text.find("Subject: Down  Bcc: victim@x\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
}

TEST_F(EmailDeliveryTest, NoAddressFailsWithoutANoticeAndTestModeReportsToTheTestWindow) {
    // Without an address Deliver skips its sending block and the notices in it, so outside test
    // mode the false result is the only sign of failure.
    EmailAlert none;
    EXPECT_FALSE(none.Deliver());
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(notices_.empty());

    EmailAlert test;
    test.TestMode = true;
    test.SetAddress("a@x");
    EXPECT_TRUE(test.Deliver());
    ASSERT_GE(notices_.size(), 2u);
    // Begin and end must enclose all the other events of a test delivery.
    EXPECT_EQ(notices_.front().message, WM_ALERT_KIND_BEGIN);
    EXPECT_EQ(notices_.back().message, WM_ALERT_KIND_END);
    EXPECT_EQ(Texts(AlertWindow::kTestStatus),
              (std::vector<std::string>{"Generating email alert!", "Email alert successfully sent", "Email alert done."}));
    EXPECT_TRUE(Texts(AlertWindow::kAlertErrors).empty());
}

// The whole road against a real SMTP server on loopback: a queued alert
// through the e-mail queue's worker, the suite's [eMail] settings and SMTP.
class EmailOverSmtpTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ::mkdir((suite_ / "mails").c_str(), 0755);
        SetAlertNoticeSinkForTesting([this](const AlertNoticeEvent& e) {
            // The queue's worker delivers on its own thread, so events can arrive there while the
            // test reads the list.
            std::lock_guard<std::mutex> lock(lock_);
            notices_.push_back(e);
        });
    }
    void TearDown() override {
        // The flag is global and a queue drops alerts while it is off, so leaving it on would
        // carry over into later tests.
        ServiceRunning = false;
        SetAlertNoticeSinkForTesting(nullptr);
        CartridgeTest::TearDown();
    }
    // Writes the settings a delivery reads, so it must be called before the queue's worker starts.
    void Settings(const std::string& server) {
        qvtest::WriteFile(suite_ / "quorvane.ini",
                          "[eMail]\r\neMailType=SMTP\r\nSMTPServer=" + server +
                              "\r\nFrom=monitor@localhost\r\nReplyTo=monitor@localhost\r\n");
    }
    static AlertQueue::Options Fast() {
        AlertQueue::Options options;
        options.pauseMs = 1;
        options.idleMs = 5;
        return options;
    }
    // The queue handles its items as QueuedAlert, so the e-mail type is restored here. The result
    // of Deliver tells the queue whether the attempt succeeded or a retry is needed.
    static AlertQueue::Deliverer Deliver() {
        return [](QueuedAlert& q) { return q.As<EmailAlert>()->Deliver(); };
    }
    // Tries the condition every 5 ms for up to 20 s. It is evaluated once more on return, so done
    // must bear being called repeatedly, and a condition that comes true at the last moment still
    // counts.
    bool WaitFor(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        return done();
    }

    std::mutex lock_;
    std::vector<AlertNoticeEvent> notices_;
};

TEST_F(EmailOverSmtpTest, AQueuedAlertReachesEveryRecipientAndTheSettingsStayUntouched) {
    qvtest::SmtpSink sink({suite_ / "mails", {}});
    ASSERT_TRUE(sink.ok()) << sink.error();
    Settings(sink.Server());
    const std::string settingsBefore = qvtest::ReadFile(suite_ / "quorvane.ini");
    ServiceRunning = true;
    AlertQueue queue(AlertKind::kEmail, Cartridge("queue"), Fast());
    EmailAlert alert;
    alert.SetAddress("ops@localhost; dev@localhost");
    // Quotes, a line break and letters outside ASCII must all arrive unchanged in the UTF-8 body.
    alert.SetMessage("Profile \"Shop\" is DOWN.\r\nGrüße");
    ASSERT_TRUE(queue.Enqueue(alert));
    queue.StartThread(Deliver());
    // The second mail can arrive before the worker has removed the alert's file, so the wait
    // covers both.
    ASSERT_TRUE(WaitFor([&] { return sink.Messages().size() == 2 && ListQueueFiles(Cartridge("queue")).empty(); }));
    queue.StopThread();
    const auto mails = sink.Messages();
    // Each recipient gets a message of its own, in the order of the address, and not one message
    // sent to both.
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"ops@localhost"});
    EXPECT_EQ(mails[1].to, std::vector<std::string>{"dev@localhost"});
    for (const auto& mail : mails) {
        EXPECT_NE(mail.text.find("Subject: Quorvane Alert\r\n"), std::string::npos) << mail.text;
        EXPECT_NE(mail.text.find("From: monitor@localhost\r\n"), std::string::npos);
        EXPECT_NE(mail.text.find("Reply-To: monitor@localhost\r\n"), std::string::npos);
        EXPECT_NE(mail.text.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
        EXPECT_NE(mail.text.find("Message-ID: <"), std::string::npos);
        EXPECT_NE(mail.text.find("\r\n\r\nProfile \"Shop\" is DOWN.\r\nGrüße\r\n"), std::string::npos);
    }
    EXPECT_EQ(qvtest::ReadFile(suite_ / "quorvane.ini"), settingsBefore);
}

TEST_F(EmailOverSmtpTest, ARefusedRecipientIsRetriedAloneAndAStoppedServerIsAFailedAttempt) {
    qvtest::SmtpSink sink({suite_ / "mails", {"dev@localhost"}});
    ASSERT_TRUE(sink.ok()) << sink.error();
    Settings(sink.Server());
    ServiceRunning = true;
    AlertQueue::Options options = Fast();
    options.idleMs = 60000;  // the retry copy waits for the test
    AlertQueue queue(AlertKind::kEmail, Cartridge("queue"), options);
    EmailAlert alert;
    // The refused recipient comes first, so the success that follows must not hide its failure.
    alert.SetAddress("dev@localhost, ops@localhost");
    ASSERT_TRUE(queue.Enqueue(alert));
    queue.StartThread(Deliver());
    ASSERT_TRUE(WaitFor([&] {
        auto files = ListQueueFiles(Cartridge("queue"));
        // A single file with a retry count of 1 means that the first attempt is over and its retry
        // copy has been written.
        return files.size() == 1 && files[0].retryCount == 1;
    }));
    queue.StopThread();
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].to, std::vector<std::string>{"ops@localhost"});
    const auto files = ListQueueFiles(Cartridge("queue"));
    // Reading the copy back from its file shows that the narrowed address was saved and not just
    // changed in memory.
    EXPECT_EQ(EmailAlert(files[0].path).Address, "dev@localhost");
    {
        std::lock_guard<std::mutex> lock(lock_);
        ASSERT_FALSE(notices_.empty());
        EXPECT_EQ(notices_.back().text, std::string("Email alert generation failed"));
        EXPECT_NE(std::string(notices_.front().text).find("dev@localhost"), std::string::npos);
    }

    // With the server gone the attempt fails with the reason in its notice.
    const int port = sink.port();
    // The port is read before the stop because the error text is expected to name it.
    sink.Stop();
    notices_.clear();
    // Delivered directly and not through the queue. The one recipient gives its own error notice
    // first and the closing notice follows, hence at least two.
    EmailAlert again(files[0].path);
    EXPECT_FALSE(again.Deliver());
    std::lock_guard<std::mutex> lock(lock_);
    ASSERT_GE(notices_.size(), 2u);
    EXPECT_NE(notices_.front().text.find("dev@localhost: "), std::string::npos);
    EXPECT_NE(notices_.front().text.find(std::to_string(port)), std::string::npos) << notices_.front().text;
}

}  // namespace
