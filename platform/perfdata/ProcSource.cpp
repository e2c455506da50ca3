// The performance data of this machine from /proc and statvfs. Each object
// reads only the files it needs, so a poll of one counter costs a file or
// two. A file that cannot be read marks only its own counters unreadable.
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/perfdata/PerfData.h"
#include "platform/text/Ascii.h"

namespace qv::perfdata {
namespace {

// Reads until read answers 0, because files under /proc report no useful size beforehand. The text
// is cleared first, so a caller may reuse one string for several files. An empty file gives true
// with an empty text; a failed open or read gives false, and after a failed read the text may
// still hold a first part.
bool ReadFile(const std::string& path, std::string* out) {
    out->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out->append(buffer, static_cast<size_t>(n));
        if (out->size() > (16u << 20)) break;  // no /proc file of ours is this long
    }
    ::close(fd);
    return ok;
}

// The lines of a text, without their line ends.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine onLine) {
    // A last line without a line end is still handed over, and a text that ends in one gives no
    // extra empty line. A return inside onLine ends only that line, not the scan. The views point
    // into the text, so they hold only as long as it lives.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        onLine(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The numbers of a line after its first word ("cpu0 1 2 3"), at most max.
size_t Numbers(std::string_view line, uint64_t* values, size_t max) {
    // Callers pass the part behind the key, as the scan starts at the first character and stops at
    // the first word that does not begin with a digit: " 1024 kB" gives one number. The copy is
    // needed because strtoull reads up to a terminating zero, which a string_view need not have.
    std::string text(line);
    const char* p = text.c_str();
    size_t count = 0;
    while (*p && count < max) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p < '0' || *p > '9') break;
        char* end = nullptr;
        values[count++] = std::strtoull(p, &end, 10);
        p = end;
    }
    return count;
}

using qv::text::StartsWith;

// A new sample of the catalogue's object: definitions with their offsets and
// no instance yet. *blockSize is the size of one counter block.
ObjectSample Skeleton(const ObjectInfo& info, uint32_t* blockSize) {
    // Offsets add up in catalogue order without padding: sizes 4, 8 and 4 give the offsets 0, 4
    // and 12 and a block of 16 bytes. The readers below address counters by place, so reordering
    // the catalogue means changing them too.
    ObjectSample sample;
    sample.NameIndex = info.Index;
    sample.HelpIndex = info.Index + 1;
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds of a clock that setting the time of day does not move: 2 s and 5 ns give
    // 2000000005. The cast comes before the product, so it is 64 bits wide whatever the width of
    // time_t.
    sample.PerfTime = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    sample.PerfFreq = 1000000000;
    sample.HasInstances = info.HasInstances;
    uint32_t offset = 0;
    for (const CounterInfo& counter : info.Counters) {
        CounterSample def;
        def.NameIndex = counter.Index;
        def.HelpIndex = counter.Index + 1;
        def.Type = counter.Type;
        def.Size = counter.Size;
        def.Offset = offset;
        sample.Counters.push_back(def);
        offset += counter.Size;
    }
    *blockSize = offset;
    return sample;
}

InstanceSample NewInstance(std::string name, uint32_t blockSize) {
    InstanceSample instance;
    instance.Name = std::move(name);
    // A counter that no reader writes reads as 0, so only its Unreadable bit tells it from a true
    // zero.
    instance.Block.assign(blockSize, 0);
    return instance;
}

// SampleCounter sets wanted_, makes a skeleton for each object asked for and hands it to that
// object's reader, which fills the blocks and adds the instances. System and Memory add one
// instance and mark what is missing in it; Processor, LogicalDisk and Network add none when their
// file cannot be read. The readers take wanted_ from the object without a lock, so one source must
// not be sampled by two threads at once.
class ProcSource : public PerfSource {
public:
    ProcSource(std::string root, std::string mounts) : root_(std::move(root)), mounts_(std::move(mounts)) {
        // Needs root_ to be set already; an empty mounts means the table below the same root.
        if (mounts_.empty()) mounts_ = root_ + "/self/mounts";
        const long tick = ::sysconf(_SC_CLK_TCK);
        // sysconf answers -1 when it fails. The value is a divisor in Processor, so it must never
        // become 0.
        ticksPerSecond_ = tick > 0 ? static_cast<uint64_t>(tick) : 100;
    }

    bool LoadNames(std::map<int32_t, std::string>* names) override {
        *names = NameTable();
        return true;
    }

    bool Sample(int32_t object, std::vector<ObjectSample>* objects) override {
        // Counter 0 lifts the limit, so every value of the object is read.
        return SampleCounter(object, 0, objects);
    }

    bool SampleCounter(int32_t object, int32_t counter, std::vector<ObjectSample>* objects) override {
        // Set on every call, before any reader runs; otherwise the limit of an earlier poll would
        // carry over. With object 0 the counter is ignored.
        wanted_ = object != 0 ? counter : 0;
        // The root is the only reason to answer false. An object the catalogue does not hold gives
        // true and adds nothing, and new samples go behind those already in the vector.
        if (::access(root_.c_str(), R_OK | X_OK) != 0) return false;
        for (const ObjectInfo& info : Catalogue()) {
            if (object != 0 && object != info.Index) continue;
            uint32_t blockSize = 0;
            ObjectSample sample = Skeleton(info, &blockSize);
            switch (info.Index) {
                case kSystemObject: System(&sample, blockSize); break;
                case kMemoryObject: Memory(&sample, blockSize); break;
                case kProcessorObject: Processor(&sample, blockSize); break;
                case kLogicalDiskObject: LogicalDisk(&sample, blockSize); break;
                case kNetworkObject: Network(&sample, blockSize); break;
                default: break;
            }
            objects->push_back(std::move(sample));
        }
        return true;
    }

private:
    // Whether the sample needs the value of one of these counters (by their
    // place in the object).
    bool Needs(const ObjectSample& sample, std::initializer_list<int> counters) const {
        // The places index sample.Counters, which Skeleton filled in catalogue order.
        if (wanted_ == 0) return true;
        for (int i : counters)
            if (sample.Counters[static_cast<size_t>(i)].NameIndex == wanted_) return true;
        return false;
    }

    static void Mark(InstanceSample* instance, std::initializer_list<int> counters) {
        // One bit for each place: places 1 and 3 set 2 | 8 = 10. The 1 is 64 bits wide so that
        // places above 31 work too; a place must stay below 64.
        for (int i : counters) instance->Unreadable |= uint64_t{1} << i;
    }

    void System(ObjectSample* sample, uint32_t blockSize) {
        InstanceSample one = NewInstance("", blockSize);
        const auto& c = sample->Counters;
        std::string text;
        // Processes: the numeric folders of /proc (the costliest read of all,
        // made only when the counter is asked for).
        if (!Needs(*sample, {0})) {
            Mark(&one, {0});
        } else if (DIR* dir = ::opendir(root_.c_str())) {
            // Process numbers have no leading zero, so the first character decides: "4242" counts,
            // "self" and "net" do not.
            uint32_t processes = 0;
            while (const struct dirent* entry = ::readdir(dir))
                if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') ++processes;
            ::closedir(dir);
            PutU32(&one.Block, c[0].Offset, processes);
        } else {
            Mark(&one, {0});
        }
        // "0.52 0.58 0.59 2/523 12345": load averages, running/existing.
        if (!Needs(*sample, {1, 3, 4, 5, 7})) {
            Mark(&one, {1, 3, 4, 5, 7});
        } else if (ReadFile(root_ + "/loadavg", &text)) {
            double load[3] = {0, 0, 0};
            unsigned running = 0, total = 0;
            // All five values or none: a shorter line marks the whole group, so no half-read value
            // is reported.
            if (std::sscanf(text.c_str(), "%lf %lf %lf %u/%u", &load[0], &load[1], &load[2], &running, &total) == 5) {
                PutU32(&one.Block, c[1].Offset, total);
                // Loads are kept in hundredths. The added half rounds: 0.29 * 100.0 comes out just
                // below 29 in binary and would be cut to 28 without it.
                for (int i = 0; i < 3; ++i)
                    PutU32(&one.Block, c[3 + i].Offset, static_cast<uint32_t>(load[i] * 100.0 + 0.5));
                PutU32(&one.Block, c[7].Offset, running);
            } else {
                Mark(&one, {1, 3, 4, 5, 7});
            }
        } else {
            Mark(&one, {1, 3, 4, 5, 7});
        }
        double up = 0;
        // The order matters: the file is read only when the counter is wanted, and parsed only
        // after a good read. The fraction of a second is dropped, so 12345.67 gives 12345.
        if (Needs(*sample, {2}) && ReadFile(root_ + "/uptime", &text) && std::sscanf(text.c_str(), "%lf", &up) == 1) {
            PutU64(&one.Block, c[2].Offset, static_cast<uint64_t>(up));
        } else {
            Mark(&one, {2});
        }
        // Stays false when the counter is not wanted, the file cannot be read or it has no "ctxt"
        // line, so one test after the scan covers all three.
        bool switches = false;
        if (Needs(*sample, {6}) && ReadFile(root_ + "/stat", &text)) {
            ForEachLine(text, [&](std::string_view line) {
                uint64_t value = 0;
                if (StartsWith(line, "ctxt ") && Numbers(line.substr(5), &value, 1) == 1) {
                    PutU64(&one.Block, c[6].Offset, value);
                    switches = true;
                }
            });
        }
        if (!switches) Mark(&one, {6});
        sample->Instances.push_back(std::move(one));
    }

    void Memory(ObjectSample* sample, uint32_t blockSize) {
        InstanceSample one = NewInstance("", blockSize);
        const auto& c = sample->Counters;
        std::string text;
        // Each field in kB; a field the kernel does not give stays unreadable.
        struct Field {
            // The colon is part of the key, so a longer field name with the same beginning does
            // not match.
            const char* key;
            int counter;
            bool seen;
        } fields[] = {{"MemAvailable:", 0, false}, {"MemFree:", 1, false},  {"Committed_AS:", 2, false},
                      {"SwapFree:", 3, false},     {"MemTotal:", 4, false}};
        // There is no Needs test here, because this one file serves all counters of the object.
        if (ReadFile(root_ + "/meminfo", &text)) {
            ForEachLine(text, [&](std::string_view line) {
                for (Field& field : fields) {
                    const size_t n = std::strlen(field.key);
                    uint64_t kb = 0;
                    if (StartsWith(line, field.key) && Numbers(line.substr(n), &kb, 1) == 1) {
                        // These kB are 1024 bytes: 2048000 kB give 2097152000 bytes. MemAvailable
                        // also fills place 5 in whole megabytes, here 2000.
                        PutU64(&one.Block, c[field.counter].Offset, kb * 1024);
                        if (field.counter == 0) PutU32(&one.Block, c[5].Offset, static_cast<uint32_t>(kb / 1024));
                        field.seen = true;
                    }
                }
            });
        }
        // When the file could not be read no field was seen, so this loop marks everything. Place
        // 5 has no field of its own and follows place 0.
        for (const Field& field : fields) {
            if (field.seen) continue;
            Mark(&one, {field.counter});
            if (field.counter == 0) Mark(&one, {5});
        }
        sample->Instances.push_back(std::move(one));
    }

    void Processor(ObjectSample* sample, uint32_t blockSize) {
        std::string text;
        if (!ReadFile(root_ + "/stat", &text)) return;  // no instances: every counter unreadable
        // The sum over all processors is held back here, so that it becomes the last instance
        // although its line comes first in the file.
        InstanceSample total;
        bool haveTotal = false;
        ForEachLine(text, [&](std::string_view line) {
            if (!StartsWith(line, "cpu")) return;
            const size_t blank = line.find(' ');
            if (blank == std::string_view::npos) return;
            // "cpu  300" has its first blank at 3 and gives an empty name, the sum; "cpu1 100"
            // gives "1".
            std::string name(line.substr(3, blank - 3));
            uint64_t ticks[8] = {};
            // Columns after the eighth are not read. A line with fewer marks the places it lacks.
            const size_t count = Numbers(line.substr(blank), ticks, 8);
            InstanceSample instance = NewInstance(name.empty() ? "_Total" : name, blockSize);
            for (size_t i = 0; i < 8; ++i) {
                if (i < count) {
                    // Ticks become milliseconds. Multiplying first keeps the small amounts: 3
                    // ticks at 100 a second give 30, while dividing first would give 0.
                    PutU64(&instance.Block, sample->Counters[i].Offset, ticks[i] * 1000 / ticksPerSecond_);
                } else {
                    Mark(&instance, {static_cast<int>(i)});
                }
            }
            if (name.empty()) {
                total = std::move(instance);
                haveTotal = true;
            } else {
                sample->Instances.push_back(std::move(instance));
            }
        });
        if (haveTotal) sample->Instances.push_back(std::move(total));
    }

    // Mount points in the table are written with octal escapes ("\040").
    static std::string Unescape(std::string_view text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // Needs three characters behind the backslash, and a first digit up to 3 keeps the
            // value in one byte. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Any other
            // backslash is copied as it is.
            if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
                out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
                i += 3;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    void LogicalDisk(ObjectSample* sample, uint32_t blockSize) {
        std::string text;
        if (!ReadFile(mounts_, &text)) return;
        std::vector<std::pair<std::string, std::string>> mounts;  // point, type; the last mount on a point wins
        ForEachLine(text, [&](std::string_view line) {
            // The fields are device, point and type, parted by single blanks. The point is
            // unescaped only after the split, or a blank in its name would cut it in two.
            const size_t a = line.find(' ');
            if (a == std::string_view::npos) return;
            const size_t b = line.find(' ', a + 1);
            if (b == std::string_view::npos) return;
            const size_t c = line.find(' ', b + 1);
            std::string point = Unescape(line.substr(a + 1, b - a - 1));
            std::string type(line.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1));
            for (auto& mount : mounts) {
                // The type is replaced but the place in the list is kept. A path leads to the
                // topmost mount, so statvfs below answers for the same mount as the type.
                if (mount.first == point) {
                    mount.second = type;
                    return;
                }
            }
            mounts.emplace_back(std::move(point), std::move(type));
        });
        const auto& c = sample->Counters;
        for (const auto& [point, type] : mounts) {
            struct statvfs fs {};
            // A point that cannot be asked is left out and not marked. The test for 0 blocks also
            // guards the division below.
            if (::statvfs(point.c_str(), &fs) != 0 || fs.f_blocks == 0) continue;  // no space of its own
            InstanceSample instance = NewInstance(point, blockSize);
            // Both block counts are in units of f_frsize; f_bsize steps in only when that is 0.
            const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
            const uint64_t total = static_cast<uint64_t>(fs.f_blocks) * unit;
            // f_bavail counts what unprivileged users may take, so blocks reserved for root are
            // not part of it.
            const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * unit;
            // Bytes to megabytes: 5368709120 >> 20 is 5120.
            PutU32(&instance.Block, c[0].Offset, static_cast<uint32_t>(free >> 20));
            // A whole percentage, cut and not rounded: 25 of 200 blocks give 12.
            PutU32(&instance.Block, c[1].Offset, static_cast<uint32_t>(fs.f_bavail * 100 / fs.f_blocks));
            PutU32(&instance.Block, c[2].Offset, static_cast<uint32_t>(total >> 20));
            PutText(&instance.Block, c[3].Offset, c[3].Size, type);
            sample->Instances.push_back(std::move(instance));
        }
    }

    void Network(ObjectSample* sample, uint32_t blockSize) {
        std::string text;
        if (!ReadFile(root_ + "/net/dev", &text)) return;
        const auto& c = sample->Counters;
        ForEachLine(text, [&](std::string_view line) {
            // The two heading lines hold no colon and drop out here. Splitting at the colon also
            // reads "eth0:1000", where no blank follows the name.
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) return;
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
            if (name.empty()) return;
            uint64_t v[16] = {};
            // v[9] is the highest place used below, so ten numbers are the least a line must have.
            if (Numbers(line.substr(colon + 1), v, 16) < 10) return;
            InstanceSample instance = NewInstance(std::string(name), blockSize);
            PutU64(&instance.Block, c[0].Offset, v[0]);
            PutU64(&instance.Block, c[1].Offset, v[1]);
            // The first eight numbers are for receiving; sending starts again with bytes and
            // packets at the ninth.
            PutU64(&instance.Block, c[2].Offset, v[8]);
            PutU64(&instance.Block, c[3].Offset, v[9]);
            sample->Instances.push_back(std::move(instance));
        });
    }

    std::string root_;
    std::string mounts_;
    int32_t wanted_ = 0;  // the one counter a poll needs (0: all)
    uint64_t ticksPerSecond_ = 100;
};

}  // namespace

std::unique_ptr<PerfSource> OpenProcSource(const std::string& root, const std::string& mounts) {
    // Nothing is opened here, so a missing root shows only when a sample answers false.
    return std::make_unique<ProcSource>(root, mounts);
}

}  // namespace qv::perfdata
