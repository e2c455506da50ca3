// The performance data of this machine: objects (Memory, System, Processor,
// LogicalDisk, Network Interface), their counters and their instances, read
// from /proc and statvfs. Every object and counter has a fixed numeric index
// and a name that never change between releases (profiles store the
// indices); a name's help text has the index after it. Values are the raw
// counters as the kernel keeps them (totals and current amounts; no rates).
//
// A sample is structured as the performance data of the original platform:
// per object its counter definitions (index, type, size, offset), and per
// instance a counter block holding the values at those offsets (little-endian
// 32- or 64-bit numbers, or a zero-padded text). An object without instances
// has one block of its own. A counter whose source could not be read has its
// bit set in the instance's Unreadable mask; the other counters of the same
// block stay good.
//
// Size classes of a counter type (the bits of kSizeMask): 32-bit value,
// 64-bit value, no value, text of variable length.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::perfdata {

inline constexpr uint32_t kSizeMask = 0x300;
inline constexpr uint32_t kSize32 = 0x000;
inline constexpr uint32_t kSize64 = 0x100;
inline constexpr uint32_t kSizeZero = 0x200;
inline constexpr uint32_t kSizeText = 0x300;

// Counter types used here: a raw count of 32 or 64 bits, and a text.
inline constexpr uint32_t kRawCount32 = 0x00010000;
inline constexpr uint32_t kRawCount64 = 0x00010100;
inline constexpr uint32_t kTextCounter = 0x00000B00;

// Object indices.
inline constexpr int32_t kSystemObject = 2;
inline constexpr int32_t kMemoryObject = 40;
inline constexpr int32_t kProcessorObject = 80;
inline constexpr int32_t kLogicalDiskObject = 120;
inline constexpr int32_t kNetworkObject = 160;

// One counter of the catalogue.
struct CounterInfo {
    int32_t Index;
    const char* Name;
    const char* Help;
    uint32_t Type;
    uint32_t Size;  // bytes of its place in the counter block
};

// One object of the catalogue, its counters in block order.
struct ObjectInfo {
    int32_t Index;
    const char* Name;
    const char* Help;
    bool HasInstances;
    std::vector<CounterInfo> Counters;
};

// Every object this machine offers, in index order. Lives for the process.
const std::vector<ObjectInfo>& Catalogue();
// The catalogue's object of the index, or null.
const ObjectInfo* FindObject(int32_t index);

// The name table: every object and counter name under its index and every
// help text under the index after it.
std::map<int32_t, std::string> NameTable();

struct CounterSample {
    int32_t NameIndex = 0;
    int32_t HelpIndex = 0;
    int32_t DefaultScale = 0;
    uint32_t Type = 0;
    uint32_t Size = 0;
    uint32_t Offset = 0;  // of the value in an instance's counter block
};

struct InstanceSample {
    std::string Name;
    int32_t ParentObject = 0;  // 0: none
    int32_t ParentInstance = 0;
    // The counter block; a block shorter than a counter's place is damaged
    // for that counter.
    std::vector<uint8_t> Block;
    // Bit i: counter i of the object could not be read.
    uint64_t Unreadable = 0;
};

struct ObjectSample {
    int32_t NameIndex = 0;
    int32_t HelpIndex = 0;
    int64_t PerfTime = 0;  // when the sample was taken, in PerfFreq units
    int64_t PerfFreq = 0;
    std::vector<CounterSample> Counters;
    // False: the object has no instances and Instances holds its one block
    // (with an empty name).
    bool HasInstances = false;
    std::vector<InstanceSample> Instances;
};

// Where performance data comes from: this machine's /proc, or a test's own.
class PerfSource {
public:
    virtual ~PerfSource() = default;
    // The name table; false when it cannot be read.
    virtual bool LoadNames(std::map<int32_t, std::string>* names) = 0;
    // One sample of the object of the index (0: every object), appended to
    // *objects. An unknown index gives no object. False when the machine's
    // data cannot be read at all.
    virtual bool Sample(int32_t object, std::vector<ObjectSample>* objects) = 0;
    // The same for a poll of one counter of the object: the others may be
    // left unreadable when their source costs a read of its own.
    virtual bool SampleCounter(int32_t object, int32_t counter, std::vector<ObjectSample>* objects) {
        (void)counter;
        return Sample(object, objects);
    }
};

// The source on /proc (root: the folder that stands for /proc; mounts: the
// mount table to read for LogicalDisk, by default root + "/self/mounts").
std::unique_ptr<PerfSource> OpenProcSource(const std::string& root = "/proc", const std::string& mounts = "");

// Whether this machine's performance data can be read (/proc is there).
bool PerfDataAvailable();

// Counter-block helpers: little-endian values at an offset.
void PutU32(std::vector<uint8_t>* block, uint32_t offset, uint32_t value);
void PutU64(std::vector<uint8_t>* block, uint32_t offset, uint64_t value);
void PutText(std::vector<uint8_t>* block, uint32_t offset, uint32_t size, const std::string& text);

}  // namespace qv::perfdata
