// bench_statuslog: appending status-log entries from several threads, and
// reading the log back.
//
//   bench_statuslog [THREADS] [ENTRIES-PER-THREAD]   (default 8 and 50000)
//
// Each entry is a STATUS entry of nine fields, as the monitor writes them.
// Reports entries per second written and read, and checks that every entry
// came back whole.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/statuslog/StatusLog.h"

namespace {

// The value-initialised struct is all zeros and at most size - 1 bytes are copied, so the text
// stays terminated and a longer one is cut.
QVLS_Field Field(int32_t id, const std::string& text) {
    QVLS_Field field{};
    field.id = id;
    std::strncpy(field.text, text.c_str(), sizeof field.text - 1);
    return field;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    int perThread = argc > 2 ? std::atoi(argv[2]) : 50000;
    // The process id keeps runs going on at the same time out of each other's log.
    std::string path = "/tmp/bench_statuslog." + std::to_string(::getpid()) + ".log";
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the other
        // captures are references, which hold because main joins every thread before they go away.
        pool.emplace_back([&, t] {
            const std::string host = "server" + std::to_string(t) + ".example.net";
            for (int i = 0; i < perThread; ++i) {
                // Ids 7 and 9 are left out, so the nine fields end with id 11 at index 8, which
                // the read loop checks.
                QVLS_Field fields[] = {Field(1, "monitor-host"), Field(2, host),       Field(3, "HTTP"),
                                       Field(4, "STATUS"),       Field(5, i & 1 ? "UP" : "DOWN"),
                                       Field(6, "Testing..."),   Field(8, std::to_string(1000 + t)),
                                       Field(10, "0 Testing..."), Field(11, "4 Cannot connect to host")};
                QVLS_WriteEntryIntoLogStatusFile(0, fields, 9, 0, path.c_str(), 0);
            }
        });
    }
    // Joining before the clock is read makes the time cover the last append, and no writer is left
    // when reading starts.
    for (auto& thread : pool) thread.join();
    double writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The cast comes first so that the product is computed in long.
    long total = static_cast<long>(threads) * perThread;

    start = std::chrono::steady_clock::now();
    QVLS_LogRecord log;
    if (!QVLS_LogStatusFileStartup(path.c_str(), &log)) return 1;
    char work[512];
    uint32_t unused;
    int count = 0;
    long read = 0, whole = 0;
    while (QVLS_ReadField* entry = QVLS_ReadEntryFromLogStatusFile(nullptr, &log, 0, &unused, 4, &count, work)) {
        ++read;
        // The count is tested first, so entry[8] is read only when nine fields came back; the
        // texts are not compared.
        whole += count == 9 && entry[8].id == 11;
        QVLS_FreeMemory(&entry, count);
    }
    QVLS_LogStatusFileCleanup(&log);
    double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::unlink(path.c_str());
    std::printf("entries: %ld from %d threads\nwritten: %.2f s, %.0f entries per second\n"
                "read: %ld (%ld whole) in %.2f s, %.0f entries per second\n",
                total, threads, writeSeconds, total / writeSeconds, read, whole, readSeconds, read / readSeconds);
    // With the defaults both counts must reach 8 x 50000 = 400000.
    return read == total && whole == total ? 0 : 1;
}
