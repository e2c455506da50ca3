// The pages of the profile sheets whose own settings are not edited here
// yet: each shows its subject and a line saying that its settings keep
// their current values, and follows the page protocol (Next, Back, OK,
// Cancel, help, the visited flags) so that the sheets work end to end. Its
// validator is the one registered for its page (PageValidators.h); the
// monitor type pages also hold the Monitor Timing controls of their type
// and check them after the registered validator.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kPlaceholderLine = 9075;

// A monitor type page: the wizard page index (1..14) names the type group.
void TypePageDlgProc(qv::ui::Dialog& page, int wizardIndex);
// An alert page (wizard index 15..19) or the recovery page (20).
void AlertPageDlgProc(qv::ui::Dialog& page, int wizardIndex);
// An option page of the cartridge's option sheet.
void OptionPageDlgProc(qv::ui::Dialog& page);

// The Monitor Timing controls of a type page (TimingControls bits).
unsigned TimingControlsOfPage(int wizardIndex);

// A modal dialog that only says its settings keep their current values,
// with OK and Cancel; answers what DoModal answers.
int RunPlaceholderDialog(qv::ui::Dialog& owner, int resource, const std::string& caption);

}  // namespace qvm
