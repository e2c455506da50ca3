// The stored forms: the selector byte picks the reader (0 a period file of
// the results database with its stored tables, 1 a period's companion file,
// 2 the master file, 3 the reverse-DNS cache, NSLOOKUP.DTX and .DIN cut at
// "\n--8<--\n", 4 the title cache, 5 the log-time cache, 6 a commerce block,
// 7 a two-parameter block and 8 a commerce visitor state). A form that reads
// is written again and read back: the second writing gives the same bytes
// or the same answers as the first.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/DNSCache.h"
#include "commerce/AdCampaignProfile.h"
#include "commerce/ROIConfig.h"
#include "commerce/ROIStoredState.h"
#include "customanalysis/QualifyingHit.h"
#include "customanalysis/QueryPairStore.h"
#include "customanalysis/QueryTestProfiles.h"
#include "webanalysis/StoredTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/StringPool.h"
#include "fuzz/FuzzEngine.h"
#include "pagetitles/TitleCache.h"
#include "platform/net/ReverseLookup.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePeriod.h"
#include "resultsdb/MasterFile.h"
#include "webresults/PeriodFile.h"
#include "zanthor/ConfigCache.h"

namespace {

using namespace zan;
namespace fs = std::filesystem;

// A whole multiple of 86400 (10948 days), so kDay + 86399 is the last second of the same day and
// kDay + 86400 starts the next.
constexpr uint32_t kDay = 945907200;  // 1999-12-23

// Empties the folder on each call, so that no file of an earlier input is read by a later one.
// Call it once per input and name, since a second call would delete what was just written. The
// answer ends in a slash, ready for a file name.
std::string Folder(const char* name) {
    std::string folder = qvfuzz::FuzzEngine::Inputs() + name + "/";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

// The tables of a period, released at the end.
struct Tables {
    TemplateTables block;
    SummaryTable* carry = SummaryTable_NewArray(1);
    Tables() { TemplateTables_AllocTables(&block); }
    ~Tables() {
        // The rows go first: TemplateTables_FreeTables is still given carry, so the array may be
        // deleted only after it.
        TemplateTables_FreeTables(&block, carry, false);
        SummaryTable_DeleteArray(carry);
    }
    // The answer points into this object, so it must not be used after the Tables it came from is
    // gone.
    PeriodTables period() { return PeriodTables{&block, carry, {}, {}, {}, {}, {}}; }
};

// Reads the input as the period of kDay, writes it as the next day's, then reads and writes that
// once more. The two writings are compared with each other and not with the input, which may be
// laid out otherwise and still read.
void PeriodFile(std::string_view input) {
    const std::string folder = Folder("daily");
    const std::string path = folder + PeriodFileName(kDay);
    qvfuzz::WriteFile(path, input);
    FleetbasePeriodEntry entry = NewPeriodEntry(kDay);
    entry.LastAnalysed = kDay + 86399;

    Tables first;
    PeriodTables tables = first.period();
    // Up to the first writing a failure only means that the input is of no use, and the run ends
    // quietly. After it the file is the system's own, and a failure is an error.
    if (ReadFleetbasePeriodFile(entry, path, tables, 1) != kPeriodRead) return;
    const std::string again = folder + PeriodFileName(kDay + 86400);
    FleetbasePeriodEntry next = NewPeriodEntry(kDay + 86400);
    // The last second of the second day, kDay + 172799, to go with the entry's start at kDay +
    // 86400.
    next.LastAnalysed = kDay + 2 * 86400 - 1;
    if (WriteFleetbasePeriodFile(next, again, tables) != kPeriodWritten) return;
    // Kept in memory because the second writing goes over the same path.
    const std::string written = qvfuzz::ReadFile(again);

    // Fresh tables, so that what is written next can come only from the file and not from rows
    // left by the first read.
    Tables second;
    PeriodTables back = second.period();
    QV_FUZZ_CHECK(ReadFleetbasePeriodFile(next, again, back, 1) == kPeriodRead, "a written period does not read");
    QV_FUZZ_CHECK(WriteFleetbasePeriodFile(next, again, back) == kPeriodWritten, "a period read back cannot be written");
    QV_FUZZ_CHECK(qvfuzz::ReadFile(again) == written, "a period written, read and written again changed");
}

void CompanionFile(std::string_view input) {
    const std::string path = Folder("companion") + "companion.dat";
    qvfuzz::WriteFile(path, input);
    SummaryTable* first = SummaryTable_NewArray(1);
    SummaryTable* second = SummaryTable_NewArray(1);
    bool ok = ReadROICompanionFile(path, first);
    // Only the success of the two reads is compared, not the rows they put in the tables.
    QV_FUZZ_CHECK(ReadROICompanionFile(path, second) == ok, "two reads of a companion differ");
    // Freed whether or not the read succeeded, since a failed read may have added rows before it
    // stopped. The contents go before the arrays that hold the tables.
    SummaryTable_Free(first, kCarryOverVisitorTableNumber, false);
    SummaryTable_Free(second, kCarryOverVisitorTableNumber, false);
    SummaryTable_DeleteArray(first);
    SummaryTable_DeleteArray(second);
}

void MasterFile(std::string_view input) {
    const std::string path = Folder("master") + "master.dat";
    qvfuzz::WriteFile(path, input);
    MasterFileContents contents = ReadMasterFile(path);
    // Only a sound file makes the round trip. Any other goes straight to the repair below with the
    // input's own bytes; a sound one is repaired in its rewritten form.
    if (contents.state == MasterFileState::Sound) {
        std::vector<uint8_t> encoded = EncodeMasterFile(contents.entries);
        qvfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
        MasterFileContents back = ReadMasterFile(path);
        QV_FUZZ_CHECK(back.state == MasterFileState::Sound, "a written master file is not sound: " + back.problem);
        // Compares encodings and not entries, so any stored field that changed shows as a changed
        // byte.
        QV_FUZZ_CHECK(EncodeMasterFile(back.entries) == encoded, "a master file written again changed");
    }
    EnsureMasterFileRange(path, kDay, kDay + 3 * 86400);
    // Whatever state the file was in, extending its range must leave one that does not read as
    // damaged.
    QV_FUZZ_CHECK(ReadMasterFile(path).state != MasterFileState::Damaged, "a repaired master file is damaged");
}

// A clock that stands at one hour past kDay. Entries have an age limit, so with a running clock
// one could expire between the two openings in DnsCache and change an answer.
uint32_t StillClock() { return kDay + 3600; }

std::vector<std::string> DnsAnswers(DNSCache& cache) {
    std::vector<std::string> answers;
    for (const char* address : {"10.0.0.1", "192.168.1.1", "127.0.0.1", "1.2.3.4", "255.255.255.255", "0.0.0.0"}) {
        char text[256];
        // The buffer is used both ways: the address goes in and, if found, the name comes out. It
        // is therefore filled anew for each address.
        std::snprintf(text, sizeof text, "%s", address);
        uint32_t numeric = 0;
        int found = cache.Lookup(&numeric, text, sizeof text);
        // The text counts only when a name was found; otherwise just the result code is compared.
        answers.push_back(std::to_string(found) + ":" + (found == kDNSCacheFound ? text : ""));
    }
    return answers;
}

void DnsCache(std::string_view input) {
    const std::string folder = Folder("dns");
    std::vector<std::string_view> files = qvfuzz::SplitPieces(input, 2);
    qvfuzz::WriteFile(folder + "NSLOOKUP.DTX", files[0]);
    // An input without the separator leaves NSLOOKUP.DIN out, so the cache is also opened with the
    // .DTX file alone.
    if (files.size() > 1) qvfuzz::WriteFile(folder + "NSLOOKUP.DIN", files[1]);
    std::vector<std::string> first;
    {
        DNSCache cache;
        cache.now = &StillClock;
        // This scope ends the first cache before the second one opens the same files.
        if (!cache.Open(folder, 64, 86400)) return;
        first = DnsAnswers(cache);
        cache.Add(*qv::net::ParseDottedAddress("10.0.0.2"), "added.example");
        cache.Close();
    }
    DNSCache cache;
    cache.now = &StillClock;
    QV_FUZZ_CHECK(cache.Open(folder, 64, 86400), "a rewritten cache does not open");
    QV_FUZZ_CHECK(DnsAnswers(cache) == first, "a cache rewritten answers otherwise");
    char text[64] = "10.0.0.2";
    uint32_t numeric = 0;
    QV_FUZZ_CHECK(cache.Lookup(&numeric, text, sizeof text) == kDNSCacheFound && std::string(text) == "added.example",
                  "a name added is lost");
    cache.Close();
}

void TitleCacheFile(std::string_view input) {
    const std::string folder = Folder("titles");
    qvfuzz::WriteFile(folder + "title.wdb", input);
    TitleCache first;
    // The result of the load is not tested: whatever the cache holds afterwards must survive
    // saving. Both loads use the same size and age, so that a difference can only come from the
    // file.
    first.Load(folder + "title.wdb", 64, 86400);
    if (!first.Save(folder + "again.wdb")) return;
    TitleCache second;
    second.Load(folder + "again.wdb", 64, 86400);
    QV_FUZZ_CHECK(first.entries().size() == second.entries().size(), "a saved title cache has other entries");
    // Entries are compared by position, so their order must survive too. For a slot not in use
    // only that flag counts, not what is left in its other fields.
    for (size_t i = 0; i < first.entries().size(); ++i) {
        const TitleCache::Entry& a = first.entries()[i];
        const TitleCache::Entry& b = second.entries()[i];
        QV_FUZZ_CHECK(a.inUse == b.inUse, "an entry changed in use");
        if (!a.inUse) continue;
        QV_FUZZ_CHECK(a.url == b.url && a.title == b.title && a.expires == b.expires,
                      "a saved title cache entry changed: " + a.url);
    }
}

void LogTimeCache(std::string_view input) {
    const std::string path = Folder("cache") + "00000001.qvc";
    qvfuzz::WriteFile(path, input);
    auto answers = [&path](const char* file) {
        std::string out;
        for (const char* section : {"C:\\logs\\a.log", "defaults", "/x/a.zip|m.log0", ""}) {
            ConfigCache_SelectSection(file, section);
            for (const char* key : {"ModTime", "FirstRecordTime", "LastRecordTime", "FileSize", "Key"}) {
                // Reset for each key, so that a missing key cannot show the value of the one
                // before. The strings are fetched too, but they are not part of the answer.
                int value = 0;
                const char* text = nullptr;
                int got = ConfigCache_GetInt(file, key, &value, section);
                out += std::to_string(got) + ":" + std::to_string(value) + ",";
                ConfigCache_GetString(file, key, &text, section);
            }
        }
        (void)path;
        return out;
    };
    if (!ConfigCache_Open(path.c_str())) return;
    std::string first = answers(path.c_str());
    // Goes into a section that answers does not ask for, and only after the first answers were
    // taken, so it cannot disturb the comparison.
    ConfigCache_SetInt(path.c_str(), "Added", 1, "fuzz");
    int saved = ConfigCache_Save(path.c_str());
    ConfigCache_Close(path.c_str());
    // Tested after the close, so that a failed save does not leave the cache open.
    if (!saved) return;
    QV_FUZZ_CHECK(ConfigCache_Open(path.c_str()), "a saved cache does not open");
    const std::string again = answers(path.c_str());
    QV_FUZZ_CHECK(again == first, "a saved cache answers otherwise: " + first + " against " + again);
    int added = 0;
    QV_FUZZ_CHECK(ConfigCache_GetInt(path.c_str(), "Added", &added, "fuzz") && added == 1, "a key saved is lost");
    ConfigCache_Close(path.c_str());
}

// The blocks of the commerce and two-parameter analyses, read as a period
// file's reader gives them; what reads is written and read again.
void CommerceBlock(std::string_view input) {
    qvROIAnalysisSet set;
    set.BuildTables();
    ByteReader in(input.data(), input.size());
    qvROIStoredState stored;
    if (!ROIStoredState_Read(in, &stored)) return;
    QV_FUZZ_CHECK(in.position() <= input.size(), "a commerce block read past its end");
    ROIStoredState_Describe(stored);
    // The set was built without a configuration, so the block may name products it does not have.
    // The result is therefore not tested, but the set must still be able to save itself
    // afterwards.
    ROIStoredState_Apply(&set, stored);
    std::vector<uint8_t> written;
    ByteWriter out(written);
    QV_FUZZ_CHECK(ROIAnalysis_SaveState(&set, out) > 0, "a commerce set read back cannot be written");
    ByteReader again(written.data(), written.size());
    QV_FUZZ_CHECK(ROIStoredState_Read(again, &stored), "a written commerce block does not read");
}

void QueryPairBlock(std::string_view input) {
    qvQueryProfileList profiles{QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})};
    ByteReader in(input.data(), input.size());
    QueryPairTables tables;
    std::string text;
    // A reader of its own, since each reader keeps its position. The check below runs one way
    // only: a block that reads must also be describable, while one that is described need not read
    // with these profiles.
    ByteReader described(input.data(), input.size());
    const bool readable = QueryPairTables_Describe(described, &text);
    if (!QueryPairTables_Read(in, &profiles, &tables)) return;
    QV_FUZZ_CHECK(readable, "a readable two-parameter block cannot be described");
    std::vector<uint8_t> written;
    ByteWriter out(written);
    QV_FUZZ_CHECK(QueryPairTables_Save(&tables, &profiles, out) > 0, "two-parameter tables read cannot be written");
    ByteReader again(written.data(), written.size());
    QueryPairTables back;
    // Compares the number of tables, not their rows or counts.
    QV_FUZZ_CHECK(QueryPairTables_Read(again, &profiles, &back) && back.size() == tables.size(),
                  "written two-parameter tables read back otherwise");
}

void LoadVisitorState(std::string_view input) {
    ByteReader in(input.data(), input.size());
    std::unique_ptr<qvROIVisitorState> state(ROIVisitor_Load(in));
    if (!state) return;
    std::vector<uint8_t> written;
    ByteWriter out(written);
    ROIVisitor_Save(out, state.get());
    // Here the writing is compared with the input itself. Bytes after the state are allowed: if 28
    // of 40 bytes were read, 28 must be written and equal the first 28. The size is tested first,
    // which keeps std::equal inside the input.
    QV_FUZZ_CHECK(written.size() == in.position() &&
                      std::equal(written.begin(), written.end(), reinterpret_cast<const uint8_t*>(input.data())),
                  "a visitor state written again changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TheEngine();
    // Nine readers, 0 to 8; the seeds below use the same numbers. An early return in a reader
    // comes back here, so the closing and the fence check still run.
    qvfuzz::Selected in = qvfuzz::Select(data, size, 9);
    switch (in.which) {
        case 0: PeriodFile(in.rest); break;
        case 1: CompanionFile(in.rest); break;
        case 2: MasterFile(in.rest); break;
        case 3: DnsCache(in.rest); break;
        case 4: TitleCacheFile(in.rest); break;
        case 5: LogTimeCache(in.rest); break;
        case 6: CommerceBlock(in.rest); break;
        case 7: QueryPairBlock(in.rest); break;
        default: LoadVisitorState(in.rest); break;
    }
    // Caches are named by path and not held by a handle, so one left open would still be there for
    // the next input.
    ConfigCache_CloseAll();
    qvfuzz::CheckFence();
    return 0;
}

// A commerce set of two products (one URL level each) and one campaign,
// for the seeds.
std::unique_ptr<qvROIAnalysisSet> SeedCommerceSet() {
    qvROIConfig config;
    for (uint16_t n : {1, 2}) {
        qvROIProductProfile product;
        // The IDs made from 1 and 2, and 9 for the campaign, are built again in
        // LLVMFuzzerInitialize for the stored rows. Change them in both places.
        product.Header().SetID(qvProfileHeader::MakeID(0x5F000000, n, 0));
        product.Header().SetName(("P" + std::to_string(n)).c_str());
        qvROILevel level;
        level.Rank = 0;
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL(("/p" + std::to_string(n)).c_str());
        level.Append(std::move(rule));
        product.Levels.push_back(std::move(level));
        config.Products.push_back(std::move(product));
    }
    qvROIAdCampaignProfile campaign;
    campaign.Header().SetID(qvProfileHeader::MakeID(0x5F000000, 9, 0));
    campaign.Header().SetName("C9");
    campaign.SetEntryPage("/c9");
    config.AdCampaigns.push_back(std::move(campaign));
    auto set = std::make_unique<qvROIAnalysisSet>();
    // 24 times 3600 is 86400, the length of the span from kDay to kDay + 86399. The set is
    // configured before its tables are built.
    set->Configure(config, 24, 3600, kDay, kDay + 86399, nullptr);
    set->BuildTables();
    return set;
}

// A stored row of the seed set's two products with a few counts.
qvROIStoredRow SeedRow(uint32_t slot, uint32_t n) {
    qvROIStoredRow row;
    // One cell list for each of the two products. SeedRow(3, 4) counts 4 in slot 3 at the first
    // product's first level, 5 in slot 4 at the second's last level and 2 in slot 3 as not
    // qualified. As slot + 1 is used too, slot cannot be the last one.
    row.Cells.resize(2);
    row.Cells[0][0].Set(slot, n);
    row.Cells[1][kROILevels - 1].Set(slot + 1, n + 1);
    row.NonQualified.Set(slot, 2);
    return row;
}

// The forms as the system writes them, for the seed corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    qvfuzz::TheEngine();
    {
        const std::string folder = Folder("seed-period");
        const std::string path = folder + PeriodFileName(kDay);
        FleetbasePeriodEntry entry = NewPeriodEntry(kDay);
        entry.LastAnalysed = kDay + 86399;
        Tables tables;
        PeriodTables period = tables.period();
        // A seed that cannot be written is left out and the others still follow; the blocks below
        // do the same.
        if (WriteFleetbasePeriodFile(entry, path, period) == kPeriodWritten)
            qvfuzz::WriteSeed("empty-period", 0, qvfuzz::ReadFile(path));
    }
    {
        std::vector<FleetbasePeriodEntry> entries = {NewPeriodEntry(kDay), NewPeriodEntry(kDay + 86400),
                                                     NewPeriodEntry(kDay + 2 * 86400)};
        std::vector<uint8_t> bytes = EncodeMasterFile(entries);
        qvfuzz::WriteSeed("master", 2, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    {
        const std::string folder = Folder("seed-dns");
        DNSCache cache;
        cache.now = &StillClock;
        if (cache.Open(folder, 64, 86400)) {
            cache.Add(*qv::net::ParseDottedAddress("10.0.0.1"), "one.example");
            cache.Add(*qv::net::ParseDottedAddress("192.168.1.1"), "router.lan");
            cache.Add(*qv::net::ParseDottedAddress("1.2.3.4"), "1.2.3.4");
            // Closed before the two files are read back. They are joined with the separator at
            // which DnsCache cuts them.
            cache.Close();
            qvfuzz::WriteSeed("dns", 3,
                              qvfuzz::ReadFile(folder + "NSLOOKUP.DTX") + "\n--8<--\n" +
                                  qvfuzz::ReadFile(folder + "NSLOOKUP.DIN"));
        }
    }
    {
        const std::string folder = Folder("seed-titles");
        TitleCache cache;
        // The folder was just emptied, so there is no such file and the cache starts without
        // entries. One page is then stored with a title and one without.
        cache.Load(folder + "none.wdb", 16, 86400);
        cache.Store("/index.html", std::string("Home"), kDay);
        cache.Store("/none.html", std::nullopt, kDay);
        if (cache.Save(folder + "title.wdb")) qvfuzz::WriteSeed("titles", 4, qvfuzz::ReadFile(folder + "title.wdb"));
    }
    {
        const std::string path = Folder("seed-cache") + "00000001.qvc";
        if (ConfigCache_Open(path.c_str())) {
            // The section and keys are among those LogTimeCache asks for, so this seed gives real
            // answers there. FileSize is set as a string, although it is read as a number.
            ConfigCache_AddSection(path.c_str(), "C:\\logs\\a.log");
            ConfigCache_SetInt(path.c_str(), "ModTime", kDay, "C:\\logs\\a.log");
            ConfigCache_SetInt(path.c_str(), "FirstRecordTime", kDay + 10, "C:\\logs\\a.log");
            ConfigCache_SetInt(path.c_str(), "LastRecordTime", kDay + 500, "C:\\logs\\a.log");
            ConfigCache_SetString(path.c_str(), "FileSize", "292", "C:\\logs\\a.log");
            if (ConfigCache_Save(path.c_str())) qvfuzz::WriteSeed("log-times", 5, qvfuzz::ReadFile(path));
            ConfigCache_Close(path.c_str());
        }
    }
    {
        std::unique_ptr<qvROIAnalysisSet> set = SeedCommerceSet();
        qvROIStoredState stored;
        // The products are in the order of the cells in SeedRow, and each campaign or referrer row
        // has its ID or key at the same position in the list beside it.
        stored.ProductIDs = {qvProfileHeader::MakeID(0x5F000000, 1, 0), qvProfileHeader::MakeID(0x5F000000, 2, 0)};
        stored.CampaignRows.push_back(SeedRow(3, 4));
        stored.CampaignIDs = {qvProfileHeader::MakeID(0x5F000000, 9, 0)};
        stored.NoCampaignRow = SeedRow(0, 1);
        stored.ReferrerRows.push_back(SeedRow(5, 1));
        stored.ReferrerKeys = {4};
        std::vector<uint8_t> block;
        ByteWriter out(block);
        if (ROIStoredState_Apply(set.get(), stored) && ROIAnalysis_SaveState(set.get(), out) > 0)
            qvfuzz::WriteSeed("commerce", 6, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    }
    {
        // The same profile as in QueryPairBlock, which has to recognise this block when it reads
        // it.
        qvQueryProfileList profiles{QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})};
        QueryPairTables tables;
        QueryPairRow& red = tables[0].rows[StringPool_Intern("red")];
        QueryCountCell& cell = red.cells[StringPool_Intern("L")];
        cell.counters[0] = 3;
        cell.counters[1] = 1;
        cell.visitId = 5;
        // The cell's counters[1] is repeated in the totals of its row and table, so the three
        // agree. Its counters[0] stays in the cell alone.
        red.total.counters[1] = 1;
        tables[0].total.counters[1] = 1;
        std::vector<uint8_t> block;
        ByteWriter out(block);
        if (QueryPairTables_Save(&tables, &profiles, out) > 0)
            qvfuzz::WriteSeed("query-pairs", 7,
                              std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    }
    {
        qvROIVisitorState state;
        // The bits include the highest of 32 and the referrer index is negative, so the seed shows
        // whether sign and full width survive.
        state.LevelBits = {qvROIBitTriple{1, 2, 3}, qvROIBitTriple{4, 0, 0x80000000u}};
        state.AdCampaignIndex = 1;
        state.IntervalSlot = 5;
        state.ReferrerIndex = -1;
        std::vector<uint8_t> bytes;
        ByteWriter out(bytes);
        if (ROIVisitor_Save(out, &state) > 0)
            qvfuzz::WriteSeed("visitor", 8, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Last, because the seeds above are read from files in the scratch folders.
    qvfuzz::ClearScratch();
    return 0;
}
