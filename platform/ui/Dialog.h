// Dialogs as a toolkit-neutral model: a dialog holds controls known by
// their ids (push buttons and list views so far), the code that owns the
// dialog reacts to its commands, and whoever shows it (the host's page, a
// test) works it through the same calls a user's actions make: select an
// item, press a button.
//
// A window handle (HWND) that a library is given stands for a qv::ui::Window:
// the host's way of showing a modal dialog. The library builds the dialog
// and calls DoModal; the window's runner shows it and acts on it until it
// ends. A library never waits for a person itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::ui {

// The command ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// What DoModal answers when the dialog cannot be shown.
inline constexpr int kDialogFailed = -1;

// A place in dialog units.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A list of texts with one selection at most, shown in report view under
// its columns.
class ListView {
public:
    struct Column {
        std::string title;
        int width;  // pixels
    };

    void AddColumn(std::string title, int width) { columns_.push_back(Column{std::move(title), width}); }
    // Adds an item at the end; its index.
    size_t AddItem(std::string text);
    void Clear();
    // Selects an item (-1: none); false for an index that is not there.
    bool Select(int index);
    // The index of the first item with that text, or -1.
    int Find(const std::string& text) const;
    int selected() const { return selected_; }
    const std::vector<std::string>& items() const { return items_; }
    const std::vector<Column>& columns() const { return columns_; }

private:
    std::vector<Column> columns_;
    std::vector<std::string> items_;
    int selected_ = -1;
};

enum class ControlKind { PushButton, DefaultPushButton, ListView };

struct Control {
    int id;
    ControlKind kind;
    std::string text;
    Rect place;
    std::unique_ptr<ListView> list;  // for ControlKind::ListView
};

class Window;

class Dialog {
public:
    Dialog(int resource, std::string caption, Rect place) : resource_(resource), caption_(std::move(caption)), place_(place) {}
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Building.
    void AddButton(int id, std::string text, Rect place, bool isDefault = false);
    ListView& AddListView(int id, Rect place);

    // What the owner does when the dialog opens, and on a command (a pressed
    // button's id). A dialog without a command handler ends on IDOK and
    // IDCANCEL with that id.
    std::function<void(Dialog&)> onInit;
    std::function<void(Dialog&, int command)> onCommand;

    // Shows the dialog through the owner window's runner and answers the
    // result it ended with; kDialogFailed without a window or a runner, or
    // when the runner returns before the dialog has ended.
    int DoModal(Window* owner);

    // What a user's actions do. Press: the command of a push button (false
    // for an id that is no push button, or once the dialog has ended).
    bool Press(int id);
    // Ends the dialog with a result (the owner's handlers call it).
    void End(int result);
    // The warning sound of a refused action.
    void Beep() { ++beeps_; }

    int resource() const { return resource_; }
    const std::string& caption() const { return caption_; }
    const Rect& place() const { return place_; }
    const std::vector<Control>& controls() const { return controls_; }
    Control* control(int id);
    ListView* listView(int id);
    bool ended() const { return ended_; }
    int result() const { return result_; }
    unsigned beeps() const { return beeps_; }

private:
    int resource_;
    std::string caption_;
    Rect place_;
    std::vector<Control> controls_;
    bool running_ = false;
    bool ended_ = false;
    int result_ = kDialogFailed;
    unsigned beeps_ = 0;
};

// The host's side of a window handle: it shows modal dialogs.
class Window {
public:
    using Runner = std::function<void(Dialog&)>;
    explicit Window(Runner runner) : runner_(std::move(runner)) {}
    // Shows the dialog and acts on it (a person's choices, a test's script)
    // until it has ended or cannot go on.
    void RunModal(Dialog& dialog) const {
        if (runner_) runner_(dialog);
    }
    bool CanShow() const { return static_cast<bool>(runner_); }

private:
    Runner runner_;
};

// The Window a handle stands for (null for a null handle).
inline Window* WindowOf(void* handle) { return static_cast<Window*>(handle); }

}  // namespace qv::ui
