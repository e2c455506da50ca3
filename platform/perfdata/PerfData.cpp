/*
 * Holds the fixed catalogue of performance objects and counters, and the helpers that write
 * counter values into a block. The catalogue is built once; object lookup and the name table both
 * walk it, so an entry added there shows up in both. The writers do not consult the catalogue:
 * their caller supplies an offset and width that must agree with the counter's Type and Size.
 */
#include "platform/perfdata/PerfData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace qv::perfdata {
namespace {

// Indices are even because the odd number after each belongs to its help text: Memory is 40 with
// help at 41, and its first counter is 42 with help at 43. A new counter needs an unused even
// index below the next object's. Position matters too, as bit i of an instance's Unreadable mask
// means the i-th counter listed here.
std::vector<ObjectInfo> MakeCatalogue() {
    std::vector<ObjectInfo> objects;
    // Load averages are scaled to fit a whole number: a load of 1.25 is carried as 125.
    objects.push_back({kSystemObject, "System", "The system as a whole: processes, threads, uptime and load.", false,
                       {
                           {4, "Processes", "Processes that exist now.", kRawCount32, 4},
                           {6, "Threads", "Threads (scheduling entities) that exist now.", kRawCount32, 4},
                           {8, "System Up Time", "Seconds since the system started.", kRawCount64, 8},
                           {10, "Load Average", "Load average over one minute, times 100.", kRawCount32, 4},
                           {12, "Load Average 5 Minutes", "Load average over five minutes, times 100.", kRawCount32, 4},
                           {14, "Load Average 15 Minutes", "Load average over fifteen minutes, times 100.",
                            kRawCount32, 4},
                           {16, "Context Switches", "Context switches since the system started.", kRawCount64, 8},
                           {18, "Processes Running", "Processes running or ready to run now.", kRawCount32, 4},
                       }});
    // Type and Size have to agree: kRawCount64 goes with 8 bytes and kRawCount32 with 4.
    objects.push_back({kMemoryObject, "Memory", "Physical memory and swap space of the machine.", false,
                       {
                           {42, "Available Bytes", "Bytes of memory available to new work without swapping.",
                            kRawCount64, 8},
                           {44, "Free Bytes", "Bytes of memory not used at all.", kRawCount64, 8},
                           {46, "Committed Bytes", "Bytes of memory promised to processes.", kRawCount64, 8},
                           {48, "Swap Free Bytes", "Bytes of swap space not used.", kRawCount64, 8},
                           {50, "Total Bytes", "Bytes of physical memory.", kRawCount64, 8},
                           {52, "Available MBytes", "Megabytes of memory available to new work without swapping.",
                            kRawCount32, 4},
                       }});
    objects.push_back({kProcessorObject, "Processor",
                       "Time each processor spent in each kind of work since the system started; _Total sums all.",
                       true,
                       {
                           {82, "User Time", "Milliseconds in user mode.", kRawCount64, 8},
                           {84, "Nice Time", "Milliseconds in user mode at low priority.", kRawCount64, 8},
                           {86, "System Time", "Milliseconds in kernel mode.", kRawCount64, 8},
                           {88, "Idle Time", "Milliseconds idle.", kRawCount64, 8},
                           {90, "IO Wait Time", "Milliseconds idle while waiting for input or output.", kRawCount64,
                            8},
                           {92, "Interrupt Time", "Milliseconds serving interrupts.", kRawCount64, 8},
                           {94, "Soft Interrupt Time", "Milliseconds serving deferred interrupts.", kRawCount64, 8},
                           {96, "Steal Time", "Milliseconds taken by other virtual machines.", kRawCount64, 8},
                       }});
    // The text counter's width of 32 includes a closing zero when written by PutText, which leaves
    // 31 bytes for the type name.
    objects.push_back({kLogicalDiskObject, "LogicalDisk", "Each mounted file system, by its mount point.", true,
                       {
                           {122, "Free Megabytes", "Megabytes free to unprivileged users.", kRawCount32, 4},
                           {124, "% Free Space", "Percent of the file system free to unprivileged users.",
                            kRawCount32, 4},
                           {126, "Total Megabytes", "Size of the file system in megabytes.", kRawCount32, 4},
                           {128, "File System", "The file system type.", kTextCounter, 32},
                       }});
    objects.push_back({kNetworkObject, "Network Interface", "Each network interface, by its name.", true,
                       {
                           {162, "Bytes Received", "Bytes received since the interface came up.", kRawCount64, 8},
                           {164, "Packets Received", "Packets received since the interface came up.", kRawCount64,
                            8},
                           {166, "Bytes Sent", "Bytes sent since the interface came up.", kRawCount64, 8},
                           {168, "Packets Sent", "Packets sent since the interface came up.", kRawCount64, 8},
                       }});
    return objects;
}

}  // namespace

// The vector is never changed after its first construction, which is why references and pointers
// into it can be kept.
const std::vector<ObjectInfo>& Catalogue() {
    static const std::vector<ObjectInfo> catalogue = MakeCatalogue();
    return catalogue;
}

// Compares object indices only, so a counter's index such as 42 gives null.
const ObjectInfo* FindObject(int32_t index) {
    for (const ObjectInfo& object : Catalogue())
        if (object.Index == index) return &object;
    return nullptr;
}

std::map<int32_t, std::string> NameTable() {
    std::map<int32_t, std::string> names;
    for (const ObjectInfo& object : Catalogue()) {
        names[object.Index] = object.Name;
        // Name and help share one map with the counters, so an index used twice, or an odd one
        // that meets a help text, would silently replace the earlier entry.
        names[object.Index + 1] = object.Help;
        for (const CounterInfo& counter : object.Counters) {
            names[counter.Index] = counter.Name;
            names[counter.Index + 1] = counter.Help;
        }
    }
    return names;
}

// Looks the file up without opening it, and does so under the real /proc, whatever root a source
// was opened with.
bool PerfDataAvailable() {
    struct stat st {};
    return ::stat("/proc/meminfo", &st) == 0;
}

// Shifting out one byte at a time gives the same order on every host: 0x12345678 is stored as 78
// 56 34 12.
void PutU32(std::vector<uint8_t>* block, uint32_t offset, uint32_t value) {
    // Grows the block when needed but never shrinks it; bytes skipped over become zero. Writing at
    // offset 8 of an empty block makes it 12 bytes long, so values may be written in any order.
    if (block->size() < offset + 4u) block->resize(offset + 4u);
    for (int i = 0; i < 4; ++i) (*block)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU64(std::vector<uint8_t>* block, uint32_t offset, uint64_t value) {
    if (block->size() < offset + 8u) block->resize(offset + 8u);
    for (int i = 0; i < 8; ++i) (*block)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills a field of fixed width and cuts longer text by bytes, not characters: 40 bytes into a
// field of 32 keep the first 31.
void PutText(std::vector<uint8_t>* block, uint32_t offset, uint32_t size, const std::string& text) {
    if (block->size() < offset + size) block->resize(offset + size);
    // One byte is reserved for the closing zero; the test for size 0 keeps the subtraction from
    // wrapping around to a huge length.
    const size_t n = std::min<size_t>(text.size(), size > 0 ? size - 1 : 0);
    // Clearing the whole field first removes the tail of any longer text written there before.
    std::memset(block->data() + offset, 0, size);
    std::memcpy(block->data() + offset, text.data(), n);
}

}  // namespace qv::perfdata
