// The performance data of one machine as the performance-counter monitor
// and its profile page see it: the name table of objects, counters and help
// texts, and one sample of objects with their counter definitions and
// instances. Only this machine has data (platform/perfdata); a reader for
// another machine answers as if the machine could not be reached.
//
// A reader is made for one use and keeps its names and its sample until it
// is destroyed: a new sample needs a new reader. Trouble is reported through
// the error code (0 ok, 5 the machine's data cannot be read); afterwards the
// navigation calls answer -2 or "" and GetCounterValue an invalid value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/perfdata/PerfData.h"

namespace qvm {

struct PerfCounterDef {
    int32_t NameIndex = 0;
    int32_t HelpIndex = 0;
    int32_t DefaultScale = 0;
    uint32_t Type = 0;
    uint32_t Size = 0;
    uint32_t Offset = 0;    // of the value in an instance's counter block
    uint32_t Position = 0;  // in the machine's list of the object's counters
};

struct PerfInstance {
    std::string Name;  // with its parent's name before it ("_Total", "sda ==> sda1")
    int32_t ParentObject = 0;
    int32_t ParentInstance = 0;
    bool HasBlock = false;  // false: the block was damaged
    std::vector<uint8_t> Block;
    uint64_t Unreadable = 0;  // bit Position: that counter could not be read
};

struct PerfObject {
    int32_t NameIndex = 0;
    int32_t HelpIndex = 0;
    int64_t PerfTime = 0;
    int64_t PerfFreq = 0;
    // False: the object has no instances; Instances holds its one unnamed
    // block.
    bool HasInstances = false;
    std::vector<PerfCounterDef> Counters;
    std::vector<PerfInstance> Instances;
};

// One counter value. Data holds a 32- or 64-bit value (little-endian) for
// those size classes; a text counter's value is Text.
struct PerfValue {
    int32_t NameIndex = 0;
    int32_t DefaultScale = 0;
    uint32_t Type = 0;
    uint32_t Size = 0;
    bool Valid = false;
    uint8_t Data[8] = {};
    std::string Text;

    uint32_t SizeClass() const { return Type & qv::perfdata::kSizeMask; }
    uint32_t Value32() const;
    int64_t Value64() const;
    void Clear() { *this = PerfValue(); }
};

class PerfDataReader {
public:
    static constexpr int32_t kEnd = -2;
    static constexpr size_t kMaxInstanceName = 255;

    // A reader of the machine (empty: this one). source: where the data comes
    // from (none: this machine's /proc, or the test's source); it must
    // outlive the reader.
    explicit PerfDataReader(const std::string& machine = "", qv::perfdata::PerfSource* source = nullptr);
    PerfDataReader(const PerfDataReader&) = delete;
    PerfDataReader& operator=(const PerfDataReader&) = delete;

    // Fills the name table; error 5 when it cannot be read. Answers the error.
    int LoadNames();
    // Takes one sample of the object (0: all objects); error 5 when the
    // machine's data cannot be read. Answers the error.
    int LoadData(int32_t object);

    // The index of the object after the given one in the sample (-1: the
    // first), or -2 at the end, for an index not in the sample, or on an
    // error. Samples all objects first when no sample is loaded.
    int32_t NextObject(int32_t object);
    // The index of the counter after the given one of the object (-1: the
    // first), or -2 as NextObject. Samples like NextObject.
    int32_t NextCounter(int32_t object, int32_t counter);
    // The name of the object's instance number, or "". Samples like
    // NextObject.
    std::string GetInstanceName(int32_t object, int32_t instance);
    // The value of the counter of the object's instance of that name (the
    // first instance for an empty name); not Valid when any of them is
    // missing or cannot be read. Samples only that object, for that counter,
    // when no sample is loaded (or the sample was taken for another counter).
    PerfValue GetCounterValue(int32_t object, const std::string& instance, int32_t counter);
    // The text of a name-table index, or "". Load the names when needed.
    std::string GetName(int32_t index);
    std::string GetHelpText(int32_t index);
    // The first index, in index order, whose text equals text, or 0.
    int32_t FindIndex(const std::string& text);

    int GetError() const { return error_; }
    // True when the machine is not this one: it is never read.
    bool Unreachable() const { return unreachable_; }
    const std::vector<PerfObject>& Objects() const { return objects_; }

private:
    // A sample of the object (0: all); counter, when not 0, the one counter
    // it must hold.
    int Load(int32_t object, int32_t counter);
    const PerfObject* FindObject(int32_t index) const;
    bool EnsureData();
    bool EnsureNames();

    std::string machine_;
    bool unreachable_ = false;
    std::unique_ptr<qv::perfdata::PerfSource> own_;
    qv::perfdata::PerfSource* source_ = nullptr;
    int error_ = 0;
    bool namesLoaded_ = false;
    bool dataLoaded_ = false;
    int32_t sampledCounter_ = 0;  // the sample holds only this counter (0: all)
    std::map<int32_t, std::string> names_;
    std::vector<PerfObject> objects_;
};

// Whether a machine name stands for this machine: empty, "localhost", the
// loopback addresses, or this computer's name ("\\name" too).
bool IsThisMachine(const std::string& machine);

// The source that readers made without one use: a test's own (made anew per
// reader), or this machine's /proc again when the function is empty. Only
// while no monitor run is going.
using PerfSourceFactory = std::function<std::unique_ptr<qv::perfdata::PerfSource>()>;
void SetPerfSourceForTesting(PerfSourceFactory factory);

}  // namespace qvm
