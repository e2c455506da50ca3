// Running one SQL statement on a worker thread, cancellable.
//
// RunStatement runs the statement with SQLExecDirect on a WorkerThread while
// the calling thread (the host's) waits for it in steps of about 100 ms and
// meanwhile pumps the library's event loop, so that timers and posted
// messages of the host's targets are delivered while a statement runs.
//
// Cancelling: while a statement runs, the loop has a target named
// kStatementTarget; kKeyDown with wParam kEscapeKey posted to it is the
// escape, and the interrupt signal (Ctrl-C) taken while a statement runs is
// turned into the same escape. The waiting thread then traces " <ABORT> ",
// cancels the statement with SQLCancel (again every 100 ms, as a cancel that
// comes before the driver has started the statement is lost) and waits for
// the worker to end: the statement handle and everything the worker uses
// stay valid until it has.
// The interrupt signal's previous disposition is back when RunStatement
// returns. Escapes posted while no statement runs go nowhere.
//
// For a cancel to reach a running statement the driver manager must not
// serialise the driver's calls: the driver's entry in odbcinst.ini needs
// "Threading = 1".
//
// Values never go into a statement text: the texts are made of identifiers
// and constants only.
#pragma once

#include <cstdint>

#include "warehouse/DbConnection.h"

namespace warehouse {

// What RunStatement answers.
inline constexpr int kStatementDone = 0;        // SQL_SUCCESS or SQL_SUCCESS_WITH_INFO
inline constexpr int kStatementFailed = -1;     // any other result, a null handle, a text too long, no thread
inline constexpr int kStatementCancelled = -2;  // cancelled by the escape before it succeeded

// The longest statement text plus its terminator.
inline constexpr size_t kStatementBuffer = 1024;

// The target that takes the escape, and the escape itself.
inline constexpr const char* kStatementTarget = "Warehouse statement";
inline constexpr uint32_t kKeyDown = 0x0100;
inline constexpr uintptr_t kEscapeKey = 0x1B;

// Formats the statement printf-style (a text of kStatementBuffer characters
// or more is not run) and runs it on the statement handle as above. A
// failure is traced once through ReportDbError (its native error goes only
// into the trace). A call made while another statement runs (from a message
// handler) is refused with kStatementFailed and a trace.
int RunStatement(const DbConnection& connection, SQLHSTMT statement, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// True while a statement runs (a message handler dispatched meanwhile must
// not close what it uses).
bool StatementRunning();

}  // namespace warehouse
