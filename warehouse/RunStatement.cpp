/*
 * Formats a statement, claims the single running slot and executes the text on a worker thread
 * while the calling thread pumps the event loop. The worker leaves its return code in a shared
 * StatementRun, which the caller reads after the wait. An escape message and SIGINT take the same
 * path: both arrive at EscapeTarget, whose flag the wait loop polls and answers with SQLCancel.
 * The return code and the cancel flag together decide which kStatement code comes back.
 */
#include "warehouse/RunStatement.h"

#include <signal.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/eventloop/EventLoop.h"
#include "warehouse/DebugTrace.h"
#include "warehouse/WorkerThread.h"

namespace warehouse {

namespace {

// How long the waiting thread waits for the worker between two pumps.
constexpr int kWaitStepMs = 100;

// The statement's text and result, owned by the waiting thread and the
// worker together.
struct StatementRun {
    const qv::odbc::OdbcApi* api = nullptr;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    std::string text;
    // Guards result and finished, which the worker writes; the fields above are set before the
    // thread starts.
    std::mutex lock;
    SQLRETURN result = SQL_ERROR;
    bool finished = false;
};

std::atomic<bool> gRunning{false};
// A volatile sig_atomic_t is what a signal handler may portably write. The handler does no more
// than that; posting the escape is left to the wait loop.
volatile sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

// Takes the interrupt signal while a statement runs; gives the previous
// disposition back at the end.
class InterruptAsEscape {
public:
    InterruptAsEscape() {
        // Cleared before the handler is installed, so an interrupt left over from an earlier
        // statement cannot cancel this one.
        gInterrupted = 0;
        struct sigaction action {};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
    }
    ~InterruptAsEscape() {
        // After a failed install previous_ was never filled in, so there is nothing to give back.
        if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptAsEscape(const InterruptAsEscape&) = delete;
    InterruptAsEscape& operator=(const InterruptAsEscape&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// The escape target of one statement, alive while it runs.
class EscapeTarget {
public:
    EscapeTarget() {
        target_ = loop_.Create(kStatementTarget, [this](qv::eventloop::Target&, uint32_t message, uintptr_t wParam,
                                                        intptr_t) -> intptr_t {
            if (message == kKeyDown && wParam == kEscapeKey) escaped_ = true;
            return 0;
        });
    }
    // The target's handler holds this, so the target must go before the object does; copying is
    // deleted for the same reason.
    ~EscapeTarget() { loop_.Destroy(target_); }
    EscapeTarget(const EscapeTarget&) = delete;
    EscapeTarget& operator=(const EscapeTarget&) = delete;

    void Escape() { loop_.Post(target_, kKeyDown, kEscapeKey); }
    bool escaped() const { return escaped_; }
    qv::eventloop::EventLoop& loop() { return loop_; }

private:
    qv::eventloop::EventLoop& loop_ = qv::eventloop::TheEventLoop();
    qv::eventloop::Target* target_ = nullptr;
    bool escaped_ = false;
};

int Run(const DbConnection& connection, SQLHSTMT statement, std::string text) {
    auto run = std::make_shared<StatementRun>();
    run->api = connection.api();
    run->statement = statement;
    run->text = std::move(text);

    bool cancelled = false;
    {
        EscapeTarget escape;
        InterruptAsEscape interrupt;
        WorkerThread worker;
        if (worker.Start([run] {
                SQLRETURN rc = run->api->SQLExecDirect(run->statement,
                                                       reinterpret_cast<SQLCHAR*>(run->text.data()),
                                                       static_cast<SQLINTEGER>(run->text.size()));
                std::lock_guard<std::mutex> guard(run->lock);
                run->result = rc;
                run->finished = true;
            }) != 0) {
            qv_dprintf("Warehouse: no thread for the statement: %s\n", worker.ErrorText().c_str());
            return kStatementFailed;
        }
        for (;;) {
            escape.loop().Pump(0);
            if (gInterrupted) {
                gInterrupted = 0;
                escape.Escape();
                // Pumps again so that the escape just posted can be seen at once, without another
                // wait step first.
                escape.loop().Pump(0);
            }
            if (escape.escaped()) {
                cancelled = true;
                break;
            }
            if (worker.WaitForEnd(kWaitStepMs) == 0) break;
        }
        if (cancelled) {
            qv_dprintf(" <ABORT> ");
            // A cancel that reaches the driver before the statement has
            // started is lost: cancel again until the worker is back.
            do {
                run->api->SQLCancel(statement);
            } while (worker.WaitForEnd(kWaitStepMs) != 0);
        }
    }
    SQLRETURN result;
    {
        std::lock_guard<std::mutex> guard(run->lock);
        // SQL_ERROR stands in when the worker stored no result.
        result = run->finished ? run->result : SQL_ERROR;
    }
    // Success is tested before cancelled: a statement that completed despite a late cancel is
    // reported as done. A cancelled one returns without ReportDbError, as its error was asked for.
    if (qv::odbc::OdbcSucceeded(result)) return kStatementDone;
    if (cancelled) return kStatementCancelled;
    ReportDbError(connection.environment(), connection.handle(), statement);
    return kStatementFailed;
}

}  // namespace

bool StatementRunning() { return gRunning.load(); }

int RunStatement(const DbConnection& connection, SQLHSTMT statement, const char* format, ...) {
    if (statement == SQL_NULL_HSTMT || !connection.IsOpen() || !format) return kStatementFailed;
    char text[kStatementBuffer];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so a cut text shows here: 1023 characters
    // fit with the terminator, 1024 are refused.
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
        qv_dprintf("Warehouse: statement of %d characters not run\n", length);
        return kStatementFailed;
    }
    bool idle = false;
    if (!gRunning.compare_exchange_strong(idle, true)) {
        qv_dprintf("Warehouse: a statement runs already\n");
        return kStatementFailed;
    }
    // Declared only after the claim succeeds, so a refused call does not clear the flag of the
    // statement still running.
    struct Clear {
        ~Clear() { gRunning = false; }
    } clear;
    return Run(connection, statement, text);
}

}  // namespace warehouse
