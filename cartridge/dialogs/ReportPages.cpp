/*
 * Builds the type, style and save-as pages of a report dialog as groups of hidden controls on one
 * shared dialog. Each page carries callbacks: reload copies the report into the controls, ok
 * checks them and copies back, and command, where present, reacts to clicks and selections. The
 * callbacks keep the report pointer, so the report must outlive the pages. A false answer from ok
 * means the page refused its input.
 */
#include "cartridge/dialogs/ReportPages.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/WebServerLogin.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

// The position is the stored TimeRange value, from 0 for "All of log" to 5 for the last 50
// entries, so reordering would change the meaning of saved reports.
const char* const kRanges[] = {"All of log",  "Today",      "Yesterday",
                               "This month",  "Last month", "Last 50 log entries"};

// Reads a fixed-size field without relying on a terminator: strnlen stops at the given size.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Adds a control of a page, hidden until the page is shown.
qv::ui::Control& Hidden(Dialog&, ReportPage& page, qv::ui::Control& c) {
    c.visible = false;
    page.controls.push_back(c.id);
    return c;
}

// The first row whose text begins with prefix (ignoring case), or -1.
int FindPrefix(const qv::ui::ItemList& list, const std::string& prefix) {
    // Matching by prefix lets a stored name that is only the beginning of a row's text still find
    // that row.
    for (size_t i = 0; i < list.size(); ++i)
        if (qv::text::StartsWithNoCase(list.items()[i].text, prefix)) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::vector<std::string> ReportLanguages() {
    std::vector<std::string> names;
    const std::string folder = qv::fs::ResolvePath(GetTemplateFolder());
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (::fnmatch("*.rpl", entry->d_name, FNM_CASEFOLD) != 0) continue;
            std::string name = entry->d_name;
            // Cuts at the last '.', so "French.rpl" is listed as "French".
            names.push_back(name.substr(0, name.rfind('.')));
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return qv::text::CompareNoCase(a, b) < 0;
    });
    // Added after sorting so that it stays in row 0, the row the style page falls back to when the
    // stored language is not found.
    names.insert(names.begin(), "(Default)");
    return names;
}

std::vector<std::string> ReportStyles() {
    std::vector<std::string> styles;
    const std::string file = qv::fs::ResolvePath(GetInstallFolder() + "Style.ini");
    // Numbering starts at 1 and the first absent key ends the list: with "Style 1", "Style 2" and
    // "Style 4" two styles are returned.
    for (int n = 1;; ++n) {
        std::optional<std::string> style = qv::ini::Read(file, "Quorvane Styles", "Style " + std::to_string(n));
        if (!style) break;
        styles.push_back(*style);
    }
    return styles;
}

// The radio buttons stand for ReportType 1 (short), 2 (complete) and 3 (summary). The time range
// applies to the first two, so its list is disabled for a summary.
ReportPage ReportTypePageDlgProc(Dialog& dialog, MemorizedReport* report) {
    ReportPage page;
    page.resource = 12000;
    Hidden(dialog, page, dialog.Add(12001, ControlKind::Group, "Report Type")).bold = true;
    Hidden(dialog, page, dialog.AddRadio(kShortReport, "Short report for this device", true));
    Hidden(dialog, page, dialog.AddRadio(kCompleteReport, "Complete report for this device (includes event log)"));
    Hidden(dialog, page, dialog.AddRadio(kSummaryReport, "Summary of current state on ALL monitored devices"));
    Hidden(dialog, page, dialog.Add(12002, ControlKind::Group, "Time Range")).bold = true;
    Hidden(dialog, page, dialog.Add(kTimeRangeList, ControlKind::DropDownList));
    if (qv::ui::ItemList* ranges = dialog.itemList(kTimeRangeList))
        for (int i = 0; i < 6; ++i) ranges->Add(kRanges[i], i);
    page.fields = {kTimeRangeList, kShortReport, kCompleteReport, kSummaryReport};
    page.reload = [report](Dialog& d) {
        const int type = report->ReportType;
        // Types other than 2 and 3 show as short; a stored 0 therefore becomes 1 once the page is
        // accepted.
        d.SetCheck(kShortReport, type != 2 && type != 3);
        d.SetCheck(kCompleteReport, type == 2);
        d.SetCheck(kSummaryReport, type == 3);
        d.Enable(kTimeRangeList, type != 3);
        // A stored range outside 0 to 5 falls back to "All of log" instead of selecting a row that
        // does not exist.
        const int range = report->TimeRange >= 0 && report->TimeRange <= 5 ? report->TimeRange : 0;
        if (qv::ui::ItemList* ranges = d.itemList(kTimeRangeList)) ranges->Select(range);
    };
    page.ok = [report](Dialog& d, const std::function<void()>&) {
        report->ReportType = d.Check(kShortReport) == 1 ? 1 : d.Check(kCompleteReport) == 1 ? 2 : 3;
        const qv::ui::ItemList* ranges = d.itemList(kTimeRangeList);
        // The range is kept for a summary too, because the disabled list still holds its
        // selection.
        report->TimeRange = ranges && ranges->selected() >= 0 ? ranges->selected() : 0;
        return true;
    };
    page.command = [](Dialog& d, int id, int) {
        if (id != kShortReport && id != kCompleteReport && id != kSummaryReport) return false;
        // Follows the click at once, as reload runs on the stored report and knows nothing of a
        // choice not yet accepted.
        d.Enable(kTimeRangeList, id != kSummaryReport);
        return true;
    };
    return page;
}

ReportPage ReportStylePageDlgProc(Dialog& dialog, MemorizedReport* report) {
    ReportPage page;
    page.resource = 10000;
    Hidden(dialog, page, dialog.Add(10003, ControlKind::Static, "Report Title:")).bold = true;
    Hidden(dialog, page, dialog.AddEdit(kReportTitle, 256));
    Hidden(dialog, page, dialog.Add(10004, ControlKind::Static, "Report Language:")).bold = true;
    Hidden(dialog, page, dialog.Add(kLanguageList, ControlKind::DropDownList));
    Hidden(dialog, page, dialog.Add(10005, ControlKind::Static, "Report Style:")).bold = true;
    Hidden(dialog, page, dialog.Add(kStyleList, ControlKind::DropDownList));
    page.fields = {kReportTitle, kLanguageList, kStyleList};
    // Shared through a pointer because the callback may be copied along with the page; the copies
    // must agree that the lists are filled, or the names would be added twice.
    auto filled = std::make_shared<bool>(false);
    page.reload = [report, filled](Dialog& d) {
        qv::ui::ItemList* languages = d.itemList(kLanguageList);
        qv::ui::ItemList* styles = d.itemList(kStyleList);
        if (!languages || !styles) return;
        // The folder and Style.ini are read on the first reload only; later ones just move the
        // selections.
        if (!*filled) {
            for (const std::string& name : ReportLanguages()) languages->Add(name);
            for (const std::string& name : ReportStyles()) styles->Add(name);
            *filled = true;
        }
        const int language = FindPrefix(*languages, Field(report->ReportLanguage, sizeof report->ReportLanguage));
        languages->Select(language >= 0 ? language : 0);
        const int style = FindPrefix(*styles, Field(report->ReportStyle, sizeof report->ReportStyle));
        // Without a match the first style is taken, and with no styles at all -1 leaves the list
        // unselected.
        styles->Select(style >= 0 ? style : styles->size() ? 0 : -1);
        std::string title = Field(report->ReportTitle, sizeof report->ReportTitle);
        // The title falls back to the report's description and then to a fixed text, so the field
        // starts out filled and passes the check in ok.
        if (title.empty()) title = Field(report->Description, sizeof report->Description);
        if (title.empty()) title = "Alert Monitor Report";
        d.SetText(kReportTitle, title.substr(0, 256));
    };
    page.ok = [report](Dialog& d, const std::function<void()>& show) {
        const std::string title = d.Text(kReportTitle);
        if (title.empty()) {
            // The page is shown before the focus is set, since the field may be on a page that is
            // currently hidden.
            if (show) show();
            d.SetFocus(kReportTitle);
            d.Beep();
            return false;
        }
        QVUI_BufCopy(report->ReportTitle, title.c_str(), sizeof report->ReportTitle);
        return true;
    };
    return page;
}

ReportPage ReportSaveAsPageDlgProc(Dialog& dialog, MemorizedReport* report) {
    ReportPage page;
    page.resource = 11000;
    Hidden(dialog, page, dialog.Add(11001, ControlKind::Static, "Save &Report As:")).bold = true;
    Hidden(dialog, page, dialog.Add(kDestinationType, ControlKind::DropDownList));
    Hidden(dialog, page, dialog.AddEdit(kDestinationField, kDestinationLimit));
    Hidden(dialog, page, dialog.Add(kDestinationBrowse, ControlKind::PushButton, "&Browse..."));
    Hidden(dialog, page, dialog.Add(kDestinationExample, ControlKind::Static));
    Hidden(dialog, page, dialog.Add(9050, ControlKind::Static, "E-Mail Address:")).bold = true;
    Hidden(dialog, page, dialog.AddEdit(kMailAddress, kAddressLimit));
    Hidden(dialog, page, dialog.Add(9060, ControlKind::Static));
    page.fields = {kDestinationType, kDestinationField, kDestinationBrowse, kMailAddress};
    // The current type is shared by the three callbacks: reload sets it from the stored URL,
    // command changes it with the list, and ok builds the URL from it.
    auto type = std::make_shared<int>(kDestinationFile);
    page.reload = [report, type](Dialog& d) {
        // 261 is the 260 characters the field accepts plus a terminator.
        InitReportDestination(d, kSaveAsControls, Field(report->SaveReportAs, 261), type.get());
    };
    page.ok = [report, type](Dialog& d, const std::function<void()>& show) {
        std::string url;
        // On refusal the message and focus have already been handled, and the report keeps its
        // earlier destination.
        if (!CheckReportDestination(d, kSaveAsControls, *type, show, &url)) return false;
        QVUI_BufCopy(report->SaveReportAs, url.c_str(), 261);
        report->URLType = *type;
        return true;
    };
    page.command = [report, type](Dialog& d, int id, int code) {
        if (id == kDestinationType) {
            // Only a changed selection resets the fields. Other notifications of the list count as
            // handled but do nothing, so opening the list does not clear what was typed.
            if (code == qv::ui::CBN_SELCHANGE) OnDestinationTypeChanged(d, kSaveAsControls, type.get());
            return true;
        }
        if (id != kDestinationBrowse) return false;
        // The same button serves as login for FTP and as file chooser otherwise, so the current
        // type decides what a click does.
        if (*type == kDestinationFtp) {
            LoginRequest login{};
            login.Kind = 1;
            QVUI_BufCopy(login.UserName, report->SaveToUserName, sizeof login.UserName);
            QVUI_BufCopy(login.Password, report->SaveToPassword, sizeof login.Password);
            QVUI_BufCopy(login.Url, d.Text(kDestinationField).c_str(), sizeof login.Url);
            // The stored user name and password are offered as a starting point and replaced only
            // on OK; cancelling leaves both the report and the field as they were.
            if (WebServerLogin(&d, &login) == qv::ui::IDOK) {
                QVUI_BufCopy(report->SaveToUserName, login.UserName, sizeof report->SaveToUserName);
                QVUI_BufCopy(report->SaveToPassword, login.Password, sizeof report->SaveToPassword);
                std::string url;
                SplitDestinationUrl(&url, login.Url);
                d.SetText(kDestinationField, url.substr(0, kDestinationLimit));
            }
        } else {
            std::string path = d.Text(kDestinationField);
            QVUI_BufCopy(report->SaveReportAs, path.c_str(), 261);
            // Cancelling the chooser leaves the field's text alone; a chosen path is cut to the
            // length the field accepts.
            if (BrowseReportFile(d, &path)) d.SetText(kDestinationField, path.substr(0, kDestinationLimit));
        }
        return true;
    };
    return page;
}

}  // namespace qvm
