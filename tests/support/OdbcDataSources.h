// Test helpers for ODBC: private driver and data source lists, an SQLite
// data source (a database file, no server) and a throw-away PostgreSQL
// cluster on 127.0.0.1.
//
// UsePrivateOdbcIni points unixODBC at an odbcinst.ini and an odbc.ini of
// the test program's own (ODBCSYSINI, ODBCINI; one temporary folder per
// process, removed at its end), never at the machine's; the drivers are
// named there by their full paths as "QV SQLite3" and "QV PostgreSQL", each
// with "Threading = 1" (calls are not serialised: a statement can be
// cancelled while it runs).
//
// PostgresCluster runs initdb into a temporary folder, starts the server
// with pg_ctl on a free port listening on 127.0.0.1 only (its socket in the
// same folder), and makes a role with a password and a database of its
// own; the destructor stops the server and removes the folder. As root the
// server programs run as user postgres (the server refuses root).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Writes the private lists (once per process) and sets ODBCSYSINI and
// ODBCINI. Answers false when the SQLite driver is not installed. A program
// linking these helpers has them in place from its start (the driver
// manager reads the lists once per process, whichever test binds it first).
bool UsePrivateOdbcIni();
// Adds a data source to the private odbc.ini (after UsePrivateOdbcIni):
// "[name]" with its attributes ("Driver" naming "QV SQLite3" or "QV
// PostgreSQL", and the driver's own keys). A name given again is replaced.
bool AddOdbcDataSource(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes);

// True when the PostgreSQL driver is installed.
bool HavePostgresDriver();

// Adds a data source of that name on an SQLite database file to the private
// odbc.ini (for connections by data source name); false when the private
// lists are not in place.
bool AddSqliteDataSource(const std::string& name, const std::string& databaseFile);

// A connection string of an SQLite database file.
std::string SqliteConnection(const std::string& databaseFile);

// The profile lines naming a results database in the data source of the
// connection ("FleetbaseFlag=2" and the enciphered "ODBCFleetbase"), its
// tables made by `quorvane odbc create` run with the extra environment
// entries. Empty, with what the program said in *error, when either step
// fails.
std::string MakeOdbcResultsDatabase(const std::string& connection, const std::vector<std::string>& env,
                                    std::string* error);

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // False (with the reason) when the server programs or the driver are
    // missing or the cluster did not start.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The role's password, and a connection string with it (or another one).
    static constexpr const char* kPassword = "Pg;s3cret-Word";
    std::string Connection() const { return ConnectionWith(kPassword); }
    std::string ConnectionWith(const std::string& password) const;
    int port() const { return port_; }

    // Makes one more database of the role (a name of letters, digits and
    // '_'); false with error() telling why. DatabaseConnection names it in
    // a connection string with the role's password.
    bool AddDatabase(const std::string& name);
    // Adds a data source of that name on the role's database to the
    // private odbc.ini, without the user and password (a connection by
    // name gives them).
    bool AddDataSource(const std::string& name) const;
    std::string DatabaseConnection(const std::string& name) const;
    // Runs psql as the role on database `name` with the arguments (-c SQL,
    // -At ...), as a client of its own process; the exit status and output.
    bool Psql(const std::string& name, const std::vector<std::string>& args, std::string* output) const;

private:
    bool Run(const std::vector<std::string>& argv, std::string* output = nullptr);
    std::string folder_;
    std::string bin_;
    std::string error_;
    bool started_ = false;
    int port_ = 0;
};

}  // namespace qvtest
