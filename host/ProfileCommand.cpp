// quorvane profile: the analysis profiles of an application folder, handled
// through the engine's own profile calls the way a host's profile pages do.
//
//   profile create --app DIR [--description TEXT] [--log PATH|URL] [--stream
//                  [--weblog URL [--weblog-user USER] [--weblog-password-stdin]]]
//       a new profile with the next free name (00000001.wlp, ...) and an
//       "Include All" filter (ZAN_CreateZanthEntry). A stream profile
//       (00000001.slp in qvm_stream/datfiles/, "Include Everything") may have
//       a web-log source: its URL, user name, and a password read from the
//       first line of standard input (stored enciphered); a text too long for
//       its field is refused. A log URL
//       ftp://[USER[:PASSWORD]@]HOST[:PORT]/PATH (or http://) makes a remote
//       profile that fetch mirrors: user name and password go to the
//       profile's credential fields, enciphered, never into its log path;
//       with USER but no ":PASSWORD" the password is $QUORVANE_FTP_PASSWORD.
//   profile list --app DIR [--stream]
//       every readable profile (LogGetNextProfile) and the set-list change
//       counter
//   profile show NAME|PATH --app DIR [--stream]
//       every stored field of one profile (credentials only as set or empty)
//   profile delete NAME --app DIR [--database] [--stream]
//       deletes the profile with its download lists and log-time cache
//       (ZAN_DeleteSet) and shows the change counter before and after
//
// NAME is a file name in the profile folder, with or without its extension;
// a PATH (holding a '/') names any profile file. Reading a profile brings
// credentials of older files to the enciphered form, so show may rewrite
// keys of the file it shows.
//
// Exit status: 0 success, 1 failure, 2 usage error.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/UrlCredentials.h"
#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"
#include "platform/secret/Secret.h"
#include "platform/text/Ascii.h"

namespace quorvane {
namespace {

constexpr const char* kUsage =
    "create [--description TEXT] [--log PATH] [--weblog URL [--weblog-user USER] [--weblog-password-stdin]] | list | "
    "show NAME|PATH | delete NAME [--database]  --app DIR [--stream]";

struct Arguments {
    std::string action;
    std::string target;  // NAME or PATH of show and delete
    std::string app;
    std::string description;
    std::string log;
    std::string weblog;
    std::string weblogUser;
    bool weblogPasswordStdin = false;
    bool stream = false;
    bool database = false;
};

template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

const char* SetOrEmpty(const char* text) { return text && *text ? "(set)" : "(empty)"; }

const char* ProtocolName(int32_t protocol) {
    switch (protocol) {
        case 0: return "file";
        case 1: return "ftp";
        case 2: return "http";
        case 4: return "odbc";
        default: return "?";
    }
}

void Field(const char* label, const std::string& value) { std::printf("%-30s %s\n", label, value.c_str()); }
void Field(const char* label, long long value) { Field(label, std::to_string(value)); }

std::string Words(const EngineExports& zan, FilterString* list) {
    if (!list) return "(none)";
    char text[8192];
    zan.FilterStructToString(list, text, sizeof text);
    return text;
}

// The profile's file name with the engine's extension: NAME.EXT.
std::string FileNameOf(const AnalysisProfile* p) { return Text(p->Name) + "." + Text(p->Extension); }

void ShowJoin(const char* section, const JoinwellTable* join) {
    if (!join) {
        Field(section, "(none)");
        return;
    }
    Field(section, join->Enabled ? "enabled" : "disabled");
    Field("  JoinwellDSN", SetOrEmpty(join->DSN));
    Field("  JoinwellTable", Text(join->TableName));
    Field("  JoinwellKeyColumn", Text(join->KeyColumn));
    Field("  JoinwellReportTitle", Text(join->ReportTitle));
    Field("  JoinwellShowOnlyJoinwell", join->ShowOnlyJoinwell);
    int n = 0;
    for (const JoinwellColumn* c = join->Columns; c; c = c->Next) {
        char label[48];
        std::snprintf(label, sizeof label, "  column %d", ++n);
        Field(label, Text(c->DataColumn) + " (type " + std::to_string(c->DataType) + ", number " +
                         std::to_string(c->ColumnNumber) + ", sequence " + std::to_string(c->ReportSequence) + ")");
    }
}

// Every field of a profile record: the web form (AnalysisProfile) or the
// streaming-media engine's (StreamAnalysisProfile), as the engine answered it.
template <typename Profile>
void Show(const EngineExports& zan, const Profile* p, const std::string& path) {
    constexpr bool kStream = std::is_same_v<Profile, StreamAnalysisProfile>;
    Field("file", path);
    Field("Name", Text(p->Name));
    Field("Extension", Text(p->Extension));
    Field("Version", p->Version);
    Field("Description", Text(p->Description));
    if constexpr (kStream) {
        Field("WebLogPath", qv::HideUrlPasswords(Text(p->WebLogPath)));
        Field("WebLogUsername", Text(p->WebLogUsername));
        Field("WebLogPassword", SetOrEmpty(p->WebLogPassword));
    }
    Field("IsServerCluster", p->Servers.IsCluster);
    Field("Protocol", std::to_string(p->Servers.Protocol) + " (" + ProtocolName(p->Servers.Protocol) + ")");
    for (uint32_t i = 0; i < p->Servers.Count; ++i) {
        const auto* s = p->Servers.Items[i];
        if (!s) continue;
        char label[48];
        std::snprintf(label, sizeof label, "source %u", i + 1);
        std::string protocol;
        if constexpr (!kStream)
            if (p->Servers.IsCluster) protocol = std::string(" [") + ProtocolName(s->Protocol) + "]";
        Field(label, Text(s->Name) + ": " + qv::HideUrlPasswords(Text(s->Path)) + protocol + ", user " +
                         (s->Username[0] ? Text(s->Username) : std::string("(empty)")) + ", password " +
                         SetOrEmpty(s->Password));
    }
    if constexpr (kStream) {
        Field("DontShowOverlapMsg", p->DontShowOverlapMsg);
    } else {
        Field("LogFilePath", qv::HideUrlPasswords(Text(p->LogFilePath)));
        Field("LogFileUsername", Text(p->LogFileUsername));
        Field("LogFilePassword", SetOrEmpty(p->LogFilePassword));
    }
    Field("LogOwner", Text(p->LogOwner));
    Field("HomePageDefaults", Text(p->HomePageDefaults));
    Field("HomePageBaseDir", Text(p->HomePageBaseDir));
    Field("HomePageUsername", Text(p->HomePageUsername));
    Field("HomePagePassword", SetOrEmpty(p->HomePagePassword));
    Field("ODBCDataSource", SetOrEmpty(p->ODBCDataSource));
    Field("ODBCFleetbase", SetOrEmpty(p->ODBCFleetbase));
    Field("FleetbaseRepository", Text(p->FleetbaseRepository));
    Field("DNSLookup", p->DNSLookup);
    Field("OverrideMultiHome", p->OverrideMultiHome);
    Field("FleetbaseFlag", p->FleetbaseFlag);
    Field("RealtimeAnalysis", p->RealtimeAnalysis);
    Field("IncrementalUpdate", p->IncrementalUpdate);
    Field("LogFileFormat", p->LogFileFormat);
    if constexpr (!kStream) {
        Field("IncludeContentGroups", Words(zan, p->IncludeContentGroups));
        Field("IncludeQueries", Words(zan, p->IncludeQueries));
        Field("IncludeURLReplacements", Words(zan, p->IncludeURLReplacements));
        Field("IncludePathsAnalysisProfiles", Words(zan, p->IncludePathsAnalysisProfiles));
        Field("IncludeAdCampaigns", Words(zan, p->IncludeAdCampaigns));
        Field("IncludeProducts", Words(zan, p->IncludeProducts));
        Field("IncludeProductCategories", Words(zan, p->IncludeProductCategories));
        Field("TranslationProfile", Text(p->TranslationProfile));
    } else {
        (void)zan;
    }
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%02X", static_cast<unsigned>(p->LogSourceFlags));
    Field("LogSourceFlags", flags);
    int n = 0;
    for (const ProfileFilter* f = p->Filters; f; f = f->Next) {
        char label[48];
        std::snprintf(label, sizeof label, "Filter%d", ++n);
        Field(label, Text(f->Name) + (f->FilterType == FILTER_TYPE_INCLUDE ? " (include)" : " (exclude)"));
    }
    if (!n) Field("filters", "(none)");
    ShowJoin("JoinwellIP", p->JoinwellIP);
    ShowJoin("JoinwellAuthUser", p->JoinwellAuthUser);
}

bool ParseArguments(const std::vector<std::string>& args, Arguments* out) {
    if (args.empty()) return false;
    out->action = args[0];
    CommandLine line;
    if (!ReadCheckedCommandLine("profile", std::vector<std::string>(args.begin() + 1, args.end()), &line))
        return false;
    // The options each action takes, and its NAME (show, delete).
    const bool create = out->action == "create", named = out->action == "show" || out->action == "delete";
    if (create && !line.GivesOnly({"--app", "--stream", "--description", "--log", "--weblog", "--weblog-user",
                                   "--weblog-password-stdin"}))
        return false;
    if (!create && (!line.GivesOnly({"--app", "--stream", "--database"}) ||
                    (line.Has("--database") && out->action != "delete")))
        return false;
    if (line.arguments().size() > (named ? 1u : 0u)) return false;
    if (!line.arguments().empty()) {
        out->target = line.arguments()[0];
        if (out->target.empty() || out->target[0] == '-') return false;
    }
    out->app = line.Value("--app");
    out->stream = line.Has("--stream");
    out->description = line.Value("--description");
    out->log = line.Value("--log");
    out->weblog = line.Value("--weblog");
    out->weblogUser = line.Value("--weblog-user");
    out->weblogPasswordStdin = line.Has("--weblog-password-stdin");
    out->database = line.Has("--database");
    if (out->app.empty()) return false;
    // The web-log source belongs to stream profiles only.
    bool weblog = !out->weblog.empty() || !out->weblogUser.empty() || out->weblogPasswordStdin;
    if (weblog && (!out->stream || out->weblog.empty())) return false;
    if (out->action == "create" || out->action == "list") return true;
    return (out->action == "show" || out->action == "delete") && !out->target.empty();
}

// NAME with the engine's extension added when it has none.
std::string WithExtension(const std::string& name, const char* extension) {
    if (name.find('.') != std::string::npos) return name;
    return name + "." + extension;
}

// A log source of --log: a local path (or file:///PATH), or an ftp:// or
// http:// URL whose user name and password go to the source's own fields
// (the profile stores them enciphered) and never into its path.
struct LogSource {
    int32_t protocol = 0;  // 0 file, 1 ftp, 2 http
    std::string server = "LocalMachine";
    std::string path;      // without the protocol prefix, as the profile stores it
    std::string user;
    std::string password;
};

using qv::text::StartsWithNoCase;

// Fills *source from the text of --log; false (after saying why) when it
// names a remote log the profile cannot read.
bool ReadLogSource(const std::string& log, LogSource* source) {
    const char* remote[] = {"ftp://", "http://"};
    for (int32_t protocol : {1, 2}) {
        const char* prefix = remote[protocol - 1];
        if (!StartsWithNoCase(log, prefix)) continue;
        qv::UrlParts parts = qv::SplitUrlCredentials(log);
        std::string rest = parts.url.substr(std::strlen(prefix));
        size_t slash = rest.find('/');
        std::string host = rest.substr(0, std::min(slash, rest.find(':')));
        if (host.empty() || slash == std::string::npos || slash + 1 == rest.size()) {
            std::fprintf(stderr, "quorvane profile: %s names no log: give %sHOST[:PORT]/PATH\n",
                         qv::HideUrlPasswords(log).c_str(), prefix);
            return false;
        }
        source->protocol = protocol;
        source->server = host;
        source->path = rest;
        source->user = parts.user;
        source->password = parts.password;
        // A user named without a password may have it from the environment,
        // which keeps it out of the process list and the shell's history.
        if (!parts.hasPassword && !parts.user.empty())
            if (const char* env = std::getenv("QUORVANE_FTP_PASSWORD")) source->password = env;
        if (parts.hasPassword && !parts.password.empty())
            std::fprintf(stderr,
                         "quorvane profile: the password is stored enciphered, but the command line that held it may "
                         "stay in your shell's history: give %sUSER@HOST/... and the password in "
                         "$QUORVANE_FTP_PASSWORD instead\n",
                         prefix);
        return true;
    }
    size_t scheme = log.find("://");
    bool isUrl = scheme != std::string::npos && scheme > 0 &&
                 std::all_of(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(scheme),
                             [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (isUrl && !StartsWithNoCase(log, "file://")) {
        std::fprintf(stderr, "quorvane profile: %s: logs are read from local paths, ftp:// and http:// only\n",
                     qv::HideUrlPasswords(log).c_str());
        return false;
    }
    // "file:///var/log/x.log" names the local path "/var/log/x.log".
    source->path = StartsWithNoCase(log, "file:///") ? log.substr(std::strlen("file://")) : log;
    return true;
}

// The server list of a profile record of either form, as the engine's list
// functions take it (they are declared with the web form's type).
ServerList* Servers(AnalysisProfile* p, bool stream) {
    if (stream) return reinterpret_cast<ServerList*>(&reinterpret_cast<StreamAnalysisProfile*>(p)->Servers);
    return &p->Servers;
}

// The protocol code and the rest of a web-log URL, by its prefix.
int32_t WebLogCode(const std::string& url, std::string* rest) {
    const std::pair<const char*, int32_t> schemes[] = {{"http://", 2}, {"ftp://", 1}, {"file:///", 0}, {"odbc://", 4}};
    for (const auto& [prefix, code] : schemes)
        if (StartsWithNoCase(url, prefix)) {
            *rest = url.substr(std::strlen(prefix));
            return code;
        }
    *rest = url;
    return 0;
}

// The web-log source of a stream profile from --weblog, --weblog-user and a
// password read from the first line of standard input; false (after saying
// why) when the engine refuses a text that does not fit its field.
bool SetWebLog(const EngineExports& zan, StreamAnalysisProfile* p, const Arguments& a) {
    // Credentials in the URL go to the source's own fields (the password
    // enciphered), never into its stored path; --weblog-user and a password
    // from standard input win over them.
    qv::UrlParts parts = qv::SplitUrlCredentials(a.weblog);
    std::string rest;
    int32_t code = WebLogCode(parts.url, &rest);
    if (!zan.ZAN_SetWebLogPath(p, code, rest.c_str())) {
        std::fprintf(stderr, "quorvane profile: the web-log URL is longer than %d characters\n",
                     ANALYSISPROFILE_WEBLOG_PATH_SIZE - 1);
        return false;
    }
    const std::string& user = a.weblogUser.empty() ? parts.user : a.weblogUser;
    if (!user.empty() && !zan.ZAN_SetWebLogUsername(p, user.c_str())) {
        std::fprintf(stderr, "quorvane profile: the web-log user name is longer than %d characters\n",
                     ANALYSISPROFILE_WEBLOG_CREDENTIAL_SIZE - 1);
        return false;
    }
    std::string password;
    if (a.weblogPasswordStdin) {
        for (int c; (c = std::getchar()) != EOF && c != '\n';) password += static_cast<char>(c);
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else if (parts.hasPassword && !parts.password.empty()) {
        password = parts.password;
        std::fprintf(stderr,
                     "quorvane profile: the web-log password is stored enciphered, but the command line that held it "
                     "may stay in your shell's history: give --weblog-password-stdin instead\n");
    }
    std::fill(parts.password.begin(), parts.password.end(), '\0');
    if (!a.weblogPasswordStdin && password.empty()) return true;
    bool stored = zan.ZAN_SetWebLogPassword(p, password.c_str()) != 0;
    std::fill(password.begin(), password.end(), '\0');
    if (!stored)
        std::fprintf(stderr, "quorvane profile: the web-log password is longer than %d characters\n",
                     ANALYSISPROFILE_WEBLOG_CREDENTIAL_SIZE - 1);
    return stored;
}

int Create(const EngineExports& zan, const Arguments& a) {
    // The profile folder must exist before a name can be claimed in it.
    char path[ANALYSISPROFILE_PATH_SIZE];
    zan.BuildUniqueZanthFileName(path, nullptr, nullptr);
    std::error_code ec;
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);

    AnalysisProfile* p = zan.AnalysisProfile_New();
    if (!p) {
        std::fprintf(stderr, "quorvane profile: out of memory\n");
        return 1;
    }
    std::snprintf(p->Description, sizeof p->Description, "%s", a.description.c_str());
    if (!a.log.empty()) {
        LogSource source;
        if (!ReadLogSource(a.log, &source)) {
            zan.AnalysisProfile_Free(p);
            return 2;
        }
        bool added = zan.ServerList_AddServer(Servers(p, a.stream), source.server.c_str(), source.path.c_str(),
                                              source.user.c_str(), source.password.c_str()) != 0;
        std::fill(source.password.begin(), source.password.end(), '\0');
        if (!added) {
            std::fprintf(stderr, "quorvane profile: cannot add the log source %s\n", qv::HideUrlPasswords(a.log).c_str());
            zan.AnalysisProfile_Free(p);
            return 1;
        }
        zan.ServerList_SetProtocol(Servers(p, a.stream), source.protocol);
    }
    if (!a.weblog.empty() && !SetWebLog(zan, reinterpret_cast<StreamAnalysisProfile*>(p), a)) {
        zan.AnalysisProfile_Free(p);
        return 2;
    }
    uint16_t result = zan.ZAN_CreateZanthEntry(p);
    zan.ConstructAnalysisProfilePath(path, p);
    if (result != ZANTHENTRY_OK) {
        std::fprintf(stderr, "quorvane profile: cannot create a profile in %s\n", folder.c_str());
        zan.AnalysisProfile_Free(p);
        return 1;
    }
    std::printf("created %s (%s)\n", FileNameOf(p).c_str(), path);
    zan.AnalysisProfile_Free(p);
    return 0;
}

// The first log source of a profile record, for the list.
template <typename Profile>
std::string FirstSource(const Profile* p) {
    return p->Servers.Count && p->Servers.Items[0] ? qv::HideUrlPasswords(Text(p->Servers.Items[0]->Path))
                                                   : "(no log)";
}

int List(const EngineExports& zan, bool stream) {
    int count = 0;
    char path[ANALYSISPROFILE_PATH_SIZE];
    while (AnalysisProfile* p = zan.LogGetNextProfile(nullptr, nullptr, nullptr)) {
        ++count;
        std::string source =
            stream ? FirstSource(reinterpret_cast<const StreamAnalysisProfile*>(p)) : FirstSource(p);
        std::printf("%-14s %-40s %s\n", FileNameOf(p).c_str(), Text(p->Description).c_str(), source.c_str());
        zan.AnalysisProfile_Free(p);
    }
    zan.BuildUniqueZanthFileName(path, nullptr, nullptr);
    int32_t counter = 0, changed = 0;
    zan.ZAN_QuerySetListChange(&counter, &changed, 0);
    std::printf("%d profile%s in %s; change counter %d\n", count, count == 1 ? "" : "s",
                std::filesystem::path(path).parent_path().string().c_str(), counter);
    return 0;
}

// Why the first stored credential of a profile file does not decipher with
// this installation's key (a key file refused or missing, another key); empty
// when every one does, or none is stored. The engine reads such a credential
// as empty.
std::string UnreadableCredential(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string value = line.substr(equals + 1);
        if (qv::secret::HasStoredForm(value) && !qv::secret::Decrypt(value))
            return line.substr(0, equals) + ": " + qv::secret::LastError();
    }
    return {};
}

AnalysisProfile* Open(const EngineExports& zan, const std::string& target, const char* extension,
                      std::string* shownPath) {
    if (target.find('/') != std::string::npos) {
        *shownPath = target;
        return ReadProfileAt(zan, target.c_str());
    }
    std::string name = WithExtension(target, extension);
    AnalysisProfile* p = zan.ZAN_GetSet(name.c_str());
    if (p) {
        char path[ANALYSISPROFILE_PATH_SIZE];
        *shownPath = zan.ConstructAnalysisProfilePath(path, p);
    }
    return p;
}

int RunProfile(const std::vector<std::string>& args) {
    Arguments a;
    if (!ParseArguments(args, &a)) return UsageError("profile");
    const char* engineName = a.stream ? kStreamEngine : kWebEngine;
    const char* extension = a.stream ? "slp" : "wlp";
    EngineLibrary engine(engineName);
    const EngineExports& zan = engine.exports();
    EngineSession::Options options;
    options.applicationFolder = a.app;
    options.network = false;
    if (a.stream) {
        // The streaming-media engine keeps its profiles in the data folder
        // of the registration: its data-files folder, as a host registers it.
        options.dataFolder = (std::filesystem::path(a.app) / "qvm_stream" / "datfiles").string() + "/";
        std::error_code ec;
        std::filesystem::create_directories(options.dataFolder, ec);
    }
    auto session = OpenSession("profile", engine, options);
    if (!session) return 1;

    if (a.action == "create") return Create(zan, a);
    if (a.action == "list") return List(zan, a.stream);

    std::string path;
    AnalysisProfile* p = Open(zan, a.target, extension, &path);
    if (!p) {
        std::fprintf(stderr, "quorvane profile: %s: no readable profile of that name\n", a.target.c_str());
        return 1;
    }
    if (a.action == "show") {
        if (a.stream)
            Show(zan, reinterpret_cast<const StreamAnalysisProfile*>(p), path);
        else
            Show(zan, p, path);
        zan.AnalysisProfile_Free(p);
        if (std::string why = UnreadableCredential(path); !why.empty()) {
            std::fprintf(stderr,
                         "quorvane profile: the stored credentials of %s cannot be read, so they show as empty (%s)\n",
                         path.c_str(), why.c_str());
            return 1;
        }
        return 0;
    }
    // delete
    if (a.target.find('/') != std::string::npos) {
        std::fprintf(stderr, "quorvane profile delete: give the profile's name, not a path\n");
        zan.AnalysisProfile_Free(p);
        return 2;
    }
    int32_t counter = 0, changed = 0;
    zan.ZAN_QuerySetListChange(&counter, &changed, 0);
    int32_t before = counter;
    std::string name = WithExtension(a.target, extension);
    zan.ZAN_DeleteSet(p, name.c_str(), a.database ? 1 : 0, 0);
    zan.AnalysisProfile_Free(p);
    zan.ZAN_QuerySetListChange(&counter, &changed, 0);
    bool gone = !std::filesystem::exists(path);
    std::printf("%s %s; change counter %d -> %d (%s)\n", gone ? "deleted" : "could not delete", name.c_str(), before,
                counter, changed ? "changed" : "unchanged");
    return gone ? 0 : 1;
}

}  // namespace

const std::vector<Option> kProfileOptions = {
    shared::kApp,
    {"--description", "TEXT", "create: the profile's description"},
    {"--log", "PATH", "create: the logs the profile reads (a path or pattern)"},
    {"--weblog", "URL", "create --stream: the web-log source of a stream profile (http://, ftp://, file:/// or odbc://)",
     "--stream"},
    {"--weblog-user", "USER", "create --stream: the web-log source's user name", "--weblog"},
    {"--weblog-password-stdin", nullptr,
     "create --stream: read the web-log source's password from the first line of standard input (stored "
     "enciphered)",
     "--weblog"},
    {"--database", nullptr, "delete: also delete the profile's results database"},
    shared::kStream};

QUORVANE_COMMAND("profile", kUsage, "create, list, show and delete the analysis profiles of an application folder",
                 RunProfile, kProfileOptions);

}  // namespace quorvane
