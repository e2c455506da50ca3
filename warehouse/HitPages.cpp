/*
 * Counts the hits of a data set and reads them by position, one page at a time. HitPages::Select
 * prepares a single statement and binds its parameters and columns to a Bound object; At serves a
 * position from the current page or has ReadPage run the statement again with new values. keys_
 * remembers, for positions already reached, the id just before them, so a later page can start
 * from an id instead of skipping all earlier rows. Select must succeed before At can find
 * anything.
 */
#include "warehouse/HitPages.h"

#include <ctime>
#include <limits>

#include "warehouse/DebugTrace.h"
#include "warehouse/Schema.h"

namespace warehouse {

namespace {

// The quotes make the database take the table name as written, without folding its case.
std::string HitTable(const std::string& dataSet) { return "\"" + TableName(dataSet, "hit") + "\""; }

// Both ends are inclusive. The text begins with AND, so it must follow an existing condition, and
// it adds two parameter markers that RangeValues::Bind fills.
const char* RangeCondition(const HitRange& range) {
    return range.all ? "" : " AND \"datetime_id\" >= ? AND \"datetime_id\" <= ?";
}

// Converts in UTC, so the result does not depend on the machine's time zone: 86400 becomes
// 1970-01-02 00:00:00. Seconds is the inverse.
SQL_TIMESTAMP_STRUCT Stamp(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&t, &utc);
    return SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(utc.tm_year + 1900), static_cast<SQLUSMALLINT>(utc.tm_mon + 1),
                                static_cast<SQLUSMALLINT>(utc.tm_mday),       static_cast<SQLUSMALLINT>(utc.tm_hour),
                                static_cast<SQLUSMALLINT>(utc.tm_min),        static_cast<SQLUSMALLINT>(utc.tm_sec),
                                0};
}

int64_t Seconds(const SQL_TIMESTAMP_STRUCT& stamp) {
    struct tm broken {};
    broken.tm_year = stamp.year - 1900;
    broken.tm_mon = stamp.month - 1;
    broken.tm_mday = stamp.day;
    broken.tm_hour = stamp.hour;
    broken.tm_min = stamp.minute;
    broken.tm_sec = stamp.second;
    return static_cast<int64_t>(timegm(&broken));
}

// The bounds of a range as parameters: seconds for SQLite, timestamps for
// PostgreSQL.
struct RangeValues {
    SQLBIGINT seconds[2] = {};
    SQL_TIMESTAMP_STRUCT stamps[2] = {};

    // Binds the two bounds to the markers first and first + 1. ODBC keeps the addresses and reads
    // the values at SQLExecute, so this object must stay in place and alive until then.
    bool Bind(const DbConnection& c, SQLHSTMT statement, DriverKind kind, const HitRange& range, SQLUSMALLINT first) {
        if (range.all) return true;
        seconds[0] = range.from;
        seconds[1] = range.to;
        for (int i = 0; i < 2; ++i) {
            stamps[i] = Stamp(seconds[i]);
            SQLRETURN rc = kind == DriverKind::Postgres
                               ? c.api()->SQLBindParameter(statement, static_cast<SQLUSMALLINT>(first + i),
                                                           SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                                                           19, 0, &stamps[i], 0, nullptr)
                               : c.api()->SQLBindParameter(statement, static_cast<SQLUSMALLINT>(first + i),
                                                           SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                                           &seconds[i], 0, nullptr);
            if (!qv::odbc::OdbcSucceeded(rc)) return false;
        }
        return true;
    }
};

}  // namespace

int64_t CountHits(const DbConnection& c, DriverKind kind, const std::string& dataSet, const HitRange& range) {
    DbStatement statement(c);
    if (!statement) return -1;
    // The condition that is always true gives RangeCondition's AND something to follow.
    const std::string text = "SELECT COUNT(*) FROM " + HitTable(dataSet) + " WHERE 1 = 1" + RangeCondition(range);
    RangeValues values;
    SQLBIGINT count = -1;
    SQLLEN indicator = 0;
    const qv::odbc::OdbcApi* api = c.api();
    // The steps run in this order and stop at the first failure, so the diagnostics read below
    // belong to the step that failed. The result -1 tells a failure from a count of 0.
    if (!qv::odbc::OdbcSucceeded(
            api->SQLPrepare(statement.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)) ||
        !values.Bind(c, statement.handle(), kind, range, 1) ||
        !qv::odbc::OdbcSucceeded(api->SQLExecute(statement.handle())) ||
        !qv::odbc::OdbcSucceeded(api->SQLFetch(statement.handle())) ||
        !qv::odbc::OdbcSucceeded(
            api->SQLGetData(statement.handle(), 1, SQL_C_SBIGINT, &count, 0, &indicator)) ||
        indicator == SQL_NULL_DATA) {
        ReportDbError(c.environment(), c.handle(), statement.handle());
        return -1;
    }
    return count;
}

// The page statement with its parameters and the columns of one row.
struct HitPages::Bound {
    // The driver holds the addresses of these members from Select on, so the object lives on the
    // heap and stays there while the statement is in use.
    explicit Bound(const DbConnection& c) : statement(c) {}
    DbStatement statement;
    RangeValues range;
    SQLBIGINT after = 0;
    SQLBIGINT skip = 0;
    // The row the columns are bound to.
    SQLBIGINT id = 0;
    SQLBIGINT ids[kDimensionCount] = {};
    SQLBIGINT seconds = 0;
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLBIGINT status = 0;
    SQLBIGINT size = 0;
    // One length indicator per selected column, at the column number less one; SQL_NULL_DATA there
    // marks a null value.
    SQLLEN indicators[15] = {};
};

// The connection is held by reference, so it must outlive this object and stay open while pages
// are read.
HitPages::HitPages(const DbConnection& connection, DriverKind kind, std::string dataSet)
    : connection_(connection), kind_(kind), dataSet_(std::move(dataSet)) {}

// Defined here, where Bound is complete, because destroying the pointer to it needs the full type.
HitPages::~HitPages() = default;

bool HitPages::Select(const HitRange& range) {
    range_ = range;
    page_.clear();
    pageStart_ = 0;
    keys_.clear();
    // Below every id (the id columns are 32-bit integers).
    keys_[0] = std::numeric_limits<int32_t>::min();
    pageReads_ = 0;
    // Replaces the statement of an earlier Select, whose text and bindings fit its own range only.
    bound_ = std::make_unique<Bound>(connection_);
    Bound& b = *bound_;
    const qv::odbc::OdbcApi* api = connection_.api();
    const std::string text =
        "SELECT \"id\", \"host_id\", \"user_id\", \"server_id\", \"machine_id\", \"method_id\", \"url_id\", "
        "\"query_id\", \"protocol_id\", \"referer_id\", \"agent_id\", \"cookie_id\", \"datetime_id\", \"status_id\", "
        "\"size_id\" FROM " +
        HitTable(dataSet_) + " WHERE \"id\" > ?" + RangeCondition(range) + " ORDER BY \"id\" LIMIT " +
        std::to_string(kHitPageRows) + " OFFSET ?";
    SQLHSTMT s = b.statement.handle();
    // The id marker comes first and the offset last. A range puts its bounds at 2 and 3, which
    // moves the offset from 2 to 4.
    bool ok = b.statement &&
              qv::odbc::OdbcSucceeded(
                  api->SQLPrepare(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)) &&
              qv::odbc::OdbcSucceeded(api->SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                                            &b.after, 0, nullptr)) &&
              b.range.Bind(connection_, s, kind_, range, 2) &&
              qv::odbc::OdbcSucceeded(api->SQLBindParameter(s, range.all ? 2 : 4, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                                            SQL_BIGINT, 0, 0, &b.skip, 0, nullptr));
    SQLUSMALLINT column = 1;
    auto bindNumber = [&](SQLBIGINT* value) {
        // Once a step has failed, ok skips the remaining calls, while the column number still
        // advances.
        ok = ok && qv::odbc::OdbcSucceeded(
                       api->SQLBindCol(s, column, SQL_C_SBIGINT, value, 0, &b.indicators[column - 1]));
        ++column;
    };
    bindNumber(&b.id);
    // These fill columns 2 to 12, so kDimensionCount must match the eleven id columns between "id"
    // and "datetime_id" in the statement.
    for (SQLBIGINT& id : b.ids) bindNumber(&id);
    if (kind_ == DriverKind::Postgres) {
        ok = ok && qv::odbc::OdbcSucceeded(api->SQLBindCol(s, column, SQL_C_TYPE_TIMESTAMP, &b.stamp, sizeof b.stamp,
                                                           &b.indicators[column - 1]));
        ++column;
    } else {
        bindNumber(&b.seconds);
    }
    bindNumber(&b.status);
    bindNumber(&b.size);
    if (!ok) {
        if (b.statement) ReportDbError(connection_.environment(), connection_.handle(), s);
        qv_dprintf("Warehouse: the hits of data set %s cannot be selected\n", dataSet_.c_str());
        // Without bound_, ReadPage refuses, so At answers null after a failed Select.
        bound_.reset();
    }
    return ok;
}

bool HitPages::ReadPage(uint64_t position) {
    if (!bound_) return false;
    Bound& b = *bound_;
    // The nearest key at or below the position.
    auto key = keys_.upper_bound(position);
    // Cannot step before the beginning: Select always stores key 0, and no position is smaller.
    --key;
    b.after = key->second;
    b.skip = static_cast<SQLBIGINT>(position - key->first);
    page_.clear();
    pageStart_ = position;
    ++pageReads_;
    const qv::odbc::OdbcApi* api = connection_.api();
    SQLHSTMT s = b.statement.handle();
    SQLRETURN rc = api->SQLExecute(s);
    if (!qv::odbc::OdbcSucceeded(rc)) {
        ReportDbError(connection_.environment(), connection_.handle(), s);
        api->SQLFreeStmt(s, SQL_CLOSE);
        return false;
    }
    page_.reserve(kHitPageRows);
    for (;;) {
        rc = api->SQLFetch(s);
        if (rc == SQL_NO_DATA) break;
        if (!qv::odbc::OdbcSucceeded(rc)) {
            ReportDbError(connection_.environment(), connection_.handle(), s);
            // A page cut short by an error is dropped whole; otherwise its end would be taken for
            // a key and its rows for a full answer.
            page_.clear();
            break;
        }
        HitValues v;
        // Takes the indicator's index, one less than the column number, and turns a null into 0.
        auto value = [&](int column, SQLBIGINT number) { return b.indicators[column] == SQL_NULL_DATA ? 0 : number; };
        v.id = b.id;
        for (size_t i = 0; i < kDimensionCount; ++i) v.ids[i] = static_cast<uint32_t>(value(1 + i, b.ids[i]));
        if (b.indicators[12] == SQL_NULL_DATA)
            v.time = 0;
        else
            v.time = kind_ == DriverKind::Postgres ? Seconds(b.stamp) : b.seconds;
        v.status = value(13, b.status);
        v.size = value(14, b.size);
        page_.push_back(v);
    }
    // Closes the cursor but keeps the prepared text and the bindings, so the statement can be
    // executed again for the next page.
    api->SQLFreeStmt(s, SQL_CLOSE);
    // The next page starts after this one's last id.
    if (!page_.empty()) keys_[position + page_.size()] = page_.back().id;
    return !page_.empty();
}

// The pointer refers into the current page and is valid until a call reads another page or Select
// runs. Null means a position past the last hit or a failed read.
const HitValues* HitPages::At(uint64_t position) {
    // The first test keeps the unsigned subtraction from wrapping. An empty page fails the second,
    // so a failed read is tried again on the next call.
    if (position >= pageStart_ && position - pageStart_ < page_.size()) return &page_[position - pageStart_];
    if (!ReadPage(position)) return nullptr;
    return &page_[0];
}

}  // namespace warehouse
