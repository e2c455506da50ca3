// The transfer state behind the fetch calls of include/zanthor/UrlTransfer.h:
// one per engine (the library's engine object keeps it). Local-file and ODBC
// profiles pass through it without a transfer; remote sources are refused
// until their transfer is built.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

struct TransferState {
    TransferState() = default;
    ~TransferState();
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

    int32_t protocol = 0;
    void* progressWindow = nullptr;
    int32_t busy = 0;
    int32_t listReady = 0;  // the transfer list describes a local mirror
    int32_t downloadMode = 0;
    uint64_t totalBytes = 0;
    uint64_t doneBytes = 0;
    uint64_t lastReportedBytes = 0;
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
