// quorvane odbc: the results tables of a database kept in an ODBC data
// source.
//
//   odbc create --conn TEXT   creates the 20 results tables and their indexes
//                             (ZAN_CreateODBCTables); a data source that has
//                             them already gets nothing new
//   odbc exists --conn TEXT   prints yes or no (ZAN_DoODBCTablesExist);
//                             creates nothing
//   odbc drop --conn TEXT     drops the results tables (ZAN_DeleteODBCDatabase)
//
// TEXT is an ODBC connection string ("Driver=SQLite3;Database=/tmp/fb.db",
// or a DSN). It may hold a password: it is never printed. ODBC errors go to
// stderr as "ODBC Error" lines.
//
// Exit status: 0 success, 1 failure, 2 usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "create|exists|drop --conn TEXT";

int RunOdbc(const std::vector<std::string>& args) {
    std::string action, conn;
    bool haveConn = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--conn" && i + 1 < args.size()) {
            conn = args[++i];
            haveConn = true;
        } else if (action.empty() && args[i].rfind("--", 0) != 0) {
            action = args[i];
        } else {
            return UsageError("odbc");
        }
    }
    if (!haveConn || (action != "create" && action != "exists" && action != "drop")) return UsageError("odbc");
    EngineLibrary engine(kWebEngine);
    auto session = OpenOfflineSession("odbc", engine);
    if (!session) return 1;
    const EngineExports& zan = engine.exports();
    AnalysisProfile* profile = zan.AnalysisProfile_New();
    if (!profile) return 1;
    if (conn.size() >= sizeof profile->ODBCFleetbase) {
        std::fprintf(stderr, "quorvane odbc: the connection string is too long (at most %zu characters)\n",
                     sizeof profile->ODBCFleetbase - 1);
        zan.AnalysisProfile_Free(profile);
        return 1;
    }
    std::memcpy(profile->ODBCFleetbase, conn.c_str(), conn.size() + 1);
    profile->FleetbaseFlag = PROFILE_FLEETBASE_ODBC;
    int status = 0;
    if (action == "create") {
        if (zan.ZAN_CreateODBCTables(profile)) {
            std::printf("created the results tables\n");
        } else if (zan.ZAN_DoODBCTablesExist(profile)) {
            std::printf("the results tables exist already: nothing was created\n");
        } else {
            std::fprintf(stderr, "quorvane odbc: the results tables were not created\n");
            status = 1;
        }
    } else if (action == "exists") {
        std::printf("%s\n", zan.ZAN_DoODBCTablesExist(profile) ? "yes" : "no");
    } else {
        zan.ZAN_DeleteODBCDatabase(profile);
        if (zan.ZAN_DoODBCTablesExist(profile)) {
            std::fprintf(stderr, "quorvane odbc: the results tables were not dropped\n");
            status = 1;
        } else {
            std::printf("no results tables are left\n");
        }
    }
    std::memset(profile->ODBCFleetbase, 0, sizeof profile->ODBCFleetbase);
    zan.AnalysisProfile_Free(profile);
    return status;
}

const std::vector<Option> kOdbcOptions = {
    {"--conn", "TEXT", "the ODBC connection text (\"Driver=SQLite3;Database=/tmp/fb.db\", or a DSN); - reads it from $QUORVANE_CONN, else from standard input (a prompt on a terminal), so that a password in it stays out of the process list"}};

QUORVANE_COMMAND("odbc", kUsage,
                 "create, test or drop the results tables of a database kept in an ODBC data source", RunOdbc, kOdbcOptions);

}  // namespace
}  // namespace quorvane
