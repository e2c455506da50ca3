/*
 * Shows the cartridge's named alert profiles of one kind as a check list and stores the checked
 * ones in a monitor profile as file names. SetAlertProfilePage builds the page and its handlers:
 * onInit fills the list from the monitor profile, commands add, edit or remove profiles, and Next,
 * Finish or Apply write the marks back. Add, Edit and Remove take effect on the cartridge at once,
 * whatever becomes of the sheet. As each of them ends by building the list anew, the marks are
 * collected first and put back afterwards.
 */
#include "cartridge/dialogs/AlertProfileList.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kListWidth = 268;  // pixels
constexpr int kPopupMenuDialog = 40000;
constexpr const char* kCartridgeTitle = "Alert Cartridge";
constexpr int kPageText = 9075;

// The cartridge's profiles of the kind, as they stand now.
std::vector<std::shared_ptr<AlertProfile>> ProfilesOf(const AlertProfileKind& kind) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return {};
    // The lock is held only while the vector is copied. The copied shared pointers keep the
    // profiles alive for the caller, even if the cartridge drops one meanwhile.
    std::shared_lock<std::shared_mutex> lock(cartridge->ListsLock);
    return cartridge->*kind.profiles;
}

// The list's pop-up menu, shown as a small window of its commands; answers
// the command chosen, or 0.
int PopupMenu(Dialog& owner, const AlertProfileKind& kind) {
    Dialog menu(kPopupMenuDialog, kind.column);
    menu.Add(kAlertProfileSelectAll, ControlKind::PushButton, "Select &All");
    menu.Add(kAlertProfileSelectNone, ControlKind::PushButton, "Select &None");
    menu.Add(kAlertProfileInvertAll, ControlKind::PushButton, "&Invert All");
    menu.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    // The menu ends with the id of the button pressed, and Cancel is turned into 0 so that it
    // cannot be taken for a command.
    menu.onCommand = [](Dialog& self, int id, int) { self.End(id == qv::ui::IDCANCEL ? 0 : id); };
    const int chosen = menu.DoModal(&owner, 0);
    return chosen > 0 ? chosen : 0;
}

void ApplyMenuCommand(Dialog& page, int command) {
    qv::ui::ListView* list = page.listView(kAlertProfileList);
    if (!list) return;
    for (size_t row = 0; row < list->rows().size(); ++row) {
        // Any command other than the first two inverts: marks on, off, on become off, on, off.
        const bool checked = command == kAlertProfileSelectAll    ? true
                             : command == kAlertProfileSelectNone ? false
                                                                  : !list->checked(row);
        list->SetChecked(row, checked);
    }
    page.Changed();
}

// The check list again, from the marks it shows now.
void RebuildKeeping(Dialog& page, const AlertProfileKind& kind, const TextList& ticked) {
    // The marks come from ticked and not from the monitor profile, which does not hold them until
    // the page is saved.
    FillAlertProfileList(page, kind, ticked);
    page.Changed();
}

}  // namespace

void AddAlertProfileListControls(Dialog& page, const AlertProfileKind& kind) {
    qv::ui::ListView& list = page.AddListView(kAlertProfileList, qv::ui::Rect{});
    list.checkImages = true;
    list.multipleSelection = kind.multipleSelection;
    page.Add(kAddAlertProfileButton, ControlKind::PushButton, "&Add");
    page.Add(kEditAlertProfileButton, ControlKind::PushButton, "&Edit");
    page.Add(kRemoveAlertProfileButton, ControlKind::PushButton, "&Remove");
}

void FillAlertProfileList(Dialog& page, const AlertProfileKind& kind, const TextList& names) {
    qv::ui::Control* control = page.control(kAlertProfileList);
    if (!control || !control->list) return;
    // A fresh list view: rows, selection and column go together.
    control->list = std::make_unique<qv::ui::ListView>();
    qv::ui::ListView& list = *control->list;
    list.checkImages = true;
    list.multipleSelection = kind.multipleSelection;
    list.AddColumn(kind.column, kListWidth - 8);
    for (const auto& profile : ProfilesOf(kind)) {
        // The row holds a plain pointer and does not keep the profile alive, so read it back
        // through AlertProfileOfRow.
        const size_t row = list.AddItem(profile->GetDescription(), reinterpret_cast<intptr_t>(profile.get()));
        // Marks are matched by file name, so two profiles with the same description stay apart. A
        // name that matches no listed profile gets no row and is therefore lost at the next save.
        list.SetChecked(row, std::find(names.begin(), names.end(), profile->FileName) != names.end());
    }
}

std::shared_ptr<AlertProfile> AlertProfileOfRow(const Dialog& page, const AlertProfileKind& kind, int row) {
    const qv::ui::Control* control = page.control(kAlertProfileList);
    // A row of -1, which is what the list gives when nothing is selected, ends here with an empty
    // pointer.
    if (!control || !control->list || row < 0 || static_cast<size_t>(row) >= control->list->rows().size()) return {};
    const intptr_t data = control->list->rows()[static_cast<size_t>(row)].data;
    // The row's pointer is trusted only while the cartridge lists it.
    for (auto& profile : ProfilesOf(kind))
        if (reinterpret_cast<intptr_t>(profile.get()) == data) return profile;
    return {};
}

void SaveAlertProfileList(const Dialog& page, const AlertProfileKind& kind, TextList* names) {
    // Cleared before the list is looked up, so a page without one yields no names instead of
    // leaving the old ones.
    names->clear();
    const qv::ui::Control* control = page.control(kAlertProfileList);
    if (!control || !control->list) return;
    for (size_t row = 0; row < control->list->rows().size(); ++row) {
        if (!control->list->checked(row)) continue;
        // A marked row is left out when the cartridge no longer lists its profile or the profile
        // has no file name, since the file name is all that is stored.
        if (auto profile = AlertProfileOfRow(page, kind, static_cast<int>(row)); profile && !profile->FileName.empty())
            names->push_back(profile->FileName);
    }
}

void UpdateAlertProfileButtons(Dialog& page) {
    const qv::ui::ListView* list = page.listView(kAlertProfileList);
    const bool selected = list && list->selected() >= 0;
    page.Enable(kEditAlertProfileButton, selected);
    page.Enable(kRemoveAlertProfileButton, selected);
}

void AddNamedAlertProfile(Dialog& page, const AlertProfileKind& kind) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge || !kind.edit) return;
    TextList ticked;
    // Taken before the dialog opens, because the rebuild at the end discards the list view
    // together with its marks.
    SaveAlertProfileList(page, kind, &ticked);
    auto profile = std::make_shared<AlertProfile>();
    // The new profile is still known only to this function, so cancelling simply drops it.
    if (kind.edit(page, *profile) == qv::ui::IDOK) {
        // The name is taken by creating the file, so that no profile file is
        // ever written over.
        std::string file;
        if (!ClaimNumberedFile(cartridge->GetDatFolder(), "rap", &file)) {
            page.MessageBox(kNoAlertProfileNameText, kCartridgeTitle, qv::ui::MB_OK | qv::ui::MB_ICONERROR);
        } else if (!profile->Write(file)) {
            ::unlink(file.c_str());  // the empty claim
            page.MessageBox("The alert profile could not be written to " + file + ".", kCartridgeTitle,
                            qv::ui::MB_OK | qv::ui::MB_ICONERROR);
        } else {
            // The cartridge gets the profile only once its file is written, so a failed claim or
            // write adds nothing to the list.
            cartridge->AddAlertProfile(profile);
        }
    }
    // The new profile's file is not put into ticked, so its row comes up unmarked.
    RebuildKeeping(page, kind, ticked);
}

void EditNamedAlertProfile(Dialog& page, const AlertProfileKind& kind) {
    const qv::ui::ListView* list = page.listView(kAlertProfileList);
    if (!list || !kind.edit) return;
    // The shared pointer keeps the profile alive while the modal dialog works on it, even if the
    // cartridge stops listing it.
    std::shared_ptr<AlertProfile> profile = AlertProfileOfRow(page, kind, list->selected());
    if (!profile) return;
    TextList ticked;
    SaveAlertProfileList(page, kind, &ticked);
    if (kind.edit(page, *profile) == qv::ui::IDOK) {
        if (!profile->Write())
            page.MessageBox("The alert profile could not be written to " + profile->FileName + ".", kCartridgeTitle,
                            qv::ui::MB_OK | qv::ui::MB_ICONERROR);
    } else {
        // What the dialog changed in the profile is undone.
        profile->Read();
    }
    RebuildKeeping(page, kind, ticked);
}

void RemoveNamedAlertProfile(Dialog& page, const AlertProfileKind& kind) {
    const qv::ui::ListView* list = page.listView(kAlertProfileList);
    AlertCartridge* cartridge = TheCartridge();
    if (!list || !cartridge) return;
    // Looked up before the question is asked and held until after the removal, so the address
    // passed to the cartridge stays valid throughout.
    std::shared_ptr<AlertProfile> profile = AlertProfileOfRow(page, kind, list->selected());
    if (!profile) return;
    TextList ticked;
    SaveAlertProfileList(page, kind, &ticked);
    if (page.MessageBox(kConfirmRemovalText, kConfirmRemovalTitle, qv::ui::MB_OKCANCEL | qv::ui::MB_ICONWARNING) ==
        qv::ui::IDOK)
        cartridge->RemoveAlertProfile(profile.get());
    // ticked may still name the removed profile. No row matches it any more, so the mark
    // disappears with the row.
    RebuildKeeping(page, kind, ticked);
}

// True means the id belongs to the list, not that anything was changed: a cancelled Add answers
// true as well.
bool AlertProfileListCommand(Dialog& page, const AlertProfileKind& kind, int id) {
    switch (id) {
        case kAddAlertProfileButton: AddNamedAlertProfile(page, kind); return true;
        case kEditAlertProfileButton: EditNamedAlertProfile(page, kind); return true;
        case kRemoveAlertProfileButton: RemoveNamedAlertProfile(page, kind); return true;
        case kAlertProfileSelectAll:
        case kAlertProfileSelectNone:
        case kAlertProfileInvertAll: ApplyMenuCommand(page, id); return true;
        default: return false;
    }
}

bool AlertProfileListNotify(Dialog& page, const AlertProfileKind& kind, int id, int code) {
    if (id != kAlertProfileList) return false;
    switch (code) {
        case qv::ui::NM_CLICK:
        case qv::ui::LVN_ITEMCHANGED:  // a row or its check box clicked
            UpdateAlertProfileButtons(page);
            return true;
        case kAlertProfileRightClick:
            // With 0 nothing was chosen, so the marks stay as they are and the page is not
            // reported as changed.
            if (const int command = PopupMenu(page, kind)) ApplyMenuCommand(page, command);
            UpdateAlertProfileButtons(page);
            return true;
        default: return false;
    }
}

void SetAlertProfilePage(Dialog& page, const AlertProfilePageSpec& spec) {
    if (page.caption().empty()) page.SetCaption(spec.caption);
    AddPageFrame(page, spec.subject);
    page.Add(kPageText, ControlKind::Static, spec.text);
    AddAlertProfileListControls(page, *spec.kind);
    // Both onInit and onNotify use the guard after this function has returned, so they share it on
    // the heap. The spec is copied into the handlers, but its kind is only pointed to and has to
    // outlive the page.
    auto guard = std::make_shared<bool>(false);
    page.onInit = [guard, spec](Dialog& self) {
        *guard = false;
        InitPageLook(self);
        if (MonitorProfile* profile = PageProfile(self)) FillAlertProfileList(self, *spec.kind, profile->*spec.kind->names);
        UpdateAlertProfileButtons(self);
    };
    page.onCommand = [spec](Dialog& self, int id, int code) {
        if (code == qv::ui::BN_CLICKED) AlertProfileListCommand(self, *spec.kind, id);
    };
    page.onNotify = [guard, spec](Dialog& self, int id, int code, intptr_t) -> intptr_t {
        // The list's own notifications are dealt with first and never reach the sheet codes below.
        if (AlertProfileListNotify(self, *spec.kind, id, code)) return 0;
        MonitorProfile* profile = PageProfile(self);
        qv::ui::PropertySheet* sheet = self.sheet();
        // Uses profile without a check, so each case that calls it has to return early when there
        // is none.
        auto save = [&] {
            TextList names;
            SaveAlertProfileList(self, *spec.kind, &names);
            // The names are gathered before the lock is taken, so it is held only while the
            // finished list is moved into the profile.
            auto lock = LockLiveProfile();
            profile->*spec.kind->names = std::move(names);
        };
        switch (code) {
            case qv::ui::PSN_SETACTIVE:
                if (PageSheetMode(self) == kWizardMode) {
                    if (sheet) sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | qv::ui::PSWIZB_NEXT);
                } else if (spec.visited) {
                    *spec.visited(self) = true;
                }
                return 0;
            case qv::ui::PSN_KILLACTIVE: *guard = false; return 0;
            case qv::ui::PSN_WIZNEXT:
                if (!profile) return 0;
                save();
                // The next page is asked for after the save, so the choice can depend on the names
                // just stored. Nothing is validated here, and an empty selection passes.
                if (sheet) sheet->SetCurSel(spec.next(*profile));
                return 2;
            case qv::ui::PSN_WIZBACK:
                if (!profile) return 0;
                // Going back stores nothing: marks made since the last save stay in the list view
                // only.
                if (sheet) sheet->SetCurSel(spec.back(*profile));
                return 2;
            case qv::ui::PSN_WIZFINISH:
            case qv::ui::PSN_APPLY:
                // An apply that comes in while another is still running answers 0 and does not
                // save a second time.
                if (*guard || !profile) return 0;
                *guard = true;
                save();
                profile->SetAccepted(true);
                *guard = false;
                return qv::ui::PSNRET_NOERROR;
            case qv::ui::PSN_RESET:
                if (profile) profile->SetAccepted(false);
                return 0;
            case qv::ui::PSN_HELP: PageHelp(self, spec.helpContext); return 1;
            default: return 0;
        }
    };
    // Counterpart of InitPageLook, which onInit calls each time the page is set up.
    page.onDestroy = ReleasePageLook;
}

}  // namespace qvm
