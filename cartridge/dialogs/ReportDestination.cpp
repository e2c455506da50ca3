/*
 * Shows a stored report destination URL as a type list with text fields, and turns the fields back
 * into a URL. On the way in, InitReportDestination splits the URL and places its parts; on the way
 * out, CheckReportDestination has PrepareDestination read and complete the entry and
 * BuildDestinationUrl add the prefix. The caller keeps the chosen type between the two and passes
 * it back. Functions that return a control id use 0 for success and otherwise name the field to
 * focus.
 */
#include "cartridge/dialogs/ReportDestination.h"

#include <algorithm>

#include "cartridge/dialogs/EmailDeliverySettingsDialog.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/text/Ascii.h"
#include "platform/ui/Ui.h"

namespace qvm {

using qv::text::EqualsNoCase;
using qv::text::StartsWithNoCase;
using qv::ui::Dialog;

namespace {

constexpr const char* kTitle = "Alert Cartridge";

using qv::text::StartsWith;

int Warn(Dialog& page, unsigned text, unsigned flags = qv::ui::MB_OK | qv::ui::MB_ICONWARNING) {
    return page.MessageBox(CartridgeString(text), kTitle, flags);
}

// A colon counts too, so "c:r.htm" is taken as a path of its own and not put under the reports
// folder.
bool HasFolderPart(const std::string& text) { return text.find_first_of("/\\:") != std::string::npos; }

// The path after the file prefix; a path that begins with '/' keeps it.
std::string FileUrl(const std::string& path) { return (path.empty() || path[0] != '/' ? "file:///" : "file://") + path; }

}  // namespace

// The order is fixed: file 0, ftp 1, mail 2. OnDestinationTypeChanged and InitReportDestination
// work with these positions, not with the item data, so a change here must be made there too.
void FillDestinationTypes(Dialog& page, int typeList) {
    qv::ui::ItemList* list = page.itemList(typeList);
    if (!list) return;
    list->Clear();
    list->Add("file:///", kDestinationFile);
    list->Add("ftp://", kDestinationFtp);
    list->Add("mailto:", kDestinationMail);
}

// Strips the prefix and returns the type it stands for; text without a known prefix stays whole
// and counts as a file.
int SplitDestinationUrl(std::string* out, const std::string& destination) {
    std::string text = destination;
    int type = kDestinationFile;
    if ((text.size() > 1 && (text[1] == ':' || text[1] == '\\')) || StartsWith(text, "..")) {
        // a plain path
    } else if (StartsWithNoCase(text, "file:///")) {
        text.erase(0, 8);
        if (text.size() > 1 && text[1] == '|') {
            text[1] = ':';
            std::replace(text.begin(), text.end(), '/', '\\');
        } else if (!(text.size() > 1 && text[1] == ':')) {
            // "file:///srv/r.htm" names /srv/r.htm on this system.
            text.insert(0, "/");
        }
    } else if (StartsWithNoCase(text, "ftp://")) {
        text.erase(0, 6);
        type = kDestinationFtp;
    } else if (StartsWithNoCase(text, "http://")) {
        text.erase(0, 7);
        type = kDestinationHttp;
    } else if (StartsWithNoCase(text, "mailto:")) {
        text.erase(0, 7);
        type = kDestinationMail;
    } else if (StartsWithNoCase(text, "odbc:")) {
        text.erase(0, 5);
        type = kDestinationOdbc;
    }
    if (out) *out = text;
    return type;
}

// For mail, the text is cut at the first slash: "a@b/SUMMARY.HTM" gives address "a@b" and file
// "SUMMARY.HTM". Without a slash it is all address and the file field is left empty.
void SetDestinationFields(Dialog& page, const DestinationControls& ids, const std::string& text, int type) {
    if (type != kDestinationMail) {
        page.SetText(ids.destination, text);
        page.SetText(ids.address, "");
        return;
    }
    const size_t cut = text.find_first_of("/\\");
    page.SetText(ids.address, text.substr(0, cut));
    page.SetText(ids.destination, cut == std::string::npos ? std::string() : text.substr(cut + 1));
}

// Wipes both fields before it sets the defaults of the new type, so a caller with text to show
// must fill the fields afterwards.
void OnDestinationTypeChanged(Dialog& page, const DestinationControls& ids, int* type) {
    page.SetText(ids.destination, "");
    page.SetText(ids.address, "");
    const qv::ui::ItemList* list = page.itemList(ids.typeList);
    const int index = list ? list->selected() : 0;
    // No list or no selection falls through to the file type.
    const int chosen = index == 2 ? kDestinationMail : index == 1 ? kDestinationFtp : kDestinationFile;
    if (type) *type = chosen;
    const bool mail = chosen == kDestinationMail;
    for (int id : {ids.address, ids.addressLabel, ids.addressExample}) page.Show(id, mail);
    page.Show(ids.browse, !mail);
    switch (chosen) {
        case kDestinationFtp:
            // One button serves two purposes: it is the login for ftp and the file chooser for
            // files. Mail hides it, so its caption is left alone there.
            if (qv::ui::Control* button = page.control(ids.browse)) button->text = CartridgeString(kStrLogin);
            page.SetText(ids.example, std::string(kExampleFtpHost) + "/reports/report.htm");
            break;
        case kDestinationMail:
            page.SetText(ids.example, "report.htm");
            page.SetText(ids.destination, GetAlertReportsFolder() + "SUMMARY.HTM");
            break;
        default:
            if (qv::ui::Control* button = page.control(ids.browse)) button->text = CartridgeString(kStrBrowse);
            page.SetText(ids.example, "c:\\websrvr\\report.htm");
            page.SetText(ids.destination, GetAlertReportsFolder() + "SUMMARY.HTM");
            break;
    }
}

// An empty destination starts as a file named AutoSummary.HTM in the alert reports folder.
void InitReportDestination(Dialog& page, const DestinationControls& ids, const std::string& destination, int* type) {
    FillDestinationTypes(page, ids.typeList);
    if (qv::ui::Control* field = page.control(ids.destination)) field->limit = kDestinationLimit;
    if (qv::ui::Control* field = page.control(ids.address)) field->limit = kAddressLimit;
    std::string text;
    int kind = kDestinationFile;
    if (destination.empty())
        text = GetAlertReportsFolder() + "AutoSummary.HTM";
    else
        kind = SplitDestinationUrl(&text, destination);
    if (qv::ui::ItemList* list = page.itemList(ids.typeList))
        list->Select(kind == kDestinationMail ? 2 : kind == kDestinationFtp ? 1 : 0);
    int shown = kind;
    OnDestinationTypeChanged(page, ids, &shown);
    if (type) *type = kind;
    // Has to come last, since the type change above has just cleared and preset the fields.
    SetDestinationFields(page, ids, text, kind);
}

int PrepareDestination(Dialog& page, const DestinationControls& ids, int type, std::string* text) {
    std::string entered = page.Text(ids.destination).substr(0, kDestinationLimit);
    // Mail may leave the file name out. For the other types this check also guarantees the first
    // character that the file branch looks at.
    if (entered.empty() && type != kDestinationMail) {
        Warn(page, kStrNeedSaveTo);
        return ids.destination;
    }
    if (type == kDestinationFile) {
        // ".\r.htm", "\r.htm" and "r.htm" all end up as r.htm in the reports folder, while
        // "/srv/r.htm", "c:\r.htm" and a "\\server" path are kept as typed.
        if (StartsWith(entered, ".\\") || StartsWith(entered, "./"))
            entered.erase(0, 2);
        else if (entered[0] == '\\' && !StartsWith(entered, "\\\\"))
            entered.erase(0, 1);
        else if (entered[0] != '.' && HasFolderPart(entered)) {
            *text = entered;
            return 0;
        }
        entered = GetAlertReportsFolder() + entered;
        // The completed path is written back, so the user sees where the report will go.
        page.SetText(ids.destination, entered);
        *text = entered;
        return 0;
    }
    if (type != kDestinationMail) {
        *text = entered;
        return 0;
    }
    std::string address = page.Text(ids.address).substr(0, 128);
    // A typed prefix is dropped here because BuildDestinationUrl adds it.
    if (StartsWithNoCase(address, "mailto:")) address.erase(0, 7);
    if (address.empty()) {
        Warn(page, kStrNeedEmailAddress);
        return ids.address;
    }
    std::string file = entered;
    if (StartsWith(file, ".\\") || StartsWith(file, "./"))
        file.erase(0, 2);
    else if (StartsWith(file, "."))
        file.erase(0, 1);
    // The folder is the alert reports folder's; only the file name travels.
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    *text = address;
    // The slash is added only between an address and a file, and not twice: "a@b" with "r.htm"
    // gives "a@b/r.htm", "a@b" alone stays as it is.
    if (!file.empty() && address.back() != '/') *text += "/";
    *text += file;
    const std::string suiteIni = SuiteIniPath();
    // The settings dialog opens only when the mail settings are incomplete; any result but 1
    // refuses the destination.
    if (!EmailSettingsComplete(suiteIni) && EmailDeliverySettings(&page, suiteIni) != 1) {
        Warn(page, kStrBadEmailConfiguration);
        return ids.address;
    }
    return 0;
}

bool BuildDestinationUrl(int type, const std::string& text, std::string* url) {
    // Text that already has a prefix is kept whole, whatever type was passed.
    for (const char* prefix : {"file:///", "ftp://", "http://", "odbc:", "mailto:"})
        if (StartsWith(text, prefix)) {
            *url = text;
            return true;
        }
    // True when the text has no backslash and no leading slash, the form that ftp, http and mail
    // need.
    const bool slashes = text.find('\\') == std::string::npos && !StartsWith(text, "/");
    switch (type) {
        case kDestinationFile: *url = FileUrl(text); return true;
        case kDestinationFtp:
        case kDestinationHttp:
            // A host alone is refused; "host/r.htm" has the slash that is asked for.
            if (!slashes || text.find('/') == std::string::npos) return false;
            *url = (type == kDestinationFtp ? "ftp://" : "http://") + text;
            return true;
        case kDestinationMail:
            if (!slashes || text.find('@') == std::string::npos) return false;
            *url = "mailto:" + text;
            return true;
        case kDestinationOdbc: *url = "odbc:" + text; return true;
        default: return false;
    }
}

// Returns 1 and writes the URL, or returns 0 after a message with the focus on the field at fault;
// url is not touched then.
int CheckReportDestination(Dialog& page, const DestinationControls& ids, int type, const std::function<void()>& showPage,
                           std::string* url) {
    std::string text;
    int focus = PrepareDestination(page, ids, type, &text);
    if (focus == 0) {
        std::string built;
        if (BuildDestinationUrl(type, text, &built)) {
            if (url) *url = built;
            return 1;
        }
        page.MessageBox(CartridgeString(kStrBadSaveAsUrl), kTitle, qv::ui::MB_OK);
        focus = type == kDestinationMail ? ids.address : ids.destination;
    }
    // The page is brought up before the focus is set, as the check may run while another page is
    // showing.
    if (showPage) showPage();
    page.SetFocus(focus);
    return 0;
}

// Only the file name of the path is offered, so "/srv/web/r.htm" opens as r.htm in the reports
// folder. On cancel the path stays unchanged.
bool BrowseReportFile(Dialog& owner, std::string* path) {
    qv::ui::Ui* ui = owner.ui();
    if (!ui || !path) return false;
    std::string name = *path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    qv::ui::FileRequest request;
    request.save = true;
    request.title = "Report Filename";
    request.filter = "Hyper Text Markup|*.HTM";
    request.folder = GetAlertReportsFolder();
    // A path that is empty or ends in a slash leaves no name, so a default is offered.
    request.name = name.empty() ? "REPORT.HTM" : name;
    std::optional<std::string> chosen = ui->ChooseFile(request);
    if (!chosen) return false;
    *path = *chosen;
    return true;
}

// An empty choice and "(Default)" in any letter case mean the same: the default language is looked
// up at each call.
std::string ResolveReportLanguage(const std::string& chosen) {
    if (!chosen.empty() && !EqualsNoCase(chosen, "(Default)")) return chosen;
    return DefaultReportLanguage("ENGLISH");
}

}  // namespace qvm
