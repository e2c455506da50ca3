// What every page of the two profile sheets (the add wizard and the edit
// sheet) shares: the profile the page edits, its look, the spin buttons, the
// refusal of a bad field, help, the page-visited flags of the edit sheet and
// the lock under which a page writes into a live profile.
//
// Page indexes. Wizard: 0 General, 1..14 the monitor type pages (see
// GetWizardPage), 15 Audio Alert, 16 E-Mail Alert, 17 E-mail Delivery,
// 18 Pager Alert, 19 SNMP Trap Alert, 20 Recovery. Edit sheet: 0 General,
// 1 the page of the profile's type, 2 Audio Alert, 3 E-Mail Alert, 4 Pager
// Alert, 5 SNMP Trap Alert, 6 Recovery.
//
// Every page runs on the cartridge's user-interface thread. What the pages
// of a sheet share (ProfileSheetState) lives with that sheet, so that two
// sheets open at once do not see each other's visits or selections.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

// Controls every page template holds.
inline constexpr int kPageBand = 1089;       // the picture band on the left
inline constexpr int kSubjectGroup = 9070;   // the group of the page's subject
inline constexpr int kTimingGroup = 9071;    // "Monitor Timing"
inline constexpr int kBandBitmap = 11;

inline constexpr const char* kInvalidProfileData = "Invalid Profile Data";

// Sheet modes (MonitorProfile::SheetMode).
inline constexpr int kWizardMode = 0;
inline constexpr int kEditMode = 1;

// Wizard page indexes after the monitor type pages.
enum WizardPageIndex : int {
    kWizardGeneral = 0,
    kWizardAudio = 15,
    kWizardEmail = 16,
    kWizardEmailDelivery = 17,
    kWizardPager = 18,
    kWizardSnmpTrapAlert = 19,
    kWizardRecovery = 20,
    kWizardPageCount = 21,
};
// Edit sheet page indexes.
enum EditPageIndex : int {
    kEditGeneral = 0,
    kEditTypePage = 1,
    kEditAudio = 2,
    kEditEmail = 3,
    kEditPager = 4,
    kEditSnmpTrapAlert = 5,
    kEditRecovery = 6,
    kEditPageCount = 7,
};

// The wizard page of a monitor type's details: an IP protocol 4, NT Event 3,
// NT Service 5, ODBC 6, URL 7, DNS 2, SNMP Get 8, SNMP Trap 9, Windows
// System 10, Netware Server 11, File 12, Log File 13, NT PerfMon 14; Disk
// Space and any other value 1.
int GetWizardPage(int32_t type);

// What the pages of one sheet share, kept with the sheet: each open sheet
// has its own, from its first page's use to the sheet's end.
struct ProfileSheetState {
    // Set by the pages of the edit sheet when they become active; the
    // whole-profile validation checks the stored data of the others.
    bool TypePageVisited = false;
    bool AudioPageVisited = false;
    bool EmailPageVisited = false;
    bool PagerPageVisited = false;
    bool SnmpTrapAlertPageVisited = false;
    bool RecoveryPageVisited = false;
    // Set while the General page handles PSN_APPLY.
    bool GeneralApplyGuard = false;
    // The last selected row of the type list.
    int LastTypeRow = 0;

    void ClearVisits() {
        TypePageVisited = AudioPageVisited = EmailPageVisited = PagerPageVisited = false;
        SnmpTrapAlertPageVisited = RecoveryPageVisited = false;
    }
};
// The state of the sheet the page is shown in; a page shown alone (no
// sheet) keeps its own.
ProfileSheetState& SheetStateOf(qv::ui::Dialog& page);

// The profile a page was opened on (its parameter).
MonitorProfile* PageProfile(const qv::ui::Dialog& page);
// The sheet mode of the page's profile (the wizard's when there is none).
int PageSheetMode(const qv::ui::Dialog& page);

// The look every page takes at initialisation: the band bitmap on 1089 and
// the bold groups 9070 and 9071 (those the page has).
void InitPageLook(qv::ui::Dialog& page);
// The band given back when the page goes.
void ReleasePageLook(qv::ui::Dialog& page);
// Adds the band picture and the subject group (the template's common part).
void AddPageFrame(qv::ui::Dialog& page, const std::string& subject);

// A spin button's step (UDN_DELTAPOS): the buddy's value as an unsigned
// number, plus 1 for an up step (delta <= 0), minus 1 for a down one,
// clamped to the spin's range and at least 1, written back. Always answers
// TRUE, so that the spin's own position is never used (also for a spin the
// page does not know).
intptr_t SpinStep(qv::ui::Dialog& page, int spin, intptr_t delta);

// The refusal of a field the profile holds: selects the sheet's page that
// holds it, focuses control on window (nothing when window lacks it), shows
// text titled "Invalid Profile Data" with OK alone, answers the sheet with
// PSNRET_INVALID_NOCHANGEPAGE and returns false.
bool RefuseProfileData(qv::ui::Dialog& window, int sheetPage, int control, const std::string& text);
// The sheet page of the profile's monitor type page: 1 in the edit sheet,
// the type's wizard page in the wizard.
int TypePageIndex(const MonitorProfile& profile);

// Help with the page's context id on the cartridge's help file.
void PageHelp(qv::ui::Dialog& page, uint32_t context);

// Held while a page writes into a profile that the monitor's threads may
// read: the cartridge's list lock, exclusively (nothing when the library is
// not attached).
std::unique_lock<std::shared_mutex> LockLiveProfile();

}  // namespace qvm
