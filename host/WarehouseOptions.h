// The option reader of the warehouse sub-commands: the words after the
// sub-command read against the options of quorvane warehouse, so that every
// sub-command takes and reads them alike; and the connection of the
// sub-commands that write a data set, and the check for the library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"

namespace quorvane {

// Reads args[1...] (args[0] is the sub-command) into *line. False, a usage
// error, when a word is "--", an option is not of the command or not one of
// taken (the options this sub-command reads), an option lacks its value, or
// an argument is empty or begins with '-'. Writes nothing: the caller
// writes the usage.
bool ReadWarehouseOptions(const std::vector<std::string>& args, std::initializer_list<std::string_view> taken,
                          CommandLine* line);

// The connection text of init, reset, unlock and import: *connection as
// --conn gave it when given ("-" reads it from standard input), else
// $QUORVANE_CONN, else the SQLite database "warehouse.db" of the data folder
// (dataFolder, else the kept one). 0 with the text in *connection and in
// *where what the messages name (the database file, or "the given data
// source"); else the exit status, the error written (a usage error for an
// empty or unreadable connection text).
int ReadWarehouseConnection(bool given, const std::string& dataFolder, std::string* connection, std::string* where);

// True when the warehouse library is beside the engine; else false with
// the error written. Without it the engine's forwarders answer 0 as if
// they had succeeded, so every sub-command that writes or reads a data set
// asks this first.
bool WarehouseLibraryBeside(const EngineExports& fn);
// True when the web engine could be opened and the warehouse library is
// beside it; else false with the error written.
bool WarehouseEngineReady(const EngineLibrary& engine);

// Says on stderr why the data set `name` could not be opened for `doing`
// ("init", "import", ...) when Warehouse_Init answered `answer`: the name
// when it is not 1 to 40 letters and digits, the driver manager's or the
// driver's own message when the connection text does not connect (never
// the text or its password), a driver that is neither PostgreSQL nor
// SQLite, or else the answer and where the trace tells more.
void SayDataSetUnusable(const char* doing, int32_t answer, const std::string& name, const std::string& connection,
                        const std::string& where);
// Writes on stderr why the connection text does not connect and answers
// true; false, writing nothing, when it connects.
bool SayConnectionFailure(const std::string& connection, const std::string& where);

// The driver file of the SQLite ODBC driver, or empty when it is not
// installed.
std::string WarehouseSqliteDriverFile();

}  // namespace quorvane
