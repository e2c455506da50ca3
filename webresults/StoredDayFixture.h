// The day both stored forms of the web engine's results are tested with:
// a context's tables filled as a day's analysis leaves them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "webresults/PeriodFile.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace storedday {

inline constexpr uint32_t kDay = 945907200;  // 1999-12-23, 38616600.dat

// A context's tables: the record with its tables and the realtime visitor
// table, released at the end.
struct Tables {
    TemplateTables block;
    SummaryTable* carry = SummaryTable_NewArray(1);
    Tables() { EXPECT_EQ(1, TemplateTables_AllocTables(&block)); }
    ~Tables() {
        TemplateTables_FreeTables(&block, carry, false);
        SummaryTable_DeleteArray(carry);
    }
    PeriodTables period() { return PeriodTables{&block, carry, {}, {}, {}, {}, {}}; }
    SummaryTable& table(uint32_t n) { return block.tables[n]; }
    SummaryTable& visitors() { return *block.visitorTable; }
};

// Gives the row records of a kind with texts: each a record (its text
// field unset) and its text.
template <class Entry>
inline void SetRecords(NameTableItem* row, SubEntryKind kind, std::initializer_list<std::pair<Entry, const char*>> entries) {
    Entry** array = static_cast<Entry**>(std::calloc(entries.size(), sizeof(Entry*)));
    uint32_t i = 0;
    for (const auto& [e, text] : entries) {
        array[i] = new Entry(e);
        array[i]->name = text ? strdup(text) : nullptr;
        ++i;
    }
    row->subEntries = array;
    row->subCount = static_cast<uint32_t>(entries.size());
    row->subCapacity = static_cast<int32_t>(entries.size());
    row->subKind = kind;
}

inline uint32_t Hit(SummaryTable& table, const char* name, uint32_t time) {
    uint32_t found =
        SummaryTable_FindOrAdd(kTableModeRows, nullptr, nullptr, &table, name, nullptr, time, 1800, 0, 3);
    if (found) NameTableItem_CountHitAndVisit(table.items[found - 1], (time - kDay) / 3600 % 24, true);
    return found;
}

// The stored form a day is made for: a data source stores whole byte
// counts and no empty texts of records.
enum class DayForm { kFile, kDataSource };

// What a day's analysis leaves in a context: every report table but TopUsers
// with rows (cached tables with top, free and Others rows among them), each
// with its kind of sub-entries; visitors with key lists, one of them closed;
// and the realtime visitor table, whose first visitor is named by carryName.
inline void FillDay(Tables& t, DayForm form = DayForm::kFile, uint32_t hits = 120,
                    const char* carryName = "10.0.0.9") {
    const bool file = form == DayForm::kFile;
    TemplateTables& b = t.block;
    b.dayStart = kDay + 60;
    std::snprintf(b.dayText, sizeof b.dayText, "Thursday 23 December 1999");
    b.dayHits = hits;
    b.visitSeconds = 5400;
    for (int s = 0; s < 24; ++s) {
        b.hitsBySlot[s] = 5 + s;
        b.bytesBySlot[s] = (file ? 1000.5 : 1000.0) * s;
    }
    b.status404Count = 7;

    ServerList* servers = ServerList_New();
    for (const char* path : {"/logs/a", "/logs/b"}) ServerList_Add(servers, ServerInfo_New(path, path));
    for (uint32_t n = 0; n < kReportTableCount; ++n) {
        if (n == TopUsers) continue;
        SummaryTable& table = t.table(n);
        char name[64];
        if (n % 4 == 0) {
            // A cached table: rows leave the cache into the top list and
            // Others, and come back.
            const char* names[] = {"/a", "/b", "/c", "/d", "/e", "/a", "/f", "/b"};
            uint32_t time = kDay;
            for (const char* row : names) {
                std::snprintf(name, sizeof name, "%s-%u", row, n);
                Hit(table, name, time += 700);
            }
        } else {
            for (uint32_t i = 0; i < 3 + n % 3; ++i) {
                std::snprintf(name, sizeof name, "row %u of table %u", 9 - i, n);
                NameTableItem* row = table.items[SummaryTable_FindOrAddName(&table, name) - 1];
                row->hits = 10 * i + n;
                row->hitSlots.Set(i, row->hits);
                row->visits = i + 1;
                row->bytes = 1e9 + i;
                row->lastUse = kDay + 100 * i;
            }
        }
        NameTableItem* first = table.items.back();
        switch (SubEntryKindOfTable(n)) {
            case SubEntryKind::ServerCounts:
                NameTableItem_CountPerServer(first, 1, servers);
                NameTableItem_CountPerServer(first, 1, servers);
                break;
            case SubEntryKind::SlotBytes:
                NameTableItem_SlotBytes(first)[23] = 4096;
                break;
            case SubEntryKind::PathSteps:
                SubEntry_FindOrAdd(first, "0000000300000001");
                SubEntry_FindOrAdd(first, "00000001");
                SubEntries(first)[0]->users = 4;
                SubEntries(first)[0]->value = file ? 0.5 : 2048;
                break;
            case SubEntryKind::SearchDetails:
                if (file)
                    SetRecords<SearchDetail>(first, SubEntryKind::SearchDetails,
                                             {{{{0, 0}, 3, 2, nullptr}, "widgets"}, {{{0, 0}, 1, 1, nullptr}, ""}});
                else
                    SetRecords<SearchDetail>(first, SubEntryKind::SearchDetails,
                                             {{{{0, 0}, 1, 1, nullptr}, "engine one"}, {{{0, 0}, 3, 2, nullptr}, "widgets"}});
                break;
            case SubEntryKind::QueryValues:
                SetRecords<QueryValueEntry>(first, SubEntryKind::QueryValues, {{{{0, 0}, 7, 5, 4, nullptr}, "blue"}});
                break;
            default: break;
        }
    }
    ServerList_Free(servers);

    SummaryTable& visitors = t.visitors();
    SummaryTable_Init(nullptr, &visitors, false);
    uint32_t flags = 0;
    SummaryTable_Insert(&visitors, "10.0.0.1", "sid=1", kDay + 100, true, &flags);
    SummaryTable_Insert(&visitors, "10.0.0.2", nullptr, kDay + 5000, true, &flags);
    for (int32_t key = 0; key < 20; ++key) NameTableItem_AddUniqueKey(visitors.items[0], kKeysPathSteps, key * 3);
    NameTableItem_AddUniqueKey(visitors.items[1], kKeysQueryValues, (5 << 20) + 2);
    SummaryTable_DropIdleItems(nullptr, &visitors, kDay + 3000, 1800);  // the first is closed

    SummaryTable& carry = *t.carry;
    SummaryTable_Init(nullptr, &carry, false);
    SummaryTable_Insert(&carry, carryName, nullptr, kDay + 86000, true, &flags);
    SummaryTable_Insert(&carry, "10.0.0.8", nullptr, kDay + 1000, true, &flags);
    NameTableItem_AddUniqueKey(carry.items[0], kKeysDocuments, 12);
    SummaryTable_DropIdleItems(nullptr, &carry, kDay + 86300, 1800);  // 10.0.0.8 is closed
}

}  // namespace storedday
ZAN_NAMESPACE_END
