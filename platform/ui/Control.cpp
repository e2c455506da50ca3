/*
 * Holds the contents and state of dialog controls in memory, with no drawing. A Control carries
 * its own text and, for the list view and tree kinds, a separate model made in its constructor;
 * ItemList is the simpler model of texts with a data value. The models check indexes and handles
 * themselves and report a bad one by their return value. Changes to an ItemList or TreeView also
 * keep its selection on the same item or clear it, so callers need not repair it afterwards.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/Ascii.h"

namespace qv::ui {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return text::EqualsNoCase(a, b);
}

bool LessText(const std::string& a, const std::string& b) {
    return text::CompareNoCase(a, b) < 0;
}

}  // namespace

const char* KindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::PushButton: return "button";
    case ControlKind::DefaultPushButton: return "default-button";
    case ControlKind::ListView: return "listview";
    case ControlKind::Static: return "static";
    case ControlKind::Group: return "group";
    case ControlKind::Picture: return "picture";
    case ControlKind::Edit: return "edit";
    case ControlKind::CheckBox: return "check";
    case ControlKind::RadioButton: return "radio";
    case ControlKind::DropDownList: return "dropdown";
    case ControlKind::DropDownEdit: return "combo";
    case ControlKind::ListBox: return "listbox";
    case ControlKind::TreeView: return "tree";
    case ControlKind::UpDown: return "spin";
    case ControlKind::Progress: return "progress";
    case ControlKind::Tab: return "tab";
    case ControlKind::TypeList: return "typelist";
    case ControlKind::ScheduleGrid: return "schedule";
    }
    return "?";
}

int ItemList::Add(std::string text, intptr_t data) {
    if (!sorted) return Insert(-1, std::move(text), data);
    // The search relies on the items already standing in case-blind order. upper_bound puts a text
    // after those equal to it, so adding "B" to "a", "b", "c" gives index 2 and equal texts keep
    // the order they were added in.
    auto at = std::upper_bound(items_.begin(), items_.end(), text,
                               [](const std::string& t, const ListItem& item) { return LessText(t, item.text); });
    return Insert(static_cast<int>(at - items_.begin()), std::move(text), data);
}

int ItemList::Insert(int index, std::string text, intptr_t data) {
    // An index outside the list, -1 included, means the end.
    if (index < 0 || index > static_cast<int>(items_.size())) index = static_cast<int>(items_.size());
    items_.insert(items_.begin() + index, ListItem{std::move(text), data});
    // The selection follows its item: with item 2 selected, an insert at 1 makes it 3. No
    // selection is -1, which is below every valid index and so stays as it is.
    if (selected_ >= index) ++selected_;
    return index;
}

bool ItemList::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    items_.erase(items_.begin() + index);
    // Removing the selected item leaves nothing selected, while removing one before it moves the
    // index down by one to stay on the same item.
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
    return true;
}

void ItemList::Clear() {
    items_.clear();
    selected_ = -1;
}

bool ItemList::Select(int index) {
    // -1 is accepted and clears the selection.
    if (index < -1 || index >= static_cast<int>(items_.size())) return false;
    selected_ = index;
    return true;
}

int ItemList::Find(const std::string& text, int from) const {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < items_.size(); ++i)
        if (SameText(items_[i].text, text)) return static_cast<int>(i);
    return -1;
}

intptr_t ItemList::Data(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return 0;
    return items_[static_cast<size_t>(index)].data;
}

bool ItemList::SetData(int index, intptr_t data) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    items_[static_cast<size_t>(index)].data = data;
    return true;
}

size_t ListView::AddItem(std::string text, intptr_t data) {
    Row row;
    row.cells.push_back(std::move(text));
    row.data = data;
    // State 0 means the row has no check box, 1 unchecked and 2 checked, the values SetChecked
    // writes. It is settled when the row is added, so checkImages has to be set before that.
    row.state = checkImages ? 1 : 0;
    rows_.push_back(std::move(row));
    return rows_.size() - 1;
}

bool ListView::SetCell(size_t row, size_t column, std::string text) {
    if (row >= rows_.size()) return false;
    std::vector<std::string>& cells = rows_[row].cells;
    // A row grows only when a cell past its end is set: column 3 on a row of one cell makes four,
    // with the two between left empty.
    if (cells.size() <= column) cells.resize(column + 1);
    cells[column] = std::move(text);
    return true;
}

bool ListView::Remove(size_t row) {
    if (row >= rows_.size()) return false;
    rows_.erase(rows_.begin() + static_cast<long>(row));
    return true;
}

void ListView::Clear() {
    rows_.clear();
}

bool ListView::Select(int index) {
    if (index < -1 || index >= static_cast<int>(rows_.size())) return false;
    // Each row carries its own flag, so choosing one row clears the others. An index of -1 matches
    // no row and clears them all.
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = static_cast<int>(i) == index;
    return true;
}

bool ListView::SetSelected(size_t row, bool selected) {
    if (row >= rows_.size()) return false;
    // With single selection, Select does the work so that the row selected before loses its flag.
    // Deselecting touches only the given row.
    if (!multipleSelection && selected) return Select(static_cast<int>(row));
    rows_[row].selected = selected;
    return true;
}

bool ListView::SetChecked(size_t row, bool checked) {
    if (row >= rows_.size() || !checkImages) return false;
    rows_[row].state = checked ? 2 : 1;
    return true;
}

int ListView::Find(const std::string& text) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].cells[0] == text) return static_cast<int>(i);
    return -1;
}

int ListView::selected() const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> ListView::items() const {
    std::vector<std::string> texts;
    for (const Row& row : rows_) texts.push_back(row.cells[0]);
    return texts;
}

uint32_t TreeView::Add(uint32_t parent, std::string text, intptr_t data, int image, int selectedImage) {
    // Parent 0 means the top level. Since 0 also reports failure, it cannot serve as the handle of
    // an item.
    if (parent != 0 && !Get(parent)) return 0;
    Item item{next_++, parent, std::move(text), image, selectedImage, data, false};
    items_.push_back(std::move(item));
    return items_.back().handle;
}

bool TreeView::Remove(uint32_t handle) {
    if (!Get(handle)) return false;
    // Children returns its own list of handles, so the recursive calls can erase from items_ while
    // this loop runs. Each level clears the selection if it was on the item erased there, so a
    // selected descendant is not left behind as a dead handle.
    for (uint32_t child : Children(handle)) Remove(child);
    std::erase_if(items_, [handle](const Item& i) { return i.handle == handle; });
    if (selected_ == handle) selected_ = 0;
    return true;
}

void TreeView::Clear() {
    // The handle counter is not reset, so items added later do not take the handles of those
    // cleared here.
    items_.clear();
    selected_ = 0;
}

bool TreeView::Select(uint32_t handle) {
    if (handle != 0 && !Get(handle)) return false;
    selected_ = handle;
    return true;
}

bool TreeView::Expand(uint32_t handle, bool expanded) {
    Item* item = Get(handle);
    if (!item) return false;
    item->expanded = expanded;
    return true;
}

TreeView::Item* TreeView::Get(uint32_t handle) {
    for (Item& i : items_)
        if (i.handle == handle) return &i;
    return nullptr;
}

const TreeView::Item* TreeView::Get(uint32_t handle) const {
    for (const Item& i : items_)
        if (i.handle == handle) return &i;
    return nullptr;
}

uint32_t TreeView::Find(const std::string& text) const {
    for (const Item& i : items_)
        if (SameText(i.text, text)) return i.handle;
    return 0;
}

std::vector<uint32_t> TreeView::Children(uint32_t parent) const {
    std::vector<uint32_t> children;
    for (const Item& i : items_)
        if (i.parent == parent) children.push_back(i.handle);
    return children;
}

Control::Control(int id_, ControlKind kind_, std::string text_, Rect place_)
    : id(id_), kind(kind_), text(std::move(text_)), place(place_) {
    if (kind == ControlKind::ListView) list = std::make_unique<ListView>();
    if (kind == ControlKind::TreeView) tree = std::make_unique<TreeView>();
}

bool Control::TakesTyping() const {
    return kind == ControlKind::Edit || kind == ControlKind::DropDownEdit;
}

// Replaces the whole text with the characters the control accepts and returns how many it refused.
// Refused characters do not use up the limit: with numberOnly and a limit of 2, "1a23" keeps "12"
// and returns 2, for the "a" and the "3". The limit counts bytes, and 0 means none.
size_t Control::Type(const std::string& typed) {
    std::string kept;
    size_t refused = 0;
    for (char c : typed) {
        if (numberOnly && (c < '0' || c > '9')) {
            ++refused;
            continue;
        }
        if (!multiLine && (c == '\r' || c == '\n')) {
            ++refused;
            continue;
        }
        if (limit != 0 && kept.size() >= limit) {
            ++refused;
            continue;
        }
        kept.push_back(c);
    }
    text = std::move(kept);
    return refused;
}

std::string Control::ProgressText() const {
    if (format.empty()) return {};
    const long span = static_cast<long>(progressMax) - progressMin;
    // Integer division drops the fraction: a range of 0 to 200 at position 50 gives 25, and 0 to 3
    // at position 2 gives 66. An empty or reversed range gives 0 instead of dividing by zero or a
    // negative span.
    const long percent = span > 0 ? (static_cast<long>(position) - progressMin) * 100 / span : 0;
    // The format holds one %d at most (and %% for the sign): formatted here
    // without handing an outside text to printf.
    std::string out;
    bool used = false;
    // With 25 percent, "%d%% done" becomes "25% done". A second %d, another letter after the sign,
    // or a % at the very end is copied as it stands.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && !used) {
                out += std::to_string(percent);
                used = true;
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

}  // namespace qv::ui
