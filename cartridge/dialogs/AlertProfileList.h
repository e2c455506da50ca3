// The check list of named alert profiles that the E-Mail Alert and the
// Pager Alert pages share (list view 1275 with "&Add" 1176, "&Edit" 1177 and
// "&Remove" 1175): one row per named profile of the page's kind, in the
// cartridge's list order, showing its description and checked when the
// monitor profile lists its file. Rows are told apart by their profile (the
// row's item data), never by description: two profiles may share one.
//
// Add, Edit and Remove work on the cartridge's named profiles at once (a
// named profile is shared by every monitor profile); the monitor profile's
// own list changes only when the page saves its check marks. After each of
// them the list is rebuilt from the check marks shown just before (a new
// profile unchecked), so that what the user ticked on the page survives;
// the rebuilt list has no selected row, and Edit and Remove keep their
// state until the next click on the list (pressed without a selected row
// they do nothing).
//
// The list's pop-up menu (its right click) checks all rows, none, or turns
// every row over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/engine/IniLists.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class AlertCartridge;
class AlertProfile;
class MonitorProfile;

inline constexpr int kAlertProfileList = 1275;
inline constexpr int kAddAlertProfileButton = 1176;
inline constexpr int kEditAlertProfileButton = 1177;
inline constexpr int kRemoveAlertProfileButton = 1175;
inline constexpr int kAlertProfileSelectAll = 40001;
inline constexpr int kAlertProfileSelectNone = 40002;
inline constexpr int kAlertProfileInvertAll = 40003;
// The name and Test button of both alert profile dialogs.
inline constexpr int kAlertProfileNameEdit = 1276;
inline constexpr int kAlertProfileTestButton = 1011;
// The list view's right click (NM_RCLICK): opens its pop-up menu.
inline constexpr int kAlertProfileRightClick = -5;

inline constexpr const char* kConfirmRemovalTitle = "Confirm Alert Profile Removal";
inline constexpr const char* kConfirmRemovalText =
    "This will remove the selected alert profile from all monitoring profiles. Do you wish to proceed?";
inline constexpr const char* kNoAlertProfileNameText =
    "No free alert profile file name: every name from lert0000.rap to lert9999.rap is taken.";

// What tells the two kinds apart.
struct AlertProfileKind {
    const char* type;    // "EMAIL" or "PAGER"
    const char* column;  // the list's one column
    bool multipleSelection;
    // The monitor profile's list of the kind, and the cartridge's profiles.
    TextList MonitorProfile::*names;
    std::vector<std::shared_ptr<AlertProfile>> AlertCartridge::*profiles;
    // Edits a named profile in the kind's dialog, owned by the page: IDOK
    // when OK saved the dialog into it, 0 otherwise.
    int (*edit)(qv::ui::Dialog& owner, AlertProfile& profile);
};

// Adds the list and its three buttons to a page template.
void AddAlertProfileListControls(qv::ui::Dialog& page, const AlertProfileKind& kind);

// Rebuilds the check list: every named profile of the kind, checked when
// its file name stands in names (exact, case-sensitive comparison).
void FillAlertProfileList(qv::ui::Dialog& page, const AlertProfileKind& kind, const TextList& names);
// The file names of the checked rows, in row order. A row whose profile has
// left the cartridge's list gives none.
void SaveAlertProfileList(const qv::ui::Dialog& page, const AlertProfileKind& kind, TextList* names);
// Edit and Remove enabled while a row is selected.
void UpdateAlertProfileButtons(qv::ui::Dialog& page);

// The buttons. Add edits a new profile and, on OK, writes it to a new
// numbered file of the data folder that nothing else holds and lists it;
// with every name taken it says so and creates nothing; a file that cannot
// be written is reported and leaves nothing behind. Edit writes the
// profile on OK and reads it back from its file otherwise. Remove asks
// first; OK removes the profile from every monitor profile and deletes its
// file.
void AddNamedAlertProfile(qv::ui::Dialog& page, const AlertProfileKind& kind);
void EditNamedAlertProfile(qv::ui::Dialog& page, const AlertProfileKind& kind);
void RemoveNamedAlertProfile(qv::ui::Dialog& page, const AlertProfileKind& kind);

// The list's commands and notifications: the three buttons, the pop-up
// menu's commands, a click on a row or its check box (the buttons follow
// the selection) and the right click. True when id was the list's or one of
// its buttons'.
bool AlertProfileListCommand(qv::ui::Dialog& page, const AlertProfileKind& kind, int id);
bool AlertProfileListNotify(qv::ui::Dialog& page, const AlertProfileKind& kind, int id, int code);

// A page of named alert profiles: its template (band, subject group 9070,
// the text 9075, the list and its buttons) and its steps on the sheet's
// notifications:
//   PSN_SETACTIVE   edit sheet: the page's visited flag; wizard: Back, Next
//   PSN_WIZNEXT     the check marks into the monitor profile's list, then
//                   the page next names
//   PSN_WIZBACK     the page back names
//   PSN_APPLY and PSN_WIZFINISH  the check marks saved, Accepted set
//   PSN_RESET       Accepted cleared
// Nothing is validated on a page change.
struct AlertProfilePageSpec {
    const AlertProfileKind* kind;
    const char* caption;
    const char* subject;  // the group 9070
    const char* text;
    uint32_t helpContext;
    bool* (*visited)(qv::ui::Dialog& page);
    // The wizard page after and before this one, for the profile as saved.
    int (*next)(const MonitorProfile& profile);
    int (*back)(const MonitorProfile& profile);
};
void SetAlertProfilePage(qv::ui::Dialog& page, const AlertProfilePageSpec& spec);

// The named profile of a row, or null when the row has none that the
// cartridge still lists.
std::shared_ptr<AlertProfile> AlertProfileOfRow(const qv::ui::Dialog& page, const AlertProfileKind& kind, int row);

}  // namespace qvm
