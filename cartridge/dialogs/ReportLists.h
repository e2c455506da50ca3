// The file lists of the report dialogs: memorized reports (".AMR") and
// monitor profiles (".AMP") of the data folder, each row a path and a
// description, and the memorized report list of a dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace qvm {

struct ReportFileEntry {
    char Path[260];
    char Description[80];
};

// One row per "*.AMR" file of the data folder (any case; sub-folders
// skipped), sorted by path, with its [General] Description, or "Report
// description" when that is empty.
std::vector<ReportFileEntry> ListMemorizedReports();
// One row per "*.AMP" file of the data folder with its [Profile]
// Description, or "No profile description found".
std::vector<ReportFileEntry> ListMonitorProfiles();

// The text the memorized report list shows when there are none.
inline constexpr const char* kNoMemorizedReports = "No memorized reports found";

// Fills the combo box with the memorized reports (the list is rebuilt into
// *list). The selection is the entry whose file is path (ignoring case), or
// without a path the entry whose description is the cartridge INI's [Main]
// LastReport (ignoring case, when that is set); otherwise the first. Without
// memorized reports the combo holds kNoMemorizedReports. Answers the index
// selected.
int FillMemorizedReportCombo(qv::ui::Dialog& dialog, int combo, std::vector<ReportFileEntry>* list,
                             const char* path);

// The file of the memorized report chosen in a list filled by
// FillMemorizedReportCombo: the row's own entry (two reports may share a
// description); false when none is chosen.
bool SelectedMemorizedReport(const std::vector<ReportFileEntry>& list, const qv::ui::ItemList* items, std::string* path);

// The row whose description equals description (ignoring case): true with
// its path in *path.
bool FindMemorizedReport(const std::vector<ReportFileEntry>& list, const std::string& description,
                         std::string* path);

}  // namespace qvm
