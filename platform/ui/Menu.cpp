/*
 * Takes items out of a menu by command or by position, and maps the system's menu call with its
 * untyped handle onto those two methods.
 */
#include "platform/ui/Menu.h"

namespace qv::ui {

bool Menu::Remove(uint32_t command) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->command == command) {
            items_.erase(it);
            return true;
        }
    }
    return false;
}

bool Menu::RemoveAt(size_t position) {
    if (position >= items_.size()) return false;
    items_.erase(items_.begin() + static_cast<long>(position));
    return true;
}

bool Menu::Has(uint32_t command) const {
    for (const auto& item : items_)
        if (item.command == command) return true;
    return false;
}

}  // namespace qv::ui

int DeleteMenu(void* menu, unsigned item, unsigned flags) {
    auto* target = static_cast<qv::ui::Menu*>(menu);
    if (!target) return 0;
    // Without this bit the number is a command: MF_BYCOMMAND is zero, so there is no bit to test
    // for it.
    if (flags & MF_BYPOSITION) return target->RemoveAt(item) ? 1 : 0;
    return target->Remove(item) ? 1 : 0;
}
