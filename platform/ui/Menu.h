// Menus of the host's windows: the commands a host shows and a library may
// take away. A menu handle (HMENU) stands for a qv::ui::Menu; the host owns
// the menu, a library changes it only through the system's menu calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ui {

class Menu {
public:
    struct Item {
        uint32_t command;
        std::string text;
    };

    void Append(uint32_t command, std::string text) { items_.push_back(Item{command, std::move(text)}); }
    // Removes the first item with that command; false when there is none.
    bool Remove(uint32_t command);
    // Removes the item at a position; false when there is none.
    bool RemoveAt(size_t position);
    bool Has(uint32_t command) const;
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace qv::ui

// The system's menu call, with its meaning: removes an item by command
// (MF_BYCOMMAND) or by position (MF_BYPOSITION). Non-zero when an item was
// removed; 0 for a null menu or an item that is not there.
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
int DeleteMenu(void* menu, unsigned item, unsigned flags);
