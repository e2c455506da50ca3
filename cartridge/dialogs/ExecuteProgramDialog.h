// "Configure Execute/Launch Program": the command line of an execute
// recovery action (dialog 165), with the seconds allowed before the device
// is tested again and the number of retries; the short form 31028 (the
// first attempt of an event-driven monitor) has the command line alone.
//
// The dialog works on a copy of the action's record and assigns it to the
// record only on OK; Cancel leaves the record as it was.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

struct RecoverExecApplication;

inline constexpr int kExecuteProgramDialog = 165;
inline constexpr int kExecuteProgramShortDialog = 31028;
inline constexpr int kCommandLineEdit = 1021;
inline constexpr int kBrowseButton = 1171;
inline constexpr uint32_t kExecuteProgramHelpContext = 8042;

// Sets up the dialog (165 or 31028 by its resource); its parameter is the
// action's RecoverExecApplication.
void ExecuteProgramDlgProc(qv::ui::Dialog& dialog);
// Runs the dialog modally on record, owned by owner; answers IDOK when the
// record was changed.
int RunExecuteProgramDialog(qv::ui::Dialog& owner, RecoverExecApplication& record, bool shortForm);

// Where the open-file dialog of Browse starts for a command line: the part
// before its last separator ('\' or '/') is the folder and the rest, cut at
// the first character that a program's file name cannot hold here (a
// blank, a quote...), the proposed name; without a separator the folder is
// cartridgeFolder.
struct BrowseStart {
    std::string folder;
    std::string name;
};
BrowseStart BrowseStartOf(const std::string& commandLine, const std::string& cartridgeFolder);

}  // namespace qvm
