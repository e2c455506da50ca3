#include "platform/odbc/OdbcLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace qv::odbc {

namespace {

constexpr const char* kDriverManager = "libodbc.so.2";

struct OdbcBinding {
    std::mutex lock;
    void* module = nullptr;
    SQLHENV environment = SQL_NULL_HENV;
    OdbcApi api;
    OdbcReleaseHook releaseHook = nullptr;
};

OdbcBinding& Binding() {
    static OdbcBinding binding;
    return binding;
}

template <typename Fn>
bool Bind(void* module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(::dlsym(module, name));
    return slot != nullptr;
}

bool BindAll(void* module, OdbcApi& api) {
    return Bind(module, "SQLAllocEnv", api.SQLAllocEnv) && Bind(module, "SQLFreeEnv", api.SQLFreeEnv) &&
           Bind(module, "SQLAllocConnect", api.SQLAllocConnect) &&
           Bind(module, "SQLDriverConnect", api.SQLDriverConnect) &&
           Bind(module, "SQLDisconnect", api.SQLDisconnect) && Bind(module, "SQLFreeConnect", api.SQLFreeConnect) &&
           Bind(module, "SQLError", api.SQLError) && Bind(module, "SQLAllocStmt", api.SQLAllocStmt) &&
           Bind(module, "SQLFreeStmt", api.SQLFreeStmt) && Bind(module, "SQLSetStmtOption", api.SQLSetStmtOption) &&
           Bind(module, "SQLSetCursorName", api.SQLSetCursorName) &&
           Bind(module, "SQLExecDirect", api.SQLExecDirect) && Bind(module, "SQLBindCol", api.SQLBindCol) &&
           Bind(module, "SQLExtendedFetch", api.SQLExtendedFetch) && Bind(module, "SQLTransact", api.SQLTransact);
}

}  // namespace

const OdbcApi* LoadODBCLibrary() {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.module) return &b.api;
    // The driver manager keeps process-wide caches (driver and data source
    // lists) that unmapping it would lose: unbinding drops our reference
    // and the environment, the code stays mapped for the next binding.
    void* module = ::dlopen(kDriverManager, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) return nullptr;
    OdbcApi api;
    SQLHENV environment = SQL_NULL_HENV;
    if (!BindAll(module, api) || !OdbcSucceeded(api.SQLAllocEnv(&environment))) {
        ::dlclose(module);
        return nullptr;
    }
    b.module = module;
    b.api = api;
    b.environment = environment;
    return &b.api;
}

SQLHENV ODBCEnvironment() {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.environment;
}

std::string ODBCErrorText(const char* operation, SQLHENV environment, SQLHDBC connection, SQLHSTMT statement) {
    OdbcBinding& b = Binding();
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.module)
            b.api.SQLError(environment, connection, statement, state, &nativeError, text,
                           static_cast<SQLSMALLINT>(sizeof text - 1), &length);
    }
    char message[700];
    if (operation)
        std::snprintf(message, sizeof message, "%s: %s - %s", operation, reinterpret_cast<char*>(state),
                      reinterpret_cast<char*>(text));
    else
        std::snprintf(message, sizeof message, "%s", reinterpret_cast<char*>(text));
    return message;
}

OdbcReleaseHook SetODBCReleaseHook(OdbcReleaseHook hook) {
    OdbcBinding& b = Binding();
    std::lock_guard<std::mutex> guard(b.lock);
    OdbcReleaseHook old = b.releaseHook;
    b.releaseHook = hook;
    return old;
}

void FreeODBCLibrary() {
    OdbcBinding& b = Binding();
    OdbcReleaseHook hook;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        hook = b.module ? b.releaseHook : nullptr;
    }
    if (hook) hook();
    std::lock_guard<std::mutex> guard(b.lock);
    if (!b.module) return;
    if (b.environment != SQL_NULL_HENV) b.api.SQLFreeEnv(b.environment);
    b.environment = SQL_NULL_HENV;
    ::dlclose(b.module);
    b.module = nullptr;
    b.api = OdbcApi{};
}

}  // namespace qv::odbc
