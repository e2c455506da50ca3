// The page of the report script: a prepared template (trimmed to the run's
// content list, repeat rows written out, language strings replaced) whose
// "%%...%%" tokens are replaced, in order, by the engine's answers. The token
// syntax is written down in docs/report-templates.md:
//
//   %%Word%%             index 0, count 0, empty parameters
//   %%Word[i]%%          index i
//   %%Word[i,c]%%        index i, count c (what '~' writes in repeat rows)
//   %%Word[i,c]{P}%%     and the parameter text P ("Word:value;...")
//   %%NameGraph[...]%%   a graph: its bracket text, '[' included, is the
//                        parameter text; the answer is an image name
//   %%NameBeginSection[KIND,{title}]%%, %%NameEndSection%%,
//   %%NameBeginChapter%%, %%NameEndChapter%%
//                        structural tokens, asked with empty parameters
//
// Marker answers are instructions: "%%BookMark%%", "%%BookMarkChapter%%"
// and "%%BookMarkColumn%%" mark a place in the output; at a section end
// "%%Remove%%" cuts the output back to the section's mark and "%%Keep%%"
// keeps it; "%%RemoveChapter%%" and "%%RemoveColumn%%" do the same for the
// chapter and the column; "%%Remove%%" from any other token removes its
// line. With hideBlankChapters a chapter whose sections were all removed
// goes too. A line whose value tokens all answered the empty text (a row
// past the end of its table, a graph that was not drawn) and a line of
// structural tokens only are left out. In a line that stays, an empty
// answer of a ...Desc token (a row whose name is the empty text) shows as
// "(none)".
//
// Answers are outside input (log lines reach them): every text answer is
// HTML-escaped, except the markers, image names, Style_ values and the
// answers defined as markup ("<BR>" between the parts of a Joinwell answer,
// whose parts are escaped; the answer "&nbsp" of a blank cell).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One token call of the script.
struct ReportTokenCall {
    std::string word;
    int32_t index = 0;
    int32_t count = 0;
    std::string parameters;
};

enum class ReportTokenKind { Value, Graph, BeginSection, EndSection, BeginChapter, EndChapter };

// Reads the text between a token's "%%" pairs. False when it is no token
// (a word of other characters than letters, digits and '_', or no word):
// the script then writes the text as it stands.
bool ParseReportToken(std::string_view text, ReportTokenCall* call, ReportTokenKind* kind);

// text with '&', '<', '>', '"' and '\'' written as entities.
std::string EscapeHtml(std::string_view text);

// What a token answer becomes on the page (see above); call.word says
// which token answered.
std::string PageTextOfAnswer(const ReportTokenCall& call, ReportTokenKind kind, std::string_view answer);

// A page made text: tags dropped (cells separated by tabs, rows, paragraphs
// and breaks by line ends; script and style bodies left out), entities
// read, runs of blank lines made one.
std::string HtmlToText(std::string_view html);

struct ReportPageOptions {
    bool hideBlankChapters = true;
    // Asked for every token; answers the engine's text.
    std::function<std::string(const ReportTokenCall&)> answer;
    // Told after each section end (done of total sections, the section's
    // word); false stops the page.
    std::function<bool(int done, int total, const std::string& section)> progress;
};

struct ReportPage {
    std::string text;
    bool stopped = false;      // the progress callback stopped it
    int sections = 0;          // section ends met
    int removedSections = 0;
    int removedChapters = 0;
    int tokens = 0;            // token calls made
    // The answers of the graph tokens (image names), in order, those of
    // removed sections and lines included.
    std::vector<std::string> images;
};

// The images of a page that its text does not name (their section or line
// was removed): the names in page.images that page.text does not hold.
std::vector<std::string> UnreferencedImages(const ReportPage& page);

// Replaces the tokens of the prepared template text.
ReportPage RenderReportPage(std::string_view templateText, const ReportPageOptions& options);

}  // namespace quorvane
