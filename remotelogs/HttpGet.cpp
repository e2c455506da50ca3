// ZAN_HTTP_Get (include/zanthor/Network.h): GETs of the host's own, each on a
// non-blocking socket watched by the hidden "ZANTHOR_GET" window, which
// exists while one is pending.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <memory>

#include "foundation/Engine.h"
#include "remotelogs/HttpRequest.h"
#include "remotelogs/HttpTransfer.h"
#include "remotelogs/NetLib.h"
#include "platform/eventloop/EventLoop.h"
#include "profile/LogProtocol.h"
#include "qv/ExportGuard.h"
#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kHttpGetMessage = qv::eventloop::kUser + 130;

// One GET from connect to the end of the answer. The request owns both descriptors, but has no
// destructor that closes them: each path that drops it must close them itself, as Finish and the
// error exits of StartGet do.
struct HttpGetRequest {
    int socket = -1;
    int outFile = -1;
    bool connected = false;
    std::string request;
    qv::eventloop::Target* notifyWindow = nullptr;
    uint32_t notifyMessage = 0;
};

// The requests under way and the one window that they share. StartGet creates the window on
// demand, and it is destroyed when the list runs empty.
struct PendingGets {
    std::list<std::unique_ptr<HttpGetRequest>> requests;
    qv::eventloop::Target* window = nullptr;
};

PendingGets& Pending() { return TheEngine().State<PendingGets>(); }

// Ends a request: its file and socket closed, the host told.
void Finish(std::list<std::unique_ptr<HttpGetRequest>>::iterator it, int error) {
    PendingGets& pending = Pending();
    // The request is taken out of the list before the host is told, so a handler that starts
    // another GET finds the list consistent. It stays alive in this local after the erase.
    std::unique_ptr<HttpGetRequest> request = std::move(*it);
    pending.requests.erase(it);
    // The watch ends before the socket is closed, because the system may give the same descriptor
    // number to the next socket opened.
    qv::eventloop::TheEventLoop().UnwatchSocket(request->socket);
    ::close(request->socket);
    ::close(request->outFile);
    // Sent last, when the output file is already closed. wParam is 0 for a complete transfer, else
    // an errno value.
    if (request->notifyWindow) request->notifyWindow->Send(request->notifyMessage, static_cast<uintptr_t>(error), 0);
}

// Drives a request through two phases: the first event settles the connection and sends the
// request text, later ones copy the answer to the file. The socket number in wParam finds the
// request.
intptr_t HttpGetWndProc(qv::eventloop::Target&, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != kHttpGetMessage) return 0;
    PendingGets& pending = Pending();
    int socket = static_cast<int>(wParam);
    auto it = pending.requests.begin();
    while (it != pending.requests.end() && (*it)->socket != socket) ++it;
    // A message for a socket that is no longer listed is ignored.
    if (it == pending.requests.end()) return 0;
    HttpGetRequest& request = **it;
    uint32_t events = static_cast<uint32_t>(lParam) & 0xFFFF;
    // lParam carries the events in its low 16 bits and the error in the high 16: 0x006F0001 gives
    // events 1 and error 111.
    int error = static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
    if (!request.connected) {
        if (error != 0 || (events & qv::eventloop::kSocketClose)) {
            // A close without an error code is reported as ECONNREFUSED, since 0 would tell the
            // host that the transfer succeeded.
            Finish(it, error ? error : ECONNREFUSED);
        } else {
            request.connected = true;
            if (!SendAll(request.socket, request.request)) {
                Finish(it, errno ? errno : EPIPE);
            } else {
                // From here on the answer matters, so the watch set up for writing is replaced by
                // one for reading.
                qv::eventloop::TheEventLoop().WatchSocket(request.socket, pending.window, kHttpGetMessage,
                                                          qv::eventloop::kSocketRead | qv::eventloop::kSocketClose);
            }
        }
    } else {
        char buffer[16384];
        // Reads until the socket has nothing more to give. The bytes go to the file unparsed, so
        // it holds the status line and header as well as the body. After Finish the loop must end,
        // as the request is gone.
        for (;;) {
            ssize_t n = ::recv(request.socket, buffer, sizeof buffer, 0);
            if (n > 0) {
                if (::write(request.outFile, buffer, static_cast<size_t>(n)) != n) {
                    Finish(it, EIO);
                    break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // An orderly close by the server (n is 0) is the normal end and counts as success.
            Finish(it, n == 0 ? 0 : errno);
            break;
        }
    }
    // Checked after Finish has told the host: if its handler started a new GET, the list is not
    // empty and the window stays.
    if (pending.requests.empty() && pending.window) {
        qv::eventloop::TheEventLoop().Destroy(pending.window);
        pending.window = nullptr;
    }
    return 0;
}

// Returns 1 once the request is pending, and only then will notifyWindow hear of it. A return of 0
// means that it was not started and no message follows.
int32_t StartGet(const char* url, const char* outFile, const char* user, const char* password, const char* referrer,
                 const char* userAgent, void* notifyWindow, uint32_t notifyMessage) {
    if (!url || !outFile || !NetLib_IsLoaded()) return 0;
    std::string path, host;
    int32_t port = 0;
    if (SplitLogURL(path, url, &host, &port) != LOG_PROTOCOL_HTTP || host.empty()) return 0;
    std::optional<HttpTarget> target = ResolveHttpTarget(host, port);
    if (!target) return 0;
    const EngineSettings& settings = TheEngine().Settings();
    HttpRequestParts parts;
    parts.host = host;
    parts.port = port;
    parts.path = path.empty() ? "/" : path;
    parts.viaProxy = target->viaProxy;
    // The proxy's credentials go into the request only when it really passes through the proxy, so
    // that they are not sent to the origin server.
    parts.proxyCredentials = target->viaProxy ? settings.ProxyAuthBase64 : std::string();
    parts.userAgent = userAgent ? userAgent : "";
    parts.referrer = referrer ? referrer : "";
    parts.credentials = BasicCredentials(user ? user : "", password ? password : "");
    auto request = std::make_unique<HttpGetRequest>();
    request->request = BuildHttpRequest(parts);
    request->notifyWindow = static_cast<qv::eventloop::Target*>(notifyWindow);
    request->notifyMessage = notifyMessage;
    ::unlink(outFile);
    // The old name was removed just before, so a new file is created instead of overwriting one
    // that others may have open or linked. O_NOFOLLOW makes the open fail on a symbolic link.
    // Later failures leave this file behind, empty.
    request->outFile = ::open(outFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (request->outFile < 0) return 0;
    request->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (request->socket < 0) {
        ::close(request->outFile);
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = target->address;
    address.sin_port = htons(target->port);
    // On a non-blocking socket EINPROGRESS is the usual answer; the outcome then arrives as an
    // event. Other errors are known at once and end the call.
    if (::connect(request->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ::close(request->socket);
        ::close(request->outFile);
        return 0;
    }
    PendingGets& pending = Pending();
    qv::eventloop::EventLoop& loop = qv::eventloop::TheEventLoop();
    if (!pending.window) pending.window = loop.Create("ZANTHOR_GET", HttpGetWndProc);
    if (!loop.WatchSocket(request->socket, pending.window, kHttpGetMessage,
                          qv::eventloop::kSocketWrite | qv::eventloop::kSocketClose)) {
        ::close(request->socket);
        ::close(request->outFile);
        // The window may have been created just above for this request alone; with no other
        // request pending it goes again.
        if (pending.requests.empty()) {
            loop.Destroy(pending.window);
            pending.window = nullptr;
        }
        return 0;
    }
    // Listed only after the watch succeeded, so the error exits above have no list entry to undo.
    pending.requests.push_front(std::move(request));
    return 1;
}

}  // namespace

ZAN_NAMESPACE_END

int32_t ZAN_HTTP_Get(const char* url, const char* outFile, const char* user, const char* password,
                     const char* referrer, const char* userAgent, void* notifyWindow, uint32_t notifyMessage) {
    return qv::Guarded(0, [&]() -> int32_t {
        return zan::StartGet(url, outFile, user, password, referrer, userAgent, notifyWindow, notifyMessage);
    });
}
