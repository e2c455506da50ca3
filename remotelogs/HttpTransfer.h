// The HTTP side of a log transfer (remotelogs/UrlTransfer.h): every name of
// an http:// source's path list is one remote file, and every file of the
// list is fetched, one after another, over its own connection:
//  - a local copy under 1024 bytes (or any copy outside "Detect" mode) is
//    fetched whole;
//  - in "Detect" mode a longer copy is resumed: the request asks for the
//    file from 1024 bytes before the copy's end, and a changed tail brings a
//    second request for the head (remotelogs/HttpLogResponse.h).
// Requests go to the proxy when ProxyEnable is set and HttpProxy resolves,
// else to the host of the URL, on the URL's port (remotelogs/HttpRequest.h).
// The sockets are watched by the transfer's "ZANTHOR" window, whose handler
// passes their events here (kHttpSocketMessage).
//
// A status other than 200 and 206, a receive error and a connection that
// closes early end the transfer: the last URL error text says why, the
// transfer is marked failed (ZAN_CloseURL answers ZAN_URL_FAILED), and the
// mirror keeps what it had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Flavor.h"
#include "remotelogs/FtpDownloadList.h"

ZAN_NAMESPACE_BEGIN

// The list of an HTTP source: one entry per token of pathList ("|" and
// blanks separate them), remote path host + token (a "/" put in front of a
// token without one), listing "HTTP"; a remote path listed twice counts
// once. The local names of the previous run's list are carried over (never
// marked unchanged: a remote file is always asked for again).
void BuildHttpDownloadList(const std::string& host, const std::string& pathList, FtpDownloadList& newList,
                           const FtpDownloadList& oldList, const std::string& mirrorFolder);

// Where requests for host:port go: the proxy (resolved once per settings
// load) or the host. Nothing when the name does not resolve.
struct HttpTarget {
    uint32_t address = 0;  // network order
    uint16_t port = 0;
    bool viaProxy = false;
};
std::optional<HttpTarget> ResolveHttpTarget(const std::string& host, int32_t port);

// A stream socket connected to the target (the connection awaited), then
// made non-blocking; -1 on failure with errno set.
int ConnectHttpTarget(uint32_t address, uint16_t port);

// Sends all of text on a connected socket (waiting while it is full, up to
// TransferTimeout); false on failure.
bool SendAll(int socket, const std::string& text);

// Starts the transfer of entry currentIndex and those after it: resolves
// the target, creates the window and sends the first request. False (with
// the URL error text set) when it could not start.
bool StartHttpTransfer(const std::string& host, int32_t port, const std::string& user, const std::string& password);

// An event of a watched download socket (qv::eventloop::kSocket* bits).
void OnHttpSocketEvent(int socket, uint32_t events);

// Closes the download sockets that are open.
void CloseHttpSockets();

ZAN_NAMESPACE_END
