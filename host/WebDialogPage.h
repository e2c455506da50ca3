// A window of a library as a web page: the JSON description a library gives
// its presenter (include/qvm/UiPresenter.h) read into a plain record, that
// record written as an HTML form, and a posted form turned back into the
// inputs a script would give (type, set, check, select, click, spin, press,
// tab, grid-press and grid-release), checked against the window first.
//
// Every text of a window is HTML-escaped. A password edit is never filled
// in: it shows empty, with a line saying whether a password is set, and an
// empty post leaves the stored one as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/WebServer.h"

namespace quorvane {

// One row of a list, a list view or a tree as the description gives it.
struct WebItem {
    int index = 0;
    std::string text;                // a list's or tree's text, a list view's first cell
    std::vector<std::string> cells;  // a list view's cells
    int64_t data = 0;
    bool selected = false;
    bool heading = false;  // a type list's heading row
    int state = 0;         // a list view row's check image: 0 none, 1 clear, 2 checked
    uint32_t handle = 0;   // a tree item's handle
    int depth = 0;         // a tree item's depth
};

struct WebControl {
    int id = 0;
    std::string kind;  // as the description names it: edit, check, dropdown, ...
    std::string text;
    bool enabled = true, visible = true, focus = false, bold = false;
    int group = 0;  // a radio button's group
    int tabIndex = 0;  // the place in the dialog's Tab order from 1 (0: none)
    // From the description's value.
    bool password = false, passwordSet = false, number = false, readOnly = false, multiple = false;
    size_t limit = 0;
    int check = 0;           // 0 clear, 1 checked, 2 indeterminate
    int selection = -1;      // lists: the selected row; trees: the item's handle
    int bitmap = 0;          // pictures
    int buddy = 0, low = 0, high = 0;  // up-downs
    int position = 0;        // progress indicators, with low and high
    std::vector<std::string> columns;  // list views
    std::vector<WebItem> items;
    std::vector<std::string> hours;  // schedule grids: 7 lines of 24 '#' or '.'
};

struct WebWindow {
    uint32_t window = 0;
    std::string type;  // dialog, sheet or wizard
    bool modal = true;
    bool ended = false;  // ended, about to close: shown no more
    bool hidden = false;  // a modeless window that is open but not shown
    std::string caption;
    // Sheets and wizards.
    int page = -1, pages = 0;
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, bool>> buttons;  // name, enabled
    // The dialog (a sheet's current page).
    bool hasDialog = false;
    int resource = 0;
    std::string dialogCaption;
    int focus = 0;
    std::vector<WebControl> controls;

    const WebControl* Control(int id) const;
};

// The window a JSON description stands for; nothing when it is not one.
std::optional<WebWindow> ReadWindow(const std::string& json);

// One input for a window, as QVUI_PostInput takes it.
struct WebInput {
    int control = 0;
    std::string action;
    std::string value;
    bool operator==(const WebInput&) const = default;
};

// The window as an HTML form posting to BASE/w/WINDOW. pressedGrids: the
// schedule grids whose next cell click is the release of a drag. A form of
// the main page's side panel (inPanel) says so in its field "back", so that
// its answer leads back to the main page.
std::string RenderWindow(const WebWindow& window, const std::string& base, const std::string& csrf,
                         const std::set<int>& pressedGrids = {}, bool inPanel = false);

// The inputs a posted form stands for: the changed fields in the order of
// the window's controls, then the button pressed. False, with the reason,
// for a field the window has no control for, a value the control cannot
// take (an item it lacks, a text past its limit, letters in a number), or
// two buttons at once; nothing is to be posted then.
bool FormInputs(const WebWindow& window, const FormFields& form, const std::set<int>& pressedGrids,
                std::vector<WebInput>* inputs, std::string* error);

// Whether the window offers a field to type into or choose from (a text, a
// list to choose in, a check box, a radio button, a spin, a schedule grid,
// the check boxes of a list view's rows): a page that loaded itself again
// would lose what the person put there and not yet sent. A window without
// one (a status tree, texts and buttons) can reload freely.
bool HasFields(const WebWindow& window);

// How often a page whose content changes by itself loads itself again: the
// profile list while the monitor runs, a window without fields.
inline constexpr int kLiveRefreshSeconds = 2;

// A control's text without its mnemonic marks ("&Name" shows as "Name",
// "&&" as "&").
std::string WithoutMnemonics(const std::string& text);

// A whole page around a body: the title, the style, and a refresh every
// refreshSeconds (0: none).
std::string WebPage(const std::string& title, const std::string& body, int refreshSeconds = 0);

}  // namespace quorvane
