#include "host/WarehouseOptions.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/DataFolder.h"
#include "host/SecretInput.h"
#include "zanthor/Warehouse.h"

namespace quorvane {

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

bool WarehouseEngineReady(const EngineLibrary& engine) {
    if (engine.ok()) return WarehouseLibraryBeside(engine.exports());
    std::fprintf(stderr, "quorvane warehouse: cannot use the %s engine: %s\n", engine.name(), engine.error().c_str());
    return false;
}

std::string WarehouseSqliteDriverFile() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/odbc/libsqlite3odbc.so", "/usr/local/lib/libsqlite3odbc.so"})
        if (::access(path, R_OK) == 0) return path;
    return {};
}

int ReadWarehouseConnection(bool given, const std::string& dataFolder, std::string* connection, std::string* where) {
    // The connection text may hold a password: "--conn -" reads it from
    // standard input, and $QUORVANE_CONN stands for a --conn left out.
    const char* env = std::getenv("QUORVANE_CONN");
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
