/*
 * Composes a report request in a modal dialog whose state is one CreateReport shared by the init,
 * notify and command handlers. Choosing a memorized report reads its file into the request's
 * report and reloads the pages from it; starting and memorizing go the other way, through Gather,
 * which lets the shown pages check and store their fields. The init handler has to run first,
 * since it sets the report pointer and builds the pages that the other functions index. The last
 * shown tab outlives the dialog, so that the next one opens on it.
 */
#include "cartridge/dialogs/CreateReportDialog.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/dialogs/MemorizedReportDescDialog.h"
#include "cartridge/dialogs/ReportDestination.h"
#include "cartridge/dialogs/ReportLists.h"
#include "cartridge/dialogs/ReportPages.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kTitle = "Alert Cartridge";
constexpr int kHelpTopic = 8053;

// The page shown last, for the life of the process.
int g_lastTab = 0;

// The request and the report belong to the caller. current stays -1 until a page is first shown,
// which keeps ReloadPages from selecting a tab, and so overwriting g_lastTab, during the first
// fill.
struct CreateReport {
    ReportRequest* request = nullptr;
    MemorizedReport* report = nullptr;
    std::vector<ReportFileEntry> list;
    std::vector<ReportPage> pages;  // type, style, save-as
    int shownPages = 3;
    int current = -1;
};

// The report's text fields are fixed-size arrays; strnlen keeps the read inside the array even if
// no terminator is found.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Gives the text of the selected row, cut to 255 bytes, or an empty string when the list is
// missing or has no selection.
std::string SelectedText(const Dialog& d, int id) {
    const qv::ui::ItemList* list = const_cast<Dialog&>(d).itemList(id);
    if (!list || list->selected() < 0) return {};
    return list->items()[static_cast<size_t>(list->selected())].text.substr(0, 255);
}

void SetPageVisible(Dialog& d, const ReportPage& page, bool visible) {
    for (int id : page.controls) d.Show(id, visible);
}

// Shows page index: hides the current one, selects and focuses its tab and
// rebuilds the Tab order (the tab control, the page's fields, "&Memorize..."
// and "&Delete...").
void SelectReportTab(Dialog& d, CreateReport& s, int index) {
    // An index without a tab falls back to the first page, for example 2 when only two pages are
    // shown.
    if (index < 0 || index >= s.shownPages) index = 0;
    // This goes over the built pages, not just the shown ones, so that the save-as controls are
    // hidden even when that page has no tab.
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (static_cast<int>(i) != index) SetPageVisible(d, s.pages[i], false);
    ReportPage& page = s.pages[static_cast<size_t>(index)];
    SetPageVisible(d, page, true);
    if (index == 2) {
        // The address controls are shown only for an e-mail destination.
        const qv::ui::ItemList* types = d.itemList(kDestinationType);
        // Row 2 is the e-mail destination. This has to follow SetPageVisible, which has just shown
        // the page's controls whatever the type is.
        const bool mail = types && types->selected() == 2;
        for (int id : {static_cast<int>(kMailAddress), 9050, 9060}) d.Show(id, mail);
        d.Show(kDestinationBrowse, !mail);
    }
    s.current = index;
    g_lastTab = index;
    if (qv::ui::ItemList* tabs = d.itemList(kReportTabs)) tabs->Select(index);
    // Assigning the list anew drops the fields of the page shown before.
    d.tabOrder = {kReportTabs};
    d.tabOrder.insert(d.tabOrder.end(), page.fields.begin(), page.fields.end());
    d.tabOrder.push_back(kMemorizeButton);
    d.tabOrder.push_back(kDeleteButton);
    d.SetFocus(kReportTabs);
}

// Refills the shown pages, not just the current one, because Gather later reads them all. The
// current page is then selected again, as a newly loaded destination type may need other address
// controls visible; this also moves the focus to the tab control.
void ReloadPages(Dialog& d, CreateReport& s) {
    for (int i = 0; i < s.shownPages; ++i) s.pages[static_cast<size_t>(i)].reload(d);
    if (s.current >= 0) SelectReportTab(d, s, s.current);
}

// The memorized report chosen in the list: read from its file, or the
// defaults when none is chosen or found.
void OnMemorizedReportSelected(Dialog& d, CreateReport& s) {
    const qv::ui::ItemList* items = d.itemList(kMemorizedList);
    std::string path;
    SelectedMemorizedReport(s.list, items, &path);
    MemorizedReport::Read(s.report, path.c_str());
    // The entries are tested, not the rows: without memorized reports the list still holds a
    // placeholder row.
    d.Enable(kDeleteButton, !s.list.empty());
    ReloadPages(d, s);
}

// Refills the list and loads the report chosen in it, which replaces whatever the pages held.
// Memorize therefore fills the list without this function.
void FillList(Dialog& d, CreateReport& s, const char* path) {
    FillMemorizedReportCombo(d, kMemorizedList, &s.list, path);
    OnMemorizedReportSelected(d, s);
}

// Takes every page's fields into the report and names its file; with
// memorize the report is written there. False when a page refused.
bool Gather(Dialog& d, CreateReport& s, bool memorize) {
    // Style is checked first, then type, then save-as, so with several refused fields the dialog
    // turns to the first of them in this order.
    const int order[] = {1, 0, 2};
    for (int index : order) {
        if (index >= s.shownPages) continue;
        // Lets a page bring its own tab forward when it refuses a field, so that the field is
        // visible when it gets the focus.
        auto show = [&d, &s, index] { SelectReportTab(d, s, index); };
        if (!s.pages[static_cast<size_t>(index)].ok(d, show)) return false;
    }
    MemorizedReport& report = *s.report;
    // Style and language are stored as the row's text, not its index; without a selection the
    // field becomes empty.
    QVUI_BufCopy(report.ReportStyle, SelectedText(d, kStyleList).c_str(), sizeof report.ReportStyle);
    QVUI_BufCopy(report.ReportLanguage, SelectedText(d, kLanguageList).c_str(), sizeof report.ReportLanguage);
    // Memorizing skips this step, so the file keeps "(Default)" and the language is settled when
    // the report is started.
    if (!memorize) {
        const std::string language = ResolveReportLanguage(Field(report.ReportLanguage, sizeof report.ReportLanguage));
        QVUI_BufCopy(report.ReportLanguage, language.c_str(), sizeof report.ReportLanguage);
        if (qv::ui::ItemList* languages = d.itemList(kLanguageList)) {
            const int at = languages->Find(language);
            if (at >= 0) languages->Select(at);
        }
    }
    std::string path;
    // The file follows from the description: with "Weekly" in ALERT0.AMR, a report described as
    // "WEEKLY" takes that file too, while an unknown description gets a new name.
    if (!FindMemorizedReport(s.list, Field(report.Description, sizeof report.Description), &path))
        path = NewMemorizedReportPath();
    QVUI_BufCopy(report.FileName, path.c_str(), sizeof report.FileName);
    // Write gets the name just copied into the record, so the record and the file on disk agree.
    if (memorize && !MemorizedReport::Write(&report, report.FileName)) {
        d.MessageBox("The memorized report cannot be written to " + path + ".", kTitle,
                     qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return false;
    }
    return true;
}

void Start(Dialog& d, CreateReport& s) {
    if (!Gather(d, s, false)) return;
    qv::ini::Write(GetCartridgeIniPath(), "Main", "LastReport", Field(s.report->Description, sizeof s.report->Description).c_str());
    d.End(1);
}

void Memorize(Dialog& d, CreateReport& s) {
    std::string description;
    const qv::ui::ItemList* items = d.itemList(kMemorizedList);
    // Only a row with non-negative data lends its text as the suggestion; for the placeholder row
    // the question starts empty.
    if (items && items->selected() >= 0 && items->Data(items->selected()) >= 0)
        description = items->items()[static_cast<size_t>(items->selected())].text;
    if (AskMemorizedReportDescription(&d, &description) != 1) return;
    // The description has to be set before Gather, which picks the file by it.
    QVUI_BufCopy(s.report->Description, description.c_str(), sizeof s.report->Description);
    if (!Gather(d, s, true)) return;
    // The list is refilled from the files; the request stays as gathered.
    const MemorizedReport kept = *s.report;
    // The file name tells the list which row to choose.
    FillMemorizedReportCombo(d, kMemorizedList, &s.list, kept.FileName);
    d.Enable(kDeleteButton, !s.list.empty());
    *s.report = kept;
    // Start gathers a second time, now resolving the language. The refilled list already knows the
    // description, so the file name stays that of the file just written.
    if (s.request->OkMode) Start(d, s);
}

void Delete(Dialog& d, CreateReport& s) {
    if (d.MessageBox("Are you sure you want to remove this memorized report?", kTitle,
                     qv::ui::MB_YESNO | qv::ui::MB_ICONWARNING) != qv::ui::IDYES)
        return;
    const qv::ui::ItemList* items = d.itemList(kMemorizedList);
    std::string path;
    if (!SelectedMemorizedReport(s.list, items, &path)) return;
    MemorizedReport found;
    // The report is read into a local record, leaving the request alone; a file that cannot be
    // read is not removed.
    if (!MemorizedReport::Read(&found, path.c_str())) return;
    if (::unlink(qv::fs::ResolvePath(path).c_str()) != 0)
        d.MessageBox("The memorized report " + path + " cannot be removed.", kTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
    // The list is refilled after a failed removal too, so the rows match the files that are left.
    FillList(d, s, nullptr);
}

}  // namespace

int LastReportTab() { return g_lastTab; }

// The fixed controls are added here; pages and buttons wait for onInit, because they depend on the
// request passed as the dialog's parameter. The handlers share ownership of the state, which keeps
// it alive as long as they are.
void CreateReportDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Create Report");
    auto state = std::make_shared<CreateReport>();
    dialog.Add(kReportBitmap, ControlKind::Picture).bitmap = 19;
    dialog.Add(kMemorizedGroup, ControlKind::Group, "Memorized Report Name").bold = true;
    dialog.Add(kMemorizedList, ControlKind::DropDownList);
    dialog.Add(kReportTabs, ControlKind::Tab);
    dialog.onInit = [state](Dialog& d) {
        CreateReport& s = *state;
        s.request = reinterpret_cast<ReportRequest*>(d.param());
        if (!s.request || !s.request->Report) {
            d.End(0);
            return;
        }
        s.report = s.request->Report;
        std::memset(s.report, 0, sizeof *s.report);
        // The order of these three calls sets the page indices 0, 1 and 2 that SelectReportTab and
        // Gather rely on.
        s.pages.push_back(ReportTypePageDlgProc(d, s.report));
        s.pages.push_back(ReportStylePageDlgProc(d, s.report));
        s.pages.push_back(ReportSaveAsPageDlgProc(d, s.report));
        s.shownPages = s.request->NoDestinationPage ? 2 : 3;
        d.AddButton(kMemorizeButton, "&Memorize...", {});
        d.AddButton(kDeleteButton, "&Delete...", {});
        d.AddButton(kStartButton, s.request->OkMode ? "OK" : "&Start...", {}, true);
        d.AddButton(qv::ui::IDCANCEL, "Cancel", {});
        d.AddButton(kReportHelp, "&Help", {});
        if (qv::ui::ItemList* tabs = d.itemList(kReportTabs)) {
            tabs->Add(CartridgeString(kStrTabRangeContent));
            tabs->Add(CartridgeString(kStrTabStyle));
            if (s.shownPages == 3) tabs->Add(CartridgeString(kStrTabSaveAs));
        }
        // The list is filled while current is still -1, so the remembered tab survives until the
        // next line uses it.
        FillList(d, s, nullptr);
        SelectReportTab(d, s, g_lastTab < s.shownPages ? g_lastTab : 0);
    };
    dialog.onNotify = [state](Dialog& d, int id, int code, intptr_t data) -> intptr_t {
        if (id == kReportTabs && code == qv::ui::TCN_SELCHANGE && state->request)
            SelectReportTab(d, *state, static_cast<int>(data));
        return 0;
    };
    dialog.onCommand = [state](Dialog& d, int id, int code) {
        CreateReport& s = *state;
        if (!s.request) {
            if (id == qv::ui::IDCANCEL) d.End(0);
            return;
        }
        // The shown pages see a command before the dialog does, and one that returns true ends its
        // handling.
        for (int i = 0; i < s.shownPages; ++i) {
            ReportPage& page = s.pages[static_cast<size_t>(i)];
            if (page.command && page.command(d, id, code)) return;
        }
        switch (id) {
            case kMemorizedList:
                if (code == qv::ui::CBN_SELCHANGE) OnMemorizedReportSelected(d, s);
                break;
            case kMemorizeButton: Memorize(d, s); break;
            case kDeleteButton: Delete(d, s); break;
            case kStartButton:
            case qv::ui::IDOK: Start(d, s); break;
            case qv::ui::IDCANCEL: d.End(0); break;
            case kReportHelp: d.Help(GetHelpFilePath(), kHelpTopic); break;
            default: break;
        }
    };
}

// The request and its report must stay valid until this returns. The report is cleared and filled
// while the dialog is open and is not restored on Cancel, so its content counts as a request only
// when the result is 1.
int RunCreateReport(qv::ui::Window* owner, ReportRequest* request) {
    Dialog dialog(kCreateReportDialog, "Create Report");
    CreateReportDlgProc(dialog);
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(request));
}

}  // namespace qvm
