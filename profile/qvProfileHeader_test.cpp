/*
 * Checks the id text conversion, the validity limit, the name length, the making of new ids, and
 * reading and writing through a configuration. Tests that need exact ids use the ScriptedIDs
 * fixture, whose engine gets a fixed clock and a list of random numbers, so each expected id can
 * be computed with MakeID. The list and its position are globals because the sources are plain
 * function pointers, and Script must run before a test makes its first id. The other tests use
 * fixed texts and numbers, or the real clock.
 */
#include "profile/qvProfileHeader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "profile/FilterString.h"
#include "foundation/Engine.h"
#include "foundation/qvConfig.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace qv_profile_header_test {

constexpr uint32_t kSeconds = 946000000;
constexpr uint16_t kMilliseconds = 291;

// A clock that stands still and random numbers taken from a script.
std::vector<uint16_t> g_randoms;
// Also the count of numbers drawn since the last Script, which lets a test check that no more were
// used than expected.
size_t g_nextRandom = 0;
void FixedNow(uint32_t* seconds, uint16_t* milliseconds) {
    *seconds = kSeconds;
    *milliseconds = kMilliseconds;
}
// at() throws once the script runs out, so an unexpected extra draw fails the test instead of
// reading past the end.
uint16_t ScriptedRandom() { return g_randoms.at(g_nextRandom++); }

// The ids are made by an engine of the test's own, with the sources above.
class ScriptedIDs : public ::testing::Test {
protected:
    // current_ is built from engine_, so engine_ must stay declared before it: members are
    // constructed in that order and destroyed in reverse.
    ScriptedIDs() : current_(engine_) {}
    void Script(std::vector<uint16_t> randoms) {
        g_randoms = std::move(randoms);
        g_nextRandom = 0;
        // Setting the sources also clears the maker's marks, so a second Script in one test may
        // hand out a number again although the clock has not moved.
        SetProfileIDSources(engine_, {FixedNow, ScriptedRandom});
    }
    static uint64_t IdWith(uint16_t random) { return qvProfileHeader::MakeID(kSeconds, random, kMilliseconds); }

    Engine engine_;
    ScopedEngine current_;
};

// The returned string copies the text before the local header, which holds the characters, is
// destroyed.
std::string TextOf(uint64_t id) {
    qvProfileHeader header;
    header.SetID(id);
    return header.IDText();
}

TEST(ProfileIDText, ConvertsBothWays) {
    struct Case {
        uint64_t id;
        const char* text;
    };
    // Covers the empty text, the first letter of each case, the last single digit, the step to two
    // digits and the largest 64-bit value.
    const Case cases[] = {
        {0, ""},
        {1, "1"},
        {10, "A"},
        {11, "a"},
        {61, "z"},
        {62, "01"},
        {qvProfileHeader::MakeID(946000000, 4660, 291), "5ibZNAcs8V4"},
        {~uint64_t{0}, "cMdA61NdQZf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextOf(c.id), c.text);
        EXPECT_EQ(qvProfileHeader::IDOfText(c.text), c.id);
    }
    // The example id in words: its high word is the second, its low word the
    // random number times 65536 plus the milliseconds.
    uint64_t example = qvProfileHeader::IDOfText("5ibZNAcs8V4");
    EXPECT_EQ(example >> 32, 946000000u);
    EXPECT_EQ(example & 0xFFFFFFFFu, 4660u * 65536u + 291u);
}

TEST(ProfileIDText, ATextWithAForeignCharacterIsZero) {
    // The foreign character stands inside, in front, at the end or alone; surrounding blanks are
    // not trimmed, and one such character voids the whole text.
    for (const char* text : {"5ibZ NAcs8V4", "5ibZ-NAcs8V4", " 5ibZNAcs8V4", "5ibZNAcs8V4 ", "_", "é"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(qvProfileHeader::IDOfText(text), 0u);
    }
    EXPECT_EQ(qvProfileHeader::IDOfText(nullptr), 0u);
}

TEST(ProfileIDText, TwelveDigitsWrap) {
    // "cMdA61NdQZf" is 2^64 - 1; a twelfth digit 1 adds 62^11.
    uint64_t power = 1;
    // 62^11 is itself larger than 2^64, so this product wraps too; both sides of the comparison
    // are taken modulo 2^64 and still agree.
    for (int i = 0; i < 11; ++i) power *= 62;
    EXPECT_EQ(qvProfileHeader::IDOfText("cMdA61NdQZf1"), ~uint64_t{0} + power);
}

TEST(ProfileIDValidity, TheHighWordMustExceed0xFFFF) {
    qvProfileHeader header;
    EXPECT_FALSE(header.IsIDValid()) << "no id";
    // The largest invalid id, 2^48 - 1; the next one tested is 2^48, exactly one higher.
    header.SetID((uint64_t{0xFFFF} << 32) | 0xFFFFFFFFu);
    EXPECT_FALSE(header.IsIDValid());
    header.SetID(uint64_t{0x10000} << 32);
    EXPECT_TRUE(header.IsIDValid());
    header.IDFromText("");
    EXPECT_FALSE(header.IsIDValid()) << "the empty text is the id 0";
}

TEST(ProfileHeaderName, KeepsSixtyThreeCharactersAndRefusesSixtyFour) {
    qvProfileHeader header;
    // 63 characters and the terminator fill the 64 bytes exactly; one character more would not
    // fit.
    std::string name63(63, 'n');
    header.SetName(name63.c_str());
    EXPECT_EQ(header.GetName(), name63);
    header.SetName(std::string(64, 'x').c_str());
    EXPECT_EQ(header.GetName(), name63) << "a name of 64 characters is ignored";
    header.SetName(nullptr);
    EXPECT_EQ(header.GetName(), name63);

    // Gives the header an id and a kept text first, so that InitWithName has something to clear.
    header.SetID(qvProfileHeader::IDOfText("5ibZNAcs8V4"));
    header.IDText();
    header.InitWithName("Renamed");
    EXPECT_EQ(header.GetID(), 0u);
    EXPECT_STREQ(header.GetName(), "Renamed");
    header.Reset();
    EXPECT_STREQ(header.GetName(), "");
}

// Runs without the fixture, so the ids carry real time. The set drops duplicates, so its size is
// the number of different ids.
TEST(ProfileIDCreation, NewIdsCarryTheClockAndDiffer) {
    using namespace std::chrono;
    auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    std::set<uint64_t> ids;
    for (int i = 0; i < 2000; ++i) {
        qvProfileHeader header;
        header.NewID();
        ASSERT_TRUE(header.IsIDValid());
        ASSERT_LT(header.GetID() & 0xFFFF, 1000u) << "the low 16 bits hold the milliseconds";
        ids.insert(header.GetID());
    }
    auto after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(ids.size(), 2000u) << "ids made by one process never repeat";
    // The seconds are the highest bits, so the smallest id holds the earliest second and the
    // largest the latest; both must lie between the two clock readings.
    EXPECT_GE(static_cast<int64_t>(*ids.begin() >> 32), before);
    EXPECT_LE(static_cast<int64_t>(*ids.rbegin() >> 32), after);
}

TEST_F(ScriptedIDs, TheRandomNumberFillsBitsSixteenToThirtyOne) {
    Script({4660});
    qvProfileHeader header;
    header.NewID();
    EXPECT_STREQ(header.IDText(), "5ibZNAcs8V4");
}

TEST_F(ScriptedIDs, ARandomNumberIsNotUsedTwiceInOneMillisecond) {
    // The first header takes 7. The second draws 7 twice more, finds it marked both times because
    // the clock stands still, and settles on 9.
    Script({7, 7, 7, 9});
    qvProfileHeader first, second;
    first.NewID();
    second.NewID();
    EXPECT_EQ(first.GetID(), IdWith(7));
    EXPECT_EQ(second.GetID(), IdWith(9));
}

TEST_F(ScriptedIDs, ReadingReplacesAMissingOrBadIdWithOneTheFileDoesNotHold) {
    qvConfig config;
    config.SetString("ProfileID", TextOf(IdWith(7)), "Taken");
    config.SetString("ProfileName", "First", "Taken");
    config.SetString("ProfileName", "No id", "Missing");
    config.SetString("ProfileID", "5ibZ-NAcs8V4", "Dash");
    config.SetString("ProfileName", "Dash", "Dash");
    // "z" is readable but means 61, far below the smallest valid id, so it takes a different way
    // to replacement than the dash above.
    config.SetString("ProfileID", "z", "Small");
    config.SetString("ProfileName", "Small", "Small");
    config.SetString("ProfileID", "5ibZNAcs8V4", "Good");
    config.SetString("ProfileName", "", "Good");

    // "Missing" draws 7, which section "Taken" holds, then 8. "Dash" draws 7 again, which the
    // maker itself has already marked, then 9. "Small" takes 10, and that uses up the script.
    Script({7, 8, 7, 9, 10});
    qvProfileHeader header;
    EXPECT_EQ(header.ReadINI(&config, "Missing"), 1) << "a name is all a header needs";
    EXPECT_EQ(header.GetID(), IdWith(8)) << "7 is the id of another section";
    EXPECT_STREQ(header.GetName(), "No id");
    EXPECT_EQ(header.ReadINI(&config, "Dash"), 1);
    EXPECT_EQ(header.GetID(), IdWith(9));
    EXPECT_EQ(header.ReadINI(&config, "Small"), 1);
    EXPECT_EQ(header.GetID(), IdWith(10));

    // The empty name replaces "Small" from the read before, which is why the answer is 0 although
    // the id is valid.
    EXPECT_EQ(header.ReadINI(&config, "Good"), 0) << "an empty name";
    EXPECT_STREQ(header.IDText(), "5ibZNAcs8V4");
    EXPECT_EQ(header.ReadINI(&config, "Taken"), 1);
    EXPECT_EQ(header.GetID(), IdWith(7)) << "a valid id is kept as read";
    EXPECT_EQ(g_nextRandom, 5u) << "valid ids need no random number";
}

TEST_F(ScriptedIDs, WritingGivesANewIdNoOtherSectionHolds) {
    qvConfig config;
    config.SetString("ProfileID", TextOf(IdWith(7)), "Rule0");
    config.SetString("ProfileName", "Existing", "Rule0");
    // 7 is refused because Rule0 holds that id, so the new rule gets 9.
    Script({7, 9});
    qvProfileHeader header;
    header.InitWithName("New rule");
    ASSERT_EQ(header.WriteINI(&config, "Rule1"), 1);
    EXPECT_EQ(header.GetID(), IdWith(9));
    EXPECT_EQ(config.GetString("ProfileID", std::string(), "Rule1"), TextOf(IdWith(9)));
    EXPECT_EQ(config.GetString("ProfileName", std::string(), "Rule1"), "New rule");

    // Rewriting a section checks against the other sections only: its own old
    // id is no clash.
    Script({7});
    qvProfileHeader again;
    again.InitWithName("Existing");
    // The lower-case name must still match "Rule0". If it did not, 7 would count as taken and the
    // next draw would run past the one-number script.
    ASSERT_EQ(again.WriteINI(&config, "rule0"), 1);
    EXPECT_EQ(again.GetID(), IdWith(7));
}

TEST(ProfileIDSets, CollectKeepsTheValidIdsOfAList) {
    FilterStringList list;
    FilterString* raw = nullptr;
    // Of the five words, "bad-id" has a foreign character, "z" is too small and the last repeats
    // the first, which leaves two ids.
    ASSERT_EQ(FilterStringToStruct("5ibZNAcs8V4 bad-id z cMdA61NdQZf 5ibZNAcs8V4", &raw, 1), 1);
    list.reset(raw);
    ProfileIDSet ids;
    CollectProfileIDs(list.get(), &ids);
    EXPECT_EQ(ids, (ProfileIDSet{qvProfileHeader::IDOfText("5ibZNAcs8V4"), ~uint64_t{0}}));
    // A null list adds nothing, and the ids collected before stay, since the function adds to the
    // set without clearing it.
    CollectProfileIDs(nullptr, &ids);
    EXPECT_EQ(ids.size(), 2u);
}

}  // namespace qv_profile_header_test
}  // namespace
ZAN_NAMESPACE_END
