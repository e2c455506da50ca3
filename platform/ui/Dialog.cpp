#include "platform/ui/Dialog.h"

namespace qv::ui {

size_t ListView::AddItem(std::string text) {
    items_.push_back(std::move(text));
    return items_.size() - 1;
}

void ListView::Clear() {
    items_.clear();
    selected_ = -1;
}

bool ListView::Select(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) return false;
    selected_ = index;
    return true;
}

int ListView::Find(const std::string& text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == text) return static_cast<int>(i);
    return -1;
}

void Dialog::AddButton(int id, std::string text, Rect place, bool isDefault) {
    controls_.push_back(
        Control{id, isDefault ? ControlKind::DefaultPushButton : ControlKind::PushButton, std::move(text), place, nullptr});
}

ListView& Dialog::AddListView(int id, Rect place) {
    controls_.push_back(Control{id, ControlKind::ListView, "", place, std::make_unique<ListView>()});
    return *controls_.back().list;
}

Control* Dialog::control(int id) {
    for (Control& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

ListView* Dialog::listView(int id) {
    Control* c = control(id);
    return c && c->kind == ControlKind::ListView ? c->list.get() : nullptr;
}

int Dialog::DoModal(Window* owner) {
    if (!owner || !owner->CanShow() || running_) return kDialogFailed;
    ended_ = false;
    result_ = kDialogFailed;
    running_ = true;
    if (onInit) onInit(*this);
    if (!ended_) owner->RunModal(*this);
    running_ = false;
    return ended_ ? result_ : kDialogFailed;
}

bool Dialog::Press(int id) {
    if (!running_ || ended_) return false;
    Control* c = control(id);
    if (!c || c->kind == ControlKind::ListView) return false;
    if (onCommand)
        onCommand(*this, id);
    else if (id == IDOK || id == IDCANCEL)
        End(id);
    return true;
}

void Dialog::End(int result) {
    ended_ = true;
    result_ = result;
}

}  // namespace qv::ui
