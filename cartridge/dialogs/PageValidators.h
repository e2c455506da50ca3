// The validators of the profile sheets' pages, by the page they belong to:
// each monitor type page's (by monitor type; one for every IP protocol) and
// those of the alert and recovery pages. A page registers its validator
// when its code is linked in; the whole-profile validation of the General
// page calls the validators of the pages not visited, and each page calls
// its own on Next and OK. A page without a registered validator passes.
//
// A validator checks the values saved in the profile (not the controls):
// (the window whose controls take the focus, the profile, the sheet mode).
// On a failure it refuses the field (RefuseProfileData) and answers false.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

using PageValidator = std::function<bool(qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode)>;

enum class AlertPageSlot { kAudio, kEmail, kPager, kSnmpTrap, kRecovery };

// The type slot of every IP protocol type (13 and up).
inline constexpr int32_t kProtocolValidatorSlot = -2;

// Sets (or, with an empty function, removes) a validator; answers the one
// it replaces.
PageValidator SetTypeValidator(int32_t typeOrProtocolSlot, PageValidator validator);
PageValidator SetAlertValidator(AlertPageSlot slot, PageValidator validator);

// Runs the validator of the profile's type page (protocol types share one),
// or of an alert page; true when none is registered.
bool ValidateTypePage(qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode);
bool ValidateAlertPage(AlertPageSlot slot, qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode);
bool HasTypeValidator(int32_t type);

}  // namespace qvm
