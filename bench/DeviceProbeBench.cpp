// bench_device_probes: the device probes polled from many workers at once.
//
//   bench_device_probes [--workers N] [--polls P] [--path DIR]
//                       [--share \\HOST:PORT\SHARE [--share-polls Q]]
//
// For each kind, N workers (default 100) share P polls (default 100,000):
// Disk Space on DIR (default "/"), the service probe on the table back end
// (and on the machine's systemd when it is reachable), ODBC on an SQLite
// data source of the benchmark's own (private odbcinst.ini and odbc.ini)
// without and with a query, DNS against responder threads of its own on
// 127.0.0.1, and the Windows System probe browsing a stand-in network of
// 100 workgroups of 50 servers. With --share (an SMB server the user
// started, e.g. a private smbd on 127.0.0.1; the user name and password in
// QV_BENCH_SMB_USER and QV_BENCH_SMB_PASSWORD), Q polls (default 500) of
// Disk Space on the share and of the connection test of its server. It
// reports polls per second, failures, the process's peak resident set, and
// open descriptors and mapped memory before and after each kind (no growth:
// every handle, connection and statement released).
//
// Instructions per poll: run
//   valgrind --tool=callgrind --toggle-collect='qvm::DnsProbe*' bench_device_probes --workers 1 --polls 2000
// (or qvm::DiskSpaceProbe*, qvm::ServiceProbe*, qvm::OdbcProbe*,
// qvm::NetworkServerProbe*) and divide by the polls.
#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/OdbcProbe.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/odbc/OdbcLibrary.h"
#include "platform/services/ServiceManager.h"
#include "platform/smb/NetworkBrowser.h"

namespace {

using Clock = std::chrono::steady_clock;

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n - 3;
}

long MappedKb() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    unsigned long long total = 0;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2) total += to - from;
    }
    return static_cast<long>(total / 1024);
}

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Answers every DNS query header with a format error, from several threads.
class DnsResponder {
public:
    explicit DnsResponder(int threads) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        int size = 8 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
    }
    ~DnsResponder() {
        stop_ = true;
        for (auto& t : threads_) t.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    void Serve() {
        pollfd entry{fd_, POLLIN, 0};
        unsigned char buffer[512];
        while (!stop_) {
            if (::poll(&entry, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 12) continue;
            buffer[2] = 0x80;
            buffer[3] = 0x01;
            ::sendto(fd_, buffer, 12, 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void Run(const char* name, int workers, long polls, const qvm::ProbeTarget& target) {
    const int fdsBefore = OpenDescriptors();
    const long mappedBefore = MappedKb();
    std::atomic<long> next{0}, ok{0}, failed{0};
    std::atomic<bool> reported{false};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            char message[128];
            while (next.fetch_add(1) < polls) {
                std::strcpy(message, "0 OK");
                if (qvm::RunProbe(target, message, sizeof message) == 1) {
                    ++ok;
                } else {
                    ++failed;
                    if (!reported.exchange(true)) std::fprintf(stderr, "  %s: first failure: %s\n", name, message);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-22s %8ld polls %6ld failed %10.0f polls/s  peak %7ld KB  fds %d -> %d  mapped %ld -> %ld KB\n",
                name, ok.load(), failed.load(), polls / seconds, PeakKb(), fdsBefore, OpenDescriptors(), mappedBefore,
                MappedKb());
}

// A private driver list and one SQLite data source; false without the driver.
bool PrivateSqliteSource(const std::string& folder) {
    const char* candidates[] = {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                                "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"};
    std::string driver;
    for (const char* c : candidates)
        if (::access(c, R_OK) == 0) driver = c;
    if (driver.empty()) return false;
    std::ofstream(folder + "/odbcinst.ini") << "[Bench SQLite3]\nDriver=" << driver << "\n";
    std::ofstream(folder + "/odbc.ini") << "[Bench]\nDriver=Bench SQLite3\nDatabase=" << folder << "/bench.db\n";
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int workers = 100;
    long polls = 100000;
    std::string path = "/";
    std::string share;
    long sharePolls = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--workers")) workers = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--polls")) polls = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--path")) path = argv[i + 1];
        if (!std::strcmp(argv[i], "--share")) share = argv[i + 1];
        if (!std::strcmp(argv[i], "--share-polls")) sharePolls = std::atol(argv[i + 1]);
    }
    std::printf("%d workers, %ld polls of each kind\n", workers, polls);

    qvm::ProbeTarget disk;
    disk.Type = qvm::kDiskSpace;
    disk.Host = path;
    disk.Port = 1;
    Run("Disk Space", workers, polls, disk);

    qv::services::TableServiceBackend table;
    table.Set("web.service", "active");
    qv::services::SetServiceBackendForTesting(&table);
    qvm::ProbeTarget service;
    service.Type = qvm::kNtService;
    service.HostPath = "web";
    service.LastResult = 1;
    Run("Service (table)", workers, polls, service);
    qv::services::SetServiceBackendForTesting(nullptr);
    if (qv::services::ServiceManagerAvailable()) {
        service.HostPath = "dbus";
        Run("Service (systemd)", workers, polls, service);
    } else {
        std::printf("%-22s skipped: systemd is not reachable\n", "Service (systemd)");
    }

    {
        DnsResponder responder(4);
        qvm::ProbeTarget dns;
        dns.Type = qvm::kDns;
        dns.Host = "127.0.0.1";
        dns.Port = responder.port();
        Run("DNS", workers, polls, dns);
    }

    {
        qv::smb::TableBrowser network;
        for (int w = 0; w < 100; ++w)
            for (int m = 0; m < 50; ++m)
                network.AddServer("GROUP" + std::to_string(w), "HOST" + std::to_string(w) + "-" + std::to_string(m));
        qv::smb::SetBrowserForTesting(&network);
        qvm::ProbeTarget browse;
        browse.Type = qvm::kWindowsSystem;
        browse.Host = "\\\\host99-49";
        Run("Windows System (table)", workers, polls / 10, browse);
        qv::smb::SetBrowserForTesting(nullptr);
    }

    if (!share.empty()) {
        const char* user = std::getenv("QV_BENCH_SMB_USER");
        const char* password = std::getenv("QV_BENCH_SMB_PASSWORD");
        qvm::ProbeTarget onShare;
        onShare.Type = qvm::kDiskSpace;
        onShare.Host = share;
        onShare.Port = 1;
        onShare.UserName = user ? user : "";
        onShare.Password = password ? password : "";
        Run("Disk Space (share)", workers, sharePolls, onShare);
        qvm::ProbeTarget server = onShare;
        server.Type = qvm::kWindowsSystem;
        server.Host = share.substr(0, share.find_first_of("\\/", 2));
        server.Port = 1;
        Run("Windows System (SMB)", workers, sharePolls, server);
    }

    char folder[] = "/tmp/qvbenchodbc.XXXXXX";
    if (::mkdtemp(folder) && PrivateSqliteSource(folder) && qvm::LoadOdbcLibrary()) {
        // A connection held open for the run keeps the driver loaded, as a
        // busy monitor's overlapping polls do.
        const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
        SQLHDBC held = SQL_NULL_HDBC;
        api->SQLAllocHandle(SQL_HANDLE_DBC, qv::odbc::ODBCEnvironment(), &held);
        std::string text = std::string("Driver=Bench SQLite3;Database=") + folder + "/bench.db";
        api->SQLDriverConnect(held, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT);
        SQLHSTMT statement = SQL_NULL_HSTMT;
        api->SQLAllocHandle(SQL_HANDLE_STMT, held, &statement);
        api->SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                          "CREATE TABLE visits (id INTEGER); INSERT INTO visits VALUES (1)")),
                           SQL_NTS);
        api->SQLFreeHandle(SQL_HANDLE_STMT, statement);
        qvm::ProbeTarget odbc;
        odbc.Type = qvm::kOdbc;
        odbc.Host = "Bench";
        Run("ODBC", workers, polls, odbc);
        odbc.EnableODBCQuery = true;
        odbc.ODBCQuery = "SELECT * FROM visits";
        Run("ODBC with a query", workers, polls, odbc);
        api->SQLDisconnect(held);
        api->SQLFreeHandle(SQL_HANDLE_DBC, held);
        qv::odbc::ReleaseODBCLibrary();
        qvm::FreeOdbcLibrary();
    } else {
        std::printf("%-22s skipped: no SQLite ODBC driver or unixODBC\n", "ODBC");
    }
    std::string cleanup = std::string("rm -rf ") + folder;
    if (std::system(cleanup.c_str()) != 0) return 1;
    return 0;
}
