/*
 * Lets a host open, poll and close the fetching of a profile's logs, for logs that need no
 * download: profiles with remote servers are refused. ZAN_OpenURL reads the profile and copies its
 * server list into the engine's one TransferState, which the polling calls read. ZAN_CloseURL
 * releases the handle and scans the log files over that list, and ZAN_FreeURL then closes and
 * clears the profile's log files. The state is shared, so a second open replaces the list and
 * counters of the first.
 */
#include "logsource/UrlTransfer.h"

#include <cstring>
#include <memory>
#include <new>

#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/ProfileLogScan.h"
#include "profile/AnalysisProfile.h"
#include "profile/AnalysisProfileFiles.h"
#include "qv/ExportGuard.h"
#include "zanthor/ProfileFile.h"
#include "zanthor/ServerList.h"
#include "zanthor/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The handle a host holds while a transfer is open.
struct TransferHandle {
    void* progressWindow = nullptr;
};

bool IsRemote(int32_t protocol) { return protocol == 1 || protocol == 2; }

}  // namespace

TransferState::~TransferState() { ServerList_Free(servers); }

TransferState& TheTransferState() { return TheEngine().State<TransferState>(); }

// The list is made once and kept in the state; later opens copy over it.
bool MakeTransferServerList() {
    TransferState& state = TheTransferState();
    if (!state.servers) state.servers = ServerList_New();
    return state.servers != nullptr;
}

// A name holding a slash or backslash is used as it stands; a bare name gets ProfileFolder() put
// directly in front, with no separator added here.
std::string TransferProfilePath(const char* profileFileName) {
    std::string name = profileFileName ? profileFileName : "";
    if (name.find_first_of("/\\") != std::string::npos) return name;
    return ProfileFolder() + name;
}

ZAN_NAMESPACE_END

uint16_t ZAN_OpenURL(void* progressWindow, const char* profileFileName, void** transfer) {
    // Cleared first, so every failing return leaves the host a null handle.
    if (transfer) *transfer = nullptr;
    if (!profileFileName || !transfer) return ZAN_URL_FAILED;
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        zan::TransferState& state = zan::TheTransferState();
        state.progressWindow = progressWindow;
        zan::ProfilePtr profile(AnalysisProfile_New());
        if (!profile) return ZAN_URL_FAILED;
        if (!::ReadZanthFile(zan::TransferProfilePath(profileFileName).c_str(), profile.get()))
            return ZAN_URL_FAILED;
        state.listReady = 0;
        ServerList& servers = profile->Servers;
        int32_t protocol = ServerList_GetProtocol(&servers);
        // For a cluster the members decide, not the list's own protocol: one remote member refuses
        // the whole open.
        if (ServerList_GetIsCluster(&servers)) {
            // Members fetched from remote servers need the transfer itself.
            for (uint32_t i = 0; i < ServerList_Count(&servers); ++i)
                if (zan::IsRemote(ServerInfo_GetProtocol(ServerList_Get(&servers, i)))) return ZAN_URL_FAILED;
        } else if (zan::IsRemote(protocol)) {
            return ZAN_URL_FAILED;
        } else if (protocol != 0 && protocol != 4) {
            // Succeeds without a handle: *transfer stays null and the shared list is not filled
            // from this profile.
            return ZAN_URL_OK;
        }
        if (!zan::MakeTransferServerList()) return ZAN_URL_FAILED;
        ServerList* list = state.servers;
        auto* handle = new (std::nothrow) zan::TransferHandle;
        if (!handle) return ZAN_URL_FAILED;
        handle->progressWindow = progressWindow;
        ServerList_Copy(list, &servers);
        state.protocol = protocol;
        state.downloadMode = 0;
        state.busy = 0;
        // With all counters at 0, ZAN_PeekURL answers ZAN_URL_FAILED and the percentage is 0
        // straight after an open.
        state.totalBytes = state.doneBytes = state.lastReportedBytes = 0;
        *transfer = handle;
        return ZAN_URL_OK;
    });
}

uint16_t ZAN_PeekURL(void) {
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        const zan::TransferState& state = zan::TheTransferState();
        // 0 means still going, for example 40 of 100 bytes done; ZAN_URL_FAILED means nothing is
        // left to wait for.
        return state.busy || state.doneBytes < state.totalBytes ? 0 : ZAN_URL_FAILED;
    });
}

uint16_t ZAN_GetURLDonePercent(void* transfer) {
    (void)transfer;
    return qv::Guarded(0, [&]() -> uint16_t {
        zan::TransferState& state = zan::TheTransferState();
        state.lastReportedBytes = state.doneBytes;
        // Keeps the division below from dividing by zero. With 50 of 200 bytes done the answer is
        // 25.
        if (state.totalBytes == 0) return 0;
        return static_cast<uint16_t>(state.doneBytes * 100 / state.totalBytes);
    });
}

void ZAN_CloseFTP(int32_t ignored, void* transfer, AnalysisProfile* profile) {
    (void)ignored, (void)profile;
    qv::Guarded([&] {
        zan::TransferState& state = zan::TheTransferState();
        state.busy = 0;
        // Frees the handle ZAN_OpenURL made, so it may be passed only once; null is fine.
        delete static_cast<zan::TransferHandle*>(transfer);
    });
}

uint16_t ZAN_CloseURL(int32_t hostContext, void* transfer, AnalysisProfile* profile) {
    // Comes before the profile check, so the handle is released even when there is no profile to
    // scan.
    ZAN_CloseFTP(0, transfer, profile);
    if (!profile) return 0;
    return qv::Guarded(ZAN_URL_FAILED, [&]() -> uint16_t {
        std::unique_ptr<ServerList, decltype(&ServerList_Free)> copy(ServerList_New(), &ServerList_Free);
        if (!copy) return ZAN_URL_FAILED;
        // The scan gets a list of its own, and the shared one stays as the open left it.
        ServerList_Copy(copy.get(), zan::TheTransferState().servers);
        int result = zan::AnalysisProfile_ScanLogFiles(reinterpret_cast<void*>(static_cast<intptr_t>(hostContext)),
                                                       profile, copy.get());
        copy.reset();
        // Only the lowest bit decides: a result of 3 sets FastRefresh and answers 0, while 2
        // clears it and is passed on as 2.
        if (result & 1) {
            profile->FastRefresh = 1;
            return 0;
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
        // The server list itself stays in the state for the next open.
        zan::TheTransferState().listReady = 0;
        return 0;
    });
}
