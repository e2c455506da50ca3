// What the monitor engine's tests share: a clock that stands still unless a
// test moves it, and the entries of a status log read back through the
// status-log library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/engine/EngineClock.h"
#include "platform/statuslog/StatusLog.h"

namespace qvmtest {

// Starts far past the 32-bit tick range.
class StillClock : public qvm::EngineClock {
public:
    uint64_t TickMs() const override { return tick; }
    int32_t Now() const override { return now; }
    uint64_t tick = (uint64_t{1} << 32) + 5000;
    int32_t now = 1700000000;
};

// One entry: its fields as (id, text), in stored order.
using LogEntry = std::vector<std::pair<int32_t, std::string>>;

inline std::vector<LogEntry> ReadStatusLog(const std::string& path) {
    std::vector<LogEntry> entries;
    QVLS_LogRecord log;
    if (!QVLS_LogStatusFileStartup(path.c_str(), &log)) return entries;
    char work[512];
    uint32_t unused;
    int count = 0;
    while (QVLS_ReadField* fields = QVLS_ReadEntryFromLogStatusFile(nullptr, &log, 0, &unused, 4, &count, work)) {
        auto& entry = entries.emplace_back();
        for (int i = 0; i < count; ++i) entry.emplace_back(fields[i].id, fields[i].text);
        QVLS_FreeMemory(&fields, count);
    }
    QVLS_LogStatusFileCleanup(&log);
    return entries;
}

}  // namespace qvmtest
