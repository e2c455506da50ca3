/*
 * Reads a graph description into a GraphSpec, writes it back as text, and converts it to and from
 * a packed binary image. The two parsers, one per engine, move a single TokenScanner from left to
 * right through shared helpers, so the order of the calls is the order of the text: type and size,
 * title, shape, x-axis title, value kind, y-axis title, row range, ending. Each helper consumes
 * the delimiter that the next one relies on. A parser answers 1 for a valid text and 0 at the
 * first part that does not fit.
 */
#include "report/GraphSpec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ByteCoding.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "platform/text/Ascii.h"
#include "report/ReportText.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The position in this table is the GRAPH_TYPE_* code: ReadTypePart stores the index and
// GraphTypeKeyword looks it up, so the order has to follow those codes.
constexpr const char* kGraphTypes[] = {"STACKEDBAR", "BAR",     "ZBAR",           "PIE",        "AREA",
                                       "LINE",       "SIDEBAR", "SIDESTACKEDBAR", "CLUSTERBAR", "SIDECLUSTERBAR"};
// Indexed by the GRAPH_VALUE_* code in ValueKindKeyword; the order has to follow those codes.
constexpr const char* kValueKinds[] = {"Hits", "Percent", "Users", "Bytes", "Visits", "Value"};

// The kind words, each recognised by its first characters, in the order
// they are tried.
struct KindWord {
    const char* word;
    // How many leading characters must match; it may not exceed the length of word. With 3 for
    // "Hits", both "hit" and "Hitlist" are accepted, while "Visits" with 6 refuses "Visit".
    size_t significant;
    uint8_t kind;
};
constexpr KindWord kKindWords[] = {
    {"Percent", 3, GRAPH_VALUE_PERCENT}, {"Users", 4, GRAPH_VALUE_USERS}, {"Hits", 3, GRAPH_VALUE_HITS},
    {"Bytes", 3, GRAPH_VALUE_BYTES},     {"Visits", 6, GRAPH_VALUE_VISITS}, {"Value", 5, GRAPH_VALUE_VALUE},
};

// The code of the first word that word begins with over its significant
// characters (any case).
template <size_t N>
bool FindWord(const char* word, const KindWord (&words)[N], uint8_t* code) {
    for (const KindWord& k : words) {
        if (std::strlen(word) >= k.significant && AsciiCompareNoCase(word, k.word, k.significant) == 0) {
            *code = k.kind;
            return true;
        }
    }
    // *code is left alone, so the caller's default survives a word that is not found.
    return false;
}

// Reports on these logs get a fixed graph: both parsers replace type, timeline, value kind and
// rows, whatever the description asks for.
bool IsForcedBarLog(int logFormat) { return logFormat == kReferrerLogFormat || logFormat == kAgentLogFormat; }

// The next piece up to one of the delimiters, trimmed; null when the text
// ends first.
char* NextPiece(TokenScanner& scanner, const char* delimiters) {
    char* piece = scanner.Next(delimiters);
    return piece ? TrimBlanks(piece) : nullptr;
}

bool ReadTitle(TokenScanner& scanner, char* title) {
    // The opening brace must have been consumed already. A title cannot contain "}", since the
    // first one ends it.
    char* piece = NextPiece(scanner, "}");
    if (!piece) return false;
    CopyCut(title, GRAPH_SPEC_TITLE_SIZE, piece);
    return true;
}

// "3D" or "2D", then "Timeline" or "Items" (before the x-axis title's
// "{"); false for any other word or a text that ends first.
bool ReadShape(TokenScanner& scanner, GraphSpec* spec) {
    char* piece = nullptr;
    // The first Next drops what stands between the title's closing brace and the comma; the second
    // takes the dimension word.
    if (!scanner.Next(",") || !(piece = NextPiece(scanner, ","))) return false;
    if (AsciiCompareNoCase(piece, "3D") == 0) {
        spec->graph3D = 1;
    } else if (AsciiCompareNoCase(piece, "2D") == 0) {
        spec->graph3D = 0;
    } else {
        return false;
    }
    // Stopping at "{" consumes the brace, so the ReadTitle that follows starts inside the x-axis
    // title: "Timeline {Date}" gives "Timeline" here and "Date" there.
    if (!(piece = NextPiece(scanner, "{"))) return false;
    if (AsciiCompareNoCase(piece, "Timeline") == 0) {
        spec->timeline = 1;
    } else if (AsciiCompareNoCase(piece, "Items") == 0) {
        spec->timeline = 0;
    } else {
        return false;
    }
    return true;
}

// What follows the row range: options (web) or a colour (stream) in
// hexadecimal into *value, or the total right away, then the total; the
// text may end before either. 1 for a valid ending, else 0.
int ReadEnding(TokenScanner& scanner, GraphSpec* spec, uint32_t* value) {
    // After the rows, "1f:Total]" stores 31 in *value and sets the total, and "1f]" stores 31
    // without a total. When the rows ended at ":", the piece is "Total" itself and *value keeps
    // its default.
    char* piece = NextPiece(scanner, ":]");
    if (!piece) return 1;
    if (qv::text::StartsWithNoCase(piece, "Total")) {
        spec->total = 1;
        return 1;
    }
    if (*piece) {
        char digits[40];
        CopyCut(digits, sizeof digits, piece);
        *value = static_cast<uint32_t>(std::strtoul(digits, nullptr, 16));
    }
    piece = NextPiece(scanner, "]");
    // A missing or empty piece means no total, but any other unknown word makes the whole
    // description invalid.
    if (!piece || !*piece || qv::text::StartsWithNoCase(piece, "No Total")) {
        spec->total = 0;
    } else if (qv::text::StartsWithNoCase(piece, "Total")) {
        spec->total = 1;
    } else {
        return 0;
    }
    return 1;
}

bool ReadKind(const char* word, uint8_t* kind) {
    // Whatever follows the percent sign is ignored.
    if (word[0] == '%') {
        *kind = GRAPH_VALUE_PERCENT;
        return true;
    }
    return FindWord(word, kKindWords, kind);
}

// The type piece of a description, with its size after the last '='.
char* CutSize(char* part, GraphSpec* spec) {
    // The text is cut in place at the last "=". Without one, the size keeps the GraphSpec default.
    if (char* equals = std::strrchr(part, '=')) {
        *equals = '\0';
        // The mask keeps the low 16 bits, and anything below 10 becomes 25: "PIE=50" gives 50,
        // "PIE=5" gives 25, and 65541 is masked to 5 and so gives 25 too.
        int size = FieldToInt(equals + 1) & 0xFFFF;
        spec->size = size < 10 ? 25 : size;
        // Trimmed again because "BAR = 50" leaves a blank behind "BAR", which the exact comparison
        // in ReadTypePart would refuse.
        part = TrimBlanks(part);
    }
    return part;
}

void ReadTypePart(char* part, GraphSpec* spec) {
    part = CutSize(part, spec);
    // The comparison is exact and case-sensitive. An unknown word is no error here: the type keeps
    // its default, whereas the streaming parser rejects it.
    for (size_t type = 0; type < std::size(kGraphTypes); ++type)
        if (std::strcmp(part, kGraphTypes[type]) == 0) spec->graphType = static_cast<uint8_t>(type);
}

// The streaming engine's keywords, each recognised by its first
// `significant` characters, in the order they are tried.
constexpr KindWord kStreamGraphTypes[] = {
    {"STACKEDBARS", 10, GRAPH_TYPE_STACKEDBAR}, {"BARS", 3, GRAPH_TYPE_BAR},
    {"ZBARS", 4, GRAPH_TYPE_ZBAR},             {"PIES", 3, GRAPH_TYPE_PIE},
    {"AREAS", 4, GRAPH_TYPE_AREA},             {"LINES", 4, GRAPH_TYPE_LINE},
    {"TAPE", 4, GRAPH_TYPE_LINE},              {"SIDEBARS", 7, GRAPH_TYPE_SIDEBAR},
    {"SIDESTACKEDBARS", 14, GRAPH_TYPE_SIDESTACKEDBAR},
};
// These codes go into the same valueKind field that ParseGraphSpec fills with GRAPH_VALUE_* codes,
// so code reading the field must know which parser filled it.
constexpr KindWord kStreamSeriesKinds[] = {
    {"Percent", 3, kSeriesPercent}, {"Users", 4, kSeriesUsers},
    {"Hits", 3, kSeriesHits},       {"Bytes", 3, kSeriesBytes},
    {"Count", 5, kSeriesCount},     {"LONGLONGCount", 13, kSeriesLongLongCount},
    {"Average", 5, kSeriesAverage}, {"Quality", 7, kSeriesQuality},
};

}  // namespace

// The spec is reset before anything is read, and on a 0 it keeps the parts read so far; use it
// only after a 1.
int ParseStreamGraphSpec(char* text, GraphSpec* spec, int reportKind) {
    *spec = GraphSpec();
    if (!text) return 0;
    TokenScanner scanner(text);

    char* piece = NextPiece(scanner, ",");
    if (!piece || !FindWord(CutSize(piece, spec), kStreamGraphTypes, &spec->graphType)) return 0;

    if (!scanner.Next("{") || !ReadTitle(scanner, spec->title)) return 0;

    if (!ReadShape(scanner, spec)) return 0;
    if (!ReadTitle(scanner, spec->xAxisTitle)) return 0;

    if (!scanner.Next(",") || !(piece = NextPiece(scanner, "{"))) return 0;
    if (piece[0] == '%') {
        spec->valueKind = kSeriesPercent;
    } else if (!FindWord(piece, kStreamSeriesKinds, &spec->valueKind)) {
        return 0;
    }
    if (!ReadTitle(scanner, spec->yAxisTitle)) return 0;

    if (!scanner.Next(",") || !(piece = NextPiece(scanner, "-"))) return 0;
    spec->firstRow = spec->lastRow = static_cast<uint16_t>(FieldToInt(piece));
    // The range may end at a comma, a colon or the closing bracket; ReadEnding goes on right
    // behind whichever it was.
    if (!(piece = NextPiece(scanner, ",:]"))) return 0;
    spec->lastRow = static_cast<uint16_t>(FieldToInt(piece));

    // Replaced only after the parts were read, so a malformed description fails for these logs as
    // well. The ending is still taken from the text.
    if (IsForcedBarLog(reportKind)) {
        spec->graphType = GRAPH_TYPE_BAR;
        spec->timeline = 0;
        spec->valueKind = kSeriesHits;
        spec->firstRow = 0;
        spec->lastRow = 9;
    }

    return ReadEnding(scanner, spec, &spec->colour);
}

int ParseGraphSpec(char* text, GraphSpec* spec, int logFormat) {
    // In the streaming flavor the rest of this function is not reached, and logFormat serves as
    // the report kind.
    if constexpr (Flavor::kStream) return ParseStreamGraphSpec(text, spec, logFormat);
    *spec = GraphSpec();
    if (!text) return 0;
    TokenScanner scanner(text);
    const bool forcedBar = IsForcedBarLog(logFormat);

    char* piece = NextPiece(scanner, ",");
    if (!piece) return 0;
    ReadTypePart(piece, spec);
    if (forcedBar) spec->graphType = GRAPH_TYPE_BAR;

    if (!scanner.Next("{") || !ReadTitle(scanner, spec->title)) return 0;

    if (!ReadShape(scanner, spec)) return 0;
    if (forcedBar) spec->timeline = 0;
    if (!ReadTitle(scanner, spec->xAxisTitle)) return 0;

    if (!scanner.Next(",") || !(piece = NextPiece(scanner, "{"))) return 0;
    if (!ReadKind(piece, &spec->valueKind)) return 0;
    // The kind word must still be a known one before it is replaced, otherwise the line above has
    // already answered 0.
    if (forcedBar) spec->valueKind = GRAPH_VALUE_HITS;
    if (!ReadTitle(scanner, spec->yAxisTitle)) return 0;

    if (!scanner.Next(",") || !(piece = NextPiece(scanner, "-"))) return 0;
    spec->firstRow = static_cast<uint16_t>(FieldToInt(piece));
    if (!(piece = NextPiece(scanner, ",:]"))) return 0;
    spec->lastRow = static_cast<uint16_t>(FieldToInt(piece));
    if (forcedBar) {
        spec->firstRow = 0;
        spec->lastRow = 9;
    }

    return ReadEnding(scanner, spec, &spec->options);
}

const char* GraphTypeKeyword(int graphType) {
    // A code outside the table yields a valid keyword rather than null, so the result can go
    // straight into the text.
    return graphType >= 0 && graphType < static_cast<int>(std::size(kGraphTypes)) ? kGraphTypes[graphType] : "ZBAR";
}

const char* ValueKindKeyword(int valueKind) {
    return valueKind >= 0 && valueKind < static_cast<int>(std::size(kValueKinds)) ? kValueKinds[valueKind] : "Hits";
}

std::string GraphSpecText(const GraphSpec& spec) {
    // Texts of at most 99 characters each, and the numbers: room enough.
    char text[3 * GRAPH_SPEC_TITLE_SIZE + 128];
    // The options are written in hexadecimal because ReadEnding reads base 16: 31 becomes "1f".
    // The size is not written, so a text read back has the default size, and a missing ":Total"
    // reads back as no total.
    std::snprintf(text, sizeof text, "%s, {%.99s}, %s, %s {%.99s}, %s {%.99s}, %d-%d,%lx%s",
                  GraphTypeKeyword(spec.graphType), spec.title, spec.graph3D ? "3D" : "2D",
                  spec.timeline ? "Timeline" : "Items", spec.xAxisTitle, ValueKindKeyword(spec.valueKind),
                  spec.yAxisTitle, spec.firstRow, spec.lastRow, static_cast<unsigned long>(spec.options),
                  spec.total ? ":Total" : "");
    return text;
}

// The order of the Put calls is the layout of the image, and GraphSpecFromImage has to read the
// same order and widths; change both together.
void GraphSpecToImage(const GraphSpec& spec, GraphSpecImage* image) {
    std::vector<uint8_t> bytes;
    bytes.reserve(sizeof(GraphSpecImage));
    ByteWriter out(bytes);
    out.PutU8(spec.valueKind);
    out.PutU8(spec.graphType);
    out.PutText(spec.title, GRAPH_SPEC_TITLE_SIZE);
    out.PutText(spec.yAxisTitle, GRAPH_SPEC_TITLE_SIZE);
    out.PutText(spec.xAxisTitle, GRAPH_SPEC_TITLE_SIZE);
    out.PutI32(spec.graph3D);
    out.PutI32(spec.timeline);
    out.PutU16(spec.firstRow);
    out.PutU16(spec.lastRow);
    out.PutI32(spec.total);
    out.PutI32(spec.size);
    out.PutU32(spec.options);
    out.PutI32(spec.suppliedData);
    out.PutI32(spec.grouped);
    // The four pointer slots are written as 0: the image carries the counts but none of the data
    // they count.
    out.PutU32(0);  // value matrix
    out.PutI32(spec.seriesCount);
    out.PutU32(0);  // legend texts
    out.PutI32(spec.legendCount);
    out.PutU32(0);  // point labels
    out.PutI32(spec.pointLabelCount);
    out.PutU32(0);  // extra texts
    out.PutI32(spec.extraTextCount);
    for (int32_t setting : spec.extraTextSettings) out.PutI32(setting);
    // This checks the size of the structure, not the number of bytes written. The Put calls must
    // add up to the same 386, as the copy below reads that many.
    static_assert(sizeof(GraphSpecImage) == 386);
    std::memcpy(image, bytes.data(), sizeof(GraphSpecImage));
}

void GraphSpecFromImage(const GraphSpecImage& image, GraphSpec* spec) {
    *spec = GraphSpec();
    // The spec was reset first, so a field that has no place in the image, such as colour, ends
    // with its default.
    ByteReader in(&image, sizeof image);
    // Takes the pointer slots only to move past them; their values are dropped.
    uint32_t pointer;
    in.ReadU8(&spec->valueKind);
    in.ReadU8(&spec->graphType);
    in.ReadText(spec->title, GRAPH_SPEC_TITLE_SIZE - 1);
    // The text read stops one byte short of the field, so its last byte is skipped to reach the
    // next field.
    in.Skip(1);
    in.ReadText(spec->yAxisTitle, GRAPH_SPEC_TITLE_SIZE - 1);
    in.Skip(1);
    in.ReadText(spec->xAxisTitle, GRAPH_SPEC_TITLE_SIZE - 1);
    in.Skip(1);
    in.ReadI32(&spec->graph3D);
    in.ReadI32(&spec->timeline);
    in.ReadU16(&spec->firstRow);
    in.ReadU16(&spec->lastRow);
    in.ReadI32(&spec->total);
    in.ReadI32(&spec->size);
    in.ReadU32(&spec->options);
    in.ReadI32(&spec->suppliedData);
    in.ReadI32(&spec->grouped);
    in.ReadU32(&pointer);
    in.ReadI32(&spec->seriesCount);
    in.ReadU32(&pointer);
    in.ReadI32(&spec->legendCount);
    in.ReadU32(&pointer);
    in.ReadI32(&spec->pointLabelCount);
    in.ReadU32(&pointer);
    in.ReadI32(&spec->extraTextCount);
    for (int32_t& setting : spec->extraTextSettings) in.ReadI32(&setting);
}

ZAN_NAMESPACE_END
