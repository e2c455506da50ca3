// The page-style, column-count and column-end words of a report: the run's
// style (style.ini) as the report script reads it.
#include <iterator>
#include <string>

#include "foundation/StringHelpers.h"
#include "report/ReportStyle.h"
#include "webreport/TableSection.h"

// Answers three families of script words from the report style: style values as text, the number
// of columns a table has left, and the text at a column's end. Each function looks its word up in
// its own constant list through Find, ignoring case, and then asks StyleOf for the style. The last
// two families must agree, as both read TableColumns: a column that is switched off lowers the
// count and gets the remove marker at its end. An unknown word gives an empty text, or the count
// as it came in.
ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kRemoveColumn = "%%RemoveColumn%%";

// Columns of "Table Columns": 0 hits, 1 percent of total, 2 users.
enum Column { kHits = 0, kPercent = 1, kUsers = 2 };

// Without a run the style is still filled, by ReadReportStyle with a null source; the braces zero
// the fields first, so none is left undefined.
ReportStyle StyleOf(const ReportRun* run) {
    if (run) return RunReportStyle(*run);
    ReportStyle style{};
    ReadReportStyle(nullptr, &style);
    return style;
}

using StyleField = std::string (*)(const ReportStyle& style, int32_t index);

// The field is a plain function pointer, so the lambdas in the list must not capture anything.
struct StyleWord {
    const char* word;
    StyleField field;
};

// Builds a std::string of its own, so the text outlives the temporary style that StyleToken_Render
// reads it from. The index is ignored.
#define QV_STYLE_TEXT(member) [](const ReportStyle& s, int32_t) { return std::string(s.member); }

const StyleWord kStyleWords[] = {
    {"Style_BackgroundColor", QV_STYLE_TEXT(PageBackgroundColor)},
    {"Style_StandardTextColor", QV_STYLE_TEXT(PageTextColor)},
    {"Style_SectionBackgroundColor", QV_STYLE_TEXT(SectionBackgroundColor)},
    {"Style_SectionTextColor", QV_STYLE_TEXT(SectionTextColor)},
    {"Style_TitleBackgroundColor", QV_STYLE_TEXT(TitleBackgroundColor)},
    {"Style_TitleTextColor", QV_STYLE_TEXT(TitleTextColor)},
    {"Style_SubTitleBackgroundColor", QV_STYLE_TEXT(SubTitleBackgroundColor)},
    {"Style_SubTitleTextColor", QV_STYLE_TEXT(SubTitleTextColor)},
    {"Style_OddRowBackgroundColor", QV_STYLE_TEXT(OddRowBackgroundColor)},
    {"Style_OddRowTextColor", QV_STYLE_TEXT(OddRowTextColor)},
    {"Style_EvenRowBackgroundColor", QV_STYLE_TEXT(EvenRowBackgroundColor)},
    {"Style_EvenRowTextColor", QV_STYLE_TEXT(EvenRowTextColor)},
    // Row 0 is the first, an odd row.
    {"Style_RepeatRowBackgroundColor",
     [](const ReportStyle& s, int32_t index) {
         // Indexes 0, 2 and 4 take the odd-row colour and 1, 3 and 5 the even-row one, because the
         // index starts at 0 while rows are named from 1.
         return std::string(index % 2 == 0 ? s.OddRowBackgroundColor : s.EvenRowBackgroundColor);
     }},
    {"Style_RepeatRowTextColor",
     [](const ReportStyle& s, int32_t index) {
         return std::string(index % 2 == 0 ? s.OddRowTextColor : s.EvenRowTextColor);
     }},
    {"Style_TableFrameColor", QV_STYLE_TEXT(TableFrameColor)},
    {"Style_BackgroundPicture", QV_STYLE_TEXT(BackgroundFilename)},
    {"Style_LogoFile", QV_STYLE_TEXT(LogoFilename)},
    {"Style_LogoPicture", QV_STYLE_TEXT(LogoFilename)},
    {"Style_StandardFontName", QV_STYLE_TEXT(StandardFont)},
    {"Style_SectionFontName", QV_STYLE_TEXT(SectionFont)},
    {"Style_TitleFontName", QV_STYLE_TEXT(TitleFont)},
    {"Style_SubTitleFontName", QV_STYLE_TEXT(SubTitleFont)},
    {"Style_TableFontName", QV_STYLE_TEXT(TableDataFont)},
    {"Style_NumberAlignment", QV_STYLE_TEXT(NumberAlignment)},
    {"Style_FrameWidth", [](const ReportStyle& s, int32_t) { return std::to_string(s.FrameWidth); }},
};

#undef QV_STYLE_TEXT

// The columns a ColumnCount_ word counts.
struct ColumnSet {
    // The flags say which switchable columns the table contains; ColumnCountToken_Render takes off
    // only those.
    const char* word;
    bool hits, percent, users;
};
constexpr ColumnSet kColumnSets[] = {
    {"ColumnCount_HP", true, true, false},
    {"ColumnCount_HPU", true, true, true},
    {"ColumnCount_HU", true, false, true},
    {"ColumnCount_PU", false, true, true},
};

// The column value is used directly as an index into TableColumns, so it must keep to that array's
// order.
struct EndColumnWord {
    const char* word;
    Column column;
};
constexpr EndColumnWord kEndColumnWords[] = {
    {"EndColumn_Hits", kHits},
    {"EndColumn_PercentOfTotal", kPercent},
    {"EndColumn_UserSessions", kUsers},
};

// Works on any array whose entries have a word member. A null token matches nothing.
template <typename Table>
const auto* Find(const Table& table, const char* token) {
    for (const auto& entry : table)
        if (token && AsciiCompareNoCase(entry.word, token) == 0) return &entry;
    // The cast gives the null the same pointer type as the return above, which the deduced return
    // type requires.
    return static_cast<decltype(&*std::begin(table))>(nullptr);
}

}  // namespace

std::string StyleToken_Render(ReportRun* run, const char* token, int32_t index) {
    const StyleWord* word = Find(kStyleWords, token);
    if (!word) return "";
    return word->field(StyleOf(run), index);
}

// The n passed in is the count with all columns shown. With percent and users switched off,
// ColumnCount_HPU turns 5 into 3, while ColumnCount_HP gives 4 because users are not in its set.
int32_t ColumnCountToken_Render(ReportRun* run, const char* token, int32_t n) {
    const ColumnSet* set = Find(kColumnSets, token);
    if (!set) return n;
    ReportStyle style = StyleOf(run);
    if (set->hits && !style.TableColumns[kHits]) --n;
    if (set->percent && !style.TableColumns[kPercent]) --n;
    if (set->users && !style.TableColumns[kUsers]) --n;
    return n;
}

std::string EndColumnToken_Render(ReportRun* run, const char* token) {
    const EndColumnWord* word = Find(kEndColumnWords, token);
    if (!word) return "";
    // A visible column adds no text; only a switched-off one yields the marker.
    return StyleOf(run).TableColumns[word->column] ? "" : kRemoveColumn;
}

ZAN_NAMESPACE_END
