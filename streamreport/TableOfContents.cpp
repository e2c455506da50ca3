/*
 * Turns the anchors of finished HTML pages into JavaScript assignments for chapters, items and
 * volumes, and picks the variant of a caption from the run's profile. BuildTableOfContentsData
 * gets the text from TableOfContentsText, which reads the listed pages in order into one
 * TocBuilder. The builder's counters and last chapter run on from page to page, so the order of
 * the list sets the numbering. The text is put together after the last page, because the chapter
 * counts stand first and are not known earlier. The caption choice shares no state with this.
 */
#include "streamreport/TableOfContents.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ReportRun.h"
#include "foundation/HostTexts.h"
#include "platform/fs/Path.h"
#include "platform/trace/Trace.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The page's file name: the path after its last separator.
std::string PageName(const std::string& path) {
    // Either kind of slash ends the folder; a path without one is already the name.
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Reads the items of one page into the texts.
struct TocBuilder {
    std::vector<uint32_t> chapterItems{0};  // [0] unused: chapters count from 1
    std::string items;
    std::string volumes;
    // Kept across pages, so a chapter that goes on in the next page is not started again. A
    // chapter text that returns after another one does start a new chapter.
    std::string lastChapter;
    uint32_t itemCount = 0;

    void Page(const std::string& page, std::string_view text) {
        size_t at = 0;
        // The search minds case, so an anchor written "<A NAME" is passed over.
        while ((at = text.find("<a name", at)) != std::string_view::npos) {
            size_t open = text.find('"', at + 7);
            size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
            // This return and the two below give up the rest of the page: a part not found from
            // here on cannot be found for a later anchor either. Items already read stay.
            if (close == std::string_view::npos) return;
            size_t comment = text.find("<!--", close + 1);
            if (comment == std::string_view::npos) return;
            size_t colons = text.find("::", comment + 4);
            size_t end = colons == std::string_view::npos ? colons : text.find("-->", colons + 2);
            if (end == std::string_view::npos) return;
            // The next anchor before this comment: this one has none of its own.
            size_t nextAnchor = text.find("<a name", close + 1);
            if (nextAnchor != std::string_view::npos && nextAnchor < comment) {
                at = nextAnchor;
                continue;
            }
            // The offsets skip the quote, the four characters of "<!--" and the two of "::", so
            // "<!--Hours::Top Hours-->" gives chapter "Hours" and title "Top Hours".
            std::string anchor(text.substr(open + 1, close - open - 1));
            std::string chapter(text.substr(comment + 4, colons - comment - 4));
            std::string title(text.substr(colons + 2, end - colons - 2));
            // The size test catches a first item whose chapter text is empty and so equals the
            // initial lastChapter; without it the item would be counted in the unused slot 0.
            if (chapter != lastChapter || chapterItems.size() == 1) {
                chapterItems.push_back(0);
                volumes += "VOLUMES[" + std::to_string(chapterItems.size() - 1) + "] = new anItem(\"" + page + "#" +
                           anchor + "\",\"" + chapter + "\")\r\n";
                lastChapter = chapter;
            }
            ++itemCount;
            ++chapterItems.back();
            items += "ITEMS[" + std::to_string(itemCount) + "] = new anItem(\"" + page + "#" + anchor + "\",\"" +
                     title + "\")\r\n";
            at = end + 3;
        }
    }

    std::string Text() const {
        std::string text;
        for (size_t k = 1; k < chapterItems.size(); ++k)
            text += "CHAPTERS[" + std::to_string(k) + "] = " + std::to_string(chapterItems[k]) + "\r\n";
        return text + "\r\n" + items + "\r\n" + volumes;
    }
};

bool JoinEnabled(const JoinwellTable* table) { return table && table->Enabled != 0; }

}  // namespace

bool TableOfContentsText(const char* fileList, std::string* text, std::string* why) {
    TocBuilder builder;
    // Each step goes past one path and its zero; a null list or an empty path ends the loop.
    for (const char* path = fileList; path && *path; path += std::strlen(path) + 1) {
        std::string bytes;
        // On failure the caller's text is left unset and the path is reported as it was listed.
        if (!qv::fs::ReadFile(qv::fs::ResolvePath(path), &bytes)) {
            *why = path;
            return false;
        }
        builder.Page(PageName(path), bytes);
    }
    *text = builder.Text();
    return true;
}

void BuildTableOfContentsData(const char* fileList, char* value, uint32_t size) {
    if (!value || size == 0) return;
    std::string text, why;
    if (!TableOfContentsText(fileList, &text, &why)) {
        std::string message = "Cannot Load " + why + " file";
        ShowReportError("Load Error", message.c_str());
        return;
    }
    if (text.size() >= size) {
        // A line end at position p keeps p + 2 bytes and the zero needs one more, so p may be at
        // most size - 3. With size 10 the search starts at 7, at most 9 bytes are kept and the
        // last one takes the zero. Sizes 1 and 2 keep nothing.
        size_t keep = text.rfind("\r\n", size - 1 >= 2 ? size - 3 : 0);
        keep = keep == std::string::npos || size < 3 ? 0 : keep + 2;
        qvTrace("stream report: the table of contents holds %zu bytes; the value keeps its first %zu (whole "
                "lines)\n",
                text.size(), keep);
        text.resize(keep);
    }
    std::memcpy(value, text.data(), text.size());
    value[text.size()] = '\0';
}

int32_t GetTOCSectionName(ReportRun* run, const char* name, char* out) {
    if (!out) return 1;
    std::string chosen = name ? name : "";
    const AnalysisProfile* profile = run ? run->profile : nullptr;
    const bool cluster = profile && profile->LogFiles.serverCount >= 2;
    // Names are compared with case. The cluster variants replace the final "TC", so
    // "TopCountriesTC" becomes "TopCountriesClusterTC"; an unmatched name goes out as it came, and
    // a null one as an empty text.
    if (chosen == "TopAuthUsersTC" && profile && JoinEnabled(profile->JoinwellAuthUser))
        chosen = "TopAuthUsersJoinwellTC";
    else if (chosen == "TopUsersTC" && profile && JoinEnabled(profile->JoinwellIP))
        chosen = "TopUsersJoinwellTC";
    else if (cluster && (chosen == "TopCountriesTC" || chosen == "TopClientErrorsTC" || chosen == "Top404ErrorsTC" ||
                         chosen == "TopServerErrorsTC"))
        chosen = chosen.substr(0, chosen.size() - 2) + "ClusterTC";
    // A longer name is cut so that the zero still fits.
    size_t n = std::min<size_t>(chosen.size(), LANGUAGE_VARIABLE_NAME_SIZE - 1);
    std::memcpy(out, chosen.data(), n);
    out[n] = '\0';
    return 1;
}

int32_t GetTOCSectionNameFn(ZanReportRun* run, const char* name, char* out) {
    return GetTOCSectionName(reinterpret_cast<ReportRun*>(run), name, out);
}

ZAN_NAMESPACE_END
