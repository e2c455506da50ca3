/*
 * Keeps one process-wide binding to the ODBC driver manager: a function table, an environment
 * handle and a reference count, guarded by one mutex. The first load fills all three and later
 * loads only raise the count; the last release, or a forced free, clears them again. The
 * diagnostic and quoting helpers call through the same table and give empty or unquoted results
 * while nothing is bound. A caller has to load before using the table or the environment, and must
 * stop using both once its reference is dropped.
 */
#include "platform/odbc/OdbcLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/trace/Trace.h"

namespace qv::odbc {

namespace {

constexpr const char* kDriverManager = "libodbc.so.2";

// A non-null module means that the table is complete and the environment allocated, because the
// loader stores them together after its last step has succeeded. The mutex is not recursive, so
// code holding it must not call the public functions that lock it.
struct OdbcBinding {
    std::mutex lock;
    void* module = nullptr;
    SQLHENV environment = SQL_NULL_HENV;
    int references = 0;
    OdbcApi api;
    std::vector<OdbcReleaseHook> releaseHooks;
};

// The local static is constructed on first use, so callers running during static initialisation
// find it ready.
OdbcBinding& Binding() {
    static OdbcBinding binding;
    return binding;
}

// Leaves the slot null when the name is not exported, and the result then stops the chain in
// BindAll.
template <typename Fn>
bool Bind(void* module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(::dlsym(module, name));
    if (!slot) {
        char text[200];
        std::snprintf(text, sizeof text, "Failed to Load %s:%s\n", kDriverManager, name);
        OutputDebugString(text);
    }
    return slot != nullptr;
}

// The && chain ends at the first missing name, so one trace line appears even when several are
// absent. Every function here is required: adding one makes loading fail on driver managers that
// lack it.
bool BindAll(void* module, OdbcApi& api) {
    return Bind(module, "SQLAllocHandle", api.SQLAllocHandle) && Bind(module, "SQLFreeHandle", api.SQLFreeHandle) &&
           Bind(module, "SQLSetEnvAttr", api.SQLSetEnvAttr) && Bind(module, "SQLGetDiagRec", api.SQLGetDiagRec) &&
           Bind(module, "SQLAllocConnect", api.SQLAllocConnect) &&
           Bind(module, "SQLDriverConnect", api.SQLDriverConnect) &&
           Bind(module, "SQLDisconnect", api.SQLDisconnect) && Bind(module, "SQLFreeConnect", api.SQLFreeConnect) &&
           Bind(module, "SQLSetConnectAttr", api.SQLSetConnectAttr) &&
           Bind(module, "SQLGetConnectAttr", api.SQLGetConnectAttr) && Bind(module, "SQLGetInfo", api.SQLGetInfo) &&
           Bind(module, "SQLAllocStmt", api.SQLAllocStmt) && Bind(module, "SQLFreeStmt", api.SQLFreeStmt) &&
           Bind(module, "SQLSetStmtOption", api.SQLSetStmtOption) &&
           Bind(module, "SQLSetCursorName", api.SQLSetCursorName) &&
           Bind(module, "SQLExecDirect", api.SQLExecDirect) && Bind(module, "SQLPrepare", api.SQLPrepare) &&
           Bind(module, "SQLExecute", api.SQLExecute) && Bind(module, "SQLBindParameter", api.SQLBindParameter) &&
           Bind(module, "SQLBindCol", api.SQLBindCol) && Bind(module, "SQLFetch", api.SQLFetch) &&
           Bind(module, "SQLGetData", api.SQLGetData) && Bind(module, "SQLExtendedFetch", api.SQLExtendedFetch) &&
           Bind(module, "SQLTables", api.SQLTables) && Bind(module, "SQLGetTypeInfo", api.SQLGetTypeInfo) &&
           Bind(module, "SQLEndTran", api.SQLEndTran) && Bind(module, "SQLTransact", api.SQLTransact) &&
           Bind(module, "SQLCancel", api.SQLCancel) && Bind(module, "SQLSetStmtAttr", api.SQLSetStmtAttr) &&
           Bind(module, "SQLDataSources", api.SQLDataSources) && Bind(module, "SQLFetchScroll", api.SQLFetchScroll) &&
           Bind(module, "SQLRowCount", api.SQLRowCount) && Bind(module, "SQLConnect", api.SQLConnect);
}

// Frees the environment and unbinds; the lock is held.
void Unbind(OdbcBinding& b) {
    if (!b.module) return;
    // The environment has to go first, while the table still holds SQLFreeHandle and the module is
    // open.
    if (b.environment != SQL_NULL_HENV) b.api.SQLFreeHandle(SQL_HANDLE_ENV, b.environment);
    b.environment = SQL_NULL_HENV;
    ::dlclose(b.module);
    b.module = nullptr;
    b.references = 0;
    // Callers hold a pointer to this very table, so after unbinding they see null functions rather
    // than old addresses.
    b.api = OdbcApi{};
}

}  // namespace

const OdbcApi* LoadODBCLibrary() {
    OdbcBinding& b = Binding();
    // Held through the whole load, so two first users cannot both bind and allocate an
    // environment.
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.module) {
        ++b.references;
        return &b.api;
    }
    // The driver manager keeps process-wide caches (driver and data source
    // lists) that unmapping it would lose: unbinding drops our reference
    // and the environment, the code stays mapped for the next binding.
    void* module = ::dlopen(kDriverManager, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) return nullptr;
    // Drivers that read a data source's keys themselves (the SQLite driver)
    // load the installer library for each connection and unload it after,
    // losing the settings cache it keeps: mapped once for good, it keeps
    // that cache (and is not loaded again per connection). Optional.
    static void* const installer = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    (void)installer;
    // Filled locally, so a failed attempt leaves the shared table untouched and the next call
    // starts afresh.
    OdbcApi api;
    SQLHENV environment = SQL_NULL_HENV;
    if (!BindAll(module, api) ||
        !OdbcSucceeded(api.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
        ::dlclose(module);
        return nullptr;
    }
    // ODBC requires the version to be declared before a connection is allocated on the
    // environment. The value travels in the pointer argument itself, not behind it.
    if (!OdbcSucceeded(api.SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                                         reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_OV_ODBC3)), 0))) {
        api.SQLFreeHandle(SQL_HANDLE_ENV, environment);
        ::dlclose(module);
        return nullptr;
    }
    b.module = module;
    b.api = api;
    b.environment = environment;
    b.references = 1;
    return &b.api;
}

void ReleaseODBCLibrary() {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    // A surplus release is ignored, so the count cannot go below zero, for instance when a user
    // releases after a forced free.
    if (!b.module || b.references <= 0) return;
    if (--b.references == 0) Unbind(b);
}

int ODBCReferenceCount() {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.references;
}

// The handle is a snapshot: the lock is gone on return, and only a reference held by the caller
// keeps the environment alive.
SQLHENV ODBCEnvironment() {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.environment;
}

OdbcDiagnostic ODBCDiagnostic(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement) {
    OdbcBinding& b = Binding();
    OdbcDiagnostic out;
    // Five characters of SQL state and the terminating zero.
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLSMALLINT length = 0;
    std::lock_guard<std::mutex> guard(b.lock);
    if (!b.module) return out;
    // Type and handle are picked in the same order and must stay in step: with a null statement
    // and a given connection, both lines select the connection.
    SQLSMALLINT type = statement ? SQL_HANDLE_STMT : connection ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
    SQLHANDLE handle = statement ? statement : connection ? connection : environment;
    if (!handle) return out;
    // Record 1 is the first one. The buffer is announced as 511 bytes, and as it starts zeroed its
    // last byte remains a terminator.
    if (!OdbcSucceeded(b.api.SQLGetDiagRec(type, handle, 1, state, &out.nativeError, text,
                                           static_cast<SQLSMALLINT>(sizeof text - 1), &length)))
        return out;
    out.state = reinterpret_cast<char*>(state);
    out.message = reinterpret_cast<char*>(text);
    return out;
}

// Takes the lock only inside ODBCDiagnostic, so it can be called from code that does not hold it.
// Text beyond 699 characters is cut off.
std::string ODBCErrorText(const char* operation, SQLHENV environment, SQLHDBC connection, SQLHSTMT statement) {
    OdbcDiagnostic d = ODBCDiagnostic(environment, connection, statement);
    char message[700];
    if (operation)
        std::snprintf(message, sizeof message, "%s: %s - %s", operation, d.state.c_str(), d.message.c_str());
    else
        std::snprintf(message, sizeof message, "%s", d.message.c_str());
    return message;
}

std::string QuoteODBCName(SQLHDBC connection, const std::string& name) {
    OdbcBinding& b = Binding();
    char quote[8] = {};
    SQLSMALLINT length = 0;
    {
        // Locked just for the driver call. Without a binding or a connection the buffer stays
        // empty and the name comes back unchanged.
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.module && connection)
            b.api.SQLGetInfo(connection, SQL_IDENTIFIER_QUOTE_CHAR, quote, static_cast<SQLSMALLINT>(sizeof quote - 1),
                             &length);
    }
    std::string q = quote;
    if (q == " ") q.clear();  // the driver has no identifier quote
    std::string out = q;
    // Each dot closes one quoted part and opens the next: with a double quote as q, dbo.log
    // becomes "dbo"."log".
    for (char c : name) {
        if (c == '.')
            out += q + "." + q;
        else
            out += c;
    }
    return out + q;
}

void AddODBCReleaseHook(OdbcReleaseHook hook) {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    // A null hook is ignored, as FreeODBCLibrary calls each entry without testing it.
    if (hook && std::find(b.releaseHooks.begin(), b.releaseHooks.end(), hook) == b.releaseHooks.end())
        b.releaseHooks.push_back(hook);
}

void RemoveODBCReleaseHook(OdbcReleaseHook hook) {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    b.releaseHooks.erase(std::remove(b.releaseHooks.begin(), b.releaseHooks.end(), hook), b.releaseHooks.end());
}

void FreeODBCLibrary() {
    OdbcBinding& b = Binding();
    // The hooks run from a copy with the lock released, since a hook that calls ReleaseODBCLibrary
    // would otherwise deadlock. The copy also lets a hook add or remove hooks without disturbing
    // the loop.
    std::vector<OdbcReleaseHook> hooks;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.module) hooks = b.releaseHooks;
    }
    for (OdbcReleaseHook hook : hooks) hook();
    std::lock_guard<std::mutex> guard(b.lock);
    // Does nothing when the hooks have already dropped the last reference.
    Unbind(b);
}

}  // namespace qv::odbc
