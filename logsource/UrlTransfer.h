// The transfer state behind the fetch calls of include/zanthor/UrlTransfer.h:
// one per process. Local-file and ODBC profiles pass through it without a
// transfer; remote sources are refused until their transfer is built.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

struct TransferState {
    int32_t protocol = 0;
    void* progressWindow = nullptr;
    int32_t busy = 0;
    int32_t listReady = 0;  // the transfer list describes a local mirror
    int32_t downloadMode = 0;
    uint64_t totalBytes = 0;
    uint64_t doneBytes = 0;
    uint64_t lastReportedBytes = 0;
};

TransferState& TheTransferState();

// The path of a profile file named to ZAN_OpenURL: a text holding a folder
// separator is taken as it is, a bare name lies in the profile folder.
std::string TransferProfilePath(const char* profileFileName);

ZAN_NAMESPACE_END
