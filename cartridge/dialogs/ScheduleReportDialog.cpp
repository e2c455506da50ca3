/*
 * Edits one scheduled report event in the caller's record and writes it to its schedule file on
 * Save. Set-up fills the controls from the record, and a state object shared by the handlers keeps
 * the file lists behind the combo boxes. Choosing a memorized report or completing the FTP login
 * updates the record at once, while the other fields reach it only after Save has checked them.
 * The dialog ends with 1 after a successful write and with 0 otherwise.
 */
#include "cartridge/dialogs/ScheduleReportDialog.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/dialogs/CreateReportDialog.h"
#include "cartridge/dialogs/ReportDestination.h"
#include "cartridge/dialogs/ReportLists.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/reports/MemorizedReport.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "cartridge/reports/WebServerLogin.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kTitle = "Alert Cartridge";
constexpr int kHelpTopic = 8065;
// Tells the shared destination functions which controls of this dialog to work on, in the order
// DestinationControls declares them.
constexpr DestinationControls kIds{kScheduleDestinationType, kScheduleDestination, kScheduleBrowse, kScheduleExample,
                                   9065, 9050, 9060};

struct ScheduleState {
    // Owned by the caller and edited in place; null until set-up, and it stays null when the
    // dialog was given no record.
    SCHEDULE_EVENT* record = nullptr;
    std::vector<ReportFileEntry> reports;
    // In the same order as the rows of the profile list, so a selected row is also an index here.
    std::vector<ReportFileEntry> profiles;
    int type = kDestinationFile;
    bool loaded = false;  // list selections load nothing before the set-up ends
};

// Reads at most size characters, so a record field that fills its whole array without a terminator
// is still taken correctly.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Makes the report's destination and login those of the schedule. Without a selection or a
// readable report file it returns early and leaves the record and the controls as they were.
void OnReportChosen(Dialog& d, ScheduleState& s) {
    std::string path;
    if (!SelectedMemorizedReport(s.reports, d.itemList(kScheduleMemorizedList), &path)) return;
    MemorizedReport report;
    if (!MemorizedReport::Read(&report, path.c_str())) return;
    SCHEDULE_EVENT& r = *s.record;
    QVUI_BufCopy(r.SaveAsFilename, report.SaveReportAs, sizeof r.SaveAsFilename);
    QVUI_BufCopy(r.Username, report.SaveToUserName, sizeof r.Username);
    QVUI_BufCopy(r.Password, report.SaveToPassword, sizeof r.Password);
    QVUI_BufCopy(r.MemorizedReportFilename, report.FileName, sizeof r.MemorizedReportFilename);
    // Wipes the local copy of the password, so it has to follow the copy into the record.
    std::memset(report.SaveToPassword, 0, sizeof report.SaveToPassword);
    // Shows the destination as the record now holds it and passes s.type along, so that the later
    // check and Browse work with the matching type.
    InitReportDestination(d, kIds, Field(r.SaveAsFilename, sizeof r.SaveAsFilename), &s.type);
}

void NewReport(Dialog& d, ScheduleState& s) {
    MemorizedReport fresh;
    std::memset(&fresh, 0, sizeof fresh);
    ReportRequest request{s.record->Profile, &fresh, 1, 1};
    // Anything but 1 means no report was made, and the list and the record stay unchanged.
    if (RunCreateReport(&d, &request) != 1) return;
    FillMemorizedReportCombo(d, kScheduleMemorizedList, &s.reports, fresh.FileName);
    // Called directly to bring the new report's destination and login into the record, without
    // relying on a selection notification.
    OnReportChosen(d, s);
}

// Every field check comes before the first assignment to the record, so a refused field leaves the
// record as it was and the dialog open.
bool Save(Dialog& d, ScheduleState& s) {
    SCHEDULE_EVENT& r = *s.record;
    const std::string time = d.Text(kScheduleTime).substr(0, 11);
    const std::string date = d.Text(kScheduleDate).substr(0, 11);
    if (time.empty() || date.empty()) {
        d.MessageBox(CartridgeString(kStrBlankDateOrTime), kTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        // When both are blank the focus goes to the time.
        d.SetFocus(time.empty() ? kScheduleTime : kScheduleDate);
        return false;
    }
    // The date is checked on its own first, so that a failure of the combined parse below can be
    // put down to the time.
    if (!QVUI_VerifyItsADate(date.c_str())) {
        d.Beep();
        d.SetFocus(kScheduleDate);
        return false;
    }
    // An invalid time and a negative parse result both end up below zero and are refused alike,
    // with the focus on the time.
    const long start = QVUI_VerifyItsATime(time.c_str()) ? QVUI_Parse_DateTimeString(date.c_str(), time.c_str()) : -1;
    if (start < 0) {
        d.Beep();
        d.SetFocus(kScheduleTime);
        return false;
    }
    std::string url;
    if (!CheckReportDestination(d, kIds, s.type, nullptr, &url)) return false;
    unsigned count = 0;
    d.GetUnsigned(kScheduleRepeatCount, &count);
    const qv::ui::ItemList* units = d.itemList(kScheduleRepeatUnit);
    r.RepeatFrequency = static_cast<int32_t>(count);
    // The row number is stored as the repeat type, so the list must keep the order in which set-up
    // adds the units. Without a selection it falls back to 2, as set-up does.
    r.RepeatType = units && units->selected() >= 0 ? units->selected() : 2;
    r.StartTime = static_cast<int32_t>(start);
    QVUI_BufCopy(r.SaveAsFilename, url.c_str(), sizeof r.SaveAsFilename);
    std::string report;
    // The result is not tested: report starts empty, and whatever it holds after the call replaces
    // the file name in the record.
    SelectedMemorizedReport(s.reports, d.itemList(kScheduleMemorizedList), &report);
    QVUI_BufCopy(r.MemorizedReportFilename, report.c_str(), sizeof r.MemorizedReportFilename);
    const qv::ui::ItemList* profiles = d.itemList(kScheduleProfileList);
    // With no valid row selected the record keeps the profile file it already had.
    if (profiles && profiles->selected() >= 0 && static_cast<size_t>(profiles->selected()) < s.profiles.size())
        QVUI_BufCopy(r.AssociatedProfileFilename, s.profiles[static_cast<size_t>(profiles->selected())].Path,
                     sizeof r.AssociatedProfileFilename);
    // Comes last, once the record is complete. If writing fails the dialog stays open, though the
    // record already holds the new values.
    if (!ScheduleEvent_Write(&r, r.ScheduleFile)) {
        d.MessageBox("The schedule cannot be written to " + Field(r.ScheduleFile, sizeof r.ScheduleFile) + ".", kTitle,
                     qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return false;
    }
    return true;
}

void Browse(Dialog& d, ScheduleState& s) {
    SCHEDULE_EVENT& r = *s.record;
    if (s.type == kDestinationFtp) {
        // The login dialog works on copies, so cancelling it changes neither the record nor the
        // destination field.
        LoginRequest login{};
        login.Kind = 1;
        QVUI_BufCopy(login.UserName, r.Username, sizeof login.UserName);
        QVUI_BufCopy(login.Password, r.Password, sizeof login.Password);
        QVUI_BufCopy(login.Url, d.Text(kScheduleDestination).c_str(), sizeof login.Url);
        if (WebServerLogin(&d, &login) != qv::ui::IDOK) return;
        QVUI_BufCopy(r.Username, login.UserName, sizeof r.Username);
        QVUI_BufCopy(r.Password, login.Password, sizeof r.Password);
        std::string text;
        // The login dialog may hand back a different URL, so the field is refilled from it. Only
        // the user name and password go straight to the record; the destination gets there through
        // Save.
        SplitDestinationUrl(&text, login.Url);
        d.SetText(kScheduleDestination, text.substr(0, kDestinationLimit));
        return;
    }
    std::string path = d.Text(kScheduleDestination);
    if (BrowseReportFile(d, &path)) d.SetText(kScheduleDestination, path.substr(0, kDestinationLimit));
}

}  // namespace

void ScheduleReportDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Schedule Report");
    // Both handlers hold this state, which keeps it alive after this function has returned.
    auto state = std::make_shared<ScheduleState>();
    dialog.Add(kScheduleBitmap, ControlKind::Picture).bitmap = 16;
    dialog.Add(9041, ControlKind::Static, "Memorized Type").bold = true;
    dialog.Add(kScheduleMemorizedList, ControlKind::DropDownList);
    dialog.AddButton(kScheduleNewReport, "&New", {});
    dialog.Add(9042, ControlKind::Static, "Profile Description").bold = true;
    dialog.Add(kScheduleProfileList, ControlKind::DropDownList);
    dialog.Add(9043, ControlKind::Static, "Schedule Start Time && Date").bold = true;
    dialog.AddEdit(kScheduleTime, 10);
    dialog.AddEdit(kScheduleDate, 10);
    dialog.Add(9044, ControlKind::Static, "Repeat every");
    dialog.AddEdit(kScheduleRepeatCount, 5, true);
    dialog.Add(kScheduleRepeatUnit, ControlKind::DropDownList);
    dialog.Add(9045, ControlKind::Static, "Save Report To").bold = true;
    dialog.Add(kScheduleDestinationType, ControlKind::DropDownList);
    dialog.AddEdit(kScheduleDestination, kDestinationLimit);
    dialog.AddButton(kScheduleBrowse, "&Browse", {});
    dialog.Add(kScheduleExample, ControlKind::Static);
    dialog.Add(9050, ControlKind::Static, "E-Mail Address").bold = true;
    dialog.AddEdit(9065, kAddressLimit);
    dialog.Add(9060, ControlKind::Static);
    dialog.AddButton(qv::ui::IDOK, "&Save", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(kScheduleHelp, "&Help", {});
    dialog.onInit = [state](Dialog& d) {
        ScheduleState& s = *state;
        s.record = reinterpret_cast<SCHEDULE_EVENT*>(d.param());
        // Ending here leaves s.record null, which is why the command handler tests it before
        // acting on the record.
        if (!s.record) {
            d.End(0);
            return;
        }
        SCHEDULE_EVENT& r = *s.record;
        FillMemorizedReportCombo(d, kScheduleMemorizedList, &s.reports, r.MemorizedReportFilename);
        s.profiles = ListMonitorProfiles();
        if (s.profiles.empty()) {
            d.MessageBox("No alert cartridge profile files found.", kTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
            d.End(0);
            return;
        }
        qv::ui::ItemList* profiles = d.itemList(kScheduleProfileList);
        int chosen = 0;
        const std::string wanted = qv::fs::ToSlashes(Field(r.AssociatedProfileFilename, sizeof r.AssociatedProfileFilename));
        for (size_t i = 0; i < s.profiles.size(); ++i) {
            profiles->Add(s.profiles[i].Description, static_cast<intptr_t>(i));
            // Here 0 means both "nothing found yet" and the fallback row, so a record whose
            // profile is not in the list shows the first one, and Save then stores that one.
            if (chosen == 0 && !wanted.empty() && qv::text::EqualsNoCase(qv::fs::ToSlashes(s.profiles[i].Path), wanted))
                chosen = static_cast<int>(i);
        }
        profiles->Select(chosen);
        char date[32] = "", time[32] = "";
        QVUI_BuildDateTimeString(r.StartTime, date, time);
        d.SetText(kScheduleTime, time);
        d.SetText(kScheduleDate, date);
        d.SetUnsigned(kScheduleRepeatCount, static_cast<unsigned>(r.RepeatFrequency));
        qv::ui::ItemList* units = d.itemList(kScheduleRepeatUnit);
        // Relies on the string ids from kStrMinutes to kStrMonths being consecutive and in repeat
        // type order, since the row number is the stored value.
        for (unsigned id = kStrMinutes; id <= kStrMonths; ++id) units->Add(CartridgeString(id));
        // A stored type outside 0 to 4 shows row 2: 3 selects row 3, while 7 or -1 selects row 2.
        units->Select(r.RepeatType >= 0 && r.RepeatType <= 4 ? r.RepeatType : 2);
        InitReportDestination(d, kIds, Field(r.SaveAsFilename, sizeof r.SaveAsFilename), &s.type);
        // Set last, so that a selection notification raised during set-up cannot replace the
        // schedule's own destination and login with those of the memorized report.
        s.loaded = true;
    };
    dialog.onCommand = [state](Dialog& d, int id, int code) {
        ScheduleState& s = *state;
        switch (id) {
            case kScheduleMemorizedList:
                if (s.loaded && code == qv::ui::CBN_SELCHANGE) OnReportChosen(d, s);
                break;
            case kScheduleDestinationType:
                if (s.loaded && code == qv::ui::CBN_SELCHANGE) OnDestinationTypeChanged(d, kIds, &s.type);
                break;
            case kScheduleNewReport:
                if (s.record) NewReport(d, s);
                break;
            case kScheduleBrowse:
                if (s.record) Browse(d, s);
                break;
            case qv::ui::IDOK:
                // Ends only when Save succeeds; a refused field or a failed write leaves the
                // dialog open for correction.
                if (s.record && Save(d, s)) d.End(1);
                break;
            case qv::ui::IDCANCEL: d.End(0); break;
            case kScheduleHelp: d.Help(GetHelpFilePath(), kHelpTopic); break;
            default: break;
        }
    };
}

// The record must stay valid until the dialog closes, since the handlers work on it directly
// through the parameter. EditScheduledEvent takes any result other than 1 as a cancel.
int RunScheduleReport(qv::ui::Window* owner, SCHEDULE_EVENT* record) {
    Dialog dialog(kScheduleReportDialog, "Schedule Report");
    ScheduleReportDlgProc(dialog);
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(record));
}

}  // namespace qvm
