// The transfer state behind the fetch calls of include/zanthor/UrlTransfer.h:
// one per engine (the library's engine object keeps it), one transfer at a time. For an ftp:// source the engine
// lists the remote files, decides which must be fetched again and fetches
// them one after the other into the source's mirror folder, driven by its
// hidden "ZANTHOR" window (a target of the library's event loop): the FTP
// client posts its notifications there, and a 1-second timer ends a
// transfer that stays idle longer than TransferTimeout. An http:// source
// is fetched the same way, file after file, by HTTP/1.0 GET requests on
// sockets the window watches (remotelogs/HttpTransfer.h). Local-file and ODBC
// profiles pass through without a transfer.
//
// Files of a source (source name: the profile file's name without its
// extension, or "<profile>_<server>" for a member of a server cluster), in
// the registration's data folder:
//   "<source>.ftp/"  the mirror folder: the local copies, named by
//                    MakeLocalLogName (remotelogs/MirrorNames.h)
//   "<source>.dir"   the download list of the last listing
//                    (remotelogs/FtpDownloadList.h)
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "remotelogs/FtpDownloadList.h"
#include "remotelogs/HttpLogResponse.h"
#include "platform/eventloop/EventLoop.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Messages of the "ZANTHOR" window.
inline constexpr uint32_t kFtpReceiveMessage = qv::eventloop::kUser + 80;  // FtpRecvFile notifications
inline constexpr uint32_t kFtpSendMessage = qv::eventloop::kUser + 95;     // FtpSendFile notifications
inline constexpr uint32_t kHttpSocketMessage = qv::eventloop::kUser + 120;  // download socket events
inline constexpr uint32_t kUrlTimerId = 1;

struct TransferState {
    TransferState() = default;
    ~TransferState();
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

    int32_t protocol = 0;  // 1 FTP, 2 HTTP, of the current transfer
    qv::eventloop::Target* progressWindow = nullptr;
    qv::eventloop::Target* urlWindow = nullptr;
    int32_t urlWindowExists = 0;
    int32_t busy = 0;            // a download or upload runs
    int32_t connectionOpen = 0;  // an FTP session or the HTTP socket is open
    int32_t listReady = 0;       // the transfer list describes a local mirror
    int32_t downloadMode = 0;    // kDownload* (remotelogs/FtpListing.h)
    int32_t currentIndex = 0;    // the entry of newList being fetched
    uint64_t totalBytes = 0;
    uint64_t doneBytes = 0;
    uint64_t lastReportedBytes = 0;
    uint64_t localSize = 0;
    int outputFile = -1;  // the local file of the transfer, open for its size
    int32_t idleSeconds = 0;
    timespec processStartTime{};  // the first ZAN_OpenURL of the process (coarse clock)
    FtpDownloadList newList;
    FtpDownloadList oldList;
    std::string listPath;              // the ".dir" file of newList
    std::vector<uint8_t> fetched;      // per entry of newList: fetched whole by this transfer
    // HTTP downloads (remotelogs/HttpTransfer.h).
    int httpSocket = -1;
    int headSocket = -1;             // the second request of a resumption whose tail changed
    int32_t headRequestStarted = 0;
    bool wholeFileAsked = false;     // the current file is asked for whole (its range was refused)
    std::string httpHost;            // of the source URL
    int32_t httpPort = 80;
    uint32_t targetAddress = 0;      // where the requests go (the proxy or the host), network order
    uint16_t targetPort = 0;
    bool viaProxy = false;
    std::string basicCredentials;    // Base64 of "user:password", or empty
    HttpLogResponse response;        // the answer on httpSocket
    HttpLogResponse headResponse;    // the answer on headSocket
    // A download ended by an error (a refused status, a receive error, a
    // time-out, an early close): ZAN_CloseURL reports the failure.
    int32_t transferFailed = 0;
    // The server list of the latest transfer opened; made by the first
    // registration (MakeTransferServerList) or the first ZAN_OpenURL, kept
    // until the engine goes.
    ServerList* servers = nullptr;
};

// The transfer state of the library's engine.
TransferState& TheTransferState();

// Makes the transfer server list when there is none yet; false when memory
// ran short.
bool MakeTransferServerList();

// The path of a profile file named to ZAN_OpenURL: a text holding a folder
// separator is taken as it is, a bare name lies in the profile folder.
std::string TransferProfilePath(const char* profileFileName);

ZAN_NAMESPACE_END
