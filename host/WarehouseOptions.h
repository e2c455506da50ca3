// The option reader of the warehouse sub-commands: the words after the
// sub-command read against the options of quorvane warehouse, so that every
// sub-command takes and reads them alike; and the connection of the
// sub-commands that write a data set.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/CommandOptions.h"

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

// The driver file of the SQLite ODBC driver, or empty when it is not
// installed.
std::string WarehouseSqliteDriverFile();

}  // namespace quorvane
