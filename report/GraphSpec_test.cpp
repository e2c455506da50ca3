/*
 * Checks the graph description parser, its text writer and its 386-byte image by putting literal
 * descriptions through Parse and comparing the resulting members. ZAN_FLAVOR_STREAM selects the
 * grammar under test: the streaming engine's own keywords and colour, or the other keywords, the
 * options and the text writer. The image, token scanner and blank trimming tests stand outside
 * that switch and run with either grammar. The round trips, text to spec and back and spec to
 * image and back, are compared by ExpectSameSpec.
 */
#include "report/GraphSpec.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/text/Ascii.h"
#include "report/ReportText.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace graph_spec_test {

// The answer and the filled structure travel together, so a failed parse can still be checked for
// what was read before the fault.
struct Parsed {
    int valid;
    GraphSpec spec;
};

// Uses EXPECT for each member, so one run shows all the differences. The data pointers, the colour
// and the axis limits are not compared: two specs can pass here and still differ in those.
void ExpectSameSpec(const GraphSpec& a, const GraphSpec& b) {
    EXPECT_EQ(a.valueKind, b.valueKind);
    EXPECT_EQ(a.graphType, b.graphType);
    EXPECT_STREQ(a.title, b.title);
    EXPECT_STREQ(a.yAxisTitle, b.yAxisTitle);
    EXPECT_STREQ(a.xAxisTitle, b.xAxisTitle);
    EXPECT_EQ(a.graph3D, b.graph3D);
    EXPECT_EQ(a.timeline, b.timeline);
    EXPECT_EQ(a.firstRow, b.firstRow);
    EXPECT_EQ(a.lastRow, b.lastRow);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.suppliedData, b.suppliedData);
    EXPECT_EQ(a.grouped, b.grouped);
    EXPECT_EQ(a.seriesCount, b.seriesCount);
    EXPECT_EQ(a.legendCount, b.legendCount);
    EXPECT_EQ(a.pointLabelCount, b.pointLabelCount);
    EXPECT_EQ(a.extraTextCount, b.extraTextCount);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.extraTextSettings[i], b.extraTextSettings[i]);
}

// Parses a copy because the parser cuts its text up in place. The titles are arrays inside
// GraphSpec, so the result does not point into the copy once that is gone.
Parsed Parse(const std::string& text, int logFormat = 0) {
    std::string copy = text;
    Parsed parsed;
    parsed.valid = ParseGraphSpec(copy.data(), &parsed.spec, logFormat);
    return parsed;
}

#if ZAN_FLAVOR_STREAM
// The streaming engine reads descriptions with its own keywords.
TEST(ParseStreamGraphSpec, TypesAndSeriesKindsOverTheirSignificantCharacters) {
    // Where valid is 0, the type and kind are fillers that the loop skips. Only the leading
    // characters count: "STACKEDBA" has 9 of the 10 needed and "SIDESTACKEDBA" 13 of the 14, so
    // both fail, while "User" is long enough for Users.
    struct Case {
        const char* type;
        const char* kind;
        int valid;
        uint8_t graphType;
        uint8_t valueKind;
    } cases[] = {
        {"STACKEDBARS", "Hits", 1, GRAPH_TYPE_STACKEDBAR, kSeriesHits},
        {"stackedbar", "Hits", 1, GRAPH_TYPE_STACKEDBAR, kSeriesHits},  // 10 characters suffice
        {"STACKEDBA", "Hits", 0, 0, 0},
        {"BAR", "Users", 1, GRAPH_TYPE_BAR, kSeriesUsers},
        {"ZBARS=50", "User", 1, GRAPH_TYPE_ZBAR, kSeriesUsers},
        {"PIE", "Percent", 1, GRAPH_TYPE_PIE, kSeriesPercent},
        {"AREA", "%share", 1, GRAPH_TYPE_AREA, kSeriesPercent},
        {"LINES", "Bytes", 1, GRAPH_TYPE_LINE, kSeriesBytes},
        {"tape", "Count", 1, GRAPH_TYPE_LINE, kSeriesCount},
        {"SIDEBAR", "LONGLONGCount", 1, GRAPH_TYPE_SIDEBAR, kSeriesLongLongCount},
        {"SIDESTACKEDBAR", "Average", 1, GRAPH_TYPE_SIDESTACKEDBAR, kSeriesAverage},
        {"SIDESTACKEDBA", "Hits", 0, 0, 0},
        {"ZBARS", "Quality", 1, GRAPH_TYPE_ZBAR, kSeriesQuality},
        {"CIRCLE", "Hits", 0, 0, 0},
        {"CLUSTERBAR", "Hits", 0, 0, 0},
        {"BARS", "Visits", 0, 0, 0},
        {"BARS", "Coun", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.kind);
        // Type and kind are set into the same valid remainder, so a refusal can come only from one
        // of these two words.
        Parsed p = Parse(std::string(c.type) + ",{T},2D,Items{X}," + c.kind + "{Y},0-9]");
        EXPECT_EQ(c.valid, p.valid);
        if (!c.valid) continue;
        EXPECT_EQ(c.graphType, p.spec.graphType);
        EXPECT_EQ(c.valueKind, p.spec.valueKind);
    }
}

TEST(ParseStreamGraphSpec, WholeDescriptionsAndTheirFaults) {
    Parsed p = Parse("PIES,{T},2D,Items{X},Users{Y},0-9]");
    ASSERT_EQ(1, p.valid);
    EXPECT_EQ(GRAPH_TYPE_PIE, p.spec.graphType);
    EXPECT_EQ(0, p.spec.graph3D);
    EXPECT_EQ(0, p.spec.timeline);
    EXPECT_EQ(kSeriesUsers, p.spec.valueKind);
    EXPECT_EQ(0, p.spec.firstRow);
    EXPECT_EQ(9, p.spec.lastRow);
    EXPECT_EQ(0, p.spec.total);
    // No colour piece follows the rows, so the default stays.
    EXPECT_EQ(kDefaultGraphColour, p.spec.colour);
    EXPECT_STREQ("T", p.spec.title);

    // ":Total" may follow the last row directly, without a colour between them.
    p = Parse("PIES,{T},2D,Items{X},Users{Y},0-23:Total]");
    ASSERT_EQ(1, p.valid);
    EXPECT_EQ(0, p.spec.firstRow);
    EXPECT_EQ(23, p.spec.lastRow);
    EXPECT_EQ(1, p.spec.total);

    p = Parse("BARS=5,{Hits by hour},3D,Timeline{Hour},Hits{Hits},0-23,FF0000:Total]");
    ASSERT_EQ(1, p.valid);
    EXPECT_EQ(25, p.spec.size);  // a size below 10
    // The piece after the rows is read as hexadecimal digits without a prefix, so FF0000 gives
    // 16711680.
    EXPECT_EQ(0xFF0000u, p.spec.colour);
    EXPECT_EQ(1, p.spec.total);
    EXPECT_EQ(1, p.spec.timeline);

    // One bad word at a time, with the rest valid: the dimension, the timeline word, then the row
    // range.
    EXPECT_EQ(0, Parse("PIES,{T},4D,Items{X},Users{Y},0-9]").valid);
    EXPECT_EQ(0, Parse("PIES,{T},2D,Rows{X},Users{Y},0-9]").valid);
    EXPECT_EQ(0, Parse("PIES,{T},2D,Items{X},Users{Y},9]").valid);  // no '-'
    // The word after ":" is judged after the colour has been stored, so the answer is 0 although
    // FF (255) is already in the spec.
    p = Parse("PIES,{T},2D,Items{X},Users{Y},0-9,FF:Everything]");
    EXPECT_EQ(0, p.valid);
    EXPECT_EQ(0xFFu, p.spec.colour);  // what was read before the fault
}

TEST(ParseStreamGraphSpec, ReferrerAndAgentLogReportsDrawBarsOfTheFirstTenRows) {
    for (int kind : {kReferrerLogFormat, kAgentLogFormat}) {
        SCOPED_TRACE(kind);
        // The text asks for a pie of users with a timeline over rows 5 to 23, so none of the
        // forced values checked below could have come from it.
        Parsed p = Parse("PIES,{T},2D,Timeline{X},Users{Y},5-23:Total]", kind);
        ASSERT_EQ(1, p.valid);
        EXPECT_EQ(GRAPH_TYPE_BAR, p.spec.graphType);
        EXPECT_EQ(0, p.spec.timeline);
        EXPECT_EQ(kSeriesHits, p.spec.valueKind);
        EXPECT_EQ(0, p.spec.firstRow);
        EXPECT_EQ(9, p.spec.lastRow);
        EXPECT_EQ(0, p.spec.graph3D);  // the 3-D choice stays the template's
    }
    // Forcing a bar does not excuse a bad type word: CIRCLE still makes the description invalid.
    EXPECT_EQ(0, Parse("CIRCLE,{T},2D,Items{X},Users{Y},0-9]", kReferrerLogFormat).valid);
}
#else
TEST(ParseGraphSpec, ReadsEveryPartOfAFullDescription) {
    // Blanks around commas, before braces and at both ends of a title are dropped, while the blank
    // inside "Top pages" stays. "2d" and "items" show that these words are matched without regard
    // to case.
    Parsed p = Parse("SIDEBAR=150 , { Top pages } , 2d, items {Pages}, Users {Visitors}, 3-12,1:Total]");
    ASSERT_EQ(1, p.valid);
    EXPECT_EQ(GRAPH_TYPE_SIDEBAR, p.spec.graphType);
    EXPECT_EQ(150, p.spec.size);
    EXPECT_STREQ("Top pages", p.spec.title);
    EXPECT_EQ(0, p.spec.graph3D);
    EXPECT_EQ(0, p.spec.timeline);
    EXPECT_STREQ("Pages", p.spec.xAxisTitle);
    EXPECT_EQ(GRAPH_VALUE_USERS, p.spec.valueKind);
    EXPECT_STREQ("Visitors", p.spec.yAxisTitle);
    EXPECT_EQ(3, p.spec.firstRow);
    EXPECT_EQ(12, p.spec.lastRow);
    EXPECT_EQ(1u, p.spec.options);
    EXPECT_EQ(1, p.spec.total);
    EXPECT_EQ(0, p.spec.suppliedData);
    EXPECT_EQ(nullptr, p.spec.valueMatrix);
}

// An unknown type word is no fault in this grammar: it gives ZBAR and the description stays valid,
// whereas the streaming engine refuses it.
TEST(ParseGraphSpec, TypeKeywordAndSize) {
    const std::string rest = ", {T}, 3D, Items {x}, Hits {y}, 1-10]";
    // 65546 is 65536 + 10, so its low 16 bits give 10, and as 10 is not below 10 it is kept
    // instead of becoming 25.
    struct Case {
        const char* typePart;
        uint8_t type;
        int size;
    } cases[] = {
        {"ZBAR=5", GRAPH_TYPE_ZBAR, 25},   // a size below 10 becomes 25
        {"PIE", GRAPH_TYPE_PIE, 100},      // no "=": the standard size
        {"bar", GRAPH_TYPE_ZBAR, 100},     // keywords are case-sensitive
        {"LINE=9", GRAPH_TYPE_LINE, 25},
        {"AREA=10", GRAPH_TYPE_AREA, 10},
        {"X=Y=70", GRAPH_TYPE_ZBAR, 70},   // the last "=" splits
        {"SIDECLUSTERBAR=65546", GRAPH_TYPE_SIDECLUSTERBAR, 10},  // the low 16 bits
        {"STACKEDBAR", GRAPH_TYPE_STACKEDBAR, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typePart);
        Parsed p = Parse(c.typePart + rest);
        EXPECT_EQ(1, p.valid);
        EXPECT_EQ(c.type, p.spec.graphType);
        EXPECT_EQ(c.size, p.spec.size);
    }
}

TEST(ParseGraphSpec, EndingsOfTheRowRange) {
    const std::string head = "BAR, {T}, 2D, Timeline {x}, Users {y}, ";
    // The last row needs a ",", ":" or "]" after it, so "0-9" alone is invalid though both numbers
    // can be read. Options are hexadecimal ("ff" is 255). The word after ":" may be in lower case,
    // but an unknown one such as "Sum" makes the description invalid.
    struct Case {
        const char* ending;
        int valid;
        uint32_t options;
        int total;
    } cases[] = {
        {"0-9", 0, 0, 0},            // no delimiter after the last row
        {"0-9]", 1, 0, 0},
        {"0-9,1:Total]", 1, 1, 1},
        {"0-9:Total]", 1, 0, 1},
        {"0-9,0:Sum]", 0, 0, 0},
        {"0-9,ff]", 1, 0xff, 0},
        {"0-9,2:No Total]", 1, 2, 0},
        {"0-9,:total]", 1, 0, 1},    // an empty option piece changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        Parsed p = Parse(head + c.ending);
        EXPECT_EQ(c.valid, p.valid);
        // A refused description leaves a partly filled spec, so its members are not compared.
        if (!c.valid) continue;
        EXPECT_EQ(0, p.spec.firstRow);
        EXPECT_EQ(9, p.spec.lastRow);
        EXPECT_EQ(c.options, p.spec.options);
        EXPECT_EQ(c.total, p.spec.total);
    }
}

TEST(ParseGraphSpec, KindWordsAndBadWords) {
    const std::string head = "BAR, {T}, 3D, Items {x}, ";
    // The kind words need different numbers of leading characters: "Per" and "Byt" pass with three
    // and "Pe" fails, while "Visit" fails although it lacks just the last letter of "Visits".
    struct Case {
        const char* kind;
        int valid;
        uint8_t value;
    } cases[] = {
        {"Per", 1, GRAPH_VALUE_PERCENT}, {"%", 1, GRAPH_VALUE_PERCENT}, {"user", 1, GRAPH_VALUE_USERS},
        {"HITS", 1, GRAPH_VALUE_HITS},   {"Byt", 1, GRAPH_VALUE_BYTES}, {"Visits", 1, GRAPH_VALUE_VISITS},
        {"Visit", 0, 0},                 {"Value", 1, GRAPH_VALUE_VALUE}, {"Pe", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Parsed p = Parse(head + c.kind + " {y}, 0-9]");
        EXPECT_EQ(c.valid, p.valid);
        if (c.valid) {
            EXPECT_EQ(c.value, p.spec.valueKind);
        }
    }
    EXPECT_EQ(0, Parse("BAR, {T}, 4D, Items {x}, Hits {y}, 0-9]").valid);
    EXPECT_EQ(0, Parse("BAR, {T}, 3D, Series {x}, Hits {y}, 0-9]").valid);
    // The title has no closing brace, so the description ends inside it and is invalid.
    EXPECT_EQ(0, Parse("BAR, {T").valid);
}

TEST(ParseGraphSpec, ReferrerAndAgentLogsForceABarOfHitsOfTenRows) {
    for (int logFormat : {kReferrerLogFormat, kAgentLogFormat}) {
        SCOPED_TRACE(logFormat);
        // Type, timeline, kind and rows are all given values other than the forced ones, so the
        // checks fail if any of them is taken from the text.
        Parsed p = Parse("PIE=50, {T}, 2D, Timeline {x}, Users {y}, 5-30,1:Total]", logFormat);
        ASSERT_EQ(1, p.valid);
        EXPECT_EQ(GRAPH_TYPE_BAR, p.spec.graphType);
        EXPECT_EQ(0, p.spec.timeline);
        EXPECT_EQ(GRAPH_VALUE_HITS, p.spec.valueKind);
        EXPECT_EQ(0, p.spec.firstRow);
        EXPECT_EQ(9, p.spec.lastRow);
        EXPECT_EQ(0, p.spec.graph3D);  // the rest still comes from the text
        EXPECT_EQ(50, p.spec.size);
        EXPECT_EQ(1, p.spec.total);
        EXPECT_EQ(1u, p.spec.options);
    }
}

TEST(ParseGraphSpec, LongTitlesAreCutToTheirFields) {
    // A title field has 100 bytes, so 150 letters are cut to 99 and the closing null. The cut is
    // no fault, and the parts after each long title are still read.
    std::string title(150, 't');
    Parsed p = Parse("BAR, {" + title + "}, 3D, Items {" + title + "}, Hits {" + title + "}, 0-9]");
    ASSERT_EQ(1, p.valid);
    EXPECT_EQ(std::string(99, 't'), p.spec.title);
    EXPECT_EQ(std::string(99, 't'), p.spec.xAxisTitle);
    EXPECT_EQ(std::string(99, 't'), p.spec.yAxisTitle);
}

TEST(GraphSpecText, WritesTheTemplateWritersFormWhichParsesBack) {
    Parsed p = Parse("CLUSTERBAR=70, {Visitors}, 2D, Items {Days}, Percent {Share}, 2-11,1f:Total]");
    ASSERT_EQ(1, p.valid);
    std::string text = GraphSpecText(p.spec);
    // Options are written in hexadecimal as they are read: 1f becomes 31 in the spec and 1f again
    // in the text.
    EXPECT_EQ("CLUSTERBAR, {Visitors}, 2D, Items {Days}, Percent {Share}, 2-11,1f:Total", text);
    Parsed again = Parse(text + "]");
    ASSERT_EQ(1, again.valid);
    // The second parse gives the standard size 100 where the first had 70; setting them equal lets
    // the comparison cover the other members.
    again.spec.size = p.spec.size;  // the size is not written
    ExpectSameSpec(again.spec, p.spec);

    GraphSpec defaults;
    // Rows that were never set appear as 65535, the decimal form of 0xFFFF. Options are written
    // even when 0, while the Total part is left out.
    EXPECT_EQ("ZBAR, {}, 3D, Timeline {}, Hits {}, 65535-65535,0", GraphSpecText(defaults));
    defaults.graphType = 42;
    defaults.valueKind = 9;
    // rfind with position 0 can match only at the start, so this tests the prefix: codes 42 and 9
    // are out of range and give the ZBAR and Hits keywords.
    EXPECT_EQ(0u, GraphSpecText(defaults).rfind("ZBAR, {}, 3D, Timeline {}, Hits {}", 0));
}

#endif  // ZAN_FLAVOR_STREAM

// The record is kept as raw bytes in template items, so a moved member would misread stored
// templates. Graph3D, 32 bits wide, sits at 302, which is no multiple of 4: the structure has to
// stay packed.
TEST(GraphSpecImage, LayoutOfTheRecord) {
    EXPECT_EQ(386u, sizeof(GraphSpecImage));
    EXPECT_EQ(0u, offsetof(GraphSpecImage, ValueKind));
    EXPECT_EQ(1u, offsetof(GraphSpecImage, GraphType));
    EXPECT_EQ(2u, offsetof(GraphSpecImage, Title));
    EXPECT_EQ(102u, offsetof(GraphSpecImage, YAxisTitle));
    EXPECT_EQ(202u, offsetof(GraphSpecImage, XAxisTitle));
    EXPECT_EQ(302u, offsetof(GraphSpecImage, Graph3D));
    EXPECT_EQ(306u, offsetof(GraphSpecImage, Timeline));
    EXPECT_EQ(310u, offsetof(GraphSpecImage, FirstRow));
    EXPECT_EQ(312u, offsetof(GraphSpecImage, LastRow));
    EXPECT_EQ(314u, offsetof(GraphSpecImage, Total));
    EXPECT_EQ(318u, offsetof(GraphSpecImage, Size));
    EXPECT_EQ(322u, offsetof(GraphSpecImage, Options));
    EXPECT_EQ(326u, offsetof(GraphSpecImage, SuppliedData));
    EXPECT_EQ(334u, offsetof(GraphSpecImage, ValueMatrix));
    // Five settings of 4 bytes from 366 end at 386, the size of the record.
    EXPECT_EQ(366u, offsetof(GraphSpecImage, ExtraTextSettings));
}

TEST(GraphSpecImage, KeepsEveryFieldAndWritesNoPointer) {
    Parsed p = Parse("AREA=120, {Title}, 2D, Items {X}, Bytes {Y}, 4-8,3:Total]");
    ASSERT_EQ(1, p.valid);
    double values[2] = {1, 2};
    p.spec.valueMatrix = values;  // memory of the caller's: never part of the image
    // Set by hand, because parsing leaves the supplied data at zero. The count must survive in the
    // image while the pointer it belongs to is dropped.
    p.spec.seriesCount = 2;
    p.spec.extraTextSettings[4] = -7;
    GraphSpecImage image;
    // The record starts full of 0xAB, so a member that GraphSpecToImage leaves unwritten shows up,
    // as would a last title byte that is not zero.
    std::memset(&image, 0xAB, sizeof image);
    GraphSpecToImage(p.spec, &image);
    // EXPECT_EQ takes its arguments by reference, which a packed member cannot be bound to; the
    // unary plus makes a plain value of it.
    EXPECT_EQ(GRAPH_TYPE_AREA, +image.GraphType);
    EXPECT_EQ(GRAPH_VALUE_BYTES, +image.ValueKind);
    EXPECT_STREQ("Title", image.Title);
    EXPECT_EQ(0, image.Title[99]);
    EXPECT_EQ(8, +image.LastRow);
    EXPECT_EQ(120, +image.Size);
    EXPECT_EQ(0u, +image.ValueMatrix);
    EXPECT_EQ(2, +image.SeriesCount);

    GraphSpec back;
    GraphSpecFromImage(image, &back);
    EXPECT_EQ(nullptr, back.valueMatrix);
    ExpectSameSpec(back, p.spec);
}

TEST(TokenScanner, CutsATextUpAndNeverReturnsAnUnclosedPiece) {
    char text[] = "BAR=50,{Title}";
    TokenScanner scanner(text);
    EXPECT_STREQ("BAR=50", scanner.Next(","));
    // The "{" comes directly after the comma, so the piece is empty but present. Callers must tell
    // an empty piece from null, which means that no delimiter was found.
    EXPECT_STREQ("", scanner.Next("{"));
    EXPECT_STREQ("Title", scanner.Next("}"));
    // Nothing is left after the "}", so this call and the two below answer null, even the one with
    // an empty set of delimiters.
    EXPECT_EQ(nullptr, scanner.Next(","));
    EXPECT_EQ(nullptr, scanner.Next("}"));
    EXPECT_EQ(nullptr, scanner.Next(""));

    char again[] = "a-b:c";
    scanner = TokenScanner(again);  // a new text starts a new scan
    // The first character met from the set ends the piece, here the "-", though "," is listed
    // before it.
    EXPECT_STREQ("a", scanner.Next(",-"));
    EXPECT_STREQ("b", scanner.Next(",:]"));
    // The remaining "c" is not followed by "]", so it is not handed out.
    EXPECT_EQ(nullptr, scanner.Next("]"));
}

TEST(ReportText, TrimBlanksAndTheTokenPrefixes) {
    char text[] = " \t Top Pages \t ";
    EXPECT_STREQ("Top Pages", TrimBlanks(text));
    char blank[] = " \t ";
    EXPECT_STREQ("", TrimBlanks(blank));

    EXPECT_TRUE(qv::text::StartsWithNoCase("TopCountriesGraph", "topcountries"));
    // An empty prefix fits any text, while a prefix longer than the text, as in the last check,
    // does not fit.
    EXPECT_TRUE(qv::text::StartsWithNoCase("anything", ""));
    EXPECT_FALSE(qv::text::StartsWithNoCase("TopCountry", "TopCountries"));
    EXPECT_FALSE(qv::text::StartsWithNoCase("Top", "TopCountries"));
}

}  // namespace graph_spec_test
}  // namespace
ZAN_NAMESPACE_END
