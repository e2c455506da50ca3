// The per-server chapters of the stream report, through the dispatcher.
#include "streamreport/StreamChapterTokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "streamreport/StreamTokenTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_chapter_tokens_test {

using T = StreamTable;

class StreamChapterTest : public StreamTokenFixture {};

TEST_F(StreamChapterTest, ARowsStreamsAreItsChapter) {
    NameTableItem* media = Row(T::TopServerPackets, "media<1>", 8);
    ASSERT_TRUE(NameTableItem_AddTextCount(media, "/clips/a.rm", 2));
    ASSERT_TRUE(NameTableItem_AddTextCount(media, "/clips/<b>.rm", 6));
    Expect({
        {"TopServerStreamHitsBeginChapter", "%%BookMarkChapter%%", 1},
        {"TopServerStreamHitsMainEntry[0,0]", "media&lt;1&gt;", 0},
        {"TopServerStreamHitsMainEntry[0,1]", "", 0},
        {"TopServerStreamHitsMainEntry[3,1]", "", 0},
        {"TopServerStreamHitsSubEntry[0,0]", "/clips/&lt;b&gt;.rm", 0},
        {"TopServerStreamHitsSubEntry[0,1]", "/clips/a.rm", 0},
        {"TopServerStreamHitsSubEntry[0,2]", "", 1},
        {"TopServerStreamHitsHits[0,0]", "6", 0},
        {"TopServerStreamHitsHitPercent[0,0]", "75%", 0},
        {"TopServerStreamHitsUsers[0,1]", "0", 0},
        {"TopServerStreamHitsHits[0,2]", "", 1},
        {"TopServerStreamHitsUsers[1,0]", "", 1},
        {"TopServerStreamHitsHitPercent[0,5]", "", 1},
        {"TopServerStreamHitsAsPercent[2,0]", "", 1},
        {"TopServerStreamHitsEndChapter", "%%Keep%%", 1},
        // Other cells are the row's own.
        {"TopServerStreamHitsStreams[0]", "8", 0},
        {"TopServerStreamHitsEndSection", "%%Keep%%", 1},
    });
}

// A chapter in which no named stream was written goes at its end, even when
// the table has rows; the next chapter starts afresh.
TEST_F(StreamChapterTest, AChapterWithoutNamedStreamsIsRemoved) {
    NameTableItem* media = Row(T::TopServerPackets, "media1", 8);
    Row(T::TopStreamReturnCode, "200", 3);
    Expect({
        {"TopStreamReturnCodeBeginChapter", "%%BookMarkChapter%%", 1},
        {"TopStreamReturnCodeSubEntry[0,0]", "", 1},
        {"TopStreamReturnCodeEndChapter", "%%RemoveChapter%%", 1},
        {"TopServerStreamHitsBeginChapter", "%%BookMarkChapter%%", 1},
        {"TopServerStreamHitsSubEntry[0,0]", "", 1},
        {"TopServerStreamHitsEndChapter", "%%RemoveChapter%%", 1},
    });
    ASSERT_TRUE(NameTableItem_AddTextCount(media, "/clips/a.rm", 2));
    Expect({
        {"TopServerStreamHitsBeginChapter", "%%BookMarkChapter%%", 1},
        {"TopServerStreamHitsSubEntry[0,0]", "/clips/a.rm", 0},
        {"TopServerStreamHitsEndChapter", "%%Keep%%", 1},
        {"TopServerStreamHitsBeginChapter", "%%BookMarkChapter%%", 1},
        {"TopServerStreamHitsEndChapter", "%%RemoveChapter%%", 1},
    });
    // A table the template does not use keeps no chapter.
    TheStreamTables()[T::TopServerPackets].enabled = 0;
    Expect({
        {"TopServerStreamHitsSubEntry[0,0]", "/clips/a.rm", 0},
        {"TopServerStreamHitsEndChapter", "%%RemoveChapter%%", 1},
    });
}

std::vector<std::string> gStatusTexts;
int32_t KeepStatus(int32_t, const char* text, int32_t) {
    gStatusTexts.push_back(text ? text : "");
    return 1;
}

// Each section's chapter tokens go to that section's table, whatever the
// case of the name; a token of neither section is not a chapter token.
TEST_F(StreamChapterTest, AChapterTokenReadsTheTableOfTheSectionItBeginsWith) {
    NameTableItem* media = Row(T::TopServerPackets, "media1", 8);
    ASSERT_TRUE(NameTableItem_AddTextCount(media, "/clips/a.rm", 5));
    NameTableItem* missing = Row(T::TopStreamReturnCode, "/gone.asf", 3);
    ASSERT_TRUE(NameTableItem_AddTextCount(missing, "404", 3));
    struct Case {
        const char* token;
        int answer;
        const char* value;
        int flag;
    } cases[] = {
        {"TopServerStreamHitsSubEntry[0,0]", 1, "/clips/a.rm", 0},
        {"TopServerStreamHitsMainEntry[0,0]", 1, "media1", 0},
        {"TopServerStreamHitsHits[0,0]", 1, "5", 0},
        {"topserverstreamhitsSubEntry[0,0]", 1, "/clips/a.rm", 0},
        {"TopStreamReturnCodeSubEntry[0,0]", 1, "404", 0},
        {"TopStreamReturnCodeMainEntry[0,0]", 1, "/gone.asf", 0},
        {"TOPSTREAMRETURNCODEHits[0,0]", 1, "3", 0},
        {"TopStreamReturnCodeSubEntry[1,0]", 1, "", 1},
        {"TopServerStreamHitsBeginChapter", 1, "%%BookMarkChapter%%", 1},
        // Not a chapter token: the empty value, no flag.
        {"TopServerStreamSubEntry[0,0]", 0, "", 0},
        {"TopServerPacketsSent[0]", 0, "", 0},
        {"StreamReturnCodeSubEntry[0,0]", 0, "", 0},
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        char value[64];
        std::memset(value, 'x', sizeof value);
        int flag = 0;
        EXPECT_EQ(c.answer, SectionTableNumber(&run, context, c.token, value, sizeof value, &flag, nullptr));
        EXPECT_STREQ(c.value, value);
        EXPECT_EQ(c.flag, flag);
    }
    // The value is cut to its buffer.
    char small[5];
    int flag = 0;
    EXPECT_EQ(1, SectionTableNumber(&run, context, "TopServerStreamHitsSubEntry[0,0]", small, sizeof small, &flag,
                                    nullptr));
    EXPECT_STREQ("/cli", small);
}

// The chapters report no progress: a cell handed on to the element processor
// does not tell the host's status callback which section is being written.
TEST_F(StreamChapterTest, TheStatusCallbackIsNotHandedOn) {
    Row(T::TopServerPackets, "media1", 8);
    char value[64];
    int flag = 0;
    gStatusTexts.clear();
    for (const char* token : {"TopServerStreamHitsStreams[0]", "TopStreamReturnCodeStreams[0]"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(1, SectionTableNumber(&run, context, token, value, sizeof value, &flag,
                                        reinterpret_cast<void*>(&KeepStatus)));
    }
    EXPECT_STREQ("", value);  // table 63 has no rows
    EXPECT_TRUE(gStatusTexts.empty());
    // The same cell with the callback given to the chapter itself does report.
    ExpandStreamChapterToken(&run, context, "TopServerStreamHitsStreams[0]", value, sizeof value, &flag,
                             reinterpret_cast<void*>(&KeepStatus), T::TopServerPackets, "TopServerStreamHits");
    EXPECT_STREQ("8", value);
    EXPECT_EQ((std::vector<std::string>{"Writing section TopServerStreamHits..."}), gStatusTexts);
}

}  // namespace stream_chapter_tokens_test
}  // namespace
ZAN_NAMESPACE_END
