#include "analysis/NameTableItem.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/TableTestSupport.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace name_table_item_test {

using Row = TestRow;

TEST(NameTableItem, NewRowIsZeroWithItsName) {
    Row row(NameTableItem_New("/a.html"));
    ASSERT_TRUE(row);
    EXPECT_STREQ("/a.html", row->name);
    EXPECT_EQ(-1, row->prev);
    EXPECT_EQ(-1, row->next);
    EXPECT_EQ(0u, row->hits);
    EXPECT_EQ(12u, row->hitSlots.MemorySize());
    Row unnamed(NameTableItem_New(nullptr));
    EXPECT_EQ(nullptr, unnamed->name);
    ASSERT_EQ(1, NameTableItem_SetName(unnamed.get(), "b"));
    EXPECT_STREQ("b", unnamed->name);
}

// Renames go shorter, longer, back and through the row's own name (or a
// part of it); a cleared row takes a name again. Each name must read back
// whole, and no rename may lose or overrun memory.
TEST(NameTableItem, RenamesKeepEveryName) {
    const std::string longName(300, 'x');
    Row row(NameTableItem_New("10.1.2.3"));
    ASSERT_TRUE(row);
    const std::vector<std::string> names = {"10.9.9.9", "a", longName, "10.255.255.255", "", longName + "y", "b"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(1, NameTableItem_SetName(row.get(), name.c_str()));
        EXPECT_EQ(name, row->name);
    }
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), "10.0.0.1"));
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), row->name + 3));
    EXPECT_STREQ("0.0.1", row->name);
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), longName.c_str()));
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), row->name + 290));
    EXPECT_STREQ("xxxxxxxxxx", row->name);
    NameTableItem_Clear(row.get());
    EXPECT_EQ(nullptr, row->name);
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), "10.1.2.4"));
    EXPECT_STREQ("10.1.2.4", row->name);
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), nullptr));
    EXPECT_EQ(nullptr, row->name);
    Row other(NameTableItem_New(longName.c_str()));
    EXPECT_EQ(longName, other->name);
}

// A measured name is the first bytes of a longer text: only those become
// the name, ended there, whether it fits the row's room or not.
TEST(NameTableItem, MeasuredNamesEndAtTheirLength) {
    const std::string longName(300, 'x');
    const std::string text = "10.1.2.3 and more";
    Row row(NameTableItem_New(text.c_str(), 8));
    ASSERT_TRUE(row);
    EXPECT_STREQ("10.1.2.3", row->name);
    const struct {
        const char* text;
        size_t length;
        std::string name;
    } cases[] = {
        {"10.9.9.9x", 4, "10.9"},
        {longName.c_str(), 290, std::string(290, 'x')},
        {"abc", 0, ""},
        {text.c_str(), 8, "10.1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        ASSERT_EQ(1, NameTableItem_SetName(row.get(), c.text, c.length));
        EXPECT_EQ(c.name, row->name);
    }
    // Part of the row's own name, past its start.
    ASSERT_EQ(1, NameTableItem_SetName(row.get(), row->name + 5, 3));
    EXPECT_STREQ("2.3", row->name);
}

// Names whose every byte differs, of each length up to past the room of the
// largest block, set from another text and from a later part of the row's
// own name (the copy overlaps it): every byte lands in its place.
TEST(NameTableItem, NamesKeepEveryByteInOrderEvenFromTheirOwnName) {
    std::string pattern;
    for (int i = 0; i < 80; ++i) pattern += static_cast<char>('!' + i);
    for (size_t length = 0; length <= 72; ++length) {
        SCOPED_TRACE(length);
        const std::string name = pattern.substr(0, length);
        Row row(NameTableItem_New("a"));
        ASSERT_TRUE(row);
        ASSERT_EQ(1, NameTableItem_SetName(row.get(), name.c_str(), length));
        EXPECT_EQ(name, row->name);
        for (size_t skip : {1u, 3u, 8u}) {
            SCOPED_TRACE(skip);
            const std::string longer = pattern.substr(0, length + skip);
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), longer.c_str()));
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), row->name + skip, length));
            EXPECT_EQ(longer.substr(skip), row->name);
        }
        Row made(NameTableItem_New(name.c_str(), length));
        ASSERT_TRUE(made);
        EXPECT_EQ(name, made->name);
    }
}

// Rows made side by side with names of every length about the room a row's
// block holds, full and short rows in turn, then each renamed to the next
// length: a name that overran its room would spoil its neighbour's fields
// or name.
TEST(NameTableItem, NamesOfEveryLengthStayInTheirRows) {
    std::vector<std::string> names;
    for (size_t length = 0; length <= 72; ++length) names.push_back(std::string(length, static_cast<char>('a' + length % 26)));
    names.push_back(std::string(300, 'z'));
    std::vector<Row> rows;
    for (const std::string& name : names) {
        rows.emplace_back(NameTableItem_New(name.c_str(), name.size(), rows.size() % 2 == 1));
        ASSERT_TRUE(rows.back());
        rows.back()->hits = static_cast<uint32_t>(name.size());
        if (NameTableItem_HasExtras(rows.back().get())) rows.back()->viewCount = 7;
    }
    auto check = [&](size_t shift) {
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(names[(i + shift) % names.size()], rows[i]->name);
            EXPECT_EQ(-1, rows[i]->prev);
            EXPECT_EQ(static_cast<uint32_t>(names[i].size()), rows[i]->hits);
            EXPECT_EQ(i % 2 == 0, NameTableItem_HasExtras(rows[i].get()));
            EXPECT_EQ(i % 2 == 0 ? 7u : 0u, NameTableItem_ViewCount(rows[i].get()));
        }
    };
    check(0);
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(1, NameTableItem_SetName(rows[i].get(), names[(i + 1) % names.size()].c_str()));
    check(1);
}

// The room starts in the row's own last bytes (a short row's right after
// its list, kind, room and marks, a full row's after its extra fields):
// naming a row must leave them as they were, and setting them must leave
// the name. A web row holds a name of up to 12 bytes (a client's address)
// in its own room, and renames within it.
TEST(NameTableItem, NameRoomAndTheRowsLastFieldsKeepApart) {
    for (size_t length = 0; length <= 72; ++length) {
        for (bool shortRow : {false, true}) {
            SCOPED_TRACE(testing::Message() << length << (shortRow ? " short" : " full"));
            const std::string first(length, 'x');
            const std::string name(length, static_cast<char>('A' + length % 26));
            Row row(NameTableItem_New(first.c_str(), first.size(), shortRow));
            ASSERT_TRUE(row);
            EXPECT_EQ(shortRow, !NameTableItem_HasExtras(row.get()));
            if (!Flavor::kStream && length <= 12) {
                EXPECT_EQ(NameTableItem_NameRoom(row.get()), row->name);
            }
            if (!shortRow) {
                row->viewSeconds = 0x7F7F7F7F;
                row->rowNumber = 0x7F7F7F7F;
            }
            row->list = NameTableItem::List::Closed;
            row->subKind = SubEntryKind::TextCounts;
            row->indexed = true;
            row->pendingIndex = true;
            row->isTop = 1;
            row->isOther = 1;
            row->isFree = 1;
            row->lastPageIsForm = 1;
            row->noTopTwin = 1;
            const auto room = row->nameRoom;
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), name.c_str(), name.size()));
            EXPECT_EQ(name, row->name);
            EXPECT_EQ(NameTableItem::List::Closed, row->list);
            EXPECT_EQ(SubEntryKind::TextCounts, row->subKind);
            EXPECT_EQ(room, row->nameRoom);
            EXPECT_TRUE(row->indexed && row->pendingIndex);
            EXPECT_EQ(5u, row->isTop + row->isOther + row->isFree + row->lastPageIsForm + row->noTopTwin);
            if (!Flavor::kStream && length <= 12) {
                EXPECT_EQ(NameTableItem_NameRoom(row.get()), row->name);
            }
            row->list = NameTableItem::List::Free;
            row->subKind = SubEntryKind::None;
            row->indexed = row->pendingIndex = false;
            row->isTop = row->isOther = row->isFree = row->lastPageIsForm = row->noTopTwin = 0;
            EXPECT_EQ(name, row->name);
            EXPECT_EQ(shortRow, !NameTableItem_HasExtras(row.get()));
            const uint32_t extras = NameTableItem_ViewSeconds(row.get()) | NameTableItem_RowNumber(row.get());
            EXPECT_EQ(shortRow ? 0u : 0x7F7F7F7Fu, extras);
        }
    }
}

// Whether a name is in the row's room is told from the name's place alone:
// it must agree with the room of either kind of row through renames that
// move the name into and out of its room, and after the row is cleared
// (the sanitizer's builds also see every name freed once).
TEST(NameTableItem, NameInRoomFollowsTheName) {
    const std::string longName(90, 'q');
    for (size_t length = 0; length <= 72; length += 3) {
        for (bool shortRow : {false, true}) {
            SCOPED_TRACE(testing::Message() << length << (shortRow ? " short" : " full"));
            const std::string name(length, static_cast<char>('a' + length % 26));
            Row row(NameTableItem_New(name.c_str(), name.size(), shortRow));
            ASSERT_TRUE(row);
            auto inRoom = [&] { return row->name == NameTableItem_NameRoom(row.get()); };
            EXPECT_EQ(inRoom(), NameTableItem_NameInRoom(row.get()));
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), longName.c_str()));
            EXPECT_FALSE(NameTableItem_NameInRoom(row.get()));
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), name.c_str()));
            EXPECT_EQ(inRoom(), NameTableItem_NameInRoom(row.get()));
            EXPECT_EQ(name, row->name);
            NameTableItem_Clear(row.get());
            EXPECT_EQ(nullptr, row->name);
            EXPECT_FALSE(NameTableItem_NameInRoom(row.get()));
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), name.c_str()));
            EXPECT_EQ(inRoom(), NameTableItem_NameInRoom(row.get()));
        }
    }
}

// A new row's marks are all clear (a short row's but its own mark), also
// in a block that a row with every mark set gave back just before.
TEST(NameTableItem, NewRowsMarksAreClearInAReusedBlock) {
    for (bool shortRow : {false, true}) {
        SCOPED_TRACE(shortRow ? "short" : "full");
        for (int round = 0; round < 3; ++round) {
            Row row(NameTableItem_New("10.1.2.3", 8, shortRow));
            ASSERT_TRUE(row);
            EXPECT_EQ(NameTableItem::List::None, row->list);
            EXPECT_EQ(SubEntryKind::None, row->subKind);
            EXPECT_FALSE(row->indexed || row->pendingIndex);
            EXPECT_EQ(0u, row->isTop + row->isOther + row->isFree + row->lastPageIsForm + row->noTopTwin);
            EXPECT_EQ(shortRow, !NameTableItem_HasExtras(row.get()));
            EXPECT_STREQ("10.1.2.3", row->name);
            row->list = NameTableItem::List::Closed;
            row->subKind = SubEntryKind::TextCounts;
            row->indexed = row->pendingIndex = true;
            row->isTop = row->isOther = row->isFree = row->lastPageIsForm = row->noTopTwin = 1;
            row->subKind = SubEntryKind::None;
        }
    }
}

// A short row has no extra fields: they read as zeros and no state, a
// merge neither adds them to it nor takes them from it, and its clearing,
// renaming and sub-entries keep to its block (the sanitizer's builds give
// it a block of its own bytes only).
TEST(NameTableItem, ShortRowsHaveNoExtraFields) {
    Row full(NameTableItem_New("/dir/", 5)), shortRow(NameTableItem_New("10.15.123.123", 13, true));
    ASSERT_TRUE(full && shortRow);
    EXPECT_TRUE(NameTableItem_HasExtras(full.get()));
    EXPECT_FALSE(NameTableItem_HasExtras(shortRow.get()));
    EXPECT_STREQ("10.15.123.123", shortRow->name);
    if (!Flavor::kStream) {
        EXPECT_EQ(NameTableItem_NameRoom(shortRow.get()), shortRow->name);
    }
    EXPECT_EQ(0u, NameTableItem_RowNumber(shortRow.get()) | NameTableItem_Transfers(shortRow.get()) |
                      NameTableItem_ViewSeconds(shortRow.get()) | NameTableItem_ViewCount(shortRow.get()));
    EXPECT_EQ(0, NameTableItem_LastPageRow(shortRow.get()));
    EXPECT_EQ(nullptr, NameTableItem_VisitorState(shortRow.get()));

    NameTableItem_CountHitAndVisit(full.get(), 3, true);
    full->transfers = 4;
    full->bytes = 2.5;
    NameTableItem_CountHitAndVisit(shortRow.get(), 3, true);
    NameTableItem_Merge(shortRow.get(), full.get());
    EXPECT_EQ(2u, shortRow->hits);
    EXPECT_EQ(2u, shortRow->visitSlots.Get(3));
    EXPECT_EQ(2.5, shortRow->bytes);
    EXPECT_EQ(0u, NameTableItem_Transfers(shortRow.get()));
    EXPECT_STREQ("10.15.123.123", shortRow->name);
    NameTableItem_Merge(full.get(), shortRow.get());
    EXPECT_EQ(3u, full->hits);
    EXPECT_EQ(4u, full->transfers);

    ServerList* servers = ServerList_New();
    ASSERT_NE(nullptr, servers);
    ServerList_Add(servers, ServerInfo_New("a", "/logs/a.log"));
    ASSERT_EQ(1, NameTableItem_CountPerServer(shortRow.get(), 0, servers));
    ASSERT_EQ(SubEntryKind::ServerCounts, shortRow->subKind);
    NameTableItem_Clear(shortRow.get());
    EXPECT_FALSE(NameTableItem_HasExtras(shortRow.get()));
    EXPECT_EQ(0u, shortRow->hits);
    for (const char* name : {"10.0.0.1", "", "a-name-too-long-for-a-short-row's-block-of-the-largest-size-and-more"}) {
        ASSERT_EQ(1, NameTableItem_SetName(shortRow.get(), name));
        EXPECT_STREQ(name, shortRow->name);
    }
    ServerList_Free(servers);
}

TEST(NameTableItem, CountMergeAndClear) {
    Row a(NameTableItem_New("a")), b(NameTableItem_New("b"));
    NameTableItem_CountHitAndVisit(a.get(), 2, true);
    NameTableItem_CountHitAndVisit(a.get(), 2, false);
    NameTableItem_CountHitAndVisit(b.get(), 2, true);
    b->transfers = 3;
    b->bytes = 1.5;
    NameTableItem_Merge(a.get(), b.get());
    EXPECT_EQ(3u, a->hits);
    EXPECT_EQ(2u, a->visits);
    EXPECT_EQ(3u, a->transfers);
    EXPECT_EQ(1.5, a->bytes);
    EXPECT_EQ(3u, a->hitSlots.Get(2));
    EXPECT_EQ(2u, a->visitSlots.Get(2));

    ASSERT_EQ(1, NameTableItem_AddUniqueKey(a.get(), kKeysForms, 9));
    a->flags = kRowCountedPage;
    a->isTop = 1;
    a->prev = 4;
    NameTableItem_Clear(a.get());
    EXPECT_EQ(nullptr, a->name);
    EXPECT_EQ(nullptr, a->keyLists());
    EXPECT_EQ(0u, a->hits);
    EXPECT_EQ(0u, a->hitSlots.Total());
    EXPECT_EQ(40u, a->hitSlots.MemorySize());  // the width stays
    EXPECT_EQ(0u, a->flags);
    EXPECT_EQ(0, a->isTop);
    EXPECT_EQ(-1, a->prev);
}

// The lists of a cleared visitor serve the next one: every list empty with
// the room of a new one, whatever the previous visitor had in them, so that
// stored tables stay the same. A list that grew gets its first room back.
TEST(NameTableItem, ClearedKeyListsComeBackAsNew) {
    for (int32_t keys : {1, 16, 17, 40}) {
        SCOPED_TRACE(keys);
        Row first(NameTableItem_New("10.0.0.1"));
        for (int32_t key = 0; key < keys; ++key) ASSERT_EQ(1, NameTableItem_AddUniqueKey(first.get(), kKeysForms, key));
        first->keyLists()[kKeysForms].version = 7;
        NameTableItem_Clear(first.get());
        Row next(NameTableItem_New("10.0.0.2"));
        ASSERT_EQ(1, NameTableItem_AddUniqueKey(next.get(), kKeysDocuments, 5));
        const SubKeyList* lists = next->keyLists();
        ASSERT_NE(nullptr, lists);
        for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(i == kKeysDocuments ? 1u : 0u, lists[i].count);
            EXPECT_EQ(16, lists[i].capacity);
            EXPECT_EQ(20u, lists[i].size);
            EXPECT_EQ(1296u, lists[i].version);
        }
        EXPECT_EQ(0, NameTableItem_AddUniqueKey(next.get(), kKeysDocuments, 5));
        EXPECT_EQ(1, NameTableItem_AddUniqueKey(next.get(), kKeysForms, 0));  // the old keys are gone
    }
}

// Sets of several visitors cleared in a row, on this thread and on another,
// come back to as many new visitors: each its own set, every list empty.
// A set handed to two visitors at once would mix their visits.
TEST(NameTableItem, ClearedSetsGoToOneVisitorEach) {
    auto clearVisitors = [](int count, int32_t keys) {
        for (int v = 0; v < count; ++v) {
            Row row(NameTableItem_New("gone"));
            for (int32_t key = 0; key < keys; ++key)
                ASSERT_EQ(1, NameTableItem_AddUniqueKey(row.get(), kKeysPathSteps, key));
            NameTableItem_Clear(row.get());
        }
    };
    for (bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        if (otherThread)
            std::thread([&] { clearVisitors(3, 20); }).join();
        else
            clearVisitors(3, 20);
        std::vector<Row> next;
        std::set<const SubKeyList*> sets;
        for (int v = 0; v < 5; ++v) {
            next.emplace_back(NameTableItem_New("next"));
            ASSERT_EQ(1, NameTableItem_EnsureSubKeyLists(next.back().get()));
            const SubKeyList* lists = next.back()->keyLists();
            EXPECT_TRUE(sets.insert(lists).second);
            for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
                EXPECT_EQ(0u, lists[i].count);
                EXPECT_EQ(16, lists[i].capacity);
            }
        }
    }
}

// A cleared row takes a new name whatever its length against the room its
// first name gave it: the short copy and the general road must each leave
// the whole name and nothing past it.
TEST(NameTableItem, FreeRowTakesANameOfAnyLength) {
    for (size_t first : {3, 7, 8, 15, 16, 40}) {
        for (size_t next : {0, 7, 8, 9, 12, 15, 16, 17, 30, 300}) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(next));
            Row row(NameTableItem_New(std::string(first, 'a').c_str()));
            NameTableItem_Clear(row.get());
            std::string name;
            for (size_t i = 0; i < next; ++i) name.push_back(static_cast<char>('0' + i % 10));
            name += "~tail";  // bytes past the length given, not to be copied
            ASSERT_EQ(1, NameTableItem_SetName(row.get(), name.data(), next));
            EXPECT_EQ(name.substr(0, next), std::string(row->name));
        }
    }
}

// A list keeps its keys whatever room it is given: in its set's room, moved
// out of it, grown further and cut back.
TEST(NameTableItem, ReservedListsKeepTheirKeys) {
    struct Case {
        int32_t keys;
        std::vector<size_t> capacities;
    };
    for (const Case& c : std::vector<Case>{{3, {5}}, {3, {16, 4}}, {10, {17}}, {16, {40, 64, 20}}, {16, {33, 16}}}) {
        SCOPED_TRACE(c.keys);
        Row row(NameTableItem_New("visitor"));
        for (int32_t key = 0; key < c.keys; ++key)
            ASSERT_EQ(1, NameTableItem_AddUniqueKey(row.get(), kKeysPathSteps, 100 + key));
        SubKeyList& list = row->keyLists()[kKeysPathSteps];
        for (size_t capacity : c.capacities) {
            ASSERT_EQ(1, SubKeyList_Reserve(list, capacity));
            EXPECT_EQ(static_cast<int32_t>(capacity), list.capacity);
        }
        list.count = std::min<uint32_t>(list.count, static_cast<uint32_t>(list.capacity));
        for (uint32_t k = 0; k < list.count; ++k) EXPECT_EQ(100 + static_cast<int32_t>(k), list.keys[k]);
        // Filled to its room, then grown by the usual step.
        while (list.count < static_cast<uint32_t>(list.capacity))
            ASSERT_EQ(1, NameTableItem_AddUniqueKey(row.get(), kKeysPathSteps, 1000 + static_cast<int32_t>(list.count)));
        ASSERT_EQ(1, NameTableItem_AddUniqueKey(row.get(), kKeysPathSteps, -1));
        EXPECT_EQ(-1, list.keys[list.count - 1]);
        for (uint32_t k = 0; k < std::min<uint32_t>(list.count, c.keys); ++k)
            EXPECT_EQ(100 + static_cast<int32_t>(k), list.keys[k]);
        // Cleared, the set comes back as new to the next visitor.
        NameTableItem_Clear(row.get());
        Row next(NameTableItem_New("next"));
        ASSERT_EQ(1, NameTableItem_EnsureSubKeyLists(next.get()));
        for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
            EXPECT_EQ(0u, next->keyLists()[i].count);
            EXPECT_EQ(16, next->keyLists()[i].capacity);
        }
    }
}

TEST(NameTableItem, UniqueKeysGrowBySixteen) {
    Row row(NameTableItem_New("visitor"));
    EXPECT_EQ(nullptr, row->keyLists());
    for (int32_t key = 0; key < 40; ++key) ASSERT_EQ(1, NameTableItem_AddUniqueKey(row.get(), kKeysDocuments, key));
    EXPECT_EQ(0, NameTableItem_AddUniqueKey(row.get(), kKeysDocuments, 17));
    EXPECT_EQ(0, NameTableItem_AddUniqueKey(row.get(), kSubKeyListCount, 1));
    const SubKeyList* lists = row->keyLists();
    ASSERT_NE(nullptr, lists);
    EXPECT_EQ(kSubKeyListCount, row->subCount);
    EXPECT_EQ(40u, lists[kKeysDocuments].count);
    EXPECT_EQ(48, lists[kKeysDocuments].capacity);
    EXPECT_EQ(0u, lists[kKeysForms].count);
    EXPECT_EQ(16, lists[kKeysForms].capacity);
    EXPECT_EQ(20u, lists[kKeysForms].size);
    EXPECT_EQ(1296u, lists[kKeysForms].version);
}

TEST(NameTableItem, CountsPerLogSource) {
    ServerList* servers = ServerList_New();
    Row row(NameTableItem_New("us"));
    EXPECT_EQ(1, NameTableItem_CountPerServer(row.get(), 0, servers));  // no sources: nothing
    EXPECT_EQ(nullptr, row->subEntries);
    ServerList_Add(servers, ServerInfo_New("a", "/logs/a.log"));
    ServerList_Add(servers, ServerInfo_New("b", "/logs/b.log"));
    ASSERT_EQ(1, NameTableItem_CountPerServer(row.get(), 1, servers));
    NameTableItem_CountPerServer(row.get(), 1, servers);
    NameTableItem_CountPerServer(row.get(), 5, servers);  // not a source of the list
    ASSERT_EQ(SubEntryKind::ServerCounts, row->subKind);
    ASSERT_EQ(2u, row->subCount);
    const uint32_t* counts = static_cast<const uint32_t*>(row->subEntries);
    EXPECT_EQ(0u, counts[0]);
    EXPECT_EQ(2u, counts[1]);
    ServerList_Free(servers);
}

// Step names compare without regard to case: A to Z fold to lower case
// (so they order after '_'), other bytes unsigned, a prefix first.
TEST(NameTableItem, PathStepNamesCompareWithoutCase) {
    Row row(NameTableItem_New("/index.html"));
    for (const char* name : {"Ab", "_", "ab0", "\xE9", "a", "AB0x"}) ASSERT_NE(0u, SubEntry_FindOrAdd(row.get(), name));
    ASSERT_EQ(6u, row->subCount);
    SubEntry** steps = SubEntries(row.get());
    std::vector<std::string> order;
    for (uint32_t i = 0; i < row->subCount; ++i) order.push_back(steps[i]->name);
    EXPECT_EQ((std::vector<std::string>{"_", "a", "Ab", "ab0", "AB0x", "\xE9"}), order);
    EXPECT_EQ(3u, SubEntry_FindOrAdd(row.get(), "aB"));
    EXPECT_EQ(5u, SubEntry_FindOrAdd(row.get(), "ab0X"));
    EXPECT_EQ(6u, row->subCount);
}

TEST(NameTableItem, PathStepsStayInNameOrder) {
    Row row(NameTableItem_New("All Entry Pages"));
    std::vector<std::string> names;
    for (int i = 40; i > 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "%08x%08x", i * 7, i);
        names.push_back(name);
        ASSERT_NE(0u, SubEntry_FindOrAdd(row.get(), name));
    }
    EXPECT_EQ(40u, row->subCount);
    EXPECT_EQ(64, row->subCapacity);
    SubEntry** steps = SubEntries(row.get());
    for (uint32_t i = 1; i < row->subCount; ++i) EXPECT_LT(std::string(steps[i - 1]->name), steps[i]->name);
    uint32_t found = SubEntry_FindOrAdd(row.get(), names[3].c_str());
    EXPECT_STREQ(names[3].c_str(), steps[found - 1]->name);
    EXPECT_EQ(40u, row->subCount);
    uint32_t position;
    EXPECT_EQ(0, SubEntry_Search(row.get(), "0", &position));
    EXPECT_EQ(0u, position);

    for (uint32_t i = 0; i < row->subCount; ++i) {
        steps[i]->hits = i % 5;
        steps[i]->users = 100 - i;
        steps[i]->value = i * 0.5;
    }
    SubEntry_Sort(row.get(), 0);
    for (uint32_t i = 1; i < row->subCount; ++i) EXPECT_GE(steps[i - 1]->hits, steps[i]->hits);
    SubEntry_Sort(row.get(), 4);
    for (uint32_t i = 1; i < row->subCount; ++i) EXPECT_GE(steps[i - 1]->value, steps[i]->value);
    SubEntry_Sort(row.get(), 1);
    for (uint32_t i = 1; i < row->subCount; ++i) EXPECT_GE(steps[i - 1]->users, steps[i]->users);
}

// Paths of one to three steps drawn from a few codes share long prefixes
// with their neighbours: every search, of a step there (in any case) or of
// a name beside one (cut short, grown, a digit changed), answers what a
// walk of the steps in order does.
TEST(NameTableItem, PathStepSearchAnswersAsAWalkInOrder) {
    Row row(NameTableItem_New("All Entry Pages"));
    const uint32_t codes[] = {0x1, 0x2, 0x1f, 0x100, 0x80000001};
    std::vector<std::string> names;
    for (uint32_t a : codes) {
        char step[9];
        std::snprintf(step, sizeof step, "%08x", a);
        names.push_back(step);
        for (uint32_t b : codes) {
            char two[17];
            std::snprintf(two, sizeof two, "%08x%08x", a, b);
            names.push_back(two);
            for (uint32_t c : codes) {
                char three[25];
                std::snprintf(three, sizeof three, "%08x%08x%08x", a, b, c);
                names.push_back(three);
            }
        }
    }
    // Added in an order unlike the name order, so that inserts land all over.
    std::reverse(names.begin(), names.end());
    std::rotate(names.begin(), names.begin() + 37, names.end());
    for (const std::string& name : names) ASSERT_NE(0u, SubEntry_FindOrAdd(row.get(), name.c_str()));
    ASSERT_EQ(names.size(), row->subCount);
    SubEntry** steps = SubEntries(row.get());

    auto walk = [&](const std::string& name, uint32_t* position) {
        for (uint32_t i = 0; i < row->subCount; ++i) {
            int order = strcasecmp(name.c_str(), steps[i]->name);
            if (order <= 0) {
                *position = i;
                return order == 0 ? 1 : 0;
            }
        }
        *position = row->subCount;
        return 0;
    };
    std::vector<std::string> asked = {"", "0", "00000000", "0000000", "fffffffff", "zz"};
    for (const std::string& name : names) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string changed = name;
        changed.back() = changed.back() == '0' ? '9' : static_cast<char>(changed.back() - 1);
        asked.insert(asked.end(), {name, upper, name.substr(0, name.size() - 1), name + "0", name + "g", changed,
                                   name.substr(0, 12)});
    }
    for (const std::string& name : asked) {
        uint32_t expected = 0, position = 0;
        const int found = walk(name, &expected);
        EXPECT_EQ(found, SubEntry_Search(row.get(), name.c_str(), &position)) << name;
        EXPECT_EQ(expected, position) << name;
    }
}

TEST(NameTableItem, SubEntryKindsFollowTheTables) {
    EXPECT_EQ(SubEntryKind::ServerCounts, SubEntryKindOfTable(TopCountries));
    EXPECT_EQ(SubEntryKind::ServerCounts, SubEntryKindOfTable(Top404Errors));
    EXPECT_EQ(SubEntryKind::SlotBytes, SubEntryKindOfTable(TopBandwidth));
    EXPECT_EQ(SubEntryKind::PathSteps, SubEntryKindOfTable(TopReversePaths));
    EXPECT_EQ(SubEntryKind::SearchDetails, SubEntryKindOfTable(TopSearchEnginesKeyPhraseDetail));
    EXPECT_EQ(SubEntryKind::QueryValues, SubEntryKindOfTable(TopQueries));
    EXPECT_EQ(SubEntryKind::KeyLists, SubEntryKindOfTable(kCarryOverVisitorTableNumber));
    EXPECT_EQ(SubEntryKind::None, SubEntryKindOfTable(TopDocuments));
    // A row frees what it holds, whatever table number it is given.
    NameTableItem* row = NameTableItem_New("x");
    ASSERT_NE(nullptr, NameTableItem_SlotBytes(row));
    NameTableItem_SlotBytes(row)[31] = 2.5;
    NameTableItem_Destroy(row, TopPaths);
}

}  // namespace name_table_item_test
}  // namespace
ZAN_NAMESPACE_END
