// The choosers' dialogs: 101, "Warehouse Data Sets", a list of data-set
// names under the column "Setname" (list view 1000) with OK (1) and
// Cancel (2); and the data-source chooser, the same form over the data
// sources the driver manager lists.
//
// OK with no item selected beeps and keeps the dialog open; OK with one
// ends it with 0 and the item's text (at most 260 characters) as the
// choice; Cancel ends it with 1.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace warehouse {

inline constexpr int kDataSetDialog = 101;
inline constexpr int kDataSourceDialog = 102;
inline constexpr int kChooserList = 1000;

struct Choice {
    int result = qv::ui::kDialogFailed;  // 0 chosen, 1 cancelled, or the dialog's failure
    std::string name;
};

// Shows the chooser owned by the window the handle stands for, with the
// names in order.
Choice ChooseName(void* ownerWindow, int resource, const char* caption, const char* column,
                  const std::vector<std::string>& names);

}  // namespace warehouse
