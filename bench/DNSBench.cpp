// bench_dns: records through the reverse-DNS FIFO of a report run.
//
//   bench_dns [RECORDS] [ADDRESSES] [THREADS]
//
// First ADDRESSES distinct client addresses (default 5,000) are looked up
// through the FIFO with THREADS workers (default 32): look-ups per second.
// The resolver is the C library's (run under libnss_wrapper with
// NSS_WRAPPER_HOSTS naming a hosts file that lists 10.0.x.y, see below), or,
// without NSS_WRAPPER_HOSTS, a table in the process that answers after 1 ms,
// as a near name server would. Then RECORDS records (default 1,000,000) of
// those addresses pass the FIFO with the cache reopened from its files, so
// that every name comes from the cache, and again with look-ups off: records
// per second of both and their ratio.
//
// A hosts file for libnss_wrapper:
//   for i in $(seq 0 4999); do echo "10.0.$((i/250)).$((i%250+1)) host$i.example.net"; done > hosts
//   LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_HOSTS=hosts bench_dns
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/DNSCache.h"
#include "analysis/DNSFifo.h"
#include "analysis/DNSLookupPool.h"
#include "analysis/ReportRun.h"
#include "analysis/ReverseDNS.h"
#include "foundation/Engine.h"
#include "logsource/zanrec.h"
#include "platform/net/ReverseLookup.h"

using namespace zan;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string AddressText(long i) {
    return "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

uint64_t gAnalysed = 0;
int CountRecord(ReportRun*, ZanRecord*) {
    ++gAnalysed;
    return 1;
}

// Queues records (client i % addresses) and drains; answers the seconds.
double Pass(ReportRun& run, long records, long addresses, const std::vector<std::string>& texts) {
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < records; ++i) {
        ZanRecord* record = ZanRecord_Alloc();
        ZanRecord_Attach(record, "x", 1);
        const std::string& text = texts[static_cast<size_t>(i % addresses)];
        std::memcpy(record->szHost, text.c_str(), text.size() + 1);
        if (!QueueRecordForDNS(&run, record)) {
            ZanRecord_Free(record);
            break;
        }
        CheckDNS(&run);
    }
    DNSFifo_DrainAll(&run);
    return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    long addresses = argc > 2 ? std::atol(argv[2]) : 5000;
    long threads = argc > 3 ? std::atol(argv[3]) : 32;
    if (records < 1 || addresses < 1 || addresses > 60000 || threads < 1) {
        std::fprintf(stderr, "usage: bench_dns [RECORDS] [ADDRESSES (1-60000)] [THREADS]\n");
        return 1;
    }
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("bench_dns_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Engine& engine = TheEngine();
    engine.ReplaceDataFolder(folder.string() + "/");
    engine.ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");
    DNSFifo& fifo = TheDNSFifo();
    fifo.Prepare(2000);
    fifo.threaded = true;
    fifo.maxDNSThreads = static_cast<uint32_t>(threads);
    bool system = std::getenv("NSS_WRAPPER_HOSTS") != nullptr;
    if (!system) {
        TheDNSLookupPool().SetBackEnd([](uint32_t address) -> std::optional<std::string> {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return "host-" + qv::net::DottedAddress(address) + ".example.net";
        });
    }
    DNSRecordSteps steps;
    steps.analyze = &CountRecord;
    engine.SetWiring(steps);
    std::vector<std::string> texts;
    for (long i = 0; i < addresses; ++i) texts.push_back(AddressText(i));

    ReportRun run;
    run.dnsLookup = 1;
    run.dnsTimeout = 25000;
    run.mode = kRunModeAnalyse;

    DNS_Open(&run);
    double lookupSeconds = Pass(run, addresses, addresses, texts);
    DNS_Close(&run);  // writes the cache files

    DNS_Open(&run);  // a second run: every name from the cache
    gAnalysed = 0;
    double cachedSeconds = Pass(run, records, addresses, texts);
    uint64_t cachedRecords = gAnalysed;
    DNS_Close(&run);

    run.dnsLookup = 0;
    DNS_Open(&run);
    gAnalysed = 0;
    double plainSeconds = Pass(run, records, addresses, texts);
    uint64_t plainRecords = gAnalysed;
    DNS_Close(&run);

    TheDNSLookupPool().SetBackEnd(nullptr);
    ZanRecord_FreePool();
    fs::remove_all(folder);
    std::printf("resolver: %s\nlook-ups: %ld with %ld threads in %.3f s: %.0f per second\n"
                "records from the cache: %llu in %.3f s: %.0f per second\n"
                "records without look-ups: %llu in %.3f s: %.0f per second\ncached / no DNS: %.2f\n",
                system ? "C library (NSS_WRAPPER_HOSTS)" : "table, 1 ms per answer", addresses, threads,
                lookupSeconds, addresses / lookupSeconds, static_cast<unsigned long long>(cachedRecords),
                cachedSeconds, cachedRecords / cachedSeconds, static_cast<unsigned long long>(plainRecords),
                plainSeconds, plainRecords / plainSeconds, plainSeconds / cachedSeconds);
    return cachedRecords == static_cast<uint64_t>(records) && plainRecords == cachedRecords ? 0 : 2;
}
