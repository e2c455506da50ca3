/*
 * Exercises saving ROI analysis tables and visitor states as byte blocks and loading them back.
 * The usual path builds a set, adds visitors by position, saves it, loads the block into a second
 * set whose products or campaigns may differ, and compares the counts as short texts. Products and
 * campaigns are matched by ID; the remap vectors turn stored positions into current ones, with -1
 * for one that is gone. Adopting a visitor relies on the campaign remap left by an earlier load. A
 * refused block must give 0 and leave the target's counts as they were.
 */
#include "commerce/ROIStoredState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace roi_stored_state_test {

constexpr int64_t kStart = 1000000000;
// The end is inclusive: 86399 seconds after the start makes a range of 86400 seconds, which is
// also 24 times 3600, the two numbers that Set passes to Configure.
constexpr int64_t kEnd = kStart + 86399;

// Products and campaigns share one number space, so equal numbers would give equal IDs. The tests
// keep them apart, with products 1 to 4 and campaigns from 9 up.
uint64_t Id(uint16_t n) { return qvProfileHeader::MakeID(0x5F000000, n, 0); }

qvROIProductProfile Product(uint16_t id) {
    qvROIProductProfile product;
    product.Header().SetID(Id(id));
    product.Header().SetName(("P" + std::to_string(id)).c_str());
    // Ranks run from 0 to kROILevels - 1 and each level gets a URL of its own, so product 1 at
    // rank 2 has /p1/2.
    for (int32_t rank = 0; rank < kROILevels; ++rank) {
        qvROILevel level;
        level.Rank = rank;
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL(("/p" + std::to_string(id) + "/" + std::to_string(rank)).c_str());
        level.Append(std::move(rule));
        product.Levels.push_back(std::move(level));
    }
    return product;
}

qvROIAdCampaignProfile Campaign(uint16_t id) {
    qvROIAdCampaignProfile campaign;
    campaign.Header().SetID(Id(id));
    campaign.Header().SetName(("C" + std::to_string(id)).c_str());
    campaign.SetEntryPage(("/c" + std::to_string(id)).c_str());
    return campaign;
}

// "cell@level:visits ..." of a row's product cells (by the product's
// ProfileID number), then "nq:N".
std::string CountsOf(const qvROIResultsRow& row) {
    std::string text;
    // Levels without visits are skipped, so a cell that exists but is empty leaves no trace in the
    // text; its presence has to be checked through ProductCells.size().
    for (const qvROIProductCell& cell : row.ProductCells)
        for (int k = 0; k < kROILevels; ++k)
            if (uint32_t n = cell.LevelVisits(k))
                text += std::string(cell.Product ? cell.Product->Header().GetName() : "?") + "@" + std::to_string(k) +
                        ":" + std::to_string(n) + " ";
    return text + "nq:" + std::to_string(row.NonQualifiedVisits());
}

class ROIStoredStateTest : public ::testing::Test {
protected:
    // scope_ is built from engine_, so engine_ must stay declared before it: members are
    // constructed in declaration order and destroyed in reverse. tzset makes the C library take up
    // the changed TZ value.
    ROIStoredStateTest() : scope_(engine_) {
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // A set configured with the products and campaigns (by number), its
    // tables built.
    static std::unique_ptr<qvROIAnalysisSet> Set(const std::vector<uint16_t>& products,
                                                 const std::vector<uint16_t>& campaigns = {}) {
        qvROIConfig config;
        for (uint16_t p : products) config.Products.push_back(Product(p));
        for (uint16_t c : campaigns) config.AdCampaigns.push_back(Campaign(c));
        auto set = std::make_unique<qvROIAnalysisSet>();
        set->Configure(config, 24, 3600, kStart, kEnd, nullptr);
        // The tests add visitors and read rows right after this call. The positions they pass to
        // AddVisitor follow the order of the products and campaigns given here.
        set->BuildTables();
        return set;
    }

    static std::vector<uint8_t> Saved(qvROIAnalysisSet* set) {
        std::vector<uint8_t> block;
        ByteWriter out(block);
        const size_t written = ROIAnalysis_SaveState(set, out);
        EXPECT_EQ(written, block.size());
        return block;
    }

    static size_t Load(qvROIAnalysisSet* set, const std::vector<uint8_t>& block) {
        ByteReader in(block.data(), block.size());
        return ROIAnalysis_LoadState(set, in);
    }

private:
    Engine engine_;
    ScopedEngine scope_;
};

TEST_F(ROIStoredStateTest, StoredProductsAreBoundToTheCurrentOnesInCurrentOrder) {
    auto stored = Set({1, 2, 3});
    stored->AdCampaignResults().AddVisitor(2, 0, 1, -1);  // P1 at level 1
    stored->AdCampaignResults().AddVisitor(2, 1, 2, -1);  // P2 at level 2
    stored->AdCampaignResults().AddVisitor(2, 2, 0, -1);  // P3, no longer configured
    stored->ReferrerResults().AddVisitor(2, 0, 1, 7);
    stored->ReferrerResults().AddVisitor(3, -1, 0, 7);
    std::vector<uint8_t> block = Saved(stored.get());

    auto current = Set({2, 1});
    ASSERT_EQ(Load(current.get(), block), block.size());
    // Indexed by stored position and valued by current position: stored P1, P2, P3 against current
    // P2, P1 gives 1, 0, -1.
    EXPECT_EQ(current->ProductRemap, (std::vector<int>{1, 0, -1}));
    const qvROIResultsRow& none = current->AdCampaignResults().NoCampaignRow;
    ASSERT_EQ(none.ProductCells.size(), 2u);
    EXPECT_EQ(none.ProductCells[0].Product->Header().GetID(), Id(2));  // current product order
    // P3's visit is dropped: it turns up neither under another product nor among the non-qualified
    // visits.
    EXPECT_EQ(CountsOf(none), "P2@2:1 P1@1:1 nq:0");
    ASSERT_EQ(current->ReferrerResults().Rows.size(), 1u);
    EXPECT_EQ(current->ReferrerResults().Rows[0].Referrer, 7);
    EXPECT_EQ(CountsOf(current->ReferrerResults().Rows[0]), "P1@1:1 nq:1");
    EXPECT_TRUE(current->TablesBuilt());

    // A product that the stored period did not have gets an empty cell.
    auto grown = Set({1, 4, 2});
    ASSERT_EQ(Load(grown.get(), block), block.size());
    EXPECT_EQ(grown->ProductRemap, (std::vector<int>{0, 2, -1}));
    EXPECT_EQ(CountsOf(grown->AdCampaignResults().NoCampaignRow), "P1@1:1 P2@2:1 nq:0");
    EXPECT_EQ(grown->AdCampaignResults().NoCampaignRow.ProductCells.size(), 3u);
}

TEST_F(ROIStoredStateTest, ADeletedCampaignsCountsAndVisitorsFallToNoCampaign) {
    auto stored = Set({1}, {10, 20, 30});
    stored->AdCampaignResults().AddVisitor(0, 0, 0, 0);  // C10
    stored->AdCampaignResults().AddVisitor(0, 0, 1, 1);  // C20, to be deleted
    stored->AdCampaignResults().AddVisitor(0, -1, 0, 2);  // C30
    std::vector<uint8_t> block = Saved(stored.get());

    auto current = Set({1}, {30, 10});
    ASSERT_EQ(Load(current.get(), block), block.size());
    const qvROIAdCampaignResults& table = current->AdCampaignResults();
    EXPECT_EQ(table.CampaignRemap, (std::vector<int>{1, -1, 0}));
    // One row per current campaign, in campaign order.
    ASSERT_EQ(table.Rows.size(), 2u);
    EXPECT_EQ(table.Rows[0].Campaign->Header().GetID(), Id(30));
    EXPECT_EQ(CountsOf(table.Rows[0]), "nq:1");
    EXPECT_EQ(CountsOf(table.Rows[1]), "P1@0:1 nq:0");
    // The visit stored under C20 is counted here, with its product and level kept.
    EXPECT_EQ(CountsOf(table.NoCampaignRow), "P1@1:1 nq:0");

    struct Case {
        int32_t stored, adopted;
    };
    // Index 1 pointed at C20 and becomes -1. The negative indices stay as they are, and so does 7,
    // which lies past the three remap entries.
    for (const Case& c : std::vector<Case>{{0, 1}, {1, -1}, {2, 0}, {-1, -1}, {-2, -2}, {7, 7}}) {
        SCOPED_TRACE(c.stored);
        qvROIVisitorState state;
        state.LevelBits.assign(1, qvROIBitTriple{1, 0, 0});
        state.AdCampaignIndex = c.stored;
        ASSERT_EQ(ROIAnalysis_AdoptVisitor(current.get(), &state), 1);
        EXPECT_EQ(state.AdCampaignIndex, c.adopted);
    }
    qvROIVisitorState wrongSize;
    wrongSize.LevelBits.assign(2, qvROIBitTriple{});
    EXPECT_EQ(ROIAnalysis_AdoptVisitor(current.get(), &wrongSize), 0);
    EXPECT_EQ(wrongSize.LevelBits.size(), 2u);
}

TEST_F(ROIStoredStateTest, APeriodWithoutProductsWritesEmptyTables) {
    auto set = Set({});
    const std::vector<uint8_t> counter = {1, 0, 0, 0, 0, 0, 0, 0};  // an empty bit-mask counter
    std::vector<uint8_t> expected = {'R', 'O', 'I', 'v', 2, 0, 0, 0, 0, 0, 0, 0};
    // An empty row is a cell count followed by one counter, 12 bytes. Two tables of 4 + 2 * 12
    // bytes after the first 12 bring the block to 68 bytes.
    auto row = [&] {
        expected.insert(expected.end(), {0, 0, 0, 0});
        expected.insert(expected.end(), counter.begin(), counter.end());
    };
    for (int table = 0; table < 2; ++table) {
        expected.insert(expected.end(), {0, 0, 0, 0});  // no rows
        row();                                          // total row
        row();                                          // no-campaign / template row
    }
    EXPECT_EQ(Saved(set.get()), expected);
}

TEST_F(ROIStoredStateTest, VersionsAreReadUpToTwo) {
    auto stored = Set({1});
    stored->AdCampaignResults().AddVisitor(1, 0, 2, -1);
    std::vector<uint8_t> block = Saved(stored.get());

    // Without those 8 bytes the block starts at the product count and must still load, as the
    // first version.
    std::vector<uint8_t> first(block.begin() + 8, block.end());  // no magic, no version
    auto one = Set({1});
    ASSERT_EQ(Load(one.get(), first), first.size());
    EXPECT_EQ(CountsOf(one->AdCampaignResults().NoCampaignRow), "P1@2:1 nq:0");

    std::vector<uint8_t> third = block;
    third[4] = 3;
    auto refused = Set({1});
    refused->AdCampaignResults().AddVisitor(5, 0, 0, -1);
    EXPECT_EQ(Load(refused.get(), third), 0u);
    EXPECT_EQ(CountsOf(refused->AdCampaignResults().NoCampaignRow), "P1@0:1 nq:0");
}

TEST_F(ROIStoredStateTest, ADamagedBlockIsRefusedAndTheSetStaysAsItWas) {
    auto stored = Set({1, 2}, {10});
    stored->AdCampaignResults().AddVisitor(0, 1, 1, 0);
    stored->ReferrerResults().AddVisitor(0, 1, 1, 3);
    std::vector<uint8_t> good = Saved(stored.get());

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // Cuts begin at 8, so the magic and version stay whole and the loss falls in the body.
    for (size_t cut = 8; cut < good.size(); ++cut)
        cases.emplace_back("cut to " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut));
    std::vector<uint8_t> products = good;
    // The count sits right after the 8 header bytes. At 8 bytes an ID it asks for 2^33 bytes,
    // which is 0 in 32-bit arithmetic, so the size has to be compared in a wider type.
    EncodeFixed32(products.data() + 8, 0x40000000);
    cases.emplace_back("product count beyond the block", products);
    std::vector<uint8_t> cells = good;
    EncodeFixed32(cells.data() + 8 + 4 + 16 + 4, 1);  // first campaign row: one cell for two products
    cases.emplace_back("row of another cell count", cells);
    std::vector<uint8_t> capacity = good;
    // Offset 36, just past the row's cell count, is where its first counter begins.
    EncodeFixed32(capacity.data() + 8 + 4 + 16 + 4 + 4, 7);  // not a counter width
    cases.emplace_back("counter of an unknown width", capacity);

    for (const auto& [name, block] : cases) {
        SCOPED_TRACE(name);
        auto set = Set({1, 2}, {10});
        set->AdCampaignResults().AddVisitor(9, 0, 0, -1);
        EXPECT_EQ(Load(set.get(), block), 0u);
        // The block holds P2 at level 1, so a partly applied load would change this text.
        EXPECT_EQ(CountsOf(set->AdCampaignResults().NoCampaignRow), "P1@0:1 nq:0");
        EXPECT_TRUE(set->ReferrerResults().Rows.empty());
    }
}

TEST_F(ROIStoredStateTest, AVisitorStateOfTwoProductsIsFortyBytes) {
    qvROIVisitorState state;
    state.LevelBits = {qvROIBitTriple{1, 2, 3}, qvROIBitTriple{4, 0, 0x80000000u}};
    state.AdCampaignIndex = 1;
    state.IntervalSlot = 5;
    state.ReferrerIndex = -1;
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    // 4 bytes for the entry count, 2 * 12 for the bit triples and 3 * 4 for the indices make 40.
    // The campaign index thus lies at 28 and the referrer index at 36.
    ASSERT_EQ(ROIVisitor_Save(out, &state), 40u);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(DecodeFixed32(bytes.data()), 2u);
    EXPECT_EQ(DecodeFixed32(bytes.data() + 28), 1u);
    EXPECT_EQ(DecodeFixed32(bytes.data() + 36), 0xFFFFFFFFu);

    ByteReader in(bytes.data(), bytes.size());
    // The caller owns the loaded state, so it goes straight into a unique_ptr.
    std::unique_ptr<qvROIVisitorState> loaded(ROIVisitor_Load(in));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(in.position(), 40u);
    std::vector<uint8_t> again;
    ByteWriter second(again);
    ROIVisitor_Save(second, loaded.get());
    EXPECT_EQ(again, bytes);

    // Starts at 0, so empty input is covered too. A prefix must give no state at all rather than a
    // partly filled one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        ByteReader part(shorter.data(), shorter.size());
        EXPECT_EQ(ROIVisitor_Load(part), nullptr);
    }
    std::vector<uint8_t> huge = bytes;
    // At 12 bytes an entry this count would need about 51 billion bytes, so it has to be refused
    // against the 40 present.
    EncodeFixed32(huge.data(), 0xFFFFFFFFu);
    ByteReader hugeIn(huge.data(), huge.size());
    EXPECT_EQ(ROIVisitor_Load(hugeIn), nullptr);
}

// The dump of a stored block names its products and campaigns by their
// identifiers as the settings write them.
TEST(ROIStoredStateDescribe, NamesProductsAndCampaignsByTheirIdentifiers) {
    qvROIStoredState stored;
    stored.Version = 2;
    stored.ProductIDs = {Id(1), Id(2)};
    stored.CampaignRows.resize(1);
    stored.CampaignRows[0].Cells.resize(2);
    stored.CampaignIDs = {Id(9)};
    stored.NoCampaignRow.Cells.resize(2);
    auto text = [](uint64_t id) {
        qvProfileHeader header;
        header.SetID(id);
        return std::string(header.IDText());
    };
    ASSERT_FALSE(text(Id(1)).empty());
    const std::string dump = ROIStoredState_Describe(stored);
    EXPECT_NE(dump.find("2 products " + text(Id(1)) + " " + text(Id(2)) + "\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    campaign " + text(Id(9)) + ": " + text(Id(1)) + " 0/0/0, "), std::string::npos) << dump;
}

}  // namespace roi_stored_state_test
}  // namespace
ZAN_NAMESPACE_END
