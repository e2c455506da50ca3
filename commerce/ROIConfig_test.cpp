/*
 * Tests loading, saving, copying and narrowing of the commerce settings against a sample file.
 * SetUp copies the sample into a temporary folder, so a test can save over it or replace it
 * without touching the fixture. Loading also sets the current currency, so some tests first choose
 * another one to prove that the file made the change. Ids are compared as ordered lists, because
 * file order and id order are both part of the behaviour under test.
 */
#include "commerce/ROIConfig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/qvConfig.h"
#include "profile/FilterString.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace roi_config_test {

// The sample shop's settings (tests/fixtures/commerce/Vendalux.ini): three
// campaigns (one without a name), three products (one of version 0; the
// others list their larger id first) and two categories.
constexpr uint64_t kSpring = 0x5F00000000010001;
constexpr uint64_t kPartner = 0x5F00000000020001;
// Shoes stand before socks in the file but have the larger id, so a result shows which order it is
// in: shoes, socks is file order and socks, shoes is id order.
constexpr uint64_t kShoes = 0x5F10000000090000;
constexpr uint64_t kSocks = 0x5F10000000010000;
// No product with this id is held after reading, yet the id stays a member of the sale category,
// which gives the narrowing test a category whose member is gone.
constexpr uint64_t kHats = 0x5F10000000050000;
constexpr uint64_t kClothing = 0x5F20000000010000;
constexpr uint64_t kSale = 0x5F20000000020000;

// Goes through qvProfileHeader so that the ids placed in files and include lists have the text
// form the profiles themselves use.
std::string IDText(uint64_t id) {
    qvProfileHeader header;
    header.SetID(id);
    char text[qvProfileHeader::kIDTextSize];
    header.IDToText(text);
    return text;
}

// Keeps the list's order and any repeats, so one comparison checks both sequence and contents.
template <class Profile>
std::vector<uint64_t> IDsOf(const std::vector<Profile>& list) {
    std::vector<uint64_t> ids;
    for (const Profile& p : list) ids.push_back(p.Header().GetID());
    return ids;
}

class ROIConfigTest : public ::testing::Test {
protected:
    ROIConfigTest() : scope_(engine_) {}
    void SetUp() override {
        // The sample's dates are checked as seconds since 1970, so the time zone has to be fixed;
        // tzset makes the C library take up the new TZ.
        setenv("TZ", "UTC", 1);
        tzset();
        std::filesystem::copy_file(qvtest::FixturePath("commerce/Vendalux.ini"), file());
    }
    std::string file() const { return dir / "Default.ini"; }
    std::string Text() const { return qvtest::ReadFile(file()); }
    qvROIConfig Loaded() {
        qvROIConfig config;
        // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(1, config.Load(file().c_str()));
        return config;
    }
    // Loads a file made of text.
    int LoadText(const std::string& text, qvROIConfig* config) {
        // Replaces the sample that SetUp copied. The object is not reset here, so a test can load
        // several texts into one object and see what carries over.
        qvtest::WriteFile(file(), text);
        return config->Load(file().c_str());
    }

    qvtest::TempDir dir;

private:
    // Must stay declared before scope_, which is built from it and has to be destroyed first.
    Engine engine_;
    ScopedEngine scope_;
};

TEST_F(ROIConfigTest, TheSampleFileReadsWithItsSkippedProfilesLeftOut) {
    qvROIConfig config = Loaded();
    EXPECT_EQ(0.5, config.NonQualifiedUserValue.Amount());
    EXPECT_STREQ("US Dollar", Currency_CurrentRow().Name);

    ASSERT_EQ((std::vector<uint64_t>{kSpring, kPartner}), IDsOf(config.AdCampaigns));
    const qvROIAdCampaignProfile& spring = config.AdCampaigns[0];
    EXPECT_STREQ("Spring mail", spring.Header().GetName());
    EXPECT_EQ(1500, spring.Cost.Amount());
    EXPECT_STREQ("/promo/index.html", spring.EntryPage());
    EXPECT_STREQ("/img/spring.gif", spring.ImagePath());
    EXPECT_EQ(951868800, spring.StartTime.Value());  // 03/01/2000 00:00:00 UTC
    // The end date covers its whole day: 31 days after the start, less one second, is 951868800 +
    // 2678400 - 1 = 954547199.
    EXPECT_EQ(954547199, spring.EndTime.Value());    // 03/31/2000 23:59:59 UTC
    const qvROIAdCampaignProfile& partner = config.AdCampaigns[1];
    EXPECT_EQ(qvROIAdCampaignProfile::kByReferrer, partner.IDMethod);
    EXPECT_EQ(-250, partner.Cost.Amount()) << "a negative amount keeps its sign";
    // 86399 is 24 * 3600 - 1, so the campaign ends with the last second of the day it starts.
    EXPECT_EQ(partner.StartTime.Value() + 86399, partner.EndTime.Value()) << "no end: one day";

    ASSERT_EQ((std::vector<uint64_t>{kShoes, kSocks}), IDsOf(config.Products));
    const qvROIProductProfile& shoes = config.Products[0];
    ASSERT_EQ(2u, shoes.Levels.size()) << "a level without a rank is skipped";
    EXPECT_EQ(0, shoes.Levels[0].Rank);
    EXPECT_EQ(1, shoes.Levels[0].Value.Amount());
    EXPECT_EQ(0, shoes.Levels[0].RequireAll);
    // A rank is kept as read and is not the level's index: here rank 2 stands at index 1.
    EXPECT_EQ(2, shoes.Levels[1].Rank);
    EXPECT_EQ(25, shoes.Levels[1].Value.Amount());
    EXPECT_EQ(1, shoes.Levels[1].RequireAll) << "a level without RequireAll requires all";
    EXPECT_EQ(2u, shoes.Levels[1].size());
    const qvROIProductProfile& socks = config.Products[1];
    ASSERT_EQ(1u, socks.Levels.size()) << "a level with a rule of unknown type is skipped";
    EXPECT_EQ(1, socks.Levels[0].Rank);
    EXPECT_EQ(1, socks.Levels[0].RequireAll) << "a word other than true or false requires all";

    ASSERT_EQ((std::vector<uint64_t>{kClothing, kSale}), IDsOf(config.Categories));
    EXPECT_EQ((std::set<uint64_t>{kSocks, kShoes}), config.Categories[0].Members);
    EXPECT_EQ((std::set<uint64_t>{kHats}), config.Categories[1].Members);
}

TEST_F(ROIConfigTest, AFileWithOnlyTheValueIsAnEmptyConfiguration) {
    qvROIConfig config;
    // The amount is found behind the letters in front of it, and these need not fit the currency
    // named on the next line. The count keys are absent and default to 0, so no profile section is
    // read.
    ASSERT_EQ(1, LoadText("[Default]\r\nNonQualifiedUserValue=DM12.50\r\nCurrencySymbol=Euro\r\n", &config));
    EXPECT_EQ(12.5, config.NonQualifiedUserValue.Amount());
    EXPECT_TRUE(config.AdCampaigns.empty());
    EXPECT_TRUE(config.Products.empty());
    EXPECT_TRUE(config.Categories.empty());
    EXPECT_STREQ("Euro", Currency_CurrentRow().Name);
}

TEST_F(ROIConfigTest, AValueWithoutADigitOrAMissingFileDoesNotLoad) {
    qvROIConfig config;
    // Starts from a currency other than the one in the text, so the yen check below passes only if
    // the failed reading selected it.
    ASSERT_EQ(1, Currency_Select("Euro"));
    EXPECT_EQ(0, LoadText("[Default]\r\nNonQualifiedUserValue=none\r\nCurrencySymbol=Japanese Yen\r\n"
                          "AdCampaignProfileCount=1\r\n[AdCampaignProfile0]\r\nProfileName=A\r\nProfileVersion=1\r\n",
                          &config));
    EXPECT_TRUE(config.AdCampaigns.empty()) << "the reading stops at the value";
    EXPECT_STREQ("Japanese Yen", Currency_CurrentRow().Name) << "the currency is chosen all the same";
    EXPECT_EQ(0, LoadText("[Default]\r\nCurrencySymbol=Euro\r\n", &config)) << "a missing value has no digit";

    EXPECT_EQ(0, config.Load((dir / "missing.ini").c_str()));
    EXPECT_EQ(0, config.Load(nullptr));
}

TEST_F(ROIConfigTest, AnUnknownCurrencyKeepsTheCurrentOne) {
    qvROIConfig config;
    ASSERT_EQ(1, Currency_Select("British Pound"));
    // Names must match to the space: with one space between Hong and Kong the name is unknown and
    // the pound stays, while the two spaces in the next text select the HK$ row.
    ASSERT_EQ(1, LoadText("[Default]\r\nNonQualifiedUserValue=1\r\nCurrencySymbol=Hong Kong Dollar\r\n", &config));
    EXPECT_STREQ("British Pound", Currency_CurrentRow().Name);
    ASSERT_EQ(1, LoadText("[Default]\r\nNonQualifiedUserValue=1\r\nCurrencySymbol=Hong  Kong Dollar\r\n", &config));
    EXPECT_STREQ("HK$", Currency_CurrentRow().Symbol);
    // The Hong Kong dollar is current at this point, so ending at US Dollar shows that the default
    // was applied and not that nothing happened.
    ASSERT_EQ(1, LoadText("[Default]\r\nNonQualifiedUserValue=1\r\n", &config));
    EXPECT_STREQ("US Dollar", Currency_CurrentRow().Name) << "without the key the dollar is chosen";
}

TEST_F(ROIConfigTest, CountsReachNoFurtherThanTheFileAndReadingTwiceListsEachProfileOnce) {
    qvROIConfig config;
    // The only campaign is in section 4, so k = 0 to 3 find nothing and the reading still goes on
    // to it, while the count of -3 reads no product. The category has the same kind of gap:
    // MemberProfile0 is missing and MemberProfile1 is still found.
    ASSERT_EQ(1, LoadText("[Default]\r\nNonQualifiedUserValue=1\r\nAdCampaignProfileCount=2000000000\r\n"
                          "CategoryProfileCount=2000000000\r\nProductProfileCount=-3\r\n"
                          "[AdCampaignProfile4]\r\nProfileName=Far\r\nProfileVersion=1\r\n"
                          "[CategoryProfile0]\r\nProfileName=All\r\nProfileVersion=1\r\n"
                          "MemberProfileCount=2000000000\r\nMemberProfile1=" +
                              IDText(kShoes) + "\r\n",
                          &config));
    ASSERT_EQ(1u, config.AdCampaigns.size());
    EXPECT_STREQ("Far", config.AdCampaigns[0].Header().GetName());
    ASSERT_EQ(1u, config.Categories.size());
    EXPECT_EQ((std::set<uint64_t>{kShoes}), config.Categories[0].Members)
        << "a missing member key names no product";
    EXPECT_EQ(0, config.ReadINI(nullptr));
    qvConfig file;
    ASSERT_EQ(1, file.Load(this->file().c_str()));
    // config still holds the category from the first load, so a reading that did not empty the
    // vector first would leave two.
    ASSERT_EQ(1, config.ReadINI(&file));
    EXPECT_EQ(1u, config.Categories.size());
}

TEST_F(ROIConfigTest, SavingAndLoadingGivesTheSameSettingsAndKeepsTheComments) {
    qvROIConfig config = Loaded();
    // Saving records whichever currency is current, not the one the file was loaded with, and
    // converts nothing: the cost of 1500 loaded under US Dollar is written as 1500.00 behind the
    // euro's prefix.
    ASSERT_EQ(1, Currency_Select("Euro"));
    // The two amounts cover a minus sign and a long number. Both are written with two decimals and
    // without grouping, so 1234567.5 becomes 1234567.50.
    config.NonQualifiedUserValue = qvMoney(-0.75);
    config.Products[0].Levels[0].Value = qvMoney(1234567.5);
    ASSERT_EQ(1, config.Save(file().c_str()));

    const std::string text = Text();
    EXPECT_NE(std::string::npos, text.find("; Commerce settings of the sample shop\r\n"));
    EXPECT_NE(std::string::npos, text.find("; members are listed before the category's own keys\r\n"));
    EXPECT_NE(std::string::npos, text.find("NonQualifiedUserValue = \x80-0.75\r\nCurrencySymbol = Euro\r\n"));
    // The literal is split because a hex escape takes in every hex digit that follows, so \x80
    // joined to 1500 would be read as one oversized character. The value above needs no split, as
    // its next character is a minus sign.
    EXPECT_NE(std::string::npos, text.find("Cost = \x80" "1500.00\r\n"));
    EXPECT_NE(std::string::npos, text.find("Level0Value = \x80" "1234567.50\r\n"));
    EXPECT_NE(std::string::npos, text.find("Level0RequireAll = False\r\n"));
    // Only the day is written. Reading turns the end day back into its last second, which is why
    // the times compared further down come out equal.
    EXPECT_NE(std::string::npos, text.find("StartTime = 03/01/2000\r\nEndTime = 03/31/2000\r\nIDMethod = EntryPage\r\n"));
    // Members are written in the ascending order of their std::set, so socks become number 0 and
    // shoes number 1.
    EXPECT_NE(std::string::npos, text.find("[CategoryProfile0]\r\nMemberProfileCount = 2\r\nMemberProfile0 = " +
                                           IDText(kSocks) + "\r\nMemberProfile1 = " + IDText(kShoes) +
                                           "\r\nProfileID = " + IDText(kClothing)));
    EXPECT_EQ(std::string::npos, text.find("[AdCampaignProfile2]")) << "skipped profiles leave no trace";
    EXPECT_EQ(std::string::npos, text.find("Hats"));
    EXPECT_NE(std::string::npos, text.find("ProductProfileCount = 2\r\n"));

    // Moves away from the euro, so that finding it current after the load proves it came from the
    // file.
    ASSERT_EQ(1, Currency_Select("US Dollar"));
    qvROIConfig back = Loaded();
    EXPECT_STREQ("Euro", Currency_CurrentRow().Name);
    EXPECT_EQ(-0.75, back.NonQualifiedUserValue.Amount());
    EXPECT_EQ(IDsOf(config.AdCampaigns), IDsOf(back.AdCampaigns));
    EXPECT_EQ(IDsOf(config.Products), IDsOf(back.Products));
    EXPECT_EQ(IDsOf(config.Categories), IDsOf(back.Categories));
    for (size_t i = 0; i < config.AdCampaigns.size(); ++i) {
        SCOPED_TRACE(i);
        const qvROIAdCampaignProfile& a = config.AdCampaigns[i];
        const qvROIAdCampaignProfile& b = back.AdCampaigns[i];
        EXPECT_EQ(a.Cost.Amount(), b.Cost.Amount());
        EXPECT_EQ(a.StartTime.Value(), b.StartTime.Value());
        EXPECT_EQ(a.EndTime.Value(), b.EndTime.Value());
        EXPECT_EQ(a.IDMethod, b.IDMethod);
        EXPECT_STREQ(a.Referrer(), b.Referrer());
        EXPECT_STREQ(a.EntryPage(), b.EntryPage());
    }
    for (size_t i = 0; i < config.Products.size(); ++i) {
        // Fatal on purpose: with differing level counts the loop below would index past the end of
        // the shorter list.
        ASSERT_EQ(config.Products[i].Levels.size(), back.Products[i].Levels.size());
        for (size_t n = 0; n < config.Products[i].Levels.size(); ++n) {
            const qvROILevel& a = config.Products[i].Levels[n];
            const qvROILevel& b = back.Products[i].Levels[n];
            EXPECT_EQ(a.Rank, b.Rank);
            EXPECT_EQ(a.Value.Amount(), b.Value.Amount());
            EXPECT_EQ(a.RequireAll, b.RequireAll);
            ASSERT_EQ(a.size(), b.size());
            for (size_t l = 0; l < a.size(); ++l) EXPECT_TRUE(a[l].Equals(b[l]));
        }
    }

    // A second round writes the same text.
    qvConfig::SetStampTime(1);
    ASSERT_EQ(1, back.Save(file().c_str()));
    const std::string once = Text();
    qvROIConfig again = Loaded();
    ASSERT_EQ(1, again.Save(file().c_str()));
    qvConfig::SetStampTime(0);
    EXPECT_EQ(once, Text());
}

// Takes the place of the rename that puts a saved file in position, failing as the C function
// does: -1 with errno set.
int FailingRename(const char*, const char*) {
    errno = EACCES;
    return -1;
}

TEST_F(ROIConfigTest, AFailedSaveAnswersZeroAndLeavesTheOldFile) {
    const std::string before = Text();
    qvROIConfig config = Loaded();
    config.NonQualifiedUserValue = qvMoney(99);
    qvConfig::SetRenameForTesting(FailingRename);
    EXPECT_EQ(0, config.Save(file().c_str()));
    // Taken out before the last check, so that the second save fails because of its missing folder
    // alone.
    qvConfig::SetRenameForTesting(nullptr);
    EXPECT_EQ(before, Text());
    EXPECT_EQ(0, config.Save((dir / "no/such/folder/Default.ini").c_str()));
}

TEST_F(ROIConfigTest, CopiesAreDeep) {
    qvROIConfig config = Loaded();
    qvROIConfig copy;
    // Three categories here against two in the source show that assignment replaces the vector's
    // contents instead of adding to them.
    copy.Categories.resize(3);
    copy = config;
    ASSERT_EQ(2u, copy.Categories.size());
    // The cast is unchecked and relies on the sample: the first rule of the shoes' first level has
    // to be a URL rule. If the copy shared its rules, the new URL would also show up in config.
    auto& rule = static_cast<qvURLQualifyingHit&>(copy.Products[0].Levels[0][0]);
    rule.SetURL("/changed");
    EXPECT_EQ("/shoes/index.html", static_cast<qvURLQualifyingHit&>(config.Products[0].Levels[0][0]).URL());
}

// An include list from its text form ("" none, "*" all).
class Include {
public:
    explicit Include(const std::string& text) {
        FilterString* list = nullptr;
        // Empty text leaves the pointer null, which the narrowing treats as a list that includes
        // nothing.
        if (!text.empty()) FilterStringToStruct(text.c_str(), &list, 1);
        list_.reset(list);
    }
    // The list stays owned by this object, so an Include has to outlive the call that receives the
    // pointer.
    const FilterString* get() const { return list_.get(); }

private:
    FilterStringList list_;
};

TEST_F(ROIConfigTest, IncludeListsNarrowTheSettings) {
    struct Case {
        const char* name;
        std::string campaigns, categories, products;
        std::vector<uint64_t> keptCampaigns, keptCategories, keptProducts;
    };
    const std::string spring = IDText(kSpring), partner = IDText(kPartner), shoes = IDText(kShoes),
                      socks = IDText(kSocks), clothing = IDText(kClothing), sale = IDText(kSale);
    // An empty category text keeps both categories and removes every product, whereas "bbb" counts
    // as a list that names no id, so it removes the categories too. Spaces and commas both
    // separate ids, and a word that is no id is passed over.
    const Case cases[] = {
        {"all keeps the file order", "*", "*", "*", {kSpring, kPartner}, {kClothing, kSale}, {kShoes, kSocks}},
        {"nothing", "", "", "*", {}, {kClothing, kSale}, {}},
        {"no category removes every product whatever the product list", "*", "", shoes, {kSpring, kPartner},
         {kClothing, kSale}, {}},
        {"listed products by id", partner + " nonsense " + spring, "*", shoes, {kSpring, kPartner},
         {kClothing, kSale}, {kShoes}},
        {"a category keeps its members in id order", "*", clothing, "", {kSpring, kPartner}, {kClothing},
         {kSocks, kShoes}},
        {"a category whose member is gone keeps none", "*", sale, shoes, {kSpring, kPartner}, {kSale}, {}},
        {"listed ids that name nothing", "aaa", "bbb", "*", {}, {}, {}},
        {"products all with categories all", partner, "*", "*", {kPartner}, {kClothing, kSale}, {kShoes, kSocks}},
        {"products none", "*", "*", "", {kSpring, kPartner}, {kClothing, kSale}, {}},
        {"products by two ids, in id order", "*", "*", shoes + "," + socks, {kSpring, kPartner}, {kClothing, kSale},
         {kSocks, kShoes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Narrowing removes profiles from the object itself, so each case needs a fresh load.
        qvROIConfig config = Loaded();
        Include campaigns(c.campaigns), categories(c.categories), products(c.products);
        ROIConfig_ApplyIncludeLists(&config, campaigns.get(), categories.get(), products.get());
        EXPECT_EQ(c.keptCampaigns, IDsOf(config.AdCampaigns));
        EXPECT_EQ(c.keptCategories, IDsOf(config.Categories));
        EXPECT_EQ(c.keptProducts, IDsOf(config.Products));
    }
    qvROIConfig config = Loaded();
    ROIConfig_ApplyIncludeLists(&config, nullptr, nullptr, nullptr);
    EXPECT_TRUE(config.AdCampaigns.empty()) << "a list not given is empty";
    EXPECT_TRUE(config.Products.empty());
    ROIConfig_ApplyIncludeLists(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ROIConfigTest, ListedProfilesOfOneIdKeepTheFirst) {
    qvROIConfig config = Loaded();
    // Both campaigns now carry the partner id and match the list, so only their order decides
    // which one stays. With "*" both would remain, since that path returns without looking for
    // repeats.
    config.AdCampaigns[0].Header().SetID(kPartner);
    ASSERT_STREQ("Spring mail", config.AdCampaigns[0].Header().GetName());
    Include listed(IDText(kPartner)), all("*");
    ROIConfig_ApplyIncludeLists(&config, listed.get(), all.get(), all.get());
    ASSERT_EQ(1u, config.AdCampaigns.size());
    EXPECT_STREQ("Spring mail", config.AdCampaigns[0].Header().GetName());
}

TEST_F(ROIConfigTest, TheFileLiesInTheVendaluxFolderOfTheProfileFolder) {
    // The file path follows from the engine's application path, so this test sets up an engine of
    // its own and points it at the temporary folder.
    Engine engine;
    ScopedEngine scope(engine);
    engine.InitApplicationPath(dir.path().c_str());
    const std::string path = ROIConfig_FilePath();
    EXPECT_EQ(dir.path() + Flavor::kModuleFolder + "/datfiles/Vendalux/Default.ini", path);
}

}  // namespace roi_config_test
}  // namespace
ZAN_NAMESPACE_END
