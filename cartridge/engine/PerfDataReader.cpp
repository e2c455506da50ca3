/*
 * Copies samples from a PerfSource into its own objects, counter definitions and instances, and
 * answers lookups on them by index and name. Load does the copying: it drops repeated counters,
 * checks each block's length and puts parent names in front. Names and data are loaded separately
 * on first use but share one error code; after a failure the lookups load nothing more and give
 * their empty answers until an explicit LoadNames or LoadData succeeds. A value lookup may take a
 * narrow sample of one counter, which replaces the sample held before.
 */
#include "cartridge/engine/PerfDataReader.h"

#include <strings.h>

#include <algorithm>

#include "cartridge/engine/MachineNames.h"

namespace qvm {
namespace {

constexpr int kReadError = 5;

// A local static is built at first use, whatever order the program's other statics are set up in.
// Access to it takes no lock.
PerfSourceFactory& TestSource() {
    static PerfSourceFactory factory;
    return factory;
}

// The bytes a counter needs in a block.
uint32_t NeededBytes(const PerfCounterDef& def) {
    // The offset just past the value: a 32-bit counter of size 4 at offset 8 needs 12 bytes. The
    // size is capped at 4 or 8 because GetCounterValue copies no more than that; text falls to the
    // default and needs its whole field.
    switch (def.Type & qv::perfdata::kSizeMask) {
        case qv::perfdata::kSizeZero: return def.Offset;
        case qv::perfdata::kSize32: return def.Offset + std::min<uint32_t>(def.Size, 4);
        case qv::perfdata::kSize64: return def.Offset + std::min<uint32_t>(def.Size, 8);
        default: return def.Offset + def.Size;
    }
}

}  // namespace

// Joined by shifts with the lowest byte first, so the host's byte order does not matter: the bytes
// 0x10 0x27 0 0 give 10000.
uint32_t PerfValue::Value32() const {
    return static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 | static_cast<uint32_t>(Data[2]) << 16 |
           static_cast<uint32_t>(Data[3]) << 24;
}

// Runs from the highest byte down, so that Data[0] ends lowest. The sum is kept unsigned to let
// the top bit shift in like the others; eight bytes of 0xFF come out as -1.
int64_t PerfValue::Value64() const {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | Data[i];
    return static_cast<int64_t>(v);
}

// The leading "\\\\" is skipped for the loopback names only, so "\\\\LOCALHOST" matches too. Any
// other name goes to IsLocalComputer with its prefix still on.
bool IsThisMachine(const std::string& machine) {
    if (machine.empty() || machine == "." || machine == "\\\\.") return true;
    const char* name = machine.c_str();
    if (machine.rfind("\\\\", 0) == 0) name += 2;
    if (::strcasecmp(name, "localhost") == 0 || std::string(name) == "127.0.0.1" || std::string(name) == "::1")
        return true;
    return IsLocalComputer(machine.c_str());
}

// Counts for readers made afterwards; the factory is called in the constructor alone, so existing
// readers keep their source.
void SetPerfSourceForTesting(PerfSourceFactory factory) { TestSource() = std::move(factory); }

// A source passed in is borrowed, while one made here is owned by own_; source_ is the pointer
// used in both cases. It stays null for another machine without a given source, so each load
// checks it. With a given source, unreachable_ still makes every load fail.
PerfDataReader::PerfDataReader(const std::string& machine, qv::perfdata::PerfSource* source) : machine_(machine) {
    unreachable_ = !IsThisMachine(machine);
    if (source) {
        source_ = source;
    } else if (!unreachable_) {
        own_ = TestSource() ? TestSource()() : qv::perfdata::OpenProcSource();
        source_ = own_.get();
    }
}

int PerfDataReader::LoadNames() {
    names_.clear();
    if (unreachable_ || !source_ || !source_->LoadNames(&names_)) {
        // A source that fails may have filled part of the table already.
        names_.clear();
        return error_ = kReadError;
    }
    namesLoaded_ = true;
    return error_ = 0;
}

int PerfDataReader::LoadData(int32_t object) { return Load(object, 0); }

int PerfDataReader::Load(int32_t object, int32_t counter) {
    std::vector<qv::perfdata::ObjectSample> samples;
    const bool read = counter != 0 ? source_ && source_->SampleCounter(object, counter, &samples)
                                   : source_ && source_->Sample(object, &samples);
    // Nothing has been changed yet, so a failed load leaves the older sample in place; the error
    // code is what hides it from the lookups.
    if (unreachable_ || !read) return error_ = kReadError;
    sampledCounter_ = counter;
    objects_.clear();
    objects_.reserve(samples.size());
    for (qv::perfdata::ObjectSample& sample : samples) {
        PerfObject& object = objects_.emplace_back();
        object.NameIndex = sample.NameIndex;
        object.HelpIndex = sample.HelpIndex;
        object.PerfTime = sample.PerfTime;
        object.PerfFreq = sample.PerfFreq;
        object.HasInstances = sample.HasInstances;
        uint32_t needed = 0;
        for (size_t i = 0; i < sample.Counters.size(); ++i) {
            const qv::perfdata::CounterSample& c = sample.Counters[i];
            const bool seen = std::any_of(object.Counters.begin(), object.Counters.end(),
                                          [&](const PerfCounterDef& d) { return d.NameIndex == c.NameIndex; });
            if (seen) continue;  // a second definition of the same counter
            PerfCounterDef def;
            def.NameIndex = c.NameIndex;
            def.HelpIndex = c.HelpIndex;
            def.DefaultScale = c.DefaultScale;
            def.Type = c.Type;
            def.Size = c.Size;
            def.Offset = c.Offset;
            // The place in the source's list, with repeats counted: for counters A, A, B the kept
            // B has position 2 although it is second in Counters. The bits of Unreadable are
            // tested by this number.
            def.Position = static_cast<uint32_t>(i);
            // The longest reach decides: counters ending at bytes 4, 12 and 8 make 12, and a
            // shorter block cannot hold them all.
            needed = std::max(needed, NeededBytes(def));
            object.Counters.push_back(def);
        }
        for (qv::perfdata::InstanceSample& in : sample.Instances) {
            const bool damaged = in.Block.size() < needed;
            // The instances after it move up, and GetInstanceName counts only those kept. The
            // single block of an object without instances is kept even when damaged, with HasBlock
            // false.
            if (sample.HasInstances && damaged) continue;  // left out
            PerfInstance& instance = object.Instances.emplace_back();
            instance.Name = in.Name.substr(0, kMaxInstanceName);
            instance.ParentObject = in.ParentObject;
            instance.ParentInstance = in.ParentInstance;
            instance.Unreadable = in.Unreadable;
            instance.HasBlock = !damaged;
            if (!damaged) instance.Block = std::move(in.Block);
            if (!sample.HasInstances) {
                instance.Name.clear();
                break;  // one block only
            }
        }
    }
    // Parent names, from the names as sampled.
    std::vector<std::vector<std::string>> sampled(objects_.size());
    // Taken before any prefix is added, so that a parent which has a parent itself lends its plain
    // name and the order of the objects makes no difference.
    for (size_t o = 0; o < objects_.size(); ++o)
        for (const PerfInstance& instance : objects_[o].Instances) sampled[o].push_back(instance.Name);
    for (PerfObject& object : objects_) {
        for (PerfInstance& instance : object.Instances) {
            if (instance.ParentObject == 0) continue;
            // When the parent object is not in the sample, or the parent's number is out of range,
            // the name stays as sampled.
            for (size_t p = 0; p < objects_.size(); ++p) {
                if (objects_[p].NameIndex != instance.ParentObject) continue;
                if (!objects_[p].HasInstances) {
                    // A parent object without instances has no name to lend, so "_default" takes
                    // its place.
                    instance.Name = ("_default ==> " + instance.Name).substr(0, kMaxInstanceName);
                } else if (instance.ParentInstance >= 0 &&
                           static_cast<size_t>(instance.ParentInstance) < sampled[p].size()) {
                    instance.Name =
                        (sampled[p][static_cast<size_t>(instance.ParentInstance)] + " ==> " + instance.Name)
                            .substr(0, kMaxInstanceName);
                }
                break;
            }
        }
    }
    dataLoaded_ = true;
    return error_ = 0;
}

// The pointer leads into objects_ and is good only until the next Load, which clears it.
const PerfObject* PerfDataReader::FindObject(int32_t index) const {
    for (const PerfObject& object : objects_)
        if (object.NameIndex == index) return &object;
    return nullptr;
}

bool PerfDataReader::EnsureData() {
    // After an error no new attempt is made, so a walk over unreadable data does not sample at
    // every step. Any sample already held is used as it is, even one of a single object.
    if (!dataLoaded_ && error_ == 0) LoadData(0);
    return dataLoaded_ && error_ == 0;
}

bool PerfDataReader::EnsureNames() {
    if (!namesLoaded_ && error_ == 0) LoadNames();
    return namesLoaded_ && error_ == 0;
}

// Keeps no cursor: the caller starts with -1 and passes each answer back. With objects 2 and 4 the
// answers are 2, 4 and -2.
int32_t PerfDataReader::NextObject(int32_t object) {
    if (!EnsureData() || objects_.empty()) return kEnd;
    if (object == -1) return objects_.front().NameIndex;
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].NameIndex == object) return i + 1 < objects_.size() ? objects_[i + 1].NameIndex : kEnd;
    return kEnd;
}

// Load has dropped repeated counters, so an index matches once and a walk cannot circle.
int32_t PerfDataReader::NextCounter(int32_t object, int32_t counter) {
    if (!EnsureData()) return kEnd;
    const PerfObject* o = FindObject(object);
    if (!o || o->Counters.empty()) return kEnd;
    if (counter == -1) return o->Counters.front().NameIndex;
    for (size_t i = 0; i < o->Counters.size(); ++i)
        if (o->Counters[i].NameIndex == counter)
            return i + 1 < o->Counters.size() ? o->Counters[i + 1].NameIndex : kEnd;
    return kEnd;
}

std::string PerfDataReader::GetInstanceName(int32_t object, int32_t instance) {
    if (!EnsureData()) return "";
    const PerfObject* o = FindObject(object);
    if (!o || instance < 0 || static_cast<size_t>(instance) >= o->Instances.size()) return "";
    return o->Instances[static_cast<size_t>(instance)].Name;
}

PerfValue PerfDataReader::GetCounterValue(int32_t object, const std::string& instance, int32_t counter) {
    PerfValue value;
    // Without a sample only that object is sampled, for that counter; a
    // sample taken for another counter is taken again.
    if ((!dataLoaded_ || (sampledCounter_ != 0 && sampledCounter_ != counter)) && error_ == 0) Load(object, counter);
    // dataLoaded_ can still be true from an earlier sample when the load above has failed, hence
    // the second test.
    if (!dataLoaded_ || error_ != 0) return value;
    const PerfObject* o = FindObject(object);
    // A sample holding all counters, or this same counter, is not taken again for a different
    // object; if it lacks the object, the value stays invalid.
    if (!o) return value;
    const PerfCounterDef* def = nullptr;
    for (const PerfCounterDef& d : o->Counters)
        if (d.NameIndex == counter) {
            def = &d;
            break;
        }
    if (!def) return value;
    const PerfInstance* in = nullptr;
    for (const PerfInstance& i : o->Instances)
        if (instance.empty() || i.Name == instance) {
            in = &i;
            break;
        }
    if (!in || !in->HasBlock || NeededBytes(*def) > in->Block.size()) return value;
    // The shift binds before the "&", so this tests bit Position. Shifting a 64-bit number by 64
    // or more is undefined, so counters from position 64 on are not tested.
    if (def->Position < 64 && (in->Unreadable >> def->Position & 1)) return value;
    value.NameIndex = def->NameIndex;
    value.DefaultScale = def->DefaultScale;
    value.Type = def->Type;
    value.Size = def->Size;
    const uint8_t* at = in->Block.data() + def->Offset;
    switch (value.SizeClass()) {
        // A size below 4 fills only the low bytes; the others stay zero, which leaves a
        // little-endian number unchanged.
        case qv::perfdata::kSize32: std::copy(at, at + std::min<uint32_t>(def->Size, 4), value.Data); break;
        case qv::perfdata::kSize64: std::copy(at, at + std::min<uint32_t>(def->Size, 8), value.Data); break;
        case qv::perfdata::kSizeText: {
            // Ends at the first zero byte or, without one, at the end of the field, so the text
            // needs no terminator.
            const uint8_t* end = std::find(at, at + def->Size, uint8_t{0});
            value.Text.assign(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at));
            break;
        }
        default: break;  // no value
    }
    // Also reached by a class without a value: Valid then only says that the counter was found,
    // and ComparePerfValue answers 0 for it.
    value.Valid = true;
    return value;
}

std::string PerfDataReader::GetName(int32_t index) {
    if (!EnsureNames()) return "";
    auto it = names_.find(index);
    return it == names_.end() ? "" : it->second;
}

std::string PerfDataReader::GetHelpText(int32_t index) { return GetName(index); }

// The map is keyed by index, so this walks the table; the text must match exactly, case included.
// An answer of 0 can also mean that the names could not be loaded.
int32_t PerfDataReader::FindIndex(const std::string& text) {
    if (!EnsureNames()) return 0;
    for (const auto& [index, name] : names_)
        if (name == text) return index;
    return 0;
}

}  // namespace qvm
