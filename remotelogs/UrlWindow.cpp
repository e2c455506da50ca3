/*
 * Drives a transfer from event loop messages. URLWndProc hands the timer, FTP and HTTP messages to
 * handlers that work on the one shared TransferState: they reset or count idle seconds, update the
 * byte counters, and decide whether the next entry of newList starts or the session closes.
 * currentIndex is the position in that list, busy says a transfer is running, and connectionOpen
 * says the session may still be used. CloseTransferConnection clears connectionOpen before it does
 * anything else, which is what stops handlers that run during an abort from starting more work.
 */
#include "remotelogs/UrlWindow.h"

#include <sys/stat.h>

#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "remotelogs/FtpListing.h"
#include "remotelogs/HttpTransfer.h"
#include "remotelogs/TransferProgress.h"
#include "remotelogs/UrlErrors.h"
#include "platform/ftp/Ftp.h"
#include "profile/LogProtocol.h"

ZAN_NAMESPACE_BEGIN

namespace {

// How long CloseTransferConnection waits for an aborted transfer to report
// its end (the FTP client reports an abort at once; this only bounds a
// misbehaving one).
constexpr int kAbortWaitRounds = 200;
// 200 rounds of 10 ms bound the wait at about 2 seconds.
constexpr int kAbortWaitMs = 10;

// Answers 0 when no output file is open (a negative descriptor) or its size cannot be read.
uint64_t OutputFileSize() {
    const TransferState& state = TheTransferState();
    struct stat st;
    if (state.outputFile < 0 || ::fstat(state.outputFile, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Each tick adds a second and each transfer notification sets the count back to 0. With a
// TransferTimeout of 30, the 31st silent tick ends the transfer.
void OnTimer() {
    TransferState& state = TheTransferState();
    ++state.idleSeconds;
    if (state.idleSeconds <= TheEngine().Settings().TransferTimeout) return;
    if (state.protocol == LOG_PROTOCOL_HTTP) {
        // A finished download waits for its close without a time-out; a
        // stalled one is a failed one: the report run refuses the profile
        // rather than read a half-fetched log.
        if (!state.busy) return;
        state.transferFailed = 1;
        state.listReady = 0;
    }
    URLErrorText(kUrlErrorTimeout);
    // With busy already 0, CloseTransferConnection skips the FTP abort and its wait loop and goes
    // straight to closing.
    state.busy = 0;
    CloseTransferConnection();
    state.totalBytes = state.doneBytes = OutputFileSize();
}

// wParam 1 reports the end of a file, with lParam 0 for success or an error code; other values
// report progress, with the byte count in lParam.
void OnReceiveNotification(uintptr_t wParam, intptr_t lParam) {
    TransferState& state = TheTransferState();
    state.idleSeconds = 0;
    if (wParam != 1) {
        // The count only moves forward within a file: a late or smaller value is ignored.
        if (lParam > 0 && static_cast<uint64_t>(lParam) > state.doneBytes) state.doneBytes = static_cast<uint64_t>(lParam);
        return;
    }
    // A file ended.
    size_t index = static_cast<size_t>(state.currentIndex);
    // A failed file is reported and left unmarked in fetched, but the list goes on with the next
    // entry.
    if (lParam != 0)
        URLErrorText(static_cast<int32_t>(lParam));
    else if (index < state.fetched.size())
        state.fetched[index] = 1;
    state.doneBytes = state.totalBytes;
    ++state.currentIndex;
    // After an abort or a time-out the session is gone: nothing more is
    // fetched, and nothing is announced.
    if (state.connectionOpen) WalkToNextFetch();
    if (state.connectionOpen && static_cast<size_t>(state.currentIndex) < state.newList.entries.size()) {
        int result = StartEntryDownload();
        // A download that cannot even start ends the whole session; the remaining entries are not
        // tried.
        if (result != qv::ftp::kFtpOk) {
            URLErrorText(result);
            state.busy = 0;
            CloseTransferConnection();
        }
    } else {
        // During an abort this branch clears busy, which ends the wait loop in
        // CloseTransferConnection; the nested close returns at once because connectionOpen is
        // already 0.
        state.busy = 0;
        CloseTransferConnection();
    }
}

// Sending handles a single file, so its end closes the session whether or not it succeeded.
void OnSendNotification(uintptr_t wParam, intptr_t lParam) {
    TransferState& state = TheTransferState();
    state.idleSeconds = 0;
    if (wParam != 1) {
        if (lParam >= 0) state.doneBytes = static_cast<uint64_t>(lParam);
        return;
    }
    if (lParam != 0) URLErrorText(static_cast<int32_t>(lParam));
    state.doneBytes = state.totalBytes;
    state.busy = 0;
    CloseTransferConnection();
}

intptr_t URLWndProc(qv::eventloop::Target& window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    TransferState& state = TheTransferState();
    switch (message) {
    case qv::eventloop::kCreate:
        state.idleSeconds = 0;
        window.loop().SetTimer(&window, kUrlTimerId, 1000);
        break;
    case qv::eventloop::kDestroy:
        window.loop().KillTimer(&window, kUrlTimerId);
        break;
    case qv::eventloop::kClose:
        window.loop().Destroy(&window);
        break;
    case qv::eventloop::kTimer:
        if (wParam == kUrlTimerId) OnTimer();
        break;
    case kFtpReceiveMessage:
        OnReceiveNotification(wParam, lParam);
        break;
    case kFtpSendMessage:
        OnSendNotification(wParam, lParam);
        break;
    case kHttpSocketMessage:
        state.idleSeconds = 0;
        // Only the low 16 bits of lParam are passed on as the event: 0x00050001 arrives as 1.
        OnHttpSocketEvent(static_cast<int>(wParam), static_cast<uint32_t>(lParam) & 0xFFFF);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

bool CreateURLWindow() {
    TransferState& state = TheTransferState();
    qv::eventloop::EventLoop& loop = qv::eventloop::TheEventLoop();
    // The flag alone is not enough: a kClose message destroys the window without clearing
    // urlWindowExists, so the loop is asked too.
    if (state.urlWindowExists && loop.IsAlive(state.urlWindow)) {
        // Idle time from before must not count against the new transfer.
        state.idleSeconds = 0;
        return true;
    }
    state.urlWindow = loop.Create("ZANTHOR", URLWndProc);
    state.urlWindowExists = state.urlWindow != nullptr;
    return state.urlWindowExists != 0;
}

void DestroyURLWindow() {
    TransferState& state = TheTransferState();
    if (!state.urlWindowExists) return;
    state.urlWindowExists = 0;
    qv::eventloop::TheEventLoop().Destroy(state.urlWindow);
    state.urlWindow = nullptr;
}

void CloseTransferConnection() {
    TransferState& state = TheTransferState();
    if (!state.connectionOpen) return;
    // Cleared before the abort, because the loop below pumps messages and an end notification may
    // call back into this function.
    state.connectionOpen = 0;
    if (state.protocol == LOG_PROTOCOL_HTTP) {
        CloseHttpSockets();
        state.busy = 0;
        return;
    }
    if (state.busy) {
        qv::ftp::FtpAbort();
        for (int round = 0; state.busy && round < kAbortWaitRounds; ++round) {
            DispatchProgress(1, nullptr, "", 0, 0, 0);
            qv::eventloop::TheEventLoop().Pump(kAbortWaitMs);
        }
        state.busy = 0;
    }
    // When the orderly close fails, the session is dropped on this side only.
    if (qv::ftp::FtpCloseConnection() != qv::ftp::kFtpOk) qv::ftp::FtpLocalClose();
}

bool NeedsFetch(size_t index) {
    const TransferState& state = TheTransferState();
    if (index >= state.newList.entries.size()) return false;
    const FtpDownloadEntry& entry = state.newList.entries[index];
    return !entry.unchanged && !entry.localPath.empty();
}

// If entries 0 and 1 are unchanged and 2 needs fetching, three texts go out and currentIndex
// becomes 2.
void WalkToNextFetch() {
    TransferState& state = TheTransferState();
    size_t count = state.newList.entries.size();
    size_t index = static_cast<size_t>(state.currentIndex);
    for (; index < count; ++index) {
        SendProgressText(kFetchingTextId, state.newList.entries[index].remotePath);
        if (NeedsFetch(index)) break;
    }
    state.currentIndex = static_cast<int32_t>(index);
}

// The caller must make sure currentIndex lies inside newList. On failure busy stays 1 and the
// caller has to clear it.
int StartEntryDownload() {
    TransferState& state = TheTransferState();
    const FtpDownloadEntry& entry = state.newList.entries[static_cast<size_t>(state.currentIndex)];
    state.totalBytes = ListingSize(entry.listing).value_or(0);
    state.busy = 1;
    state.doneBytes = 0;
    // 'I' is FTP's image type, which moves the bytes unchanged.
    int result = qv::ftp::FtpRecvFile(entry.remotePath.c_str(), entry.localPath.c_str(), 'I', true, state.urlWindow,
                                      kFtpReceiveMessage);
    if (result != qv::ftp::kFtpOk) return result;
    // A size announced by the client replaces the one from the listing; 0 means none was announced
    // and keeps the listing's.
    if (uint64_t announced = qv::ftp::FtpBytesToBeTransferred()) state.totalBytes = announced;
    return result;
}

ZAN_NAMESPACE_END
