// The ODBC probe: connects to a data source by name and, when the profile
// asks for it, runs its query.
//
// The library holds one reference to the process's ODBC binding from attach
// to detach (LoadOdbcLibrary, FreeOdbcLibrary); each poll takes one more for
// its own length, so that its connection never outlives the functions. The
// connection is read-only (the access mode, and on SQLite and PostgreSQL the
// session itself), runs one statement at most, and asks for no more than
// one row; it is closed at the end of every poll.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvm {

struct ProbeTarget;

// Takes the library's reference to the ODBC binding; whether ODBC is
// available (the driver manager is there and its environment works).
bool LoadOdbcLibrary();
// Drops that reference; ODBC is not available from now on.
void FreeOdbcLibrary();
// Whether the library holds its reference.
bool OdbcAvailable();

// The start of every error summary.
inline constexpr const char* kOdbcSummaryStart = "ODBC Error Summary: \n";
// The longest event text.
inline constexpr size_t kEventMessageMax = 255;

// Whether text is one statement: no ";" outside quotes and comments other
// than trailing ones.
bool IsSingleStatement(std::string_view text);

// Adds one driver message and "\n" to summary while the line fits into
// kEventMessageMax characters; the first line is cut to fit. Every
// occurrence of secret (when not empty) is left out. Whether it was added.
bool AddSummaryLine(std::string* summary, std::string_view line, const std::string& secret);

// Host is the data source, UserName and Password its login; with
// EnableODBCQuery the statement ODBCQuery runs. Up when connected (and the
// query ran). Down: "1 ODBC not available", "1 Cannot connect to data
// source" (the driver's first message in the event text), or a failing
// query with the error summary in the event text (message left alone).
int OdbcProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
