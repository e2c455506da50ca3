// The Auto Report page of the option sheet (dialog 30002): whether the
// monitor writes the summary report by itself, how often, and the file it
// is written to ([AutoReport] GenerateReport, SaveEvery in minutes, SaveAs
// and MemRptFilename of qvm_alrt.ini).
//
// The interval shows in days or hours only when it is a whole number of
// them, so that applying the page unchanged stores the same minutes. Apply
// checks the frequency and the destination (while the report is on) before
// it writes anything.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kAutoReportDialog = 30002;
inline constexpr int kAutoReportGroup = 1147;
inline constexpr int kGenerateReportCheck = 1017;
inline constexpr int kSaveAsLabel = 1129;
inline constexpr int kSaveAsEdit = 1021;
inline constexpr int kBrowseSaveAs = 1126;
inline constexpr int kReportEveryLabel = 1130;
inline constexpr int kReportEveryEdit = 1127;
inline constexpr int kReportEverySpin = 1128;
inline constexpr int kReportUnitList = 1118;
inline constexpr uint32_t kAutoReportHelpContext = 8050;
inline constexpr unsigned kMaxReportFrequency = 14440;

// The interval of minutes as shown: the number and the unit's index in the
// unit list (0 minutes, 1 hours, 2 days).
struct ReportInterval {
    unsigned count;
    int unit;
};
ReportInterval ShowReportInterval(unsigned minutes);

// Sets up the page; its parameter is the cartridge's settings file path
// (a C string).
void AutoReportOptionsDlgProc(qv::ui::Dialog& page);

}  // namespace qvm
