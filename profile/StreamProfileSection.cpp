// The [Profile] section of the streaming-media engine's profile file (".slp"):
// its own keys, in its own order, beside the web-log source. The rest of the
// file (filter and join sections, the write through a temporary file, the
// credential migrations) is the shared code of profile/ZanthFile.cpp.
//
//   [Profile]
//   Version, WebLogPath, WebLogUsername, WebLogPassword (enciphered),
//   Description, the server keys (without the "Pendravoll" entry),
//   DontShowOverlapMsg, LogOwner, HomePageDefaults, HomePageBaseDir,
//   HomePageUsername, HomePagePassword, ODBCDataSource, ODBCFleetbase
//   (enciphered), FleetbaseRepository, DNSLookup, OverrideMultiHome,
//   FleetbaseFlag, RealtimeAnalysis, IncrementalUpdate, LogFileFormat
#if ZAN_FLAVOR_STREAM

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/ProfileText.h"
#include "platform/trace/Trace.h"
#include "profile/ServerList.h"
#include "profile/WebLogSource.h"
#include "profile/ZanthFile.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kProfileSection = "Profile";
// An enciphered value is read as a text of up to this many characters.
constexpr size_t kEncipheredRoom = 1024;

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace

std::optional<std::string> ProfileSectionText(const AnalysisProfile& profile) {
    std::string out;
    out.reserve(4096 + ServerList_ProfileTextSize(&profile.Servers));
    char head[48];
    std::snprintf(head, sizeof head, "[Profile]\r\nVersion=%d\r\n", static_cast<int>(profile.Version));
    out += head;
    AppendTextKey(out, "WebLogPath", FieldText(profile.WebLogPath));
    AppendTextKey(out, "WebLogUsername", FieldText(profile.WebLogUsername));
    if (!AppendEncipheredKey(out, "WebLogPassword", FieldText(profile.WebLogPassword))) return std::nullopt;
    AppendTextKey(out, "Description", FieldText(profile.Description));
    if (!ServerList_WriteProfileText(&profile.Servers, out)) return std::nullopt;
    AppendIntKey(out, "DontShowOverlapMsg", profile.DontShowOverlapMsg ? 1 : 0);
    if (!AppendSharedProfileKeys(out, profile)) return std::nullopt;
    return out;
}

int ReadProfileSection(AnalysisProfile* profile, const char* text) {
    if (!profile || !text) return 0;
    const char* s = kProfileSection;
    // A text without a Version in its [Profile] section is no profile file.
    if (ProfileText_GetInt(s, "Version", 0, text) == 0) {
        qvTrace("profile file: no [Profile] Version; not a profile");
        return 0;
    }
    ProfileText_GetString(s, "Description", "", profile->Description, sizeof profile->Description, text);
    ServerList_ReadProfileText(&profile->Servers, text);
    profile->DontShowOverlapMsg = ProfileText_GetInt(s, "DontShowOverlapMsg", 0, text);

    ReadHomePageKeys(profile, text);
    ReadEncipheredKey(s, "HomePageUsername", text, profile->HomePageUsername, sizeof profile->HomePageUsername,
                      kEncipheredRoom);
    ReadEncipheredKey(s, "HomePagePassword", text, profile->HomePagePassword, sizeof profile->HomePagePassword,
                      kEncipheredRoom);
    ReadEncipheredKey(s, "ODBCDataSource", text, profile->ODBCDataSource, sizeof profile->ODBCDataSource,
                      kEncipheredRoom);
    ReadEncipheredKey(s, "ODBCFleetbase", text, profile->ODBCFleetbase, sizeof profile->ODBCFleetbase,
                      kEncipheredRoom);
    ProfileText_GetString(s, "LogOwner", "", profile->LogOwner, sizeof profile->LogOwner, text);
    ProfileText_GetString(s, "FleetbaseRepository", "", profile->FleetbaseRepository,
                          sizeof profile->FleetbaseRepository, text);

    profile->DNSLookup = static_cast<uint8_t>(ProfileText_GetInt(s, "DNSLookup", 0, text));
    profile->OverrideMultiHome = ProfileText_GetInt(s, "OverrideMultiHome", 0, text);
    profile->FleetbaseFlag = static_cast<uint16_t>(ProfileText_GetInt(s, "FleetbaseFlag", 0, text));
    profile->RealtimeAnalysis = ProfileText_GetInt(s, "RealtimeAnalysis", 0, text);
    profile->IncrementalUpdate = ProfileText_GetInt(s, "IncrementalUpdate", 0, text);
    profile->LogFileFormat = ProfileText_GetInt(s, "LogFileFormat", 0, text);
    profile->ReservedWord = 0;
    // Every older version is read as the current one.
    profile->Version = ANALYSISPROFILE_VERSION;

    ProfileText_GetString(s, "WebLogPath", "", profile->WebLogPath, sizeof profile->WebLogPath, text);
    ProfileText_GetString(s, "WebLogUsername", "", profile->WebLogUsername, sizeof profile->WebLogUsername, text);
    ReadEncipheredKey(s, "WebLogPassword", text, profile->WebLogPassword, sizeof profile->WebLogPassword,
                      kEncipheredRoom);
    // The web-log source is read with its own credentials.
    ServerList_FromWebLogPath(&profile->Servers, profile->WebLogPath, profile->WebLogUsername,
                              profile->WebLogPassword);
    return 1;
}

ZAN_NAMESPACE_END

#endif
