// The controls of a dialog, each known by its numeric id and of one kind.
// Every control has a text, and enabled, visible and bold states; each kind
// adds the state a person changes (an edit's text, a check box's check, a
// list's selection) and the settings the dialog's code gives it (an edit's
// limit, a spin's range, a list's items with their item data). Nothing here
// is about pixels: places are kept for a presenter that wants them, and
// fonts are reduced to "bold".
//
// Two ways change an edit's text: typing (what a person does: honours the
// length limit and number-only) and setting (what the dialog's code does:
// ignores both). A control never holds more than a person could type into
// it, and setting is the only way past the limit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::ui {

// A place in dialog units.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    ListView,
    Static,        // a label
    Group,         // a group box
    Picture,       // shows a bitmap by number
    Edit,
    CheckBox,
    RadioButton,
    DropDownList,  // a combo box whose text is one of its items
    DropDownEdit,  // a combo box with an edit of its own
    ListBox,
    TreeView,
    UpDown,        // a spin with a buddy edit
    Progress,
    Tab,
    TypeList,      // a drop-down list with heading rows ("<H>" + text, item data -1)
    ScheduleGrid,  // 7 days by 24 hours, painted by pressing and releasing on cells
};

// The name a kind has in descriptions and scripts ("edit", "check", ...).
const char* KindName(ControlKind kind);

// One row of a combo box, a list box or a type list.
struct ListItem {
    std::string text;
    intptr_t data = 0;
};

// Rows with item data and one selection at most: combo boxes, list boxes,
// type lists. Texts are found without regard to case.
class ItemList {
public:
    // Adds a row (sorted lists keep their rows in order of text, without
    // regard to case); answers its index.
    int Add(std::string text, intptr_t data = 0);
    // Inserts at an index (-1 or past the end: at the end); its index.
    int Insert(int index, std::string text, intptr_t data = 0);
    bool Remove(int index);
    void Clear();
    // Selects a row (-1: none); false for an index that is not there.
    bool Select(int index);
    // The first row from `from` on whose text equals `text` (without regard
    // to case), or -1.
    int Find(const std::string& text, int from = 0) const;
    // The item data of a row (0 when it is not there).
    intptr_t Data(int index) const;
    bool SetData(int index, intptr_t data);
    int selected() const { return selected_; }
    const std::vector<ListItem>& items() const { return items_; }
    size_t size() const { return items_.size(); }
    bool sorted = false;

private:
    std::vector<ListItem> items_;
    int selected_ = -1;
};

// Rows under columns, each row with item data and, when the list shows state
// images, an unchecked (1) or checked (2) image; one or many selected rows.
class ListView {
public:
    struct Column {
        std::string title;
        int width;  // pixels
    };
    struct Row {
        std::vector<std::string> cells;  // the first is the row's text
        intptr_t data = 0;
        int state = 0;  // state image: 0 none, 1 unchecked, 2 checked
        bool selected = false;
    };

    void AddColumn(std::string title, int width) { columns_.push_back(Column{std::move(title), width}); }
    // Adds a row at the end; its index.
    size_t AddItem(std::string text, intptr_t data = 0);
    // Sets the text of a row's column (1 and up: the columns after the first).
    bool SetCell(size_t row, size_t column, std::string text);
    bool Remove(size_t row);
    void Clear();
    // Selects a row alone (-1: none); false for an index that is not there.
    bool Select(int index);
    // Adds a row to the selection or takes it out (multiple selection only;
    // a single-selection list selects it alone).
    bool SetSelected(size_t row, bool selected);
    // Checks or clears a row's state image (the list must show them).
    bool SetChecked(size_t row, bool checked);
    bool checked(size_t row) const { return row < rows_.size() && rows_[row].state == 2; }
    // The index of the first row with exactly that text, or -1.
    int Find(const std::string& text) const;
    // The first selected row, or -1.
    int selected() const;
    // The texts of the rows.
    std::vector<std::string> items() const;
    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<Column>& columns() const { return columns_; }

    bool multipleSelection = false;
    // Rows show an unchecked or checked state image; new rows start unchecked.
    bool checkImages = false;

private:
    std::vector<Column> columns_;
    std::vector<Row> rows_;
};

// Items in a hierarchy, each with images, item data and an expanded state.
// Items are known by handles (1 and up; 0 is none, and the root's parent).
class TreeView {
public:
    struct Item {
        uint32_t handle;
        uint32_t parent;
        std::string text;
        int image = 0, selectedImage = 0;
        intptr_t data = 0;
        bool expanded = false;
    };
    // Adds an item last under parent (0: at the top); its handle, or 0 when
    // the parent is not there.
    uint32_t Add(uint32_t parent, std::string text, intptr_t data = 0, int image = 0, int selectedImage = 0);
    // Removes an item and everything under it.
    bool Remove(uint32_t handle);
    void Clear();
    bool Select(uint32_t handle);  // 0: none
    bool Expand(uint32_t handle, bool expanded);
    Item* Get(uint32_t handle);
    const Item* Get(uint32_t handle) const;
    // The first item (in order of adding) with that text, without regard to
    // case, or 0.
    uint32_t Find(const std::string& text) const;
    std::vector<uint32_t> Children(uint32_t parent) const;
    uint32_t selected() const { return selected_; }
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
    uint32_t selected_ = 0;
    uint32_t next_ = 1;
};

// The painted hours of a week: [day][hour], Sunday first.
using WeekHours = std::array<std::array<bool, 24>, 7>;

class Control {
public:
    Control(int id, ControlKind kind, std::string text, Rect place);

    int id;
    ControlKind kind;
    std::string text;
    Rect place;
    bool enabled = true;
    bool visible = true;
    bool bold = false;

    // Edits (and the edit of a drop-down with edit). limit 0: no limit.
    size_t limit = 0;
    bool numberOnly = false;
    bool password = false;
    bool readOnly = false;
    bool multiLine = false;

    // Check boxes and radio buttons: 0 clear, 1 checked (2 indeterminate).
    int check = 0;
    // Radio buttons: the id of the first button of the group.
    int radioGroup = 0;

    // Pictures: the bitmap number.
    int bitmap = 0;

    // Drop-downs, list boxes, type lists; the tabs of a tab control.
    ItemList items;
    std::unique_ptr<ListView> list;  // for ControlKind::ListView
    std::unique_ptr<TreeView> tree;  // for ControlKind::TreeView

    // Up-downs: the buddy edit and the range (an up-down's range runs from
    // 100 down to 0 until set, as the platform's does).
    int buddy = 0;
    int rangeMin = 100, rangeMax = 0;

    // Progress indicators: range, position and the text format ("%d%%"
    // shows the percentage; empty: no text).
    int progressMin = 0, progressMax = 100, position = 0;
    std::string format;

    // Schedule grids: the painted hours, and the cell a press began on.
    WeekHours hours{};
    std::optional<std::pair<int, int>> anchor;  // (day, hour)
    bool paintOn = true;

    // Typing into an edit: the text replaces what it held, cut at the limit;
    // a number-only edit refuses other characters. Answers the characters
    // refused (0 when all were taken).
    size_t Type(const std::string& typed);
    // The progress text that the format gives for the position.
    std::string ProgressText() const;
    // True for kinds whose text a person types.
    bool TakesTyping() const;
};

}  // namespace qv::ui
