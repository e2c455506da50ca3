// The cartridge's three property sheets, built from their page tables: the
// 21-page add wizard "Create Alerting and Monitoring Profile", the 7-page
// edit sheet "Edit Alerting and Monitoring Profile" (also for copies) and
// the option sheet "Alerting and Monitoring Options". Pages are made when
// first shown, each with the profile under edit (or, for option pages, the
// cartridge's settings file) as its parameter.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/PropertySheet.h"

namespace qvm {

class MonitorProfile;

struct SheetPageEntry {
    int dialog;
    const char* procedure;  // the page procedure's name
    const char* title;      // wizard: the part after "Add Alerting and Monitoring Profile - "
};

// The wizard's pages by index, and the option sheet's.
const SheetPageEntry& WizardPageEntry(int index);
const SheetPageEntry& OptionPageEntry(int index);
inline constexpr int kOptionPageCount = 4;

// The wizard on a new profile.
std::unique_ptr<qv::ui::PropertySheet> BuildWizard(MonitorProfile* profile);
// The edit sheet on a profile: page 1 is the page of its monitor type.
std::unique_ptr<qv::ui::PropertySheet> BuildEditSheet(MonitorProfile* profile);
// The option sheet, starting on the page last shown.
std::unique_ptr<qv::ui::PropertySheet> BuildOptionSheet(const std::string& iniPath);

// Run before the edit sheet is made: takes the context help ("?") button
// away.
void SheetPrecreateCallback(qv::ui::PropertySheet& sheet);

}  // namespace qvm
