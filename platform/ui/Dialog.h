// Dialogs as a toolkit-neutral model: a dialog holds controls known by
// their ids (platform/ui/Control.h), the code that owns the dialog reacts to
// its init, commands, notifications, timers, private messages and destroy,
// and whoever shows it (a presenter of the thread's Ui, a test) works it
// through the same calls a user's actions make: type into an edit, select an
// item, press a button.
//
// A window handle (HWND) that a library is given stands for a qv::ui::Window:
// either the host's runner of a modal dialog (it shows the dialog and acts
// on it until it ends), or a window of a Ui, whose presenter shows it; a
// Dialog is a Window itself, the owner of the dialogs it opens. A modal
// dialog of a Ui runs a modal loop on the calling thread (the Ui's thread),
// pumping its event loop until the dialog ends; a modeless one lives until
// it is destroyed. A library never waits for a person itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/eventloop/EventLoop.h"
#include "platform/ui/Codes.h"
#include "platform/ui/Control.h"

namespace qv::ui {

class Dialog;
class PropertySheet;
class Ui;
struct Input;

// The host's side of a window handle, and the base of every window of the
// model.
class Window {
public:
    using Runner = std::function<void(Dialog&)>;
    // A host window whose runner works the modal dialogs it owns.
    explicit Window(Runner runner) : runner_(std::move(runner)) {}
    // A window of a Ui: the dialogs it owns are shown through the Ui's
    // presenter. The Ui must outlive the window.
    explicit Window(Ui& ui) : ui_(&ui) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows the dialog and acts on it (a person's choices, a test's script)
    // until it has ended or cannot go on.
    void RunModal(Dialog& dialog) const {
        if (runner_) runner_(dialog);
    }
    bool CanShow() const { return static_cast<bool>(runner_) || ui_ != nullptr; }
    Ui* ui() const { return ui_; }

    // What a presenter reads and does: the window's text dump and JSON, and
    // one input applied (answers an empty text, or why it was refused).
    virtual std::string DescribeText() const { return {}; }
    virtual std::string DescribeJson() const { return "{}"; }
    virtual std::string ApplyInput(const Input& input);

    // What the window's own code keeps with the window between its handlers
    // (a page's working values from its opening to its save, what the pages
    // of one property sheet share): one T per window, value-initialised at
    // the first call, gone with the window. Two windows of one kind, open at
    // once, each keep their own.
    template <typename T>
    T& Kept() {
        for (const auto& [type, value] : kept_)
            if (type == std::type_index(typeid(T))) return *static_cast<T*>(value.get());
        auto made = std::make_shared<T>();
        T& kept = *made;
        kept_.emplace_back(std::type_index(typeid(T)), std::move(made));
        return kept;
    }

protected:
    Window() = default;
    Runner runner_;
    Ui* ui_ = nullptr;

private:
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> kept_;
};

// The Window a handle stands for (null for a null handle).
inline Window* WindowOf(void* handle) { return static_cast<Window*>(handle); }

// The command handler: (dialog, control id, code). A handler written as
// (dialog, id) is called for every command with the code left out.
class CommandHandler {
public:
    CommandHandler() = default;
    CommandHandler(std::nullptr_t) {}
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CommandHandler>>>
    CommandHandler(F f) {
        if constexpr (std::is_invocable_v<F&, Dialog&, int, int>)
            fn_ = std::move(f);
        else
            fn_ = [f = std::move(f)](Dialog& d, int id, int) mutable { f(d, id); };
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(Dialog& d, int id, int code) const { fn_(d, id, code); }

private:
    std::function<void(Dialog&, int, int)> fn_;
};

class Dialog : public Window {
public:
    Dialog(int resource, std::string caption, Rect place = {}) : resource_(resource), caption_(std::move(caption)), place_(place) {}
    ~Dialog() override;

    // Building. Ids are unique in a dialog; adding an id again answers the
    // control already there.
    Control& Add(int id, ControlKind kind, std::string text = {}, Rect place = {});
    void AddButton(int id, std::string text, Rect place, bool isDefault = false);
    ListView& AddListView(int id, Rect place);
    // An edit with its limit (0: none) and number-only.
    Control& AddEdit(int id, size_t limit = 0, bool numberOnly = false);
    // An up-down on a buddy edit with its range.
    Control& AddUpDown(int id, int buddy, int low, int high);
    // A radio button; the group runs from the first button added with
    // newGroup (or after a control of another kind) to the next.
    Control& AddRadio(int id, std::string text, bool newGroup = false);

    // What the owner does. onInit runs when the dialog opens (param() is the
    // parameter it was opened with); onCommand on a command (a pressed
    // button's id with BN_CLICKED, a list's selection change, an edit's
    // change); onNotify on a notification (a spin's delta, a list view's
    // change, a sheet's PSN_* to its page) and answers it; onTimer when a
    // timer of the dialog falls due; onMessage on a private message by
    // number, and answers it; onDestroy when the dialog goes. A dialog
    // without a command handler ends on IDOK and IDCANCEL with that id.
    std::function<void(Dialog&)> onInit;
    CommandHandler onCommand;
    std::function<intptr_t(Dialog&, int id, int code, intptr_t data)> onNotify;
    std::function<void(Dialog&, uint32_t timer)> onTimer;
    std::function<intptr_t(Dialog&, uint32_t message, uintptr_t wParam, intptr_t lParam)> onMessage;
    std::function<void(Dialog&)> onDestroy;

    // Shows the dialog modally and answers the result it ended with;
    // kDialogFailed without a window that can show it, or when it never
    // ends (its runner returns, the presenter gives up, the Ui shuts down).
    int DoModal(Window* owner, intptr_t param = 0);
    // Shows the dialog modelessly through the owner's Ui; it lives until
    // Destroy. False without a Ui or when it is shown already.
    bool Create(Window* owner, intptr_t param = 0);
    // Closes a modeless dialog (onDestroy runs); a modal one ends with
    // kDialogFailed.
    void Destroy();
    // Shows or hides the whole window (ShowWindow): a hidden window stays
    // open and keeps its controls and messages; presenters are told.
    void ShowWindow(bool visible);
    bool visible() const { return visible_; }

    // What a user's actions do. Press: the command of an enabled push
    // button, check box or radio button (false for an id that is none of
    // those, a disabled one, or once the dialog has ended).
    bool Press(int id);
    // Ends the dialog with a result (the owner's handlers call it).
    void End(int result);
    // The warning sound of a refused action.
    void Beep() { ++beeps_; }

    // What the dialog's code does with its controls; false for an id that
    // is not there (or of a kind that has no such state).
    Control* control(int id);
    const Control* control(int id) const;
    ListView* listView(int id);
    TreeView* treeView(int id);
    ItemList* itemList(int id);  // drop-downs, list boxes, type lists, tabs
    bool SetText(int id, std::string text);  // ignores the limit
    std::string Text(int id) const;
    // The text as an unsigned number (SetDlgItemInt/GetDlgItemInt): false
    // when it is no number.
    bool SetUnsigned(int id, unsigned value);
    bool GetUnsigned(int id, unsigned* value) const;
    bool Enable(int id, bool enabled);
    bool Show(int id, bool visible);
    bool SetBold(int id, bool bold = true);
    bool SetCheck(int id, int check);
    int Check(int id) const;
    bool SetFocus(int id);
    int focus() const { return focus_; }

    // The order in which Tab moves the focus, as control ids (empty: the
    // order of the controls). Presenters show it (a web page as tabindex).
    std::vector<int> tabOrder;
    // Moves the focus from the focused control to the next control of
    // tabOrder (back: the previous one) that is enabled and visible,
    // wrapping from the last to the first and from the first to the last.
    // False when the order is empty or the focus is outside it.
    bool TabNavigate(bool back);
    // A control's place in tabOrder from 1, or 0 when it is not in it.
    int TabIndex(int id) const;

    // Timers and private messages through the Ui's event loop (false when
    // the dialog is not shown through a Ui).
    bool SetTimer(uint32_t id, uint32_t intervalMs);
    bool KillTimer(uint32_t id);
    bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // A message box owned by this dialog, answered by the presenter (the
    // default button's answer without one).
    int MessageBox(const std::string& text, const std::string& title, unsigned flags);
    // A help request with its context id, recorded by the Ui.
    void Help(const std::string& file, uint32_t context);
    // Tells the presenter that the dialog changed (inputs and the model's
    // own calls do it themselves at the end of each delivery).
    void Changed();

    int resource() const { return resource_; }
    const std::string& caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    const Rect& place() const { return place_; }
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    bool ended() const { return ended_; }
    int result() const { return result_; }
    unsigned beeps() const { return beeps_; }
    intptr_t param() const { return param_; }
    Window* owner() const { return owner_; }
    bool modal() const { return modal_; }
    bool shown() const { return shown_; }
    // The dialog's number with its Ui (0 while not shown or as a page).
    uint32_t id() const { return windowId_; }
    // The handle other threads send the dialog's private messages to (none
    // while it is not shown through a Ui).
    eventloop::TargetHandle handle() const { return target_ ? target_->handle() : eventloop::TargetHandle{}; }
    // The sheet a page belongs to (null for a dialog of its own).
    PropertySheet* sheet() const { return sheet_; }
    // Sends a notification to the dialog's handler and answers its answer:
    // what the handler returned, or what it set with SetMsgResult
    // (DWL_MSGRESULT) while handling it; 0 without a handler.
    intptr_t Notify(int id, int code, intptr_t data = 0);
    void SetMsgResult(intptr_t result) {
        msgResult_ = result;
        msgResultSet_ = true;
    }
    void Command(int id, int code);

    std::string DescribeText() const override;
    std::string DescribeJson() const override;
    std::string ApplyInput(const Input& input) override;

private:
    friend class PropertySheet;
    bool Open(Window* owner, intptr_t param, bool modal);
    void Close();
    intptr_t Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);

    int resource_;
    std::string caption_;
    Rect place_;
    std::vector<std::unique_ptr<Control>> controls_;
    int lastRadioGroup_ = 0;
    bool running_ = false;
    bool ended_ = false;
    bool shown_ = false;
    bool modal_ = false;
    bool visible_ = true;
    int result_ = kDialogFailed;
    unsigned beeps_ = 0;
    int focus_ = 0;
    intptr_t param_ = 0;
    Window* owner_ = nullptr;
    PropertySheet* sheet_ = nullptr;
    uint32_t windowId_ = 0;
    eventloop::Target* target_ = nullptr;
    intptr_t msgResult_ = 0;
    bool msgResultSet_ = false;
};

}  // namespace qv::ui
