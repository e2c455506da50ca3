/*
 * Checks the merge queue that interleaves several logs by record time, breaking ties by entry
 * index. Most tests build logs with MakeLog, run them through Merge and compare the delivered
 * entry and id pairs with a written list, with ordering rules, or with a second run that uses
 * LogMerge_ReplaceTop. Merge keeps at most one record of a log queued at a time, so a log's own
 * order survives only if its times never fall. The last tests call the queue directly for null,
 * empty, ownership and storage cases.
 */
#include "logsource/LogMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace zan {
namespace {
namespace log_merge_test {

// The records of one log, in file order; dwBytes tells them apart.
struct Log {
    std::vector<ZanRecord> records;
    // Index of the first record not yet queued; once the log has started, next - 1 is the record
    // last handed to the queue.
    size_t next = 0;
};

// Ids count up from firstId, so {15, 20} with 200 gives ids 200 and 201. Logs of one test need id
// ranges that do not overlap.
Log MakeLog(const std::vector<uint32_t>& times, uint32_t firstId) {
    Log log;
    log.records.resize(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        log.records[i].tTime = times[i];
        log.records[i].dwBytes = firstId + static_cast<uint32_t>(i);
    }
    return log;
}

using Delivered = std::pair<uint32_t, uint32_t>; // entry index, record id

// Reads the logs as the log-file list does: every log's first record is
// queued, and each record taken out is replaced by the next one of its log
// (a pop and a push, or with replaceTop one LogMerge_ReplaceTop).
std::vector<Delivered> Merge(std::vector<Log>& logs, bool replaceTop = false) {
    LogMergePtr queue(LogMerge_New());
    EXPECT_NE(queue, nullptr);
    for (uint32_t i = 0; i < logs.size(); ++i)
        if (!logs[i].records.empty()) {
            // The queue gets the address of the element itself, so the records vector must not be
            // resized during the merge.
            EXPECT_TRUE(LogMerge_Push(queue.get(), &logs[i].records[logs[i].next++], i));
        }

    std::vector<Delivered> out;
    LogMergePair pair;
    while (LogMerge_Top(queue.get(), &pair)) {
        // The pair was filled by LogMerge_Top and stays usable after the pop. With replaceTop the
        // entry stays queued until it is replaced or popped below.
        if (!replaceTop) LogMerge_Pop(queue.get());
        out.emplace_back(pair.entryIndex, pair.record->dwBytes);
        Log& log = logs[pair.entryIndex];
        EXPECT_EQ(pair.record, &log.records[log.next - 1]) << "a pair keeps its record and entry together";
        if (log.next < log.records.size()) {
            ZanRecord* next = &log.records[log.next++];
            EXPECT_TRUE(replaceTop ? LogMerge_ReplaceTop(queue.get(), next, pair.entryIndex)
                                   : LogMerge_Push(queue.get(), next, pair.entryIndex));
        } else if (replaceTop) {
            // An exhausted log has nothing to replace its top with; without this pop the same pair
            // would come back forever.
            LogMerge_Pop(queue.get());
        }
    }
    EXPECT_TRUE(LogMerge_IsEmpty(queue.get()));
    return out;
}

TEST(LogMergeTest, TwoInterleavedLogsComeOutInTimeOrder) {
    std::vector<Log> logs;
    logs.push_back(MakeLog({10, 20, 30, 40, 41}, 100));
    logs.push_back(MakeLog({15, 20, 25, 50}, 200));
    // At time 20 both logs tie, so id 101 of entry 0 precedes 201 of entry 1; then 202 at time 25
    // comes before 102 at 30.
    const std::vector<Delivered> expected = {{0, 100}, {1, 200}, {0, 101}, {1, 201}, {1, 202},
                                             {0, 102}, {0, 103}, {0, 104}, {1, 203}};
    EXPECT_EQ(Merge(logs), expected);
}

TEST(LogMergeTest, EqualTimesComeOutByEntryIndex) {
    std::vector<Log> logs;
    logs.push_back(MakeLog({7, 7}, 100));
    logs.push_back(MakeLog({7}, 200));
    logs.push_back(MakeLog({5, 7}, 300));
    // Entry 0's second 7 is queued only after its first is taken, yet it still precedes entry 1's
    // 7: the index decides ties, not the order of arrival.
    const std::vector<Delivered> expected = {{2, 300}, {0, 100}, {0, 101}, {1, 200}, {2, 301}};
    EXPECT_EQ(Merge(logs), expected);
}

TEST(LogMergeTest, TimesCompareAsUnsigned) {
    std::vector<Log> logs;
    logs.push_back(MakeLog({0x80000001u, 0xFFFFFFFFu}, 100));
    logs.push_back(MakeLog({0x7FFFFFFFu, 0x80000002u}, 200));
    // A signed comparison would see 0x80000001 as negative and deliver it before 0x7FFFFFFF.
    const std::vector<Delivered> expected = {{1, 200}, {0, 100}, {1, 201}, {0, 101}};
    EXPECT_EQ(Merge(logs), expected);
}

TEST(LogMergeTest, ManyLogsMergeIntoOneOrderedStreamKeepingEachLogsOrder) {
    std::mt19937 random(12345);
    std::vector<Log> logs;
    for (uint32_t i = 0; i < 40; ++i) {
        // One to 30 records per log: none is empty, and the ids stay inside the log's own block of
        // 1000.
        std::vector<uint32_t> times(1 + random() % 30);
        uint32_t t = 1000 + random() % 50;
        for (uint32_t& time : times) time = t += random() % 4; // runs of equal times too
        logs.push_back(MakeLog(times, i * 1000));
    }
    size_t total = 0;
    for (const Log& log : logs) total += log.records.size();

    const std::vector<Delivered> out = Merge(logs);
    ASSERT_EQ(out.size(), total);
    std::vector<uint32_t> nextIndex(logs.size(), 0);
    Delivered previous{0, 0};
    uint32_t previousTime = 0;
    for (const Delivered& d : out) {
        // Undoes the id scheme: id 3005 from entry 3 is record 5 of that log.
        const uint32_t index = d.second - d.first * 1000;
        ASSERT_EQ(index, nextIndex[d.first]++) << "file order within a log";
        const uint32_t time = logs[d.first].records[index].tTime;
        ASSERT_GE(time, previousTime);
        // The first record never gets here, since times start at 1000 or later and previousTime at
        // 0. Equal indexes are allowed because one log may hold a run of equal times.
        if (time == previousTime) {
            ASSERT_GE(d.first, previous.first) << "ties by entry index";
        }
        previous = d;
        previousTime = time;
    }
}

// Replacing the top in one step merges exactly as a pop and a push do: one
// log alone (replaced in place), a few, and many with equal times.
TEST(LogMergeTest, ReplacingTheTopMergesAsPopAndPush) {
    std::mt19937 random(777);
    for (uint32_t logCount : {1u, 2u, 5u, 40u}) {
        SCOPED_TRACE(logCount);
        std::vector<Log> logs;
        for (uint32_t i = 0; i < logCount; ++i) {
            std::vector<uint32_t> times(1 + random() % 30);
            uint32_t t = 1000 + random() % 50;
            for (uint32_t& time : times) time = t += random() % 4;
            logs.push_back(MakeLog(times, i * 1000));
        }
        // Copied before the first merge, which advances each log's next; a second merge of the
        // same logs would start where the first one ended.
        std::vector<Log> copy = logs;
        const std::vector<Delivered> byPopAndPush = Merge(logs);
        EXPECT_EQ(Merge(copy, true), byPopAndPush);
    }

    ZanRecord record{};
    LogMergePtr queue(LogMerge_New());
    EXPECT_FALSE(LogMerge_ReplaceTop(nullptr, &record, 0));
    EXPECT_TRUE(LogMerge_ReplaceTop(queue.get(), &record, 3)) << "an empty queue takes the pair";
    EXPECT_EQ(LogMerge_Count(queue.get()), 1u);
    EXPECT_FALSE(LogMerge_ReplaceTop(queue.get(), nullptr, 3)) << "no record: the top only goes";
    EXPECT_TRUE(LogMerge_IsEmpty(queue.get()));
}

TEST(LogMergeTest, EmptyAndNullQueuesAreHarmless) {
    LogMerge* queue = LogMerge_New();
    ASSERT_NE(queue, nullptr);
    // The 77 is a marker that shows whether a failed LogMerge_Top wrote to the pair.
    LogMergePair pair{nullptr, 77};
    EXPECT_TRUE(LogMerge_IsEmpty(queue));
    EXPECT_FALSE(LogMerge_Top(queue, &pair));
    EXPECT_EQ(pair.entryIndex, 77u) << "out is untouched";
    LogMerge_Pop(queue);
    EXPECT_FALSE(LogMerge_Push(queue, nullptr, 0));
    EXPECT_EQ(LogMerge_Count(queue), 0u);

    ZanRecord record{};
    EXPECT_FALSE(LogMerge_Push(nullptr, &record, 0));
    EXPECT_TRUE(LogMerge_IsEmpty(nullptr));
    EXPECT_FALSE(LogMerge_Top(nullptr, &pair));
    LogMerge_Pop(nullptr);
    LogMerge_Free(nullptr);

    // The queue does not own its records: freeing it with a record queued
    // leaves the record alone.
    record.tTime = 5;
    EXPECT_TRUE(LogMerge_Push(queue, &record, 3));
    EXPECT_EQ(LogMerge_Count(queue), 1u);
    LogMerge_Free(queue);
    EXPECT_EQ(record.tTime, 5u);
}

TEST(LogMergeTest, StorageIsReusedOnceWarm) {
    std::vector<ZanRecord> records(64);
    LogMergePtr owner(LogMerge_New());
    LogMerge* queue = owner.get();
    for (uint32_t i = 0; i < records.size(); ++i) {
        records[i].tTime = i;
        LogMerge_Push(queue, &records[i], i);
    }
    // Taken with all 64 records queued, the largest count the rounds below reach, since each pops
    // one before pushing one.
    const size_t capacity = queue->heap.capacity();
    for (int round = 0; round < 100; ++round) {
        LogMergePair pair;
        ASSERT_TRUE(LogMerge_Top(queue, &pair));
        LogMerge_Pop(queue);
        // Changed while the record is out of the queue. Adding 64 puts it behind all the others:
        // record 0 returns with time 64, after record 63.
        pair.record->tTime += 64;
        ASSERT_TRUE(LogMerge_Push(queue, pair.record, pair.entryIndex));
    }
    EXPECT_EQ(queue->heap.capacity(), capacity);
}

}  // namespace log_merge_test
} // namespace
} // namespace zan
