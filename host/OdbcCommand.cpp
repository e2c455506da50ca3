// quorvane odbc: the results tables of a database kept in an ODBC data
// source.
//
//   odbc create --conn TEXT   creates the 20 results tables and their indexes
//                             (ZAN_CreateODBCTables); a data source that has
//                             them already gets nothing new; with --stream
//                             the streaming-media engine's 13 tables
//   odbc exists --conn TEXT   prints yes or no (ZAN_ODBCTablesState);
//                             creates nothing; a data source that cannot
//                             be reached is a failure, not a "no"
//   odbc drop --conn TEXT     drops the results tables (ZAN_DeleteODBCDatabase)
//
// TEXT is an ODBC connection string ("Driver=SQLite3;Database=/tmp/fb.db",
// or a DSN). It may hold a password: it is never printed. "--conn -" reads
// it from standard input (a prompt without echo on a terminal); without
// --conn it is $QUORVANE_CONN. ODBC errors go to stderr as "ODBC Error"
// lines, once each.
//
// Exit status: 0 success, 1 failure, 2 usage error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SecretInput.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "odbc";
constexpr const char* kUsage = "create|exists|drop --conn TEXT|- [--stream]";

int RunOdbc(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, args, &line)) return kExitUsage;
    if (line.arguments().size() != 1) return UsageError(kName);
    const std::string& action = line.arguments()[0];
    if (action != "create" && action != "exists" && action != "drop") return UsageError(kName);
    std::string given = line.Value("--conn");
    std::optional<std::string> conn = ReadConnectionText(kName, line.Has("--conn") ? &given : nullptr);
    if (!conn || conn->empty()) {
        std::fprintf(stderr, "quorvane odbc: no connection text (--conn TEXT, --conn - or $QUORVANE_CONN)\n");
        return UsageError(kName);
    }
    EngineLibrary engine(line.Has("--stream") ? kStreamEngine : kWebEngine);
    auto session = OpenOfflineSession(kName, engine);
    if (!session) return kExitFailed;
    const EngineExports& zan = engine.exports();
    AnalysisProfile* profile = zan.AnalysisProfile_New();
    if (!profile) return kExitFailed;
    // The streaming-media engine's profile has a form of its own.
    const bool stream = line.Has("--stream");
    char* fleetbase = stream ? reinterpret_cast<StreamAnalysisProfile*>(profile)->ODBCFleetbase : profile->ODBCFleetbase;
    const size_t fleetbaseSize = sizeof profile->ODBCFleetbase;
    static_assert(sizeof(AnalysisProfile::ODBCFleetbase) == sizeof(StreamAnalysisProfile::ODBCFleetbase));
    if (conn->size() >= fleetbaseSize) {
        std::fprintf(stderr, "quorvane odbc: the connection string is too long (at most %zu characters)\n",
                     fleetbaseSize - 1);
        zan.AnalysisProfile_Free(profile);
        return kExitFailed;
    }
    std::memcpy(fleetbase, conn->c_str(), conn->size() + 1);
    std::fill(conn->begin(), conn->end(), '\0');
    if (stream)
        reinterpret_cast<StreamAnalysisProfile*>(profile)->FleetbaseFlag = PROFILE_FLEETBASE_ODBC;
    else
        profile->FleetbaseFlag = PROFILE_FLEETBASE_ODBC;
    // The data source is asked first: one that cannot be reached fails
    // here, its driver error shown once, before anything is changed.
    int status = kExitDone;
    const int32_t state = zan.ZAN_ODBCTablesState(profile);
    if (state < 0) {
        std::fprintf(stderr, "quorvane odbc: cannot reach the data source or read its tables\n");
        status = kExitFailed;
    } else if (action == "create") {
        if (state == 1) {
            std::printf("the results tables exist already: nothing was created\n");
        } else if (zan.ZAN_CreateODBCTables(profile)) {
            std::printf("created the results tables\n");
        } else {
            std::fprintf(stderr, "quorvane odbc: the results tables were not created\n");
            status = kExitFailed;
        }
    } else if (action == "exists") {
        std::printf("%s\n", state == 1 ? "yes" : "no");
    } else {
        if (state == 1) zan.ZAN_DeleteODBCDatabase(profile);
        if (state == 1 && zan.ZAN_ODBCTablesState(profile) != 0) {
            std::fprintf(stderr, "quorvane odbc: the results tables were not dropped\n");
            status = kExitFailed;
        } else {
            std::printf("no results tables are left\n");
        }
    }
    std::memset(fleetbase, 0, fleetbaseSize);
    zan.AnalysisProfile_Free(profile);
    return status;
}

const std::vector<Option> kOdbcOptions = {
    {"--conn", "TEXT|-",
     "the ODBC connection text (\"Driver=SQLite3;Database=/tmp/fb.db\", or a DSN); it may hold a password: give - "
     "to read it from standard input (a prompt without echo on a terminal), or leave --conn out and set "
     "$QUORVANE_CONN, so that it stays out of the process list and the shell history"},
    shared::kStream};

QUORVANE_COMMAND("odbc", kUsage,
                 "create, test or drop the results tables of a database kept in an ODBC data source", RunOdbc, kOdbcOptions);

}  // namespace
}  // namespace quorvane
