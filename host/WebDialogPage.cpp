/*
 * Turns the JSON description of a dialog window into a WebWindow, draws that window as an HTML
 * form, and turns the posted form back into a list of inputs for the dialog. ReadWindow reads the
 * controls and their item lines, RenderWindow writes one block for each visible control, and
 * FormInputs checks the posted fields against a WebWindow and keeps only what differs from it. The
 * two directions are tied by the field names: a letter for the sort of field followed by the
 * control's id, so a change in RenderControl needs the same change in FormInputs. Nothing is kept
 * between calls; the schedule grids with a drag under way come in as pressedGrids.
 */
#include "host/WebDialogPage.h"

#include <cstdlib>
#include <map>

#include "host/JsonValue.h"
#include "platform/text/Ascii.h"

namespace quorvane {

namespace {

// The tokens of one item line of a description: quoted texts (unescaped),
// words, and the check marks "[x]" and "[ ]".
struct Token {
    // Lets ReadRow and ReadTreeItem tell a caption that happens to read data or * from the keyword
    // of the same spelling.
    bool quoted = false;
    std::string text;
};

using qv::text::HexValue;

// Splits a line from position `from` on, and accepts any input without an error. For example, #3
// "Say \"hi\"" data 7 gives the word #3, the quoted text Say "hi", and the words data and 7.
std::vector<Token> Tokens(const std::string& line, size_t from) {
    std::vector<Token> tokens;
    size_t i = from;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
        } else if (line.compare(i, 3, "[ ]") == 0 || line.compare(i, 3, "[x]") == 0) {
            // The check marks are tested before plain words because "[ ]" holds a space and would
            // otherwise fall apart into "[" and "]". Near the end of the line compare looks only
            // at the characters that are left.
            tokens.push_back(Token{false, line.substr(i, 3)});
            i += 3;
        } else if (line[i] == '"') {
            Token t{true, {}};
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // A backslash that is the last character of the line has nothing to escape and is
                // kept as it is.
                if (line[i] != '\\' || i + 1 >= line.size()) {
                    t.text.push_back(line[i]);
                    continue;
                }
                char e = line[++i];
                if (e == 'n') t.text.push_back('\n');
                else if (e == 't') t.text.push_back('\t');
                else if (e == 'r') t.text.push_back('\r');
                else if (e == 'x' && i + 2 < line.size() && HexValue(line[i + 1]) >= 0 && HexValue(line[i + 2]) >= 0) {
                    // For \x41 this is 4 * 16 + 1 = 65, the letter A. One escape gives one byte,
                    // so a UTF-8 character of several bytes needs several escapes.
                    t.text.push_back(static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2])));
                    i += 2;
                } else t.text.push_back(e);
            }
            // Steps over the closing quote. When the quote is missing, i ends one past the length,
            // which still stops the outer loop.
            ++i;
            tokens.push_back(std::move(t));
        } else {
            // A word runs to the next space, so a quote in the middle of a word is part of it and
            // starts no quoted text.
            size_t end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
            tokens.push_back(Token{false, line.substr(i, end - i)});
            i = end;
        }
    }
    return tokens;
}

// Takes the text only when all of it is a decimal number: "12" gives 12, while "", "none" and
// "12x" give the fallback. A number too large for long comes back as the largest long, which the
// range checks in FormInputs then refuse.
long Number(const std::string& text, long fallback = 0) {
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && !text.empty() ? n : fallback;
}

// Reads "0..100" into low 0 and high 100. Without ".." both outputs keep their values; a side that
// is no number becomes 0. The first number may be the larger one, so users of the range must not
// count on low <= high.
bool Range(const std::string& text, int* low, int* high) {
    size_t dots = text.find("..");
    if (dots == std::string::npos) return false;
    *low = static_cast<int>(Number(text.substr(0, dots)));
    *high = static_cast<int>(Number(text.substr(dots + 2)));
    return true;
}

// "#3 "Text" data 7 * heading" and list view rows "#0 [x] "A" | "B" data 1 *".
WebItem ReadRow(const std::string& line) {
    // Words that match no branch below, such as the "|" between the cells, are passed over, so a
    // row may carry marks this reader does not know.
    WebItem item;
    std::vector<Token> t = Tokens(line, 0);
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        // Quoted tokens are handled first, so that a cell's text is never taken for a keyword.
        if (k.quoted) {
            item.cells.push_back(k.text);
        } else if (k.text.size() > 1 && k.text[0] == '#' && i == 0) {
            item.index = static_cast<int>(Number(k.text.substr(1)));
        } else if (k.text == "[x]") {
            // State 2 is a checked row and 1 an unchecked one. Any state other than 0 tells
            // RenderControl and FormInputs that the row has a check box.
            item.state = 2;
        } else if (k.text == "[ ]") {
            item.state = 1;
        } else if (k.text == "data" && i + 1 < t.size()) {
            // The number is consumed together with the keyword. A "data" at the very end of the
            // line has no number and is ignored.
            item.data = Number(t[++i].text);
        } else if (k.text == "*") {
            item.selected = true;
        } else if (k.text == "heading") {
            item.heading = true;
        }
    }
    // Controls with one text per item read `text`, list views read `cells`; the first cell serves
    // as both.
    if (!item.cells.empty()) item.text = item.cells[0];
    return item;
}

// "  + @3 "Text" image 0/0 data 7 *": two spaces a level, then "+ " or "- "
// for an item with children, two spaces for one without.
WebItem ReadTreeItem(const std::string& line) {
    // A blank line, or one without "@", gives an item with its default values instead of an error,
    // so the number of items stays equal to the number of lines.
    size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string::npos) return {};
    WebItem item;
    size_t at = line.find('@', spaces);
    if (at == std::string::npos) return item;
    // An item without children has two spaces in place of the "+ " or "- ", which are taken off
    // before halving. At level 1, "  + @3" has 2 leading spaces and gives 2 / 2 = 1, and "    @4"
    // has 4 and gives (4 - 2) / 2 = 1.
    item.depth = static_cast<int>((line[spaces] == '@' ? spaces - 2 : spaces) / 2);
    // Reading starts at the "@", so the "+" or "-" in front of it does not become a token. The
    // image numbers match no branch and are dropped.
    std::vector<Token> t = Tokens(line, at);
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if (!k.quoted && k.text.size() > 1 && k.text[0] == '@')
            item.handle = static_cast<uint32_t>(Number(k.text.substr(1)));
        else if (k.quoted)
            item.text = k.text;
        else if (k.text == "data" && i + 1 < t.size())
            item.data = Number(t[++i].text);
        else if (k.text == "*")
            item.selected = true;
    }
    return item;
}

// Builds one control from its JSON object. The plain properties have keys of their own; what
// depends on the kind is packed into the "value" line as keywords, some followed by an argument,
// and into the "items" lines. The kind has to be read before the items, because it decides how
// they are parsed.
WebControl ReadControl(const JsonValue& c) {
    WebControl w;
    w.id = static_cast<int>(c["id"].Int());
    w.kind = c["kind"].String();
    w.text = c["text"].String();
    // A description that leaves out "enabled" or "visible" means a control that is both.
    w.enabled = c["enabled"].Bool(true);
    w.visible = c["visible"].Bool(true);
    w.focus = c["focus"].Bool();
    w.bold = c["bold"].Bool();
    w.group = static_cast<int>(c["group"].Int());
    w.tabIndex = static_cast<int>(c["tab"].Int());
    std::vector<Token> value = Tokens(c["value"].String(), 0);
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string& word = value[i].text;
        // The argument of a keyword, or empty at the end of the line. The branches that use it
        // also step over it, so it is not read again as a keyword: "limit 20 number" sets limit to
        // 20 and then number.
        const std::string next = i + 1 < value.size() ? value[i + 1].text : std::string();
        if (word == "password") {
            w.password = true;
            // Only the fact that a password exists is kept here, so the page can say so without
            // showing it.
            w.passwordSet = next == "set";
            ++i;
        } else if (word == "limit") {
            w.limit = static_cast<size_t>(Number(next));
            ++i;
        } else if (word == "number") {
            w.number = true;
        } else if (word == "read-only") {
            w.readOnly = true;
        } else if (word == "multiple") {
            w.multiple = true;
        } else if (word == "selection") {
            // A selection that is no number becomes -1, which stands for nothing selected.
            w.selection = static_cast<int>(Number(next, -1));
            ++i;
        } else if (word == "checked") {
            w.check = 1;
        } else if (word == "indeterminate") {
            // The third state of a check box. It is neither 0 nor 1, and the page and FormInputs
            // both treat it as not checked.
            w.check = 2;
        } else if (word == "bitmap") {
            w.bitmap = static_cast<int>(Number(next));
            ++i;
        } else if (word == "buddy") {
            w.buddy = static_cast<int>(Number(next));
            ++i;
        } else if (word == "position") {
            w.position = static_cast<int>(Number(next));
            ++i;
        } else if (word == "range") {
            // The result is not looked at: with a malformed range the control keeps the low and
            // high it had.
            Range(next, &w.low, &w.high);
            ++i;
        }
    }
    for (const JsonValue& line : c["items"].Array()) {
        const std::string& text = line.String();
        // The heading line of a list view is told from its rows by the leading word; reading
        // starts at 8, the length of "columns ". Only quoted texts become column titles.
        if (w.kind == "listview" && text.compare(0, 8, "columns ") == 0) {
            for (const Token& t : Tokens(text, 8))
                if (t.quoted) w.columns.push_back(t.text);
        } else if (w.kind == "tree") {
            w.items.push_back(ReadTreeItem(text));
        } else if (w.kind == "schedule") {
            // The first four characters of a schedule line are cut off and the rest holds one
            // character for each hour. The position of the line gives the day, with Sunday first,
            // so a line that is too short still adds an empty entry to keep the later days in
            // place.
            w.hours.push_back(text.size() > 4 ? text.substr(4) : std::string());
        } else {
            w.items.push_back(ReadRow(text));
        }
    }
    return w;
}

// The result is put between tags and also inside attribute values in double quotes, so the
// escaping has to cover quotes as well as angle brackets and ampersands.
std::string Esc(const std::string& text) { return HtmlEscape(text); }

// The leading space lets the result be appended straight behind another attribute, and nothing is
// added when the attribute is off.
std::string Attr(const char* name, bool on) { return on ? std::string(" ") + name : std::string(); }

// A drop-down's option values: the item data when every item's data differs,
// else "#index".
bool DataIsUnique(const WebControl& c) {
    // The insert fails at the first value already seen. With items of data 5, 7 and 5 the third
    // one makes the answer false; an empty list counts as unique.
    std::set<int64_t> seen;
    for (const WebItem& item : c.items)
        if (!seen.insert(item.data).second) return false;
    return true;
}

// RenderControl writes this value and FormInputs compares the posted one with it, so both must
// pass the same byData. An item with index 3 and data 7 is "7" in a drop-down with unique data,
// and "#3" in other drop-downs and in the other list kinds.
std::string OptionValue(const WebControl& c, const WebItem& item, bool byData) {
    return byData && c.kind == "dropdown" ? std::to_string(item.data) : "#" + std::to_string(item.index);
}

// The index is the day number used in the grid's button values, from 0 for Sunday to 6 for
// Saturday.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Appends the HTML of one control to *out. Each branch fixes the name and value its elements post,
// and FormInputs accepts just these: c for text and lists, k for check boxes, r for radio buttons,
// s for selections, x for row checks, and click, spin, tabctl or grid for elements that act at
// once.
void RenderControl(const WebControl& c, const std::set<int>& pressedGrids, std::string* out) {
    const std::string id = std::to_string(c.id);
    // The attributes every focusable element of the control carries: its
    // state and its place in the dialog's Tab order.
    const std::string disabled =
        Attr("disabled", !c.enabled) + (c.tabIndex ? " tabindex=\"" + std::to_string(c.tabIndex) + "\"" : std::string());
    // The mnemonic marks go before the escaping. The other way round, the "&" that starts each
    // HTML entity would be taken for a mnemonic and removed.
    const std::string label = Esc(WithoutMnemonics(c.text));
    std::string& o = *out;
    o += "<div class=\"control " + Esc(c.kind) + (c.bold ? " bold" : "") + "\" id=\"c-" + id + "\">";
    if (c.kind == "static") {
        o += "<span>" + label + "</span>";
    } else if (c.kind == "group") {
        o += "<div class=\"group\">" + label + "</div>";
    } else if (c.kind == "picture") {
        o += "<span class=\"picture\">[picture: bitmap " + std::to_string(c.bitmap) + "]</span>";
    } else if (c.kind == "edit" || c.kind == "combo") {
        o += "<input name=\"c" + id + "\" aria-label=\"control " + id + "\"";
        if (c.password) {
            // The field is sent empty even when a password is set. FormInputs reads an empty
            // password field as unchanged, so sending the form does not wipe the password.
            o += " type=\"password\" value=\"\" autocomplete=\"new-password\"";
        } else {
            o += " type=\"text\" value=\"" + Esc(c.text) + "\"";
        }
        // A limit of 0 means that there is none.
        if (c.limit) o += " maxlength=\"" + std::to_string(c.limit) + "\"";
        if (c.number) o += " inputmode=\"numeric\" pattern=\"[0-9]*\"";
        // The datalist only suggests texts, so a combo box still takes free text. FormInputs finds
        // out whether the text typed is one of the items.
        if (c.kind == "combo") o += " list=\"l" + id + "\"";
        o += Attr("readonly", c.readOnly) + disabled + Attr("autofocus", c.focus) + ">";
        if (c.kind == "combo") {
            o += "<datalist id=\"l" + id + "\">";
            for (const WebItem& item : c.items) o += "<option value=\"" + Esc(item.text) + "\"></option>";
            o += "</datalist>";
        }
        if (c.password)
            o += c.passwordSet ? "<span class=\"note\">A password is set; it stays unless you type a new one.</span>"
                               : "<span class=\"note\">No password is set.</span>";
    } else if (c.kind == "check") {
        // A browser posts nothing for a box that is not checked, so a hidden 0 with the same name
        // goes first. When the box is checked, 0 and then 1 are posted and FormInputs keeps the
        // last value; swapping the two inputs would break that.
        o += "<input type=\"hidden\" name=\"k" + id + "\" value=\"0\"><label><input type=\"checkbox\" name=\"k" + id +
             "\" value=\"1\"" + Attr("checked", c.check == 1) + disabled + Attr("autofocus", c.focus) + "> " + label +
             "</label>";
    } else if (c.kind == "radio") {
        // The buttons of a group share one name, which makes the browser allow a single choice,
        // and the value is the id of the button. A button with group 0 forms a group of its own
        // under its id. FormInputs looks up the number in the name as a control, so a group number
        // has to be the id of a radio button of the window.
        o += "<label><input type=\"radio\" name=\"r" + std::to_string(c.group ? c.group : c.id) + "\" value=\"" + id + "\"" +
             Attr("checked", c.check == 1) + disabled + Attr("autofocus", c.focus) + "> " + label + "</label>";
    } else if (c.kind == "button" || c.kind == "default-button") {
        o += "<button name=\"click\" value=\"" + id + "\"" + disabled + Attr("autofocus", c.focus) + ">" + label + "</button>";
    } else if (c.kind == "dropdown" || c.kind == "listbox" || c.kind == "typelist") {
        const bool byData = DataIsUnique(c);
        o += "<select name=\"c" + id + "\" aria-label=\"control " + id + "\"";
        // Keeps the height between 2 and 10 rows: 1 item gives 2, 6 items give 6, 50 give 10. A
        // size of 1 would make the browser show a drop-down instead of a list.
        if (c.kind == "listbox") o += " size=\"" + std::to_string(std::min<size_t>(std::max<size_t>(c.items.size(), 2), 10)) + "\"";
        o += disabled + Attr("autofocus", c.focus) + ">";
        // Without this blank entry the browser would preselect the first item and post it as if
        // the user had chosen it. FormInputs skips the empty value. A list box of two or more rows
        // starts with nothing selected, so it needs no such entry.
        if (c.selection < 0 && c.kind != "listbox") o += "<option value=\"\" selected></option>";
        for (const WebItem& item : c.items) {
            std::string text = item.text;
            if (item.heading) text.erase(0, 3);  // "<H>"; a description may mark a shorter text
            o += "<option value=\"" + Esc(OptionValue(c, item, byData)) + "\"" + Attr("selected", item.index == c.selection) +
                 (item.heading ? " class=\"heading\"" : "") + ">" + Esc(text) + "</option>";
        }
        o += "</select>";
    } else if (c.kind == "listview") {
        // The first row decides for the whole table, so that every row has the same number of
        // cells.
        const bool checks = !c.items.empty() && c.items[0].state != 0;
        // The empty hidden values make the fields arrive even when no row is marked. For the
        // checks this matters: an x field holding only the empty value tells FormInputs that each
        // box was cleared, while no x field at all means the checks were not sent.
        o += "<input type=\"hidden\" name=\"s" + id + "\" value=\"\">";
        if (checks) o += "<input type=\"hidden\" name=\"x" + id + "\" value=\"\">";
        o += "<table class=\"list\"><thead><tr>" + std::string(checks ? "<th>&#10003;</th>" : "") + "<th></th>";
        for (const std::string& column : c.columns) o += "<th>" + Esc(column) + "</th>";
        o += "</tr></thead><tbody>";
        for (const WebItem& row : c.items) {
            const std::string index = std::to_string(row.index);
            o += std::string("<tr") + (row.selected ? " class=\"selected\"" : "") + ">";
            if (checks)
                o += "<td><input type=\"checkbox\" name=\"x" + id + "\" value=\"" + index + "\" aria-label=\"check row " + index +
                     "\"" + Attr("checked", row.state == 2) + disabled + "></td>";
            // Both forms of the mark post the row's index under the same s name; only a list with
            // multiple selection lets the user mark more than one.
            o += "<td><input type=\"" + std::string(c.multiple ? "checkbox" : "radio") + "\" name=\"s" + id + "\" value=\"" +
                 index + "\" aria-label=\"select row " + index + "\"" + Attr("checked", row.selected) + disabled + "></td>";
            for (const std::string& cell : row.cells) o += "<td>" + Esc(cell) + "</td>";
            o += "</tr>";
        }
        o += "</tbody></table>";
    } else if (c.kind == "tree") {
        o += "<input type=\"hidden\" name=\"s" + id + "\" value=\"\"><ul class=\"tree\">";
        // The depth of the list that is open now. Each item leaves its <li> open, because a deeper
        // item must be nested inside it. For depths 0, 1, 0 the second item opens a <ul> within
        // the first, and the third closes the second item and that <ul>, then the first item,
        // before it starts.
        int depth = 0;
        for (size_t i = 0; i < c.items.size(); ++i) {
            const WebItem& item = c.items[i];
            for (; depth < item.depth; ++depth) o += "<ul>";
            for (; depth > item.depth; --depth) o += "</li></ul>";
            // An item at the same depth as the one before, or above it, closes the <li> still open
            // at its own depth. After a shallower item that <li> is the parent and stays open.
            if (i > 0 && c.items[i - 1].depth >= item.depth) o += "</li>";
            o += "<li><label><input type=\"radio\" name=\"s" + id + "\" value=\"" + std::to_string(item.handle) + "\"" +
                 Attr("checked", item.selected) + disabled + "> " + Esc(item.text) + "</label>";
        }
        // The last item is still open here, and after it one list and its parent item for each
        // level left.
        if (!c.items.empty()) o += "</li>";
        for (; depth > 0; --depth) o += "</ul></li>";
        o += "</ul>";
    } else if (c.kind == "spin") {
        // The value joins the id and the direction, as in "12:up", and FormInputs splits it at the
        // colon.
        o += "<button name=\"spin\" value=\"" + id + ":down\" aria-label=\"less\"" + disabled + ">&minus;</button>";
        o += "<button name=\"spin\" value=\"" + id + ":up\" aria-label=\"more\"" + disabled + ">+</button>";
        // The limits are put in order for display, since a range may be given from high to low.
        o += "<span class=\"note\">" + std::to_string(std::min(c.low, c.high)) + " to " + std::to_string(std::max(c.low, c.high)) +
             "</span>";
    } else if (c.kind == "progress") {
        // The HTML element counts from 0, so both numbers are shifted by the low end: a range of
        // 10..60 at position 35 gives max 50 and value 25. The lower bounds of 1 and 0 keep the
        // element valid for an empty range or a position below it.
        o += "<progress max=\"" + std::to_string(std::max(1, c.high - c.low)) + "\" value=\"" +
             std::to_string(std::max(0, c.position - c.low)) + "\"></progress> <span>" + Esc(c.text) + "</span>";
    } else if (c.kind == "tab") {
        o += "<div class=\"tabs\">";
        // These tabs belong to a control inside the dialog and are posted as tabctl with the
        // control's id, apart from the page tabs of a property sheet, which RenderWindow posts as
        // tab.
        for (const WebItem& item : c.items)
            o += "<button name=\"tabctl\" value=\"" + id + ":" + std::to_string(item.index) + "\"" +
                 (item.index == c.selection ? " class=\"current\"" : "") + disabled + ">" + Esc(WithoutMnemonics(item.text)) +
                 "</button>";
        o += "</div>";
    } else if (c.kind == "schedule") {
        // A drag over the grid takes two clicks, each a form of its own. A grid in pressedGrids
        // has had the first, which changes the hint below and makes FormInputs report the next
        // click as the release.
        const bool pressed = pressedGrids.count(c.id) != 0;
        // The time axis over the hour lines 0, 6, 12, 18 and 24.
        o += "<table class=\"grid\"><tr class=\"axis\"><th></th><th colspan=\"6\">Midnight</th><th colspan=\"6\">6 AM</th>"
             "<th colspan=\"6\">Noon</th><th colspan=\"6\">6 PM<span class=\"end\">Midnight</span></th></tr>";
        // Fewer than seven lines give fewer rows, and lines past the seventh are left out, so
        // kDayNames is not read beyond its end.
        for (size_t d = 0; d < 7 && d < c.hours.size(); ++d) {
            o += "<tr><th class=\"day\">" + std::string(kDayNames[d]) + "</th>";
            for (size_t h = 0; h < 24; ++h) {
                // An hour beyond the end of a short line counts as off.
                const bool on = h < c.hours[d].size() && c.hours[d][h] == '#';
                o += "<td><button name=\"grid\" value=\"" + id + ":" + std::to_string(d) + ":" + std::to_string(h) + "\" class=\"" +
                     (on ? "on" : "off") + "\" aria-label=\"" + kDays[d] + " " + std::to_string(h) + "\"" + disabled + ">" +
                     (on ? "#" : "&middot;") + "</button></td>";
            }
            o += "</tr>";
        }
        o += "</table><div class=\"legend\"><span class=\"box off\"></span> Not Monitored <span class=\"box on\"></span> "
             "Monitored</div><span class=\"note\">" +
             std::string(pressed ? "Click the cell where the drag ends." : "Click the cell where a drag begins, then the one where it ends.") +
             "</span>";
    } else {
        // A kind not handled above is shown by its text alone and posts nothing.
        o += "<span>" + label + "</span>";
    }
    o += "</div>\n";
}

// Also true for an empty text. Callers that need a number test for empty as well, while a numeric
// edit field relies on this to let the user clear it.
bool Digits(const std::string& text) {
    for (char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Characters of a UTF-8 text (bytes that do not start a character are not
// counted).
size_t Characters(const std::string& text) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are left out, so a two-byte letter
    // such as é counts as 1. This keeps a field limit in characters, not bytes.
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

// Folds only the letters A to Z. Other letters, such as É and é, differ by their bytes and do not
// match.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Gives the first control with the id, or null. The pointer leads into `controls` and is good only
// while that vector is unchanged.
const WebControl* WebWindow::Control(int id) const {
    for (const WebControl& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Gives no window when the text is no JSON object, lacks "window", or has a type other than sheet,
// wizard and dialog. Other keys that are missing fall back to defaults and do not make the reading
// fail.
std::optional<WebWindow> ReadWindow(const std::string& json) {
    std::optional<JsonValue> root = JsonValue::Parse(json);
    if (!root || root->type() != JsonValue::Type::Object || !root->Has("window")) return std::nullopt;
    WebWindow w;
    w.window = static_cast<uint32_t>((*root)["window"].Int());
    w.type = (*root)["type"].String();
    w.caption = (*root)["caption"].String();
    w.ended = (*root)["ended"].Bool();
    w.hidden = (*root)["hidden"].Bool();
    // Points at the object that holds the controls: the root itself for a plain dialog, its
    // "current" page for a sheet or wizard. It refers into root, so root must live until the
    // controls are read.
    const JsonValue* dialog = &*root;
    if (w.type == "sheet" || w.type == "wizard") {
        w.modal = true;
        // Without a "page" the number is -1, which matches no tab and makes RenderWindow fall back
        // to the dialog's caption in a wizard.
        w.page = static_cast<int>((*root)["page"].Int(-1));
        w.pages = static_cast<int>((*root)["pages"].Int());
        for (const JsonValue& t : (*root)["titles"].Array()) w.titles.push_back(t.String());
        for (const JsonValue& b : (*root)["buttons"].Array()) w.buttons.emplace_back(b["name"].String(), b["enabled"].Bool(true));
        dialog = &(*root)["current"];
    } else if (w.type == "dialog") {
        w.modal = (*root)["modal"].Bool(true);
    } else {
        return std::nullopt;
    }
    // A sheet or wizard whose current page is no object still gives a window, with its tabs and
    // buttons but no controls.
    if (dialog->type() == JsonValue::Type::Object) {
        w.hasDialog = true;
        w.resource = static_cast<int>((*dialog)["dialog"].Int());
        w.dialogCaption = (*dialog)["caption"].String();
        w.focus = static_cast<int>((*dialog)["focus"].Int());
        for (const JsonValue& c : (*dialog)["controls"].Array()) w.controls.push_back(ReadControl(c));
    }
    return w;
}

// True when a visible, enabled control holds something the user can set. Buttons, tabs and trees
// do not count, and a list view counts only when its rows have check boxes; selecting a row is not
// enough.
bool HasFields(const WebWindow& w) {
    for (const WebControl& c : w.controls) {
        if (!c.visible || !c.enabled) continue;
        if (c.kind == "edit" || c.kind == "combo" || c.kind == "check" || c.kind == "radio" || c.kind == "dropdown" ||
            c.kind == "listbox" || c.kind == "typelist" || c.kind == "spin" || c.kind == "schedule")
            return true;
        if (c.kind == "listview" && !c.items.empty() && c.items[0].state != 0) return true;
    }
    return false;
}

// Drops the "&" that marks a shortcut letter and turns "&&" into one "&": "Save && E&xit" becomes
// "Save & Exit". The result is plain text, still to be escaped for HTML.
std::string WithoutMnemonics(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out.push_back('&'), ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Writes the window as one form, so that any button pressed sends the fields of the visible
// controls with it. FormInputs can then apply the edits before the button. inPanel adds a "back"
// field and lowers the heading by one level, for a window shown beside other content.
std::string RenderWindow(const WebWindow& w, const std::string& base, const std::string& csrf, const std::set<int>& pressedGrids,
                         bool inPanel) {
    std::string o;
    o.reserve(4096);
    o += "<form method=\"post\" action=\"" + Esc(base) + "/w/" + std::to_string(w.window) + "\" class=\"window " + Esc(w.type) +
         "\">\n<input type=\"hidden\" name=\"csrf\" value=\"" + Esc(csrf) + "\">\n";
    if (inPanel) o += "<input type=\"hidden\" name=\"back\" value=\"main\">\n";
    // Enter in a field sends the fields and presses nothing.
    o += "<button name=\"update\" value=\"1\" class=\"hidden-default\" tabindex=\"-1\" aria-hidden=\"true\">Update</button>\n";
    // The window's own caption is shown as it is. Only the dialog's caption, used when the other
    // is empty, has its mnemonics removed.
    o += std::string(inPanel ? "<h2>" : "<h1>") + Esc(w.caption.empty() ? WithoutMnemonics(w.dialogCaption) : w.caption) + (inPanel ? "</h2>\n" : "</h1>\n");
    if (w.type == "sheet") {
        o += "<div class=\"tabs\">";
        for (size_t i = 0; i < w.titles.size(); ++i)
            o += "<button name=\"tab\" value=\"" + std::to_string(i) + "\"" +
                 (static_cast<int>(i) == w.page ? " class=\"current\"" : "") + ">" + Esc(WithoutMnemonics(w.titles[i])) + "</button>";
        o += "</div>\n";
    } else if (w.type == "wizard") {
        // The page number is checked before it is used as an index, as it can be -1 or past the
        // titles given. It counts from 0, so page 1 of 4 is shown as "Step 2 of 4".
        const std::string title = w.page >= 0 && static_cast<size_t>(w.page) < w.titles.size() ? w.titles[static_cast<size_t>(w.page)]
                                                                                                 : w.dialogCaption;
        o += "<h2>" + Esc(WithoutMnemonics(title)) + "</h2><p class=\"note\">Step " + std::to_string(w.page + 1) + " of " +
             std::to_string(w.pages) + "</p>\n";
    }
    o += "<div class=\"page\">\n";
    for (const WebControl& c : w.controls)
        if (c.visible) RenderControl(c, pressedGrids, &o);
    o += "</div>\n";
    if (!w.buttons.empty()) {
        o += "<div class=\"buttons\">";
        for (const auto& [name, enabled] : w.buttons) {
            // The arrows are for display only; the value posted stays "Next" or "Back", the name
            // FormInputs looks for in w.buttons. These two texts are already HTML and must not be
            // escaped again.
            const std::string shown = name == "Next" ? "Next &gt;" : name == "Back" ? "&lt; Back" : Esc(name);
            o += "<button name=\"press\" value=\"" + Esc(name) + "\"" + Attr("disabled", !enabled) + ">" + shown + "</button>";
        }
        o += "</div>\n";
    }
    o += "</form>\n";
    return o;
}

// Works in two passes. The first checks every posted name against the window, collects the field
// values and sets aside the one action; the second goes through the controls in their own order
// and adds an input for each change. On false *error says why, and *inputs may already hold some
// entries, so the caller must not use them.
bool FormInputs(const WebWindow& w, const FormFields& form, const std::set<int>& pressedGrids, std::vector<WebInput>* inputs,
                std::string* error) {
    inputs->clear();
    // The fields by control: the last value of each name, and every value
    // for the names that carry several (list view checks and selections).
    std::map<std::string, std::string> last;
    std::map<std::string, std::vector<std::string>> all;
    // The button, tab, spin or grid click of this form. It is held back so that it can follow the
    // field changes.
    std::optional<WebInput> action;
    auto twoActions = [&] {
        *error = "The form pressed two buttons at once.";
        return false;
    };
    auto needControl = [&](const std::string& idText, const WebControl** c) {
        // Turns the id text into a control, with the error set when it fails. At most nine digits
        // are taken, so the number fits an int before the cast.
        if (idText.empty() || !Digits(idText) || idText.size() > 9 || !(*c = w.Control(static_cast<int>(Number(idText))))) {
            *error = "The window has no control " + idText + ".";
            return false;
        }
        if (!(*c)->visible || !(*c)->enabled) {
            *error = "Control " + idText + " cannot be changed now.";
            return false;
        }
        return true;
    };
    for (const auto& [name, value] : form) {
        // These fields name no control and ask for no input of the dialog.
        if (name == "csrf" || name == "update" || name == "back") continue;
        if (name == "click" || name == "press" || name == "spin" || name == "grid" || name == "tab" || name == "tabctl") {
            if (action) return twoActions();
            const WebControl* c = nullptr;
            if (name == "press") {
                bool known = false;
                for (const auto& [button, enabled] : w.buttons)
                    if (button == value) {
                        if (!enabled) {
                            *error = "The " + value + " button is disabled.";
                            return false;
                        }
                        known = true;
                    }
                // A window that lists its buttons accepts only those. One that lists none, as a
                // plain dialog does, still takes OK, Cancel and Help.
                if (!known && (w.buttons.empty() ? !(value == "OK" || value == "Cancel" || value == "Help") : true)) {
                    *error = "The window has no button \"" + value + "\".";
                    return false;
                }
                action = WebInput{0, "press", value};
            } else if (name == "tab") {
                // With 4 titles the values 0 to 3 pass. A number too long for long is read as the
                // largest long and so fails the same test. Only a sheet has tabs to press; a
                // wizard moves by its buttons.
                if (w.type != "sheet" || !Digits(value) || value.empty() || Number(value, -1) >= static_cast<long>(w.titles.size())) {
                    *error = "The window has no page \"" + value + "\".";
                    return false;
                }
                action = WebInput{0, "tab", value};
            } else if (name == "click") {
                if (!needControl(value, &c)) return false;
                if (c->kind != "button" && c->kind != "default-button") {
                    *error = "Control " + value + " is no button.";
                    return false;
                }
                action = WebInput{c->id, "click", ""};
            } else {
                // ID:more
                const size_t colon = value.find(':');
                if (colon == std::string::npos || !needControl(value.substr(0, colon), &c)) {
                    // needControl has already given its reason when it was the one to fail. Only a
                    // value without a colon gets here with no message, which counts on *error
                    // being empty when FormInputs is called.
                    if (error->empty()) *error = "The form's \"" + name + "\" is malformed.";
                    return false;
                }
                const std::string rest = value.substr(colon + 1);
                if (name == "spin") {
                    if (c->kind != "spin" || (rest != "up" && rest != "down")) {
                        *error = "Control " + std::to_string(c->id) + " does not spin " + rest + ".";
                        return false;
                    }
                    action = WebInput{c->id, "spin", rest};
                } else if (name == "tabctl") {
                    if (c->kind != "tab" || !Digits(rest) || rest.empty() || Number(rest, -1) >= static_cast<long>(c->items.size())) {
                        *error = "Control " + std::to_string(c->id) + " has no tab " + rest + ".";
                        return false;
                    }
                    // A tab is chosen like an item of a list, by "#" and its index.
                    action = WebInput{c->id, "select", "#" + rest};
                } else {
                    // What is left after the id is the day and the hour: "1:13" gives day "1" and
                    // hour "13", Monday at 13. Without the second colon the hour stays empty and
                    // the cell is refused.
                    const size_t colon2 = rest.find(':');
                    const std::string day = rest.substr(0, colon2), hour = colon2 == std::string::npos ? "" : rest.substr(colon2 + 1);
                    if (c->kind != "schedule" || day.size() != 1 || !Digits(day) || day[0] > '6' || hour.empty() || hour.size() > 2 ||
                        !Digits(hour) || Number(hour) > 23) {
                        *error = "Control " + std::to_string(c->id) + " has no cell " + rest + ".";
                        return false;
                    }
                    // The same click begins or ends a drag, depending on whether the grid is in
                    // pressedGrids. The cell is passed on as "1 13", with a space.
                    action = WebInput{c->id, pressedGrids.count(c->id) ? "grid-release" : "grid-press", day + " " + hour};
                }
            }
            continue;
        }
        // A field name needs one of the five letters and at least one character of the id behind
        // it.
        if (name.size() < 2 || (name[0] != 'c' && name[0] != 'k' && name[0] != 'r' && name[0] != 's' && name[0] != 'x')) {
            *error = "The window has no field \"" + name + "\".";
            return false;
        }
        const WebControl* c = nullptr;
        if (!needControl(name.substr(1), &c)) return false;
        const char type = name[0];
        // The letter must suit the kind of the control, in the same pairing RenderControl uses, so
        // the second pass can rely on a field being of the right sort.
        const bool fits = (type == 'c' && (c->kind == "edit" || c->kind == "combo" || c->kind == "dropdown" || c->kind == "listbox" ||
                                           c->kind == "typelist")) ||
                          (type == 'k' && c->kind == "check") || (type == 'r' && c->kind == "radio") ||
                          (type == 's' && (c->kind == "listview" || c->kind == "tree")) || (type == 'x' && c->kind == "listview");
        if (!fits) {
            *error = "Control " + std::to_string(c->id) + " (" + c->kind + ") has no field \"" + name + "\".";
            return false;
        }
        // A later value replaces an earlier one here, which lets the 1 of a checked box win over
        // its hidden 0. The row fields of list views need all their values and are read from the
        // other map.
        last[name] = value;
        all[name].push_back(value);
    }

    for (const WebControl& c : w.controls) {
        const std::string id = std::to_string(c.id);
        // Finds the field under the name the control's kind uses. The radio branch does not use
        // this result, since its name carries the group's number instead of the button's id.
        auto field = last.find((c.kind == "check" ? "k" : c.kind == "radio" ? "r" : c.kind == "listview" || c.kind == "tree" ? "s" : "c") + id);
        if (c.kind == "edit" || c.kind == "combo") {
            if (field == last.end()) continue;
            const std::string& value = field->second;
            // Unchanged fields leave before the tests below. A read-only field that posts its text
            // back is therefore no error, nor is an old text that is longer than the limit.
            if (c.password ? value.empty() : value == c.text) continue;
            if (c.readOnly) {
                *error = "Control " + id + " is read-only.";
                return false;
            }
            if (c.limit && Characters(value) > c.limit) {
                *error = "Control " + id + " takes at most " + std::to_string(c.limit) + " characters.";
                return false;
            }
            if (c.number && !Digits(value)) {
                *error = "Control " + id + " takes digits only.";
                return false;
            }
            if (c.kind == "combo") {
                // A text that equals an item, letter case aside, is sent as the choice of that
                // item; only other text is sent as typed.
                bool matched = false;
                for (const WebItem& item : c.items)
                    if (EqualNoCase(item.text, value)) {
                        inputs->push_back(WebInput{c.id, "select", "#" + std::to_string(item.index)});
                        matched = true;
                        break;
                    }
                if (matched) continue;
            }
            inputs->push_back(WebInput{c.id, "type", value});
        } else if (c.kind == "dropdown" || c.kind == "listbox" || c.kind == "typelist") {
            // Empty is the blank entry shown when nothing is selected, so it changes nothing.
            if (field == last.end() || field->second.empty()) continue;
            // Worked out again from the same items, so the values compared here are the ones the
            // page was drawn with.
            const bool byData = DataIsUnique(c);
            const WebItem* chosen = nullptr;
            for (const WebItem& item : c.items)
                if (OptionValue(c, item, byData) == field->second) chosen = &item;
            if (!chosen) {
                *error = "Control " + id + " has no item \"" + field->second + "\".";
                return false;
            }
            if (chosen->index != c.selection) inputs->push_back(WebInput{c.id, "select", "#" + std::to_string(chosen->index)});
        } else if (c.kind == "check") {
            if (field == last.end()) continue;
            if (field->second != "0" && field->second != "1") {
                *error = "Control " + id + " is checked with 0 or 1, not \"" + field->second + "\".";
                return false;
            }
            const int want = field->second == "1" ? 1 : 0;
            // The indeterminate state counts as 0, as the page showed it unchecked. Leaving such a
            // box alone thus sends nothing, and checking it sends "1".
            if (want != (c.check == 1 ? 1 : 0)) inputs->push_back(WebInput{c.id, "check", field->second});
        } else if (c.kind == "radio") {
            // The group's field names the button checked; only that button
            // acts, and only when it was not checked.
            auto groupField = last.find("r" + std::to_string(c.group ? c.group : c.id));
            // This runs for each button of the group, and the buttons whose id was not posted stop
            // here.
            if (groupField == last.end() || groupField->second != id) continue;
            if (c.check != 1) inputs->push_back(WebInput{c.id, "check", "1"});
        } else if (c.kind == "listview") {
            auto checks = all.find("x" + id);
            if (checks != all.end()) {
                // The rows that should be checked when this is done. The empty value of the hidden
                // field is skipped and leaves the set empty if no box was marked.
                std::set<int> wanted;
                for (const std::string& v : checks->second) {
                    if (v.empty()) continue;
                    if (!Digits(v) || Number(v, -1) >= static_cast<long>(c.items.size())) {
                        *error = "Control " + id + " has no row " + v + ".";
                        return false;
                    }
                    wanted.insert(static_cast<int>(Number(v)));
                }
                // Only rows whose state differs give an input. With row 0 checked, row 1 not, and
                // only row 1 posted, both rows get one. The input names the row and not the state
                // wanted, so it must not be sent for a row that is already right.
                for (const WebItem& row : c.items)
                    if (row.state != 0 && (row.state == 2) != (wanted.count(row.index) != 0))
                        inputs->push_back(WebInput{c.id, "check", "#" + std::to_string(row.index)});
            }
            auto selections = all.find("s" + id);
            if (selections == all.end()) continue;
            // Stays -1 when only the hidden empty value came, and the selection is then left
            // alone.
            int chosen = -1;
            for (const std::string& v : selections->second) {
                if (v.empty()) continue;
                if (!Digits(v) || Number(v, -1) >= static_cast<long>(c.items.size())) {
                    *error = "Control " + id + " has no row " + v + ".";
                    return false;
                }
                if (chosen < 0) chosen = static_cast<int>(Number(v));
            }
            if (chosen >= 0 && chosen != c.selection) inputs->push_back(WebInput{c.id, "select", "#" + std::to_string(chosen)});
        } else if (c.kind == "tree") {
            if (field == last.end() || field->second.empty()) continue;
            const WebItem* chosen = nullptr;
            // The form tells items apart by their handle, compared as text, while the input below
            // carries the item's text.
            for (const WebItem& item : c.items)
                if (std::to_string(item.handle) == field->second) chosen = &item;
            if (!chosen) {
                *error = "Control " + id + " has no item " + field->second + ".";
                return false;
            }
            if (!chosen->selected) inputs->push_back(WebInput{c.id, "select", chosen->text});
        }
    }
    // The action goes last, so the dialog has the new field values before the button acts: a text
    // typed and then OK gives "type" first and "press" after it.
    if (action) inputs->push_back(*action);
    return true;
}

// Wraps finished HTML into a page with the style sheet. The title is escaped here but the body is
// inserted as it is, so the caller must have escaped the texts in it, as RenderWindow does.
std::string WebPage(const std::string& title, const std::string& body, int refreshSeconds) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) + "</title>";
    // With 0 or a negative number the page does not reload itself.
    if (refreshSeconds > 0) page += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refreshSeconds) + "\">";
    // The class names below are the ones RenderControl and RenderWindow write, so renaming one
    // there needs the same change here.
    page +=
        "<style>"
        "body{font-family:sans-serif;margin:1em 2em;color:#222}"
        ".layout{display:flex;gap:2em;align-items:flex-start}.main{flex:1}"
        ".side{width:24em;border-left:1px solid #ccc;padding-left:1em}"
        ".control{margin:.3em 0}.bold{font-weight:bold}.note{color:#555;font-size:90%;margin-left:.5em}"
        ".group{font-weight:bold;border-bottom:1px solid #aaa;margin-top:.8em}"
        ".picture{display:inline-block;border:1px dashed #999;padding:.3em;color:#666}"
        "table.list,table.profiles{border-collapse:collapse}table.list td,table.list th,table.profiles td,table.profiles th"
        "{border:1px solid #ccc;padding:.15em .5em;text-align:left}"
        "tr.selected{background:#dde8ff}table.grid button{width:1.6em;padding:0;background:#fff;border:1px solid #999}"
        "table.grid button.on{background:#00f;color:#fff}tr.axis th{text-align:left;font-weight:normal;font-size:.8em}"
        "tr.axis span.end{float:right}th.day{border:1px solid #000;padding:0 .4em;background:#eee}"
        ".legend .box{display:inline-block;width:15px;height:.8em;border:1px solid #000;margin-left:1em}"
        ".legend .box.on{background:#00f}.legend .box.off{background:#fff}"
        ".tabs button.current{font-weight:bold;border-bottom:3px solid #36c}"
        ".buttons{margin-top:1em}.buttons button{margin-right:.5em}.error{color:#a00}.notice{background:#ffd;padding:.3em}"
        "option.heading{font-weight:bold}.hidden-default{position:absolute;left:-9999px}"
        ".state-1{color:#a60}.state-2{color:#a00;font-weight:bold}"
        "</style></head><body>\n";
    return page + body + "</body></html>\n";
}

}  // namespace quorvane
