// The memory of the machine and of this process, as a diagnostic page shows
// it: the physical memory and the swap space of the machine, and the largest
// virtual size this process has had. Read from sysinfo(2), /proc/meminfo and
// /proc/self/status; a figure that cannot be read is 0.
#pragma once

#include <cstdint>
#include <string_view>

struct MemoryStatus {
    uint64_t physicalBytes = 0;        // installed physical memory
    uint64_t pageFileBytes = 0;        // swap space (SwapTotal)
    uint64_t processVirtualBytes = 0;  // this process's peak virtual size (VmPeak)
};

// The figures now.
MemoryStatus ReadMemoryStatus();

// The value of a "Key:   1234 kB" line of a /proc text in bytes; 0 when the
// key is missing or its value is not a number. The key is matched at the
// start of a line, up to its colon.
uint64_t ProcKilobyteField(std::string_view text, std::string_view key);
