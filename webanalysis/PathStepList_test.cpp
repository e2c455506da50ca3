// A row's path steps added by SubEntry_FindOrAppend, which may leave new
// steps waiting out of order at the end of the list, read as the steps of a
// row that took every step at its place in name order (SubEntry_FindOrAdd).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableAccessors.h"
#include "webanalysis/SummaryTableValues.h"
#include "webanalysis/TableTestSupport.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace path_step_list_test {

using Row = TestRow;

struct Step {
    std::string name;
    uint32_t users;
};

// The list as its readers see it.
std::vector<Step> Read(const NameTableItem* row) {
    std::vector<Step> steps;
    SubEntry** list = SubEntries(row);
    for (uint32_t i = 0; list && i < row->subCount; ++i) steps.push_back({list[i]->name, list[i]->users});
    return steps;
}

void ExpectSameList(const NameTableItem* want, const NameTableItem* got) {
    const std::vector<Step> a = Read(want), b = Read(got);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].users, b[i].users);
    }
}

// Path names as a run makes them (steps of eight hex digits, long shared
// prefixes) drawn from a few pages, so that many recur; some in upper case,
// which find the step of the lower-case name.
std::vector<std::string> DrawPaths(size_t count, uint32_t pages, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
        std::string path;
        const uint32_t steps = 1 + static_cast<uint32_t>(random() % 4);
        for (uint32_t s = 0; s < steps; ++s) {
            char step[9];
            std::snprintf(step, sizeof step, "%08x", static_cast<unsigned>(0x7f0 + random() % pages));
            path += step;
        }
        if (random() % 16 == 0)
            for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        paths.push_back(path);
    }
    return paths;
}

// Each path is counted in both rows; every `readEvery` paths (0: never)
// both lists are read and compared, so that steps wait, are put in place,
// and wait again. Every step found or added is the one of that name, and
// SubEntry_At finds it at the index answered.
TEST(PathStepList, StepsAddedAtTheEndReadAsStepsAddedInOrder) {
    struct Case {
        const char* what;
        size_t paths;
        uint32_t pages;
        size_t readEvery;
    };
    const Case cases[] = {
        {"a few paths, never read until the end", 40, 5, 0},
        {"many new paths: the waiting steps merged many times", 20000, 60, 0},
        {"read now and then", 6000, 30, 977},
        {"read after nearly every path", 600, 12, 3},
        {"one page: every path a run of it", 300, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Row inOrder(NameTableItem_New("All Entry Pages")), appended(NameTableItem_New("All Entry Pages"));
        const std::vector<std::string> paths = DrawPaths(c.paths, c.pages, static_cast<uint32_t>(c.paths));
        for (size_t i = 0; i < paths.size(); ++i) {
            const char* name = paths[i].c_str();
            const uint32_t found = SubEntry_FindOrAdd(inOrder.get(), name);
            ASSERT_NE(0u, found);
            SubEntry* want = SubEntries(inOrder.get())[found - 1];
            ++want->users;
            uint32_t index = ~0u;
            SubEntry* got = SubEntry_FindOrAppend(appended.get(), name, &index);
            ASSERT_NE(nullptr, got);
            ASSERT_EQ(got, SubEntry_At(appended.get(), index)) << name;
            ++got->users;
            ASSERT_STREQ(want->name, got->name) << name;
            ASSERT_EQ(want->users, got->users) << name;
            if (c.readEvery && (i + 1) % c.readEvery == 0) ExpectSameList(inOrder.get(), appended.get());
        }
        ExpectSameList(inOrder.get(), appended.get());
        // A list read goes on taking steps at its place, and every reader
        // after it sees the same.
        for (const char* name : {"000007f0", "ffffffff", "00000000", "000007f1000007F1"}) {
            const uint32_t found = SubEntry_FindOrAdd(appended.get(), name);
            ASSERT_NE(0u, found);
            EXPECT_STRCASEEQ(name, SubEntries(appended.get())[found - 1]->name);
            ASSERT_NE(0u, SubEntry_FindOrAdd(inOrder.get(), name));
        }
        ExpectSameList(inOrder.get(), appended.get());
    }
}

// The other readers of the list: a search, a sort by users and the table's
// accessors, each met with steps waiting.
TEST(PathStepList, EveryReaderPutsWaitingStepsInPlace) {
    const std::vector<std::string> names = {"00000003", "00000001", "0000000200000001", "00000002", "00000004",
                                            "0000000100000009", "00000000"};
    auto fill = [&](NameTableItem* row) {
        uint32_t index = 0;
        for (size_t i = 0; i < names.size(); ++i)
            SubEntry_FindOrAppend(row, names[i].c_str(), &index)->users = static_cast<uint32_t>(10 + i % 3);
    };
    const std::vector<std::string> byName = {"00000000", "00000001", "0000000100000009", "00000002",
                                             "0000000200000001", "00000003", "00000004"};

    Row searched(NameTableItem_New("All Entry Pages"));
    fill(searched.get());
    uint32_t position = 0;
    EXPECT_EQ(1, SubEntry_Search(searched.get(), "00000002", &position));
    EXPECT_EQ(3u, position);
    EXPECT_EQ(0, SubEntry_Search(searched.get(), "0000000150", &position));
    EXPECT_EQ(3u, position);

    // Equal users keep the name order.
    Row sorted(NameTableItem_New("All Entry Pages"));
    fill(sorted.get());
    SubEntry_Sort(sorted.get(), 1);
    std::vector<std::string> order;
    for (const Step& step : Read(sorted.get())) order.push_back(step.name);
    EXPECT_EQ((std::vector<std::string>{"0000000100000009", "0000000200000001", "00000001", "00000004", "00000000",
                                        "00000002", "00000003"}),
              order);

    SummaryTable table;
    NameTableItem* row = table.items[SummaryTable_FindOrAddName(&table, "All Entry Pages") - 1];
    fill(row);
    char text[64];
    for (size_t i = 0; i < byName.size(); ++i) {
        PathTable_SubEntryText(&table, 0, static_cast<int64_t>(i), text, sizeof text);
        EXPECT_EQ(byName[i], text);
    }
    SubEntry_FindOrAppend(row, "00000001000000a0", &position);
    const auto* item = static_cast<const SubEntry*>(SummaryTable_SubItem(&table, false, 0, 3));
    ASSERT_NE(nullptr, item);
    EXPECT_STREQ("00000001000000a0", item->name);
}

// A step holds its name in its own block up to a longest path's text and
// a heap copy beyond; both kinds, and steps made apart with a heap name,
// keep their names whole and are freed with the row (the sanitizer build
// checks each block goes back the way it came).
TEST(PathStepList, StepNamesOfEveryLengthStayWhole) {
    SummaryTable table;
    NameTableItem* row = table.items[SummaryTable_FindOrAddName(&table, "All Entry Pages") - 1];
    std::vector<std::string> names;
    for (size_t length = 0; length <= 260; length += 1 + length / 16) {
        std::string name(length, 'a');
        for (size_t i = 0; i < length; ++i) name[i] = "0123456789abcdef"[(i * 7 + length) % 16];
        names.push_back(name);
        uint32_t index = 0;
        SubEntry* step = SubEntry_FindOrAppend(row, name.c_str(), &index);
        ASSERT_NE(nullptr, step);
        step->users = static_cast<uint32_t>(length) + 1;
        step->value = 0.5;
    }
    for (const std::string& name : names) {
        uint32_t position = 0;
        ASSERT_EQ(1, SubEntry_Search(row, name.c_str(), &position)) << name.size();
        const SubEntry* step = SubEntries(row)[position];
        EXPECT_EQ(name, step->name);
        EXPECT_EQ(name.size() + 1, step->users);
        EXPECT_EQ(0.5, step->value);
        EXPECT_EQ(0u, step->hits + step->time + step->reserved[1]);
    }
    SubEntry* apart = new SubEntry{};
    EXPECT_EQ(nullptr, apart->name);
    SubEntry_Free(apart);
    SubEntry_Free(nullptr);
}

}  // namespace path_step_list_test
}  // namespace
ZAN_NAMESPACE_END
