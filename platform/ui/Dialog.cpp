/*
 * Keeps a dialog's controls, takes it from opening to closing, and turns presses, messages and
 * timers into calls of its handlers. Open gets a message target from the Ui before it runs onInit;
 * what arrives at the target goes to Deliver. DoModal opens, waits until End has set ended_, then
 * closes and answers the result, while Create returns at once and leaves the closing for later.
 * Without a Ui there is no target or window, and a modal dialog is run by its owner instead.
 */
#include "platform/ui/Dialog.h"

#include <cstdlib>

#include "platform/ui/PropertySheet.h"
#include "platform/ui/Ui.h"

namespace qv::ui {

namespace {

bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton ||
           kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

}  // namespace

std::string Window::ApplyInput(const Input&) {
    return "the window takes no input";
}

// The target's handler holds a plain pointer to this dialog, so an open one has to be closed
// before the object goes.
Dialog::~Dialog() {
    if (shown_) Close();
}

Control& Dialog::Add(int id, ControlKind kind, std::string text, Rect place) {
    // An id is used once: adding it again gives back the control that is there, with its kind,
    // text and place unchanged.
    if (Control* there = control(id)) return *there;
    controls_.push_back(std::make_unique<Control>(id, kind, std::move(text), place));
    Control& c = *controls_.back();
    if (kind != ControlKind::RadioButton) lastRadioGroup_ = 0;
    return c;
}

void Dialog::AddButton(int id, std::string text, Rect place, bool isDefault) {
    Add(id, isDefault ? ControlKind::DefaultPushButton : ControlKind::PushButton, std::move(text), place);
}

ListView& Dialog::AddListView(int id, Rect place) {
    return *Add(id, ControlKind::ListView, "", place).list;
}

Control& Dialog::AddEdit(int id, size_t limit, bool numberOnly) {
    Control& c = Add(id, ControlKind::Edit);
    c.limit = limit;
    c.numberOnly = numberOnly;
    return c;
}

Control& Dialog::AddUpDown(int id, int buddy, int low, int high) {
    Control& c = Add(id, ControlKind::UpDown);
    c.buddy = buddy;
    c.rangeMin = low;
    c.rangeMax = high;
    return c;
}

Control& Dialog::AddRadio(int id, std::string text, bool newGroup) {
    // Without newGroup a button joins the run before it, and Add ends that run at any other kind
    // of control. Radios 10 and 11 in a row share group 10; after a label, radio 12 starts group
    // 12.
    const int group = newGroup || lastRadioGroup_ == 0 ? id : lastRadioGroup_;
    Control& c = Add(id, ControlKind::RadioButton, std::move(text));
    c.radioGroup = group;
    lastRadioGroup_ = group;
    return c;
}

Control* Dialog::control(int id) {
    for (auto& c : controls_)
        if (c->id == id) return c.get();
    return nullptr;
}

const Control* Dialog::control(int id) const {
    for (const auto& c : controls_)
        if (c->id == id) return c.get();
    return nullptr;
}

ListView* Dialog::listView(int id) {
    Control* c = control(id);
    return c && c->kind == ControlKind::ListView ? c->list.get() : nullptr;
}

TreeView* Dialog::treeView(int id) {
    Control* c = control(id);
    return c && c->kind == ControlKind::TreeView ? c->tree.get() : nullptr;
}

ItemList* Dialog::itemList(int id) {
    Control* c = control(id);
    if (!c) return nullptr;
    switch (c->kind) {
    case ControlKind::DropDownList:
    case ControlKind::DropDownEdit:
    case ControlKind::ListBox:
    case ControlKind::TypeList:
    case ControlKind::Tab: return &c->items;
    default: return nullptr;
    }
}

// On a drop-down list or type list the text is stored, but Text goes on answering the selected
// row. Changed is not called here.
bool Dialog::SetText(int id, std::string text) {
    Control* c = control(id);
    if (!c) return false;
    c->text = std::move(text);
    return true;
}

std::string Dialog::Text(int id) const {
    const Control* c = control(id);
    if (!c) return {};
    // A drop-down list shows its selected item.
    if (c->kind == ControlKind::DropDownList || c->kind == ControlKind::TypeList) {
        const int s = c->items.selected();
        return s >= 0 ? c->items.items()[static_cast<size_t>(s)].text : std::string();
    }
    return c->text;
}

bool Dialog::SetUnsigned(int id, unsigned value) {
    return SetText(id, std::to_string(value));
}

// Skips spaces in front, then takes digits only: "  42" gives 42, while "42 ", "-1" and a blank
// text answer false and leave *value alone.
bool Dialog::GetUnsigned(int id, unsigned* value) const {
    const Control* c = control(id);
    if (!c) return false;
    const std::string& t = c->text;
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i == t.size()) return false;
    unsigned long long n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        n = n * 10 + static_cast<unsigned>(t[i] - '0');
        // Checked at each digit, so n is at most 4294967295 before it is multiplied and cannot
        // overflow 64 bits.
        if (n > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<unsigned>(n);
    return true;
}

bool Dialog::Enable(int id, bool enabled) {
    Control* c = control(id);
    if (!c) return false;
    c->enabled = enabled;
    return true;
}

bool Dialog::Show(int id, bool visible) {
    Control* c = control(id);
    if (!c) return false;
    c->visible = visible;
    return true;
}

bool Dialog::SetBold(int id, bool bold) {
    Control* c = control(id);
    if (!c) return false;
    c->bold = bold;
    return true;
}

// Does not clear the other buttons of a radio group; Press does that.
bool Dialog::SetCheck(int id, int check) {
    Control* c = control(id);
    if (!c || (c->kind != ControlKind::CheckBox && c->kind != ControlKind::RadioButton)) return false;
    c->check = check;
    return true;
}

int Dialog::Check(int id) const {
    const Control* c = control(id);
    return c ? c->check : 0;
}

bool Dialog::SetFocus(int id) {
    if (!control(id)) return false;
    focus_ = id;
    return true;
}

bool Dialog::SetTimer(uint32_t id, uint32_t intervalMs) {
    return target_ && target_->loop().SetTimer(target_, id, intervalMs);
}

bool Dialog::KillTimer(uint32_t id) {
    return target_ && target_->loop().KillTimer(target_, id);
}

bool Dialog::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return target_ && target_->loop().Post(target_, message, wParam, lParam);
}

intptr_t Dialog::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Without a target the message goes straight to Deliver, so Send works without a Ui, where
    // Post answers false.
    return target_ ? target_->Send(message, wParam, lParam) : Deliver(message, wParam, lParam);
}

bool Dialog::TabNavigate(bool back) {
    const int count = static_cast<int>(tabOrder.size());
    int at = TabIndex(focus_) - 1;
    if (count == 0 || at < 0) return false;
    for (int step = 1; step < count; ++step) {
        // % keeps the sign in C++, so count is added before it is taken again: one back from place
        // 0 of 5 gives -1, then 4.
        const int next = ((back ? at - step : at + step) % count + count) % count;
        const Control* c = control(tabOrder[static_cast<size_t>(next)]);
        if (c && c->enabled && c->visible) return SetFocus(c->id);
    }
    return true;
}

int Dialog::TabIndex(int id) const {
    for (size_t i = 0; i < tabOrder.size(); ++i)
        if (tabOrder[i] == id) return static_cast<int>(i) + 1;
    return 0;
}

int Dialog::MessageBox(const std::string& text, const std::string& title, unsigned flags) {
    Ui* ui = ui_;
    if (!ui) {
        MessageBoxRequest request{0, title, text, flags};
        return request.DefaultAnswer();
    }
    return ui->MessageBox(windowId_, text, title, flags);
}

void Dialog::Help(const std::string& file, uint32_t context) {
    if (ui_) ui_->Help(file, context);
}

// A page has no window id of its own, so its sheet is told of the change; a closed dialog has id 0
// and reports nothing.
void Dialog::Changed() {
    if (sheet_)
        sheet_->Changed();
    else if (ui_ && windowId_)
        ui_->Changed(windowId_);
}

intptr_t Dialog::Notify(int id, int code, intptr_t data) {
    if (!onNotify) return 0;
    // A handler may cause another Notify on this dialog, so the outer call's result is put aside
    // and restored. The flag is separate from the value so that a set result of 0 also overrides
    // the handler's return value.
    const intptr_t outerResult = msgResult_;
    const bool outerSet = msgResultSet_;
    msgResultSet_ = false;
    intptr_t answer = onNotify(*this, id, code, data);
    if (msgResultSet_) answer = msgResult_;
    msgResult_ = outerResult;
    msgResultSet_ = outerSet;
    return answer;
}

// OK and Cancel end the dialog by themselves only while there is no onCommand; a handler has to
// call End.
void Dialog::Command(int id, int code) {
    if (onCommand)
        onCommand(*this, id, code);
    else if (code == BN_CLICKED && (id == IDOK || id == IDCANCEL))
        End(id);
}

intptr_t Dialog::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == eventloop::kTimer) {
        if (onTimer) onTimer(*this, static_cast<uint32_t>(wParam));
        Changed();
        return 0;
    }
    // Not passed to onMessage: Open and Close run onInit and onDestroy themselves.
    if (message == eventloop::kCreate || message == eventloop::kDestroy) return 0;
    intptr_t answer = onMessage ? onMessage(*this, message, wParam, lParam) : 0;
    Changed();
    return answer;
}

bool Dialog::Open(Window* owner, intptr_t param, bool modal) {
    owner_ = owner;
    ui_ = owner ? owner->ui() : nullptr;
    param_ = param;
    modal_ = modal;
    // Reset before onInit runs, since onInit may already call End; DoModal then skips its loop.
    ended_ = false;
    result_ = kDialogFailed;
    shown_ = true;
    if (ui_) {
        target_ = ui_->loop().Create("dialog", [this](eventloop::Target&, uint32_t m, uintptr_t w, intptr_t l) {
            return Deliver(m, w, l);
        });
        // A page is shown as part of its sheet, not as a window of its own.
        if (!sheet_) windowId_ = ui_->Open(this);
    }
    if (onInit) onInit(*this);
    return true;
}

void Dialog::Close() {
    if (!shown_) return;
    // Runs while the target and window still exist, so the handler can still use them, for example
    // to kill timers. ended_ and result_ are left alone for DoModal to read.
    if (onDestroy) onDestroy(*this);
    shown_ = false;
    if (ui_) {
        if (windowId_) ui_->Close(windowId_);
        ui_->loop().Destroy(target_);
    }
    windowId_ = 0;
    target_ = nullptr;
}

int Dialog::DoModal(Window* owner, intptr_t param) {
    if (!owner || !owner->CanShow() || running_ || shown_) return kDialogFailed;
    running_ = true;
    Open(owner, param, true);
    if (!ended_) {
        if (ui_) {
            if (!ui_->RunModal([this] { return ended_; })) End(kDialogFailed);
        } else {
            owner->RunModal(*this);
        }
    }
    Close();
    running_ = false;
    return ended_ ? result_ : kDialogFailed;
}

bool Dialog::Create(Window* owner, intptr_t param) {
    if (!owner || !owner->ui() || shown_) return false;
    Open(owner, param, false);
    return true;
}

void Dialog::Destroy() {
    // DoModal is still on the stack and closes the dialog itself once its wait is over, so this
    // only ends it.
    if (modal_ && running_) {
        End(kDialogFailed);
        return;
    }
    Close();
}

void Dialog::ShowWindow(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

bool Dialog::Press(int id) {
    if (!running_ && !(shown_ && !modal_)) return false;
    if (ended_) return false;
    Control* c = control(id);
    if (!c || !IsButtonKind(c->kind) || !c->enabled) return false;
    // Changed before Command, so the handler reads the new state. Indeterminate (2) goes to 0.
    if (c->kind == ControlKind::CheckBox) c->check = c->check ? 0 : 1;
    if (c->kind == ControlKind::RadioButton) {
        for (auto& other : controls_)
            if (other->kind == ControlKind::RadioButton && other->radioGroup == c->radioGroup) other->check = 0;
        c->check = 1;
    }
    Command(id, BN_CLICKED);
    return true;
}

// Closes nothing: a modeless dialog stays open, but Press refuses it until it is opened again.
// When End is called twice, the last result counts.
void Dialog::End(int result) {
    ended_ = true;
    result_ = result;
}

}  // namespace qv::ui
