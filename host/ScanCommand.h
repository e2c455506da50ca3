// What the scan and records commands share: their options, and a profile
// whose logs have been listed and scanned the way the host prepares a
// report run (ZAN_OpenURL, ZAN_PeekURL, ZAN_CloseURL; ZAN_FreeURL at the
// end).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/EngineSession.h"
#include "host/Library.h"
#include "host/TimeText.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/LogList.h"
#include "zanthor/Network.h"
#include "zanthor/UrlTransfer.h"

namespace quorvane {

// "--app DIR" and "--data DIR" anywhere among the words; the others are
// the command's positional arguments. False on an unknown option.
bool ParseProfileOptions(const std::vector<std::string>& args, EngineSession::Options* options,
                         std::vector<std::string>* positional);


// The engine functions the two commands call.
struct LogListApi {
    decltype(&ZAN_ReadProfile) readProfile = nullptr;
    decltype(&ZAN_GetSet) getSet = nullptr;
    decltype(&AnalysisProfile_Free) freeProfile = nullptr;
    decltype(&ZAN_OpenURL) openUrl = nullptr;
    decltype(&ZAN_PeekURL) peekUrl = nullptr;
    decltype(&ZAN_CloseURL) closeUrl = nullptr;
    decltype(&ZAN_FreeURL) freeUrl = nullptr;
    decltype(&ZAN_GetURLDonePercent) donePercent = nullptr;
    decltype(&ZAN_GetURLErrMsg) urlError = nullptr;
    decltype(&ZAN_LogList_Count) count = nullptr;
    decltype(&ZAN_LogList_GetFile) getFile = nullptr;
    decltype(&ZAN_LogList_LogsScanned) logsScanned = nullptr;
    decltype(&ZAN_LogList_OpenRange) openRange = nullptr;
    decltype(&ZAN_LogList_ReadNext) readNext = nullptr;
    decltype(&ZAN_LogList_Close) closeRange = nullptr;

    explicit LogListApi(const Library& engine);
    bool ok() const;
};

// A profile read and scanned; ZAN_FreeURL and AnalysisProfile_Free when it
// goes.
class ScannedProfile {
public:
    ScannedProfile(const LogListApi& api) : api_(api) {}
    ~ScannedProfile();
    ScannedProfile(const ScannedProfile&) = delete;
    ScannedProfile& operator=(const ScannedProfile&) = delete;

    // Hands progressWindow to ZAN_OpenURL and calls onPoll with the percent
    // done on every poll of the transfer.
    void SetProgress(void* progressWindow, std::function<void(uint16_t)> onPoll);

    // Reads the profile (a path, or a name in the profile folder), fetches
    // its remote logs and scans its logs. False with a message on stderr
    // when it cannot be read or its logs cannot be fetched.
    bool Open(const char* command, const std::string& profileArg);

    AnalysisProfile* profile() const { return profile_; }
    // ZAN_CloseURL's answer: 0 when log times were found, else its bits.
    uint16_t result() const { return result_; }
    const std::string& path() const { return path_; }
    // The engine's text of an error that ended the transfer, or empty.
    const std::string& transferError() const { return transferError_; }

private:
    const LogListApi& api_;
    AnalysisProfile* profile_ = nullptr;
    uint16_t result_ = 0;
    std::string path_;
    std::string transferError_;
    void* progressWindow_ = nullptr;
    std::function<void(uint16_t)> onPoll_;
};

}  // namespace quorvane
