// A small library with dialogs, as the monitoring cartridge has them: it
// exports the C interface of its windows (cartridge/UiExports.cpp, built in
// here too) and one call that opens a modal dialog on the calling thread.
#include <cstdint>
#include <cstring>
#include <string>

#include "qv/Export.h"
#include "qv/ExportGuard.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Ui.h"

// Opens the modal dialog 500 "Name" (edit 1001 of 10 characters, OK and
// Cancel) with name as its starting text; on OK the edit's text is copied
// into name (room size). Answers the dialog's result (1 OK, 2 Cancel, -1
// when it never ended).
QV_API int32_t UiTestLibrary_AskName(char* name, uint32_t size) {
    return qv::Guarded(-1, [&] {
        qv::ui::Window owner(qv::ui::TheUi());
        qv::ui::Dialog dialog(500, "Name");
        dialog.AddEdit(1001, 10);
        dialog.AddButton(qv::ui::IDOK, "OK", qv::ui::Rect{}, true);
        dialog.AddButton(qv::ui::IDCANCEL, "Cancel", qv::ui::Rect{});
        dialog.onInit = [&](qv::ui::Dialog& d) { d.SetText(1001, name); };
        dialog.onCommand = [&](qv::ui::Dialog& d, int id) {
            if (id == qv::ui::IDOK) {
                std::string text = d.Text(1001);
                std::strncpy(name, text.c_str(), size - 1);
                name[size - 1] = '\0';
            }
            if (id == qv::ui::IDOK || id == qv::ui::IDCANCEL) d.End(id);
        };
        return static_cast<int32_t>(dialog.DoModal(&owner));
    });
}
