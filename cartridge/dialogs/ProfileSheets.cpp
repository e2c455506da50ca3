/*
 * Assembles the property sheets from constant page tables and hands each to its caller, unshown
 * and owned by that caller. A page carries a dialog number, a title, a raw pointer as its
 * parameter and a build function. When that function is called with a dialog, it passes the page's
 * index to a switch that runs the matching page procedure. The edit sheet takes its pages from the
 * wizard's table and switch, so a page procedure serves both. The sheets do not own the profile or
 * settings path behind the parameter, so these must outlive them.
 */
#include "cartridge/dialogs/ProfileSheets.h"

#include <utility>

#include "cartridge/dialogs/AudioAlertPage.h"
#include "cartridge/dialogs/AutoReportOptionsPage.h"
#include "cartridge/dialogs/DiskSpacePage.h"
#include "cartridge/dialogs/DnsPage.h"
#include "cartridge/dialogs/EmailAlertPage.h"
#include "cartridge/dialogs/EmailDeliveryPage.h"
#include "cartridge/dialogs/EventLogPage.h"
#include "cartridge/dialogs/FilePage.h"
#include "cartridge/dialogs/GeneralOptionsPage.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/IpServicePage.h"
#include "cartridge/dialogs/LanguagePage.h"
#include "cartridge/dialogs/NetworkServerPages.h"
#include "cartridge/dialogs/NtServiceOptionsPage.h"
#include "cartridge/dialogs/NtServicePage.h"
#include "cartridge/dialogs/OdbcPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PagerAlertPage.h"
#include "cartridge/dialogs/PerfDataPage.h"
#include "cartridge/dialogs/PlaceholderPage.h"
#include "cartridge/dialogs/RecoveryPage.h"
#include "cartridge/dialogs/SnmpGetPage.h"
#include "cartridge/dialogs/SnmpTrapAlertPage.h"
#include "cartridge/dialogs/SnmpTrapPage.h"
#include "cartridge/dialogs/UrlPage.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::Dialog;
using qv::ui::PropertySheet;
using qv::ui::SheetPage;

namespace {

// The wizard's page titles are this file's prefix plus the title in the table, while the edit
// sheet uses short tab names of its own.
constexpr const char* kWizardCaption = "Create Alerting and Monitoring Profile";
constexpr const char* kEditCaption = "Edit Alerting and Monitoring Profile";
constexpr const char* kOptionCaption = "Alerting and Monitoring Options";
constexpr const char* kTitlePrefix = "Add Alerting and Monitoring Profile - ";

// The row number is the page's identity: BuildWizardPage, GetWizardPage and the kWizard constants
// all use it, so moving a row means changing them too. The procedure column is only a name. What
// runs is decided by the switch, which sends the Windows and NetWare pages to one shared
// procedure.
const SheetPageEntry kWizardPages[kWizardPageCount] = {
    {112, "GeneralPageDlgProc", "Description and Monitor Type"},
    {17001, "DiskSpacePageDlgProc", "Protocol Details"},
    {16020, "DnsPageDlgProc", "Protocol Details"},
    {154, "EventLogPageDlgProc", "Protocol Details"},
    {159, "IpServicePageDlgProc", "Protocol Details"},
    {31006, "NtServicePageDlgProc", "Protocol Details"},
    {17000, "OdbcPageDlgProc", "Protocol Details"},
    {31014, "UrlPageDlgProc", "Protocol Details"},
    {31015, "SnmpGetPageDlgProc", "Protocol Details"},
    {31016, "SnmpTrapPageDlgProc", "Protocol Details"},
    {31023, "WindowsSystemPageDlgProc", "Protocol Details"},
    {31017, "NetwareServerPageDlgProc", "Protocol Details"},
    {31018, "FilePageDlgProc", "Protocol Details"},
    {31019, "LogFilePageDlgProc", "Protocol Details"},
    {31035, "PerfDataPageDlgProc", "Protocol Details"},
    {31010, "AudioAlertPageDlgProc", "Audio Alert Settings"},
    {31032, "EmailAlertPageDlgProc", "Select E-mail Alert Profiles"},
    {10805, "EmailDeliveryPageDlgProc", "Advanced E-mail Settings"},
    {16026, "PagerAlertPageDlgProc", "Select Pager Alert Profiles"},
    {31022, "SnmpTrapAlertPageDlgProc", "Protocol Details"},
    {151, "RecoveryPageDlgProc", "Automatic Recovery Settings"},
};

// The rows stand in the order of the cases in BuildOptionPage, which gets the row number as its
// index.
const SheetPageEntry kOptionPages[kOptionPageCount] = {
    {16011, "GeneralOptionsDlgProc", "General"},
    {30002, "AutoReportOptionsDlgProc", "Auto Report"},
    {16005, "LanguagePageDlgProc", "Language"},
    {31036, "NtServiceOptionsDlgProc", "NT Service"},
};

// The option sheet's start page: the page shown last (0 at load).
int g_optionStartPage = 0;

// Sets up the option page of an index on a dialog.
void BuildOptionPage(Dialog& page, int index) {
    switch (index) {
        case 0: GeneralOptionsDlgProc(page); return;
        case 1: AutoReportOptionsDlgProc(page); return;
        case 2: LanguagePageDlgProc(page); return;
        case 3: NtServiceOptionsDlgProc(page); return;
        default: OptionPageDlgProc(page); return;
    }
}

// Sets up the page of a wizard index on a dialog.
void BuildWizardPage(Dialog& page, int index) {
    switch (index) {
        case 1: DiskSpacePageDlgProc(page); return;
        case 2: DnsPageDlgProc(page); return;
        case 3: EventLogPageDlgProc(page); return;
        case 4: IpServicePageDlgProc(page); return;
        case 5: NtServicePageDlgProc(page); return;
        case 6: OdbcPageDlgProc(page); return;
        case 7: UrlPageDlgProc(page); return;
        case 8: SnmpGetPageDlgProc(page); return;
        case 9: SnmpTrapPageDlgProc(page); return;
        case 12: FilePageDlgProc(page); return;
        case 13: LogFilePageDlgProc(page); return;
        case 14: PerfDataPageDlgProc(page); return;
        // One procedure serves both network server pages. They differ only in the dialog number
        // their table rows give them.
        case kWindowsSystemWizardPage:
        case kNetwareServerWizardPage: NetworkServerPageDlgProc(page); return;
        case kWizardAudio: AudioAlertPageDlgProc(page); return;
        case kWizardEmail: EmailAlertPageDlgProc(page); return;
        case kWizardEmailDelivery: EmailDeliveryPageDlgProc(page); return;
        case kWizardPager: PagerAlertPageDlgProc(page); return;
        case kWizardSnmpTrapAlert: SnmpTrapAlertPageDlgProc(page); return;
        case kWizardRecovery: RecoveryPageDlgProc(page); return;
        default: break;
    }
    // An index without a case of its own is sorted by range: the General page, then type pages
    // below kWizardAudio, and alert pages from there on. A new row would thus still get a page of
    // the right kind.
    if (index == kWizardGeneral) {
        GeneralPageDlgProc(page);
    } else if (index < kWizardAudio) {
        TypePageDlgProc(page, index);
    } else {
        AlertPageDlgProc(page, index);
    }
}

// The dialog number and the wizard index are separate because the edit sheet's General page has
// its own dialog but runs the wizard's General procedure.
SheetPage PageOf(int dialog, int wizardIndex, MonitorProfile* profile, std::string title) {
    SheetPage page;
    page.resource = dialog;
    page.title = std::move(title);
    // The profile travels as a plain integer, so the page procedure has to cast it back to the
    // same type. Null passes through as 0.
    page.param = reinterpret_cast<intptr_t>(profile);
    page.help = true;
    // The index is captured by value, since the function is called after PageOf has returned.
    page.build = [wizardIndex](Dialog& d) { BuildWizardPage(d, wizardIndex); };
    return page;
}

}  // namespace

// The index is not checked, so it must lie between 0 and kWizardPageCount - 1. The reference
// points into a constant table and stays valid for the whole run.
const SheetPageEntry& WizardPageEntry(int index) { return kWizardPages[index]; }
const SheetPageEntry& OptionPageEntry(int index) { return kOptionPages[index]; }

std::unique_ptr<PropertySheet> BuildWizard(MonitorProfile* profile) {
    auto wizard = std::make_unique<PropertySheet>(kWizardCaption, true);
    wizard->applyButton = false;
    // All pages are added, also those of other monitor types, because the type is chosen only on
    // the first one. The walk then skips what the type does not need: a DNS profile goes from page
    // 0 to 2 and on to 15.
    for (int i = 0; i < kWizardPageCount; ++i)
        wizard->AddPage(PageOf(kWizardPages[i].dialog, i, profile, std::string(kTitlePrefix) + kWizardPages[i].title));
    wizard->startPage = 0;
    return wizard;
}

std::unique_ptr<PropertySheet> BuildEditSheet(MonitorProfile* profile) {
    auto sheet = std::make_unique<PropertySheet>(kEditCaption, false);
    sheet->applyButton = false;
    sheet->precreate = SheetPrecreateCallback;
    // The tabs show the captions of the pages' templates.
    const int typePage = profile ? GetWizardPage(profile->GetSettings()->GetType()) : 1;
    sheet->AddPage(PageOf(kGeneralEditDialog, kWizardGeneral, profile, "General"));
    // The type is read once, when the sheet is built, so a changed type needs a new sheet. For
    // DNS, GetWizardPage gives 2, and row 2 with dialog 16020 becomes page 1 here. A null profile
    // gets row 1.
    sheet->AddPage(PageOf(kWizardPages[typePage].dialog, typePage, profile, "Profile Details"));
    // The Email Delivery page belongs to the wizard alone. These five and the two above make the
    // seven pages, in an order that has to agree with the kEdit page constants.
    const std::pair<int, const char*> alertPages[] = {{kWizardAudio, "Audio Alert"},
                                                      {kWizardEmail, "E-Mail Alert"},
                                                      {kWizardPager, "Pager Alert"},
                                                      {kWizardSnmpTrapAlert, "SNMP Trap Alert"},
                                                      {kWizardRecovery, "Recovery"}};
    for (const auto& [index, caption] : alertPages) sheet->AddPage(PageOf(kWizardPages[index].dialog, index, profile, caption));
    sheet->startPage = 0;
    return sheet;
}

std::unique_ptr<PropertySheet> BuildOptionSheet(const std::string& iniPath) {
    auto sheet = std::make_unique<PropertySheet>(kOptionCaption, false);
    sheet->applyButton = false;
    for (int index = 0; index < kOptionPageCount; ++index) {
        const SheetPageEntry& entry = kOptionPages[index];
        SheetPage page;
        page.resource = entry.dialog;
        page.title = entry.title;
        // Points into the caller's string and makes no copy, so that string must stay alive and
        // unchanged for as long as the sheet is in use.
        page.param = reinterpret_cast<intptr_t>(iniPath.c_str());
        page.help = true;
        // Captured by value, as the loop variable is gone by the time a page is built.
        page.build = [index](Dialog& d) { BuildOptionPage(d, index); };
        sheet->AddPage(std::move(page));
    }
    sheet->startPage = g_optionStartPage;
    return sheet;
}

// Clears this one bit and leaves the other style bits alone. It has to run before the window is
// made, and BuildEditSheet alone installs it.
void SheetPrecreateCallback(PropertySheet& sheet) { sheet.style &= ~qv::ui::DS_CONTEXTHELP; }

}  // namespace qvm
