// The sheet notifications of a monitor type page (page 1 of the edit sheet,
// one of pages 1..14 of the wizard) that has a save routine and a validator
// of its own: Next saves and validates, then goes to the Audio Alert page;
// Back goes to the General page; OK saves and, unless the sheet is closing
// for a type change, validates; Cancel changes nothing; spins step within
// their range; help opens the page's context.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

struct MonitorTypeRoutines {
    std::function<void(qv::ui::Dialog& page, MonitorProfile& profile)> save;
    std::function<bool(qv::ui::Dialog& page, MonitorProfile& profile)> validate;
    uint32_t helpContext = 0;
    // Optional: runs on every activation after the wizard buttons or the
    // visited flag, and on wizard Back before page 0 is selected.
    std::function<void(qv::ui::Dialog& page, MonitorProfile& profile)> activate = {};
    std::function<void(qv::ui::Dialog& page, MonitorProfile& profile)> back = {};
};

// Answers a notification to a monitor type page. applyGuard is the page's
// own guard against a second PSN_APPLY while one is handled.
intptr_t MonitorTypePageNotify(qv::ui::Dialog& page, int id, int code, intptr_t data, bool& applyGuard,
                               const MonitorTypeRoutines& routines);

}  // namespace qvm
