// "Select a System" (dialog 153): a computer of the SMB network, with the
// user name and password to reach it, for the recovery actions and the
// pages of the service monitors. The tree shows the network, "Local System"
// (this computer) and the network's servers and workgroups (a workgroup's
// servers are listed when it is first selected); a name may also be typed.
//
// OK checks the name (IsValidMachineName), gives it two leading
// backslashes and upper case, and makes this computer's own name empty;
// then a connection to the server's IPC$ share with the user name and
// password is tried and closed at once: a failure only warns. The password
// goes to the connection test alone; it is never traced or shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kSelectSystemDialog = 153;
inline constexpr int kNetworkTree = 1245;
inline constexpr int kSystemNameEdit = 1027;
inline constexpr int kUserNameEdit = 1025;
inline constexpr int kPasswordEdit = 1008;
inline constexpr uint32_t kSelectSystemHelpContext = 8094;

// Tree images.
inline constexpr int kImageNetwork = 0;
inline constexpr int kImageDomain = 1;
inline constexpr int kImageComputer = 2;

// The record the dialog works on: an empty name means this computer.
struct SelectSystemRecord {
    std::string SystemName;
    std::string UserName;
    std::string Password;
};

// Sets up the dialog; its parameter is a SelectSystemRecord, changed only
// when the dialog ends with IDOK (0 for Cancel).
void SelectSystemDlgProc(qv::ui::Dialog& dialog);
int RunSelectSystemDialog(qv::ui::Window& owner, SelectSystemRecord& record);

// The name OK takes from a typed one: "" for "Local System" or this
// computer; else "\\NAME" in upper case. False for a name that begins with
// one backslash or with three or more.
bool NormaliseSystemName(const std::string& typed, std::string* name);

// The connection test: whether server ("\\NAME") takes a connection to its
// IPC$ share with the user name and password. Tests put their own in place
// (an empty function: the SMB client again).
using ConnectionTest = std::function<bool(const std::string& server, const std::string& user, const std::string& password)>;
void SetConnectionTestForTesting(ConnectionTest test);
bool TestServerConnection(const std::string& server, const std::string& user, const std::string& password);

}  // namespace qvm
