/*
 * Runs the options page for the periodic summary report: whether it is made, how often and where
 * it is saved. Init loads the AutoReport section of the settings file into the controls, and Apply
 * checks the controls, makes sure the memorized report request exists, writes the settings and
 * then passes them to ConfigureAutoReport. The interval is stored in minutes, while the page shows
 * a count and a unit, which ShowReportInterval derives.
 */
#include "cartridge/dialogs/AutoReportOptionsPage.h"

#include "cartridge/dialogs/OptionPages.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/reports/MemorizedReport.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ini/Ini.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Ui.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSheetIndex = 1;
// Indexed by the selection in the unit list, so the order must match the minutes, hours and days
// that Init adds, and the unit numbers that ShowReportInterval returns.
constexpr unsigned kUnitMinutes[] = {1, 60, 1440};
constexpr int kDependentControls[] = {kSaveAsLabel,    kReportEveryEdit, kReportUnitList, kReportEverySpin,
                                      kReportEveryLabel, kSaveAsEdit,    kBrowseSaveAs};

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("Auto Report");
    page.Add(kAutoReportGroup, ControlKind::Group, "Auto Report Options");
    page.Add(1148, ControlKind::Static,
             "Quorvane can periodically generate a Summary Report.  Please specify the frequency and the location where "
             "the report is to be saved.");
    page.Add(kGenerateReportCheck, ControlKind::CheckBox, "Generate Summary Report");
    page.Add(kSaveAsLabel, ControlKind::Static, "&Save Report As");
    page.AddEdit(kSaveAsEdit, 80);
    page.Add(kBrowseSaveAs, ControlKind::PushButton, "&Browse");
    page.Add(kReportEveryLabel, ControlKind::Static, "&Report Every");
    page.AddEdit(kReportEveryEdit, 5, true);
    page.AddUpDown(kReportEverySpin, kReportEveryEdit, 1, static_cast<int>(kMaxReportFrequency));
    page.Add(kReportUnitList, ControlKind::DropDownList);
}

void EnableDependents(Dialog& page) {
    const bool on = page.Check(kGenerateReportCheck) == 1;
    for (int id : kDependentControls) page.Enable(id, on);
}

void Init(Dialog& page) {
    page.SetBold(kAutoReportGroup);
    const std::string ini = OptionPageIni(page);
    const std::string generate = qv::ini::Read(ini, "AutoReport", "GenerateReport").value_or("0");
    // Only the first character counts, and a missing or empty setting leaves the box unchecked.
    page.SetCheck(kGenerateReportCheck, !generate.empty() && generate[0] == '1' ? 1 : 0);
    qv::ui::ItemList* units = page.itemList(kReportUnitList);
    units->Clear();
    for (const char* unit : {"minutes", "hours", "days"}) units->Add(unit);
    const long minutes = qv::ini::ParseInt(qv::ini::Read(ini, "AutoReport", "SaveEvery").value_or("1"));
    // A negative stored interval is shown as 0 minutes, which Apply refuses while the report is
    // switched on.
    const ReportInterval shown = ShowReportInterval(minutes < 0 ? 0u : static_cast<unsigned>(minutes));
    page.SetUnsigned(kReportEveryEdit, shown.count);
    units->Select(shown.unit);
    page.SetText(kSaveAsEdit, qv::ini::Read(ini, "AutoReport", "SaveAs").value_or(""));
    EnableDependents(page);
}

void Browse(Dialog& page) {
    if (!page.ui()) return;
    qv::ui::FileRequest request;
    request.save = true;
    request.title = "Save Report As";
    request.filter = "Hyper Text Markup (*.htm)|*.HTM";
    const std::string text = page.Text(kSaveAsEdit);
    const size_t separator = text.find_last_of("\\/");
    // Without a separator the text is only a file name, so the chooser starts in the alert reports
    // folder.
    if (separator != std::string::npos) {
        request.folder = text.substr(0, separator);
        request.name = text.substr(separator + 1);
    } else {
        request.folder = GetAlertReportsFolder();
        request.name = text;
    }
    if (std::optional<std::string> chosen = page.ui()->ChooseFile(request)) page.SetText(kSaveAsEdit, *chosen);
}

// The automatic report reads its request from the memorized report the
// settings name: a suite that has none gets the summary of all devices.
// False when that request is missing and cannot be written.
bool WriteSummaryRequestIfMissing(const std::string& path, const std::string& saveAs) {
    const std::string resolved = qv::fs::ResolvePath(path);
    // An existing request is left as it is, even when its Save As path differs from the one now
    // entered.
    if (qv::fs::Exists(resolved)) return true;
    // Value-initialised, so the fields not set below do not hold stray data when the report is
    // written.
    MemorizedReport report{};
    QVUI_BufCopy(report.Description, "Summary of all monitored devices", sizeof report.Description);
    QVUI_BufCopy(report.SaveReportAs, saveAs.c_str(), 261);
    QVUI_BufCopy(report.ReportLanguage, "(Default)", sizeof report.ReportLanguage);
    QVUI_BufCopy(report.ReportTitle, "Monitored devices", sizeof report.ReportTitle);
    report.URLType = 0;
    report.ReportType = 3;
    report.TimeRange = 0;
    return MemorizedReport::Write(&report, resolved.c_str()) == 1;
}

intptr_t Refuse(Dialog& page, int control, const std::string& text) {
    return RefuseOption(page, kSheetIndex, control, text);
}

// The order matters: the checks come first, then the request file, then the settings, then the
// running configuration. A refusal at one step returns before the later ones, so the settings are
// not written without their request, and ConfigureAutoReport is not given values that failed to be
// stored.
intptr_t Apply(Dialog& page) {
    const bool generate = page.Check(kGenerateReportCheck) == 1;
    unsigned frequency = 0;
    if (!page.GetUnsigned(kReportEveryEdit, &frequency)) frequency = 0;
    // The count is checked before it is multiplied by the unit, so the limit applies to the number
    // typed and not to the minutes.
    if (generate && (frequency == 0 || frequency > kMaxReportFrequency))
        return Refuse(page, kReportEveryEdit, "You must set a valid report frequency setting (1 - 14440).");
    const std::string saveAs = page.Text(kSaveAsEdit).substr(0, 260);
    // A path of nothing but spaces and tabs counts as none.
    const bool destination = saveAs.find_first_not_of(" \t") != std::string::npos;
    if (generate && !destination)
        return Refuse(page, kSaveAsEdit, "Invalid or unspecified destination path. Unable to write report.");
    const int unit = page.itemList(kReportUnitList)->selected();
    // No selection falls back to minutes. Two hours are stored as 120; 24 hours become 1440 and
    // come back as 1 day when the page is next opened.
    const unsigned minutes = frequency * kUnitMinutes[unit >= 0 && unit < 3 ? unit : 0];

    const std::string ini = OptionPageIni(page);
    // The interval and the path are stored even with the report switched off, so they are there
    // when it is switched on again.
    std::vector<qv::ini::Change> changes = {{"AutoReport", "GenerateReport", generate ? "1" : "0"},
                                            {"AutoReport", "SaveEvery", std::to_string(minutes)},
                                            {"AutoReport", "SaveAs", saveAs}};
    std::string memorized;
    // Depends on the path and not on the check box, so a switched-off report with a path still
    // gets its request. Without a path, the stored MemRptFilename is left alone.
    if (destination) {
        AlertCartridge* cartridge = TheCartridge();
        const std::string folder = cartridge ? cartridge->GetInstallFolder() : GetInstallFolder();
        memorized = folder + "qvm_alrt/datfiles/summary.amr";
        changes.push_back({"AutoReport", "MemRptFilename", memorized});
        // The settings name the request only once it is there.
        if (!WriteSummaryRequestIfMissing(memorized, saveAs))
            return Refuse(page, kSaveAsEdit, "The memorized report cannot be written to " + memorized + ".");
    }
    if (!qv::ini::WriteMany(ini, changes))
        return Refuse(page, kGenerateReportCheck, "The settings file " + ini + " cannot be written.");
    MonitorRunSettings run;
    run.GenerateReport = generate;
    run.SaveEvery = static_cast<int>(minutes);
    // Makes the new values take effect without a restart, passing the current tick along with
    // them.
    ConfigureAutoReport(run, TheClock().TickMs());
    return qv::ui::PSNRET_NOERROR;
}

}  // namespace

// Picks the largest unit that divides the interval evenly: 2880 gives 2 days, 120 gives 2 hours
// and 90 stays 90 minutes. Zero divides evenly by everything, so it is kept out of the first two
// cases and shown as 0 minutes.
ReportInterval ShowReportInterval(unsigned minutes) {
    if (minutes > 0 && minutes % 1440 == 0) return {minutes / 1440, 2};
    if (minutes > 0 && minutes % 60 == 0) return {minutes / 60, 1};
    return {minutes, 0};
}

void AutoReportOptionsDlgProc(Dialog& page) {
    BuildTemplate(page);
    page.onInit = Init;
    page.onCommand = [](Dialog& self, int id, int) {
        if (id == kGenerateReportCheck) EnableDependents(self);
        else if (id == kBrowseSaveAs) Browse(self);
    };
    SetOptionPageNotify(page, Apply, kAutoReportHelpContext);
}

}  // namespace qvm
