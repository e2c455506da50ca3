// The profile list page over a small stand-in of the cartridge's list
// exports: records reused between readings, the sort kept and changed rows
// moved to their places, deleted records dropped, pages and escaping.
#include "host/ProfileListPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quorvane {
namespace {

struct Fake {
    std::string description, status;
};
// Must not grow or shrink while a list holds handles, as these point at the elements.
std::vector<Fake> gProfiles;
// Owns the records, and its size tells how many were ever made in a test.
std::vector<std::unique_ptr<PROFILE>> gAllocated;
size_t gCursor = 0;

// Only looks at whether previous is null: null restarts the walk, anything else steps the shared
// cursor on. Two walks can therefore not be interleaved.
uint32_t FakeFind(void*, PROFILE* previous, PROFILE* record, PROFILE** out) {
    *out = nullptr;
    if (previous) ++gCursor;
    else gCursor = 0;
    // Any answer but 1 ends the walk in Load.
    if (gCursor >= gProfiles.size()) return 5;
    if (!record) {
        gAllocated.push_back(std::make_unique<PROFILE>());
        record = gAllocated.back().get();
    }
    // A reused record is wiped first, so nothing of the profile it held before remains.
    std::memset(record, 0, sizeof *record);
    std::snprintf(record->Description, sizeof record->Description, "%s", gProfiles[gCursor].description.c_str());
    // The file name follows the position, so p3.amp belongs to gProfiles[3].
    std::snprintf(record->ProfileFile, sizeof record->ProfileFile, "/suite/p%zu.amp", gCursor);
    record->Handle = &gProfiles[gCursor];
    *out = record;
    return 1;
}

// A null profile asks for the header line, whose numbers before the commas ColumnName cuts off.
uint32_t FakeListText(PROFILE* p, char* buffer, int size) {
    if (!p) {
        std::snprintf(buffer, static_cast<size_t>(size), "220,Description\t100,Status");
        return 0;
    }
    const Fake* f = static_cast<const Fake*>(p->Handle);
    std::snprintf(buffer, static_cast<size_t>(size), "%s\t%s", f->description.c_str(), f->status.c_str());
    // The state follows the status, so a changed status alters both the row's cell and its state.
    return f->status == "Up" ? 0 : 2;
}

int FakeCompare(PROFILE* a, PROFILE* b, int column) {
    const Fake* x = static_cast<const Fake*>(a->Handle);
    const Fake* y = static_cast<const Fake*>(b->Handle);
    const std::string& l = column == 0 ? x->description : x->status;
    const std::string& r = column == 0 ? y->description : y->status;
    return l < r ? -1 : l > r ? 1 : 0;
}

class ProfileListPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        gProfiles.clear();
        gAllocated.clear();
        // 7 and 40 share no factor, so the descriptions are 40 different ones from 100 to 139, out
        // of order: 100, 107, 114 and on. Three digits each make text order equal number order.
        // Every third profile, from the first, is "Down".
        for (int i = 0; i < 40; ++i)
            gProfiles.push_back(Fake{"profile " + std::to_string((i * 7) % 40 + 100), i % 3 ? "Up" : "Down"});
    }
    // Goes through RowAt, so a pending sort is carried out here.
    std::vector<std::string> Shown(ProfileListPage& list) {
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); ++i) names.push_back(list.RowAt(i).cells[0]);
        return names;
    }
    ProfileListPage list_{ProfileListCalls{&FakeFind, &FakeListText, &FakeCompare}};
};

TEST_F(ProfileListPageTest, RecordsAreReusedBetweenReadings) {
    EXPECT_TRUE(list_.Load());
    EXPECT_EQ(list_.size(), 40u);
    EXPECT_EQ(gAllocated.size(), 40u);
    // The second reading offers the 40 known records back to FakeFind, which then allocates none.
    EXPECT_FALSE(list_.Load()) << "nothing changed";
    EXPECT_FALSE(list_.Refresh({}));
    EXPECT_EQ(gAllocated.size(), 40u) << "a reading allocates no records once warm";
    EXPECT_EQ(list_.header(), (std::vector<std::string>{"Description", "Status"}));
    // Profile 0 is "Down" and profile 1 "Up", in the cartridge's order as no column was chosen.
    EXPECT_EQ(list_.RowAt(0).state, 2u);
    EXPECT_EQ(list_.RowAt(1).state, 0u);
}

TEST_F(ProfileListPageTest, TheSortIsKeptAndChangedRowsMoveToTheirPlaces) {
    list_.Load();
    ASSERT_TRUE(list_.SortBy(0));
    std::vector<std::string> names = Shown(list_);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    ASSERT_TRUE(list_.SortBy(0));
    names = Shown(list_);
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << "the same column again: the other way";
    // There are only columns 0 and 1; the refused call leaves the sort as it was.
    EXPECT_FALSE(list_.SortBy(5));

    // Sorted by status, a few profiles change: the order is that of a whole
    // new sort (ties in the cartridge's order).
    list_.SortBy(1);
    // Makes the order valid before the change. Without it Refresh would leave everything to a full
    // sort, and the moving of single rows would not be tested.
    Shown(list_);
    gProfiles[4].status = "Down";
    gProfiles[9].status = "Down";
    gProfiles[0].status = "Up";
    // Profile 9 was "Down" already and profile 1 is untouched, so only 4 and 0 differ: 2 * 16 = 32
    // is below 40, and they are moved singly. The null handle belongs to no row and is passed
    // over.
    EXPECT_TRUE(list_.Refresh({&gProfiles[4], &gProfiles[9], &gProfiles[0], &gProfiles[1], nullptr}));
    const std::vector<std::string> moved = Shown(list_);
    // A second list, read and sorted from nothing, gives the order to expect, ties included.
    ProfileListPage fresh{ProfileListCalls{&FakeFind, &FakeListText, &FakeCompare}};
    fresh.Load();
    fresh.SortBy(1);
    EXPECT_EQ(moved, Shown(fresh));
}

TEST_F(ProfileListPageTest, ADeletedRecordIsDroppedBeforeTheCartridgeFreesIt) {
    list_.Load();
    PROFILE* record = list_.RecordOf("/suite/p3.amp");
    ASSERT_NE(record, nullptr);
    // The record itself stays alive in gAllocated; only the list lets go of it.
    list_.Forget(record);
    EXPECT_EQ(list_.size(), 39u);
    EXPECT_EQ(list_.RecordOf("/suite/p3.amp"), nullptr);
    EXPECT_EQ(list_.RecordOf("/suite/nothing.amp"), nullptr);
}

TEST_F(ProfileListPageTest, RendersOnePageWithLinksAndEscapedTexts) {
    gProfiles.clear();
    // 605 profiles make two full pages of 300 and a third with 5 rows.
    for (size_t i = 0; i < ProfileListPage::kPageRows * 2 + 5; ++i) gProfiles.push_back(Fake{"p" + std::to_string(i), "Up"});
    // Row 300 is the first row of page 2, the page rendered below.
    gProfiles[ProfileListPage::kPageRows].description = "<script>alert(1)</script>";
    list_.Load();
    EXPECT_EQ(list_.pages(), 3u);
    WebRequest r;
    r.base = "/s/T";
    r.csrf = "C";
    ProfileListActions actions;
    // Only deleting is offered, so the same row shows an enabled and a disabled button.
    actions.remove = true;
    const std::string second = list_.Render(r, 2, actions);
    EXPECT_EQ(second.find("<script"), std::string::npos);
    EXPECT_NE(second.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_EQ(second.find("<td>p0</td>"), std::string::npos);
    EXPECT_NE(second.find("<strong>2</strong>"), std::string::npos);
    EXPECT_NE(second.find("href=\"/s/T/?page=3\""), std::string::npos);
    EXPECT_NE(second.find("<button name=\"delete\" value=\"/suite/p300.amp\">Delete</button>"), std::string::npos);
    EXPECT_NE(second.find("<button name=\"edit\" value=\"/suite/p300.amp\" disabled>"), std::string::npos);
    // Pages past the end show the last.
    EXPECT_NE(list_.Render(r, 99, actions).find("<td>p604</td>"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
