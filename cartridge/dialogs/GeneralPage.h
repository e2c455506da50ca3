// The General page, first page of both profile sheets (dialog 112 in the
// add wizard, 31004 in the edit sheet): the profile's description and its
// monitor type, chosen from a list of all types grouped under heading rows,
// with a help text for the chosen type; and the whole-profile validation
// that runs when the page is applied.
//
// Controls: band 1089; "&Description" 1054 with the edit 1055 (80
// characters); "Device to &Monitor" 15004 with the type list 1053; the help
// text 1096; "&Advanced" 1171. Dialog 31004 also holds the hidden group
// 1152 with "Disable &Profile" 1017, the hidden group 1154 with "&Flush Log
// File" 1153, and the note 1150, shown while monitoring is switched off.
//
// Choosing a type in the edit sheet closes the sheet at once without
// validation (the profile's ReopenSheet set): the caller clears the old
// device and shows the sheet again on the new type's page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kGeneralWizardDialog = 112;
inline constexpr int kGeneralEditDialog = 31004;
inline constexpr int kDescriptionLabel = 1054;
inline constexpr int kDescriptionEdit = 1055;
inline constexpr int kDeviceLabel = 15004;
inline constexpr int kTypeList = 1053;
inline constexpr int kTypeHelpText = 1096;
inline constexpr int kAdvancedButton = 1171;
inline constexpr int kMonitoringOffNote = 1150;
inline constexpr uint32_t kGeneralHelpContext = 8002;

// Sets up a General page (the template of its resource, 112 or 31004, and
// its handlers). The page's parameter is the profile under edit.
void GeneralPageDlgProc(qv::ui::Dialog& page);

// Fills the type list: headings (item data -1), DNS, the IP protocols of
// the protocol table, then the other built-in types by group.
void FillTypeList(qv::ui::Dialog& page);
// The help text of a monitor type ("" for a type without one). Built-in
// types take theirs from the string table, protocols theirs from rivid.ini.
std::string TypeHelpText(int32_t type);
// Moves the selection of the type list off a heading row: from the new row
// `row`, one step up when the user moved up by one from `last`, else down,
// turning round at either end. Answers the row it selected.
int StepOffHeading(qv::ui::Dialog& page, int row, int last);

// Reads the description (2048 characters at most; an empty one is not
// taken) and the selected type into the profile. A heading row (no type
// selected) leaves the stored type.
void SaveGeneralPage(qv::ui::Dialog& page, MonitorProfile& profile);
// The whole-profile validation (see the Notes in GeneralPage.cpp).
bool ValidateProfile(qv::ui::Dialog& page, MonitorProfile& profile);

// What a renderer of the type list draws for a row.
struct TypeRowLook {
    bool heading = false;
    std::string bold;   // a heading's text, or a type's name
    std::string plain;  // the type's description after the name
    int boldLeft = 0;   // pixels from the row's left edge
};
struct TypeRowSize {
    int width = 0, height = 0;
};
// The row size for a page font whose bold face is boldHeight pixels high.
TypeRowSize MeasureTypeListItem(int boldHeight);
// The look of a row's text ("<H>Heading" or "Name\t - Description").
TypeRowLook DrawTypeListItem(const std::string& rowText);

}  // namespace qvm
