// "Select a Computer" (dialog 208): a server of the NetWare network (kind
// 1) or of the SMB network (kind 2), for the Windows System and Netware
// Server pages. The tree shows the kind's provider (a record of our own
// when the network has none, as for NetWare here, with no children) and its
// servers and workgroups. "&Select" is enabled only while a server is
// selected; it (or a double click on a server) stores the server's name:
// a NetWare server without backslashes, an SMB computer with its two
// leading backslashes, in the case the network gives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kSelectComputerDialog = 208;
inline constexpr uint32_t kSelectComputerHelpContext = 8101;

struct SelectComputerRecord {
    int32_t NetworkKind = 0;  // 1 NetWare, 2 the SMB network
    std::string ComputerName;
};

// Sets up the dialog; its parameter is a SelectComputerRecord, changed only
// when the dialog ends with IDOK (0 for Cancel).
void SelectComputerDlgProc(qv::ui::Dialog& dialog);
int RunSelectComputerDialog(qv::ui::Window& owner, SelectComputerRecord& record);
// Enables "&Select" while the selected tree item is a server.
void UpdateSelectComputerOk(qv::ui::Dialog& dialog);

}  // namespace qvm
