#include "remotelogs/UrlTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "remotelogs/FtpListing.h"
#include "remotelogs/HttpTransfer.h"
#include "logsource/LogSourcePath.h"
#include "remotelogs/MirrorNames.h"
#include "remotelogs/NetLib.h"
#include "logsource/ProfileLogScan.h"
#include "remotelogs/TransferProgress.h"
#include "remotelogs/UrlErrors.h"
#include "remotelogs/UrlWindow.h"
#include "platform/ftp/Ftp.h"
#include "profile/AnalysisProfile.h"
#include "profile/AnalysisProfileFiles.h"
#include "profile/LogProtocol.h"
#include "profile/ServerList.h"
#include "qv/ExportGuard.h"
#include "zanthor/ProfileFile.h"
#include "zanthor/ServerList.h"
#include "zanthor/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN

namespace {

// How long one ZAN_PeekURL lets the transfer run at most.
constexpr int kPeekPumpMs = 100;
// The FTP client's time-out for the server's answers.
constexpr int kFtpAnswerSeconds = 120;

// The handle a host holds while a transfer is open.
struct TransferHandle {
    void* progressWindow = nullptr;
};

bool IsRemote(int32_t protocol) { return protocol == LOG_PROTOCOL_FTP || protocol == LOG_PROTOCOL_HTTP; }

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A source name that names files in the data folder and nowhere else.
bool IsBareName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::string MirrorFolderOf(const std::string& sourceName) { return TheEngine().DataFolder() + sourceName + ".ftp"; }
std::string ListPathOf(const std::string& sourceName) { return TheEngine().DataFolder() + sourceName + ".dir"; }

// The clock file times come from, so a list written in this process never
// looks older than the process's first transfer.
timespec CoarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool NotBefore(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

void CloseOutputFile() {
    TransferState& state = TheTransferState();
    if (state.outputFile >= 0) ::close(state.outputFile);
    state.outputFile = -1;
}

// Opens the local file of the transfer (created empty when missing) and
// takes its size; false when it cannot be opened.
bool OpenOutputFile(const std::string& localFile) {
    TransferState& state = TheTransferState();
    CloseOutputFile();
    if (localFile.empty()) return false;
    state.outputFile = ::open(localFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (state.outputFile < 0) return false;
    struct stat st;
    state.localSize = ::fstat(state.outputFile, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

// A download that did not fetch every file it had to leaves those files'
// listing lines empty in the list file, so the next run fetches them again
// instead of taking the old copy for the current one.
void ForgetUnfetchedListings() {
    TransferState& state = TheTransferState();
    if (state.listPath.empty() || state.downloadMode == kDownloadNothing) return;
    bool changed = false;
    for (size_t i = 0; i < state.newList.entries.size(); ++i) {
        FtpDownloadEntry& entry = state.newList.entries[i];
        if (NeedsFetch(i) && (i >= state.fetched.size() || !state.fetched[i]) && !entry.listing.empty()) {
            entry.listing.clear();
            changed = true;
        }
    }
    if (changed) WriteFtpDownloadList(state.listPath.c_str(), state.newList);
}

void FreeLists() {
    TransferState& state = TheTransferState();
    state.newList = FtpDownloadList{};
    state.oldList = FtpDownloadList{};
    state.fetched.clear();
    state.listPath.clear();
}

ServerList* TransferList() {
    MakeTransferServerList();
    return TheTransferState().servers;
}

// Files a download still wrote to when the process ended ("<name>.part",
// which no local name can be): the mirror's files are all read as logs.
void RemovePartFiles(const std::string& mirror) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(mirror, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0 && entry.is_regular_file(error))
            ::unlink(entry.path().c_str());
    }
}

struct RemoteSource {
    std::string name;  // source name: the list and mirror folder are named after it
    std::string url;   // "ftp://host[:port]/path list"
    std::string user;
    std::string password;
};

enum class Prepared { kFailed, kNothingToFetch, kGoOn };

// The steps every remote source takes before it is listed: its mirror
// folder, its old list and the "Once" shortcut (fetched in this process
// already, and the source is the same). Fills *pathList, *host and *port.
Prepared PrepareSource(const RemoteSource& source, int32_t mode, std::string* pathList, std::string* host,
                       int32_t* port, std::string* localFile) {
    TransferState& state = TheTransferState();
    Engine& engine = TheEngine();
    std::string mirror = MirrorFolderOf(source.name);
    std::error_code error;
    std::filesystem::create_directories(mirror, error);
    if (!std::filesystem::is_directory(mirror, error)) {
        URLErrorText(qv::ftp::kFtpLocalFileError);
        return Prepared::kFailed;
    }
    RemovePartFiles(mirror);
    std::string path;
    SplitLogURL(path, source.url.c_str(), host, port);
    state.downloadMode = mode;
    *pathList = NormalizeLogPath(path, engine.DataFolder()).substr(0, kDownloadPathChars);
    if (state.processStartTime.tv_sec == 0 && state.processStartTime.tv_nsec == 0) state.processStartTime = CoarseNow();

    state.listPath = ListPathOf(source.name);
    struct stat listStat;
    bool listExists = ::stat(state.listPath.c_str(), &listStat) == 0;
    ReadFtpDownloadList(state.listPath.c_str(), state.oldList);
    state.newList = FtpDownloadList{};
    state.fetched.clear();

    if (mode == kDownloadOnce && !state.oldList.entries.empty() && listExists &&
        state.oldList.sourceText == *pathList && NotBefore(listStat.st_mtim, state.processStartTime) &&
        IsMirrorPath(mirror, state.oldList.entries.front().localPath)) {
        SendProgressText(kFetchingTextId, *pathList);
        *localFile = state.oldList.entries.front().localPath;
        WriteFtpDownloadList(state.listPath.c_str(), state.oldList);
        state.downloadMode = kDownloadNothing;
        state.listReady = 1;
        state.doneBytes = state.totalBytes;
        return Prepared::kNothingToFetch;
    }
    return Prepared::kGoOn;
}

// What a listed source has to do after its download list was built.
enum class Listed { kEmpty, kNothingToFetch, kFetch };

// Names the local files of the new list, stores the list, and walks to the
// first file that must be fetched; *localFile names the list's first file.
// An empty list sets the error text.
Listed ReadyDownloadList(const std::string& mirror, std::string* localFile) {
    TransferState& state = TheTransferState();
    MakeLocalLogName(mirror, state.newList);
    WriteFtpDownloadList(state.listPath.c_str(), state.newList);
    if (state.newList.entries.empty()) {
        URLErrorText(kUrlErrorNoFile);
        return Listed::kEmpty;
    }
    state.fetched.assign(state.newList.entries.size(), 0);
    state.listReady = 1;
    *localFile = state.newList.entries.front().localPath;
    state.currentIndex = 0;
    WalkToNextFetch();
    if (static_cast<size_t>(state.currentIndex) < state.newList.entries.size()) return Listed::kFetch;
    // Every file is as it was.
    state.downloadMode = kDownloadNothing;
    state.doneBytes = state.totalBytes;
    return Listed::kNothingToFetch;
}

// Lists one HTTP source (every name of its path list is one file) and
// starts fetching the first file; the rest follow one after another.
uint16_t StartHttpSource(const RemoteSource& source, int32_t mode, std::string* localFile) {
    TransferState& state = TheTransferState();
    std::string pathList, host;
    int32_t port = 0;
    switch (PrepareSource(source, mode, &pathList, &host, &port, localFile)) {
    case Prepared::kFailed:
        return ZAN_URL_FAILED;
    case Prepared::kNothingToFetch:
        return ZAN_URL_OK;
    case Prepared::kGoOn:
        break;
    }
    if (!NetLib_IsLoaded()) {
        URLErrorText(qv::ftp::kFtpNotReady);
        return ZAN_URL_FAILED;
    }
    std::string mirror = MirrorFolderOf(source.name);
    SendLoginText(kHttpLoginTextId, source.user, host);
    SendProgress(kProgressLoggedInMessage);
    BuildHttpDownloadList(host, pathList, state.newList, state.oldList, mirror);
    switch (ReadyDownloadList(mirror, localFile)) {
    case Listed::kEmpty:
        return ZAN_URL_FAILED;
    case Listed::kNothingToFetch:
        return ZAN_URL_OK;
    case Listed::kFetch:
        break;
    }
    if (!StartHttpTransfer(host, port, source.user, source.password)) {
        state.listReady = 0;
        return ZAN_URL_FAILED;
    }
    return ZAN_URL_OK;
}

// Lists one FTP source and starts fetching the first file that must be
// fetched (steps shared by single sources and cluster members). On success
// the transfer runs, or nothing is to be fetched (downloadMode -1), and
// *localFile names the file to open as the transfer's local file.
uint16_t StartFtpSource(const RemoteSource& source, int32_t mode, std::string* localFile) {
    TransferState& state = TheTransferState();
    Engine& engine = TheEngine();
    std::string mirror = MirrorFolderOf(source.name);
    std::string pathList, host;
    int32_t port = 0;
    switch (PrepareSource(source, mode, &pathList, &host, &port, localFile)) {
    case Prepared::kFailed:
        return ZAN_URL_FAILED;
    case Prepared::kNothingToFetch:
        return ZAN_URL_OK;
    case Prepared::kGoOn:
        break;
    }

    const EngineSettings& settings = engine.Settings();
    if (!NetLib_IsLoaded()) {
        URLErrorText(qv::ftp::kFtpNotReady);
        return ZAN_URL_FAILED;
    }
    qv::ftp::FtpSetSynchronousMode();
    qv::ftp::FtpSetDefaultPort(port);
    qv::ftp::FtpSetDefaultTimeOut(kFtpAnswerSeconds);
    // Listings open data connections too: they follow the same mode.
    qv::ftp::FtpSetPassiveMode(settings.FTPPassive != 0);
    SendLoginText(kFtpLoginTextId, source.user, host);
    int result = qv::ftp::FtpLogin(host.c_str(), source.user.c_str(), source.password.c_str(), nullptr, 0);
    if (result != qv::ftp::kFtpOk) {
        URLErrorText(result);
        return ZAN_URL_FAILED;
    }
    SendProgress(kProgressLoggedInMessage);
    ParseFtpDirListing(engine.DataFolder(), mirror, pathList, state.newList, state.oldList, mode);
    Listed listed = ReadyDownloadList(mirror, localFile);
    if (listed != Listed::kFetch) {
        qv::ftp::FtpCloseConnection();
        return listed == Listed::kEmpty ? ZAN_URL_FAILED : ZAN_URL_OK;
    }
    if (!CreateURLWindow()) {
        qv::ftp::FtpCloseConnection();
        return ZAN_URL_FAILED;
    }
    qv::ftp::FtpSetAsynchronousMode();
    state.connectionOpen = 1;
    result = StartEntryDownload();
    if (result != qv::ftp::kFtpOk) {
        URLErrorText(result);
        state.listReady = 0;
        state.busy = 0;
        state.connectionOpen = 0;
        if (IsMirrorPath(mirror, *localFile)) ::unlink(localFile->c_str());
        ::unlink(state.listPath.c_str());
        qv::ftp::FtpCloseConnection();
        DestroyURLWindow();
        return ZAN_URL_FAILED;
    }
    return ZAN_URL_OK;
}

// The source of the profile's server list as one to fetch.
RemoteSource SourceOf(const ServerInfo* server, const std::string& name, const std::string& url) {
    RemoteSource source;
    source.name = name;
    source.url = url;
    source.user = FieldText(server->Username, sizeof server->Username);
    source.password = FieldText(server->Password, sizeof server->Password);
    return source;
}

// Waits for the transfer of one cluster member, showing its percent.
// Answers the host's cancel flag (0 when it ran to its end).
int32_t WaitForClusterMember(void* handle) {
    int32_t sentPercent = -1;
    for (;;) {
        int32_t* cancel = TheEngine().CancelFlag();
        if ((cancel && *cancel) || ZAN_PeekURL() != 0) break;
        int32_t percent = ZAN_GetURLDonePercent(handle);
        if (percent != sentPercent) SendProgress(kProgressPercentMessage, static_cast<uintptr_t>(percent));
        sentPercent = percent;
    }
    SendProgress(kProgressPercentMessage, ZAN_GetURLDonePercent(handle));
    int32_t* cancel = TheEngine().CancelFlag();
    return cancel ? *cancel : 0;
}

// Fetches every remote member of a server cluster in turn; each one becomes
// a local source of its mirror folder in the transfer list.
uint16_t OpenClusterURLs(AnalysisProfile* profile, const std::string& profileName, TransferHandle* handle) {
    TransferState& state = TheTransferState();
    ServerList& servers = profile->Servers;
    for (uint32_t i = 0; i < ServerList_Count(&servers); ++i) {
        ServerInfo* server = ServerList_Get(&servers, i);
        int32_t protocol = EntryProtocol(&servers, server);
        if (!IsRemote(protocol)) continue;
        std::string name = profileName + "_" + FieldText(server->Name, sizeof server->Name);
        if (!IsBareName(name)) return ZAN_URL_FAILED;
        std::string url = std::string(GetProtocolPrefix(protocol)) + FieldText(server->Path, sizeof server->Path);
        state.protocol = protocol;
        std::string localFile;
        RemoteSource source = SourceOf(server, name, url);
        uint16_t started = protocol == LOG_PROTOCOL_HTTP
                               ? StartHttpSource(source, profile->IncrementalUpdate, &localFile)
                               : StartFtpSource(source, profile->IncrementalUpdate, &localFile);
        if (started != ZAN_URL_OK) return ZAN_URL_FAILED;
        state.downloadMode = profile->IncrementalUpdate;
        if (state.outputFile < 0 && !OpenOutputFile(localFile)) {
            CloseTransferConnection();
            DestroyURLWindow();
            return ZAN_URL_FAILED;
        }
        int32_t cancel = WaitForClusterMember(handle);
        if (cancel == 2) {
            CloseTransferConnection();
            ::unlink(ListPathOf(name).c_str());
            return ZAN_URL_FAILED;
        }
        // A member left running by a cancel goes no further.
        CloseTransferConnection();
        ForgetUnfetchedListings();
        CloseOutputFile();
        if (state.transferFailed) return ZAN_URL_FAILED;
        SetServerItem(&servers, LOG_PROTOCOL_FILE, "", (MirrorFolderOf(name) + "/*.*").c_str(), "", "", i);
        state.listReady = 1;
    }
    ServerList* list = TransferList();
    if (!list) return ZAN_URL_FAILED;
    ServerList_Copy(list, &servers);
    return ZAN_URL_OK;
}

}  // namespace

TransferState::~TransferState() { ServerList_Free(servers); }

TransferState& TheTransferState() { return TheEngine().State<TransferState>(); }

bool MakeTransferServerList() {
    TransferState& state = TheTransferState();
    if (!state.servers) state.servers = ServerList_New();
    return state.servers != nullptr;
}

std::string TransferProfilePath(const char* profileFileName) {
    std::string name = profileFileName ? profileFileName : "";
    if (name.find_first_of("/\\") != std::string::npos) return name;
    return ProfileFolder() + name;
}

ZAN_NAMESPACE_END

uint16_t ZAN_OpenURL(void* progressWindow, const char* profileFileName, void** transfer) {
    if (transfer) *transfer = nullptr;
    if (!profileFileName || !transfer) return ZAN_URL_FAILED;
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        zan::TransferState& state = zan::TheTransferState();
        if (state.busy || state.connectionOpen) {
            zan::URLErrorText(qv::ftp::kFtpBusy);  // one transfer at a time
            return ZAN_URL_FAILED;
        }
        zan::ClearURLError();
        zan::CloseOutputFile();
        zan::FreeLists();
        state.transferFailed = 0;
        state.progressWindow = static_cast<qv::eventloop::Target*>(progressWindow);
        std::string fileName = profileFileName;
        size_t slash = fileName.find_last_of("/\\");
        if (slash != std::string::npos) fileName.erase(0, slash + 1);
        std::string sourceName = fileName.substr(0, fileName.rfind('.'));
        zan::ProfilePtr profile(AnalysisProfile_New());
        if (!profile) return ZAN_URL_FAILED;
        if (!::ReadZanthFile(zan::TransferProfilePath(profileFileName).c_str(), profile.get()))
            return ZAN_URL_FAILED;

        state.listReady = 0;
        state.connectionOpen = 0;
        state.busy = 0;
        state.totalBytes = state.doneBytes = state.lastReportedBytes = 0;
        ServerList& servers = profile->Servers;
        char display[SERVERLIST_DISPLAY_NAME_SIZE];
        ServerList_GetDisplayName(&servers, display);
        zan::SendConnectingText(display);

        ServerList* list = zan::TransferList();
        if (!list) return ZAN_URL_FAILED;
        auto* handle = new (std::nothrow) zan::TransferHandle{progressWindow};
        if (!handle) return ZAN_URL_FAILED;
        std::unique_ptr<zan::TransferHandle> owned(handle);

        // The streaming-media engine fetches a single server only: a cluster
        // takes the single-source road below, where a remote one is refused.
        if (!zan::Flavor::kStream && ServerList_GetIsCluster(&servers)) {
            state.downloadMode = profile->IncrementalUpdate;
            if (zan::OpenClusterURLs(profile.get(), zan::FieldText(profile->Name, sizeof profile->Name), handle) !=
                ZAN_URL_OK)
                return ZAN_URL_FAILED;
            state.busy = 0;
            state.totalBytes = state.doneBytes;
            *transfer = owned.release();
            return ZAN_URL_OK;
        }

        int32_t protocol = ServerList_GetProtocol(&servers);
        state.protocol = protocol;
        if (protocol == LOG_PROTOCOL_FILE || protocol == LOG_PROTOCOL_ODBC) {
            ServerList_Copy(list, &servers);
            state.downloadMode = 0;
            *transfer = owned.release();
            return ZAN_URL_OK;
        }
        if (!zan::IsRemote(protocol)) return ZAN_URL_OK;
        if (uint32_t count = ServerList_Count(&servers); count != 1) {
            if constexpr (zan::Flavor::kStream)
                zan::SetURLErrorMessage("The profile names " + std::to_string(count) +
                                        " log servers; logs are fetched from a single server only");
            return ZAN_URL_FAILED;
        }
        if (!zan::IsBareName(sourceName)) return ZAN_URL_FAILED;

        ServerInfo* server = ServerList_Get(&servers, 0);
        std::string localFile;
        zan::RemoteSource source = zan::SourceOf(server, sourceName, display);
        if (protocol == LOG_PROTOCOL_HTTP) {
            if (zan::StartHttpSource(source, profile->IncrementalUpdate, &localFile) != ZAN_URL_OK)
                return ZAN_URL_FAILED;
        } else if (zan::StartFtpSource(source, profile->IncrementalUpdate, &localFile) != ZAN_URL_OK) {
            return ZAN_URL_FAILED;
        }

        // The transfer runs (or had nothing to do): its local file, and the
        // mirror folder as the profile's log source. An HTTP download holds
        // the file it writes open already.
        state.downloadMode = profile->IncrementalUpdate;
        if (state.outputFile < 0 && !zan::OpenOutputFile(localFile)) {
            zan::CloseTransferConnection();
            zan::DestroyURLWindow();
            zan::ForgetUnfetchedListings();
            return ZAN_URL_FAILED;
        }
        ServerList_Copy(list, &servers);
        ServerList_SetProtocol(list, LOG_PROTOCOL_FILE);
        zan::SetServerItem(list, LOG_PROTOCOL_FILE, server->Name, (zan::MirrorFolderOf(sourceName) + "/*.*").c_str(),
                           "", "", 0);
        state.listReady = 1;
        *transfer = owned.release();
        return ZAN_URL_OK;
    });
}

uint16_t ZAN_PeekURL(void) {
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        const zan::TransferState& state = zan::TheTransferState();
        auto running = [&state] { return state.busy || state.doneBytes < state.totalBytes; };
        if (running()) qv::eventloop::TheEventLoop().Pump(zan::kPeekPumpMs);
        return running() ? 0 : ZAN_URL_FAILED;
    });
}

uint16_t ZAN_GetURLDonePercent(void* transfer) {
    (void)transfer;
    return qv::Guarded(0, [&]() -> uint16_t {
        zan::TransferState& state = zan::TheTransferState();
        if (state.doneBytes != state.lastReportedBytes) {
            char text[32];
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(state.doneBytes));
            zan::SendProgress(zan::kProgressBytesMessage, 0, reinterpret_cast<intptr_t>(text));
            state.lastReportedBytes = state.doneBytes;
        }
        if (state.totalBytes == 0) return 0;
        return static_cast<uint16_t>(state.doneBytes * 100 / state.totalBytes);
    });
}

void ZAN_CloseFTP(int32_t ignored, void* transfer, AnalysisProfile* profile) {
    (void)ignored;
    qv::Guarded([&] {
        zan::TransferState& state = zan::TheTransferState();
        int32_t protocol = profile ? ServerList_GetProtocol(&profile->Servers) : LOG_PROTOCOL_FILE;
        // The web engine announces the end of FTP and HTTP transfers; the
        // streaming-media engine that of every source but local files, an
        // ODBC source with a message of its own.
        bool announce = zan::Flavor::kStream ? profile && protocol != LOG_PROTOCOL_FILE : profile && zan::IsRemote(protocol);
        if (announce) zan::SendProgress(zan::kProgressClosingMessage);
        zan::CloseTransferConnection();
        zan::DestroyURLWindow();
        if (announce)
            zan::SendProgress(zan::Flavor::kStream && protocol == LOG_PROTOCOL_ODBC ? zan::kProgressClosedOdbcMessage
                                                                                    : zan::kProgressClosedMessage);
        state.busy = 0;
        zan::ForgetUnfetchedListings();
        zan::CloseOutputFile();
        zan::FreeLists();
    });
    // The handle goes even when closing failed.
    delete static_cast<zan::TransferHandle*>(transfer);
}

uint16_t ZAN_CloseURL(int32_t hostContext, void* transfer, AnalysisProfile* profile) {
    bool failed = qv::Guarded(false, [] { return zan::TheTransferState().transferFailed != 0; });
    ZAN_CloseFTP(0, transfer, profile);
    if (!profile) return failed ? ZAN_URL_FAILED : 0;
    // A download that failed leaves the mirror as it was, and the profile
    // without a log list: the report run refuses it.
    if (failed) return ZAN_URL_FAILED;
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        std::unique_ptr<ServerList, decltype(&ServerList_Free)> copy(ServerList_New(), &ServerList_Free);
        if (!copy) return ZAN_URL_FAILED;
        ServerList_Copy(copy.get(), zan::TheTransferState().servers);
        int result = zan::ScanProfileLogFiles(reinterpret_cast<void*>(static_cast<intptr_t>(hostContext)), profile,
                                              copy.get());
        copy.reset();
        if constexpr (zan::Flavor::kStream) {
            // Any answer but 0 means the list was built.
            profile->FastRefresh = result != 0 ? 1 : 0;
            return result != 0 ? 0 : ZAN_URL_FAILED;
        }
        if (result & 1) {
            profile->FastRefresh = 1;
            // Times were found, but not in every log.
            return static_cast<uint16_t>(result & zan::kListUnreadable);
        }
        profile->FastRefresh = 0;
        return static_cast<uint16_t>(result);
    });
}

uint16_t ZAN_FreeURL(AnalysisProfile* profile) {
    return qv::Guarded(0, [&]() -> uint16_t {
        if (profile) {
            zan::FileInfo_CloseAll(&profile->LogFiles);
            zan::FileInfo_Clear(&profile->LogFiles);
        }
        zan::TheTransferState().listReady = 0;
        return 0;
    });
}

uint16_t ZAN_Cre8URL(void* progressWindow, const char* url, const char* user, const char* password,
                     const char* localFile, void** transfer) {
    if (transfer) *transfer = nullptr;
    if (!url || !localFile || !transfer) return ZAN_URL_FAILED;
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        zan::TransferState& state = zan::TheTransferState();
        if (state.busy || state.connectionOpen) {
            zan::URLErrorText(qv::ftp::kFtpBusy);
            return ZAN_URL_FAILED;
        }
        zan::ClearURLError();
        zan::CloseOutputFile();
        zan::FreeLists();
        zan::DestroyURLWindow();
        state.progressWindow = static_cast<qv::eventloop::Target*>(progressWindow);
        state.listReady = 0;
        state.connectionOpen = 0;
        state.totalBytes = state.doneBytes = state.lastReportedBytes = 0;
        zan::SendConnectingText(url);
        // The handle is made before anything starts, so that running out of
        // memory cannot leave an upload running without one.
        std::unique_ptr<zan::TransferHandle> handle(new (std::nothrow) zan::TransferHandle{progressWindow});
        if (!handle) return ZAN_URL_FAILED;

        std::string path, host;
        int32_t port = 0;
        int32_t protocol = zan::SplitLogURL(path, url, &host, &port);
        if (protocol == LOG_PROTOCOL_ODBC) return ZAN_URL_OK;
        if (protocol != LOG_PROTOCOL_FTP) return ZAN_URL_FAILED;
        state.protocol = protocol;
        if (!zan::NetLib_IsLoaded()) {
            zan::URLErrorText(qv::ftp::kFtpNotReady);
            return ZAN_URL_FAILED;
        }
        std::string remote = zan::NormalizeLogPath(path, zan::TheEngine().DataFolder());
        std::string userName = user ? user : "";
        qv::ftp::FtpSetSynchronousMode();
        qv::ftp::FtpSetDefaultPort(port);
        qv::ftp::FtpSetDefaultTimeOut(zan::kFtpAnswerSeconds);
        qv::ftp::FtpSetPassiveMode(zan::TheEngine().Settings().FTPPassive != 0);
        zan::SendLoginText(zan::kFtpLoginTextId, userName, host);
        int result = qv::ftp::FtpLogin(host.c_str(), userName.c_str(), password ? password : "", nullptr, 0);
        if (result != qv::ftp::kFtpOk) {
            zan::URLErrorText(result);
            return ZAN_URL_FAILED;
        }
        state.totalBytes = 0;
        if (!zan::CreateURLWindow()) {
            qv::ftp::FtpCloseConnection();
            return ZAN_URL_FAILED;
        }
        qv::ftp::FtpSetAsynchronousMode();
        result = qv::ftp::FtpSendFile(localFile, remote.c_str(), 'I', true, state.urlWindow, zan::kFtpSendMessage);
        if (result != qv::ftp::kFtpOk) {
            zan::URLErrorText(result);
            qv::ftp::FtpCloseConnection();
            zan::DestroyURLWindow();
            return ZAN_URL_FAILED;
        }
        state.busy = state.connectionOpen = 1;
        zan::SendProgress(zan::kProgressUploadMessage, 0, reinterpret_cast<intptr_t>(remote.c_str()));
        if (uint64_t size = qv::ftp::FtpBytesToBeTransferred()) state.totalBytes = size;
        state.doneBytes = 0;
        *transfer = handle.release();
        return ZAN_URL_OK;
    });
}
