/*
 * Reads and writes the text file of an analysis profile. Writing builds the whole text in memory,
 * section by section, and replaces the file only when every part succeeded. Reading first brings
 * older credential forms in the file itself to the enciphered one, then loads the text once and
 * fills the profile from it. That order matters, because the readers of the credential fields
 * expect enciphered values. The exported functions at the end call into the namespace through
 * qv::Guarded.
 */
#include "profile/ZanthFile.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/ProfileText.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"
#include "profile/FilterSections.h"
#include "profile/Joinwell.h"
#include "profile/ServerList.h"
#include "qv/ExportGuard.h"
#include "zanthor/Filters.h"
#include "zanthor/LogSource.h"
#include "zanthor/ProfileFile.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kProfileSection = "Profile";
// Room of a key read while migrating.
constexpr size_t kMigrationValueSize = 1024;
// Columns of a join are written while its section is shorter than this.
constexpr size_t kJoinwellSectionLimit = 8093;

// A field that fills its array has no terminator, so the length is capped at the array's size N.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

#if !ZAN_FLAVOR_STREAM
// Room of a word list's text in the file.
constexpr unsigned kListTextSize = 8192;

// The buffer starts out as zeros, so the result is an empty string when nothing is written into
// it.
std::string ListText(FilterString* list) {
    std::vector<char> text(kListTextSize, '\0');
    FilterStructToString(list, text.data(), kListTextSize);
    return text.data();
}

// An include list: a missing key gives the one-entry list "*", an empty value
// no list.
void ReadIncludeList(const char* key, const char* text, FilterString** list) {
    // The list pointer is overwritten without freeing what it held, so the profile must own no
    // list under this key when it is read.
    std::vector<char> value(kListTextSize, '\0');
    ProfileText_GetString(kProfileSection, key, "*", value.data(), value.size(), text);
    *list = nullptr;
    if (value[0]) FilterStringToStruct(value.data(), list, 1);
}
#endif

using qv::text::HexValue;

// 16 bytes from 32 hexadecimal digits, or nullopt.
std::optional<std::string> KeyFromHex(std::string_view hex) {
    // The length test comes first, so that hex[i + 1] below is in range for every pair.
    if (hex.size() != 2 * kLegacyCredentialKeySize) return std::nullopt;
    std::string key;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit is the high half of the byte: "4F" gives 4 * 16 + 15 = 79.
        key += static_cast<char>(high * 16 + low);
    }
    return key;
}

// Moves the clear-text credential pair of one older key to the enciphered
// keys; the clear key is emptied only after both enciphered keys are stored
// (a failure is traced and leaves the file for the next read to try again).
void MigratePlainPair(const std::string& file, const char* plainKey, const char* userKeyRead,
                      const char* userKey, const char* passwordKey) {
    char password[kMigrationValueSize] = "";
    GetPrivateProfileString(kProfileSection, plainKey, "", password, sizeof password, file.c_str());
    // An empty clear-text key means there is nothing to move. That is also the state after a
    // successful run, so later reads of the same file stop here.
    if (!password[0]) return;
    char user[kMigrationValueSize] = "";
    GetPrivateProfileString(kProfileSection, userKeyRead, "", user, sizeof user, file.c_str());
    // A user name that is already enciphered stays as it is.
    bool userDone = !user[0] || QVUI_IsOurTwoFish(user);
    // Three cases: no user name writes nothing and counts as done; an enciphered one is copied
    // unchanged, which still matters when it was read under another spelling of the key; a clear
    // one is enciphered. The password is written only if this step succeeded.
    bool ok = (userDone ? (!user[0] || WritePrivateProfileString(kProfileSection, userKey, user, file.c_str()))
                        : QVUI_WriteEncrypt(kProfileSection, userKey, file.c_str(), user)) &&
              QVUI_WriteEncrypt(kProfileSection, passwordKey, file.c_str(), password);
    // The clear text goes only once its enciphered form is stored.
    if (ok) ok = WritePrivateProfileString(kProfileSection, plainKey, "", file.c_str());
    if (!ok)
        qvTrace("profile file %s: cannot move %s to the enciphered form; it stays for the next read", file.c_str(),
                plainKey);
    std::memset(password, 0, sizeof password);
    std::memset(user, 0, sizeof user);
}

}  // namespace

// --- Keys of the profile text -------------------------------------------------

// A text as one line of the file: CR and LF would start a new key or
// section, so they become blanks.
static std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

void AppendTextKey(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += OneLine(value);
    out += "\r\n";
}

void AppendIntKey(std::string& out, const char* key, long long value) {
    // A longer line would be cut. The number takes at most 20 characters, and the equals sign,
    // line end and terminator 4 more, which leaves 72 for the key.
    char line[96];
    std::snprintf(line, sizeof line, "%s=%lld\r\n", key, value);
    out += line;
}

// "Key=" and the enciphered value (nothing for an empty value). False when a
// non-empty value cannot be enciphered.
bool AppendEncipheredKey(std::string& out, const char* key, const std::string& value) {
    // The key goes out before the value is enciphered, so after a false return the text ends in a
    // half-written line. The caller has to drop the whole text, as ProfileSectionText and
    // JoinwellSectionText do by returning nullopt.
    out += key;
    out += '=';
    if (!value.empty()) {
        // One byte more than the enciphered size, because the result is appended as a terminated
        // string.
        std::vector<char> stored(QVUI_EncryptedSize(value.size()) + 1);
        if (QVUI_Encrypt(value.data(), static_cast<int>(value.size()), stored.data(), stored.size()) <= 0) {
            qvTrace("profile file: cannot encipher %s (%s); the profile is not written", key,
                    qv::secret::LastError().c_str());
            return false;
        }
        out += stored.data();
    }
    out += "\r\n";
    return true;
}

void ReadEncipheredKey(const char* section, const char* key, const char* text, char* field, size_t size,
                       size_t clearRoom) {
    field[0] = '\0';
    // clearRoom sizes the buffer for the stored text and is independent of size, the room of the
    // field. Stored text is longer than its clear text, so the field's own size would not do here.
    std::vector<char> stored(QVUI_EncryptedSize(clearRoom) + 1, '\0');
    ProfileText_GetString(section, key, "", stored.data(), stored.size(), text);
    if (!stored[0]) return;
    // Goes in as the room of the field and comes back as the length of the clear text.
    int length = static_cast<int>(size);
    if (!QVUI_Decrypt(stored.data(), field, &length, 0)) {
        // Empties the field again, so that nothing a failed attempt may have left in it is taken
        // for a credential.
        field[0] = '\0';
        qvTrace("profile file: [%s] %s does not decipher (%s); read as empty", section, key,
                qv::secret::LastError().c_str());
        return;
    }
    // Puts the terminator behind the text, or on the last byte when the text fills the field: with
    // a size of 64, a length of 10 ends at index 10 and a length of 64 at index 63.
    field[length < static_cast<int>(size) ? length : static_cast<int>(size) - 1] = '\0';
}

// --- Writing ------------------------------------------------------------------

bool AppendSharedProfileKeys(std::string& out, const AnalysisProfile& profile) {
    AppendTextKey(out, "LogOwner", FieldText(profile.LogOwner));
    AppendTextKey(out, "HomePageDefaults", FieldText(profile.HomePageDefaults));
    AppendTextKey(out, "HomePageBaseDir", FieldText(profile.HomePageBaseDir));
    // Stops at the first value that cannot be enciphered. The false result travels up through
    // ProfileSectionText and ZanthFileText, and WriteProfileFile then leaves the existing file
    // alone.
    if (!AppendEncipheredKey(out, "HomePageUsername", FieldText(profile.HomePageUsername)) ||
        !AppendEncipheredKey(out, "HomePagePassword", FieldText(profile.HomePagePassword)) ||
        !AppendEncipheredKey(out, "ODBCDataSource", FieldText(profile.ODBCDataSource)) ||
        !AppendEncipheredKey(out, "ODBCFleetbase", FieldText(profile.ODBCFleetbase)))
        return false;
    AppendTextKey(out, "FleetbaseRepository", FieldText(profile.FleetbaseRepository));
    AppendIntKey(out, "DNSLookup", static_cast<unsigned>(profile.DNSLookup));
    AppendIntKey(out, "OverrideMultiHome", profile.OverrideMultiHome);
    AppendIntKey(out, "FleetbaseFlag", profile.FleetbaseFlag);
    AppendIntKey(out, "RealtimeAnalysis", profile.RealtimeAnalysis);
    AppendIntKey(out, "IncrementalUpdate", profile.IncrementalUpdate);
    AppendIntKey(out, "LogFileFormat", profile.LogFileFormat);
    return true;
}

#if !ZAN_FLAVOR_STREAM
// The web engine's section; the streaming-media engine's is in
// profile/StreamProfileSection.cpp.
std::optional<std::string> ProfileSectionText(const AnalysisProfile& profile) {
    std::string out;
    out.reserve(4096 + ServerList_ProfileTextSize(&profile.Servers));
    char head[48];
    // The section header has to come first: the server keys, the shared keys and the include lists
    // that follow belong to [Profile] only because no other header stands between them.
    std::snprintf(head, sizeof head, "[Profile]\r\nVersion=%d\r\n", static_cast<int>(profile.Version));
    out += head;
    AppendTextKey(out, "Description", FieldText(profile.Description));
    if (!ServerList_WriteProfileText(&profile.Servers, out)) return std::nullopt;
    if (!AppendSharedProfileKeys(out, profile)) return std::nullopt;
    // The include keys are written even when their text is empty. ReadIncludeList takes an empty
    // value as no list but a missing key as "*", so leaving a key out would change the profile on
    // the next read.
    AppendTextKey(out, "IncludeContentGroups", ListText(profile.IncludeContentGroups));
    AppendTextKey(out, "IncludeQueries", ListText(profile.IncludeQueries));
    AppendTextKey(out, "IncludeURLReplacements", ListText(profile.IncludeURLReplacements));
    AppendTextKey(out, "IncludePathsAnalysisProfiles", ListText(profile.IncludePathsAnalysisProfiles));
    AppendTextKey(out, "IncludeAdCampaigns", ListText(profile.IncludeAdCampaigns));
    AppendTextKey(out, "IncludeProducts", ListText(profile.IncludeProducts));
    AppendTextKey(out, "IncludeProductCategories", ListText(profile.IncludeProductCategories));
    AppendTextKey(out, "TranslationProfile", FieldText(profile.TranslationProfile));
    return out;
}
#endif

std::optional<std::string> JoinwellSectionText(const JoinwellTable* table, const char* name) {
    std::string out;
    // No table gives an empty text, which is a success and adds no section; nullopt is kept for a
    // value that could not be enciphered.
    if (!table) return out;
    out += "[";
    out += name ? name : "";
    out += "]\r\n";
    AppendIntKey(out, "JoinwellEnabled", table->Enabled);
    if (!AppendEncipheredKey(out, "JoinwellDSN", FieldText(table->DSN))) return std::nullopt;
    AppendTextKey(out, "JoinwellTable", FieldText(table->TableName));
    AppendTextKey(out, "JoinwellKeyColumn", FieldText(table->KeyColumn));
    AppendTextKey(out, "JoinwellReportTitle", FieldText(table->ReportTitle));
    AppendIntKey(out, "JoinwellShowOnlyJoinwell", table->ShowOnlyJoinwell);
    int n = 1;
    // The limit is tested before a column and not within it, so a section of 8092 characters still
    // gets one more column in full. Columns after that are left out. The numbers start at 1
    // without gaps, as ReadJoinwellSection expects.
    for (const JoinwellColumn* column = table->Columns; column && out.size() < kJoinwellSectionLimit;
         column = column->Next, ++n) {
        char key[48];
        std::snprintf(key, sizeof key, "JoinwellDataType%d", n);
        AppendIntKey(out, key, column->DataType);
        std::snprintf(key, sizeof key, "JoinwellDataColumn%d", n);
        AppendTextKey(out, key, FieldText(column->DataColumn));
        std::snprintf(key, sizeof key, "JoinwellColumnNumber%d", n);
        AppendIntKey(out, key, column->ColumnNumber);
        std::snprintf(key, sizeof key, "JoinwellReportSequence%d", n);
        AppendIntKey(out, key, column->ReportSequence);
    }
    return out;
}

std::optional<std::string> ZanthFileText(AnalysisProfile* profile) {
    if (!profile) return std::nullopt;
    std::optional<std::string> text = ProfileSectionText(*profile);
    if (!text) return std::nullopt;
    *text += FilterSectionsText(profile->Filters);
    // The record is packed: its pointers are read by value.
    JoinwellTable* ip = profile->JoinwellIP;
    JoinwellTable* user = profile->JoinwellAuthUser;
    // Both sections are appended after the profile and filter sections. A null table adds nothing,
    // so reading the file back gives a null table again.
    for (auto [table, name] : {std::pair{ip, "JoinwellIP"}, std::pair{user, "JoinwellAuthUser"}}) {
        std::optional<std::string> section = JoinwellSectionText(table, name);
        if (!section) return std::nullopt;
        *text += *section;
    }
    return text;
}

int WriteProfileFile(AnalysisProfile* profile) {
    // The file's path is built from the profile, so a profile without a name has no file to go to.
    if (!profile || !profile->Name[0]) return 0;
    char path[ANALYSISPROFILE_PATH_SIZE];
    BuildLogProfileFilename(path, profile);
    if (!path[0]) return 0;
    // The text is complete before the disk is touched, so a failure to encipher cannot leave a
    // partly written profile.
    std::optional<std::string> text = ZanthFileText(profile);
    if (!text) return 0;
    // The new text goes to a temporary file renamed over the old one: a
    // failed write leaves the profile as it was.
    if (!qv::fs::WriteFileAtomic(qv::fs::ResolvePath(path), *text)) {
        qvTrace("profile file %s: cannot write it (%s); the old file stays", path, std::strerror(errno));
        return 0;
    }
    return 1;
}

// --- Reading ------------------------------------------------------------------

void ReadHomePageKeys(AnalysisProfile* profile, const char* text) {
    const char* s = kProfileSection;
    char homePage[256];
    ProfileText_GetString(s, "HomePageName", "", homePage, sizeof homePage, text);
    // The older single key wins when it holds text, and the two newer keys are then not looked at.
    // If that text has no separator, both fields keep what they had.
    if (homePage[0]) {
        // An older file keeps the base folder and the default page in one text.
        const char* cut = nullptr;
        // Runs to the last separator. "C:/site/index.htm" is cut at the second slash, index 7: the
        // default page becomes "index.htm" and the base folder the first 8 characters, "C:/site/",
        // with the separator kept.
        for (const char* p = homePage; *p; ++p)
            if (*p == '\\' || *p == '/' || *p == ':') cut = p;
        if (cut) {
            QVUI_BufCopy(profile->HomePageDefaults, cut + 1, sizeof profile->HomePageDefaults);
            std::string base(homePage, static_cast<size_t>(cut - homePage + 1));
            QVUI_BufCopy(profile->HomePageBaseDir, base.c_str(), sizeof profile->HomePageBaseDir);
        }
    } else {
        ProfileText_GetString(s, "HomePageDefaults", "", profile->HomePageDefaults, sizeof profile->HomePageDefaults,
                              text);
        ProfileText_GetString(s, "HomePageBaseDir", "", profile->HomePageBaseDir, sizeof profile->HomePageBaseDir,
                              text);
    }
}

#if !ZAN_FLAVOR_STREAM
int ReadProfileSection(AnalysisProfile* profile, const char* text) {
    if (!profile || !text) return 1;
    const char* s = kProfileSection;
    profile->Version = static_cast<uint16_t>(ProfileText_GetInt(s, "Version", 0, text));
    ProfileText_GetString(s, "Description", "", profile->Description, sizeof profile->Description, text);

    ServerList_ReadProfileText(&profile->Servers, text);
    // The first server's user name, password and path are copied into the profile's own log file
    // fields, so this has to follow the reading of the server list. With an empty list those
    // fields stay as they are.
    if (ServerInfo* first = ServerList_Get(&profile->Servers, 0)) {
        QVUI_BufCopy(profile->LogFileUsername, first->Username, sizeof profile->LogFileUsername);
        QVUI_BufCopy(profile->LogFilePassword, first->Password, sizeof profile->LogFilePassword);
        QVUI_BufCopy(profile->LogFilePath, first->Path, sizeof profile->LogFilePath);
    }

    ReadHomePageKeys(profile, text);

    // The room for the clear text is that of the buffers in MigratePlainPair, so a value
    // enciphered there is read here in full before it is deciphered, even where the field is
    // smaller.
    ReadEncipheredKey(s, "HomePageUsername", text, profile->HomePageUsername, sizeof profile->HomePageUsername,
                   kMigrationValueSize);
    ReadEncipheredKey(s, "HomePagePassword", text, profile->HomePagePassword, sizeof profile->HomePagePassword,
                   kMigrationValueSize);
    ReadEncipheredKey(s, "ODBCDataSource", text, profile->ODBCDataSource, sizeof profile->ODBCDataSource,
                   sizeof profile->ODBCDataSource);
    ReadEncipheredKey(s, "ODBCFleetbase", text, profile->ODBCFleetbase, sizeof profile->ODBCFleetbase,
                   sizeof profile->ODBCFleetbase);

    ProfileText_GetString(s, "LogOwner", "", profile->LogOwner, sizeof profile->LogOwner, text);
    ProfileText_GetString(s, "FleetbaseRepository", "", profile->FleetbaseRepository,
                          sizeof profile->FleetbaseRepository, text);

    // A profile file without these keys gets the list "*" for each of them, not an empty
    // selection.
    ReadIncludeList("IncludeContentGroups", text, &profile->IncludeContentGroups);
    ReadIncludeList("IncludeQueries", text, &profile->IncludeQueries);
    ReadIncludeList("IncludeURLReplacements", text, &profile->IncludeURLReplacements);

    // The narrower fields keep only the low bits of a larger number: a DNSLookup of 300 is stored
    // as 44 in its 8 bits, and FleetbaseFlag keeps 16.
    profile->DNSLookup = static_cast<uint8_t>(ProfileText_GetInt(s, "DNSLookup", 0, text));
    profile->OverrideMultiHome = ProfileText_GetInt(s, "OverrideMultiHome", 0, text);
    profile->FleetbaseFlag = static_cast<uint16_t>(ProfileText_GetInt(s, "FleetbaseFlag", 0, text));
    profile->RealtimeAnalysis = ProfileText_GetInt(s, "RealtimeAnalysis", 0, text);
    profile->IncrementalUpdate = ProfileText_GetInt(s, "IncrementalUpdate", 0, text);
    profile->LogFileFormat = ProfileText_GetInt(s, "LogFileFormat", 0, text);

    ReadIncludeList("IncludePathsAnalysisProfiles", text, &profile->IncludePathsAnalysisProfiles);
    ReadIncludeList("IncludeAdCampaigns", text, &profile->IncludeAdCampaigns);
    ReadIncludeList("IncludeProducts", text, &profile->IncludeProducts);
    ReadIncludeList("IncludeProductCategories", text, &profile->IncludeProductCategories);

    ProfileText_GetString(s, "TranslationProfile", "", profile->TranslationProfile,
                          sizeof profile->TranslationProfile, text);
    profile->ReservedWord = 0;
    return 1;
}
#endif

// Finds where the section at the start of text stops: at the line break before the next line that
// opens with a bracket. In "[A]\r\nx=1\r\n[B]" the result points to the CR at index 8. Null means
// that no section follows, and also that the text is null or empty.
const char* FindSectionEnd(const char* text) {
    if (!text || !*text) return nullptr;
    const char* next = std::strstr(text + 1, "\n[");
    if (!next) return nullptr;
    return next > text && next[-1] == '\r' ? next - 1 : next;
}

JoinwellTable* ReadJoinwellSection(const char* text, const char* name) {
    if (!text || !name || !*name) return nullptr;
    std::string header = std::string("[") + name + "]";
    // Finds the first place where the bracketed name occurs in the text; the name is compared with
    // regard to case.
    const char* start = std::strstr(text, header.c_str());
    if (!start) return nullptr;
    const char* end = FindSectionEnd(start);
    // Copies this section alone, with the first character of its closing line break, so the
    // lookups below cannot reach the keys of a later section. Without a following section the copy
    // runs to the end of the text.
    std::string section = end ? std::string(start, static_cast<size_t>(end - start + 1)) : std::string(start);
    const char* body = section.c_str();

    JoinwellPtr table(AllocJoinwell());
    if (!table) return nullptr;
    table->Enabled = ProfileText_GetInt(name, "JoinwellEnabled", 0, body);
    std::vector<char> stored(QVUI_EncryptedSize(JOINWELL_DSN_SIZE) + 1, '\0');
    ProfileText_GetString(name, "JoinwellDSN", "", stored.data(), stored.size(), body);
    // The data source, table name and key column are required: if one is missing the section
    // counts as absent, and the JoinwellPtr frees the table. The test is on the stored form, so a
    // data source that is present but does not decipher still gives a table, with an empty DSN.
    if (!stored[0]) return nullptr;
    ReadEncipheredKey(name, "JoinwellDSN", body, table->DSN, sizeof table->DSN, sizeof table->DSN);
    ProfileText_GetString(name, "JoinwellTable", "", table->TableName, sizeof table->TableName, body);
    if (!table->TableName[0]) return nullptr;
    ProfileText_GetString(name, "JoinwellKeyColumn", "", table->KeyColumn, sizeof table->KeyColumn, body);
    if (!table->KeyColumn[0]) return nullptr;
    ProfileText_GetString(name, "JoinwellReportTitle", "", table->ReportTitle, sizeof table->ReportTitle, body);
    table->ShowOnlyJoinwell = ProfileText_GetInt(name, "JoinwellShowOnlyJoinwell", 0, body);

    for (int n = 1;; ++n) {
        char key[48];
        char dataColumn[JOINWELL_TEXT_SIZE];
        std::snprintf(key, sizeof key, "JoinwellDataColumn%d", n);
        ProfileText_GetString(name, key, "", dataColumn, sizeof dataColumn, body);
        // The first number without a data column ends the list, so a gap at 3 hides a column
        // numbered 4. The other three keys of a column are optional and read as 0.
        if (!dataColumn[0]) break;
        JoinwellColumn* column = AllocJoinwellData();
        if (!column) return nullptr;
        // Copies the whole buffer, so DataColumn must have room for JOINWELL_TEXT_SIZE bytes.
        std::memcpy(column->DataColumn, dataColumn, sizeof dataColumn);
        std::snprintf(key, sizeof key, "JoinwellDataType%d", n);
        column->DataType = ProfileText_GetInt(name, key, 0, body);
        std::snprintf(key, sizeof key, "JoinwellColumnNumber%d", n);
        column->ColumnNumber = ProfileText_GetInt(name, key, 0, body);
        std::snprintf(key, sizeof key, "JoinwellReportSequence%d", n);
        column->ReportSequence = ProfileText_GetInt(name, key, 0, body);
        // The table takes the column over here. Nothing between its allocation and this call may
        // leave the loop, because until then no one would free it.
        AppendJoinwellColumn(table.get(), column);
    }
    // The caller owns the table from here on.
    return table.release();
}

// The result is the profile's Version key, and 0 also stands for failure. The file itself may
// change during a read, because older credentials are rewritten in place.
int ReadProfileFile(const char* path, AnalysisProfile* profile) {
    if (!path || !*path || !profile) return 0;
    std::string file = qv::fs::ResolvePath(path);

    // Older forms of the credentials are brought to the current one first,
    // key by key, so that the text read below holds only enciphered values.
    MigratePlainTextCredentials(file.c_str());
    // Runs after the clear-text pairs were moved: values just enciphered there are recognised and
    // passed over, and only those still in another form are unscrambled.
    for (const char* key : {"HomePageUsername", "HomePagePassword", "LogFileUsername", "LogFilePassword"})
        MigrateScrambledCredential(kProfileSection, key, file.c_str());
    if constexpr (Flavor::kStream) MigrateWebLogPassword(file.c_str());
    // Reading these through the suite library stores a value still kept in
    // clear text enciphered; the values themselves are read further down.
    {
        std::vector<char> scratch(QVUI_EncryptedSize(JOINWELL_DSN_SIZE) + 1);
        const std::pair<const char*, const char*> keys[] = {{kProfileSection, "ODBCDataSource"},
                                                            {kProfileSection, "ODBCFleetbase"},
                                                            {kProfileSection, "WarehouseDSN"},
                                                            {"JoinwellIP", "JoinwellDSN"},
                                                            {"JoinwellAuthUser", "JoinwellDSN"}};
        for (const auto& [section, key] : keys)
            QVUI_ReadEncrypt(section, key, file.c_str(), scratch.data(), scratch.size());
        std::memset(scratch.data(), 0, scratch.size());
    }

    std::string text;
    // The text is loaded only now, so it contains what the migrations above have written. A
    // missing or empty file ends the read before the profile is initialised, which leaves the
    // caller's data untouched.
    if (!qv::fs::ReadFile(file, &text) || text.empty()) return 0;

    AnalysisProfile_Init(profile);
    if (!ReadProfileSection(profile, text.c_str())) return 0;

    char name[QVUI_MAX_PATH] = "", extension[QVUI_MAX_PATH] = "";
    // Name and extension come from the path the caller gave, not from the file's content. A path
    // without an extension gets the default one of the engine's flavor.
    QVUI_ParsePath(path, nullptr, nullptr, name, extension);
    QVUI_BufCopy(profile->Name, name, sizeof profile->Name);
    QVUI_BufCopy(profile->Extension, extension[0] ? extension : Flavor::kProfileExtension,
                 sizeof profile->Extension);

    // For logs fetched over FTP or HTTP the engine's setting replaces the IncrementalUpdate value
    // just read from the file. It has to come after the profile section, which supplies both the
    // protocol and the value being replaced.
    if (profile->Servers.Protocol == LOG_PROTOCOL_FTP || profile->Servers.Protocol == LOG_PROTOCOL_HTTP)
        profile->IncrementalUpdate = TheEngine().Settings().FTPDownload;

    // A failure here returns 0 with the profile already partly filled, so callers must go by the
    // result and not by the fields.
    if (!ReadProfileFilters(file.c_str(), profile, text.c_str())) return 0;
    profile->JoinwellIP = ReadJoinwellSection(text.c_str(), "JoinwellIP");
    profile->JoinwellAuthUser = ReadJoinwellSection(text.c_str(), "JoinwellAuthUser");
    return profile->Version;
}

// --- Older forms --------------------------------------------------------------

void MigratePlainTextCredentials(const char* path) {
    if (!path || !*path) return;
    std::string file = qv::fs::ResolvePath(path);
    if (!qv::fs::Exists(file)) return;
    // The user name of the older form is read under its old spelling and
    // written under the one the reader looks for.
    MigratePlainPair(file, "LogFilePlainTextPwd", "LogFileUserName", "LogFileUsername", "LogFilePassword");
    // This pair uses one spelling of the user name key for reading and writing, so the name is
    // enciphered in place.
    MigratePlainPair(file, "HomePagePlainTextPwd", "HomePageUsername", "HomePageUsername", "HomePagePassword");
}

LegacyCredentialResult MigrateScrambledCredential(const char* section, const char* key, const char* path) {
    if (!section || !key || !path) return LegacyCredentialResult::kNothing;
    std::string file = qv::fs::ResolvePath(path);
    std::optional<std::string> value = qv::ini::Read(file, section, key);
    // Values that are missing, empty or already in the current form need no work, which lets every
    // read of a profile run this again.
    if (!value || value->empty() || QVUI_IsOurTwoFish(value->c_str())) return LegacyCredentialResult::kNothing;
    if (qv::secret::HasStoredForm(*value)) {
        // The current form made with another installation's key: nothing
        // this engine can read, and not the old form either.
        qvTrace("profile file %s: [%s] %s is enciphered with another key; left as it stands", file.c_str(),
                section, key);
        return LegacyCredentialResult::kNotPlausible;
    }
    std::string clear = *value;
    UnscrambleLegacyCredential(clear, LegacyCredentialKey());
    // The exclusive-or gives some result for any input, so the look of the text is the only sign
    // that the value really was in the old form. Only a text that passes may replace the stored
    // value.
    if (!IsPlausibleCredential(clear)) {
        qvTrace("profile file %s: [%s] %s is neither enciphered nor in the old scrambled form; left as it stands",
                file.c_str(), section, key);
        std::fill(clear.begin(), clear.end(), '\0');
        return LegacyCredentialResult::kNotPlausible;
    }
    int written = QVUI_WriteEncrypt(section, key, file.c_str(), clear.c_str());
    std::fill(clear.begin(), clear.end(), '\0');
    if (!written) {
        qvTrace("profile file %s: cannot rewrite [%s] %s enciphered", file.c_str(), section, key);
        return LegacyCredentialResult::kWriteFailed;
    }
    return LegacyCredentialResult::kMigrated;
}

uint8_t LegacyWebLogKey() {
    char configured[80] = "";
    std::string ini = TheEngine().ModuleIniPath();
    GetPrivateProfileString("defaults", "LegacyWebLogKey", "", configured, sizeof configured, ini.c_str());
    if (configured[0]) {
        // The length is tested first, so both positions hold a character. "3f" gives 3 * 16 + 15 =
        // 63; one digit or three fall back to the default with a trace.
        if (std::strlen(configured) == 2 && HexValue(configured[0]) >= 0 && HexValue(configured[1]) >= 0)
            return static_cast<uint8_t>(HexValue(configured[0]) * 16 + HexValue(configured[1]));
        qvTrace("%s: [defaults] LegacyWebLogKey is not two hexadecimal digits; the default key is used", ini.c_str());
    }
    return static_cast<uint8_t>(HexValue(kDefaultLegacyWebLogKey[0]) * 16 + HexValue(kDefaultLegacyWebLogKey[1]));
}

std::optional<std::string> DecodeLegacyWebLogPassword(const std::string& value, uint8_t key) {
    constexpr std::string_view kPrefix = "Encrypt://";
    if (value.size() < kPrefix.size() || strncasecmp(value.c_str(), kPrefix.data(), kPrefix.size()) != 0)
        return std::nullopt;
    std::string_view digits = std::string_view(value).substr(kPrefix.size());
    // Every character is stored as two digits, so an odd number of them means a damaged value.
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string clear;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = HexValue(digits[i]), low = HexValue(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Each byte is combined with the same one-byte key. With a key of 32 the digits "41" give
        // 65, and 65 xor 32 is 97, the letter "a". The prefix with no digits after it decodes to
        // an empty text, not to nullopt.
        clear += static_cast<char>((high * 16 + low) ^ key);
    }
    return clear;
}

void MigrateWebLogPassword(const char* path) {
    if (!path || !*path) return;
    std::string file = qv::fs::ResolvePath(path);
    std::optional<std::string> value = qv::ini::Read(file, kProfileSection, "WebLogPassword");
    if (!value || value->empty() || QVUI_IsOurTwoFish(value->c_str())) return;
    if (qv::secret::HasStoredForm(*value)) {
        qvTrace("profile file %s: WebLogPassword is enciphered with another key; left as it stands", file.c_str());
        return;
    }
    // A value without the old prefix is taken as clear text and enciphered as it stands. The
    // decoder returns nullopt both for a missing prefix and for bad digits, so the prefix is
    // tested once more below: bad digits must not be stored as if they were a password.
    std::string clear = *value;
    if (std::optional<std::string> decoded = DecodeLegacyWebLogPassword(*value, LegacyWebLogKey())) {
        clear = *decoded;
    } else if (strncasecmp(value->c_str(), "Encrypt://", 10) == 0) {
        qvTrace("profile file %s: WebLogPassword of the older form has broken digits; left as it stands",
                file.c_str());
        return;
    }
    if (!QVUI_WriteEncrypt(kProfileSection, "WebLogPassword", file.c_str(), clear.c_str()))
        qvTrace("profile file %s: cannot rewrite WebLogPassword enciphered", file.c_str());
    std::fill(clear.begin(), clear.end(), '\0');
}

std::string LegacyCredentialKey() {
    // More room than the 32 digits need, so an overlong setting stays overlong and is refused
    // instead of being cut down to a valid key.
    char configured[80] = "";
    std::string ini = TheEngine().ModuleIniPath();
    GetPrivateProfileString("defaults", "LegacyCredentialKey", "", configured, sizeof configured, ini.c_str());
    if (configured[0]) {
        if (std::optional<std::string> key = KeyFromHex(configured)) return *key;
        qvTrace("%s: [defaults] LegacyCredentialKey is not 32 hexadecimal digits; the default key is used",
                ini.c_str());
    }
    // The optional is read without a test, so the default constant has to remain 32 hexadecimal
    // digits.
    return *KeyFromHex(kDefaultLegacyCredentialKey);
}

void UnscrambleLegacyCredential(std::string& text, const std::string& key) {
    // A key of another size leaves the text unchanged.
    if (key.size() != kLegacyCredentialKeySize) return;
    for (size_t i = 0; i < text.size(); ++i) {
        char clear = static_cast<char>(text[i] ^ key[i % kLegacyCredentialKeySize]);
        // A byte that would turn into CR or LF keeps its stored form. The key position comes from
        // i and moves on all the same: with 16 key bytes, byte 17 uses key byte 1 whatever
        // happened to the bytes before it.
        if (clear != '\r' && clear != '\n') text[i] = clear;
    }
}

bool IsPlausibleCredential(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Accepts printable ASCII only, from the blank to the tilde. A tab (0x09) or an accented
        // letter such as 0xE9 fails, and MigrateScrambledCredential then leaves the stored value
        // as it was.
        if (byte < 0x20 || byte > 0x7E) return false;
    }
    return true;
}

int MigrateLogRealtimeReport(const AnalysisProfile* profile, uint16_t* frequency, int32_t* interval, char* path) {
    // The outputs are cleared before any test, so every early return leaves them defined.
    if (frequency) *frequency = 0;
    if (interval) *interval = 0;
    if (path) path[0] = '\0';
    if (!profile) return 0;
    char file[ANALYSISPROFILE_PATH_SIZE];
    // The profile serves only to find its file; the settings themselves are read from the file's
    // text.
    ConstructAnalysisProfilePath(file, profile);
    std::string text;
    if (!file[0] || !qv::fs::ReadFile(qv::fs::ResolvePath(file), &text) || text.empty()) return 0;
    const char* t = text.c_str();
    const char* s = kProfileSection;
    int version = ProfileText_GetInt(s, "Version", 0, t);
    // Applies only to files older than version 5 with all three flags set. A file without a
    // Version key reads as version 0 and so counts as older.
    if (version >= 5 || !ProfileText_GetInt(s, "FleetbaseFlag", 0, t) || !ProfileText_GetInt(s, "RealtimeAnalysis", 0, t) ||
        !ProfileText_GetInt(s, "RealtimeReports", 0, t))
        return 0;
    if (frequency) *frequency = static_cast<uint16_t>(ProfileText_GetInt(s, "RealtimeReportFrequency", 0, t));
    if (interval) *interval = ProfileText_GetInt(s, "RealtimeReportInterval", 0, t);
    char report[PROFILEFILE_REPORT_PATH_SIZE];
    ProfileText_GetString(s, "ReportSaveToPath", "", report, sizeof report, t);
    // Copies the whole array and not just the text, so path must have room for
    // PROFILEFILE_REPORT_PATH_SIZE bytes.
    if (path) std::memcpy(path, report, sizeof report);
    // Without a save path the answer is 0, although frequency and interval may already be filled.
    return report[0] ? 1 : 0;
}

ZAN_NAMESPACE_END

int32_t ReadZanthFile(const char* path, AnalysisProfile* profile) {
    // The 0 given to Guarded is the value ReadProfileFile itself returns on failure, so callers
    // have one value to test for.
    return qv::Guarded(0, [&] { return zan::ReadProfileFile(path, profile); });
}

int32_t WriteZanthFile(AnalysisProfile* profile) {
    return qv::Guarded(0, [&] { return zan::WriteProfileFile(profile); });
}

int32_t ZAN_MigrateLogRealtimeReport(const AnalysisProfile* profile, uint16_t* frequency, int32_t* interval,
                                     char* path) {
    return qv::Guarded(0, [&] { return zan::MigrateLogRealtimeReport(profile, frequency, interval, path); });
}
