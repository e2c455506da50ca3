// The steps every monitor type page of the profile sheets takes on the
// sheet's notifications (the General page's counterpart is in
// GeneralPage.cpp): wizard buttons or the visited flag on activation, save
// and validate on Next and OK, page 0 on Back, help, the spin buttons. A
// page gives its own save routine, help context and the extra steps it takes
// on activation and on Back; its validation is the validator registered for
// the profile's type (PageValidators.h), which is the page's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

struct TypePageSteps {
    // Stores the page's controls into the profile (Next and OK).
    std::function<void(qv::ui::Dialog&, MonitorProfile&)> save;
    // Fills the page's controls from the profile when the page opens.
    std::function<void(qv::ui::Dialog&, MonitorProfile&)> fill;
    // Runs on every activation after the wizard buttons or visited flag.
    std::function<void(qv::ui::Dialog&, MonitorProfile&)> activate;
    // Runs on wizard Back before page 0 is selected.
    std::function<void(qv::ui::Dialog&, MonitorProfile&)> back;
    // The help context (the profile's, for a page serving several types).
    std::function<uint32_t(qv::ui::Dialog&)> help;
};

// Sets the page's init, notification and destroy handlers. Each page keeps
// an apply guard of its own.
void SetTypePageSteps(qv::ui::Dialog& page, TypePageSteps steps);

// The text of an edit as a save routine reads it: at most `room` characters
// (the stored field's width), never more.
std::string FieldText(const qv::ui::Dialog& page, int id, size_t room);

}  // namespace qvm
