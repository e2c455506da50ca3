/*
 * Turns the report and profile files of the data folder into rows and ties the memorized ones to a
 * combo box. The combo stores each row's index as item data, and the selected file is found again
 * through that index. The vector passed to the selection lookup must therefore be the one the
 * combo was last filled from, unchanged.
 */
#include "cartridge/dialogs/ReportLists.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>

#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

// Shared by both list functions, which differ in pattern, INI section and fallback text. A folder
// that cannot be opened gives an empty list, the same as one without matches.
std::vector<ReportFileEntry> ListFiles(const char* pattern, const char* section, const char* fallback) {
    std::vector<ReportFileEntry> rows;
    std::string folder = qv::fs::ResolvePath(GetDataFolder());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return rows;
    std::vector<std::string> paths;
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch(pattern, entry->d_name, FNM_CASEFOLD) != 0) continue;
        const std::string path = folder + entry->d_name;
        if (entry->d_type == DT_DIR) continue;
        paths.push_back(path);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting keeps the rows and their indexes stable between fills.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        ReportFileEntry row{};
        QVUI_BufCopy(row.Path, path.c_str(), sizeof row.Path);
        std::string description = qv::ini::Read(path, section, "Description").value_or("");
        if (description.empty()) description = fallback;
        QVUI_BufCopy(row.Description, description.c_str(), sizeof row.Description);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::vector<ReportFileEntry> ListMemorizedReports() { return ListFiles("*.amr", "General", "Report description"); }

std::vector<ReportFileEntry> ListMonitorProfiles() {
    return ListFiles("*.amp", "Profile", "No profile description found");
}

int FillMemorizedReportCombo(qv::ui::Dialog& dialog, int combo, std::vector<ReportFileEntry>* list, const char* path) {
    qv::ui::ItemList* items = dialog.itemList(combo);
    *list = ListMemorizedReports();
    // The caller's list has been rebuilt even when the dialog has no such combo box.
    if (!items) return -1;
    items->Clear();
    if (list->empty()) {
        // The data -1 marks the placeholder: it is selected, yet SelectedMemorizedReport answers
        // false for it.
        items->Add(kNoMemorizedReports, -1);
        items->Select(0);
        return 0;
    }
    std::string last;
    // Description holds 79 characters and a terminator, so a longer stored name is cut to the same
    // length before comparing.
    if (!path) last = qv::ini::Read(GetCartridgeIniPath(), "Main", "LastReport").value_or("").substr(0, 79);
    int chosen = 0;
    bool found = false;
    for (size_t i = 0; i < list->size(); ++i) {
        const ReportFileEntry& row = (*list)[i];
        items->Add(row.Description, static_cast<intptr_t>(i));
        // After the first match the loop goes on only to add the remaining rows.
        if (found) continue;
        if (path ? qv::text::EqualsNoCase(qv::fs::ToSlashes(row.Path), qv::fs::ToSlashes(path))
                 : !last.empty() && qv::text::EqualsNoCase(row.Description, last)) {
            chosen = static_cast<int>(i);
            found = true;
        }
    }
    items->Select(chosen);
    return chosen;
}

bool FindMemorizedReport(const std::vector<ReportFileEntry>& list, const std::string& description, std::string* path) {
    // With duplicate descriptions the first row in path order wins.
    for (const ReportFileEntry& row : list)
        if (qv::text::EqualsNoCase(row.Description, description)) {
            if (path) *path = row.Path;
            return true;
        }
    return false;
}

bool SelectedMemorizedReport(const std::vector<ReportFileEntry>& list, const qv::ui::ItemList* items, std::string* path) {
    if (!items || items->selected() < 0) return false;
    const intptr_t row = items->Data(items->selected());
    // Rejects the placeholder's -1 and an index beyond a list that has since become shorter.
    if (row < 0 || static_cast<size_t>(row) >= list.size()) return false;
    if (path) *path = list[static_cast<size_t>(row)].Path;
    return true;
}

}  // namespace qvm
