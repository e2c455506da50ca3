#include "tests/support/OdbcDataSources.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/OwnNetwork.h"
#include "tests/support/RunProgram.h"

namespace qvtest {

namespace {

constexpr const char* kDriverFolder = "/usr/lib/x86_64-linux-gnu/odbc/";

// How many ports a server is tried on before the cluster gives up.
constexpr int kStartAttempts = 5;

std::string FirstExisting(std::initializer_list<std::string> paths) {
    for (const std::string& p : paths)
        if (::access(p.c_str(), R_OK) == 0) return p;
    return {};
}

std::string SqliteDriver() {
    return FirstExisting({std::string(kDriverFolder) + "libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"});
}
std::string PostgresDriver() {
    return FirstExisting({std::string(kDriverFolder) + "psqlodbcw.so", "/usr/lib/odbc/psqlodbcw.so"});
}

// The folder of the newest installed server programs.
std::string PostgresBin() {
    std::error_code ec;
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        std::string bin = entry.path().string() + "/bin";
        if (::access((bin + "/pg_ctl").c_str(), X_OK) == 0 && ::access((bin + "/psql").c_str(), X_OK) == 0 &&
            bin > best)
            best = bin;
    }
    return best;
}

std::string& IniFolder() {
    static std::string folder;
    return folder;
}

void RemoveIniFolder() {
    std::error_code ec;
    if (!IniFolder().empty()) std::filesystem::remove_all(IniFolder(), ec);
}

}  // namespace

bool UsePrivateOdbcIni() {
    std::string sqlite = SqliteDriver();
    if (sqlite.empty()) return false;
    // The driver manager reads the lists once per process: one folder
    // serves the whole process and goes when it ends.
    if (!IniFolder().empty()) return true;
    char pattern[] = "/tmp/qvodbcini.XXXXXX";
    if (!::mkdtemp(pattern)) return false;
    std::string dir = pattern;
    IniFolder() = dir;
    std::atexit(&RemoveIniFolder);
    std::ofstream drivers(dir + "/odbcinst.ini");
    // Threading = 1: the driver manager does not serialise the calls of a
    // driver, so that a statement can be cancelled from another thread.
    drivers << "[QV SQLite3]\nDriver=" << sqlite << "\nThreading = 1\n";
    std::string postgres = PostgresDriver();
    if (!postgres.empty()) drivers << "\n[QV PostgreSQL]\nDriver=" << postgres << "\nThreading = 1\n";
    drivers.close();
    std::ofstream(dir + "/odbc.ini") << "";
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    return true;
}

namespace {
// The driver manager keeps the lists it read first for the rest of the
// process, so the private ones are in place when the program starts: a test
// that touches ODBC before asking for them (a log list naming a data source,
// say) cannot leave the machine's lists to the tests that follow it.
[[maybe_unused]] const bool gPrivateListsAtStart = UsePrivateOdbcIni();
}  // namespace

bool AddOdbcDataSource(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
    if (!UsePrivateOdbcIni()) return false;
    const std::string file = IniFolder() + "/odbc.ini";
    std::string text;
    {
        std::ifstream in(file);
        std::string line;
        bool skipping = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') skipping = line == "[" + name + "]";
            if (!skipping) text += line + "\n";
        }
    }
    text += "[" + name + "]\n";
    for (const auto& [key, value] : attributes) text += key + "=" + value + "\n";
    // Written whole through a rename: the driver manager may read it meanwhile.
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary);
        out << text;
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), file.c_str()) == 0;
}

bool HavePostgresDriver() { return !PostgresDriver().empty(); }

bool AddSqliteDataSource(const std::string& name, const std::string& databaseFile) {
    if (!UsePrivateOdbcIni()) return false;
    std::ofstream list(IniFolder() + "/odbc.ini", std::ios::app);
    list << "\n[" << name << "]\nDriver=QV SQLite3\nDatabase=" << databaseFile << "\n";
    return static_cast<bool>(list);
}

std::string SqliteConnection(const std::string& databaseFile) {
    return "Driver=QV SQLite3;Database=" + databaseFile;
}

std::string MakeOdbcResultsDatabase(const std::string& connection, const std::vector<std::string>& env,
                                    std::string* error) {
    ProgramResult create = RunQuorvane({"odbc", "create", "--conn", connection}, env);
    if (create.status != 0) {
        *error = "odbc create: " + create.out + create.err;
        return std::string();
    }
    ProgramResult enc = RunQuorvane({"secret", "enc", connection}, env);
    if (enc.status != 0) {
        *error = "secret enc: " + enc.err;
        return std::string();
    }
    error->clear();
    return "FleetbaseFlag=2\r\nODBCFleetbase=" + enc.out.substr(0, enc.out.find('\n')) + "\r\n";
}

PostgresCluster::PostgresCluster() {
    bin_ = PostgresBin();
    if (bin_.empty()) {
        error_ = "no PostgreSQL server programs";
        return;
    }
    if (!HavePostgresDriver()) {
        error_ = "no PostgreSQL ODBC driver";
        return;
    }
    char pattern[] = "/tmp/qvpg.XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    if (::geteuid() == 0) {
        struct passwd* user = ::getpwnam("postgres");
        if (!user || ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            error_ = "no user postgres to run the server as";
            return;
        }
    }
    std::string output;
    if (!Run({bin_ + "/initdb", "-D", folder_ + "/data", "-U", "postgres", "--auth-local=trust",
              "--auth-host=scram-sha-256", "--no-sync", "-E", "UTF8", "--no-instructions"},
             &output)) {
        error_ = "initdb failed: " + output;
        return;
    }
    // A port found free may be taken by another program before the server
    // binds it: the server then stops at once, saying so in its log, and is
    // started again on another. pg_ctl waits until the server takes
    // connections; its limit only ends a server that never does, and is well
    // past what a loaded machine needs.
    const std::string log = folder_ + "/server.log";
    for (int attempt = 1;; ++attempt) {
        port_ = FreeLoopbackPort();
        std::error_code ec;
        std::uintmax_t logged = std::filesystem::file_size(log, ec);
        if (ec) logged = 0;
        std::string options = "-p " + std::to_string(port_) + " -k " + folder_ +
                              " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off";
        if (Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", log, "-w", "-t", "300", "-o", options, "start"},
                &output))
            break;
        std::string said;
        {
            std::ifstream in(log);
            in.seekg(static_cast<std::streamoff>(logged));
            said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (attempt == kStartAttempts || said.find("could not bind") == std::string::npos) {
            error_ = "the server did not start: " + output + said;
            return;
        }
    }
    started_ = true;
    if (!Run({bin_ + "/psql", "-h", folder_, "-p", std::to_string(port_), "-U", "postgres", "-d", "postgres", "-q",
              "-v", "ON_ERROR_STOP=1", "-c", std::string("CREATE ROLE qvtest LOGIN PASSWORD '") + kPassword + "'",
              "-c", "CREATE DATABASE qvtest OWNER qvtest"},
             &output))
        error_ = "the role and database were not made: " + output;
}

PostgresCluster::~PostgresCluster() {
    if (started_) Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

bool PostgresCluster::AddDatabase(const std::string& name) {
    if (!ok() || name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        return false;
    std::string output;
    if (Run({bin_ + "/psql", "-h", folder_, "-p", std::to_string(port_), "-U", "postgres", "-d", "postgres", "-q",
             "-v", "ON_ERROR_STOP=1", "-c", "CREATE DATABASE " + name + " OWNER qvtest"},
            &output))
        return true;
    error_ = "the database " + name + " was not made: " + output;
    return false;
}

std::string PostgresCluster::DatabaseConnection(const std::string& name) const {
    return "Driver=QV PostgreSQL;Server=127.0.0.1;Port=" + std::to_string(port_) + ";Database=" + name +
           ";Uid=qvtest;Pwd={" + kPassword + "}";
}

bool PostgresCluster::Psql(const std::string& name, const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> command = {bin_ + "/psql", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "qvtest",
                                        "-d", name, "-X", "-q", "-v", "ON_ERROR_STOP=1"};
    command.insert(command.end(), args.begin(), args.end());
    ProgramResult result = RunProgram(command, {std::string("PGPASSWORD=") + kPassword});
    if (output) *output = result.status == 0 ? result.out : result.out + result.err;
    return result.status == 0;
}

bool PostgresCluster::AddDataSource(const std::string& name) const {
    if (!UsePrivateOdbcIni() || !ok()) return false;
    std::ofstream list(IniFolder() + "/odbc.ini", std::ios::app);
    list << "\n[" << name << "]\nDriver=QV PostgreSQL\nServername=127.0.0.1\nPort=" << port_
         << "\nDatabase=qvtest\n";
    return static_cast<bool>(list);
}

std::string PostgresCluster::ConnectionWith(const std::string& password) const {
    return "Driver=QV PostgreSQL;Server=127.0.0.1;Port=" + std::to_string(port_) +
           ";Database=qvtest;Uid=qvtest;Pwd={" + password + "}";
}

bool PostgresCluster::Run(const std::vector<std::string>& argv, std::string* output) {
    std::vector<std::string> command;
    if (::geteuid() == 0) command = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    ProgramResult result = RunProgram(command);
    if (output) *output = result.out + result.err;
    return result.status == 0;
}

}  // namespace qvtest
