// Data sources for the warehouse tests: an SQLite database file of the
// test's own, or the PostgreSQL cluster that the test program starts once
// (on 127.0.0.1, a free port) and stops at its end; and the trace output
// caught in a file.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/OdbcDataSources.h"
#include "tests/support/TempDir.h"

namespace whtest {

enum class Source { Sqlite, Postgres };

inline const char* SourceName(Source s) { return s == Source::Sqlite ? "Sqlite" : "Postgres"; }

inline qvtest::PostgresCluster& SharedCluster() {
    static std::unique_ptr<qvtest::PostgresCluster> cluster = std::make_unique<qvtest::PostgresCluster>();
    return *cluster;
}

// A name no earlier call of the process gave (tables of the shared cluster
// outlive a test).
inline std::string UniqueName(const std::string& prefix) {
    static int counter = 0;
    return prefix + std::to_string(++counter);
}

// QUORVANE_TRACE pointed at a file for the life of the object.
class TraceFile {
public:
    TraceFile() {
        if (const char* old = std::getenv("QUORVANE_TRACE")) {
            had_ = true;
            old_ = old;
        }
        ::setenv("QUORVANE_TRACE", (dir_ / "trace.txt").c_str(), 1);
    }
    ~TraceFile() {
        if (had_)
            ::setenv("QUORVANE_TRACE", old_.c_str(), 1);
        else
            ::unsetenv("QUORVANE_TRACE");
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    std::string Text() const {
        return qvtest::FileExists(dir_ / "trace.txt") ? qvtest::ReadFile(dir_ / "trace.txt") : "";
    }
    void Clear() const { qvtest::WriteFile(dir_ / "trace.txt", ""); }

private:
    qvtest::TempDir dir_;
    bool had_ = false;
    std::string old_;
};

// The connection text of a source, or empty with the reason why the source
// cannot be had (the test skips with it).
class DataSource {
public:
    explicit DataSource(Source source) : source_(source) {
        if (!qvtest::UsePrivateOdbcIni()) {
            why_ = "no SQLite ODBC driver";
            return;
        }
        if (source == Source::Sqlite) {
            connection_ = qvtest::SqliteConnection(dir_ / "warehouse.db");
            return;
        }
        qvtest::PostgresCluster& cluster = SharedCluster();
        if (!cluster.ok()) {
            why_ = cluster.error();
            return;
        }
        connection_ = cluster.Connection();
    }
    const std::string& connection() const { return connection_; }
    const std::string& why() const { return why_; }
    Source source() const { return source_; }
    std::string folder() const { return dir_.path(); }

private:
    Source source_;
    qvtest::TempDir dir_;
    std::string connection_;
    std::string why_;
};

}  // namespace whtest
