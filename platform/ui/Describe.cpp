// A dialog described for a presenter: one line per control with its id,
// kind, text, states and value, and its items below it; the same content as
// JSON. A password edit shows only whether it holds text.
#include "platform/ui/Describe.h"

#include <cstdio>

#include "platform/ui/Dialog.h"

namespace qv::ui {

namespace {

// Indexed by the day of WeekHours, so the order has to stay Sunday first, with one name for each
// of the seven days.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string ItemLine(size_t index, const std::string& text, intptr_t data, bool selected) {
    return "#" + std::to_string(index) + " " + QuoteText(text) + " data " + std::to_string(data) + (selected ? " *" : "");
}

// text in double quotes, quotes, backslashes and control characters
// escaped; the other control characters as \xHH, or for JSON as \u00HH.
std::string Escaped(const std::string& text, bool json) {
    std::string out = "\"";
    // Read as unsigned: where plain char is signed, UTF-8 bytes from 0x80 up would be negative,
    // fall below 0x20 and be escaped as control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char code[8];
                if (json)
                    std::snprintf(code, sizeof code, "\\u%04x", c);
                else
                    std::snprintf(code, sizeof code, "\\x%02x", c);
                out += code;
            } else {
                out.push_back(static_cast<char>(c));  // texts are bytes: UTF-8 passes through
            }
        }
    }
    return out + "\"";
}

}  // namespace

std::string QuoteText(const std::string& text) { return Escaped(text, false); }

std::string JsonText(const std::string& text) { return Escaped(text, true); }

// Copies what can be shown, so the view does not depend on the control afterwards. tabIndex is
// left at 0: the order belongs to the dialog, and DialogBodyText and DialogBodyJson fill it in.
ControlView ViewOf(const Control& c, int focus) {
    ControlView v;
    v.id = c.id;
    v.kind = KindName(c.kind);
    v.text = c.text;
    v.enabled = c.enabled;
    v.visible = c.visible;
    v.focus = focus == c.id;
    v.bold = c.bold;
    switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::DropDownEdit:
        // The text is cleared in the view, which is all that ControlLine and ControlJson read, so
        // neither form prints the password. With text held and limit 8 the value reads: password
        // set limit 8.
        if (c.password) {
            v.text.clear();
            v.value = c.text.empty() ? "password empty" : "password set";
        }
        // Each part adds a space only when something stands before it, so the value does not start
        // with one. Limit 0 means no limit and adds nothing.
        if (c.limit) v.value += std::string(v.value.empty() ? "" : " ") + "limit " + std::to_string(c.limit);
        if (c.numberOnly) v.value += std::string(v.value.empty() ? "" : " ") + "number";
        if (c.readOnly) v.value += std::string(v.value.empty() ? "" : " ") + "read-only";
        // An edit is finished here; a drop-down with an edit goes on to add its selection and
        // rows, as in: limit 20 selection -1.
        if (c.kind == ControlKind::Edit) break;
        [[fallthrough]];
    case ControlKind::DropDownList:
    case ControlKind::ListBox:
    case ControlKind::TypeList:
    case ControlKind::Tab: {
        v.value += std::string(v.value.empty() ? "" : " ") + "selection " + std::to_string(c.items.selected());
        for (size_t i = 0; i < c.items.size(); ++i) {
            const ListItem& item = c.items.items()[i];
            std::string line = ItemLine(i, item.text, item.data, static_cast<int>(i) == c.items.selected());
            // A heading is known by its text alone, with the letter in either case; item data of
            // -1 is not looked at. The prefix stays in the printed text.
            if (c.kind == ControlKind::TypeList && item.text.size() >= 3 && (item.text.compare(0, 3, "<H>") == 0 || item.text.compare(0, 3, "<h>") == 0))
                line += " heading";
            v.items.push_back(line);
        }
        break;
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        v.value = c.check == 1 ? "checked" : c.check == 2 ? "indeterminate" : "unchecked";
        if (c.kind == ControlKind::RadioButton) v.group = c.radioGroup;
        break;
    case ControlKind::Picture: v.value = "bitmap " + std::to_string(c.bitmap); break;
    case ControlKind::UpDown:
        // Printed as stored, not sorted: an up-down whose range was not set reads range 100..0.
        v.value = "buddy " + std::to_string(c.buddy) + " range " + std::to_string(c.rangeMin) + ".." + std::to_string(c.rangeMax);
        break;
    case ControlKind::Progress:
        v.value = "position " + std::to_string(c.position) + " range " + std::to_string(c.progressMin) + ".." +
                  std::to_string(c.progressMax);
        if (!c.format.empty()) v.text = c.ProgressText();
        break;
    case ControlKind::ListView: {
        const ListView& list = *c.list;
        v.value = "selection " + std::to_string(list.selected());
        if (list.multipleSelection) v.value += " multiple";
        std::string columns;
        for (const auto& col : list.columns()) columns += (columns.empty() ? "" : " | ") + QuoteText(col.title);
        // The titles share one line ahead of the rows, so with columns present row i is at
        // v.items[i + 1].
        if (!columns.empty()) v.items.push_back("columns " + columns);
        for (size_t i = 0; i < list.rows().size(); ++i) {
            const ListView::Row& row = list.rows()[i];
            std::string line = "#" + std::to_string(i);
            if (row.state) line += row.state == 2 ? " [x]" : " [ ]";
            // The row's own cell count is used, not the number of columns. A checked and selected
            // row reads: #0 [x] "Web" | "TCP" data 3 *
            for (size_t k = 0; k < row.cells.size(); ++k) line += (k ? " | " : " ") + QuoteText(row.cells[k]);
            line += " data " + std::to_string(row.data);
            if (row.selected) line += " *";
            v.items.push_back(line);
        }
        break;
    }
    case ControlKind::TreeView: {
        const TreeView& tree = *c.tree;
        v.value = "selection " + std::to_string(tree.selected());
        // Depth first, in order of adding.
        struct Walk {
            const TreeView& tree;
            std::vector<std::string>& out;
            // Writes each child of parent and, right after it, everything below that child. Items
            // under a collapsed parent are listed as well; the sign in front tells its state. The
            // recursion ends at items without children.
            void operator()(uint32_t parent, int depth) {
                for (uint32_t h : tree.Children(parent)) {
                    const TreeView::Item* item = tree.Get(h);
                    std::string line(static_cast<size_t>(depth) * 2, ' ');
                    // An item with nothing below it gets two spaces in place of a sign, so the
                    // handles of one level line up.
                    line += (tree.Children(h).empty() ? "  " : item->expanded ? "- " : "+ ");
                    line += "@" + std::to_string(h) + " " + QuoteText(item->text) + " image " + std::to_string(item->image) +
                            "/" + std::to_string(item->selectedImage) + " data " + std::to_string(item->data);
                    if (tree.selected() == h) line += " *";
                    out.push_back(line);
                    (*this)(h, depth + 1);
                }
            }
        };
        Walk{tree, v.items}(0, 0);
        break;
    }
    case ControlKind::ScheduleGrid:
        for (size_t d = 0; d < 7; ++d) {
            std::string line = std::string(kDayNames[d]) + " ";
            // One character per hour from 0 to 23: a day painted from 9 to 11 gives nine dots, two
            // # and thirteen dots.
            for (size_t h = 0; h < 24; ++h) line.push_back(c.hours[d][h] ? '#' : '.');
            v.items.push_back(line);
        }
        break;
    default: break;
    }
    return v;
}

std::string ControlLine(const ControlView& v) {
    std::string line = std::to_string(v.id) + " " + v.kind + " " + QuoteText(v.text);
    if (!v.enabled) line += " disabled";
    if (!v.visible) line += " hidden";
    if (v.focus) line += " focus";
    if (v.bold) line += " bold";
    if (!v.value.empty()) line += " " + v.value;
    if (v.tabIndex) line += " tab " + std::to_string(v.tabIndex);
    return line;
}

// The items are the same lines as in the text form, so their texts are escaped twice: the quotes
// that QuoteText put around a row's text become \" here. group and tab are left out when 0, so a
// reader has to take a missing one as 0.
std::string ControlJson(const ControlView& v) {
    std::string json = "{\"id\":" + std::to_string(v.id) + ",\"kind\":" + JsonText(v.kind) + ",\"text\":" + JsonText(v.text) +
                       ",\"enabled\":" + (v.enabled ? "true" : "false") + ",\"visible\":" + (v.visible ? "true" : "false") +
                       ",\"focus\":" + (v.focus ? "true" : "false") + ",\"bold\":" + (v.bold ? "true" : "false") +
                       ",\"value\":" + JsonText(v.value) + ",\"items\":[";
    for (size_t i = 0; i < v.items.size(); ++i) json += (i ? "," : "") + JsonText(v.items[i]);
    json += "]";
    if (v.group) json += ",\"group\":" + std::to_string(v.group);
    if (v.tabIndex) json += ",\"tab\":" + std::to_string(v.tabIndex);
    return json + "}";
}

std::string DialogBodyText(const Dialog& d, const std::string& indent) {
    std::string out;
    for (const auto& c : d.controls()) {
        ControlView v = ViewOf(*c, d.focus());
        v.tabIndex = d.TabIndex(c->id);
        out += indent + ControlLine(v) + "\n";
        for (const std::string& item : v.items) out += indent + "    " + item + "\n";
    }
    return out;
}

// The result has to begin with the opening brace, since DescribeJson cuts off the first character
// to join the rest to its own members.
std::string DialogBodyJson(const Dialog& d) {
    std::string json = "{\"dialog\":" + std::to_string(d.resource()) + ",\"caption\":" + JsonText(d.caption()) +
                       ",\"focus\":" + std::to_string(d.focus()) + ",\"controls\":[";
    bool first = true;
    for (const auto& c : d.controls()) {
        ControlView v = ViewOf(*c, d.focus());
        v.tabIndex = d.TabIndex(c->id);
        json += (first ? "" : ",") + ControlJson(v);
        first = false;
    }
    return json + "]}";
}

std::string Dialog::DescribeText() const {
    std::string out = "window " + std::to_string(windowId_) + " dialog " + std::to_string(resource_) + " " + QuoteText(caption_) +
                      (modal_ ? " modal" : " modeless") + (visible_ ? "" : " hidden") + "\n";
    return out + DialogBodyText(*this, "  ");
}

// Opens the object with the window's members and drops the brace that starts the body, so the
// dialog's members follow in the same object and the body's last brace closes it. ended and hidden
// appear only when true.
std::string Dialog::DescribeJson() const {
    std::string body = DialogBodyJson(*this);
    // An ended window is still described until it closes; a presenter shows
    // it no more.
    return "{\"window\":" + std::to_string(windowId_) + ",\"type\":\"dialog\",\"modal\":" + (modal_ ? "true" : "false") +
           (ended_ ? ",\"ended\":true," : ",") + (visible_ ? "" : "\"hidden\":true,") + body.substr(1);
}

}  // namespace qv::ui
