/*
 * Support code for the pages of the profile sheets. A page's parameter is read as its
 * MonitorProfile, whose sheet mode and monitor type decide which page index applies. State shared
 * between pages is kept with their sheet, and the cartridge supplies the help file and the lock
 * for live profiles. Refusals turn the sheet to the faulty page and leave the answer in the
 * message result.
 */
#include "cartridge/dialogs/PageProtocol.h"

#include <algorithm>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

int GetWizardPage(int32_t type) {
    // The IP protocols share one page and are tested first, so the switch handles only the other
    // types.
    if (IsProtocolType(type)) return 4;
    switch (type) {
        case kNtEvent: return 3;
        case kNtService: return 5;
        case kOdbc: return 6;
        case kUrl: return 7;
        case kDns: return 2;
        case kSnmpGet: return 8;
        case kSnmpTrap: return 9;
        case kWindowsSystem: return 10;
        case kNetwareServer: return 11;
        case kFileMonitor: return 12;
        case kLogFile: return 13;
        case kNtPerfMon: return 14;
        default: return 1;
    }
}

ProfileSheetState& SheetStateOf(Dialog& page) {
    if (qv::ui::PropertySheet* sheet = page.sheet()) return sheet->Kept<ProfileSheetState>();
    return page.Kept<ProfileSheetState>();
}

MonitorProfile* PageProfile(const Dialog& page) { return reinterpret_cast<MonitorProfile*>(page.param()); }

int PageSheetMode(const Dialog& page) {
    const MonitorProfile* profile = PageProfile(page);
    return profile ? profile->GetSheetMode() : kWizardMode;
}

void InitPageLook(Dialog& page) {
    QVUI_SubclassFancyBitmap(static_cast<qv::ui::Window*>(&page), kPageBand, QVUI_GetBitmapResource(kBandBitmap),
                             QVUI_GetBitmapInstance());
    page.SetBold(kSubjectGroup);
    page.SetBold(kTimingGroup);
}

void ReleasePageLook(Dialog& page) { QVUI_UnsubclassWindow(static_cast<qv::ui::Window*>(&page), kPageBand); }

void AddPageFrame(Dialog& page, const std::string& subject) {
    page.Add(kPageBand, ControlKind::Picture);
    if (!subject.empty()) page.Add(kSubjectGroup, ControlKind::Group, subject);
}

intptr_t SpinStep(Dialog& page, int spin, intptr_t delta) {
    const qv::ui::Control* updown = page.control(spin);
    if (!updown || updown->kind != ControlKind::UpDown) return 1;
    // An unreadable field counts as 0, so an up step gives 1. The sum is signed, so a down step
    // gives -1, which the clamp raises to the lower limit, and does not wrap around.
    unsigned value = 0;
    if (!page.GetUnsigned(updown->buddy, &value)) value = 0;
    long next = static_cast<long>(value) + (delta <= 0 ? 1 : -1);
    // The range may be given in either order: 1 to 100 and 100 to 1 have the same limits. The
    // upper limit is kept at or above the lower, as std::clamp requires, so a range of 0 to 0
    // becomes 1 to 1.
    const long low = std::max(1, std::min(updown->rangeMin, updown->rangeMax));
    const long high = std::max<long>(low, std::max(updown->rangeMin, updown->rangeMax));
    next = std::clamp(next, low, high);
    page.SetUnsigned(updown->buddy, static_cast<unsigned>(next));
    page.Changed();
    return 1;
}

int TypePageIndex(const MonitorProfile& profile) {
    return profile.GetSheetMode() == kEditMode ? kEditTypePage : GetWizardPage(profile.GetSettings()->GetType());
}

bool RefuseProfileData(Dialog& window, int sheetPage, int control, const std::string& text) {
    // The page is brought to the front before the focus and the message box, so the user sees the
    // field the text speaks of.
    if (qv::ui::PropertySheet* sheet = window.sheet()) sheet->SetCurSel(sheetPage);
    window.SetFocus(control);
    window.MessageBox(text, kInvalidProfileData, qv::ui::MB_OK);
    window.SetMsgResult(qv::ui::PSNRET_INVALID_NOCHANGEPAGE);
    return false;
}

void PageHelp(Dialog& page, uint32_t context) {
    AlertCartridge* cartridge = TheCartridge();
    page.Help(cartridge ? cartridge->GetHelpFile() : std::string(), context);
}

std::unique_lock<std::shared_mutex> LockLiveProfile() {
    AlertCartridge* cartridge = TheCartridge();
    // The caller must keep the returned lock for as long as it writes, since dropping it unlocks
    // at once. The mutex is not recursive, so a thread that already holds ListsLock must not call
    // this.
    return cartridge ? std::unique_lock<std::shared_mutex>(cartridge->ListsLock) : std::unique_lock<std::shared_mutex>();
}

}  // namespace qvm
