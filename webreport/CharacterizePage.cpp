/*
 * Turns the statistics of a characterization run into two texts: an HTML page and a parameter file
 * of numbered QueryProfile sections. CharacterizationPageText runs the section functions one after
 * another on one PageWriter, whose buffer they share, so the order of calls is the order on the
 * page. Cells carry ready HTML: text from logs or the profile has to pass HtmlEscaped before it
 * goes into one, while names for the parameter file go through CleanParameterName. Both outputs
 * take their dynamic pages from CharacterizePagesInOrder, so they list them in the same order.
 * Nothing here changes the state or writes a file.
 */
#include "webreport/CharacterizePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "logsource/LogFormat.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kTitle = "Quorvane Traffic Analysis Characterization";
constexpr const char* kBreak = "<BR><BR>";
constexpr const char* kYellow = "FFDD00";
constexpr const char* kGrey = "D0D0D0";
constexpr const char* kWhite = "FFFFFF";

constexpr uint32_t kBusySecond = 250;      // records in one second that suggest a server problem
constexpr size_t kManyDirectories = 1500;  // folders that suggest ids inside folder names
constexpr size_t kTopUrlCounts = 20;
// TableInfo charges these bytes for each entry on top of the summed entry lengths, once as the low
// and once as the high estimate.
constexpr uint32_t kBestCaseEntryBytes = 112;
constexpr uint32_t kWorstCaseEntryBytes = 360;
constexpr size_t kManyValues = 100;        // a parameter with this many values is costly to track
constexpr size_t kShownValues = 10;
constexpr size_t kShownTextLength = 20;
constexpr size_t kManyParams = 14;
// Counts the characters written, tags and entities included, not those of the name.
constexpr size_t kPageNameOutput = 520;

// One table cell.
struct Cell {
    // Written out as it stands, so it must already be escaped; empty means a non-breaking space.
    std::string html;
    bool right = false;  // right-aligned (values)
    bool bold = false;   // labels
    // Not owned: it has to point to text that outlives the cell, as the string literals used here
    // do. Null leaves the page's own colour.
    const char* colour = nullptr;
};

Cell Label(std::string html) { return Cell{std::move(html), false, true, nullptr}; }
Cell Value(std::string html) { return Cell{std::move(html), true, false, nullptr}; }
Cell Text(std::string html) { return Cell{std::move(html), false, false, nullptr}; }
Cell Number(uint64_t n) { return Value(WithThousands(n)); }
// Takes and returns a copy, so it can wrap Number or Value inside a row: Warning(Number(3), true)
// is a right-aligned red 3, and with false the cell is unchanged.
Cell Warning(Cell cell, bool warn) {
    if (warn) cell.colour = "red";
    return cell;
}

class PageWriter {
public:
    std::string& out() { return out_; }

    void Heading(const char* title) {
        out_ += "<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=0 CELLPADDING=3><TR><TD BGCOLOR=\"000000\">"
                "<FONT COLOR=\"FFFFFF\" SIZE=4><B>";
        out_ += title;
        out_ += "</B></FONT></TD></TR></TABLE>\n";
    }
    // A centred table with its caption row and, when given, its column
    // headings.
    void Begin(const char* caption, const std::vector<const char*>& headings, size_t columns) {
        // columns must match the cells of each row, because the caption row spans that many. Each
        // Begin needs an End before text outside the table follows.
        out_ += "<CENTER><TABLE BORDER=1 CELLSPACING=0 CELLPADDING=2 WIDTH=\"90%\">\n";
        out_ += "<TR BGCOLOR=\"";
        out_ += kYellow;
        out_ += "\"><TD COLSPAN=" + std::to_string(columns) + "><B>";
        out_ += caption;
        out_ += "</B></TD></TR>\n";
        if (headings.empty()) return;
        out_ += "<TR BGCOLOR=\"";
        out_ += kGrey;
        out_ += "\">";
        for (const char* heading : headings) {
            out_ += "<TH>";
            out_ += heading;
            out_ += "</TH>";
        }
        out_ += "</TR>\n";
    }
    void Row(const std::vector<Cell>& cells) {
        out_ += "<TR BGCOLOR=\"";
        out_ += kWhite;
        out_ += "\">";
        for (const Cell& cell : cells) {
            out_ += cell.right ? "<TD ALIGN=RIGHT>" : "<TD>";
            if (cell.colour) out_ += std::string("<FONT COLOR=\"") + cell.colour + "\">";
            if (cell.bold) out_ += "<B>";
            // An empty cell would lose its border in browsers that skip empty cells, so it gets a
            // space that counts as content.
            out_ += cell.html.empty() ? "&nbsp;" : cell.html;
            if (cell.bold) out_ += "</B>";
            if (cell.colour) out_ += "</FONT>";
            out_ += "</TD>";
        }
        out_ += "</TR>\n";
    }
    void End() { out_ += "</TABLE></CENTER>\n"; }

private:
    std::string out_;
};

uint64_t Megabytes(uint64_t bytes) { return bytes / (1024 * 1024); }

// The profile's file name as "name.extension".
std::string ProfileFileName(const std::string& profileFile) {
    std::filesystem::path path(profileFile);
    std::string name = path.stem().string();
    // The extension keeps its dot, so stem and extension join directly: /data/00000001.wlp becomes
    // 00000001.wlp.
    std::string extension = path.extension().string();
    return extension.empty() ? name : name + extension;
}

// A name or value of the parameter table: cut to 20 characters with "...".
std::string ShownText(const std::string& text) {
    // A text of 20 characters stays whole; one of 21 loses its last and gains the dots. The cut
    // comes before escaping, so it cannot split an entity such as the one for an ampersand.
    if (text.size() > kShownTextLength) return HtmlEscaped(std::string_view(text).substr(0, kShownTextLength)) + "...";
    return HtmlEscaped(text);
}

// A page name that may break after its separators, cut at 520 characters
// of output.
std::string BreakablePageName(const std::string& name) {
    std::string out = "<NOBR>";
    std::string body;
    // Characters since the last break. In /shop/item.asp a break follows the second slash and the
    // dot; the first slash has nothing before it, so it only counts as a character and no break
    // stands at the very start.
    size_t sinceBreak = 0;
    for (char c : name) {
        // Checked before a whole character and its break are added, so the output may pass 520 a
        // little, but no tag or entity is cut.
        if (body.size() >= kPageNameOutput) break;
        // strchr also finds the terminating zero of the set, so a zero character in the name has
        // to be ruled out.
        bool separator = std::strchr("/\\.:,|_", c) != nullptr && c != '\0';
        body += HtmlEscaped(std::string_view(&c, 1));
        if (separator && sinceBreak > 0) {
            body += "<WBR>";
            sinceBreak = 0;
        } else {
            ++sinceBreak;
        }
    }
    return out + body + "</NOBR>";
}

using ValueEntry = std::pair<std::string, uint32_t>;

// A parameter's values, most used first, then by value.
std::vector<ValueEntry> ValuesByCount(const CharacterizeParam& param) {
    std::vector<ValueEntry> values(param.values.begin(), param.values.end());
    // The sort must be stable: it compares counts alone and leaves equal counts in the order in
    // which param.values yields them. ClassifyCharacterizeParam relies on the falling counts.
    std::stable_sort(values.begin(), values.end(),
                     [](const ValueEntry& a, const ValueEntry& b) { return a.second > b.second; });
    return values;
}

void GeneralInfo(PageWriter& page, const CharacterizePageInfo& info) {
    page.Heading("General Info");
    page.Begin("General Info", {}, 2);
    page.Row({Label("Report Range (Local time)"), Value(HtmlEscaped(info.rangeText))});
    char elapsed[64];
    // 125,900 ms are 2 minutes and 125 % 60 = 5 seconds; the rest of 900 ms is dropped.
    std::snprintf(elapsed, sizeof elapsed, "%d minutes, %d seconds", static_cast<int>(info.elapsedMs / 60000),
                  static_cast<int>(info.elapsedMs / 1000 % 60));
    page.Row({Label("Time to Run"), Value(elapsed)});
    page.Row({Label("Physical Memory (Mb)"), Number(Megabytes(info.memory.physicalBytes))});
    page.Row({Label("Page file (Mb)"), Number(Megabytes(info.memory.pageFileBytes))});
    page.Row({Label("Process Virtual Memory (Mb)"), Number(Megabytes(info.memory.processVirtualBytes))});
    page.End();
}

void ProfileInfo(PageWriter& page, const CharacterizePageInfo& info) {
    page.Heading("Profile Info");
    page.Begin("Profile Info", {}, 2);
    page.Row({Label("Filename"), Value(HtmlEscaped(ProfileFileName(info.profileFile)))});
    page.Row({Label("Description"), Value(HtmlEscaped(info.description))});
    page.End();
}

void LogFileInfo(PageWriter& page, const CharacterizeState& state) {
    if (state.files.empty()) {
        page.Heading("No log file info to report");
        return;
    }
    page.Heading("Log File Info");
    std::string& out = page.out();

    page.Begin("Log File Names and Sizes", {"File #", "Path", "Server", "Size (Kb)", "Format", "Open Count"}, 6);
    // File # is the place in state.files, counted anew for each of the four tables, so one number
    // stands for the same log in all of them.
    size_t number = 0;
    for (const auto& [path, file] : state.files) {
        page.Row({Label(std::to_string(++number)), Text(HtmlEscaped(path)), Number(file.serverIndex),
                  Number(file.size / 1024), Value(LogFormatName(file.format ? file.format : 1)),
                  Number(file.openCount)});
    }
    page.End();

    out += "<BR><LEFT>Times are shown in GMT.</LEFT><BR>";
    page.Begin("Log File Times", {"File #", "First Time", "Last Time", "Earliest Time", "Latest Time", "EOF Status"}, 6);
    number = 0;
    for (const auto& [path, file] : state.files) {
        // earliest and latest are shown only when a record was good; firstTime and lastTime are
        // judged apart, with 0 left blank.
        bool seen = file.good > 0;
        std::string status = "OK";
        if (file.premature)
            status = "PREMATURE at byte #" + WithThousands(static_cast<uint32_t>(file.prematurePosition));
        page.Row({Label(std::to_string(++number)), Value(file.firstTime ? CharacterizeTimeText(file.firstTime) : ""),
                  Value(file.lastTime ? CharacterizeTimeText(file.lastTime) : ""),
                  Value(seen ? CharacterizeTimeText(file.earliest) : ""),
                  Value(seen ? CharacterizeTimeText(file.latest) : ""), Warning(Value(status), file.premature)});
    }
    page.End();

    out += "<BR>";
    // One file above 250 is enough for the notice; exactly 250 is not. The same test colours the
    // file's cell red below, so the two agree.
    bool busy = std::any_of(state.files.begin(), state.files.end(),
                            [](const auto& entry) { return entry.second.maxPerSecond > kBusySecond; });
    if (busy) {
        out += "<BR><LEFT>Some files have an extraordinary number (>" + std::to_string(kBusySecond) +
               ") of records per second.";
        out += " This may well indicate a problem with the server software.";
        out += " Also, the accuracy of reports based on such data is suspect.</LEFT><BR>";
    }
    page.Begin("Log File Records",
               {"File #", "Good Records", "Unparsable", "Unparsable Positions", "Total Records", "Out of Order",
                "Max. Per Second", "Average\nLength", "Longest\nLength"},
               9);
    number = 0;
    for (const auto& [path, file] : state.files) {
        std::string positions;
        for (uint64_t position : file.unparsablePositions) {
            if (!positions.empty()) positions += ", ";
            positions += std::to_string(position);
        }
        // A file without usable records has no average length.
        uint64_t average = file.good ? file.totalLength / file.good : 0;
        page.Row({Label(std::to_string(++number)), Number(file.good), Number(file.unparsable), Value(positions),
                  Number(file.total), Warning(Number(file.outOfOrder), file.outOfOrder != 0),
                  Warning(Number(file.maxPerSecond), file.maxPerSecond > kBusySecond), Number(average),
                  Number(file.longest)});
    }
    page.End();

    out += "<BR>";
    page.Begin("Log File Sample Records", {"File #", "Sample Records"}, 2);
    number = 0;
    for (const auto& [path, file] : state.files) {
        std::string samples;
        for (const std::string& sample : file.samples) {
            if (!samples.empty()) samples += "<BR>";
            samples += HtmlEscaped(sample);
        }
        page.Row({Label(std::to_string(++number)), Text(samples.empty() ? "(no records)" : samples)});
    }
    page.End();
}

void RecordInfo(PageWriter& page, const CharacterizeState& state) {
    // Summed from the files, while the other counts come from the totals in the state. With 7
    // usable records, 1 of them out of order, and 2 unparsable, the total is 9, not 10.
    uint64_t outOfOrder = 0;
    for (const auto& entry : state.files) outOfOrder += entry.second.outOfOrder;
    // A record out of time order is analysed all the same, so it is usable
    // too: out of order is a part of the usable records, not beside them.
    uint64_t usable = state.usable;
    page.Heading("Record Info");
    page.Begin("Record Info", {}, 2);
    page.Row({Label("Usable records"), Number(usable)});
    page.Row({Label("Unparsable records"), Number(state.unparsable)});
    page.Row({Label("Out of order records"), Number(outOfOrder)});
    page.Row({Label("Total records"), Number(state.total)});
    page.End();
}

void TableInfo(PageWriter& page, const CharacterizeState& state) {
    page.Heading("Table Info");
    std::string& out = page.out();
    out += "<BR><LEFT>This table shows the approximate number of elements that will be stored in each";
    out += " of the most memory-intensive tables. The amount of memory that the table may use is given";
    out += " as a 'Best-case' and 'Worst-case' range. This is because the amount of memory used for";
    out += " storing the data depends on how much the elements in the table are used.<BR></LEFT>";
    if (state.categories[kCategoryDirectories].size() > kManyDirectories) {
        out += "There seem to be a large number of directories. Often times, that means that the web";
        out += " site has special directory names. Some shopping cart software embeds a cart ID or";
        out += " session ID into the directory. For example:<BR><BR>";
        out += "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;/catalogue/1733687816/Offer/AddProduct/107<BR><BR>";
        out += "In this case, the \"directory\" named \"1733687816\" is actually a shopping cart ID used";
        out += " to uniquely identify a visitor's cart (and contents). As of this writing, InterShop and Net//Works use";
        out += " this method. Look at one of the log files to see if this is true. If it is, you should";
        out += " consider using the \"URL Search and Replace\" feature to remove the cart ID from the directory.";
        out += " You can also choose to use that cart ID to track sessions.";
    }
    page.Begin("Table Info",
               {"Table", "Number of Entries", "Best-Case Memory Usage (KB)", "Worst-Case Memory Usage (KB)"}, 4);
    uint64_t entries = 0, best = 0, worst = 0;
    for (size_t category = 0; category < kCategoryCount; ++category) {
        const auto& map = state.categories[category];
        uint64_t n = map.size(), length = 0;
        for (const auto& entry : map) length += entry.second.length;
        // 1000 entries with a summed length of 30,000 give 142,000 bytes at best and 390,000 at
        // worst, shown as 138 and 380 KB.
        uint64_t bestBytes = kBestCaseEntryBytes * n + length;
        uint64_t worstBytes = kWorstCaseEntryBytes * n + length;
        if (category == kCategory404Errors) {
            // The 404 table adds four bytes per entry and server. The + 1 turns the highest index
            // into a count, so index 1 means two servers and 1000 entries add 8,000 bytes. The
            // cast keeps the sum and the product in 64 bits.
            uint64_t perServer = 4 * n * (uint64_t{state.highestServer} + 1);
            bestBytes += perServer;
            worstBytes += perServer;
        }
        entries += n;
        // The rounded rows are summed, not the bytes, so the total equals the sum of the figures
        // above it.
        best += bestBytes / 1024;
        worst += worstBytes / 1024;
        page.Row({Label(CharacterizeCategoryName(category)), Number(n), Number(bestBytes / 1024),
                  Number(worstBytes / 1024)});
    }
    page.Row({Label("Total for All Tables"), Number(entries), Number(best), Number(worst)});
    page.End();
}

void UrlInfo(PageWriter& page, const CharacterizeState& state, const CharacterizePageInfo& info) {
    page.Heading("URL Info");
    if (!info.unwrittenParameterPath.empty())
        page.out() += "<BR><LEFT>(Unable to create file " + HtmlEscaped(info.unwrittenParameterPath) +
                      " to write parameters to.)\n<BR><BR>";
    std::vector<uint32_t> counts;
    counts.reserve(state.urls.size());
    for (const auto& entry : state.urls) counts.push_back(entry.second);
    // Bounds the sort range: with 5 URLs the middle iterator is the end, and with none nothing is
    // sorted and the label reads Top 0.
    size_t shown = std::min(kTopUrlCounts, counts.size());
    std::partial_sort(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(shown), counts.end(),
                      std::greater<>());
    std::string top = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Top " + std::to_string(shown) + " hit counts: ";
    for (size_t i = 0; i < shown; ++i) top += std::to_string(counts[i]) + " ";

    page.Begin("URL Info", {}, 2);
    page.Row({Label("Number of Unique URLS (with and without options)"), Number(state.urls.size())});
    page.Row({Label(top), Value("&nbsp;")});
    page.Row({Label("Number of Unique Filenames"), Number(state.fileNames.size())});
    page.Row({Label("Number of Unique Dynamic Pages (pages that had options)"), Number(state.dynamicUrls.size())});
    page.Row({Label("Number of Unique Dynamic Page Names"), Number(state.pages.size())});
    page.End();
}

void DynamicPageInfo(PageWriter& page, const CharacterizeState& state) {
    page.Heading("Dynamic Page and Parameter Info");
    std::string& out = page.out();
    char text[256];
    out += "<BR><LEFT>Parameters in <FONT color = \"green\">green<FONT color = \"black\"> are candidates for "
           "tracking via URL Parameter Analysis.";
    out += " (Of course, each parameter should be considered on its own merits.)\n<BR>";
    std::snprintf(text, sizeof text,
                  "Parameters in <FONT color = \"orange\">orange<FONT color = \"black\"> have at least %d distinct "
                  "values. ",
                  static_cast<int>(kManyValues));
    out += text;
    out += "Tracking these may consume a lot of memory.\n<BR></LEFT>";
    std::snprintf(text, sizeof text,
                  "Parameters in <FONT color = \"red\">red<FONT color = \"black\"> and marked as \"all unique "
                  "values?\" had more than %d unique values,",
                  static_cast<int>(kManyValues));
    out += text;
    out += " none of which had more than 2 hits each.\n<BR><BR>";

    page.Begin("Dynamic Page and Parameter Info", {"URI Stem", "Parameter", "Value", "Count"}, 4);
    for (const CharacterizePageEntry* entry : CharacterizePagesInOrder(state)) {
        const CharacterizePage& dynamicPage = entry->second;
        page.Row({Label(BreakablePageName(entry->first)), Text(""), Text(""),
                  Cell{WithThousands(dynamicPage.hits), true, true, nullptr}});
        for (const auto& [name, param] : dynamicPage.params) {
            CharacterizeParamKind kind = ClassifyCharacterizeParam(param);
            if (kind == CharacterizeParamKind::kAllUnique) {
                page.Row({Text(""), Warning(Text(ShownText(name)), true), Warning(Text("(all unique values?)"), true),
                          Text("")});
                continue;
            }
            // All-unique parameters have left the loop, so this makes candidates and those with
            // many values bold and leaves plain ones in normal weight.
            bool candidate = kind != CharacterizeParamKind::kPlain;
            const char* colour = kind == CharacterizeParamKind::kCandidate    ? "green"
                                 : kind == CharacterizeParamKind::kManyValues ? "orange"
                                                                              : "black";
            std::vector<ValueEntry> values = ValuesByCount(param);
            size_t shown = std::min(kShownValues, values.size());
            // The name stands only beside the first, most used value. A parameter without values
            // gets no row at all.
            for (size_t i = 0; i < shown; ++i) {
                std::string value = values[i].first.empty() ? "(no value)" : ShownText(values[i].first);
                page.Row({Text(""), Cell{i == 0 ? ShownText(name) : "", false, candidate, colour},
                          Cell{value, false, candidate, colour}, Cell{WithThousands(values[i].second), true, candidate, colour}});
            }
            // With 37 values, 10 are shown and 27 are named as more. From 100 values on the row
            // gives the fixed figure 100 - 10 = 90, and with 10 values or fewer no closing row is
            // written.
            if (values.size() < kManyValues && values.size() > shown) {
                page.Row({Text(""), Text(""), Text("...and " + std::to_string(values.size() - shown) + " more"),
                          Text("")});
            } else if (values.size() >= kManyValues) {
                page.Row({Text(""), Text(""), Text("...and > " + std::to_string(kManyValues - shown) + " more"),
                          Text("")});
            }
        }
        if (dynamicPage.params.size() > kManyParams) page.Row({Text(""), Text("...and more"), Text(""), Text("")});
    }
    page.End();
}

}  // namespace


// Brackets and line ends shape the parameter file, so a name holding them could start a line or a
// section of its own. A name made of them alone comes back empty, and the caller has to skip it.
std::string CleanParameterName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '[' && c != ']') out += c;
    return out;
}

std::string WithThousands(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in front of a digit when the digits left are a multiple of three, except at
        // the start: 1234567 gets one with 6 and with 3 left, while 100000 gets just the inner
        // one.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string CharacterizeTimeText(uint32_t time) {
    // The stored time is split into fields as if it were GMT, mktime then reads these fields as
    // local time, and the resulting instant is printed in GMT. On a host one hour ahead of GMT, a
    // stored 10:00 is shown as 09:00.
    time_t recorded = static_cast<time_t>(time);
    struct tm wall {};
    gmtime_r(&recorded, &wall);
    // gmtime_r sets the flag to 0; -1 makes mktime find out itself whether daylight saving
    // applies, without which summer times would be an hour off.
    wall.tm_isdst = -1;
    time_t instant = mktime(&wall);
    struct tm gmt {};
    gmtime_r(&instant, &gmt);
    char text[64];
    std::strftime(text, sizeof text, "%m/%d/%y&nbsp;&nbsp;%H:%M:%S", &gmt);
    return text;
}

// Looks at the k-th most used value: when it has more than 2 hits, the values before it have too,
// so the parameter repeats enough to be a candidate. With 100 values or more a candidate becomes
// kManyValues and a parameter that fails the test kAllUnique.
CharacterizeParamKind ClassifyCharacterizeParam(const CharacterizeParam& param) {
    size_t n = param.values.size();
    bool candidate = false;
    if (n > 1) {
        // 2 or 3 values test the second, 8 the fourth, 12 the third and 40 or more the tenth. k
        // never passes n, so the index below stays in range.
        size_t k = n <= 3 ? 2 : n <= 11 ? n / 2 : std::min<size_t>(n / 4, 10);
        std::vector<ValueEntry> values = ValuesByCount(param);
        candidate = values[k - 1].second > 2;
    }
    if (candidate) return n < kManyValues ? CharacterizeParamKind::kCandidate : CharacterizeParamKind::kManyValues;
    return n < kManyValues ? CharacterizeParamKind::kPlain : CharacterizeParamKind::kAllUnique;
}

// The pointers lead into state.pages, so the answer is good only while the state keeps its
// entries.
std::vector<const CharacterizePageEntry*> CharacterizePagesInOrder(const CharacterizeState& state) {
    std::vector<const CharacterizePageEntry*> pages;
    pages.reserve(state.pages.size());
    for (const auto& entry : state.pages) pages.push_back(&entry);
    std::sort(pages.begin(), pages.end(), [](const CharacterizePageEntry* a, const CharacterizePageEntry* b) {
        // Names are unique, so equal hits still have one fixed order and two calls on the same
        // state agree.
        if (a->second.hits != b->second.hits) return a->second.hits > b->second.hits;
        return a->first < b->first;
    });
    return pages;
}

std::string CharacterizationPageText(const CharacterizeState& state, const CharacterizePageInfo& info) {
    PageWriter page;
    std::string& out = page.out();
    out += "<HTML>\n<HEAD>\n<TITLE>";
    out += kTitle;
    out += "</TITLE>\n</HEAD>\n";
    out += "<BODY BGCOLOR=\"FFFFFF\" BACKGROUND=\"\">\n<FONT FACE=\"Arial\" COLOR=\"000000\">\n";
    out += "<H1><CENTER><EM>";
    out += kTitle;
    out += "</EM></CENTER></H1>\n";
    out += kBreak;
    GeneralInfo(page, info);
    out += kBreak;
    ProfileInfo(page, info);
    out += kBreak;
    LogFileInfo(page, state);
    out += kBreak;
    RecordInfo(page, state);
    out += kBreak;
    TableInfo(page, state);
    out += kBreak;
    UrlInfo(page, state, info);
    if (!state.pages.empty()) {
        out += kBreak;
        DynamicPageInfo(page, state);
    }
    out += "<BR><BR></BODY></HTML>";
    return out;
}

// Calls newId once for each section written, so it must be callable when there is a parameter to
// write.
std::string CharacterizationParametersText(const CharacterizeState& state,
                                           const std::function<std::string()>& newId) {
    std::string out;
    int number = 0;
    for (const CharacterizePageEntry* entry : CharacterizePagesInOrder(state)) {
        std::string page = CleanParameterName(entry->first);
        // A page whose name is lost to the cleaning drops out with its parameters.
        if (page.empty()) continue;
        for (const auto& param : entry->second.params) {
            std::string name = CleanParameterName(param.first);
            if (name.empty()) continue;
            // The number rises with each section written, so skipped names leave no gap in the
            // numbering.
            out += "[QueryProfile" + std::to_string(number++) + "]\n";
            out += "ProfileName = " + page + "?" + name + "\n";
            out += "Page = " + page + "\n";
            out += "Parameter = " + name + "\n";
            out += "ProfileID = " + newId() + "\n";
            out += "ProfileVersion = 1\n";
            out += "MapFile = \n";
            out += "\n";
        }
    }
    return out;
}

ZAN_NAMESPACE_END
