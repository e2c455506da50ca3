/*
 * Downloads the entries of a list one after another over HTTP, driven by socket events.
 * StartHttpTransfer resolves the target, creates the window that receives the events and starts
 * the first entry; OnHttpSocketEvent then passes the received bytes to the entry's
 * HttpLogResponse. When a resumed tail does not match, a second connection fetches the head into a
 * second response on the same file. The end of a connection leads through OnClosed to FinishEntry,
 * which starts the next entry or ends the transfer. All steps share TheTransferState(), and a
 * failure after the start ends in EndFailed.
 */
#include "remotelogs/HttpTransfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/Engine.h"
#include "remotelogs/FtpListing.h"
#include "remotelogs/HostNameCache.h"
#include "remotelogs/HttpRequest.h"
#include "remotelogs/NetLib.h"
#include "remotelogs/TransferProgress.h"
#include "remotelogs/UrlErrors.h"
#include "remotelogs/UrlTransfer.h"
#include "remotelogs/UrlWindow.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr size_t kReceiveBytes = HttpLogResponse::kBufferBytes;
// At a close, how often and how long to wait for bytes still on their way.
constexpr int kCloseWaits = 20;
constexpr int kCloseWaitMs = 500;

// Answers 0 when no file is open or its size cannot be read, which StartEntry treats like an empty
// copy: nothing to resume.
uint64_t OutputFileSize() {
    const TransferState& state = TheTransferState();
    struct stat st;
    if (state.outputFile < 0 || ::fstat(state.outputFile, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Takes the caller's variable by reference and sets it to -1, so a second call does nothing. The
// watch is removed before the close, since the system may give the same number to the next socket.
void CloseSocket(int& socket) {
    if (socket < 0) return;
    qv::eventloop::TheEventLoop().UnwatchSocket(socket);
    ::close(socket);
    socket = -1;
}

void CloseOutput() {
    TransferState& state = TheTransferState();
    if (state.outputFile >= 0) ::close(state.outputFile);
    state.outputFile = -1;
}

// Empty when currentIndex is outside the list; EndFailed then reports the reason without a file
// name.
std::string CurrentRemotePath() {
    const TransferState& state = TheTransferState();
    size_t index = static_cast<size_t>(state.currentIndex);
    return index < state.newList.entries.size() ? state.newList.entries[index].remotePath : std::string();
}

// Ends the transfer with an error: the text names the file and the reason.
void EndFailed(const std::string& why) {
    TransferState& state = TheTransferState();
    std::string path = CurrentRemotePath();
    SetURLErrorMessage(path.empty() ? why : path + ": " + why);
    state.transferFailed = 1;
    state.listReady = 0;
    state.busy = 0;
    CloseHttpSockets();
    state.connectionOpen = 0;
    CloseOutput();
    // Equal counts leave no remainder in the progress of a transfer that has ended.
    state.doneBytes = state.totalBytes;
}

void UpdateProgress() {
    TransferState& state = TheTransferState();
    state.totalBytes = state.response.totalBytes();
    // A resumption may fill the file over two connections, so the bytes of both are added; the
    // total is the remote file's size and comes from the first answer alone.
    state.doneBytes = state.response.doneBytes() + state.headResponse.doneBytes();
}

// The request for the current entry on socket, with the range given.
bool SendRequest(int socket, const std::string& range) {
    TransferState& state = TheTransferState();
    const EngineSettings& settings = TheEngine().Settings();
    std::string remote = CurrentRemotePath();
    size_t slash = remote.find('/');
    HttpRequestParts parts;
    parts.host = state.httpHost;
    parts.port = state.httpPort;
    // remotePath is "<host>/<path>": "logs.test/a/access.log" gives "/a/access.log". The host
    // itself comes from httpHost.
    parts.path = slash == std::string::npos ? "/" : remote.substr(slash);
    parts.viaProxy = state.viaProxy;
    parts.proxyCredentials = state.viaProxy ? settings.ProxyAuthBase64 : std::string();
    parts.range = range;
    parts.userAgent = GetEngineUserAgent();
    parts.referrer = settings.HttpReferrer;
    parts.from = settings.HttpFrom;
    parts.credentials = state.basicCredentials;
    return SendAll(socket, BuildHttpRequest(parts));
}

// Connects a socket to the kept target and watches it; -1 on failure.
int OpenWatchedSocket() {
    TransferState& state = TheTransferState();
    // The address kept by StartHttpTransfer serves the head request and the later entries too, so
    // no further lookup is made.
    int socket = ConnectHttpTarget(state.targetAddress, state.targetPort);
    if (socket < 0) return -1;
    if (!qv::eventloop::TheEventLoop().WatchSocket(socket, state.urlWindow, kHttpSocketMessage,
                                                   qv::eventloop::kSocketRead | qv::eventloop::kSocketClose)) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Starts the download of entry currentIndex (resumed when the mode and the
// copy allow it, unless whole is set). False with the reason in *why.
bool StartEntry(std::string* why, bool whole = false) {
    // currentIndex must name an entry. On false the file and the socket may still be open, and the
    // caller closes them: EndFailed does so, and StartHttpTransfer does it itself.
    TransferState& state = TheTransferState();
    // Remembered so that a refused range leads to one retry with the whole file and not to a loop.
    state.wholeFileAsked = whole;
    const FtpDownloadEntry& entry = state.newList.entries[static_cast<size_t>(state.currentIndex)];
    CloseOutput();
    // Opened for reading as well, because the tail of the copy is compared, and without O_TRUNC,
    // because a resumption needs the old bytes. O_NOFOLLOW makes the open fail when the last part
    // of the path is a symbolic link.
    state.outputFile = ::open(entry.localPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (state.outputFile < 0) {
        *why = std::string("cannot open the local copy: ") + std::strerror(errno);
        return false;
    }
    // Taken once, before anything is written. Both responses and the head's range rely on this
    // size, while the file itself changes as the tail comes in.
    state.localSize = OutputFileSize();
    state.totalBytes = HttpLogResponse::kUnknownSize;
    state.doneBytes = 0;
    state.headRequestStarted = 0;
    state.busy = 1;
    state.httpSocket = OpenWatchedSocket();
    if (state.httpSocket < 0) {
        *why = std::string("cannot connect: ") + std::strerror(errno);
        return false;
    }
    state.connectionOpen = 1;
    // A copy of 5000 bytes asks for "bytes=3976-"; one of 1023 is too short to compare and is
    // fetched whole, with no Range line.
    bool resume = !whole && state.downloadMode == kDownloadDetect && state.localSize >= kResumeOverlap;
    state.response.Begin(state.outputFile, state.localSize, false);
    // Begun even when no head request may follow, since UpdateProgress adds its count in every
    // case.
    state.headResponse.Begin(state.outputFile, state.localSize, true);
    if (!SendRequest(state.httpSocket, resume ? ResumeRange(state.localSize) : std::string())) {
        *why = std::string("cannot send the request: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The second request of a resumption: the head of the file.
void StartHeadRequest() {
    TransferState& state = TheTransferState();
    // Reached both when Receive answers kFetchHead and when Close answers kHeadFollows for the
    // same entry; only the first call may open a connection.
    if (state.headRequestStarted) return;
    state.headRequestStarted = 1;
    state.headSocket = OpenWatchedSocket();
    if (state.headSocket < 0) {
        EndFailed(std::string("cannot connect: ") + std::strerror(errno));
        return;
    }
    // Uses the size from before the download, not the present one: a copy of 5000 bytes asks for
    // 0-3976 even if the tail has since grown the file to 10000.
    if (!SendRequest(state.headSocket, HeadRange(state.localSize)))
        EndFailed(std::string("cannot send the request: ") + std::strerror(errno));
}

// The current entry is fetched: on to the next one that must be, or the end.
void FinishEntry() {
    TransferState& state = TheTransferState();
    size_t index = static_cast<size_t>(state.currentIndex);
    if (index < state.fetched.size()) state.fetched[index] = 1;
    // From here on the progress shows the size of the file on disk.
    state.totalBytes = state.doneBytes = OutputFileSize();
    CloseHttpSockets();
    // The index moves past the finished entry first, so that WalkToNextFetch begins its search at
    // the one after it.
    ++state.currentIndex;
    WalkToNextFetch();
    if (static_cast<size_t>(state.currentIndex) >= state.newList.entries.size()) {
        state.busy = 0;
        state.connectionOpen = 0;
        return;
    }
    std::string why;
    if (!StartEntry(&why)) EndFailed(why);
}

// The connection of a socket ended (every byte of it read).
void OnClosed(int socket) {
    TransferState& state = TheTransferState();
    if (socket == state.httpSocket) {
        HttpLogResponse::End end = state.response.Close();
        CloseSocket(state.httpSocket);
        UpdateProgress();
        if (end == HttpLogResponse::End::kFailed) return EndFailed(state.response.error());
        if (end == HttpLogResponse::End::kHeadFollows) return StartHeadRequest();
        // While a head request is under way, the close of its own socket finishes the entry.
        if (!state.headRequestStarted) FinishEntry();
        return;
    }
    HttpLogResponse::End end = state.headResponse.Close();
    CloseSocket(state.headSocket);
    UpdateProgress();
    if (end == HttpLogResponse::End::kFailed) return EndFailed(state.headResponse.error());
    // A head request starts only once the tail is written, so the end of the head completes the
    // file.
    FinishEntry();
}

}  // namespace

void BuildHttpDownloadList(const std::string& host, const std::string& pathList, FtpDownloadList& newList,
                           const FtpDownloadList& oldList, const std::string& mirrorFolder) {
    newList = FtpDownloadList{};
    newList.sourceText = pathList;
    for (const std::string& token : SplitPathList(pathList)) {
        FtpDownloadEntry entry;
        entry.remotePath = host + (token.front() == '/' ? token : "/" + token);
        entry.listing = "HTTP";
        // Tokens that give the same remote path are entered once, at the place of the first: for
        // host "logs.test", "a.log" and "/a.log" both become "logs.test/a.log".
        bool seen = false;
        for (const FtpDownloadEntry& other : newList.entries) seen = seen || other.remotePath == entry.remotePath;
        if (!seen) newList.entries.push_back(std::move(entry));
    }
    MatchWithOldList(newList, oldList, kDownloadEverything, mirrorFolder);
}

std::optional<HttpTarget> ResolveHttpTarget(const std::string& host, int32_t port) {
    const EngineSettings& settings = TheEngine().Settings();
    // The proxy's name is looked up only until it has been resolved once; later transfers use the
    // stored address.
    if (settings.ProxyEnable && !settings.HttpProxy.empty() && !settings.HttpProxyResolved) {
        std::string proxy = settings.HttpProxy;
        uint16_t proxyPort = 80;
        size_t colon = proxy.find(':');
        if (colon != std::string::npos) {
            // "proxy.test:3128" gives port 3128 and the name "proxy.test". A value outside 1 to
            // 65535 leaves port 80, and the port part is cut off either way, as the lookup needs
            // the bare name.
            int value = std::atoi(proxy.c_str() + colon + 1);
            if (value > 0 && value < 65536) proxyPort = static_cast<uint16_t>(value);
            proxy.erase(colon);
        }
        uint32_t address = TheHostNameCache().Lookup(proxy.c_str());
        if (address != kUnresolvedAddress) {
            // Kept until the settings are read again.
            EngineSettings resolved = settings;
            resolved.HttpProxyResolved = true;
            resolved.HttpProxyAddress = address;
            resolved.HttpProxyPort = proxyPort;
            TheEngine().ReplaceSettings(resolved);
        }
    }
    // Through a proxy the log's own host is not looked up here. If the proxy's address could not
    // be found, the code goes on to a direct connection.
    if (settings.ProxyEnable && settings.HttpProxyResolved)
        return HttpTarget{settings.HttpProxyAddress, settings.HttpProxyPort, true};
    uint32_t address = TheHostNameCache().Lookup(host.c_str());
    if (address == kUnresolvedAddress || port <= 0 || port > 65535) return std::nullopt;
    return HttpTarget{address, static_cast<uint16_t>(port), false};
}

// address is in network byte order and is stored as it is; port is in host order and is converted.
// On failure errno holds the reason, which the callers put into their message.
int ConnectHttpTarget(uint32_t address, uint16_t port) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(port);
    int result;
    do {
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close may change errno, so the connect error is kept across it.
        int error = errno;
        ::close(socket);
        errno = error;
        return -1;
    }
    // Set only now, so that connect waits for its result. The receive loop and SendAll depend on
    // the non-blocking mode: they expect EAGAIN when there is nothing to read or no room to write.
    int flags = ::fcntl(socket, F_GETFL, 0);
    ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    return socket;
}

bool SendAll(int socket, const std::string& text) {
    size_t sent = 0;
    // The limit applies to each wait for room in the socket, not to the whole text.
    int waitMs = TheEngine().Settings().TransferTimeout * 1000;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE that
        // could end the process. send may take only part of the text, hence the loop.
        ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{socket, POLLOUT, 0};
            if (::poll(&p, 1, waitMs) > 0) continue;
            errno = ETIMEDOUT;
        }
        return false;
    }
    return true;
}

// The list, currentIndex and downloadMode must already be in the shared state, since StartEntry
// reads them.
bool StartHttpTransfer(const std::string& host, int32_t port, const std::string& user, const std::string& password) {
    TransferState& state = TheTransferState();
    state.httpHost = host;
    state.httpPort = port;
    std::optional<HttpTarget> target = ResolveHttpTarget(host, port);
    if (!target) {
        SetURLErrorMessage("cannot find the address of " + host);
        return false;
    }
    state.targetAddress = target->address;
    state.targetPort = target->port;
    state.viaProxy = target->viaProxy;
    state.basicCredentials = BasicCredentials(user, password);
    // The window has to exist before StartEntry, which registers the socket's events with it.
    if (!CreateURLWindow()) {
        SetURLErrorMessage("cannot create the transfer window");
        return false;
    }
    std::string why;
    if (!StartEntry(&why)) {
        SetURLErrorMessage(CurrentRemotePath() + ": " + why);
        // A failed start is undone here, window included, and reported by false; EndFailed would
        // leave the window in place.
        state.busy = 0;
        CloseHttpSockets();
        state.connectionOpen = 0;
        CloseOutput();
        DestroyURLWindow();
        return false;
    }
    return true;
}

void OnHttpSocketEvent(int socket, uint32_t events) {
    TransferState& state = TheTransferState();
    bool head = socket == state.headSocket && socket >= 0;
    // An event may still arrive for a socket that has been closed or replaced; it is dropped. The
    // tests for negative numbers keep -1 from matching an unused field.
    if (!head && (socket != state.httpSocket || socket < 0)) {
        qv::eventloop::TheEventLoop().UnwatchSocket(socket);
        return;
    }
    HttpLogResponse& response = head ? state.headResponse : state.response;
    // Read what is there; at the close, read everything still pending
    // before the connection is taken as ended.
    bool closing = (events & qv::eventloop::kSocketClose) != 0;
    char buffer[kReceiveBytes];
    int waits = 0;
    for (;;) {
        ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            HttpLogResponse::Next next = response.Receive(buffer, static_cast<size_t>(n));
            UpdateProgress();
            if (next == HttpLogResponse::Next::kFailed) {
                if (!head && response.rangeRefused() && !state.wholeFileAsked) {
                    // The remote file is now shorter than the range's start:
                    // a new log in the old one's place, fetched whole.
                    CloseHttpSockets();
                    std::string why;
                    if (!StartEntry(&why, true)) EndFailed(why);
                    return;
                }
                return EndFailed(response.error());
            }
            if (next == HttpLogResponse::Next::kFetchHead) {
                StartHeadRequest();
                // If the head request could not be started, EndFailed has cleared busy and closed
                // this socket too, so the loop must not read from it again. Otherwise it goes on
                // with the tail's connection.
                if (!state.busy) return;
            }
            // A read that does not fill the buffer has most likely emptied the socket, and the
            // next event brings the rest. At a close no further event can be counted on, so
            // reading goes on to the end.
            if (!closing && static_cast<size_t>(n) < sizeof buffer) return;
            continue;
        }
        // OnClosed may already start the next entry, so socket and response must not be used after
        // it.
        if (n == 0) return OnClosed(socket);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!closing) return;
            // Closed with bytes still on their way: wait a little for them.
            pollfd p{socket, POLLIN, 0};
            // The first 500 ms without bytes end the wait; the count limits the waits that did
            // bring some, so all of them together take at most about 10 seconds.
            if (++waits <= kCloseWaits && ::poll(&p, 1, kCloseWaitMs) > 0) continue;
            return OnClosed(socket);
        }
        if (errno == ENOTSOCK) {
            // The socket went away under the transfer: it ends quietly.
            state.busy = 0;
            CloseHttpSockets();
            state.connectionOpen = 0;
            state.doneBytes = state.totalBytes;
            return;
        }
        return EndFailed(std::string("receive error: ") + std::strerror(errno));
    }
}

// May be called at any time, since sockets that are already closed are -1 and are skipped.
void CloseHttpSockets() {
    TransferState& state = TheTransferState();
    CloseSocket(state.httpSocket);
    CloseSocket(state.headSocket);
}

ZAN_NAMESPACE_END
