// Warehouse data sets read back like a log. A data set is a database that
// another program may have written (an SQLite file handed over, a server
// shared with other tools): its rows can hold what the loader never writes.
// The input is such a data set's content, one row a line:
//   H<TAB>time<TAB>host id<TAB>...  a hit row, the values of the hit table's
//                                   columns in order (datetime, host, user,
//                                   server, machine, method, url, query,
//                                   protocol, status, size, referer, agent,
//                                   cookie, session);
//   D<TAB>dimension<TAB>id<TAB>name a row of a dimension table (0 host ..
//                                   10 cookie);
// an empty value is NULL, a number an integer, anything else its bytes as
// text. The selector byte picks the time range the reader selects.
// The rows go into an SQLite data set, which is then read through the
// reading exports: by position, as log lines, and by the time searches.
// What must hold: every text of a record ends within its field, a line
// within the buffer, its time with the zone's offset; a reader
// reads the same records again (from its name caches); the line reader ends
// after at most one line per row; a position past the end reads none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "warehouse/DbConnection.h"
#include "warehouse/Schema.h"
#include "warehouse/WarehouseReader.h"
#include "zanthor/Warehouse.h"

namespace {

constexpr const char* kSet = "Fz";
// 2024-01-01 and 2024-07-01, 00:00 UTC.
constexpr uint32_t kWinter = 1704067200;
constexpr uint32_t kSummer = 1719792000;

const char* kHitColumns[] = {"datetime_id", "host_id",     "user_id",   "server_id",  "machine_id",
                             "method_id",   "url_id",      "query_id",  "protocol_id", "status_id",
                             "size_id",     "referer_id",  "agent_id",  "cookie_id",  "session_id"};

std::string Database() { return qvfuzz::Scratch() + "warehouse.db"; }

// An SQL literal of a value: NULL, an integer, or the bytes as text.
std::string Literal(std::string_view value) {
    if (value.empty()) return "NULL";
    size_t digits = value[0] == '-' ? 1 : 0;
    bool number = value.size() > digits && value.size() - digits <= 19;
    for (size_t i = digits; number && i < value.size(); ++i) number = value[i] >= '0' && value[i] <= '9';
    if (number) return std::string(value);
    static const char* hex = "0123456789ABCDEF";
    std::string out = "CAST(X'";
    for (unsigned char c : value) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "' AS TEXT)";
}

std::vector<std::string_view> Split(std::string_view line, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t end = line.find(at);
        parts.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return parts;
        line.remove_prefix(end + 1);
    }
}

class Store {
public:
    Store() {
        ok_ = db_.Open(("Driver=QV SQLite3;Database=" + Database()).c_str(), 0);
        if (ok_) statement_ = std::make_unique<warehouse::DbStatement>(db_);
    }
    bool Run(const std::string& text) {
        if (!ok_ || !*statement_) return false;
        SQLRETURN r = db_.api()->SQLExecDirect(statement_->handle(),
                                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
        db_.api()->SQLFreeStmt(statement_->handle(), SQL_CLOSE);
        return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO || r == SQL_NO_DATA;
    }

private:
    warehouse::DbConnection db_;
    std::unique_ptr<warehouse::DbStatement> statement_;
    bool ok_ = false;
};

// Replaces the data set's rows with the input's.
void Fill(Store& store, std::string_view input) {
    store.Run("BEGIN");
    store.Run("DELETE FROM \"" + warehouse::TableName(kSet, "hit") + "\"");
    const auto& dimensions = warehouse::Dimensions();
    for (const warehouse::Dimension& d : dimensions) store.Run("DELETE FROM \"" + warehouse::TableName(kSet, d.role) + "\"");
    size_t rows = 0;
    for (std::string_view line : Split(input, '\n')) {
        if (++rows > 200) break;
        std::vector<std::string_view> values = Split(line, '\t');
        if (values[0] == "H") {
            std::string columns = "\"id\"", literals = std::to_string(rows);
            for (size_t i = 1; i < values.size() && i <= std::size(kHitColumns); ++i) {
                columns += std::string(", \"") + kHitColumns[i - 1] + "\"";
                literals += ", " + Literal(values[i]);
            }
            store.Run("INSERT OR IGNORE INTO \"" + warehouse::TableName(kSet, "hit") + "\" (" + columns + ") VALUES (" +
                      literals + ")");
        } else if (values[0] == "D" && values.size() >= 4) {
            const size_t which = std::strtoul(std::string(values[1]).c_str(), nullptr, 10) % dimensions.size();
            store.Run("INSERT OR IGNORE INTO \"" + warehouse::TableName(kSet, dimensions[which].role) +
                      "\" (\"id\", \"name\") VALUES (" + Literal(values[2]) + ", " + Literal(values[3]) + ")");
        }
    }
    store.Run("COMMIT");
}

struct Closer {
    void operator()(WarehouseReader* r) const { Warehouse_CloseLogfile(r); }
};
using Reader = std::unique_ptr<WarehouseReader, Closer>;

void CheckRecord(const WarehouseRecord& r) {
    const std::pair<const char*, size_t> fields[] = {
        {r.host, sizeof r.host},         {r.user, sizeof r.user},       {r.server, sizeof r.server},
        {r.method, sizeof r.method},     {r.url, sizeof r.url},         {r.query, sizeof r.query},
        {r.protocol, sizeof r.protocol}, {r.status, sizeof r.status},   {r.size, sizeof r.size},
        {r.referer, sizeof r.referer},   {r.agent, sizeof r.agent},     {r.cookie, sizeof r.cookie},
        {r.machine, sizeof r.machine}};
    for (const auto& [text, size] : fields) QV_FUZZ_CHECK(std::memchr(text, 0, size), "a text runs past its field");
}

// Every record by position, as bytes (at most 64).
std::string Records(WarehouseReader* reader) {
    std::string out;
    for (uint64_t at = 0; at < reader->rowCount && at < 64; ++at) {
        WarehouseRecord record;
        std::memset(&record, 0x5A, sizeof record);
        const int32_t result = Warehouse_ReadRecord(reader, static_cast<uint32_t>(at), static_cast<uint32_t>(at >> 32),
                                                    &record);
        out += std::to_string(result) + ":";
        if (result != 10) continue;
        CheckRecord(record);
        out.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    return out;
}

void Read(std::string_view input, uint32_t from, uint32_t to) {
    const std::string open = std::string("QVFuzz:") + kSet + "::";
    Reader first(Warehouse_OpenLogfile(open.c_str(), from, to));
    if (!first) return;
    QV_FUZZ_CHECK(first->rowCount <= 200, "more hits than rows");
    const std::string records = Records(first.get());
    WarehouseRecord past;
    QV_FUZZ_CHECK(Warehouse_ReadRecord(first.get(), static_cast<uint32_t>(first->rowCount),
                                       static_cast<uint32_t>(first->rowCount >> 32), &past) == 110,
                  "a record past the end was read");

    // The line reader from the start: one line per row at most. A line
    // longer than the buffer is not read, only measured; the caller asks
    // again with room for it.
    Warehouse_SetFilePointer(first.get(), 0, 0, 0);
    std::string line(160, '\x5A');
    uint64_t lines = 0;
    for (;;) {
        int32_t length = -1;
        int32_t result = Warehouse_ReadLogfile(first.get(), line.data(), static_cast<int32_t>(line.size()), &length);
        if (result == 0 && length >= 0 && static_cast<size_t>(length) >= line.size()) {
            QV_FUZZ_CHECK(length <= 4 * 4096, "a line longer than a record's texts");
            line.assign(static_cast<size_t>(length), '\x5A');
            result = Warehouse_ReadLogfile(first.get(), line.data(), static_cast<int32_t>(line.size()), &length);
            QV_FUZZ_CHECK(result != 0 || static_cast<size_t>(length) < line.size(), "a line does not fit its room");
        }
        if (result != 0) break;
        QV_FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) < line.size() && line[length] == 0,
                      "a line past its buffer");
        // The time in brackets ends with the zone's offset at that time:
        // winter or summer time of the zone set above, or none where the C
        // library knows no date.
        const std::string_view text(line.data(), static_cast<size_t>(length));
        const size_t close = text.find("] \"");
        const std::string_view zone = close != std::string_view::npos && close >= 5 ? text.substr(close - 5, 5) : "";
        QV_FUZZ_CHECK(zone == "+0100" || zone == "+0200" || zone == "+0000",
                      "a line's time with another zone offset: " + std::string(text.substr(0, 120)));
        QV_FUZZ_CHECK(++lines <= first->rowCount, "more lines than hits");
    }
    // Read again, now from the reader's name caches: the same records.
    QV_FUZZ_CHECK(Records(first.get()) == records, "a data set read again gives other records");
    uint32_t starting = from, ending = to;
    uint64_t last = 0;
    Warehouse_FindDateTimeOffset(first.get(), &starting, &ending, 0, &last);
    Warehouse_RetrieveWorkingSetSize(first.get(), &last, from, to);
    (void)input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Store* store = [] {
        // The driver manager's lists of the process's own: the SQLite driver
        // and a data source on the scratch database.
        const std::string driver = qvfuzz::FileExists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")
                                       ? "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"
                                       : "/usr/lib/odbc/libsqlite3odbc.so";
        QV_FUZZ_CHECK(qvfuzz::FileExists(driver), "the SQLite ODBC driver is missing (scripts/setup installs it)");
        qvfuzz::WriteFile(qvfuzz::Scratch() + "odbc/odbcinst.ini", "[QV SQLite3]\nDriver=" + driver + "\nThreading = 1\n");
        qvfuzz::WriteFile(qvfuzz::Scratch() + "odbc/odbc.ini",
                          "[QVFuzz]\nDriver=QV SQLite3\nDatabase=" + Database() + "\n");
        ::setenv("ODBCSYSINI", (qvfuzz::Scratch() + "odbc").c_str(), 1);
        ::setenv("ODBCINI", (qvfuzz::Scratch() + "odbc/odbc.ini").c_str(), 1);
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
        // The data set made by the loader, with a hit, so that its tables are
        // there.
        WarehouseRecord hit{};
        hit.time = kWinter;
        std::snprintf(hit.host, sizeof hit.host, "%s", "host.example");
        std::snprintf(hit.method, sizeof hit.method, "%s", "GET");
        std::snprintf(hit.url, sizeof hit.url, "%s", "/a.html");
        std::snprintf(hit.status, sizeof hit.status, "%s", "200");
        const std::string connection = "DSN=QVFuzz;";
        QV_FUZZ_CHECK(Warehouse_Init(connection.c_str(), kSet) == 0 && Warehouse_Import(&hit) == 0 &&
                          Warehouse_Done() == 0,
                      "the data set cannot be made");
        return new Store;
    }();
    qvfuzz::Selected in = qvfuzz::Select(data, size, 4);
    Fill(*store, in.rest);
    switch (in.which) {
        case 0: Read(in.rest, 0, 0); break;
        case 1: Read(in.rest, kWinter, kSummer); break;
        case 2: Read(in.rest, kSummer, kWinter); break;
        default: Read(in.rest, kWinter + 3600, kWinter + 3600); break;
    }
    qvfuzz::CheckFence();
    return 0;
}

// Data sets as the loader writes them, for the seed corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    const std::string rows =
        "D\t0\t1\thost.example\nD\t0\t2\tother.example\nD\t1\t1\talice\nD\t2\t1\tshop\nD\t3\t1\twww1\n"
        "D\t4\t1\tget\nD\t5\t1\t/a.html\nD\t6\t1\tx=1\nD\t7\t1\tHTTP/1.1\nD\t8\t1\thttp://ref.example/\n"
        "D\t9\t1\tAgent/1.0\nD\t10\t1\tid=7\n"
        "H\t1704099600\t1\t1\t1\t1\t1\t1\t1\t1\t200\t1234\t1\t1\t1\t0\n"
        "H\t1719828000\t2\t1\t1\t1\t1\t1\t0\t1\t404\t0\t1\t1\t0\t0\n"
        "H\t1719828060\t1\t0\t1\t1\t1\t1\t1\t1\t304\t2147483648\t1\t1\t1\t0\n";
    for (unsigned range = 0; range < 4; ++range) qvfuzz::WriteSeed("rows-" + std::to_string(range), range, rows);
    return 0;
}
