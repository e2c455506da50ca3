// The Web Server Login dialog (dialog 136): a user name and a password for
// an FTP destination, with the FTP browser that may change the destination.
//
// The dialog edits a working copy of the caller's LoginRequest; the caller's
// record takes the user name, the password and the destination only when
// the dialog ends with OK (1). "&Cancel" ends it with 2 and leaves the
// caller's record as it was, whatever the browser chose meanwhile.
#pragma once

#include <cstdint>
#include <functional>

namespace qvm {

struct LoginRequest {
    int16_t Kind;  // 1: an FTP destination (the browser is offered)
    char UserName[41];
    char Password[41];
    char Url[300];
};

// Control ids of the dialog.
enum WebServerLoginControl {
    kLoginUserName = 9010,
    kLoginPassword = 9015,
    kLoginBrowse = 1019,
    kLoginBitmap = 1101,
    kLoginExplanation = 1102,
};

// The FTP browser run by "&Browse" on the working copy (it may change its
// Url); none by default in this build, tests put in their own.
void SetFtpBrowser(std::function<void(LoginRequest*)> browser);

// Runs the dialog for request (owner: the window that opens it). Answers 1
// (OK: request updated), 2 (cancelled), or kDialogFailed when it could not
// be shown; only 1 changes request.
int WebServerLogin(void* owner, LoginRequest* request);

}  // namespace qvm
