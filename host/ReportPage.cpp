/*
 * Builds a report page in one pass: the template is read line by line, the tokens of a line are
 * asked in order, and their answers are appended to one growing output. Removal is done by
 * truncation. Begin tokens and bookmark answers push an output position onto a stack, and the
 * matching end can cut the output back to it, so a token has already been asked when its text
 * goes. Two helpers serve a page once it is built: one turns HTML into plain text, the other finds
 * the images the text does not name.
 */
#include "host/ReportPage.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/text/Ascii.h"
#include "platform/text/Html.h"

namespace quorvane {
namespace {

constexpr std::string_view kRemove = "%%Remove%%";
constexpr std::string_view kKeep = "%%Keep%%";
constexpr std::string_view kBookMark = "%%BookMark%%";
constexpr std::string_view kBookMarkChapter = "%%BookMarkChapter%%";
constexpr std::string_view kBookMarkColumn = "%%BookMarkColumn%%";
constexpr std::string_view kRemoveChapter = "%%RemoveChapter%%";
constexpr std::string_view kRemoveColumn = "%%RemoveColumn%%";

// What an existing row whose name is the empty text shows in its Desc cell.
constexpr std::string_view kUnnamedRow = "(none)";

// Structural heads are at least this long (shorter ones are plain words).
constexpr size_t kStructuralHead = 10;

using qv::text::EndsWithNoCase;
using qv::text::StartsWithNoCase;
// The loop bound keeps strncasecmp inside text, which as a view need not end in a NUL. A part
// longer than text gives no round of the loop and so false.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (strncasecmp(text.data() + i, part.data(), part.size()) == 0) return true;
    return false;
}
// The cast matters: isalnum is undefined for a negative char, which a byte above 127 becomes where
// char is signed.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The whole answer is compared, with case, so text that merely contains a marker is still handled
// as ordinary text. Line sends a match to Structure; PageTextOfAnswer leaves it unescaped.
bool IsMarker(std::string_view answer) {
    return answer == kRemove || answer == kKeep || answer == kBookMark || answer == kBookMarkChapter ||
           answer == kBookMarkColumn || answer == kRemoveChapter || answer == kRemoveColumn;
}

// "i" or "i,c" (decimal, with an optional '-'); false for anything else.
bool ParseIndexAndCount(std::string_view text, int32_t* index, int32_t* count) {
    // An empty part and a lone '-' are refused, so "3," and ",3" are no index and count.
    auto number = [](std::string_view part, int32_t* out) {
        if (part.empty()) return false;
        size_t i = part[0] == '-' ? 1 : 0;
        if (i == part.size()) return false;
        long value = 0;
        for (; i < part.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(part[i]))) return false;
            // Clamped after each digit, not at the end, so that with a 64-bit long a long run of
            // digits cannot overflow: "99999999999" gives 2147483647.
            value = std::min(value * 10 + (part[i] - '0'), 0x7FFFFFFFL);
        }
        *out = static_cast<int32_t>(part[0] == '-' ? -value : value);
        return true;
    };
    // "2,1" gives index 2 and count 1; "1,2,3" fails because "2,3" is no number. *index may
    // already be written when the count fails, so ParseReportToken passes locals and copies them
    // on true.
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) return number(text, index);
    return number(text.substr(0, comma), index) && number(text.substr(comma + 1), count);
}

enum class MarkKind { Section, Chapter, Column };

struct Mark {
    MarkKind kind;
    // An offset into the output, not the template. Sections and chapters are marked at the start
    // of their token's line, a column at the token itself, so that cutting a column leaves the
    // cells before it in the row.
    size_t position;
    int sections = 0;  // chapters: the section ends met, and the removed ones
    int removed = 0;
};

// Good for one page: Run moves the output away. The writer holds a view of the template and a
// reference to the options, so both must outlive it.
class PageWriter {
public:
    PageWriter(std::string_view text, const ReportPageOptions& options) : text_(text), options_(options) {
        // Counted up front, since progress is told a total from the first section end on. This
        // search minds case and wants "%%" right after the word, while ParseReportToken does
        // neither, so the count can fall short of the ends met.
        for (size_t at = text.find("EndSection%%"); at != std::string_view::npos;
             at = text.find("EndSection%%", at + 1))
            ++totalSections_;
    }

    ReportPage Run() {
        size_t start = 0;
        while (start < text_.size() && !page_.stopped) {
            size_t end = text_.find('\n', start);
            // The line feed belongs to its line, so a dropped line leaves no empty one behind. A
            // last line without a line feed ends with the text.
            end = end == std::string_view::npos ? text_.size() : end + 1;
            Line(text_.substr(start, end - start));
            start = end;
        }
        page_.text = std::move(out_);
        return std::move(page_);
    }

private:
    // One line with its line end.
    void Line(std::string_view line) {
        // The point the output returns to when this line is dropped. CutTo can lower it in
        // mid-line.
        lineStart_ = out_.size();
        int tokens = 0, values = 0, emptyValues = 0;
        std::vector<size_t> unnamed;  // where a row's empty name was written
        bool dropLine = false;
        size_t pos = 0;
        while (!dropLine) {
            size_t open = line.find("%%", pos);
            // The search sees just this line, so a token has to open and close on the same one.
            size_t close = open == std::string_view::npos ? open : line.find("%%", open + 2);
            if (close == std::string_view::npos) {
                out_.append(line.substr(pos));
                break;
            }
            ReportTokenCall call;
            ReportTokenKind kind;
            if (!ParseReportToken(line.substr(open + 2, close - open - 2), &call, &kind)) {
                // Only the opening "%%" is written, and the search resumes right behind it, so the
                // pair that seemed to close may open a token. In "50%% wide %%Hits%%" the text "
                // wide " is refused and Hits is still asked.
                out_.append(line.substr(pos, open + 2 - pos));
                pos = open + 2;
                continue;
            }
            out_.append(line.substr(pos, open - pos));
            pos = close + 2;
            ++tokens;
            ++page_.tokens;
            std::string answer = options_.answer ? options_.answer(call) : std::string();
            if (IsMarker(answer) || kind == ReportTokenKind::BeginSection || kind == ReportTokenKind::EndSection ||
                kind == ReportTokenKind::BeginChapter || kind == ReportTokenKind::EndChapter) {
                // On true, Structure has done the cutting and the loop ends, so later tokens of
                // this line are not asked.
                dropLine = Structure(call, kind, answer);
                continue;
            }
            // This has to come before the counting of values. Counted, the empty answer that
            // closes a kept column would make a heading row, which has no other value tokens, look
            // like a row without data, and it would be left out.
            if (answer.empty() && StartsWithNoCase(call.word, "End") && !marks_.empty() &&
                marks_.back().kind == MarkKind::Column) {
                marks_.pop_back();  // a column that stays
                continue;
            }
            // Page-style values shape the page; they are not the line's data.
            if (!StartsWithNoCase(call.word, "Style_")) {
                ++values;
                if (answer.empty()) ++emptyValues;
            }
            if (kind == ReportTokenKind::Graph && !answer.empty()) page_.images.push_back(answer);
            // Offsets are noted here and filled after the loop from the last to the first, so that
            // an insertion does not shift those still to be filled.
            if (answer.empty() && EndsWithNoCase(call.word, "Desc")) unnamed.push_back(out_.size());
            out_ += PageTextOfAnswer(call, kind, answer);
        }
        if (dropLine) return;
        // A row answering "" and "" has 2 values, 2 of them empty, and goes despite its markup;
        // with "" and "12" it has 1 empty and stays. A line without values goes if it wrote
        // nothing but white space, so markup with Style_ tokens stays.
        if (tokens > 0 && ((values > 0 && emptyValues == values) || (values == 0 && BlankSince(lineStart_)))) {
            out_.resize(lineStart_);
            return;
        }
        // A row that is there (its other cells answered) but whose name is
        // the empty text, such as the file type of addresses without an
        // extension or the phrase of a search without words, is shown so.
        if (emptyValues < values)
            for (auto at = unnamed.rbegin(); at != unnamed.rend(); ++at) out_.insert(*at, kUnnamedRow);
    }

    // A marker answer or a structural token. True when the rest of the line
    // goes.
    bool Structure(const ReportTokenCall& call, ReportTokenKind kind, std::string_view answer) {
        // The kind is tested beside the answer, so a begin token opens its mark whatever it
        // answers.
        if (kind == ReportTokenKind::BeginSection || answer == kBookMark) {
            marks_.push_back({MarkKind::Section, lineStart_});
            return false;
        }
        if (kind == ReportTokenKind::BeginChapter || answer == kBookMarkChapter) {
            marks_.push_back({MarkKind::Chapter, lineStart_});
            return false;
        }
        if (answer == kBookMarkColumn) {
            marks_.push_back({MarkKind::Column, out_.size()});
            return false;
        }
        // An answer other than "%%Remove%%", the empty text included, keeps the section.
        if (kind == ReportTokenKind::EndSection) return EndSection(call, answer == kRemove);
        if (kind == ReportTokenKind::EndChapter) return EndChapter(answer == kRemoveChapter);
        // From a token that is no chapter end, this answer closes and cuts the innermost open
        // chapter at once.
        if (answer == kRemoveChapter) return EndChapter(true);
        if (answer == kRemoveColumn) {
            // The column the innermost mark opened; without one the answer
            // is dropped.
            if (!marks_.empty() && marks_.back().kind == MarkKind::Column) {
                CutTo(marks_.back().position);
                marks_.pop_back();
            }
            return false;
        }
        // Reached for tokens that end neither a section nor a chapter, as those have returned
        // above.
        if (answer == kRemove) {
            out_.resize(lineStart_);
            return true;
        }
        return false;  // %%Keep%% elsewhere
    }

    bool EndSection(const ReportTokenCall& call, bool remove) {
        std::optional<Mark> mark = PopTo(MarkKind::Section);
        ++page_.sections;
        bool removed = false;
        if (remove) {
            // Without a mark, just the current line is cut.
            CutTo(mark ? mark->position : lineStart_);
            ++page_.removedSections;
            removed = true;
        }
        // The section is credited to the innermost chapter still open. EndChapter compares the two
        // counts to tell whether anything in the chapter is left.
        for (size_t i = marks_.size(); i-- > 0;) {
            if (marks_[i].kind != MarkKind::Chapter) continue;
            ++marks_[i].sections;
            if (removed) ++marks_[i].removed;
            break;
        }
        if (options_.progress) {
            // The kind guarantees that the word ends in "EndSection", so the subtraction cannot
            // wrap: "TopDocumentsEndSection" gives "TopDocuments", "EndSection" alone the empty
            // text.
            std::string section = call.word.substr(0, call.word.size() - std::string_view("EndSection").size());
            // The larger number is passed as the total, so that done cannot exceed it when the
            // count made up front was too low.
            if (!options_.progress(page_.sections, std::max(totalSections_, page_.sections), section))
                page_.stopped = true;
        }
        // For a kept section the rest of the line is still processed, and Line leaves the line out
        // if it stays blank. A stop ends the line here, and Run then reads no further.
        return removed || page_.stopped;
    }

    bool EndChapter(bool remove) {
        std::optional<Mark> mark = PopTo(MarkKind::Chapter);
        // With 2 sections met and 2 removed the chapter goes; with 2 and 1 it stays. A chapter in
        // which no section ended stays too, hence the test for more than 0.
        if (!remove && mark && options_.hideBlankChapters && mark->sections > 0 && mark->removed == mark->sections)
            remove = true;
        if (!remove) return false;
        CutTo(mark ? mark->position : lineStart_);
        ++page_.removedChapters;
        return true;
    }

    // Pops marks down to and including the innermost one of kind (the inner
    // ones of other kinds were left open); none when there is none.
    std::optional<Mark> PopTo(MarkKind kind) {
        for (size_t i = marks_.size(); i-- > 0;) {
            if (marks_[i].kind != kind) continue;
            Mark mark = marks_[i];
            marks_.resize(i);
            return mark;
        }
        return std::nullopt;
    }

    // The minimum keeps resize from growing the output with NUL characters when the position lies
    // past an earlier cut. lineStart_ follows, or a later drop of this line would do the same.
    void CutTo(size_t position) {
        position = std::min(position, out_.size());
        out_.resize(position);
        lineStart_ = std::min(lineStart_, position);
    }

    bool BlankSince(size_t position) const {
        return std::all_of(out_.begin() + static_cast<std::ptrdiff_t>(std::min(position, out_.size())), out_.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    }

    std::string_view text_;
    const ReportPageOptions& options_;
    std::string out_;
    // Innermost mark last. Ends search from the back, which is what lets chapters, sections and
    // columns nest.
    std::vector<Mark> marks_;
    size_t lineStart_ = 0;
    int totalSections_ = 0;
    ReportPage page_;
};

}  // namespace

bool ParseReportToken(std::string_view text, ReportTokenCall* call, ReportTokenKind* kind) {
    size_t wordEnd = 0;
    while (wordEnd < text.size() && IsWordChar(text[wordEnd])) ++wordEnd;
    if (wordEnd == 0) return false;
    std::string_view rest = text.substr(wordEnd);
    if (!rest.empty() && rest[0] != '[' && rest[0] != '{') return false;
    *call = ReportTokenCall{};
    call->word = std::string(text.substr(0, wordEnd));
    std::string_view word = call->word;
    *kind = ReportTokenKind::Value;
    // Structural words return before their bracket is looked at, so "[TABLE,{Browsers}]" reaches
    // neither index nor parameters. The length limit of 10 just admits the bare "EndSection" and
    // "EndChapter".
    if (word.size() >= kStructuralHead) {
        if (EndsWithNoCase(word, "BeginSection")) *kind = ReportTokenKind::BeginSection;
        else if (EndsWithNoCase(word, "EndSection")) *kind = ReportTokenKind::EndSection;
        else if (EndsWithNoCase(word, "BeginChapter")) *kind = ReportTokenKind::BeginChapter;
        else if (EndsWithNoCase(word, "EndChapter")) *kind = ReportTokenKind::EndChapter;
        if (*kind != ReportTokenKind::Value) return true;
    }
    // A graph keeps its bracket whole, since its contents are no index. Without a bracket, or with
    // a word under 10 characters such as "BarGraph", the token is an ordinary value.
    if (!rest.empty() && rest[0] == '[' && word.size() >= kStructuralHead && EndsWithNoCase(word, "Graph")) {
        *kind = ReportTokenKind::Graph;
        call->parameters = std::string(rest);
        return true;
    }
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        int32_t index = 0, count = 0;
        // Bracket text that is no number, such as "[first]", is not an error: index and count stay
        // 0.
        if (ParseIndexAndCount(rest.substr(1, close - 1), &index, &count)) {
            call->index = index;
            call->count = count;
        }
        rest = rest.substr(close + 1);
    }
    if (!rest.empty()) {
        // The last '}' closes the parameters, so inner braces survive: "{A:1;B:{2}}" gives
        // "A:1;B:{2}". Text after the bracket that does not start with '{' makes the whole no
        // token.
        size_t close = rest.rfind('}');
        if (rest[0] != '{' || close == std::string_view::npos) return false;
        call->parameters = std::string(rest.substr(1, close - 1));
    }
    return true;
}

std::string EscapeHtml(std::string_view text) { return qv::text::HtmlEscaped(text); }

namespace {

// A path cell answers its steps' titles, the character 29, their page names,
// 29 and the names again; the steps of each part are separated by the
// character 30.
constexpr char kPathGroupSeparator = '\x1d';
constexpr char kPathStepSeparator = '\x1e';

// Gives at least one part, the empty one for empty text, which is why PathPageText may read
// groups[0] unchecked. The parts are views into text and last no longer than it does.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The steps of a path, each shown by its title (its page name when it has
// none), joined by arrows.
std::string PathPageText(std::string_view answer) {
    std::vector<std::string_view> groups = SplitAt(answer, kPathGroupSeparator);
    std::vector<std::string_view> titles = SplitAt(groups[0], kPathStepSeparator);
    std::vector<std::string_view> names = SplitAt(groups.size() > 1 ? groups[1] : std::string_view(), kPathStepSeparator);
    std::string out;
    // Runs over the longer list, as titles and names may differ in number. Titles "Home", "" and
    // names "/", "/a" give "Home &rarr; /a"; a step with neither is skipped without an arrow.
    for (size_t i = 0; i < std::max(titles.size(), names.size()); ++i) {
        std::string_view title = i < titles.size() ? titles[i] : std::string_view();
        std::string_view label = !title.empty() ? title : i < names.size() ? names[i] : std::string_view();
        if (label.empty()) continue;
        if (!out.empty()) out.append(" &rarr; ");
        qv::text::AppendHtmlEscaped(&out, label);
    }
    return out;
}

}  // namespace

// The order of the tests decides what is left unescaped. The exceptions come first, and whatever
// matches none of them is escaped at the end.
std::string PageTextOfAnswer(const ReportTokenCall& call, ReportTokenKind kind, std::string_view answer) {
    if (kind == ReportTokenKind::Graph || IsMarker(answer) || StartsWithNoCase(call.word, "Style_"))
        return std::string(answer);
    // The blank cell of a repeated query row.
    if (answer == "&nbsp") return std::string(answer);
    // Recognized by the separator in the answer, not by the word, and tested before Joinwell data.
    // PathPageText escapes the labels itself.
    if (answer.find(kPathGroupSeparator) != std::string_view::npos) return PathPageText(answer);
    // The data of a Joinwell join is markup the engine made: each value of
    // the outside table escaped, the values joined with "<BR>".
    if (ContainsNoCase(call.word, "JoinwellData")) return std::string(answer);
    std::string out;
    out.reserve(answer.size());
    qv::text::AppendHtmlEscaped(&out, answer);
    return out;
}

// Works in two passes: the first drops tags and reads entities into text, with more line ends than
// needed; the second trims the lines and folds the blank ones.
std::string HtmlToText(std::string_view html) {
    std::string text;
    size_t i = 0;
    auto tagName = [&](size_t open, bool* closing) {
        size_t j = open + 1;
        *closing = j < html.size() && html[j] == '/';
        if (*closing) ++j;
        size_t k = j;
        while (k < html.size() && std::isalnum(static_cast<unsigned char>(html[k]))) ++k;
        std::string name(html.substr(j, k - j));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t close = html.find('>', i);
            // A '<' without a later '>' ends the reading; what follows it is not part of the text.
            if (close == std::string_view::npos) break;
            bool closing = false;
            std::string name = tagName(i, &closing);
            i = close + 1;
            if (!closing && (name == "script" || name == "style" || name == "head")) {
                // The body is jumped over by looking for its end tag, in any case, because a
                // script may hold '<' and '>' that are no tags. Without an end tag the rest of the
                // page is skipped.
                std::string end = "</" + name;
                size_t at = i;
                for (; at < html.size(); ++at)
                    if (strncasecmp(html.data() + at, end.c_str(), end.size()) == 0) break;
                size_t after = html.find('>', at);
                i = after == std::string_view::npos ? html.size() : after + 1;
                continue;
            }
            if (name == "td" || name == "th") {
                // The tab is written at the end of a cell, so the last cell of a row leaves one
                // too; the second pass strips it.
                if (closing) text += '\t';
            } else if (name == "br" || name == "tr" || name == "p" || name == "li" || name == "div" ||
                       name == "table" || (name.size() == 2 && name[0] == 'h' && std::isdigit(static_cast<unsigned char>(name[1])))) {
                // Opening and closing tags both break the line. The surplus is harmless because
                // blank lines are folded below.
                text += '\n';
            }
            continue;
        }
        if (c == '&') {
            // "&nbsp;" must stand before "&nbsp", or its ';' would be left in the text. What is
            // read is not read again: "&amp;lt;" becomes "&lt;", not '<'.
            static const std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '},
                {"&nbsp", ' '}};
            bool matched = false;
            for (const auto& [entity, value] : kEntities) {
                if (html.substr(i, entity.size()) == entity) {
                    text += value;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        if (c != '\r') text += c == '\n' ? '\n' : c;
        ++i;
    }
    // Tidy: no blanks at line ends, at most one empty line in a row.
    std::string tidy;
    size_t start = 0;
    int blank = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        // Only spaces are taken from the front. A leading tab stands for an empty first cell, and
        // dropping it would shift the row's columns.
        size_t first = 0;
        while (first < line.size() && line[first] == ' ') ++first;
        line.erase(0, first);
        if (line.empty()) {
            // The first blank line of a run is written, and none before the first text.
            if (++blank == 1 && !tidy.empty()) tidy += '\n';
        } else {
            blank = 0;
            tidy += line + '\n';
        }
        start = end + 1;
    }
    return tidy;
}

// Graph answers enter the page unescaped, so a plain search for the name finds them. A name
// answered twice is listed once, in the order of page.images.
std::vector<std::string> UnreferencedImages(const ReportPage& page) {
    std::vector<std::string> unreferenced;
    for (const std::string& image : page.images)
        if (page.text.find(image) == std::string::npos &&
            std::find(unreferenced.begin(), unreferenced.end(), image) == unreferenced.end())
            unreferenced.push_back(image);
    return unreferenced;
}

// The writer lives just for this call, and the page returned owns its text, so the template and
// the options may go afterwards.
ReportPage RenderReportPage(std::string_view templateText, const ReportPageOptions& options) {
    return PageWriter(templateText, options).Run();
}

}  // namespace quorvane
