// The per-server chapters of the stream report, through the dispatcher.
#include "stream/StreamChapterTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/StreamTokenTestFixture.h"

// The tests put rows and their named streams into the stream tables, then pass Expect a list of
// tokens with the text and number each must give. The order within a list matters: a BeginChapter
// token starts a chapter afresh, the SubEntry tokens write its streams, and EndChapter answers
// keep or remove by what was written since. A list therefore plays the part of a template read
// from top to bottom.
ZAN_NAMESPACE_BEGIN
namespace {

using T = StreamTable;

class StreamChapterTest : public StreamTokenFixture {};

TEST_F(StreamChapterTest, ARowsStreamsAreItsChapter) {
    // The row's 8 hits are the sum of its two streams, 2 and 6, so the larger share is 6 / 8 =
    // 75%. The smaller stream is added first, so the expected order shows sorting by count. The
    // angle brackets show that both names are escaped.
    NameTableItem* media = Row(T::TopServerPackets, "media<1>", 8);
    ASSERT_TRUE(NameTableItem_AddTextCount(media, "/clips/a.rm", 2));
    ASSERT_TRUE(NameTableItem_AddTextCount(media, "/clips/<b>.rm", 6));
    // The first index picks the server row and the second the stream within it. The server's name
    // appears at stream 0 only, and is blank on the lines after it.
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
    // This row has hits but no named stream yet, which is what makes its chapter go.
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
    // The same row now has a stream, so its chapter is kept. The second begin and end pair writes
    // no stream and is removed, which proves that BeginChapter forgets the chapter before.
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
    // The stream's name is still written here, so the removal comes from the table's enabled flag
    // and not from an empty chapter.
    Expect({
        {"TopServerStreamHitsSubEntry[0,0]", "/clips/a.rm", 0},
        {"TopServerStreamHitsEndChapter", "%%RemoveChapter%%", 1},
    });
}

}  // namespace
ZAN_NAMESPACE_END
