// The suite library's window services on the dialog model.
#include <cstring>

#include "platform/eventloop/EventLoop.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Ui.h"

namespace {

using qv::ui::Control;
using qv::ui::ControlKind;
using qv::ui::Dialog;

// Gives null when the window is not a dialog, so callers test one pointer for both a wrong handle
// and a wrong window type.
Dialog* DialogOf(void* handle) {
    return dynamic_cast<Dialog*>(qv::ui::WindowOf(handle));
}

Control* ControlOf(void* dialog, int id) {
    Dialog* d = DialogOf(dialog);
    return d ? d->control(id) : nullptr;
}

// The module token of the bitmaps.
char bitmapModule;
// The bold face font token.
const char kBoldFont[] = "bold";

}  // namespace

// The resource number itself serves as the bitmap value that QVUI_SubclassFancyBitmap stores in
// the control.
int QVUI_GetBitmapResource(int number) {
    return number;
}

// Only the address matters, as a non-null token that stays the same for the whole run.
void* QVUI_GetBitmapInstance() {
    return &bitmapModule;
}

// Nothing is subclassed: the number is stored in the model's control. Other kinds than pictures
// are refused, and the last argument is ignored.
int QVUI_SubclassFancyBitmap(void* dialog, int control, int bitmap, void*) {
    Control* c = ControlOf(dialog, control);
    if (!c || c->kind != ControlKind::Picture) return 0;
    c->bitmap = bitmap;
    return 1;
}

int QVUI_UnsubclassWindow(void* dialog, int control) {
    Control* c = ControlOf(dialog, control);
    if (!c || c->kind != ControlKind::Picture) return 0;
    c->bitmap = 0;
    return 1;
}

const void* QVUI_GetBoldFaceFont(void*) {
    return kBoldFont;
}

// Changed() is called only once SetBold has succeeded, so an unknown control id returns 0 without
// it.
int SetBoldFont(void* dialog, int control) {
    Dialog* d = DialogOf(dialog);
    if (!d || !d->SetBold(control, true)) return 0;
    d->Changed();
    return 1;
}

// Fills the caller's item from the selected row. The mask and subItem are inputs, and fields whose
// mask bit is clear stay as they were, apart from the row number. Without a selection the item is
// not touched.
int GetSelectedListItem(void* dialog, int control, ListViewItem* item) {
    Dialog* d = DialogOf(dialog);
    qv::ui::ListView* list = d ? d->listView(control) : nullptr;
    if (!list || !item) return 0;
    const int row = list->selected();
    if (row < 0) return 0;
    const qv::ui::ListView::Row& r = list->rows()[static_cast<size_t>(row)];
    item->item = row;
    if (item->mask & LVIF_TEXT) {
        // A negative subItem reads column 0, and a column the row has no cell for gives empty
        // text.
        const size_t column = item->subItem > 0 ? static_cast<size_t>(item->subItem) : 0;
        const std::string text = column < r.cells.size() ? r.cells[column] : std::string();
        if (item->text && item->textMax > 0) QVUI_BufCopy(item->text, text.c_str(), static_cast<size_t>(item->textMax));
    }
    if (item->mask & LVIF_PARAM) item->param = r.data;
    // The row's state index goes into the bits from 12 up, beside the selection flag: state 2 on a
    // selected row gives LVIS_SELECTED | 0x2000.
    if (item->mask & LVIF_STATE) item->state = (r.selected ? LVIS_SELECTED : 0u) | (static_cast<unsigned>(r.state) << 12);
    return 1;
}

// Moves nothing; the result only tells whether the handle is a dialog.
int QVUI_CenterDialog(void* dialog) {
    return DialogOf(dialog) ? 1 : 0;
}

// Converts position and size into left, top, right and bottom, so the last two are edges: x 5 with
// width 100 gives a right edge of 105.
int QVUI_GetChildClientPosition(void* dialog, int control, int rectangle[4]) {
    Control* c = ControlOf(dialog, control);
    if (!c || !rectangle) return 0;
    rectangle[0] = c->place.x;
    rectangle[1] = c->place.y;
    rectangle[2] = c->place.x + c->place.width;
    rectangle[3] = c->place.y + c->place.height;
    return 1;
}

int QVUI_DrawCustomComboBox(void* dialog, int control) {
    return ControlOf(dialog, control) ? 1 : 0;
}

int QVUI_MeasureCustomComboBox(void* dialog, int control) {
    return ControlOf(dialog, control) ? 1 : 0;
}

// Returns the full text length even when the copy is cut, so a result of size or more tells the
// caller that text was lost. No selection gives -1, which differs from 0 for a selected empty
// text. The buffer is cleared first, so it holds a string in either case.
int QVUI_GetSelectedComboText(void* dialog, int control, char* out, size_t size) {
    if (out && size) out[0] = '\0';
    Dialog* d = DialogOf(dialog);
    qv::ui::ItemList* items = d ? d->itemList(control) : nullptr;
    if (!items || items->selected() < 0) return -1;
    const std::string& text = items->items()[static_cast<size_t>(items->selected())].text;
    if (out && size) QVUI_BufCopy(out, text.c_str(), size);
    return static_cast<int>(text.size());
}

int QVUI_CreateProgressBar(void* dialog, int control, const void*, const char* text) {
    Dialog* d = DialogOf(dialog);
    if (!d) return 0;
    Control& c = d->Add(control, ControlKind::Progress);
    // Add can hand back a control of another kind when the id is taken; checking before the fields
    // are set keeps that control unchanged.
    if (c.kind != ControlKind::Progress) return 0;
    c.text = text ? text : "";
    c.progressMin = 0;
    c.progressMax = 100;
    c.position = 0;
    d->Changed();
    return 1;
}

// The meaning of wParam and lParam depends on the message: a position in wParam, a range as
// minimum and maximum, or a format string whose address travels in lParam. Unknown messages return
// 0 before Changed() is reached.
int QVUI_SendProgressMessage(void* dialog, int control, unsigned message, uintptr_t wParam, intptr_t lParam) {
    Dialog* d = DialogOf(dialog);
    Control* c = d ? d->control(control) : nullptr;
    if (!c || c->kind != ControlKind::Progress) return 0;
    switch (message) {
    case QVUI_PROGRESS_SETPOS: c->position = static_cast<int>(wParam); break;
    case QVUI_PROGRESS_SETRANGE:
        c->progressMin = static_cast<int>(wParam);
        c->progressMax = static_cast<int>(lParam);
        break;
    case QVUI_PROGRESS_SETFORMAT: c->format = lParam ? reinterpret_cast<const char*>(lParam) : ""; break;
    default: return 0;
    }
    d->Changed();
    return 1;
}

void* QVUI_CreateModeless(void* dialog, void* owner, intptr_t param) {
    Dialog* d = DialogOf(dialog);
    if (!d || !d->Create(qv::ui::WindowOf(owner), param)) return nullptr;
    // The conversion to Window* comes before the type is lost in void*, so the handle holds the
    // address of the Window part of the dialog.
    return static_cast<qv::ui::Window*>(d);
}

int QVUI_SetTimerEx(void* dialog, unsigned id, unsigned intervalMs) {
    Dialog* d = DialogOf(dialog);
    return d && d->SetTimer(id, intervalMs) ? 1 : 0;
}

// Returns 0 when the dialog has no such timer, so a second kill of the same id reports failure.
int QVUI_KillTimerEx(void* dialog, unsigned id) {
    Dialog* d = DialogOf(dialog);
    return d && d->KillTimer(id) ? 1 : 0;
}

// Pumps the loop that TheEventLoop() returns and passes its result on as an int.
int QVUI_MyPeekMessage() {
    return static_cast<int>(qv::eventloop::TheEventLoop().Pump(0));
}

// The name buffer works both ways: it must hold a terminated string on entry, which becomes the
// proposed name, and it receives the choice, cut to size. A cancelled chooser returns 0 and leaves
// it alone. The owner is required, since its Ui does the asking.
int QVUI_GetFilename(void* owner, int save, const char* title, const char* filter, const char* folder, char* name,
                     size_t size) {
    qv::ui::Window* window = qv::ui::WindowOf(owner);
    qv::ui::Ui* ui = window ? window->ui() : nullptr;
    if (!ui || !name || size == 0) return 0;
    qv::ui::FileRequest request;
    request.save = save != 0;
    request.title = title ? title : "";
    request.filter = filter ? filter : "";
    request.folder = folder ? folder : "";
    request.name = name;
    std::optional<std::string> chosen = ui->ChooseFile(request);
    if (!chosen) return 0;
    QVUI_BufCopy(name, chosen->c_str(), size);
    return 1;
}
