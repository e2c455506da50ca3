// What the scan and records commands share: their options, and a profile
// whose logs have been listed and scanned the way the host prepares a
// report run (ZAN_OpenURL, ZAN_PeekURL, ZAN_CloseURL; ZAN_FreeURL at the
// end).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/TimeText.h"

namespace quorvane {

// The session options of a command's line: the application folder of
// --app and the data folder of --data, each left as options holds it when
// not given; with --stream and no --data, the application folder's
// qvm_stream/datfiles/ (made when missing), where stream profiles live.
void ReadProfileOptions(const CommandLine& line, EngineSession::Options* options);

// A profile command's line read through the option reader, for a command that declares --app and
// --data (host/CommandOptions.h): false, saying why on stderr, for an
// option the command does not take or a missing value; a word beginning
// with '-' is no argument. The line read goes to *lineOut when given.
bool ReadProfileCommandLine(const char* command, const std::vector<std::string>& args,
                            EngineSession::Options* options, std::vector<std::string>* positional,
                            CommandLine* lineOut = nullptr);

// A profile read and scanned; ZAN_FreeURL and AnalysisProfile_Free when it
// goes. The engine must outlive it.
class ScannedProfile {
public:
    explicit ScannedProfile(const EngineExports& engine) : engine_(engine) {}
    ~ScannedProfile();
    ScannedProfile(const ScannedProfile&) = delete;
    ScannedProfile& operator=(const ScannedProfile&) = delete;

    // Hands progressWindow to ZAN_OpenURL and calls onPoll with the percent
    // done on every poll of the transfer.
    void SetProgress(void* progressWindow, std::function<void(uint16_t)> onPoll);

    // The extension a profile name without one gets ("wlp" unless set; the
    // streaming-media engine's profiles are "slp").
    void SetProfileExtension(std::string extension) { extension_ = std::move(extension); }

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
    const EngineExports& engine_;
    AnalysisProfile* profile_ = nullptr;
    uint16_t result_ = 0;
    std::string path_;
    std::string transferError_;
    void* progressWindow_ = nullptr;
    std::function<void(uint16_t)> onPoll_;
    std::string extension_ = "wlp";
};

}  // namespace quorvane
