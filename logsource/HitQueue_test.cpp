#include "logsource/HitQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logsource/zanrec.h"

namespace zan {
namespace {
namespace hit_queue_test {

using QueuePtr = HitQueuePtr;

QueuePtr NewQueue() {
    QueuePtr queue(HitQueue_New());
    EXPECT_NE(queue, nullptr);
    return queue;
}

// A classified record; dwBytes tells records apart.
ZanRecord Hit(uint32_t time, uint32_t id, uint32_t hitClass = REC_HIT, bool cookie = false) {
    ZanRecord record{};
    record.tTime = time;
    record.dwBytes = id;
    record.dwHitClass = hitClass;
    record.dwFlags = cookie ? REC_HASCOOKIE : 0;
    return record;
}

// Feeds records in the given order through the reorder protocol, one step per
// delivered record, and notes how many records had been read at each
// delivery.
struct WindowRun {
    std::vector<uint32_t> delivered; // ids in delivery order
    std::vector<size_t> readsBefore; // records read when each one left
};

WindowRun RunWindow(std::vector<ZanRecord>& input) {
    QueuePtr queue = NewQueue();
    size_t reads = 0;
    WindowRun run;
    auto read = [&]() -> ZanRecord* { return reads < input.size() ? &input[reads++] : nullptr; };
    while (ZanRecord* record = HitQueue_Next(queue.get(), read)) {
        run.delivered.push_back(record->dwBytes);
        run.readsBefore.push_back(reads);
    }
    EXPECT_TRUE(HitQueue_IsEmpty(queue.get()));
    EXPECT_EQ(reads, input.size());
    return run;
}

std::vector<ZanRecord> Times(const std::vector<uint32_t>& times) {
    std::vector<ZanRecord> records;
    for (uint32_t t : times) records.push_back(Hit(t, t));
    return records;
}

TEST(HitQueueTest, SlightlyLateRecordIsPutInOrderOnceTheWindowFills) {
    std::vector<ZanRecord> input = Times({100, 95, 131, 132});
    const WindowRun run = RunWindow(input);
    EXPECT_EQ(run.delivered, (std::vector<uint32_t>{95, 100, 131, 132}));
    // 95 leaves once 131 is in (131 - 95 > 30), 100 on the next step without
    // a read (131 - 100 > 30), 131 and 132 after the input ends.
    EXPECT_EQ(run.readsBefore, (std::vector<size_t>{3, 3, 4, 4}));
}

TEST(HitQueueTest, WindowStreams) {
    struct Case {
        const char* name;
        std::vector<uint32_t> input;
        std::vector<uint32_t> output;
    };
    const Case cases[] = {
        {"in order", {1, 2, 3, 40, 41}, {1, 2, 3, 40, 41}},
        // 30 seconds apart is not yet a full window; 31 is.
        {"exactly thirty", {100, 130, 99, 131}, {99, 100, 130, 131}},
        // 90 arrives 60 seconds behind the newest record: it ranks first and
        // fills the window by itself, so it leaves at once, after 100.
        {"more than thirty late", {100, 131, 150, 90, 151, 190}, {100, 90, 131, 150, 151, 190}},
        {"unsigned times", {0x80000010u, 0x80000000u, 0x7FFFFFF0u, 0xFFFFFFFFu},
         {0x7FFFFFF0u, 0x80000000u, 0x80000010u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        std::vector<ZanRecord> input = Times(c.input);
        EXPECT_EQ(RunWindow(input).delivered, c.output) << c.name;
    }
}

TEST(HitQueueTest, EqualTimesOrderByCookieThenClass) {
    // The expected order: an earlier second first; then in one second the
    // records without a cookie, each group page, form request, the rest.
    const std::vector<ZanRecord> expected = {
        Hit(9, 0, REC_HIT, true),
        Hit(10, 1, REC_HIT | REC_PAGE),
        Hit(10, 2, REC_HIT | REC_FORM),
        Hit(10, 3, REC_HIT | REC_UPLOAD),
        Hit(10, 4, REC_HIT | REC_PAGE, true),
        Hit(10, 5, REC_HIT | REC_FORM, true),
        Hit(10, 6, REC_HIT, true),
    };
    std::vector<size_t> order(expected.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    QueuePtr queue = NewQueue();
    std::vector<ZanRecord> records = expected;
    int permutations = 0;
    do {
        for (size_t i : order) ASSERT_TRUE(HitQueue_Push(queue.get(), &records[i]));
        std::string got;
        while (ZanRecord* record = HitQueue_Top(queue.get())) {
            got += static_cast<char>('0' + record->dwBytes);
            HitQueue_Pop(queue.get());
        }
        ASSERT_EQ(got, "0123456") << "push order of permutation " << permutations;
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(permutations, 5040);
}

TEST(HitQueueTest, RecordsOfEqualRankLeaveInPushOrder) {
    // Two images and two pages of one second, interleaved with other seconds.
    std::vector<ZanRecord> input = {Hit(50, 1), Hit(50, 2, REC_HIT | REC_PAGE), Hit(49, 3), Hit(50, 4),
                                    Hit(50, 5, REC_HIT | REC_PAGE), Hit(49, 6), Hit(50, 7)};
    const WindowRun run = RunWindow(input);
    EXPECT_EQ(run.delivered, (std::vector<uint32_t>{3, 6, 2, 5, 1, 4, 7}));
}

TEST(HitQueueTest, NewestTimeOutlivesThePopOfItsRecord) {
    // 100 carries the same-time mark and leaves at once. The window still
    // measures from 100, so 60, 61 and 62, each more than 30 seconds behind a
    // record that has already left, leave one per read.
    std::vector<ZanRecord> input = Times({100, 60, 61, 62});
    input[0].dwFlags = REC_SAMETIME;
    const WindowRun run = RunWindow(input);
    EXPECT_EQ(run.delivered, (std::vector<uint32_t>{100, 60, 61, 62}));
    EXPECT_EQ(run.readsBefore, (std::vector<size_t>{1, 2, 3, 4}));
}

TEST(HitQueueTest, TopPushPopAndWindowOnAnEmptyOrNullQueue) {
    QueuePtr queue = NewQueue();
    ZanRecord* out = reinterpret_cast<ZanRecord*>(&queue);
    EXPECT_TRUE(HitQueue_IsEmpty(queue.get()));
    EXPECT_EQ(HitQueue_Top(queue.get(), &out), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(HitQueue_IsWindowFull(queue.get()));
    HitQueue_Pop(queue.get());
    EXPECT_FALSE(HitQueue_Push(queue.get(), nullptr));
    EXPECT_EQ(queue->newestTime, 0u);

    ZanRecord record = Hit(1000, 1);
    EXPECT_FALSE(HitQueue_Push(nullptr, &record));
    EXPECT_TRUE(HitQueue_IsEmpty(nullptr));
    EXPECT_EQ(HitQueue_Top(nullptr), nullptr);
    EXPECT_FALSE(HitQueue_IsWindowFull(nullptr));
    HitQueue_Pop(nullptr);
    HitQueue_Free(nullptr);
    EXPECT_EQ(HitQueue_Next(nullptr, [] { return static_cast<ZanRecord*>(nullptr); }), nullptr);

    // One record: its own time is the newest, so the window is not full.
    ASSERT_TRUE(HitQueue_Push(queue.get(), &record));
    EXPECT_EQ(HitQueue_Top(queue.get(), &out), &record);
    EXPECT_EQ(out, &record);
    EXPECT_FALSE(HitQueue_IsWindowFull(queue.get()));
    EXPECT_EQ(queue->newestTime, 1000u);
    HitQueue_Pop(queue.get());
    EXPECT_EQ(queue->newestTime, 1000u) << "a pop keeps the newest time";
}

TEST(HitQueueTest, NewestTimeIsAnUnsignedMaximum) {
    QueuePtr queue = NewQueue();
    ZanRecord low = Hit(0x7FFFFFFFu, 1), high = Hit(0xFFFFFFF0u, 2), top = Hit(0xFFFFFFFFu, 3);
    ASSERT_TRUE(HitQueue_Push(queue.get(), &high));
    ASSERT_TRUE(HitQueue_Push(queue.get(), &low));
    EXPECT_EQ(queue->newestTime, 0xFFFFFFF0u);
    EXPECT_TRUE(HitQueue_IsWindowFull(queue.get()));
    HitQueue_Pop(queue.get());
    ASSERT_TRUE(HitQueue_Push(queue.get(), &top));
    EXPECT_EQ(queue->newestTime, 0xFFFFFFFFu);
    EXPECT_FALSE(HitQueue_IsWindowFull(queue.get())) << "15 seconds apart at the top of the range";
}

// A log of 6000 records of one second: the log-file list marks the run from
// its 5002nd record on (the first record, read when the range was opened, is
// not counted). Without the mark the window could never fill; with it the
// queue stops growing at 5001 to 5002 records. Records come from the pool and
// go back to it as the run does.
TEST(HitQueueTest, LongRunOfOneSecondFlowsThroughWithTheSameTimeMark) {
    constexpr uint32_t kRecords = 6000;
    ZanRecord_FreePool();
    QueuePtr queue = NewQueue();
    uint32_t reads = 0;
    auto read = [&]() -> ZanRecord* {
        if (reads == kRecords) return nullptr;
        ZanRecord* record = ZanRecord_Alloc();
        record->tTime = 777;
        record->dwHitClass = REC_HIT;
        record->dwBytes = reads++;
        record->dwFlags = reads >= 5002 ? REC_SAMETIME : 0;
        return record;
    };

    std::vector<bool> seen(kRecords, false);
    size_t largest = 0, delivered = 0, capacityWhenWarm = 0, ringWhenWarm = 0;
    while (ZanRecord* record = HitQueue_Next(queue.get(), read)) {
        largest = std::max(largest, HitQueue_Count(queue.get()) + 1);
        ASSERT_FALSE(seen[record->dwBytes]);
        seen[record->dwBytes] = true;
        ++delivered;
        if (delivered == 1) {
            EXPECT_EQ(reads, 5002u);
            capacityWhenWarm = queue->heap.capacity();
            ringWhenWarm = queue->ring.size();
        }
        if (reads < kRecords) {
            EXPECT_EQ(HitQueue_Count(queue.get()), 5001u) << "after delivery " << delivered;
        }
        ZanRecord_Free(record);
    }
    EXPECT_EQ(delivered, kRecords);
    EXPECT_EQ(largest, 5002u);
    EXPECT_EQ(queue->heap.capacity(), capacityWhenWarm) << "no growth once warm";
    EXPECT_EQ(queue->ring.size(), ringWhenWarm) << "no growth once warm";
    EXPECT_LE(ZanRecord_PoolSize(), 5002u) << "records are recycled through the pool";
    ZanRecord_FreePool();
}

TEST(HitQueueTest, AfterTheInputEndsTheRestLeavesInHitOrderWithoutFurtherReads) {
    std::vector<ZanRecord> input = {Hit(20, 1, REC_HIT, true), Hit(20, 2, REC_HIT | REC_PAGE, true),
                                    Hit(19, 3), Hit(20, 4, REC_HIT | REC_FORM), Hit(20, 5)};
    QueuePtr queue = NewQueue();
    size_t reads = 0, callsAfterEnd = 0;
    auto read = [&]() -> ZanRecord* {
        if (reads < input.size()) return &input[reads++];
        ++callsAfterEnd;
        return nullptr;
    };
    std::vector<uint32_t> delivered;
    while (ZanRecord* record = HitQueue_Next(queue.get(), read)) delivered.push_back(record->dwBytes);
    EXPECT_EQ(delivered, (std::vector<uint32_t>{3, 4, 5, 2, 1}));
    EXPECT_EQ(HitQueue_Next(queue.get(), read), nullptr);
    EXPECT_EQ(callsAfterEnd, 1u) << "the reader is not asked again after the end";
}

// Mixed pushes and pops against a plain model of hit order: mostly rising
// times with late records, equal times of every rank, and enough records to
// make the in-order storage wrap around and grow while records wait in it.
TEST(HitQueueTest, MixedPushesAndPopsLeaveInHitOrder) {
    struct Model {
        uint32_t time;
        uint32_t rank;
        uint32_t sequence;
        uint32_t id;
        bool operator<(const Model& other) const {
            if (time != other.time) return time < other.time;
            if (rank != other.rank) return rank < other.rank;
            return sequence < other.sequence;
        }
    };
    const uint32_t classes[] = {REC_HIT, REC_HIT | REC_PAGE, REC_HIT | REC_FORM};
    QueuePtr queue = NewQueue();
    std::vector<ZanRecord> records(30000);
    std::set<Model> model;
    uint32_t state = 12345, time = 1000, pushed = 0;
    auto random = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    auto popAndCheck = [&]() {
        ASSERT_FALSE(model.empty());
        auto first = model.begin();
        ZanRecord* top = HitQueue_Top(queue.get());
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->dwBytes, first->id) << "after " << pushed << " pushes";
        EXPECT_EQ(HitQueue_IsWindowFull(queue.get()), queue->newestTime - first->time > kHitQueueWindowSeconds);
        HitQueue_Pop(queue.get());
        model.erase(first);
    };
    // Phases: (pushes, pops per push as a percentage).
    const std::pair<uint32_t, uint32_t> phases[] = {{3000, 0}, {0, 100}, {6000, 20}, {21000, 95}};
    for (const auto& [pushes, popShare] : phases) {
        if (pushes == 0) {
            for (size_t n = model.size() * 2 / 3; n > 0; --n) popAndCheck();
            continue;
        }
        for (uint32_t i = 0; i < pushes; ++i) {
            time += random(3) == 0 ? 1 : 0;
            const uint32_t late = random(10) == 0 ? random(40) : 0;
            const bool cookie = random(2) == 0;
            const uint32_t hitClass = classes[random(3)];
            ZanRecord& record = records[pushed];
            record = Hit(time - late, pushed, hitClass, cookie);
            ASSERT_TRUE(HitQueue_Push(queue.get(), &record));
            const uint32_t classRank = (hitClass & REC_PAGE) ? 0 : (hitClass & REC_FORM) ? 1 : 2;
            model.insert({time - late, (cookie ? 4u : 0u) | classRank, pushed, pushed});
            ++pushed;
            if (random(100) < popShare) popAndCheck();
        }
        ASSERT_EQ(HitQueue_Count(queue.get()), model.size());
    }
    while (!model.empty()) popAndCheck();
    EXPECT_TRUE(HitQueue_IsEmpty(queue.get()));
}

}  // namespace hit_queue_test
} // namespace
} // namespace zan
