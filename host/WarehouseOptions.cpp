/*
 * Turns the words after "quorvane warehouse" into checked options, an engine known to work and an
 * ODBC connection text, and explains failures on stderr. Option reading only answers true or false
 * and prints nothing itself, while the engine and connection checks print their own reason. The
 * connection comes from --conn, then the environment, then an SQLite database in the data folder.
 * When a data set operation fails afterwards, its answer code is turned into the most specific
 * message that fits.
 */
#include "host/WarehouseOptions.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/DataFolder.h"
#include "host/SecretInput.h"
#include "platform/odbc/ConnectionText.h"
#include "zanthor/Warehouse.h"

namespace quorvane {

// The first of args is the sub-command's own name and is skipped. Words are read against the
// options of the whole warehouse command, then narrowed to those in taken, so an option of another
// sub-command is refused. On false, line may already be partly filled and must not be used.
bool ReadWarehouseOptions(const std::vector<std::string>& args, std::initializer_list<std::string_view> taken,
                          CommandLine* line) {
    const Command* command = FindCommand("warehouse");
    if (!command || args.empty()) return false;
    const std::vector<std::string> words(args.begin() + 1, args.end());
    // A sub-command has no use for "--": no argument of one begins with '-'.
    if (std::find(words.begin(), words.end(), "--") != words.end()) return false;
    std::string why;
    if (!ReadCommandLine(*command, words, line, &why)) return false;
    for (const auto& [name, value] : line->given())
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) return false;
    for (const std::string& argument : line->arguments())
        if (argument.empty() || argument[0] == '-') return false;
    return true;
}

bool WarehouseLibraryBeside(const EngineExports& fn) {
    if (fn.Warehouse_GetVersion(1) == 1) return true;
    std::fprintf(stderr, "quorvane warehouse: no %s%s beside the engine\n", LibraryFolder().c_str(),
                 WAREHOUSE_LIBRARY_FILE);
    return false;
}

// The exports are touched only once the engine reports ok; otherwise its own error is printed.
bool WarehouseEngineReady(const EngineLibrary& engine) {
    if (engine.ok()) return WarehouseLibraryBeside(engine.exports());
    std::fprintf(stderr, "quorvane warehouse: cannot use the %s engine: %s\n", engine.name(), engine.error().c_str());
    return false;
}

// True means a failure was found and printed, so the caller can stop there.
bool SayConnectionFailure(const std::string& connection, const std::string& where) {
    const std::string why = qv::odbc::ConnectionFailure(connection);
    if (why.empty()) return false;
    std::fprintf(stderr, "quorvane warehouse: cannot connect to %s: %s\n", where.c_str(), why.c_str());
    return true;
}

// Causes are tried from the cheapest to the most general: the name, then a connection attempt,
// then the answer code. A name such as "Demo_1" stops at the first, because of its underscore.
void SayDataSetUnusable(const char* doing, int32_t answer, const std::string& name, const std::string& connection,
                        const std::string& where) {
    const bool goodName = !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!goodName) {
        std::fprintf(stderr, "quorvane warehouse: %s: the data set name %s is not 1 to 40 letters and digits\n", doing,
                     name.c_str());
        return;
    }
    if (SayConnectionFailure(connection, where)) return;
    if (answer == 120) {
        std::fprintf(stderr,
                     "quorvane warehouse: %s: the data source's ODBC driver is neither PostgreSQL nor SQLite (120)\n",
                     doing);
        return;
    }
    std::fprintf(stderr, "quorvane warehouse: %s of data set %s in %s failed (%d; QUORVANE_TRACE=stderr tells more)\n",
                 doing, name.c_str(), where.c_str(), answer);
}

std::string WarehouseSqliteDriverFile() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/odbc/libsqlite3odbc.so", "/usr/local/lib/libsqlite3odbc.so"})
        if (::access(path, R_OK) == 0) return path;
    return {};
}

// Returns 0 with both texts filled, otherwise the exit status for the caller.
int ReadWarehouseConnection(bool given, const std::string& dataFolder, std::string* connection, std::string* where) {
    // The connection text may hold a password: "--conn -" reads it from
    // standard input, and $QUORVANE_CONN stands for a --conn left out.
    const char* env = std::getenv("QUORVANE_CONN");
    // An empty QUORVANE_CONN counts as unset and falls through to SQLite, but an empty text read
    // for a given --conn is a usage error.
    if (given || (env && *env)) {
        std::optional<std::string> read = ReadConnectionText("warehouse", given ? connection : nullptr);
        if (!read || read->empty()) return UsageError("warehouse");
        *connection = *read;
        *where = "the given data source";
        return 0;
    }
    const std::string driver = WarehouseSqliteDriverFile();
    if (driver.empty()) {
        std::fprintf(stderr, "quorvane warehouse: no SQLite ODBC driver installed (libsqliteodbc); give --conn\n");
        return 1;
    }
    // The file name is appended without a separator, so the folder must end in a slash: "/d/"
    // gives "/d/warehouse.db".
    const std::string folder = KeptDataFolder(dataFolder);
    if (folder.empty()) {
        std::fprintf(stderr, "quorvane warehouse: no data folder (give --data DIR)\n");
        return 1;
    }
    *where = folder + "warehouse.db";
    *connection = "Driver=" + driver + ";Database=" + *where;
    return 0;
}

}  // namespace quorvane
