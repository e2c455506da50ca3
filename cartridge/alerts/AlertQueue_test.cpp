#include "cartridge/alerts/AlertQueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <mutex>
#include <thread>

#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "platform/sync/Mutex.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;
using namespace std::chrono_literals;

// What a test deliverer saw of one delivery.
struct Attempt {
    // Empty for a test alert, which has no queue file.
    std::string file;
    // Empty as well when the delivered alert is not an e-mail.
    std::string address;
    // Failures before this attempt, so a fresh alert records 0.
    uint32_t retryCount;
    bool test;
};

// Queues are locals of the test bodies, so their destructors have joined the workers before
// TearDown runs and before the members that the callbacks use are destroyed.
class AlertQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::secret::SetKeyFile(dir_ / "key");
        // Must be set before a test builds its queue, which keeps the lock folder in force at its
        // construction.
        qv::sync::SetLockFolder(dir_ / "run/");
        ::mkdir(Folder().c_str(), 0755);
        // While this is clear Enqueue drops alerts and a worker ends, so it has to be set before
        // either is used.
        ServiceRunning = true;
    }
    void TearDown() override {
        ServiceRunning = false;
        qv::secret::SetKeyFile("");
    }

    std::string Folder() const { return dir_ / "queue"; }
    std::string Path(const char* name) const { return Folder() + "/" + name; }

    // Options for tests that wait in real time: an empty queue is reloaded every 5 ms, so a sleep
    // of 30 ms leaves room for several reloads. The retry limit is a parameter because the number
    // of attempts is what several tests measure.
    AlertQueue::Options Fast(int retries = 3) {
        AlertQueue::Options options;
        options.pauseMs = 1;
        options.idleMs = 5;
        options.disabledMs = 5;
        options.mutexStepMs = 20;
        options.retryLimit = [retries] { return retries; };
        // The last delay repeats, so this single zero serves every retry: a copy is due as soon as
        // a reload sees it.
        options.retryDelaysMs = {0};
        // Read on the worker thread while a test changes it, hence the atomic flag.
        options.alertsDisabled = [this] { return disabled_.load(); };
        return options;
    }

    static EmailAlert Mail(const char* address) {
        EmailAlert alert;
        alert.SetAddress(address);
        alert.SetMessage("text");
        return alert;
    }

    // A deliverer that records each attempt and answers result.
    AlertQueue::Deliverer Recorder(bool result) {
        return [this, result](QueuedAlert& alert) {
            std::lock_guard<std::mutex> lock(lock_);
            // Null for an alert of another kind; the attempt is then still recorded, with an empty
            // address and test false, which is enough for a test that only counts.
            EmailAlert* mail = alert.As<EmailAlert>();
            attempts_.push_back({alert.File, mail ? mail->Address : "", alert.RetryCount, mail && mail->TestMode});
            changed_.notify_all();
            return result;
        };
    }
    // Waits (bounded) until done() holds.
    bool WaitFor(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // The condition runs with lock_ held, so it may read attempts_ directly but must
                // not lock lock_ itself: the mutex is not recursive and the test would deadlock.
                std::lock_guard<std::mutex> lock(lock_);
                if (done()) return true;
            }
            // Sleeps with the lock released; otherwise the deliverer could not record the attempt
            // being waited for.
            std::this_thread::sleep_for(2ms);
        }
        std::lock_guard<std::mutex> lock(lock_);
        // One last look, so that a condition met during the final sleep still counts.
        return done();
    }
    // Counts files whether or not they are valid, since the listing carries both. It takes no lock
    // and can therefore be used inside WaitFor.
    size_t FileCount(AlertKind kind) {
        size_t n = 0;
        for (const auto& f : ListQueueFiles(Folder())) n += f.kind == kind;
        return n;
    }

    qvtest::TempDir dir_;
    std::atomic<bool> disabled_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    // Guarded by lock_ while a worker runs.
    std::vector<Attempt> attempts_;
};

// The cases cover an empty folder, highest plus one, the wrap and the matching of names. With
// 9999, 0000 and 0001 taken, nothing follows 9999 within four digits and the search from 0000
// stops at 0002. In the last case the upper-case name counts as number 7, while the name with a
// letter after its digits is ignored.
TEST_F(AlertQueueTest, NumbersFollowTheHighestAndWrapToTheFirstFree) {
    struct Case {
        std::vector<const char*> files;
        AlertKind kind;
        const char* expected;
    } cases[] = {
        {{}, AlertKind::kEmail, "lert0000.eap"},
        {{"lert0003.eap", "lert0010.eap"}, AlertKind::kEmail, "lert0011.eap"},
        {{"lert9999.pap", "lert0000.pap", "lert0001.pap"}, AlertKind::kPager, "lert0002.pap"},
        {{"lert0005.aap"}, AlertKind::kEmail, "lert0000.eap"},  // each kind numbers its own files
        {{"LERT0007.EAP", "lert0002x.eap"}, AlertKind::kEmail, "lert0008.eap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        qvtest::TempDir folder;
        // Empty files are enough: a number is in use by its name alone, whatever the file holds.
        for (const char* name : c.files) qvtest::WriteFile(folder / name, "");
        EXPECT_EQ(AlertQueue(c.kind, folder.path()).NewFileName(), folder / c.expected);
    }
}

TEST_F(AlertQueueTest, WhenEveryFourDigitNumberIsTakenAlertsGoOnPast9999) {
    // Takes 0000 to 9999, so the search for a free number finds none and the next alert has to
    // become 10000.
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/lert%04d.eap", n);
        int fd = ::open((Folder() + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ::close(fd);
    }
    AlertQueue queue(AlertKind::kEmail, Folder());
    EXPECT_TRUE(queue.Enqueue(Mail("a@example.net")));
    EXPECT_TRUE(EmailAlert::IsValidFile(Path("lert10000.eap")));
    // The five-digit name counts as the highest in use, so numbering goes on from it instead of
    // searching from 0000 again.
    EXPECT_EQ(queue.NewFileName(), Path("lert10001.eap"));
}

TEST_F(AlertQueueTest, EnqueueWritesACompleteFileOnlyWhileTheServiceRuns) {
    AlertQueue queue(AlertKind::kEmail, Folder());
    ServiceRunning = false;
    EXPECT_FALSE(queue.Enqueue(Mail("a@example.net")));
    EXPECT_EQ(FileCount(AlertKind::kEmail), 0u);
    ServiceRunning = true;
    EXPECT_FALSE(queue.Enqueue(AudioAlert()));  // not this queue's kind
    EXPECT_TRUE(queue.Enqueue(Mail("a@example.net")));
    // The number is still 0000, which shows that the two refused calls used none up.
    EXPECT_TRUE(EmailAlert::IsValidFile(Path("lert0000.eap")));
}

TEST_F(AlertQueueTest, EightThreadsEnqueueingAtOnceGetEightFiles) {
    // The threads share one queue and compete for the same next number. Eight valid files with
    // eight different addresses prove that no rename replaced another thread's file.
    AlertQueue queue(AlertKind::kEmail, Folder());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&queue, i] { queue.Enqueue(Mail(("u" + std::to_string(i) + "@example.net").c_str())); });
    for (auto& t : threads) t.join();
    auto files = ListQueueFiles(Folder());
    ASSERT_EQ(files.size(), 8u);
    std::set<std::string> addresses;
    for (const auto& f : files) {
        EXPECT_TRUE(f.valid);
        addresses.insert(EmailAlert(f.path).Address);
    }
    EXPECT_EQ(addresses.size(), 8u);
}

// Limit 3 must give attempts with counts 0, 1 and 2; limit 1 gives up at the first failure and
// leaves no copy.
TEST_F(AlertQueueTest, AFailingAlertIsTriedRetryCountTimesUnderNewNumbers) {
    for (int limit : {3, 1}) {
        SCOPED_TRACE(limit);
        attempts_.clear();
        AlertQueue queue(AlertKind::kEmail, Folder(), Fast(limit));
        ASSERT_TRUE(queue.Enqueue(Mail("a@example.net")));
        queue.StartThread(Recorder(false));
        ASSERT_TRUE(WaitFor([&] { return attempts_.size() >= static_cast<size_t>(limit); }));
        // The last attempt is recorded before its file is deleted, so the folder needs a wait of
        // its own.
        ASSERT_TRUE(WaitFor([&] { return ListQueueFiles(Folder()).empty(); }));
        std::this_thread::sleep_for(30ms);  // several idle reloads: nothing more
        queue.StopThread();
        ASSERT_EQ(attempts_.size(), static_cast<size_t>(limit));
        for (int i = 0; i < limit; ++i) EXPECT_EQ(attempts_[i].retryCount, static_cast<uint32_t>(i));
        // With limit 1 there is no second attempt to compare with.
        if (limit == 3) {
            EXPECT_NE(attempts_[0].file, attempts_[1].file);
            EXPECT_NE(attempts_[1].file, attempts_[2].file);
        }
    }
}

// A mail server that is down for minutes: each retry waits its delay on
// the queue's clock (alerts behind it go on), and the last failure is
// handed over as given up.
TEST_F(AlertQueueTest, RetriesWaitTheirDelaysAndTheLastFailureIsGivenUp) {
    // A clock moved by hand, so due times are exact. The first attempt starts at 5000 and its copy
    // is due at 65000; the test checks 64999 and then 65000. The second attempt starts at 65000
    // and waits 120000, so its copy is still passed over at 125000 and is due at 185000.
    std::atomic<int64_t> now{5000};
    AlertQueue::Options options = Fast(3);
    options.retryDelaysMs = {60000, 120000};
    options.clockMs = [&] { return now.load(); };
    std::vector<uint32_t> givenUp;
    options.givenUp = [&](QueuedAlert& alert, uint32_t attempts) {
        // Called on the worker, so it takes the same lock as WaitFor, whose condition reads the
        // vector.
        std::lock_guard<std::mutex> lock(lock_);
        EXPECT_EQ(alert.As<EmailAlert>()->Address, "a@example.net");
        givenUp.push_back(attempts);
    };
    AlertQueue queue(AlertKind::kEmail, Folder(), options);
    ASSERT_TRUE(queue.Enqueue(Mail("a@example.net")));
    // a@ always fails, the others are delivered.
    queue.StartThread([this](QueuedAlert& alert) {
        std::lock_guard<std::mutex> lock(lock_);
        const std::string address = alert.As<EmailAlert>()->Address;
        attempts_.push_back({alert.File, address, alert.RetryCount, false});
        return address != "a@example.net";
    });
    // Makes a condition for WaitFor. The address is captured by value because the returned
    // function outlives the call's argument, and no lock is taken because WaitFor already holds
    // it.
    auto seen = [&](const std::string& address) {
        return [&, address] {
            for (const Attempt& a : attempts_)
                if (a.address == address) return true;
            return false;
        };
    };
    // Locks for itself, so it is called between waits and never inside one.
    auto triesOfA = [&] {
        std::lock_guard<std::mutex> lock(lock_);
        return std::count_if(attempts_.begin(), attempts_.end(),
                             [](const Attempt& a) { return a.address == "a@example.net"; });
    };
    ASSERT_TRUE(WaitFor([&] { return attempts_.size() == 1; }));
    // A later alert is loaded by a reload that passes the copy over.
    ASSERT_TRUE(queue.Enqueue(Mail("b@example.net")));
    ASSERT_TRUE(WaitFor(seen("b@example.net")));
    // The worker handles one alert at a time, so b@ was loaded after the first failure had been
    // dealt with. A count of 1 therefore means the copy was passed over, not that it had yet to be
    // written.
    EXPECT_EQ(triesOfA(), 1);
    EXPECT_TRUE(WaitFor([&] { return FileCount(AlertKind::kEmail) == 1; }));  // the copy waits on disk
    now += 59999;
    ASSERT_TRUE(queue.Enqueue(Mail("c@example.net")));
    ASSERT_TRUE(WaitFor(seen("c@example.net")));
    EXPECT_EQ(triesOfA(), 1);
    now += 1;
    // The four are a@, b@, c@ and a@ again. Nothing wakes the worker: its next idle reload finds
    // the copy due.
    ASSERT_TRUE(WaitFor([&] { return attempts_.size() == 4; }));
    // The second wait is longer.
    now += 60000;
    ASSERT_TRUE(queue.Enqueue(Mail("d@example.net")));
    ASSERT_TRUE(WaitFor(seen("d@example.net")));
    EXPECT_EQ(triesOfA(), 2);
    now += 60000;
    ASSERT_TRUE(WaitFor([&] { return !givenUp.empty(); }));
    ASSERT_TRUE(WaitFor([&] { return ListQueueFiles(Folder()).empty(); }));
    queue.StopThread();
    EXPECT_EQ(triesOfA(), 3);
    EXPECT_EQ(givenUp, std::vector<uint32_t>{3});
    std::vector<uint32_t> retryCounts;
    for (const Attempt& a : attempts_)
        if (a.address == "a@example.net") retryCounts.push_back(a.retryCount);
    EXPECT_EQ(retryCounts, (std::vector<uint32_t>{0, 1, 2}));
}

// A file's RetryCount, however large, counts attempts already spent: at or
// past the limit one more failure gives the alert up instead of wrapping the
// count round to a fresh alert's.
TEST_F(AlertQueueTest, AFileCountingTheLimitOrMoreIsGivenUpAfterItsFailure) {
    constexpr int kLimit = 3;
    // The attempt that fails is added to the stored count before the limit is applied: stored 1
    // becomes 2, below 3, and leaves a copy; stored 2 becomes 3 and is given up. At 4294967295 the
    // sum stays where it is, since a wrap to 0 would look like a fresh alert and be retried again.
    // A number too large for 32 bits is read as that same maximum.
    struct Case {
        const char* stored;
        bool copied;           // a retry copy is left
        uint32_t attempts;     // its count, or the attempts given up after
    } const cases[] = {
        {"1", true, 2},                           // below: tried again
        {"2", false, 3},                          // limit - 1
        {"3", false, 4},                          // limit
        {"4", false, 5},                          // limit + 1
        {"2147483648", false, 2147483649u},       // past a signed 32-bit count
        {"4294967295", false, 4294967295u},       // the largest: no wrap to 0
        {"99999999999", false, 4294967295u},      // beyond 32 bits
    };
    // Written by hand rather than through Enqueue, so that the count can be any text.
    const std::string mail =
        "[Email]\r\nMessage=m\r\nAddress=a@example.net\r\nProfileName=p\r\nSubject=s\r\nTestMode=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The first case leaves a retry copy behind, which would otherwise be delivered in the
        // next one.
        std::filesystem::remove_all(Folder());
        ::mkdir(Folder().c_str(), 0755);
        attempts_.clear();
        qvtest::WriteFile(Path("lert0000.eap"), mail + "[EmailServer]\r\nRetryCount=" + c.stored + "\r\n");
        std::vector<uint32_t> givenUp;
        AlertQueue::Options options = Fast(kLimit);
        // With no retry delay the copy would be due at the next reload and be delivered before the
        // test could look at it.
        options.idleMs = 60000;  // no reload: a copy waits
        options.givenUp = [&](QueuedAlert&, uint32_t attempts) {
            std::lock_guard<std::mutex> lock(lock_);
            givenUp.push_back(attempts);
        };
        AlertQueue queue(AlertKind::kEmail, Folder(), options);
        queue.StartThread(Recorder(false));
        ASSERT_TRUE(WaitFor([&] { return !attempts_.empty(); }));
        // The old file goes last, after the copy is written or givenUp has been called, so its
        // absence means the outcome is settled.
        ASSERT_TRUE(WaitFor([&] { return !qvtest::FileExists(Path("lert0000.eap")); }));
        queue.StopThread();
        ASSERT_EQ(attempts_.size(), 1u);
        const auto files = ListQueueFiles(Folder());
        if (c.copied) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].retryCount, c.attempts);
            EXPECT_TRUE(givenUp.empty());
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_EQ(givenUp, std::vector<uint32_t>{c.attempts});
        }
    }
}

// A queue file, its enciphered values masked (each writing enciphers anew).
std::string MaskedCiphers(std::string text) {
    // Keeps the five-character marker and replaces what follows up to the line end, so "=qv1:abcd"
    // becomes "=qv1:*". The search resumes behind the marker, or it would find the same one for
    // ever. In a last line without a line end, replace cuts the length to the end of the text.
    for (size_t at = text.find("=qv1:"); at != std::string::npos; at = text.find("=qv1:", at + 5))
        text.replace(at + 5, text.find("\r\n", at) - at - 5, "*");
    return text;
}

// A page made from a long template can carry a message far longer than the
// 2,047 characters a pager file's text holds: its queue file holds the text
// as the worker reads it back, so the retry copy is the same file with its
// count (before, a file of over 64 KB came back cut).
TEST_F(AlertQueueTest, APagerAlertWithAnOverlongMessageIsQueuedAsItIsReadBack) {
    // Each piece contains the length reached so far, so the text does not repeat and a cut at the
    // wrong place would show.
    std::string message;
    while (message.size() < 70000) message += "Disk full on host" + std::to_string(message.size()) + " ";
    PagerAlert pager;
    pager.SetMessage(message.c_str());
    pager.SetPagerID(std::string(3000, '7').c_str());
    pager.SetAlphaPassword(std::string(3000, 's').c_str());
    AlertQueue::Options options = Fast(3);
    options.idleMs = 60000;  // no reload: the copy waits
    AlertQueue queue(AlertKind::kPager, Folder(), options);
    ASSERT_TRUE(queue.Enqueue(pager));
    auto files = ListQueueFiles(Folder());
    ASSERT_EQ(files.size(), 1u);
    const std::string original = qvtest::ReadFile(files[0].path);
    // The message alone is over 65,536 characters, so a smaller file shows that it was shortened
    // before it was written and not only when read back.
    EXPECT_LT(original.size(), 64u * 1024);
    std::vector<std::string> delivered;
    // Allowed without the mutex because the worker has not been started.
    queue.Reload();
    queue.StartThread([&](QueuedAlert& alert) {
        std::lock_guard<std::mutex> lock(lock_);
        PagerAlert* page = alert.As<PagerAlert>();
        delivered.push_back(page ? page->Message + "|" + page->PagerID + "|" + page->AlphaPassword : "");
        return false;
    });
    ASSERT_TRUE(WaitFor([&] { return !delivered.empty(); }));
    // The copy is complete once the original is gone, as the original is deleted after it.
    ASSERT_TRUE(WaitFor([&] { return !qvtest::FileExists(files[0].path); }));
    queue.StopThread();
    EXPECT_EQ(delivered[0], message.substr(0, 2047) + "|" + std::string(2047, '7') + "|" + std::string(2047, 's'));
    files = ListQueueFiles(Folder());
    ASSERT_EQ(files.size(), 1u);
    const std::string copy = MaskedCiphers(qvtest::ReadFile(files[0].path));
    // The copy must equal the original with just the retry section appended. Both sides are masked
    // because enciphering the same value again gives different text.
    const std::string expected = MaskedCiphers(original) + "[PagerServer]\r\nRetryCount=1\r\n";
    EXPECT_TRUE(copy == expected) << "a copy of " << copy.size() << " bytes of a file of " << original.size();
}

// The limit of 5 is there to be ignored: an audio alert has no retry section, so the first failure
// is final.
TEST_F(AlertQueueTest, AnAudioAlertIsTriedOnce) {
    AlertQueue queue(AlertKind::kAudio, Folder(), Fast(5));
    ASSERT_TRUE(queue.Enqueue(AudioAlert()));
    queue.StartThread(Recorder(false));
    ASSERT_TRUE(WaitFor([&] { return !attempts_.empty(); }));
    ASSERT_TRUE(WaitFor([&] { return FileCount(AlertKind::kAudio) == 0; }));
    std::this_thread::sleep_for(30ms);
    queue.StopThread();
    EXPECT_EQ(attempts_.size(), 1u);
}

TEST_F(AlertQueueTest, DisabledAlertsWaitAsFilesWhileATestAlertIsStillDelivered) {
    // Set before the worker starts; otherwise the queued alert could be delivered at once.
    disabled_ = true;
    AlertQueue queue(AlertKind::kEmail, Folder(), Fast());
    ASSERT_TRUE(queue.Enqueue(Mail("queued@example.net")));
    queue.StartThread(Recorder(true));
    EXPECT_TRUE(queue.SetTestAlert(Mail("test@example.net")));
    ASSERT_TRUE(WaitFor([&] { return !attempts_.empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !queue.TestPending(); }));
    // Several checks of the disabled flag pass here, time enough for a wrongly delivered queued
    // alert to appear.
    std::this_thread::sleep_for(30ms);
    {
        // The worker is still running, so the record is read under the lock, and the block
        // releases it before the next WaitFor takes it.
        std::lock_guard<std::mutex> lock(lock_);
        ASSERT_EQ(attempts_.size(), 1u);
        EXPECT_EQ(attempts_[0].address, "test@example.net");
        EXPECT_TRUE(attempts_[0].test);
    }
    EXPECT_EQ(FileCount(AlertKind::kEmail), 1u);
    disabled_ = false;
    ASSERT_TRUE(WaitFor([&] { return attempts_.size() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return FileCount(AlertKind::kEmail) == 0; }));
    queue.StopThread();
    EXPECT_EQ(attempts_[1].address, "queued@example.net");
}

TEST_F(AlertQueueTest, ASecondTestAlertWhileOneIsPendingIsIgnored) {
    AlertQueue queue(AlertKind::kEmail, Folder(), Fast());
    // The slot is filled before the worker starts, so the second call is certain to find it
    // occupied.
    EXPECT_TRUE(queue.SetTestAlert(Mail("first@example.net")));
    EXPECT_FALSE(queue.SetTestAlert(Mail("second@example.net")));
    queue.StartThread(Recorder(true));
    ASSERT_TRUE(WaitFor([&] { return !attempts_.empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !queue.TestPending(); }));
    queue.StopThread();
    ASSERT_EQ(attempts_.size(), 1u);
    EXPECT_EQ(attempts_[0].address, "first@example.net");
}

TEST_F(AlertQueueTest, ClearDuringADeliveryLeavesNoFileAndNoRetryCopy) {
    AlertQueue queue(AlertKind::kEmail, Folder(), Fast());
    for (const char* a : {"one@example.net", "two@example.net", "three@example.net"})
        ASSERT_TRUE(queue.Enqueue(Mail(a)));
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> started{0};
    // Holds the first delivery at the gate, so that Clear is sure to run in the middle of it with
    // the other two alerts already queued.
    queue.StartThread([&](QueuedAlert&) {
        started++;
        std::unique_lock<std::mutex> lock(gate);
        opened.wait(lock, [&] { return open; });
        return false;  // failed: would get a retry copy
    });
    ASSERT_TRUE(WaitFor([&] { return started.load() == 1; }));
    std::thread clearer([&] { queue.Clear(); });
    // Joining while the gate is still shut shows that Clear does not wait for the delivery, which
    // is possible because the mutex is not held during one.
    clearer.join();
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    std::this_thread::sleep_for(50ms);
    queue.StopThread();
    // The other two alerts were dropped from the worker's list as well as from the folder;
    // deleting only the files would have let it deliver them from memory.
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(FileCount(AlertKind::kEmail), 0u);
}

TEST_F(AlertQueueTest, AnIncompleteFileStaysAndIsSkippedAndCounted) {
    // Has the right name but lacks most of the section, so the validity test refuses it. It still
    // occupies number 4, and the good alert is numbered after it.
    qvtest::WriteFile(Path("lert0004.eap"), "[Email]\r\nAddress=a@example.net\r\n");
    AlertQueue queue(AlertKind::kEmail, Folder(), Fast());
    ASSERT_TRUE(queue.Enqueue(Mail("ok@example.net")));
    queue.StartThread(Recorder(true));
    ASSERT_TRUE(WaitFor([&] { return !attempts_.empty(); }));
    std::this_thread::sleep_for(30ms);  // reloads see the bad file again
    queue.StopThread();
    EXPECT_EQ(attempts_.size(), 1u);
    EXPECT_EQ(attempts_[0].address, "ok@example.net");
    EXPECT_TRUE(std::filesystem::exists(Path("lert0004.eap")));
    // Still 1 after many reloads: the figure is that of the last reload, not a running total.
    EXPECT_EQ(queue.SkippedFiles(), 1u);
    queue.Clear();
    EXPECT_FALSE(std::filesystem::exists(Path("lert0004.eap")));
}

TEST_F(AlertQueueTest, ARestartDeliversWhatWasQueuedOldestFirstAndDropsCrashTemporaries) {
    {
        AlertQueue before(AlertKind::kEmail, Folder(), Fast());
        ASSERT_TRUE(before.Enqueue(Mail("old@example.net")));
    }
    // Numbers wrapped: lert0000 was written after lert9999.
    std::filesystem::rename(Path("lert0000.eap"), Path("lert9999.eap"));
    {
        // The file renamed to 9999 makes this queue wrap, so the newer alert takes 0000.
        AlertQueue before(AlertKind::kEmail, Folder(), Fast());
        ASSERT_TRUE(before.Enqueue(Mail("new@example.net")));
    }
    // Dates the first alert far back. Order by number would put 0000 first, so the expected order
    // can only come from the modification times.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, Path("lert9999.eap").c_str(), times, 0);
    // What a writer that died left behind.
    qvtest::WriteFile(Path(".lert-99999-0.eap.tmp"), "[Email]\r\nMessage=half");
    AlertQueue after(AlertKind::kEmail, Folder(), Fast());
    after.StartThread(Recorder(true));
    ASSERT_TRUE(WaitFor([&] { return attempts_.size() == 2; }));
    after.StopThread();
    EXPECT_EQ(attempts_[0].address, "old@example.net");
    EXPECT_EQ(attempts_[1].address, "new@example.net");
    EXPECT_FALSE(std::filesystem::exists(Path(".lert-99999-0.eap.tmp")));
}

TEST_F(AlertQueueTest, AQueueThatCannotLockStopsItsWorkerWithAnErrorAndStillTakesAlerts) {
    // A plain file where the lock folder should be, so no lock can be created beneath it.
    qvtest::WriteFile(dir_ / "not-a-folder", "");
    qv::sync::SetLockFolder(dir_ / "not-a-folder/");
    AlertQueue::Options options = Fast();
    std::string error;
    std::mutex errorLock;
    options.error = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(errorLock);
        error = text;
    };
    AlertQueue queue(AlertKind::kEmail, Folder(), options);
    // Restored at once, yet the queue still cannot lock, because it keeps the folder it was built
    // with.
    qv::sync::SetLockFolder(dir_ / "run/");
    // An alert is accepted even without the mutex: the rename never replaces a file, so storing it
    // does not depend on the lock.
    EXPECT_TRUE(queue.Enqueue(Mail("kept@example.net")));
    queue.StartThread(Recorder(true));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queue.Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(queue.Running());
    // The worker has ended by itself but still has to be joined before attempts_ is read without
    // its lock.
    queue.StopThread();
    std::lock_guard<std::mutex> lock(errorLock);
    EXPECT_NE(error.find("cannot lock"), std::string::npos) << error;
    // The alert it had loaded was delivered once and its file deleted.
    EXPECT_EQ(attempts_.size(), 1u);
    EXPECT_EQ(FileCount(AlertKind::kEmail), 0u);
}

TEST_F(AlertQueueTest, RetryCopiesCarryTheirCountAndTheListingShowsIt) {
    AlertQueue::Options options = Fast();
    options.idleMs = 60000;  // no reload: the copy waits
    AlertQueue queue(AlertKind::kEmail, Folder(), options);
    ASSERT_TRUE(queue.Enqueue(Mail("a@example.net")));
    std::atomic<int> calls{0};
    queue.StartThread([&](QueuedAlert&) {
        calls++;
        return false;
    });
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 1; }));
    // The counter rises before the deliverer returns, so the copy may not exist yet. StopThread
    // lets the step in progress finish, which includes writing the copy and deleting the old file.
    queue.StopThread();  // after the first failure's retry copy
    auto files = ListQueueFiles(Folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].retryCount, 1u);
    // The copy is named while lert0000 still exists, so it gets the next number rather than
    // reusing the old one.
    EXPECT_EQ(files[0].number, 1u);
    EXPECT_EQ(qv::ini::Read(files[0].path, "EmailServer", "RetryCount"), "1");
}

TEST_F(AlertQueueTest, AReloadHoldsAtMostTheOldestThousandAlerts) {
    const std::string mail =
        "[Email]\r\nMessage=m\r\nAddress=a@example.net\r\nProfileName=p\r\nSubject=s\r\nTestMode=0\r\n";
    // Five more than a reload may hold. They are valid, so the surplus must show up neither as
    // pending nor as skipped: it waits in the folder for a later reload.
    for (int n = 0; n < 1005; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "lert%04d.eap", n);
        qvtest::WriteFile(Path(name), mail);
    }
    AlertQueue queue(AlertKind::kEmail, Folder(), Fast());
    queue.Reload();
    EXPECT_EQ(queue.PendingCount(), 1000u);
    EXPECT_EQ(queue.SkippedFiles(), 0u);
}

}  // namespace
