// The analysis profile file (".wlp", ".slp" in the streaming-media engine):
// an INI-style text with CR LF line ends that the engine writes whole from an
// AnalysisProfile and reads back in one piece.
//
//   [Profile]
//   Version=5
//   Description=...
//   IsServerCluster=0 / ServerName / LogFilePath / LogFileUsername / LogFilePassword (per source)
//   LogOwner, HomePageDefaults, HomePageBaseDir
//   HomePageUsername, HomePagePassword, ODBCDataSource, ODBCFleetbase   (enciphered)
//   FleetbaseRepository, DNSLookup, OverrideMultiHome, FleetbaseFlag,
//   RealtimeAnalysis, IncrementalUpdate, LogFileFormat
//   IncludeContentGroups ... IncludeProductCategories (word lists), TranslationProfile
//   [Filter1] ... with its week-schedule section, [Filter2] ...
//   [JoinwellIP] and [JoinwellAuthUser] (when the profile has them)
//
// The streaming-media engine's [Profile] section has keys of its own, in an
// order of its own, and the web-log source (profile/StreamProfileSection.cpp);
// the rest of the file and everything below is shared.
//
// Files of older installations are brought forward when they are read:
// credentials kept in clear text (LogFilePlainTextPwd, HomePagePlainTextPwd)
// and credentials in the old scrambled form are rewritten enciphered, key by
// key, through the profile-string functions. The scrambled form is only ever
// read; the engine never writes it.
//
// The exported ReadZanthFile and WriteZanthFile (include/zanthor/ProfileFile.h)
// are what the rest of the engine calls (they catch every exception);
// ReadProfileFile and WriteProfileFile below are their bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ProfileFile.h"

ZAN_NAMESPACE_BEGIN

// The exported reader and writer, also reachable as zan::ReadZanthFile and
// zan::WriteZanthFile.
using ::ReadZanthFile;
using ::WriteZanthFile;

// --- Keys of the profile text -------------------------------------------------

// "Key=value" and CR LF; CR and LF inside the value are written as blanks.
void AppendTextKey(std::string& out, const char* key, const std::string& value);
// "Key=number" and CR LF.
void AppendIntKey(std::string& out, const char* key, long long value);
// "Key=", the enciphered value (nothing for an empty value) and CR LF. False
// (traced) when a non-empty value cannot be enciphered.
bool AppendEncipheredKey(std::string& out, const char* key, const std::string& value);
// Reads the enciphered value of key in section of a whole file text into
// field (room size, terminator included); the stored text may hold the
// enciphered form of up to clearRoom bytes. Empty when the key is missing or
// empty, or the value does not decipher (traced).
void ReadEncipheredKey(const char* section, const char* key, const char* text, char* field, size_t size,
                       size_t clearRoom);

// --- Writing ------------------------------------------------------------------

// The [Profile] section of the profile, keys in the file's order (the
// streaming-media engine's keys: profile/StreamProfileSection.cpp). Empty
// credentials are written as "Key="; a credential that cannot be enciphered
// makes the answer nullopt (a credential is never written in clear). CR and
// LF inside texts are written as blanks, so a value cannot start a new line.
std::optional<std::string> ProfileSectionText(const AnalysisProfile& profile);

// Appends the [Profile] keys both engines write alike and in one order,
// LogOwner to LogFileFormat; false when a credential cannot be enciphered.
bool AppendSharedProfileKeys(std::string& out, const AnalysisProfile& profile);

// The section of one join ("[name]" and its keys; columns while the section
// is shorter than 8093 characters). A null table gives an empty text;
// nullopt when the data source cannot be enciphered.
std::optional<std::string> JoinwellSectionText(const JoinwellTable* table, const char* name);

// The whole profile file: the [Profile] section, the filter sections, then
// the join sections. Nullopt as above.
std::optional<std::string> ZanthFileText(AnalysisProfile* profile);

// Writes the profile's file (BuildLogProfileFilename) through a temporary
// file and a rename: 1 when it was written completely, else 0 with the old
// file left as it was.
int WriteProfileFile(AnalysisProfile* profile);

// --- Reading ------------------------------------------------------------------

// Reads the profile file at path into profile (which is set up anew with
// AnalysisProfile_Init; callers pass a new or emptied record). Runs the
// credential migrations on the file first. Answers the profile's Version, or
// 0 when the file cannot be read, is empty, has no Version (or 0), or a filter
// section is refused; the record may then be partly filled.
int ReadProfileFile(const char* path, AnalysisProfile* profile);

// The [Profile] keys of a whole file text into profile. Answers 1; the
// streaming-media engine's reader answers 0 for a text without a [Profile]
// Version (no profile file of its), and sets Version to 5 otherwise.
int ReadProfileSection(AnalysisProfile* profile, const char* text);

// HomePageDefaults and HomePageBaseDir from a whole file text: an older
// file's HomePageName is split after its last '\', '/' or ':' (the page
// after it, the folder up to and including it; a name without any of them
// sets neither); without HomePageName both keys are read.
void ReadHomePageKeys(AnalysisProfile* profile, const char* text);

// The join section "[name]" (exact case) of a whole file text as a new table,
// or null when there is none or it is refused (no data source, table name or
// key column, or no memory).
JoinwellTable* ReadJoinwellSection(const char* text, const char* name);

// The end of the section that starts at text: the CR before the first "\n["
// after it (the LF itself when no CR precedes it), or null when no later
// section follows.
const char* FindSectionEnd(const char* text);

// --- Older forms --------------------------------------------------------------

// Rewrites clear-text credentials of an older file enciphered: when
// [Profile] LogFilePlainTextPwd is set, LogFileUsername and LogFilePassword
// get the user name (from LogFileUserName) and that password enciphered, and
// LogFilePlainTextPwd is emptied; HomePagePlainTextPwd the same with
// HomePageUsername and HomePagePassword. Nothing is written when the key is
// empty or the file cannot be enciphered for.
void MigratePlainTextCredentials(const char* path);

// What MigrateScrambledCredential did with a value.
enum class LegacyCredentialResult {
    kNothing,      // empty, missing, or already in the current form
    kMigrated,     // unscrambled and rewritten enciphered
    kNotPlausible, // not the current form, and unscrambled it is no credential: left as it stands
    kWriteFailed,  // unscrambled but could not be written back
};

// Brings one credential key of the file from the old scrambled form to the
// current enciphered form. Values the current form recognises are left; so
// are values that do not unscramble to a plausible credential (they are
// traced by key, never by value).
LegacyCredentialResult MigrateScrambledCredential(const char* section, const char* key, const char* path);

// Size of the key of the old scrambled form.
inline constexpr size_t kLegacyCredentialKeySize = 16;

// The key of the old scrambled form: the module INI value [defaults]
// LegacyCredentialKey, 32 hexadecimal digits, else the engine's default.
std::string LegacyCredentialKey();

// The default key of the old scrambled form, as 32 hexadecimal digits.
inline constexpr const char* kDefaultLegacyCredentialKey = "9CE3B7A1F08DC592E8B4D9A681FB97CA";

// Unscrambles text in place with a 16-byte key repeated to 64 bytes: byte i
// is combined by exclusive or with key byte (i mod 16); where the result
// would be CR or LF the stored byte stays. A key of another size leaves the
// text unchanged.
void UnscrambleLegacyCredential(std::string& text, const std::string& key);

// True when text can be a credential: not empty, and printable ASCII only
// (no NUL, no control characters).
bool IsPlausibleCredential(const std::string& text);

// The streaming-media engine's older WebLogPassword form: "Encrypt://"
// (any case) and two hexadecimal digits per byte, each byte combined by
// exclusive or with a one-byte key. The key is the module INI value
// [defaults] LegacyWebLogKey, two hexadecimal digits, else the default
// below.
inline constexpr const char* kDefaultLegacyWebLogKey = "5A";
uint8_t LegacyWebLogKey();

// The clear text of an older-form WebLogPassword value ("Encrypt://..."), or
// nullopt when value is not of that form or its digits are broken.
std::optional<std::string> DecodeLegacyWebLogPassword(const std::string& value, uint8_t key);

// Brings [Profile] WebLogPassword of the file to the enciphered form: a
// value already enciphered (or empty) is left alone; the older form is
// decoded; any other value is clear text. The result is written back
// enciphered at once (a failure is traced and leaves the file as it was).
// The older form is only ever read.
void MigrateWebLogPassword(const char* path);

// ZAN_MigrateLogRealtimeReport (see include/zanthor/ProfileFile.h).
int MigrateLogRealtimeReport(const AnalysisProfile* profile, uint16_t* frequency, int32_t* interval, char* path);

ZAN_NAMESPACE_END
