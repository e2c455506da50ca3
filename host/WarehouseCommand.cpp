// quorvane warehouse: the warehouse library as the host reaches it, through
// the web engine's forwarders.
//
//   warehouse version [NUMBER]   asks the warehouse library for its version
//                                through Warehouse_GetVersion (NUMBER, 1 by
//                                default, is the version the host asks
//                                about; the library answers it back)
//   warehouse init NAME [--conn CONN] [--data DIR]
//                                creates the data set NAME, or keeps it when
//                                it is there (Warehouse_Init, then
//                                Warehouse_Done)
//   warehouse reset NAME [--conn CONN] [--data DIR]
//                                removes the data set NAME
//                                (Warehouse_ResetTables); a data set that is
//                                not there is no error
//   warehouse unlock NAME [--conn CONN] [--data DIR]
//                                removes the lock of the data set NAME,
//                                whoever took it (Warehouse_UnLock in a
//                                session of its own): how a user clears the
//                                lock an importer left when it stopped
//   warehouse import PROFILE --set NAME ...
//                                loads the profile's logs into the data set
//                                (host/WarehouseImportCommand.cpp)
//   warehouse read | sources | sets | servers | test | choose ...
//                                reads a data set back, lists data sources,
//                                data sets and servers, checks a data source
//                                and chooses a data set
//                                (host/WarehouseBrowseCommand.cpp)
//
// CONN is a full ODBC connection text. Without it the data set lives in the
// SQLite database "warehouse.db" of the data folder (DIR, else
// ~/.quorvane/data/), reached through the driver file of the SQLite ODBC
// driver. The connection text is never printed: it may hold a password.
// Data-set names are letters and digits only. Ctrl-C while a statement runs
// cancels that statement.
//
// The engine loads libWarehouse.so only from its own folder. Without it (or
// when it lacks the function) the forwarder answers -1 and writes
// "Failed to Load ..." once to the trace output (QUORVANE_TRACE).
//
// Exit status: 0 the library answered (init and reset: succeeded); 1 the
// engine or the library cannot be used, or the operation failed; 2 usage
// error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "host/WarehouseBrowse.h"
#include "host/WarehouseImport.h"
#include "host/WarehouseOptions.h"
#include "zanthor/Warehouse.h"

namespace quorvane {
namespace {

constexpr const char* kName = "warehouse";

int Version(const EngineExports& fn, int32_t asked) {
    int32_t answer = fn.Warehouse_GetVersion(asked);
    const std::string library = LibraryFolder() + WAREHOUSE_LIBRARY_FILE;
    if (answer == -1 && asked != -1) {
        std::printf("warehouse version: -1 (no %s with Warehouse_GetVersion)\n", library.c_str());
        return 1;
    }
    std::printf("warehouse version: %d (%s)\n", answer, library.c_str());
    return 0;
}

int RunVersion(const std::vector<std::string>& args) {
    if (args.size() > 2) return UsageError(kName);
    int32_t asked = 1;
    if (args.size() == 2) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(args[1].c_str(), &end, 10);
        if (args[1].empty() || *end || errno || value < INT32_MIN || value > INT32_MAX) return UsageError(kName);
        asked = static_cast<int32_t>(value);
    }
    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane warehouse: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    return Version(engine.exports(), asked);
}

// init, reset and unlock.
int RunDataSet(const std::vector<std::string>& args) {
    const std::string& action = args[0];
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, std::vector<std::string>(args.begin() + 1, args.end()), &line))
        return kExitUsage;
    if (line.arguments().size() != 1 || line.arguments()[0].empty() || line.arguments()[0][0] == '-')
        return UsageError(kName);
    const std::string& name = line.arguments()[0];
    std::string connection = line.Value("--conn"), where;
    if (int status = ReadWarehouseConnection(line.Has("--conn"), line.Value("--data"), &connection, &where))
        return status;

    EngineLibrary engine(kWebEngine);
    if (!WarehouseEngineReady(engine)) return 1;
    const EngineExports& fn = engine.exports();
    if (action == "reset") {
        if (fn.Warehouse_ResetTables(name.c_str(), connection.c_str()) != 0) {
            SayDataSetUnusable("reset", -1, name, connection, where);
            return 1;
        }
        std::printf("warehouse reset: data set %s removed from %s\n", name.c_str(), where.c_str());
        return 0;
    }
    int32_t answer = fn.Warehouse_Init(connection.c_str(), name.c_str());
    if (answer != 0) {
        SayDataSetUnusable(action.c_str(), answer, name, connection, where);
        return 1;
    }
    if (action == "unlock") {
        answer = fn.Warehouse_UnLock(0);
        fn.Warehouse_Done();
        if (answer != 10) {
            std::fprintf(stderr, "quorvane warehouse: unlock of data set %s failed (%d)\n", name.c_str(), answer);
            return 1;
        }
        std::printf("warehouse unlock: data set %s unlocked in %s\n", name.c_str(), where.c_str());
        return 0;
    }
    fn.Warehouse_Done();
    std::printf("warehouse init: data set %s ready in %s\n", name.c_str(), where.c_str());
    return 0;
}

int RunWarehouse(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError(kName);
    if (args[0] == "version") return RunVersion(args);
    if (args[0] == "init" || args[0] == "reset" || args[0] == "unlock") return RunDataSet(args);
    if (args[0] == "import") return RunWarehouseImport(args);
    for (const char* browse : {"read", "sources", "sets", "servers", "test", "choose"})
        if (args[0] == browse) return RunWarehouseBrowse(args);
    return UsageError(kName);
}

}  // namespace

const std::vector<Option> kWarehouseOptions = {
    {"--conn", "CONN|-",
     "a full ODBC connection text (default: $QUORVANE_CONN when set, else the SQLite database warehouse.db of the "
     "data folder); it may hold a password: give - to read it from standard input (a prompt without echo on a "
     "terminal), so that it stays out of the process list and the shell history"},
    {"--data", "DIR", "the data folder (default ~/.quorvane/data/)"},
    {"--set", "NAME", "import: the data set the profile's logs go into"},
    shared::kFrom,
    shared::kTo,
    {"--lock-wait", "SECONDS",
     "import: how long to keep asking for a data set that another importer holds (default 0: one try)"},
    {"--use-bcp", "0|1",
     "import: 1 writes hit rows many to a statement, 0 one by one (default: UseBCP of section main of quorvane.ini "
     "in the application folder, else beside the warehouse library, else 0)"},
    shared::kApp,
    {"--dsn", "DSN", "read, sets, servers, test: the ODBC data source (a name of odbc.ini)"},
    {"--user", "USER", "read, sets, servers, test: the user name for the data source"},
    {"--password", "PASSWORD|-",
     "read, sets, servers, test: the password for the data source (default: $QUORVANE_DSN_PASSWORD); - reads it "
     "from standard input"},
    {"--position", "N", "read: the first row position to print (default 0)"},
    {"--count", "C", "read: how many records to print (default 10)"},
    {"--pick", "NAME", "choose: select NAME in the data-set chooser and press OK"}};

QUORVANE_COMMAND("warehouse",
                 "version [NUMBER] | init NAME [--conn CONN|-] [--data DIR] | reset NAME [--conn CONN|-] [--data DIR] | "
                 "unlock NAME [--conn CONN|-] [--data DIR] | import PROFILE --set NAME [--conn CONN|-] "
                 "[--from T --to T] [--lock-wait SECONDS] [--use-bcp 0|1] [--app DIR] [--data DIR] | read NAME "
                 "--dsn DSN [--user U] [--password P|-] [--from T --to T] [--position N] [--count C] | sources | "
                 "sets --dsn DSN [--user U] "
                 "[--password P|-] | servers NAME --dsn DSN [--user U] [--password P|-] | test NAME --dsn DSN "
                 "[--user U] [--password P|-] | choose --conn CONN|- [--pick NAME]",
                 "ask the warehouse library beside the web engine for its version, create (init) or remove (reset) "
                 "a data set's tables, clear its import lock (unlock), load a profile's logs into it (import), read "
                 "it back (read), list data sources, data sets and servers (sources, sets, servers), check a data "
                 "source (test) or choose a data set (choose), through the engine",
                 RunWarehouse, kWarehouseOptions);

}  // namespace quorvane
