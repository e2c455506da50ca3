// Joinwell look-ups: the rows of the user tables joined with an outside ODBC
// table. A profile's JoinwellIP join looks a client address up, its
// JoinwellAuthUser join a user name (profile/Joinwell.h); the joined text of
// a key is the configured columns of the first matching row, in the order of
// their report sequence (0, 1, 2, ... up to the first number no column has),
// each HTML-escaped, joined with "<BR>".
//
// Connections: the joins have their own reference to the ODBC binding and an
// environment of their own (the shared one of platform/odbc is left alone).
// A connection is kept with its connection text, a prepared statement with
// its connection text and statement text: a join whose data source or
// statement differs from what is kept gets its own, never another profile's.
// Connections are made read-only where the driver allows it (the access-mode
// attribute; SQLite sessions query-only, PostgreSQL sessions read-only).
// Joinwell_Release, called at the end of each report and when ODBC is
// unbound, frees the statements, disconnects and drops the binding.
//
// Statements: the join's custom statement (the host may fill the table's
// SpareText; it is never stored) or "SELECT * FROM <table> WHERE <key> = ?" where table and key
// column are plain identifiers (letters, digits and '_', not starting with a
// digit; the table may carry a schema: "schema.table"); a custom statement
// only when it is one SELECT with exactly one parameter marker (no second
// statement, no comment, no INTO). Anything else is refused with a message
// and the join behaves as absent. The key always travels as a bound
// parameter.
//
// Values: every column is bound as character data (a value cut to its
// 300-byte buffer is still a value) and formatted by its ODBC type code:
// character types as they are, whole-number types (numeric, integer,
// smallint) as whole numbers, decimal and floating types with six decimals,
// other types and NULL as the empty text.
//
// Failures are shown through the host's error display ("ODBC Error" with the
// operation, never the connection text). A failed connection or prepare is
// tried again at the next look-up; a statement whose prepare failed is freed.
//
// Host's thread only; the connections and statements are the engine's
// (TheEngine()), unlocked. Joinwell_Release and the unbinding of ODBC free
// those of the current engine; an engine that goes with connections still
// open leaves them to the end of the process, as the library's own engine
// does at exit.
#pragma once

#include <sql.h>

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// 1 when a connection for the table's connection text is open (made now or
// kept), 0 otherwise: a null table, one without connection text, table name,
// key column or columns, or a connection that fails.
int Joinwell_Connect(const JoinwellTable* table);

// 1 when the statement of the profile's JoinwellIP (JoinwellAuthUser) join is
// prepared on its data source (now or kept from before with the same data
// source and text), 0 otherwise (no join, no connection for it, a refused
// name or statement, a failed prepare).
int Joinwell_PrepareAddress(const AnalysisProfile* profile);
int Joinwell_PrepareAuthUser(const AnalysisProfile* profile);

// Runs the join's statement for key and writes the joined text of the first
// row into out (room for size bytes, cut without splitting a character or an
// entity). 1 when the query ran (out is empty when no row matched), 0 on a
// failure (out empty). The statement must be prepared.
int Joinwell_FetchAddress(const AnalysisProfile* profile, const char* key, char* out, size_t size);
int Joinwell_FetchAuthUser(const AnalysisProfile* profile, const char* key, char* out, size_t size);

// Binds every column of the join, in list order, as character data to a new
// value buffer of its own on the statement, with one length indicator each
// in *indicators: 1 when all are bound, 0 at the first that is not
// (reported; the buffers made so far stay for Joinwell_FreeColumnBuffers).
int Joinwell_BindColumns(JoinwellTable* table, SQLHSTMT statement, std::vector<SQLLEN>* indicators);
// Frees the columns' value buffers (their ValueBuffer is null again).
void Joinwell_FreeColumnBuffers(JoinwellTable* table);

// The text of one fetched value (not yet escaped) by the column's type.
std::string Joinwell_FormatColumn(const JoinwellColumn* column);

// The joined text of the fetched columns: for n = 0, 1, ... the first column
// of report sequence n, stopping at the first n no column has; each value
// HTML-escaped, "<BR>" between non-empty texts.
std::string Joinwell_JoinColumns(const JoinwellTable* table);

// Frees the statements, closes the connections and drops the binding and
// environment. Nothing when nothing is open.
void Joinwell_Release();

// True when the name is usable as a table (schema allowed) or column name.
bool Joinwell_IsTableName(const char* name);
bool Joinwell_IsColumnName(const char* name);
// True when text is one SELECT with exactly one parameter marker.
bool Joinwell_IsCustomSelect(const char* text);

// The statement text of a join ("" with *why set when it is refused).
std::string Joinwell_StatementText(const JoinwellTable* table, std::string* why);

// Connections currently open (for tests and the release checks).
size_t Joinwell_OpenConnections();

ZAN_NAMESPACE_END
