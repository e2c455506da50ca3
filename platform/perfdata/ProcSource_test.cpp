/*
 * Checks the counter catalogue and the samples read from /proc, first on the running machine and
 * then on a folder of made-up files with known numbers. The small helpers find an object or
 * instance in a sample and put a counter's value together from its block. The fixture writes its
 * files anew for each test and leaves out meminfo on purpose. Its one test goes from full samples
 * to a poll of one counter, then deletes a file, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/perfdata/PerfData.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qv::perfdata;

// Puts the value together from the highest byte down, as blocks hold the lowest byte first: the
// bytes 44, 1, 0, 0 give 1 * 256 + 44 = 300. Meant for number counters only, since any size class
// but the 64-bit one is read as four bytes. at() throws when an offset lies outside the block.
uint64_t At(const InstanceSample& in, const CounterSample& c) {
    uint64_t v = 0;
    const uint32_t n = (c.Type & kSizeMask) == kSize64 ? 8 : 4;
    for (uint32_t i = n; i > 0; --i) v = v << 8 | in.Block.at(c.Offset + i - 1);
    return v;
}

// The pointer leads into the vector, so it holds only until the vector changes; null when the
// object is not there.
const ObjectSample* Find(const std::vector<ObjectSample>& objects, int32_t index) {
    for (const ObjectSample& o : objects)
        if (o.NameIndex == index) return &o;
    return nullptr;
}

// Null when no instance has the name, so a test that uses the result at once relies on the
// instance being there.
const InstanceSample* Instance(const ObjectSample& o, const std::string& name) {
    for (const InstanceSample& in : o.Instances)
        if (in.Name == name) return &in;
    return nullptr;
}

TEST(PerfCatalogueTest, IndicesAreUniqueAndSizesFitTheirClass) {
    // Each object and counter takes two numbers, its index and the next one for its help text.
    // Both go into one set, so an object at 2 and a counter at 3 would collide.
    std::set<int32_t> seen;
    const auto names = NameTable();
    for (const ObjectInfo& o : Catalogue()) {
        EXPECT_TRUE(seen.insert(o.Index).second) << o.Name;
        EXPECT_TRUE(seen.insert(o.Index + 1).second) << o.Name;
        EXPECT_EQ(names.at(o.Index), o.Name);
        EXPECT_FALSE(names.at(o.Index + 1).empty());
        EXPECT_FALSE(o.Counters.empty()) << o.Name;
        // Unreadable is a mask of 64 bits with one for each counter.
        EXPECT_LE(o.Counters.size(), 64u);
        for (const CounterInfo& c : o.Counters) {
            SCOPED_TRACE(c.Name);
            EXPECT_TRUE(seen.insert(c.Index).second);
            EXPECT_TRUE(seen.insert(c.Index + 1).second);
            EXPECT_EQ(names.at(c.Index + 1), c.Help);
            switch (c.Type & kSizeMask) {
                case kSize32: EXPECT_EQ(c.Size, 4u); break;
                case kSize64: EXPECT_EQ(c.Size, 8u); break;
                // A text is read back up to its zero byte, so one byte would leave no room for a
                // character.
                case kSizeText: EXPECT_GT(c.Size, 1u); break;
                default: ADD_FAILURE();
            }
        }
    }
}

// Runs against the real /proc, so it checks only what holds on a usual Linux machine: some memory
// available, a processor 0 and a mounted root.
TEST(ProcSourceTest, ThisMachineListsEveryObjectWithItsCounters) {
    auto source = OpenProcSource();
    std::vector<ObjectSample> all;
    ASSERT_TRUE(source->Sample(0, &all));
    ASSERT_EQ(all.size(), Catalogue().size());
    for (const ObjectSample& o : all) EXPECT_FALSE(o.Counters.empty()) << o.NameIndex;
    const ObjectSample* memory = Find(all, kMemoryObject);
    ASSERT_TRUE(memory);
    EXPECT_FALSE(memory->HasInstances);
    ASSERT_EQ(memory->Instances.size(), 1u);
    // Bit 0 belongs to the counter at place 0.
    EXPECT_EQ(memory->Instances[0].Unreadable & 1, 0u) << "available bytes";
    EXPECT_GT(At(memory->Instances[0], memory->Counters[0]), 0u);
    const ObjectSample* cpu = Find(all, kProcessorObject);
    ASSERT_TRUE(cpu);
    // At least one processor and the sum, which comes last.
    ASSERT_GE(cpu->Instances.size(), 2u);
    EXPECT_EQ(cpu->Instances.back().Name, "_Total");
    EXPECT_EQ(cpu->Instances.front().Name, "0");
    const ObjectSample* disk = Find(all, kLogicalDiskObject);
    ASSERT_TRUE(disk);
    EXPECT_TRUE(Instance(*disk, "/")) << "the root file system";

    std::vector<ObjectSample> one;
    ASSERT_TRUE(source->Sample(kSystemObject, &one));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GT(At(one[0].Instances[0], one[0].Counters[0]), 0u) << "processes";
    std::vector<ObjectSample> none;
    // An object number outside the catalogue is no failure: the call answers true and adds
    // nothing.
    ASSERT_TRUE(source->Sample(12345, &none));
    EXPECT_TRUE(none.empty());
}

// A folder that stands for /proc, with files of the test's own.
class FakeProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((dir_ / "1").c_str(), 0755);
        ::mkdir((dir_ / "4242").c_str(), 0755);
        ::mkdir((dir_ / "self").c_str(), 0755);
        ::mkdir((dir_ / "net").c_str(), 0755);
        // Expected later: 150, 25 and 0 as loads in hundredths, 3 running and 200 in total.
        qvtest::WriteFile(dir_ / "loadavg", "1.50 0.25 0.00 3/200 999\n");
        qvtest::WriteFile(dir_ / "uptime", "12345.67 1.00\n");
        // The line "cpu" without a number becomes "_Total". The "intr" and "processes" lines must
        // be passed over.
        qvtest::WriteFile(dir_ / "stat",
                          "cpu  300 0 100 1000 0 0 0 0 0 0\ncpu0 200 0 50 500 0 0 0 0 0 0\n"
                          "cpu1 100 0 50 500 0 0 0 0 0 0\nintr 1 2\nctxt 987654321\nprocesses 77\n");
        // Two heading lines without a colon, then one interface whose sending columns start at
        // 2000.
        qvtest::WriteFile(dir_ / "net/dev",
                          "Inter-|   Receive\n face |bytes packets\n"
                          "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n");
        // The first mount point is the test's own folder, so statvfs really answers for it; the
        // second does not exist.
        qvtest::WriteFile(dir_ / "self/mounts", "root " + dir_.path() + " ext4 rw 0 0\n" +
                                                   "gone /no/such/mount/point xfs rw 0 0\n");
    }
    qvtest::TempDir dir_;
};

TEST_F(FakeProcTest, AMissingFileMakesOnlyItsCountersUnreadable) {
    auto source = OpenProcSource(dir_.path());
    std::vector<ObjectSample> all;
    ASSERT_TRUE(source->Sample(0, &all));

    const ObjectSample* memory = Find(all, kMemoryObject);  // no meminfo
    ASSERT_TRUE(memory);
    ASSERT_EQ(memory->Instances.size(), 1u);
    // Every counter is marked: with six counters the mask is 64 - 1 = 63.
    EXPECT_EQ(memory->Instances[0].Unreadable, (uint64_t{1} << memory->Counters.size()) - 1);

    const ObjectSample* system = Find(all, kSystemObject);
    ASSERT_TRUE(system);
    const InstanceSample& s = system->Instances.at(0);
    EXPECT_EQ(s.Unreadable, 0u);
    const auto& c = system->Counters;
    EXPECT_EQ(At(s, c[0]), 2u) << "processes: the numeric folders";
    EXPECT_EQ(At(s, c[1]), 200u);
    EXPECT_EQ(At(s, c[2]), 12345u);
    EXPECT_EQ(At(s, c[3]), 150u);
    EXPECT_EQ(At(s, c[4]), 25u);
    EXPECT_EQ(At(s, c[5]), 0u);
    EXPECT_EQ(At(s, c[6]), 987654321u);
    EXPECT_EQ(At(s, c[7]), 3u);

    const ObjectSample* cpu = Find(all, kProcessorObject);
    ASSERT_TRUE(cpu);
    ASSERT_EQ(cpu->Instances.size(), 3u);
    // The files give ticks and the samples milliseconds, so the expected values follow this
    // machine's rate: at 100 a second, 300 ticks are 3000.
    const uint64_t tick = static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(At(*Instance(*cpu, "_Total"), cpu->Counters[0]), 300 * 1000 / tick);
    EXPECT_EQ(At(*Instance(*cpu, "1"), cpu->Counters[3]), 500 * 1000 / tick);

    const ObjectSample* net = Find(all, kNetworkObject);
    ASSERT_TRUE(net);
    const InstanceSample* eth0 = Instance(*net, "eth0");
    ASSERT_TRUE(eth0);
    EXPECT_EQ(At(*eth0, net->Counters[0]), 1000u);
    // The tenth number of the line, packets sent.
    EXPECT_EQ(At(*eth0, net->Counters[3]), 20u);

    const ObjectSample* disk = Find(all, kLogicalDiskObject);
    ASSERT_TRUE(disk);
    ASSERT_EQ(disk->Instances.size(), 1u) << "a mount point that cannot be asked is left out";
    EXPECT_EQ(disk->Instances[0].Name, dir_.path());
    const CounterSample& type = disk->Counters[3];
    // The text ends at a zero byte within its field of the block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(disk->Instances[0].Block.data() + type.Offset)), "ext4");

    // A poll of one counter reads only its own file.
    std::vector<ObjectSample> load;
    // Counter 10 comes from loadavg. The whole group of that file is filled, while the process
    // count, uptime and ctxt stay marked: 1 | 4 | 64 = 69.
    ASSERT_TRUE(source->SampleCounter(kSystemObject, 10, &load));
    EXPECT_EQ(load.at(0).Instances.at(0).Unreadable, (1u << 0) | (1u << 2) | (1u << 6));
    EXPECT_EQ(At(load[0].Instances[0], c[3]), 150u);

    // Without its stat file the System object keeps the counters of the
    // other files.
    ::unlink((dir_ / "stat").c_str());
    // The same source is used after a poll of one counter, so this also shows that the earlier
    // limit does not stay.
    std::vector<ObjectSample> again;
    ASSERT_TRUE(source->Sample(kSystemObject, &again));
    EXPECT_EQ(again.at(0).Instances.at(0).Unreadable, uint64_t{1} << 6);
    EXPECT_EQ(At(again[0].Instances[0], c[1]), 200u);
    std::vector<ObjectSample> noCpu;
    // The object itself is still answered, but with no instance at all.
    ASSERT_TRUE(source->Sample(kProcessorObject, &noCpu));
    EXPECT_TRUE(noCpu.at(0).Instances.empty());

    // Opening succeeds even for a missing root; only the sample fails.
    auto missing = OpenProcSource(dir_ / "none");
    std::vector<ObjectSample> nothing;
    EXPECT_FALSE(missing->Sample(0, &nothing));
}

}  // namespace
