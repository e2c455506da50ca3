/*
 * Copies the cartridge's list into rows_, sorts indexes over it and writes one page of it as HTML.
 * rows_ stays in the cartridge's order while order_ holds row indexes in the shown order, so
 * sorting moves numbers and not rows. Load fills records_, rows_ and byHandle_, and Refresh uses
 * byHandle_ to find the rows to read again. Sorting is put off: a change clears orderValid_, and
 * RowAt or Render sorts at the next use. SortBy needs a Load first for any real column, because it
 * checks the number against header_.
 */
#include "host/ProfileListPage.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "host/WebDialogPage.h"

namespace quorvane {

namespace {

// Gives one field more than there are tabs, so empty cells keep their columns: "a\t\tb" becomes
// "a", "", "b", and an empty text becomes one empty field. The end of the text closes the last
// field before the loop stops.
void SplitTabs(const char* text, std::vector<std::string>* fields) {
    fields->clear();
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '\t' || *p == '\0') {
            fields->emplace_back(start, p);
            if (!*p) break;
            start = p + 1;
        }
    }
}

// "220,Profile Description" -> "Profile Description".
std::string ColumnName(const std::string& header) {
    // Only the first comma splits, so a title with commas of its own stays whole; a header without
    // a comma is taken as it is.
    size_t comma = header.find(',');
    return comma == std::string::npos ? header : header.substr(comma + 1);
}

std::string FileName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // With both kinds of separator in the path, the later one wins: "a\b/c.amp" gives "c.amp".
    if (back && (!slash || back > slash)) slash = back;
    return slash ? slash + 1 : path;
}

}  // namespace

// Walks the cartridge's list with find, passing each record back as the start of the next step,
// and compares every row with the one kept at the same position. A profile inserted in the middle
// therefore makes the rows after it count as changed too.
bool ProfileListPage::Load() {
    if (header_.empty() && calls_.listText) {
        // Emptied before the call, so that a call that writes nothing does not leave the text of
        // an earlier one.
        line_[0] = '\0';
        calls_.listText(nullptr, line_.data(), static_cast<int>(line_.size()));
        line_.back() = '\0';
        std::vector<std::string> fields;
        SplitTabs(line_.data(), &fields);
        for (const std::string& f : fields) header_.push_back(ColumnName(f));
    }
    bool changed = false;
    size_t n = 0;
    PROFILE* previous = nullptr;
    std::vector<std::string> cells;
    while (calls_.find) {
        // The record used at this position last time is offered for reuse; past the known ones
        // null is passed.
        PROFILE* record = n < records_.size() ? records_[n] : nullptr;
        PROFILE* out = nullptr;
        if (calls_.find(nullptr, previous, record, &out) != 1 || !out) break;
        if (n == records_.size()) records_.push_back(out);
        // find may answer with another record than the one offered, so the answer replaces it.
        records_[n] = out;
        line_[0] = '\0';
        const uint32_t state = calls_.listText(out, line_.data(), static_cast<int>(line_.size()));
        line_.back() = '\0';
        SplitTabs(line_.data(), &cells);
        // Every row gets as many cells as there are headers, short ones padded with empty cells
        // and long ones cut, so the table's columns line up.
        cells.resize(header_.size());
        if (n == rows_.size()) {
            rows_.emplace_back();
            changed = true;
        }
        Row& row = rows_[n];
        if (row.record != out || row.state != state || row.cells != cells) {
            changed = true;
            row.record = out;
            row.state = state;
            row.cells.swap(cells);
            row.file = out->ProfileFile;
        }
        previous = out;
        ++n;
    }
    // The list became shorter: the surplus rows go, but records_ keeps its entries so that a
    // later, longer reading can use them again.
    if (n != rows_.size()) {
        changed = true;
        rows_.resize(n);
    }
    // Built anew on each reading, since both the handles and their positions may have shifted.
    byHandle_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) byHandle_[rows_[i].record->Handle] = i;
    loaded_ = true;
    if (changed) orderValid_ = false;
    return changed;
}

// Reads one row's text and state from the record it already holds, without calling find. The row
// keeps its index, so byHandle_ stays right; false means that nothing shown differs.
bool ProfileListPage::Reread(size_t index) {
    Row& row = rows_[index];
    line_[0] = '\0';
    const uint32_t state = calls_.listText(row.record, line_.data(), static_cast<int>(line_.size()));
    line_.back() = '\0';
    std::vector<std::string> cells;
    SplitTabs(line_.data(), &cells);
    cells.resize(header_.size());
    if (state == row.state && cells == row.cells) return false;
    row.state = state;
    row.cells.swap(cells);
    return true;
}

// Only rows whose text or state really differs are collected. With a valid sorted order of 40
// rows, two of them are moved singly (2 * 16 = 32 < 40), while three (48) leave the order to a
// full sort at the next use. In the cartridge's own order no row has to move.
bool ProfileListPage::Refresh(const std::vector<void*>& changed) {
    if (!loaded_) return Load();
    std::vector<size_t> moved;
    for (void* handle : changed) {
        auto it = byHandle_.find(handle);
        if (it != byHandle_.end() && Reread(it->second)) moved.push_back(it->second);
    }
    if (moved.empty()) return false;
    // A few rows find their places again; many: the whole list is sorted.
    if (orderValid_ && sortColumn_ >= 0 && moved.size() * 16 < rows_.size())
        Replace(moved);
    else if (sortColumn_ >= 0)
        orderValid_ = false;
    return true;
}

// The index breaks ties in both directions, so equal rows keep the cartridge's order even when
// descending. No two different rows compare as equal, which gives each row exactly one place.
bool ProfileListPage::Before(size_t a, size_t b) const {
    const int c = calls_.compare(rows_[a].record, rows_[b].record, sortColumn_);
    if (c != 0) return descending_ ? c > 0 : c < 0;
    return a < b;
}

void ProfileListPage::Replace(const std::vector<size_t>& rows) {
    const std::unordered_set<size_t> moving(rows.begin(), rows.end());
    // All changed rows leave before any is put back: the binary search below needs the remaining
    // order to be sorted by the present values.
    order_.erase(std::remove_if(order_.begin(), order_.end(), [&](size_t i) { return moving.count(i) != 0; }), order_.end());
    // The set's iteration order does not matter, because Before gives each row a single place.
    for (size_t row : moving)
        order_.insert(std::upper_bound(order_.begin(), order_.end(), row, [&](size_t a, size_t b) { return Before(a, b); }), row);
}

bool ProfileListPage::SortBy(int column) {
    if (column < -1 || column >= static_cast<int>(header_.size())) return false;
    // Choosing -1 again does not turn the order round; it goes to the other branch and stays
    // ascending.
    if (column == sortColumn_ && column >= 0) {
        descending_ = !descending_;
    } else {
        sortColumn_ = column;
        descending_ = false;
    }
    orderValid_ = false;
    return true;
}

void ProfileListPage::Sort() {
    order_.resize(rows_.size());
    // Starts from the cartridge's order, which is also the result when no column is chosen or no
    // compare function exists.
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    if (sortColumn_ >= 0 && calls_.compare)
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return Before(a, b); });
    orderValid_ = true;
}

// shownIndex must be below size(). The reference points into rows_, so it holds only until the
// rows are next read or dropped.
const ProfileListPage::Row& ProfileListPage::RowAt(size_t shownIndex) {
    if (!orderValid_) Sort();
    return rows_[order_[shownIndex]];
}

PROFILE* ProfileListPage::RecordOf(const std::string& file) const {
    for (const Row& row : rows_)
        if (row.file == file) return row.record;
    return nullptr;
}

// Takes the record out of records_ as well, so that the next Load does not offer it to find. The
// rows behind it move up, which makes every stored index stale: the map is rebuilt here, the order
// at the next use, and the next Refresh reads the whole list.
void ProfileListPage::Forget(PROFILE* record) {
    records_.erase(std::remove(records_.begin(), records_.end(), record), records_.end());
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.record == record; }), rows_.end());
    byHandle_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) byHandle_[rows_[i].record->Handle] = i;
    orderValid_ = false;
    loaded_ = false;
}

std::string ProfileListPage::Render(const WebRequest& r, size_t page, const ProfileListActions& actions) {
    if (!orderValid_) Sort();
    // pages() is at least 1 even for an empty list, so the bounds are valid; page 0 becomes 1.
    page = std::clamp<size_t>(page, 1, pages());
    const std::string base = HtmlEscape(r.base);
    std::string o;
    o.reserve(512 + kPageRows * 400);
    auto pageLinks = [&] {
        if (pages() <= 1) return std::string();
        std::string links = "<p class=\"pages\">Page ";
        for (size_t p = 1; p <= pages(); ++p) {
            // Near pages, the first and the last; gaps shown once.
            if (p != 1 && p != pages() && (p + 3 < page || p > page + 3)) {
                // Each gap is marked at its first skipped page: page 10 of 20 shows 1, a gap at 2,
                // 7 to 13, a gap at 14, then 20.
                if (p == 2 || p == page + 4) links += " &hellip; ";
                continue;
            }
            links += p == page ? " <strong>" + std::to_string(p) + "</strong>"
                               : " <a href=\"" + base + "/?page=" + std::to_string(p) + "\">" + std::to_string(p) + "</a>";
        }
        return links + "</p>\n";
    };
    o += "<form method=\"post\" action=\"" + base + "/list\"><input type=\"hidden\" name=\"csrf\" value=\"" + HtmlEscape(r.csrf) +
         "\"><input type=\"hidden\" name=\"page\" value=\"" + std::to_string(page) + "\">\n";
    // Only the value is escaped, since names and labels are literals in this function. The name
    // tells the receiver the action, the value the profile file.
    auto button = [](const char* name, const std::string& value, const char* label, bool offered) {
        return std::string("<button name=\"") + name + "\" value=\"" + HtmlEscape(value) + "\"" + (offered ? "" : " disabled") + ">" +
               label + "</button>";
    };
    o += "<div class=\"buttons\">" + button("add", "1", "Add", actions.add) + button("options", "1", "Options", actions.options) +
         button("schedules", "1", "Schedules", actions.schedules) +
         (actions.monitoring ? button("stop", "1", "Stop monitoring", actions.canMonitor)
                             : button("start", "1", "Start monitoring", actions.canMonitor)) +
         "</div>\n";
    if (!actions.add || !actions.copy || !actions.options)
        o += "<p class=\"note\">The buttons shown disabled are not offered by this cartridge yet.</p>\n";
    o += pageLinks();
    o += "<table class=\"profiles\"><thead><tr>";
    for (size_t c = 0; c < header_.size(); ++c) {
        // sortColumn_ is -1 without a chosen column, which matches no header, so no arrow appears.
        const bool sorted = static_cast<int>(c) == sortColumn_;
        o += "<th><a href=\"" + base + "/?sort=" + std::to_string(c) + "\">" + HtmlEscape(header_[c]) + "</a>" +
             (sorted ? (descending_ ? " &#9660;" : " &#9650;") : "") + "</th>";
    }
    o += "<th>State</th><th>File</th><th></th></tr></thead>\n<tbody>\n";
    const size_t first = (page - 1) * kPageRows;
    // The last page may be short: with 605 rows, page 3 runs from 600 to 605 rather than to 900.
    const size_t last = std::min(rows_.size(), first + kPageRows);
    for (size_t i = first; i < last; ++i) {
        const Row& row = rows_[order_[i]];
        o += "<tr class=\"state-" + std::to_string(row.state) + "\">";
        for (const std::string& cell : row.cells) o += "<td>" + HtmlEscape(cell) + "</td>";
        // The cell shows only the file's name, but the buttons carry the full path as stored in
        // the row, the form RecordOf compares.
        o += "<td>" + std::to_string(row.state) + "</td><td>" + HtmlEscape(FileName(row.file.c_str())) + "</td><td>" +
             button("edit", row.file, "Edit", actions.edit) + button("copy", row.file, "Copy", actions.copy) +
             button("delete", row.file, "Delete", actions.remove) +
             button("status", row.file, "Status", actions.status) + button("report", row.file, "Reports", actions.report) +
             "</td></tr>\n";
    }
    o += "</tbody></table>\n";
    o += pageLinks();
    o += "</form>\n";
    return o;
}

}  // namespace quorvane
