// bench_ping: ICMP echoes of 127.0.0.1 from many threads at once.
//
//   bench_ping [THREADS] [SECONDS]     (default 100 threads, 5 seconds)
//
// Each thread echoes in a loop with a payload of its own and counts the echoes
// that came back; an echo without its reply within a second is an error (a
// reply taken by the wrong echo would show up here). Reports echoes per
// second and the error count, which must be 0.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp/Icmp.h"

int main(int argc, char** argv) {
    int threads = argc > 1 ? std::atoi(argv[1]) : 100;
    double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    if (!qv::icmp::Available()) {
        std::fprintf(stderr, "bench_ping: no ICMP socket (not in net.ipv4.ping_group_range, no CAP_NET_RAW)\n");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> replies{0}, errors{0};
    std::vector<std::thread> pool;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (long i = 0; !stop; ++i) {
                std::string payload = "bench-" + std::to_string(t) + "-" + std::to_string(i);
                if (qv::icmp::Echo(htonl(INADDR_LOOPBACK), payload, 1000) == qv::icmp::EchoStatus::kReplied) {
                    ++replies;
                } else {
                    ++errors;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& thread : pool) thread.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("threads: %d\nechoes: %ld in %.2f s, %.0f echoes per second\nerrors: %ld\n", threads, replies.load(),
                elapsed, replies / elapsed, errors.load());
    return errors == 0 ? 0 : 1;
}
