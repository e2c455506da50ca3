// The three tab pages of the Create Report dialog. A page is a group of
// controls of the dialog that the tab control shows one group at a time; it
// reloads itself from the dialog's MemorizedReport and takes its fields
// back into it ("OK"), refusing when a field is wrong.
//
//   "Range and Content" (12000): report type buttons 1019 "Short report for
//     this device", 1020 "Complete report for this device (includes event
//     log)", 1021 "Summary of current state on ALL monitored devices" (which
//     greys the time range list 1151, the range is still stored).
//   "Style" (10000): title 1106 (256 characters; empty: the description, or
//     "Alert Monitor Report"), language list 10001 ("(Default)" and the
//     "*.RPL" files of the template folder), style list 10002 (the "Style n"
//     keys of the install folder's "Style.ini", section "Quorvane Styles").
//     An empty title is refused.
//   "Save As / Mail To" (11000): type list 11004, destination 11005,
//     "&Browse..." 11006 (for FTP: the login), example 11007, e-mail address
//     9065 with label 9050 and example 9060. A destination that does not
//     pass the checks (ReportDestination.h) is refused.
#pragma once

#include <functional>
#include <vector>

#include "cartridge/dialogs/ReportDestination.h"
#include "cartridge/reports/MemorizedReport.h"
#include "platform/ui/Dialog.h"

namespace qvm {

enum ReportPageControl {
    kShortReport = 1019,
    kCompleteReport = 1020,
    kSummaryReport = 1021,
    kTimeRangeList = 1151,
    kReportTitle = 1106,
    kLanguageList = 10001,
    kStyleList = 10002,
    kDestinationType = 11004,
    kDestinationField = 11005,
    kDestinationBrowse = 11006,
    kDestinationExample = 11007,
    kMailAddress = 9065,
};

inline constexpr DestinationControls kSaveAsControls{kDestinationType, kDestinationField, kDestinationBrowse,
                                                     kDestinationExample, kMailAddress, 9050, 9060};

struct ReportPage {
    int resource = 0;
    std::vector<int> controls;  // every control of the page
    std::vector<int> fields;    // its fields in Tab order
    // Shows the report's values.
    std::function<void(qv::ui::Dialog&)> reload;
    // Takes the fields into the report: false when one is refused (the page
    // has shown its message, brought itself forward through show and
    // focused the field).
    std::function<bool(qv::ui::Dialog&, const std::function<void()>& show)> ok;
    // A command of one of its controls: true when the page took it.
    std::function<bool(qv::ui::Dialog&, int id, int code)> command;
};

// Each adds its controls to the dialog (hidden until the page is shown) and
// answers the page working on *report, which must outlive the dialog.
ReportPage ReportTypePageDlgProc(qv::ui::Dialog& dialog, MemorizedReport* report);
ReportPage ReportStylePageDlgProc(qv::ui::Dialog& dialog, MemorizedReport* report);
ReportPage ReportSaveAsPageDlgProc(qv::ui::Dialog& dialog, MemorizedReport* report);

// The lists of the style page: "(Default)" and the languages of the
// template folder; the styles of "Style.ini".
std::vector<std::string> ReportLanguages();
std::vector<std::string> ReportStyles();

}  // namespace qvm
