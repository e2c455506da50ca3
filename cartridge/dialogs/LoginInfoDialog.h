// The "Enter Login Info" dialog (dialog 31025): a user name and a password
// of at most 40 characters each, for a monitor that logs in to fetch a page
// or a file (the URL page's "&Login").
//
// Controls: picture 1101 (bitmap 8); "&User Name:" 9020 with the edit 1025;
// "&Password:" 9025 with the password edit 1008; the note 9030; "&OK" 1,
// "&Cancel" 2, "&Help" 9 (help context 8097).
//
// The dialog works on a copy of the caller's record: the record takes the
// two fields only when the dialog ends with OK. The password is never shown
// back in clear (its edit is a password edit).
#pragma once

#include <cstdint>

#include "cartridge/reports/WebServerLogin.h"
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kLoginInfoDialog = 31025;
inline constexpr int kLoginInfoPicture = 1101;
inline constexpr int kLoginInfoUserName = 1025;
inline constexpr int kLoginInfoPassword = 1008;
inline constexpr size_t kLoginFieldLength = 40;
inline constexpr uint32_t kLoginInfoHelpContext = 8097;

// Sets up dialog 31025 (its template and handlers) on a dialog whose
// parameter is the LoginRequest it edits in place: OK copies the two edits
// (40 characters each) into the record and ends with IDOK; Cancel ends with
// 0 and leaves the record alone.
void LoginInfoDlgProc(qv::ui::Dialog& dialog);

// Shows dialog 31025 modally over owner on a copy of request; on IDOK the
// copy's user name and password go to request. Answers IDOK, 0 (cancelled)
// or kDialogFailed when it could not be shown; only IDOK changes request.
int RunLoginInfoDialog(qv::ui::Window* owner, LoginRequest* request);

}  // namespace qvm
