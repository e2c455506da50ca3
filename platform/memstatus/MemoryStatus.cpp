/*
 * Gathers memory figures in bytes from one sysinfo call and two /proc texts, which are read whole
 * and searched by ProcKilobyteField. The sources fail independently, each leaving just its own
 * figure at 0.
 */
#include "platform/memstatus/MemoryStatus.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty text, in which no key is found.
std::string ReadWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

uint64_t ProcKilobyteField(std::string_view text, std::string_view key) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The colon must follow the key directly, so "SwapTotal" passes over "SwapTotalX:"; the
        // size test keeps that index inside the line.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            size_t i = key.size() + 1;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size() || line[i] < '0' || line[i] > '9') return 0;
            uint64_t value = 0;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
            return value * 1024;
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return 0;
}

MemoryStatus ReadMemoryStatus() {
    MemoryStatus status;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        // totalram counts units of mem_unit bytes; a unit of 0 is taken as 1.
        uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        status.physicalBytes = static_cast<uint64_t>(info.totalram) * unit;
    }
    status.pageFileBytes = ProcKilobyteField(ReadWhole("/proc/meminfo"), "SwapTotal");
    status.processVirtualBytes = ProcKilobyteField(ReadWhole("/proc/self/status"), "VmPeak");
    return status;
}
