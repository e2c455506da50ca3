// The alert queue files: the selector byte picks the kind (0 audio ".aap",
// 1 e-mail ".eap", 2 pager ".pap", 3 SNMP ".sap"); the rest is up to three
// queue files of that kind, cut at "\n--8<--\n" lines. The folder is listed
// and reloaded as the queue's worker does it, then the worker delivers every
// valid file once and fails it. What must hold:
//   - a valid file read, written into a new queue file and read again gives
//     the same file (enciphered values compared as such), and the copy is
//     valid;
//   - a reload loads every valid file and skips (and keeps) the others;
//   - the worker delivers the alert the file holds; a failed e-mail, pager
//     or SNMP alert is put back as a valid copy counting one attempt more
//     than its file (RetryCount) while that stays below the retry limit, and
//     is given up (its file deleted, no copy) at the limit; a failed audio
//     alert is dropped;
//   - nothing is written outside the queue folder.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ini/Ini.h"
#include "platform/sync/Mutex.h"

namespace {

using namespace qvm;
namespace fs = std::filesystem;

const AlertKind kKinds[] = {AlertKind::kAudio, AlertKind::kEmail, AlertKind::kPager, AlertKind::kSnmp};
// Attempts of an alert before the queue gives it up: a file that counts one
// failed attempt gets one more copy, one that counts two is given up.
constexpr int kRetryLimit = 3;

std::string Queue() { return qvfuzz::Scratch() + "queue/"; }
std::string Copies() { return qvfuzz::Scratch() + "copies/"; }

bool IsValid(AlertKind kind, const std::string& file) {
    switch (kind) {
        case AlertKind::kAudio: return AudioAlert::IsValidFile(file);
        case AlertKind::kEmail: return EmailAlert::IsValidFile(file);
        case AlertKind::kPager: return PagerAlert::IsValidFile(file);
        case AlertKind::kSnmp: return SnmpAlert::IsValidFile(file);
    }
    return false;
}

// The alert of a queue file as the worker loads it, written out.
template <typename A>
std::string WrittenAs(const std::string& file) {
    QueuedAlertOf<A> alert(file);
    qv::ini::Document doc;
    QV_FUZZ_CHECK(alert.WriteTo(doc), "a valid queue file cannot be written again");
    return doc.Serialize();
}

std::string Written(AlertKind kind, const std::string& file) {
    switch (kind) {
        case AlertKind::kAudio: return WrittenAs<AudioAlert>(file);
        case AlertKind::kEmail: return WrittenAs<EmailAlert>(file);
        case AlertKind::kPager: return WrittenAs<PagerAlert>(file);
        case AlertKind::kSnmp: return WrittenAs<SnmpAlert>(file);
    }
    return {};
}

// Read, write, read, write: both writings alike, the copy valid.
std::string RoundTrip(AlertKind kind, const std::string& file, unsigned n) {
    const std::string written = Written(kind, file);
    const std::string copy = Copies() + "lert000" + std::to_string(n) + "." + KindInfo(kind).extension;
    qvfuzz::WriteFile(copy, written);
    QV_FUZZ_CHECK(IsValid(kind, copy), "a valid queue file written again is not valid");
    const std::string again = Written(kind, copy);
    QV_FUZZ_CHECK(qvfuzz::MaskedCiphers(again) == qvfuzz::MaskedCiphers(written),
                  "a queue file written, read and written again changed " + qvfuzz::FirstDifference(written, again));
    return written;
}

// What the worker delivered: each alert written out.
struct Deliveries {
    std::mutex lock;
    std::condition_variable seen;
    std::vector<std::string> texts;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        qvfuzz::UseFixedSecretKey();
        qv::sync::SetLockFolder(qvfuzz::Scratch() + "run/");
        ServiceRunning = true;
        return true;
    }();
    (void)ready;
    qvfuzz::Selected in = qvfuzz::Select(data, size, 4);
    const AlertKind kind = kKinds[in.which];
    const AlertKindInfo& info = KindInfo(kind);
    std::error_code ec;
    fs::remove_all(Queue(), ec);
    fs::remove_all(Copies(), ec);
    fs::create_directories(Queue());
    fs::create_directories(Copies());

    std::vector<std::string> files;
    for (std::string_view piece : qvfuzz::SplitPieces(in.rest, 3)) {
        files.push_back(Queue() + "lert000" + std::to_string(files.size()) + "." + info.extension);
        qvfuzz::WriteFile(files.back(), piece);
    }

    // The listing: each file once, valid as its kind's test says.
    std::vector<std::string> validTexts, invalid;
    // The attempts a retry copy of each valid file counts (none when the
    // failure gives it up).
    std::vector<uint64_t> expectedCounts;
    const std::vector<QueueFileInfo> listed = ListQueueFiles(Queue());
    QV_FUZZ_CHECK(listed.size() == files.size(), "the listing has other files");
    for (const QueueFileInfo& file : listed) {
        QV_FUZZ_CHECK(file.kind == kind && file.number < files.size(), file.path);
        QV_FUZZ_CHECK(file.valid == IsValid(kind, file.path), "the listing and the test differ: " + file.path);
        if (file.valid) {
            validTexts.push_back(RoundTrip(kind, file.path, file.number));
            const uint64_t attempts = uint64_t{file.retryCount} + 1;
            if (info.retrySection && attempts < kRetryLimit) expectedCounts.push_back(attempts);
        } else
            invalid.push_back(file.path);
    }

    // The worker: reloads, delivers each valid file once and fails it.
    Deliveries deliveries;
    AlertQueue::Options options;
    options.pauseMs = 0;
    options.idleMs = 60000;
    options.mutexStepMs = 50;
    options.retryLimit = [] { return kRetryLimit; };
    {
        AlertQueue queue(kind, Queue(), options);
        queue.Reload();
        QV_FUZZ_CHECK(queue.PendingCount() == validTexts.size() && queue.SkippedFiles() == invalid.size(),
                      "a reload loads other files");
        queue.StartThread([&deliveries](QueuedAlert& alert) {
            qv::ini::Document doc;
            QV_FUZZ_CHECK(alert.WriteTo(doc), "a delivered alert cannot be written");
            std::lock_guard<std::mutex> lock(deliveries.lock);
            deliveries.texts.push_back(doc.Serialize());
            deliveries.seen.notify_all();
            return false;
        });
        std::unique_lock<std::mutex> lock(deliveries.lock);
        const bool all = deliveries.seen.wait_for(lock, std::chrono::seconds(5), [&] {
            return deliveries.texts.size() >= validTexts.size();
        });
        lock.unlock();
        queue.StopThread();
        QV_FUZZ_CHECK(all, "the worker did not deliver every valid alert");
    }
    std::vector<std::string> delivered = deliveries.texts, expected = validTexts;
    for (std::string& text : delivered) text = qvfuzz::MaskedCiphers(text);
    for (std::string& text : expected) text = qvfuzz::MaskedCiphers(text);
    std::sort(delivered.begin(), delivered.end());
    std::sort(expected.begin(), expected.end());
    QV_FUZZ_CHECK(delivered == expected, "the worker delivered other alerts than the files hold");

    // Afterwards: the refused files as they were, and for a kind that is
    // tried again one valid copy per failed alert below the limit, counting
    // one attempt more than its file; the originals gone.
    std::vector<uint64_t> counts;
    for (const QueueFileInfo& file : ListQueueFiles(Queue())) {
        if (!file.valid) {
            QV_FUZZ_CHECK(std::find(invalid.begin(), invalid.end(), file.path) != invalid.end(),
                          "a refused file appeared: " + file.path);
            continue;
        }
        QV_FUZZ_CHECK(info.retrySection, "a failed audio alert was kept: " + file.path);
        counts.push_back(file.retryCount);
    }
    std::sort(counts.begin(), counts.end());
    std::sort(expectedCounts.begin(), expectedCounts.end());
    QV_FUZZ_CHECK(counts == expectedCounts, "retry copies lost, added or counting other attempts");
    for (const std::string& path : invalid) QV_FUZZ_CHECK(qvfuzz::FileExists(path), "a refused file was deleted");
    qvfuzz::CheckFence();
    return 0;
}

// Queue files of each kind as the queues write them, for the seed corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    qvfuzz::UseFixedSecretKey();
    qv::sync::SetLockFolder(qvfuzz::Scratch() + "run/");
    ServiceRunning = true;
    const std::string folder = qvfuzz::Scratch() + "seed/";
    fs::create_directories(folder);
    auto seed = [&folder](AlertKind kind, const std::string& name, auto&& alert) {
        AlertQueue queue(kind, folder);
        if (!queue.Enqueue(alert)) return;
        for (const QueueFileInfo& file : ListQueueFiles(folder)) {
            qvfuzz::WriteSeed(name, static_cast<unsigned>(kind), qvfuzz::ReadFile(file.path));
            // Its retry copies as a failed delivery writes them (the alert
            // and the attempts so far), one tried again and one given up.
            const char* section = KindInfo(kind).retrySection;
            for (int attempts = 1; section && attempts < kRetryLimit; ++attempts) {
                qv::ini::Document doc;
                doc.Parse(Written(kind, file.path));
                doc.Set(section, "RetryCount", std::to_string(attempts));
                qvfuzz::WriteSeed(name + "-retry" + std::to_string(attempts), static_cast<unsigned>(kind),
                                  doc.Serialize());
            }
            std::error_code ec;
            fs::remove(file.path, ec);
        }
    };
    {
        AudioAlert audio;
        audio.File = "/usr/share/sounds/alarm.wav";
        seed(AlertKind::kAudio, "audio", audio);
    }
    {
        EmailAlert mail;
        mail.SetAddress("ops@example.com; pager@example.com");
        mail.SetSubject("Web server down");
        mail.SetMessage("www.example\\ did not answer\r\nat 10:00");
        mail.SetProfileName("Web server");
        seed(AlertKind::kEmail, "email", mail);
    }
    {
        PagerAlert pager;
        pager.SetMessage("www.example down");
        pager.AlphaPassword = "secret";
        pager.WebPassword = "secret";
        seed(AlertKind::kPager, "pager", pager);
    }
    {
        SnmpAlert snmp;
        snmp.Address = "127.0.0.1";
        snmp.Community = "public";
        snmp.SetMessage("www.example down");
        snmp.SetProfileName("Web server");
        seed(AlertKind::kSnmp, "snmp", snmp);
    }
    ServiceRunning = false;
    qvfuzz::ClearScratch();
    return 0;
}
