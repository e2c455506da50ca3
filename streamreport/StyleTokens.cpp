/*
 * Answers the template tokens that carry a report's page style, its optional lines and columns,
 * its debug totals and a few table sections. GetStyleTokenValue packs the request into a Call, and
 * Answer tries the token families in a fixed order until one takes it. Texts go into the caller's
 * buffer, while instructions to the template writer, such as dropping a column, go out as markers.
 * The style comes from StreamReportStyle, which keeps one style in the engine's state and reads it
 * again when the report changes. The report page is shared state too: it supplies the title and
 * the produced files, and receives the next section's name.
 */
#include "streamreport/StyleTokens.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/Engine.h"
#include "platform/text/Ascii.h"
#include "report/ReportStyle.h"
#include "streamanalysis/StreamReportPage.h"
#include "streamanalysis/StreamTableValues.h"
#include "streamreport/ReportElement.h"
#include "streamreport/TableOfContents.h"
#include "streamreport/TokenValue.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;

// Marker texts, written with Marker instead of Put. A bookmark is answered at the start of an
// optional column and the removal at its end, so that the two enclose what is to be dropped.
constexpr const char* kRemoveLine = "%%RemoveLine%%";
constexpr const char* kRemoveColumn = "%%RemoveColumn%%";
constexpr const char* kBookMarkColumn = "%%BookMarkColumn%%";
// The size the debug totals count per row.
constexpr uint64_t kRowRecordSize = 580;

// The style kept for the report being written.
struct KeptStyle {
    // Context, creation time and style name form the key. The context is only compared, never
    // followed, so a freed one does no harm here; the creation time tells a new context at the
    // same address from the old one.
    const AnalysisContext* context = nullptr;
    uint32_t creationTime = 0;
    std::string name;
    // False until the first reading; otherwise a request with no context and no style name would
    // match the initial key and get an unread style.
    bool read = false;
    ReportStyle style{};
};

// One token request with all that its handlers need. The token is a view of the caller's text, so
// a Call must not outlive the GetStyleTokenValue call that made it.
struct Call : TokenValueWriter {
    ReportRun* run;
    AnalysisContext* context;
    std::string_view token;
    void* statusCallback;

    // Is wants the whole token and Begins only its start, so a token with an index in brackets can
    // match Begins but not a bare name given to Is. Both ignore case.
    bool Is(const char* name) const { return qv::text::EqualsNoCase(token, name); }
    bool Begins(const char* prefix) const { return qv::text::StartsWithNoCase(token, prefix); }
    const ReportStyle& style() const { return StreamReportStyle(run, context); }
    // The index parsers take a terminated string, which a view does not promise, hence the copy.
    long n() const { return ParseTokenRowIndex(std::string(token).c_str()); }
    long m() const { return ParseTokenSubIndex(std::string(token).c_str()); }

    // Null when the context has no tables or fewer than the number asks for.
    SummaryTable* table(uint32_t number) const {
        const TemplateTables& t = context->templateTables;
        return t.tables && number < t.tableCount ? &t.tables[number] : nullptr;
    }
    void Element(const char* section, uint32_t number) const {
        const std::string asked(token);
        ExpandReportElement(run, context, value, size, asked.c_str(), section, table(number), number, 0, markerFlag,
                            statusCallback);
    }
};

// A missing run or profile gives null, which JoinOn reads as switched off, so the callers need no
// test of their own.
const JoinwellTable* AuthUserJoin(const Call& call) {
    return call.run && call.run->profile ? call.run->profile->JoinwellAuthUser : nullptr;
}
const JoinwellTable* AddressJoin(const Call& call) {
    return call.run && call.run->profile ? call.run->profile->JoinwellIP : nullptr;
}
bool JoinOn(const JoinwellTable* join) { return join && join->Enabled; }

// The agent-log and advertisement sections, each with its table.
bool SectionToken(const Call& call) {
    struct Section {
        const char* name;
        uint32_t table;
    };
    // Tables from the agent log answer to two names. The match is on the start of the token, so
    // "TopSpidersHits[2]" belongs to TopSpiders; a name added here must not be the start of
    // another section's name.
    static constexpr Section kSections[] = {
        {"TopAdClicks", T::TopAdClicks},
        {"TopAdViews", T::TopAdViews},
        {"AgentLogTopSpiders", T::TopSpiders},
        {"TopSpiders", T::TopSpiders},
        {"AgentLogTopNetShow", T::TopNetShow},
        {"TopNetShow", T::TopNetShow},
        {"AgentLogTopRealNetwork", T::TopRealNetwork},
        {"TopRealNetwork", T::TopRealNetwork},
        {"AgentLogTopNetscape", T::TopNetscape},
        {"TopNetscape", T::TopNetscape},
        {"AgentLogTopExplorer", T::TopExplorer},
        {"TopExplorer", T::TopExplorer},
        {"TopUploads", T::TopUploads},
    };
    for (const Section& section : kSections) {
        if (!call.Begins(section.name)) continue;
        // The listed name is passed on, not the token's own start, so the expansion sees one
        // spelling whatever case the template used.
        call.Element(section.name, section.table);
        return true;
    }
    return false;
}

// The rows of the report tables and of the visit table.
template <typename Figure>
uint64_t SumOverRows(const AnalysisContext& context, Figure figure) {
    // The visit table is not among the numbered tables and is added by itself. A context without
    // tables skips the loop.
    const TemplateTables& t = context.templateTables;
    uint64_t sum = 0;
    auto add = [&](const SummaryTable* table) {
        for (uint32_t i = 0; i < StreamRowCount(table); ++i) sum += figure(table->items[i]);
    };
    for (uint32_t i = 0; t.tables && i < t.tableCount; ++i) add(&t.tables[i]);
    add(t.visitorTable);
    return sum;
}

bool DebugTotalToken(const Call& call) {
    // A lambda, so that the walk over all rows happens only when a token needs it; most calls pass
    // through here without a match.
    auto rows = [&] { return SumOverRows(*call.context, [](const NameTableItem*) { return uint64_t{1}; }); };
    if (call.Begins("TopTotalsDebugElemCount")) {
        call.Count(rows());
    } else if (call.Begins("TopTotalsDebugElemNameSize")) {
        call.Count(SumOverRows(*call.context, [](const NameTableItem* row) -> uint64_t {
            // Counts the terminator as well: a row named "abc" adds 4. A missing row or name adds
            // nothing.
            return row && row->name ? std::strlen(row->name) + 1 : 0;
        }));
    } else if (call.Begins("TopTotalsDebugElemSize")) {
        // Ten rows, for example, give 5800. The names are left out, as TopTotalsDebugElemNameSize
        // counts them.
        call.Count(rows() * kRowRecordSize);
    } else {
        return false;
    }
    return true;
}

// The page style's values; false for a name the list does not hold.
bool StyleValue(const Call& call) {
    const ReportStyle& s = call.style();
    // The row colours go by the index in the token: index 0 gets the odd row's colour and index 1
    // the even row's, so odd and even count rows from one.
    if (call.Begins("Style_RepeatRowTextColor")) {
        call.Put(call.n() % 2 == 0 ? s.OddRowTextColor : s.EvenRowTextColor);
        return true;
    }
    if (call.Begins("Style_RepeatRowBackgroundColor")) {
        call.Put(call.n() % 2 == 0 ? s.OddRowBackgroundColor : s.EvenRowBackgroundColor);
        return true;
    }
    struct Text {
        const char* name;
        const char* value;
    };
    // Built anew at each call because the values point into the style just fetched, which may have
    // been read again since the last token. The logo has two names for one value.
    const Text texts[] = {
        {"Style_BackgroundColor", s.PageBackgroundColor},
        {"Style_StandardTextColor", s.PageTextColor},
        {"Style_SectionBackgroundColor", s.SectionBackgroundColor},
        {"Style_SectionTextColor", s.SectionTextColor},
        {"Style_TitleBackgroundColor", s.TitleBackgroundColor},
        {"Style_TitleTextColor", s.TitleTextColor},
        {"Style_SubTitleBackgroundColor", s.SubTitleBackgroundColor},
        {"Style_SubTitleTextColor", s.SubTitleTextColor},
        {"Style_OddRowBackgroundColor", s.OddRowBackgroundColor},
        {"Style_OddRowTextColor", s.OddRowTextColor},
        {"Style_EvenRowBackgroundColor", s.EvenRowBackgroundColor},
        {"Style_EvenRowTextColor", s.EvenRowTextColor},
        {"Style_TableFrameColor", s.TableFrameColor},
        {"Style_BackgroundPicture", s.BackgroundFilename},
        {"Style_LogoPicture", s.LogoFilename},
        {"Style_LogoFile", s.LogoFilename},
        {"Style_StandardFontName", s.StandardFont},
        {"Style_SectionFontName", s.SectionFont},
        {"Style_TitleFontName", s.TitleFont},
        {"Style_SubTitleFontName", s.SubTitleFont},
        {"Style_TableFontName", s.TableDataFont},
        {"Style_NumberAlignment", s.NumberAlignment},
    };
    for (const Text& text : texts) {
        if (!call.Is(text.name)) continue;
        // The record's texts are terminated within their fields.
        call.Put(text.value);
        return true;
    }
    // Outside the list because it is a number and must be turned into text first.
    if (call.Is("Style_FrameWidth")) {
        call.Put(std::to_string(s.FrameWidth));
        return true;
    }
    return false;
}

// The line ends of the lines a template may drop.
void LineEnd(const Call& call) {
    // The line stays for sub-index 0 and is dropped for any other, so a description appears once
    // and not again for each sub-row.
    for (const char* name : {"EndLine_TopClientErrorsDesc", "EndLine_TopServerErrorsDesc", "EndLine_Top404ErrorsDescURL",
                             "EndLine_TopCountriesDesc"}) {
        if (call.Begins(name)) {
            if (call.m() != 0) call.Marker(kRemoveLine);
            return;
        }
    }
    for (const char* name : {"EndLine_TopCountriesServerName2Sorted", "EndLine_TopClientErrorsServerName2",
                             "EndLine_Top404ErrorsServerName2", "EndLine_TopServerErrorsServerName2"}) {
        if (call.Begins(name)) {
            // The server name is worth a line only when there are at least two servers to tell
            // apart. Without a profile the line is dropped as well.
            const ServerList* servers = call.run && call.run->profile ? &call.run->profile->Servers : nullptr;
            if (!servers || ServerList_Count(servers) < 2) call.Marker(kRemoveLine);
            return;
        }
    }
}

// The column ends of the columns a template may drop.
void ColumnEnd(const Call& call) {
    const ReportStyle& s = call.style();
    // A column that is not listed below stays, because nothing then switches it off.
    bool on = true;
    if (call.Begins("EndColumn_Hits"))
        on = s.TableColumns[0] != 0;
    else if (call.Begins("EndColumn_PercentOfTotal"))
        on = s.TableColumns[1] != 0;
    else if (call.Begins("EndColumn_UserSessions"))
        on = s.TableColumns[2] != 0;
    else if (call.Begins("EndColumn_JoinwellAuthUsers"))
        on = JoinOn(AuthUserJoin(call));
    else if (call.Begins("EndColumn_JoinwellDomain"))
        on = JoinOn(AddressJoin(call));
    if (!on) call.Marker(kRemoveColumn);
}

// The columns of a table header: its row index less one for each optional
// column that its letters name and that is off.
void ColumnCount(const Call& call) {
    const size_t open = call.token.find('[');
    // Without a bracket there is neither a count to start from nor an end to the letters.
    if (open == std::string_view::npos) return call.Put("0");
    const ReportStyle& s = call.style();
    long count = call.n();
    // The letters between the prefix and the bracket name the optional columns. With hits and user
    // sessions off and percent on, "ColumnCount_HPU[6]" gives 6 - 1 - 0 - 1 = 4.
    const std::string_view letters = call.token.substr(std::strlen("ColumnCount_"), open - std::strlen("ColumnCount_"));
    for (size_t i = 0; i < letters.size(); ++i) {
        switch (qv::text::AsciiUpper(letters[i])) {
        // The comparison counts as 1 when the column is off and as 0 when it is on.
        case 'H': count -= s.TableColumns[0] == 0; break;
        case 'P': count -= s.TableColumns[1] == 0; break;
        case 'U': count -= s.TableColumns[2] == 0; break;
        case 'D':
            if (i + 1 < letters.size()) {
                char joined = qv::text::AsciiUpper(letters[++i]);
                if (joined == 'A') count -= !JoinOn(AuthUserJoin(call));
                if (joined == 'I') count -= !JoinOn(AddressJoin(call));
            }
            break;
        default: break;
        }
    }
    call.Put(std::to_string(count));
}

// The tokens in the order they are tested; false for none of them.
bool Answer(const Call& call) {
    // Sections come first. A family that takes a token ends the search, and some answer true
    // without writing anything, which leaves an empty text.
    if (SectionToken(call)) return true;
    if (call.Is("ReportProcessTime")) {
        call.Put(ReportProcessTimeText(call.context->creationTime, static_cast<uint32_t>(std::time(nullptr))));
        return true;
    }
    if (DebugTotalToken(call)) return true;
    // A Style_ name that the list lacks ends here as not answered; no later family is tried.
    if (call.Begins("Style_")) return StyleValue(call);
    if (call.Begins("BeginShortDescription")) return call.Marker(kBookMarkColumn), true;
    if (call.Begins("EndShortDescription")) {
        // The mirror of the test for the long description below: the style's LongDescription
        // decides which of the two columns is dropped, so exactly one stays.
        if (call.style().LongDescription) call.Marker(kRemoveColumn);
        return true;
    }
    if (call.Begins("BeginLongDescription")) return call.Marker(kBookMarkColumn), true;
    if (call.Begins("EndLongDescription")) {
        if (!call.style().LongDescription) call.Marker(kRemoveColumn);
        return true;
    }
    if (call.Begins("BeginLine_")) return call.Marker("%%BookMarkLine%%"), true;
    if (call.Begins("TopOfFile_")) {
        // The name is stored before the marker goes out, so it is ready when the caller acts on
        // the marker. It keeps the template's spelling.
        TheReportPage().nextSection = std::string(call.token.substr(std::strlen("TopOfFile_")));
        return call.Marker("%%TopOfFile%%"), true;
    }
    if (call.Begins("BottomOfFile_")) return call.Marker(""), true;
    // Counts as answered even when LineEnd writes no marker; the empty answer means that the line
    // stays.
    if (call.Begins("EndLine_")) return LineEnd(call), true;
    if (call.Begins("BeginColumn_")) return call.Marker(kBookMarkColumn), true;
    if (call.Begins("EndColumn_")) return ColumnEnd(call), true;
    if (call.Begins("ColumnCount_")) return ColumnCount(call), true;
    if (call.Begins("ReportHeader")) return call.Put(TheReportPage().title), true;
    if (call.Begins("TableOfContentsData")) {
        // The report's files written so far; an empty list gives two line
        // ends.
        call.Put("");
        // The builder writes straight into the caller's buffer, past the writer, so the buffer has
        // to be checked here.
        if (call.value && call.size) BuildTableOfContentsData(TheReportPage().producedFiles.c_str(), call.value, call.size);
        return true;
    }
    return false;
}

}  // namespace

// The reference leads into the engine's state and its content changes when another report or style
// name is asked for, so use it at once and don't keep it. A null run reads the style of an empty
// name, and a null context counts as created at 0.
const ReportStyle& StreamReportStyle(const ReportRun* run, const AnalysisContext* context) {
    KeptStyle& kept = TheEngine().State<KeptStyle>();
    const std::string name = run ? run->styleName : std::string();
    const uint32_t created = context ? context->creationTime : 0;
    // The name is part of the key because a run's style can differ while the context is the same.
    if (!kept.read || kept.context != context || kept.creationTime != created || kept.name != name) {
        ReadReportStyle(name.c_str(), &kept.style);
        kept.context = context;
        kept.creationTime = created;
        kept.name = name;
        kept.read = true;
    }
    return kept.style;
}

std::string ReportProcessTimeText(uint32_t created, uint32_t now) {
    // A clock set back would make the unsigned difference wrap to a huge time; it gives 00:00:00
    // instead.
    long seconds = now > created ? static_cast<long>(now - created) : 0;
    char text[48];
    // 3725 seconds become 01:02:05. The hours are not cut at two digits: 360000 seconds give
    // 100:00:00.
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

int GetStyleTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                       int* markerFlag, void* statusCallback) {
    // Without a context the value is left untouched; every later way out has at least emptied it.
    if (!context) return 0;
    // Emptied before the search because some tokens are answered without writing, and the caller
    // must not find old text then.
    if (value && size) value[0] = '\0';
    if (!token) return 0;
    Call call{{value, size, markerFlag}, run, context, token, statusCallback};
    if (Answer(call)) return 1;
    // A token left for other families goes back with an empty value, whatever was tried on the
    // way.
    if (value && size) value[0] = '\0';
    return 0;
}

ZAN_NAMESPACE_END
