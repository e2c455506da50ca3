// The FTP client library the engine calls (the Ftp* calls), on libcurl. One
// session per library, used on the host's thread:
//   FtpInit; FtpSetDefaultPort, FtpSetDefaultTimeOut; FtpLogin (the session
//   keeps host, user and password for the requests that follow); FtpPWD,
//   FtpCWD, FtpDir; FtpRecvFile or FtpSendFile; FtpCloseConnection;
//   FtpRelease.
// A session is a checked login, not one connection: each request opens a
// control connection of its own and logs in again.
//
// Synchronous mode (the default): every call finishes its work before it
// returns. Asynchronous mode: FtpRecvFile and FtpSendFile only start the
// transfer, which then runs while the event loop (platform/eventloop) is
// pumped; they post to the given target the message given, with wParam 1 and
// lParam the result code when the transfer ends, and, when asked to notify,
// with wParam 0 and lParam the bytes moved so far while it runs. Every other
// call always runs synchronously.
//
// Results are 0 for success or one of the codes below (the engine shows them
// to the user by code). A received file is written to its local name with
// ".part" added and renamed over it only once the whole file has arrived: a
// failed or aborted download leaves the previous local copy as it was.
//
// Server paths are texts of the server's own; a path or pattern holding a
// control character (CR and LF included) is refused with kFtpBadArgument.
// The password is kept in memory only and never written to a trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/eventloop/EventLoop.h"

namespace qv::ftp {

// Result codes.
enum FtpResult : int {
    kFtpOk = 0,
    kFtpFailed = 1,                // any failure without a code of its own
    kFtpBadArgument = 2,           // a missing text, or one holding control characters
    kFtpNotReady = -1,             // FtpInit has not run, or the network library is unusable
    kFtpConnectFailed = 1000,      // the server cannot be reached
    kFtpHostNotFound = 1001,       // the host name does not resolve
    kFtpLoginRefused = 1002,       // user name or password refused
    kFtpNotConnected = 1003,       // no login (or it was closed)
    kFtpNoSuchFile = 1004,         // the server refuses the file or folder (missing, or no access)
    kFtpUploadRefused = 1005,      // the server refuses to store the file
    kFtpLocalFileError = 1006,     // the local file cannot be read, written or renamed
    kFtpDataConnectionFailed = 1007,
    kFtpBadReply = 1008,           // the server's reply is not understood
    kFtpConnectionLost = 1009,     // the transfer broke off
    kFtpServerTimeout = 1011,      // the server did not answer within the time-out
    kFtpAborted = 1012,            // FtpAbort ended the transfer
    kFtpBusy = 1013,               // a transfer is running
};

// Starts the library. window is accepted for the calling convention and not
// used. 0; the network library behind it is opened by the first FtpLogin,
// which answers kFtpNotReady when that library is missing or cannot serve FTP.
int FtpInit(eventloop::Target* window);
// Ends any session and releases the library.
void FtpRelease();

int FtpSetDefaultPort(int port);        // used by the next FtpLogin; 21 until set
int FtpSetDefaultTimeOut(int seconds);  // the longest wait for the server's answers; 120 until set
int FtpSetPassiveMode(bool passive);    // data connections opened by the client (else by the server)
int FtpSetAsynchronousMode();
int FtpSetSynchronousMode();

// Logs in to host (a name or a dotted address) on the default port. Ends a
// session still open first. window and message are not used (the login is
// always synchronous). 0, or kFtpHostNotFound, kFtpConnectFailed,
// kFtpLoginRefused, kFtpServerTimeout, ...
int FtpLogin(const char* host, const char* user, const char* password, eventloop::Target* window,
             uint32_t message);
// Ends the session: a running transfer is cancelled without a message.
// kFtpNotConnected when there was none.
int FtpCloseConnection();
// Closes the local file of a transfer that is still open (after an abort).
int FtpLocalClose();

// The current remote folder: the login folder until FtpCWD changes it. Cut
// to size - 1 characters.
int FtpPWD(char* out, size_t size);
// Changes the current remote folder (absolute when it starts with '/', else
// under the current one); the server checks that it exists.
int FtpCWD(const char* folder);

// Writes the files of the current remote folder whose names match pattern
// ('*' and '?' wildcards; a name starting with '.' only by a pattern that
// starts with '.') to the local file, one per line, sorted by name: their
// names (longForm false) or the server's long listing lines (true). Folders
// are left out. Both forms list the same files in the same order; a file
// whose long line cannot be found has an empty line there. No match writes
// an empty file.
int FtpDir(const char* pattern, const char* localFile, bool longForm, eventloop::Target* window, uint32_t message);

// Fetches the remote file into the local file. type 'A' is a text transfer,
// any other binary.
int FtpRecvFile(const char* remote, const char* local, char type, bool notify, eventloop::Target* window,
                uint32_t message);
// Stores the local file under the remote name.
int FtpSendFile(const char* local, const char* remote, char type, bool notify, eventloop::Target* window,
                uint32_t message);
// Cancels the running asynchronous transfer; its target gets the end message
// with kFtpAborted. 0, or kFtpFailed when none runs.
int FtpAbort();
// The size of the running or last transfer when known (the local file's size
// for an upload, the server's announcement for a download), else 0.
uint64_t FtpBytesToBeTransferred();

}  // namespace qv::ftp
