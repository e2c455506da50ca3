// bench_monitor_load: the monitoring cartridge's start with many profiles.
//
//   bench_monitor_load [PROFILES] [--keep DIR]
//
// Writes PROFILES (default 100000) monitor profiles of mixed types, in the
// current file form with every [Monitor] key, alert configuration, recovery
// and list sections and a schedule, into a scratch suite folder (or DIR, kept
// for another run), then measures:
//   - the load: QVM_AttachLibrary until the cartridge's start-up has ended
//     (every profile read), wall time per profile;
//   - memory: the heap the loaded profiles take (malloc's bytes in use after
//     the load minus before), and the growth of the resident set, per profile;
//   - the host's enumeration: QVM_FindProfile over every profile with
//     QVM_GetMainListText of each.
// Run one core: taskset -c 0 bench_monitor_load. Instructions of the load:
// valgrind --tool=callgrind --toggle-collect='*MeasuredLoad*' bench_monitor_load 5000.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSuite.h"
#include "qvm/Cartridge.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

const char* kTypes[][3] = {
    // type name, host, port
    {"PING", "10.1.%d.%d", "4294967295"},
    {"HTTP", "web%d-%d.example.net", "80"},
    {"SMTP", "mail%d-%d.example.net", "25"},
    {"Disk Space", "/srv/volume%d/%d", "500"},
    {"URL", "http://app%d.example.net/status/%d", "1"},
    {"Log File", "/var/log/app%d/%d.log", "0"},
    {"SNMP Get", "switch%d-%d.example.net", "161"},
    {"DNS", "ns%d-%d.example.net", "53"},
};

std::string ProfileText(int n) {
    const auto& type = kTypes[n % 8];
    char host[128];
    std::snprintf(host, sizeof host, type[1], n / 256, n % 256);
    std::string t;
    t.reserve(4096);
    auto line = [&](const std::string& text) { t += text + "\r\n"; };
    line("[Profile]");
    line("MajorVersion=1");
    line("MinorVersion=2");
    line("RelertDelay=15");
    line("Relert=0");
    line("Description=" + std::string(type[0]) + " monitor " + std::to_string(n));
    line("LogPath=");
    line("ProfileID=" + std::to_string(100000000u + static_cast<unsigned>(n)));
    line("[AlertConfig]");
    line("audio=" + std::to_string(n % 2));
    line("[Audio]");
    line("TestMode=0");
    line("PlayMode=1");
    line("SoundID=1");
    line("TimeMode=1");
    line("LoopTime=10");
    line("SecondsTime=20");
    line("File=alarm.wav");
    line("ProfileName=<mt>");
    line("email=0");
    line("pager=0");
    line("snmp=0");
    line("[Monitor]");
    const char* keys[] = {"UpAlarm=1", "Disabled=0", "EnableODBCQuery=0", "ODBCQuery=", "LastEventTime=1700000000"};
    for (const char* k : keys) line(k);
    line(std::string("HostName=") + host);
    line("EventHostName=");
    line(n % 8 == 6 ? "HostDesc=public" : "HostDesc=");
    line("UserName=");
    line("Password=");
    line("HostPath=");
    line(std::string("MonitorType=") + type[0]);
    const char* rest[] = {"SNMPComparator=", "FileComparator=", "SNMPCompareId=0", "SNMPTrapType=0", "SNMPTrapSpec=",
                          "EnableSNMPTrapIPFilter=0", "EnableSNMPTrapOIDFilter=0", "EnableSNMPTrapSpecificFilter=0",
                          "FileMonitorFlags=2", "LogFileComparison=0", "LogFileFieldDelim=0", "LogFileField=0",
                          "LogFileFilter=0", "FileCreateTime=0;0", "FileModTime=0;0", "FileSize=0;0", "FileEoln=0;0",
                          "PollTime=5", "PollTimeUnit=1", "FailTime=5", "FailTimeUnit=1"};
    for (const char* k : rest) line(k);
    line(std::string("PortID=") + type[2]);
    const char* tail[] = {"IPAdvanced=0", "PerfmonObjectID=0", "PerfmonCounterID=0", "PerfmonCompare=0",
                          "PerfmonThreshold=0", "PerfmonComparator=", "EventAllSources=1", "EventFilter=0",
                          "HasRecovery=1", "LastPollTime=1700000000"};
    for (const char* k : tail) line(k);
    for (const char* s : {"Monitor_SNMP_Trap_Addr", "Monitor_SNMP_Trap_OID", "Monitor_Event_App", "Monitor_Event_Sec",
                          "Monitor_Event_Sys", "Alert_Pager_List", "Alert_Email_List", "Up_Dependency_List",
                          "Down_Dependency_List"}) {
        line(std::string("[") + s + "]");
        line(std::string(s) + "=" + s);
    }
    line("[Recovery]");
    line("RecoveryAction1=RECOVER_NO_ACTION");
    line("RecoveryAction2=RECOVER_NO_ACTION");
    line("RecoveryAction3=RECOVER_NO_ACTION");
    line("[Profile_Schedule_WEEK_BOOL_SCHED_T]");
    for (int d = 0; d < 7; ++d) line("day" + std::to_string(d) + "=BOOL_SCHED_T:111111111111111111111111");
    return t;
}

// The measured start, a function of its own so that callgrind can count it
// alone: valgrind --tool=callgrind --toggle-collect=MeasuredLoad.
__attribute__((noinline)) int MeasuredLoad(const std::string& suite) { return QVM_AttachLibrary(suite.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    int count = 100000;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) {
            keep = argv[++i];
        } else {
            count = std::atoi(argv[i]);
        }
    }
    namespace fs = std::filesystem;
    std::string suite =
        MakeBenchSuite("bench_monitor_load", keep, "PING=p;t;0;0;0\r\nHTTP=h;t;80;1;1\r\nSMTP=s;t;25;1;1\r\n");
    std::string dat = suite + "/qvm_alrt/datfiles";
    auto start = std::chrono::steady_clock::now();
    int written = 0;
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/lert%04d.amp", n % 10000);
        std::string path = dat + (n < 10000 ? std::string(name) : "/profile" + std::to_string(n) + ".amp");
        if (fs::exists(path)) continue;
        std::ofstream out(path, std::ios::binary);
        out << ProfileText(n);
        ++written;
    }
    std::printf("profiles: %d (%d written in %.1f s)\n", count, written, Since(start));

    // A first start rewrites the SNMP communities in the stored form; time
    // the second, as a machine starts every day.
    if (QVM_AttachLibrary(suite.c_str()) != 1) return 1;
    QVM_DetachLibrary();

    malloc_trim(0);
    size_t heapBefore = mallinfo2().uordblks;
    long rssBefore = ResidentKb();
    start = std::chrono::steady_clock::now();
    if (MeasuredLoad(suite) != 1) return 1;
    double load = Since(start);
    size_t heapAfter = mallinfo2().uordblks;
    long rssAfter = ResidentKb();
    std::printf("load: %.2f s, %.1f us per profile\n", load, load * 1e6 / count);
    std::printf("heap: %.0f bytes per profile; resident set: +%.0f bytes per profile\n",
                static_cast<double>(heapAfter - heapBefore) / count,
                static_cast<double>(rssAfter - rssBefore) * 1024.0 / count);

    start = std::chrono::steady_clock::now();
    PROFILE* previous = nullptr;
    int listed = 0;
    char line[1024];
    for (;;) {
        PROFILE* record = nullptr;
        if (QVM_FindProfile(nullptr, previous, nullptr, &record) != 1) break;
        QVM_GetMainListText(record, line, sizeof line);
        previous = record;
        ++listed;
    }
    double enumerate = Since(start);
    std::printf("enumeration with list texts: %d profiles in %.2f s, %.2f us per profile\n", listed, enumerate,
                enumerate * 1e6 / listed);
    QVM_DetachLibrary();
    if (keep.empty()) fs::remove_all(suite);
    return listed == count ? 0 : 1;
}
