/*
 * Checks the counter monitor at three levels. The comparison is called directly with hand-built
 * values; the reader runs over a fake source whose objects, counters and instances the test sets
 * up; the whole probe runs through RunProbe, with a factory installed that builds such a fake. The
 * fake logs its sampling requests, so the reader tests check how often the reader samples as well
 * as what it answers. The probe tests change the fixture's fields first and poll afterwards,
 * because the factory copies those fields when it is called.
 */
#include "cartridge/engine/PerfMonProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cartridge/engine/PerfDataReader.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/ProbeDispatch.h"

namespace {
namespace perf_mon_probe_test {

using namespace qvm;
namespace pd = qv::perfdata;

// A machine of the test's own: objects as given, or nothing at all.
class FakeSource : public pd::PerfSource {
public:
    bool LoadNames(std::map<int32_t, std::string>* names) override {
        // The map is left as it was on failure, so a reader over a broken source has no names to
        // fall back on.
        if (broken) return false;
        *names = {{2, "Disk"}, {3, "Disks of the test"}, {10, "Reads"}, {11, "Reads done"}, {12, "Bytes"},
                  {14, "Label"}, {16, "Nothing"}, {20, "Part"}, {30, "Reads"}};
        return true;
    }
    // Appends copies of the matching objects; object 0 asks for all of them. The request is logged
    // before the broken check, so failed samples count too. An object that is not there still
    // answers true with nothing appended, which keeps "no such object" apart from "this machine
    // cannot be read".
    bool Sample(int32_t object, std::vector<pd::ObjectSample>* out) override {
        ++samples;
        asked.push_back(object);
        if (broken) return false;
        for (const auto& o : objects)
            if (object == 0 || o.NameIndex == object) out->push_back(o);
        return true;
    }
    // Logs the counter and then goes through Sample, so the request also counts in samples and
    // asked. The object comes back with its full counter list, not just the counter asked for.
    bool SampleCounter(int32_t object, int32_t counter, std::vector<pd::ObjectSample>* out) override {
        counters.push_back(counter);
        return Sample(object, out);
    }
    std::vector<pd::ObjectSample> objects;
    bool broken = false;
    int samples = 0;
    std::vector<int32_t> asked;
    std::vector<int32_t> counters;  // of the samples for one counter
};

// Object 2 "Disk": counters 10 (32-bit, at 0), 12 (64-bit, at 4), 14 (text
// of 16 bytes, at 12), 16 (no value, at 28); instances named by the test.
pd::ObjectSample Disk(const std::vector<std::string>& names, uint32_t reads, int64_t bytes, const std::string& label) {
    pd::ObjectSample o;
    o.NameIndex = 2;
    o.HelpIndex = 3;
    o.HasInstances = !names.empty();
    o.Counters = {{10, 11, 0, pd::kRawCount32, 4, 0},
                  {12, 13, 0, pd::kRawCount64, 8, 4},
                  {14, 15, 0, pd::kTextCounter, 16, 12},
                  {16, 17, 0, 0x00000200, 0, 28}};
    // An object without instances still carries one block, held by a single instance with an empty
    // name.
    const std::vector<std::string> all = names.empty() ? std::vector<std::string>{""} : names;
    for (const std::string& name : all) {
        pd::InstanceSample in;
        in.Name = name;
        pd::PutU32(&in.Block, 0, reads);
        pd::PutU64(&in.Block, 4, static_cast<uint64_t>(bytes));
        pd::PutText(&in.Block, 12, 16, label);
        o.Instances.push_back(in);
    }
    return o;
}

// Stores the value lowest byte first: 3120 is 0x0C30, so Data begins 0x30, 0x0C, 0, 0.
PerfValue Value32(uint32_t v) {
    PerfValue value;
    value.Valid = true;
    value.Type = pd::kRawCount32;
    value.Size = 4;
    for (int i = 0; i < 4; ++i) value.Data[i] = static_cast<uint8_t>(v >> (8 * i));
    return value;
}

// The value is made unsigned before shifting, so a negative number gives its two's complement
// bytes: -5 becomes 0xFB followed by seven 0xFF.
PerfValue Value64(int64_t v) {
    PerfValue value;
    value.Valid = true;
    value.Type = pd::kRawCount64;
    value.Size = 8;
    for (int i = 0; i < 8; ++i) value.Data[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    return value;
}

// Sets neither Size nor Data, so a text comparison has to work from Type and Text alone.
PerfValue Text(const std::string& text) {
    PerfValue value;
    value.Valid = true;
    value.Type = pd::kTextCounter;
    value.Text = text;
    return value;
}

TEST(PerfCompareTest, TheComparisonTableByCodeSizeClassThresholdAndState) {
    struct Case {
        const char* name;
        PerfValue value;
        int32_t code;
        const char* limit;
        int32_t threshold;
        bool wasUp;
        int up;
    };
    // With a limit of 90 and a threshold of 5, a record that is not up needs 95 for code 1 and 85
    // for code 2. The two wrap rows would come out up in plain 32-bit arithmetic: 4294967290 + 100
    // wraps to 94, which 100 reaches, and 3 - 10 wraps to 4294967289, which 4000000000 does not
    // exceed. Held at 4294967295 and at 0, both limits leave the value down.
    const Case cases[] = {
        {"80 > 90", Value32(80), 1, "90", 0, true, 0},
        {"90 >= 90", Value32(90), 1, "90", 0, true, 1},
        {"not up: 90 short of 90 + 5", Value32(90), 1, "90", 5, false, 0},
        {"not up: 94 short of 95", Value32(94), 1, "90", 5, false, 0},
        {"not up: 95 reaches 95", Value32(95), 1, "90", 5, false, 1},
        {"up: the limit itself", Value32(90), 1, "90", 5, true, 1},
        {"code 4 as 1", Value32(95), 4, "90", 5, false, 1},
        {"less: 90 <= 90 while up", Value32(90), 2, "90", 5, true, 1},
        {"less after a failure: 86", Value32(86), 2, "90", 5, false, 0},
        {"less after a failure: 85", Value32(85), 2, "90", 5, false, 1},
        {"code 8 as 2", Value32(85), 8, "90", 5, false, 1},
        {"contains 12 in 3120", Value32(3120), 16, "12", 0, true, 1},
        {"contains 21 in 3120", Value32(3120), 16, "21", 0, true, 0},
        {"doesn't contain 12", Value32(3120), 32, "12", 0, true, 0},
        {"equal", Value32(7), 64, "7", 0, true, 1},
        {"not equal", Value32(7), 128, "7", 0, true, 0},
        {"unknown code", Value32(7), 3, "7", 0, true, 0},
        {"32-bit is unsigned", Value32(0xFFFFFFF0u), 1, "100", 0, true, 1},
        {"moved limit never wraps past the top", Value32(100), 1, "4294967290", 100, false, 0},
        {"moved limit never wraps below 0", Value32(4000000000u), 2, "3", 10, false, 0},
        {"64-bit is signed", Value64(-5), 2, "0", 0, true, 1},
        {"64-bit above 2^32", Value64(int64_t{1} << 40), 1, "4294967296", 0, true, 1},
        {"64-bit contains its unsigned text", Value64(1099511627776), 16, "1099", 0, true, 1},
        {"text by bytes", Text("ext4"), 1, "btrfs", 0, true, 1},
        {"text less", Text("ext4"), 2, "btrfs", 0, true, 0},
        {"text contains", Text("ext4"), 16, "xt", 0, true, 1},
        {"text equal", Text("ext4"), 64, "ext4", 0, true, 1},
        {"text not equal", Text("ext4"), 128, "ext4", 0, true, 0},
        {"blanks around a limit", Value32(90), 64, " 90 ", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComparePerfValue(c.value, c.code, c.limit, c.threshold, c.wasUp), c.up);
    }
    // Code 128 is checked as well as code 1, because a counter without a value could otherwise
    // pass as "not equal" to any limit.
    PerfValue none;
    none.Valid = true;
    none.Type = 0x200;
    EXPECT_EQ(ComparePerfValue(none, 1, "0", 0, true), 0) << "the zero-size class is down for every code";
    EXPECT_EQ(ComparePerfValue(none, 128, "0", 0, true), 0);
}

TEST(PerfCompareTest, ALimitThatIsNoNumberInTheCounterRangeCannotBeCompared) {
    // The bad limits are empty, not a number, below the unsigned range, one past its top (2^32), a
    // number with trailing text, and a number too long even for 64 bits. Each must give -1, so
    // that the caller can tell a bad limit from a comparison that is not met.
    const char* bad32[] = {"", "abc", "-1", "4294967296", "12x", "99999999999999999999"};
    for (const char* limit : bad32) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(ComparePerfValue(Value32(1), 1, limit, 0, true), -1);
    }
    // 2^63 is one past the signed range and cannot be compared. The lowest value, -2^63, is a
    // legal limit: 1 is not at or below it, so the answer is 0 rather than -1.
    EXPECT_EQ(ComparePerfValue(Value64(1), 2, "9223372036854775808", 0, true), -1);
    EXPECT_EQ(ComparePerfValue(Value64(1), 2, "-9223372036854775808", 0, true), 0);
    // The string codes take any text.
    EXPECT_EQ(ComparePerfValue(Value32(1), 32, "abc", 0, true), 1);
}

// The readers get a plain pointer to source_, which belongs to the fixture and outlives the reader
// made in each test.
class PerfReaderTest : public ::testing::Test {
protected:
    FakeSource source_;
};

// Navigation starts from -1 and ends with -2. An index that is not in the list also gives -2, so a
// walk from an unknown place stops instead of starting over.
TEST_F(PerfReaderTest, NavigatesObjectsCountersInstancesAndNames) {
    source_.objects.push_back(Disk({"sda", "sdb"}, 1, 2, "a"));
    pd::ObjectSample other = Disk({}, 1, 2, "b");
    other.NameIndex = 20;
    source_.objects.push_back(other);
    PerfDataReader reader("", &source_);
    EXPECT_EQ(reader.NextObject(-1), 2);
    EXPECT_EQ(reader.NextObject(2), 20);
    EXPECT_EQ(reader.NextObject(20), -2);
    EXPECT_EQ(reader.NextObject(99), -2);
    EXPECT_EQ(reader.NextCounter(2, -1), 10);
    EXPECT_EQ(reader.NextCounter(2, 10), 12);
    EXPECT_EQ(reader.NextCounter(2, 16), -2);
    EXPECT_EQ(reader.NextCounter(2, 99), -2);
    EXPECT_EQ(reader.NextCounter(99, -1), -2);
    EXPECT_EQ(reader.GetInstanceName(2, 1), "sdb");
    EXPECT_EQ(reader.GetInstanceName(2, 2), "");
    // Object 20 has no instances, so its single block has no name to give.
    EXPECT_EQ(reader.GetInstanceName(20, 0), "");
    EXPECT_EQ(source_.samples, 1) << "one sample of all objects serves the navigation";
    EXPECT_EQ(source_.asked, std::vector<int32_t>{0});
    EXPECT_EQ(reader.GetName(10), "Reads");
    EXPECT_EQ(reader.GetHelpText(11), "Reads done");
    EXPECT_EQ(reader.GetName(99), "");
    // Indexes 10 and 30 are both named "Reads" in the fake's table, so this settles which one
    // wins. The lower-case spelling matches neither and gives 0.
    EXPECT_EQ(reader.FindIndex("Reads"), 10) << "the first index in index order";
    EXPECT_EQ(reader.FindIndex("reads"), 0);
    EXPECT_EQ(reader.GetError(), 0);
}

TEST_F(PerfReaderTest, ValuesOfEachSizeClassAndTheFirstOrNamedInstance) {
    source_.objects.push_back(Disk({"sda", "sdb"}, 80, int64_t{1} << 40, "ext4"));
    // Changes the lowest byte of the second instance's 32-bit counter from 80 to 81, so the value
    // read shows which instance it came from.
    source_.objects[0].Instances[1].Block[0] = 81;
    PerfDataReader reader("", &source_);
    PerfValue v = reader.GetCounterValue(2, "sdb", 10);
    ASSERT_TRUE(v.Valid);
    EXPECT_EQ(v.Value32(), 81u);
    EXPECT_EQ(source_.asked, std::vector<int32_t>{2}) << "only the object asked for is sampled";
    EXPECT_EQ(source_.counters, std::vector<int32_t>{10});
    EXPECT_EQ(reader.GetCounterValue(2, "", 10).Value32(), 80u) << "an empty name: the first instance";
    EXPECT_EQ(source_.samples, 1);
    EXPECT_EQ(reader.GetCounterValue(2, "sda", 12).Value64(), int64_t{1} << 40);
    EXPECT_EQ(source_.counters, (std::vector<int32_t>{10, 12})) << "another counter is sampled for";
    EXPECT_EQ(reader.GetCounterValue(2, "sda", 14).Text, "ext4");
    // A zero-size counter is found and valid although it holds no data; it is the comparison that
    // later keeps it down.
    EXPECT_TRUE(reader.GetCounterValue(2, "sda", 16).Valid);
    EXPECT_FALSE(reader.GetCounterValue(2, "SDA", 10).Valid) << "instance names compare with case";
    EXPECT_FALSE(reader.GetCounterValue(2, "sdc", 10).Valid);
    EXPECT_FALSE(reader.GetCounterValue(2, "sda", 99).Valid);
    // The source answers true for object 3 but appends nothing, so this is a missing object and
    // not a failed read.
    EXPECT_FALSE(reader.GetCounterValue(3, "sda", 10).Valid);
}

TEST_F(PerfReaderTest, DuplicateDefinitionsDamagedBlocksAndUnreadableCounters) {
    pd::ObjectSample disk = Disk({"sda", "bad", "sdb"}, 5, 6, "x");
    // This definition repeats index 10 at another offset. It must not replace the first one, which
    // leaves the four original counters.
    disk.Counters.push_back({10, 11, 0, pd::kRawCount32, 4, 8});  // a second "Reads": skipped
    // Ten bytes still hold counter 10 but cut counter 12, which needs bytes 4 to 11. The whole
    // instance is dropped, so even counter 10 of "bad" is invalid and "sdb" moves up from place 2
    // to place 1.
    disk.Instances[1].Block.resize(10);                          // ends before the last counter: left out
    // The bit number is the counter's place in the Counters list, not its index: bit 1 marks
    // counter 12, and counter 10 stays readable.
    disk.Instances[2].Unreadable = 1u << 1;                      // its 64-bit counter could not be read
    source_.objects.push_back(disk);
    PerfDataReader reader("", &source_);
    ASSERT_EQ(reader.LoadData(0), 0);
    ASSERT_EQ(reader.Objects().size(), 1u);
    EXPECT_EQ(reader.Objects()[0].Counters.size(), 4u);
    EXPECT_EQ(reader.GetInstanceName(2, 1), "sdb");
    EXPECT_FALSE(reader.GetCounterValue(2, "bad", 10).Valid);
    EXPECT_TRUE(reader.GetCounterValue(2, "sdb", 10).Valid);
    EXPECT_FALSE(reader.GetCounterValue(2, "sdb", 12).Valid);

    // An object without instances keeps its one block even when damaged,
    // without data.
    FakeSource single;
    pd::ObjectSample memory = Disk({}, 7, 8, "y");
    // Three bytes are too few even for the 32-bit counter at offset 0.
    memory.Instances[0].Block.resize(3);
    single.objects.push_back(memory);
    PerfDataReader one("", &single);
    EXPECT_FALSE(one.GetCounterValue(2, "", 10).Valid);
    ASSERT_EQ(one.Objects()[0].Instances.size(), 1u);
}

TEST_F(PerfReaderTest, ChildInstancesTakeTheirParentsName) {
    source_.objects.push_back(Disk({"sda", "sdb"}, 1, 1, ""));
    pd::ObjectSample part = Disk({"1", "2", "3"}, 1, 1, "");
    part.NameIndex = 20;
    part.Instances[0].ParentObject = 2;
    // ParentInstance is a place in the parent's instance list, counted from 0, so 1 means "sdb"
    // and the child is called "sdb ==> 1".
    part.Instances[0].ParentInstance = 1;
    part.Instances[1].ParentObject = 30;  // an object without instances
    part.Instances[2].ParentObject = 2;
    part.Instances[2].ParentInstance = 9;  // no such instance: the name stays
    pd::ObjectSample flat = Disk({}, 1, 1, "");
    flat.NameIndex = 30;
    source_.objects.push_back(part);
    // The parent object 30 comes after its child in the list, so parent names must be looked up
    // once all objects are there.
    source_.objects.push_back(flat);
    PerfDataReader reader("", &source_);
    EXPECT_EQ(reader.GetInstanceName(20, 0), "sdb ==> 1");
    EXPECT_EQ(reader.GetInstanceName(20, 1), "_default ==> 2");
    EXPECT_EQ(reader.GetInstanceName(20, 2), "3");
    // The joined name is also the one a counter has to be asked for by.
    EXPECT_TRUE(reader.GetCounterValue(20, "sdb ==> 1", 10).Valid);
}

TEST_F(PerfReaderTest, AMachineThatCannotBeReadAnswersErrorFiveEverywhere) {
    source_.broken = true;
    PerfDataReader reader("", &source_);
    EXPECT_FALSE(reader.GetCounterValue(2, "", 10).Valid);
    EXPECT_EQ(reader.GetError(), 5);
    // A walk over an unreadable machine looks like an empty list; GetError is what tells the two
    // apart.
    EXPECT_EQ(reader.NextObject(-1), -2);
    EXPECT_EQ(reader.GetInstanceName(2, 0), "");
    EXPECT_EQ(reader.GetName(10), "");
    EXPECT_EQ(reader.FindIndex("Reads"), 0);

    // No source is passed here: the host name alone makes the reader unreachable. The .invalid
    // domain is reserved and never names a real host.
    PerfDataReader remote("far-away-host.invalid");
    EXPECT_TRUE(remote.Unreachable());
    EXPECT_EQ(remote.LoadData(0), 5);
    EXPECT_FALSE(remote.GetCounterValue(40, "", 42).Valid);
    EXPECT_TRUE(IsThisMachine(""));
    EXPECT_TRUE(IsThisMachine("localhost"));
    // The literal stands for two backslashes before the address, the way Windows writes machine
    // names.
    EXPECT_TRUE(IsThisMachine("\\\\127.0.0.1"));
}

// The probe through the dispatch, with the test's machine.
class PerfProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda copies objects_ and broken_ when it is called, so a source built during a
        // poll sees what the test set just before it.
        SetPerfSourceForTesting([this] {
            auto source = std::make_unique<FakeSource>();
            source->objects = objects_;
            source->broken = broken_;
            return source;
        });
        target_.Type = kNtPerfMon;
        target_.PerfMon.ObjectID = 2;
        target_.PerfMon.CounterID = 10;
        target_.PerfMon.Compare = 1;
        target_.PerfMon.Comparator = "90";
        target_.PerfMon.Threshold = 5;
    }
    // The factory holds a pointer to this fixture, so it must be removed before the fixture goes.
    void TearDown() override { SetPerfSourceForTesting(nullptr); }
    // Runs one poll with a single instance "sda" and the given previous state. The message is
    // preset to "0 OK" so that a test can see whether the probe wrote to it.
    int Poll(uint32_t value, int32_t state) {
        objects_ = {Disk({"sda"}, value, 0, "")};
        target_.PerfMon.State = state;
        std::snprintf(message_, sizeof message_, "0 OK");
        return RunProbe(target_, message_, sizeof message_);
    }

    std::vector<pd::ObjectSample> objects_;
    bool broken_ = false;
    ProbeTarget target_;
    char message_[128] = "";
};

// The last two polls show the gap: from down the value must reach 90 + 5, while a record already
// up stays up at 90 itself.
TEST_F(PerfProbeTest, GreaterThanStaysDownUntilTheLimitPlusTheThreshold) {
    EXPECT_EQ(Poll(80, 1), 0);
    EXPECT_STREQ(message_, "0 OK");
    EXPECT_EQ(Poll(90, 0), 0);
    EXPECT_EQ(Poll(94, 0), 0);
    EXPECT_EQ(Poll(95, 0), 1);
    EXPECT_EQ(Poll(90, 1), 1);
}

// Each fault is put right before the next is set, so a message can come from one cause only. The
// value 95 would be up in all these polls if the read and the limit were good.
TEST_F(PerfProbeTest, EachReadFailureIsDownWithItsMessage) {
    target_.HostDesc = "sdz";
    EXPECT_EQ(Poll(95, 1), 0);
    EXPECT_STREQ(message_, "1 Cannot read performance counter");
    target_.HostDesc = "";
    target_.PerfMon.CounterID = 99;
    EXPECT_EQ(Poll(95, 1), 0);
    EXPECT_STREQ(message_, "1 Cannot read performance counter");
    target_.PerfMon.CounterID = 10;
    target_.PerfMon.Comparator = "ninety";
    EXPECT_EQ(Poll(95, 1), 0);
    EXPECT_STREQ(message_, "5 Invalid performance counter limit");
    target_.PerfMon.Comparator = "90";
    broken_ = true;
    // The first poll starts from up and the next two from down: the message is written on each
    // poll, not just when the state changes.
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(Poll(95, poll == 0 ? 1 : 0), 0);
        EXPECT_STREQ(message_, "1 Cannot reach machine");
    }
    broken_ = false;
    target_.Host = "far-away-host.invalid";
    EXPECT_EQ(Poll(95, 1), 0);
    EXPECT_STREQ(message_, "1 Cannot reach machine");
}

TEST_F(PerfProbeTest, AnObjectWithoutInstancesUsesItsSingleBlockForAnEmptyName) {
    // Replaces the factory from SetUp, since Poll always builds an object with the instance "sda".
    // The text "3120" contains "12", so code 16 is up.
    SetPerfSourceForTesting([] {
        auto source = std::make_unique<FakeSource>();
        source->objects = {Disk({}, 3120, 0, "")};
        return source;
    });
    target_.PerfMon.Compare = 16;
    target_.PerfMon.Comparator = "12";
    char message[64] = "0 OK";
    EXPECT_EQ(RunProbe(target_, message, sizeof message), 1);
}

}  // namespace perf_mon_probe_test
}  // namespace
