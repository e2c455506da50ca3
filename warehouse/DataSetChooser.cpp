/*
 * Builds the chooser dialog in code and runs it modally, its two handlers filling the list and
 * storing the pick in locals that they hold by reference and that outlive DoModal.
 */
#include "warehouse/DataSetChooser.h"

namespace warehouse {

Choice ChooseName(void* ownerWindow, int resource, const char* caption, const char* column,
                  const std::vector<std::string>& names) {
    using namespace qv::ui;
    Choice choice;
    Dialog dialog(resource, caption, Rect{0, 0, 244, 155});
    dialog.AddButton(IDOK, "OK", Rect{187, 7, 50, 14}, true);
    dialog.AddButton(IDCANCEL, "Cancel", Rect{187, 24, 50, 14});
    dialog.AddListView(kChooserList, Rect{7, 7, 173, 141});
    dialog.onInit = [&](Dialog& d) {
        ListView* list = d.listView(kChooserList);
        list->AddColumn(column, 300);
        for (const std::string& name : names) list->AddItem(name);
    };
    dialog.onCommand = [&](Dialog& d, int command) {
        if (command == IDCANCEL) {
            d.End(1);
            return;
        }
        if (command != IDOK) return;
        ListView* list = d.listView(kChooserList);
        // Returning without End keeps the dialog open for another try.
        if (list->selected() < 0) {
            d.Beep();
            return;
        }
        // At most 260 characters of the name are kept.
        choice.name = list->items()[static_cast<size_t>(list->selected())].substr(0, 260);
        d.End(0);
    };
    choice.result = dialog.DoModal(WindowOf(ownerWindow));
    // A name is handed back only together with result 0.
    if (choice.result != 0) choice.name.clear();
    return choice;
}

}  // namespace warehouse
