// bench_probes: the monitor's service probes against loopback servers of
// the benchmark's own, and the log file monitor on a large append.
//
//   bench_probes [--workers N] [--seconds S] [--log-mb M]
//
// Servers (threads of this process, so that they are not the limit): an
// epoll listener that accepts and sends an FTP greeting, and a minimal
// HTTP/1.0 server answering 200 with a small page. For each kind (plain TCP
// connect, the FTP greeting with validation, HTTP GET with the status test,
// URL with a content test) N workers (default 100) probe for S seconds
// (default 5) and the benchmark reports probes per second, failures, the
// servers' CPU, the process's peak resident set and the memory per probe in
// flight, open descriptors before and after (no growth) and the sockets in
// TIME_WAIT (from /proc/net/tcp). Then M MB (default 100) of log lines are
// appended between two polls of a Log File profile filtering field 3 for
// equality: lines tested per second.
//
// Instructions per probe on the probing side: run
//   valgrind --tool=callgrind --toggle-collect='qvm::TcpConnectProbe*' bench_probes --workers 1 --seconds 2
// (or qvm::FtpProbe*, qvm::HttpProbe*, qvm::UrlProbe*) and divide by the count it prints.
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/engine/IpProbes.h"
#include "cartridge/engine/LogFileProbe.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/UrlProbe.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n - 3;  // ".", ".." and the directory's own
}

int TimeWait() {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    int n = 0;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        char state[8] = {};
        if (std::sscanf(line.c_str(), "%*s %*s %*s %7s", state) == 1 && std::strcmp(state, "06") == 0) ++n;
    }
    return n;
}

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An epoll server: accepts, and for each connection either sends the
// greeting and closes (greeting server) or reads the request up to its
// empty line and answers (HTTP server).
class LoopbackServer {
public:
    LoopbackServer(bool http) : http_(http) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4096);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener_;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
        const std::string page = "<html><head><title>bench</title></head><body>service ok</body></html>";
        reply_ = http ? "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                            "\r\n\r\n" + page
                      : "220 bench FTP server ready\r\n";
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackServer() { Stop(); }
    void Stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        ::close(epoll_);
        ::close(listener_);
    }
    int port() const { return port_; }
    double cpu() const { return cpu_; }

private:
    void Run() {
        std::vector<epoll_event> events(256);
        std::vector<std::string> pending(65536);
        while (!stop_) {
            const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listener_) {
                    for (;;) {
                        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                        if (client < 0) break;
                        if (!http_) {
                            (void)!::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                            ::close(client);
                            continue;
                        }
                        epoll_event event{};
                        event.events = EPOLLIN;
                        event.data.fd = client;
                        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, client, &event);
                    }
                    continue;
                }
                char buffer[2048];
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                std::string& request = pending[static_cast<size_t>(fd) % pending.size()];
                if (got > 0) request.append(buffer, static_cast<size_t>(got));
                if (got > 0 && request.find("\r\n\r\n") == std::string::npos) continue;
                if (got > 0) (void)!::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                request.clear();
                ::close(fd);  // also leaves the epoll set
            }
        }
        cpu_ = ThreadCpu();
    }

    bool http_;
    int listener_ = -1;
    int epoll_ = -1;
    int port_ = 0;
    std::string reply_;
    std::atomic<bool> stop_{false};
    double cpu_ = 0;
    std::thread thread_;
};

struct Round {
    long ok = 0;
    long failed = 0;
    double seconds = 0;
    long peakKb = 0;
};

Round Hammer(int workers, double seconds, const std::function<int(char*, size_t)>& probe) {
    std::atomic<long> ok{0}, failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            long good = 0, bad = 0;
            char message[128];
            while (Clock::now() < end) {
                std::strcpy(message, "0 OK");
                if (probe(message, sizeof message) == 1) {
                    ++good;
                } else {
                    if (bad == 0) std::fprintf(stderr, "  first failure: %s\n", message);
                    ++bad;
                }
            }
            ok += good;
            failed += bad;
        });
    }
    for (auto& t : threads) t.join();
    Round round;
    round.ok = ok;
    round.failed = failed;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    round.peakKb = PeakKb();
    return round;
}

void Report(const char* kind, const Round& round, int workers, long baseKb) {
    std::printf("%-28s %9.0f probes/s  (%ld up, %ld down in %.1f s)  peak RSS %ld KB, %.1f KB per probe in flight\n",
                kind, (round.ok + round.failed) / round.seconds, round.ok, round.failed, round.seconds, round.peakKb,
                static_cast<double>(round.peakKb - baseKb) / workers);
}

}  // namespace

int main(int argc, char** argv) {
    int workers = 100;
    double seconds = 5;
    long logMb = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--workers")) workers = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--log-mb")) logMb = std::atol(argv[i + 1]);
    }
    const int fdsBefore = OpenDescriptors();
    const long baseKb = PeakKb();
    std::printf("bench_probes: %d workers, %.0f s per kind; TIME_WAIT before: %d\n", workers, seconds, TimeWait());
    double greetingCpu = 0, httpCpu = 0;
    {
        auto greetingServer = std::make_unique<LoopbackServer>(false);
        auto httpServer = std::make_unique<LoopbackServer>(true);
        LoopbackServer& greeting = *greetingServer;
        LoopbackServer& http = *httpServer;
        qvm::ProbeTarget target;
        target.Host = "127.0.0.1";
        target.MaxConnectMs = 5000;

        qvm::ProbeTarget connect = target;
        connect.Port = greeting.port();
        Report("plain TCP connect", Hammer(workers, seconds, [&](char* m, size_t s) {
                   return qvm::TcpConnectProbe(connect, m, s);
               }), workers, baseKb);
        qvm::ProbeTarget ftp = target;
        ftp.Port = greeting.port();
        ftp.IPAdvanced = 1;
        Report("FTP greeting, validated", Hammer(workers, seconds, [&](char* m, size_t s) {
                   return qvm::FtpProbe(ftp, m, s);
               }), workers, baseKb);
        qvm::ProbeTarget web = target;
        web.Port = http.port();
        web.IPAdvanced = 1;
        Report("HTTP GET, status test", Hammer(workers, seconds, [&](char* m, size_t s) {
                   return qvm::HttpProbe(web, m, s);
               }), workers, baseKb);
        qvm::ProbeTarget url = target;
        url.Type = qvm::kUrl;
        url.Host = "http://127.0.0.1:" + std::to_string(http.port()) + "/";
        url.Port = 2;
        url.HostDesc = "service ok";
        Report("URL, content test", Hammer(workers, seconds, [&](char* m, size_t s) {
                   return qvm::UrlProbe(url, m, s);
               }), workers, baseKb);
        greeting.Stop();
        http.Stop();
        greetingCpu = greeting.cpu();
        httpCpu = http.cpu();
        std::printf("server CPU: greeting %.2f s (two kinds), HTTP %.2f s (two kinds), %.0f s per kind\n",
                    greetingCpu, httpCpu, seconds);
    }
    std::printf("descriptors before %d, after %d; TIME_WAIT after: %d\n", fdsBefore, OpenDescriptors(), TimeWait());

    // The log file monitor: M MB appended between two polls.
    char folder[] = "/tmp/bench_probesXXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/app.log";
    { std::ofstream(path) << "start\n"; }
    qvm::FileBaseline baseline;
    baseline.ResetBaseline = true;
    qvm::ProbeTarget log;
    log.Type = qvm::kLogFile;
    log.Host = path;
    log.Baseline = &baseline;
    log.LogFileFilter = 1;
    log.LogFileFieldDelim = 32;
    log.LogFileField = 3;
    log.LogFileComparison = 4;
    log.FileComparator = "NEVER";
    char message[64];
    qvm::LogFileProbe(log, message, sizeof message);
    long lines = 0;
    {
        std::ofstream out(path, std::ios::app);
        const std::string line = "2026-12-13 12:00:00 INFO worker=17 request served in 12 ms from 10.1.2.3\n";
        for (long bytes = 0; bytes < logMb * 1000000; bytes += static_cast<long>(line.size()), ++lines) out << line;
    }
    const auto start = Clock::now();
    qvm::LogFileProbe(log, message, sizeof message);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("log file: %ld lines (%ld MB) tested in %.3f s: %.0f lines/s, %d events\n", lines, logMb, took,
                lines / took, baseline.Events);
    ::unlink(path.c_str());
    ::rmdir(folder);
    return 0;
}
