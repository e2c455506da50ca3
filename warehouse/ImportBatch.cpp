#include "warehouse/ImportBatch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <unordered_map>

#include "warehouse/DebugTrace.h"
#include "warehouse/PreparedStatement.h"
#include "warehouse/Schema.h"

namespace warehouse {

uint32_t DimensionCache::Assign(std::string_view text) {
    // A known text (most of them) is found without making a string of it.
    auto found = names_.lower_bound(text);
    if (found == names_.end() || found->first != text) found = names_.emplace_hint(found, text, CacheEntry{});
    if (found->second.provisional == 0) found->second.provisional = ++last_;
    return found->second.provisional;
}

int64_t DimensionCache::Translate(uint32_t provisional) const {
    return provisional < translation_.size() ? translation_[provisional] : 0;
}

void DimensionCache::Clear() {
    names_.clear();
    translation_.clear();
    last_ = 0;
}

void ImportBatch::Reset() {
    for (DimensionCache& c : caches_) c.Clear();
    rows_.clear();
}

int64_t LeadingNumber(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Dimension texts are stored with "-" for an empty text.
std::string StoredName(const std::string& text) { return text.empty() ? "-" : text; }

// The SQLite driver compiles a statement once, when it is prepared, only if
// it reads as a query (its text begins with SELECT, PRAGMA, WITH or
// EXPLAIN); any other statement it compiles again at every execution, which
// costs more than the write itself. A write led by an unused common table
// expression reads as a query to the driver, so it is compiled once and only
// reset between executions; SQLite runs it as the plain write.
std::string CompiledOnce(const std::string& write) { return "WITH \"unused\" AS ( SELECT 1 ) " + write; }

void SetDatabaseId(std::vector<int64_t>& translation, uint32_t last, CacheEntry& entry, int64_t id) {
    entry.databaseId = id;
    if (translation.size() <= entry.provisional) translation.resize(last + 1, 0);
    translation[entry.provisional] = id;
}

constexpr size_t kNameBuffer = 256;

// A one-dimensional array in the server's text form ("{...}"), bound as
// one text parameter and read by the statement with a cast to the array's
// type. Texts are quoted, with '"' and '\\' escaped, so that any text
// (also "NULL" or one with commas and braces) is taken as itself.
class TextArray {
public:
    void Clear() {
        text_ = "{";
        length_ = 0;
    }
    void AddText(const std::string& value) {
        text_ += text_.size() > 1 ? ",\"" : "\"";
        for (char c : value) {
            if (c == '"' || c == '\\') text_ += '\\';
            text_ += c;
        }
        text_ += '"';
    }
    void AddNumber(int64_t value) {
        if (text_.size() > 1) text_ += ',';
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text_.append(digits, end);
    }
    // Closes the array and binds it as parameter n; the text stays where
    // it is until the next Clear.
    bool Bind(PreparedStatement& statement, SQLUSMALLINT n) {
        text_ += '}';
        length_ = static_cast<SQLLEN>(text_.size());
        return statement.Bind(n, SQL_C_CHAR, SQL_LONGVARCHAR, text_.size(), text_.data(), length_, &length_);
    }

private:
    std::string text_ = "{";
    SQLLEN length_ = 0;
};

// The statements of one block of names (SQLite): an insert of size names
// that skips the ones the table holds already, and a select of the same
// names with their ids, both bound to the same buffers; and the count and
// the last id of the rows the insert wrote.
class NameBlock {
public:
    NameBlock(const DbConnection& writer, const std::string& table, const Dimension& d, size_t size)
        : writer_(writer),
          insert_(writer, CompiledOnce("INSERT OR IGNORE INTO " + Quoted(table) + " ( \"name\" ) VALUES " +
                                       Markers("( ? )", size))),
          select_(writer, "SELECT \"name\", \"id\" FROM " + Quoted(table) + " WHERE \"name\" IN ( " +
                              Markers("?", size) + " )"),
          written_(writer, "SELECT changes(), last_insert_rowid()"),
          names_(size * kNameBuffer),
          lengths_(size, 0),
          size_(size) {
        ok_ = static_cast<bool>(written_);
        for (size_t i = 0; ok_ && i < size; ++i) {
            const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
            char* buffer = &names_[i * kNameBuffer];
            ok_ = insert_.Bind(n, SQL_C_CHAR, SQL_VARCHAR, d.width, buffer, kNameBuffer, &lengths_[i]) &&
                  select_.Bind(n, SQL_C_CHAR, SQL_VARCHAR, d.width, buffer, kNameBuffer, &lengths_[i]);
        }
    }
    explicit operator bool() const { return ok_; }
    size_t size() const { return size_; }

    // Writes the stored texts (size of them, each shorter than kNameBuffer)
    // and puts the id of texts[i] in ids[i]. *last is the highest id the
    // table has given so far (-1 when not known); it is kept up to date.
    // False, traced, when a statement fails; an id not found stays 0.
    bool Write(const std::string* const* texts, int64_t* last, std::vector<int64_t>& ids) {
        for (size_t i = 0; i < size_; ++i) {
            std::memcpy(&names_[i * kNameBuffer], texts[i]->data(), texts[i]->size());
            lengths_[i] = static_cast<SQLLEN>(texts[i]->size());
        }
        ids.assign(size_, 0);
        if (!insert_.Execute()) return false;
        // Every name new: the insert wrote size rows, with ids rising in the
        // order of the names, all above the highest id before it; when the
        // last of them is that id plus size, they are the ids in between,
        // and no select is needed. Otherwise (a name the table holds, or
        // ids given with gaps) the names are read back.
        int64_t counts[2] = {0, 0};
        if (!ReadNumbers(written_, counts, 2)) return false;
        const int64_t before = *last;
        *last = counts[1];
        if (before >= 0 && counts[0] == static_cast<int64_t>(size_) && counts[1] - before == counts[0]) {
            for (size_t i = 0; i < size_; ++i) ids[i] = before + 1 + static_cast<int64_t>(i);
            return true;
        }
        *last = -1;  // ignored names may have used ids up
        return ReadBack(texts, ids);
    }

private:
    // Reads the integers of the one row a statement answers; false, traced,
    // when it cannot.
    bool ReadNumbers(PreparedStatement& statement, int64_t* values, int count) {
        if (!statement.Execute()) return false;
        const qv::odbc::OdbcApi* api = writer_.api();
        SQLRETURN rc = api->SQLFetch(statement.handle());
        for (int i = 0; i < count && qv::odbc::OdbcSucceeded(rc); ++i) {
            SQLBIGINT value = 0;
            SQLLEN length = 0;
            rc = api->SQLGetData(statement.handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_C_SBIGINT, &value, 0,
                                 &length);
            values[i] = length == SQL_NULL_DATA ? 0 : value;
        }
        if (!qv::odbc::OdbcSucceeded(rc)) statement.Report();
        statement.Close();
        return qv::odbc::OdbcSucceeded(rc);
    }

    bool ReadBack(const std::string* const* texts, std::vector<int64_t>& ids) {
        if (!select_.Execute()) return false;
        const qv::odbc::OdbcApi* api = writer_.api();
        std::unordered_map<std::string, int64_t> found;
        char name[kNameBuffer + 1];
        SQLBIGINT id = 0;
        SQLLEN nameLength = 0, idLength = 0;
        SQLRETURN rc;
        while (qv::odbc::OdbcSucceeded(rc = api->SQLFetch(select_.handle()))) {
            if (!qv::odbc::OdbcSucceeded(
                    api->SQLGetData(select_.handle(), 1, SQL_C_CHAR, name, sizeof name, &nameLength)) ||
                !qv::odbc::OdbcSucceeded(api->SQLGetData(select_.handle(), 2, SQL_C_SBIGINT, &id, 0, &idLength)))
                break;
            if (nameLength < 0 || nameLength >= static_cast<SQLLEN>(sizeof name) || idLength == SQL_NULL_DATA)
                continue;
            found[std::string(name, static_cast<size_t>(nameLength))] = id;
        }
        if (rc != SQL_NO_DATA) select_.Report();
        select_.Close();
        if (rc != SQL_NO_DATA) return false;
        for (size_t i = 0; i < size_; ++i) {
            const auto entry = found.find(*texts[i]);
            if (entry != found.end()) ids[i] = entry->second;
        }
        return true;
    }

    static std::string Markers(const char* marker, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) (text += i ? ", " : "") += marker;
        return text;
    }

    const DbConnection& writer_;
    PreparedStatement insert_, select_, written_;
    std::vector<char> names_;
    std::vector<SQLLEN> lengths_;
    size_t size_;
    bool ok_ = false;
};

// The highest id a table of the data set has given (SQLite): the larger of
// its id sequence and its largest id, 0 for a table that never had a row.
bool HighestId(const DbConnection& writer, const std::string& table, int64_t* highest) {
    PreparedStatement read(writer, "SELECT max( coalesce( ( SELECT \"seq\" FROM sqlite_sequence WHERE \"name\" = '" +
                                       table + "' ), 0 ), coalesce( ( SELECT max( \"id\" ) FROM " + Quoted(table) +
                                       " ), 0 ) )");
    SQLBIGINT value = 0;
    SQLLEN length = 0;
    SQLRETURN rc = SQL_ERROR;
    if (read && read.Execute()) {
        rc = writer.api()->SQLFetch(read.handle());
        if (qv::odbc::OdbcSucceeded(rc))
            rc = writer.api()->SQLGetData(read.handle(), 1, SQL_C_SBIGINT, &value, 0, &length);
        if (!qv::odbc::OdbcSucceeded(rc)) read.Report();
        read.Close();
    }
    if (!qv::odbc::OdbcSucceeded(rc) || length == SQL_NULL_DATA || value < 0) {
        qv_dprintf("Warehouse: Table= %s, its highest id cannot be read\n", table.c_str());
        return false;
    }
    *highest = value;
    return true;
}

}  // namespace

// The names go kNamesPerInsert at a time, in the cache's order (so new
// names are numbered as one insert per name would number them): each block
// is one insert that skips the names the table holds already (written by an
// earlier batch whose cache was emptied, or by an earlier import). When
// the insert wrote every name of the block, their ids follow the highest id
// the table had given before it, in the block's order; otherwise one select
// reads the block's names back with their ids. So a block costs two or
// three executions whatever its size.
bool ImportBatch::WriteNames(const DbConnection& writer, DriverKind kind, const std::string& dataSet,
                             size_t dimension) {
    if (kind == DriverKind::Postgres) return WriteNameBlocks(writer, dataSet, dimension);
    DimensionCache& cache = caches_[dimension];
    const Dimension& d = Dimensions()[dimension];
    std::vector<std::pair<std::string, CacheEntry*>> pending;  // stored text, entry
    for (auto& [text, entry] : cache.names_) {
        if (entry.databaseId != 0) continue;
        pending.emplace_back(StoredName(text), &entry);
        if (pending.back().first.size() >= kNameBuffer) return false;  // the record's fields are narrower
    }
    if (pending.empty()) return true;
    const std::string table = TableName(dataSet, d.role);
    std::unique_ptr<NameBlock> block;
    std::vector<const std::string*> texts;
    std::vector<int64_t> ids;
    int64_t last = -1;  // the highest id given so far; -1 not known
    for (size_t next = 0; next < pending.size();) {
        const size_t count = std::min(kNamesPerInsert, pending.size() - next);
        if (!block || block->size() != count) {
            block.reset();
            block = std::make_unique<NameBlock>(writer, table, d, count);
            if (!*block) {
                qv_dprintf("Warehouse: cannot prepare the names of %s\n", table.c_str());
                return false;
            }
        }
        if (last < 0 && !HighestId(writer, table, &last)) return false;
        texts.clear();
        for (size_t i = next; i < next + count; ++i) texts.push_back(&pending[i].first);
        if (!block->Write(texts.data(), &last, ids)) {
            qv_dprintf("Warehouse: Table= %s, a block of names could not be written\n", table.c_str());
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (ids[i] <= 0) {
                qv_dprintf("Warehouse: Table= %s, a written name has no id\n", table.c_str());
                return false;
            }
            SetDatabaseId(cache.translation_, cache.last_, *pending[next + i].second, ids[i]);
        }
        next += count;
    }
    return true;
}

int64_t ImportBatch::FindNameId(const DbConnection& writer, PreparedStatement& find) {
    if (!find.Execute()) return 0;
    SQLBIGINT id = 0;
    SQLLEN idLength = 0;
    SQLRETURN rc = writer.api()->SQLFetch(find.handle());
    if (qv::odbc::OdbcSucceeded(rc))
        rc = writer.api()->SQLGetData(find.handle(), 1, SQL_C_SBIGINT, &id, 0, &idLength);
    find.Close();
    if (!qv::odbc::OdbcSucceeded(rc) || idLength == SQL_NULL_DATA || id <= 0) return 0;
    return id;
}

// Takes a block of count ids from the sequence of a table's id column:
// the ids the next count rows inserted without an id would have had, so that
// rows written with them are numbered as such rows would be. Only the
// importer holding the data set's lock inserts into its tables, so no other
// row takes an id of the block meanwhile (one that did would fail on the
// table's key, never share an id). Like ids taken row by row, a block is
// not given back when the transaction rolls back. The first id of the
// block, or 0 when it cannot be taken.
int64_t ImportBatch::ReserveIds(const DbConnection& writer, const std::string& table, size_t count) {
    const std::string sequence = "pg_get_serial_sequence( '" + Quoted(table) + "', 'id' )";
    PreparedStatement reserve(writer, "SELECT setval( " + sequence + ", nextval( " + sequence + " ) + ? - 1 )");
    SQLBIGINT size = static_cast<SQLBIGINT>(count);
    if (!reserve.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &size, 0, nullptr)) return 0;
    const int64_t last = FindNameId(writer, reserve);
    const int64_t first = last - size + 1;
    if (last <= 0 || first <= 0 || last > std::numeric_limits<SQLINTEGER>::max()) {
        qv_dprintf("Warehouse: Table= %s, no block of %zu ids\n", table.c_str(), count);
        return 0;
    }
    return first;
}

// The names go to the server as one array per statement (a bound text in
// the server's array form), so a block of names costs one round trip and
// one parameter whatever its size. Names the table holds already (written
// by an earlier batch whose cache was emptied, or by an earlier import) are
// read first, a block at a time; the others are written with ids taken as a
// block from the table's sequence, numbered in the order of the array, so
// that no reply is needed to know them. A name the server finds in the
// table after all fails the insert and the batch (its key), so no hit gets
// an id its name was not written with.
bool ImportBatch::WriteNameBlocks(const DbConnection& writer, const std::string& dataSet, size_t dimension) {
    DimensionCache& cache = caches_[dimension];
    const Dimension& d = Dimensions()[dimension];
    const std::string table = TableName(dataSet, d.role);
    // Entries without a database id by the text they are stored as ("-" for
    // an empty text, so two entries may share one stored text).
    std::map<std::string, std::vector<CacheEntry*>> pending;
    for (auto& [text, entry] : cache.names_) {
        if (entry.databaseId != 0) continue;
        std::string stored = StoredName(text);
        if (stored.size() >= kNameBuffer) return false;  // the record's fields are narrower
        pending[std::move(stored)].push_back(&entry);
    }
    if (pending.empty()) return true;
    const std::string quoted = Quoted(table);

    // The names of the table among the pending ones, with their ids: each
    // name of a block is looked up through the table's index on its own
    // (a lateral subquery with a limit is not turned into a join that would
    // scan the whole table), and only the names found come back, by their
    // place in the block.
    {
        PreparedStatement select(writer, "SELECT u.\"n\", t.\"id\" FROM ( SELECT unnest( ?::varchar[] ) AS \"name\", "
                                         "generate_series( 1::bigint, ?::bigint ) AS \"n\" ) AS u CROSS JOIN LATERAL ( SELECT \"id\" FROM " +
                                             quoted + " WHERE \"name\" = u.\"name\" LIMIT 1 ) AS t");
        SQLBIGINT count = 0;
        if (!select.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &count, 0, nullptr)) return false;
        TextArray array;
        std::vector<decltype(pending)::iterator> block;
        for (auto next = pending.begin(); next != pending.end();) {
            array.Clear();
            block.clear();
            for (; next != pending.end() && block.size() < kNamesPerBlock; ++next) {
                array.AddText(next->first);
                block.push_back(next);
            }
            count = static_cast<SQLBIGINT>(block.size());
            if (!array.Bind(select, 1) || !select.Execute()) {
                qv_dprintf("Warehouse: Table= %s, reading a block of names failed\n", table.c_str());
                return false;
            }
            SQLBIGINT place = 0, id = 0;
            SQLLEN placeLength = 0, idLength = 0;
            SQLRETURN rc;
            std::vector<bool> found(block.size(), false);
            while (qv::odbc::OdbcSucceeded(rc = writer.api()->SQLFetch(select.handle()))) {
                if (!qv::odbc::OdbcSucceeded(
                        writer.api()->SQLGetData(select.handle(), 1, SQL_C_SBIGINT, &place, 0, &placeLength)) ||
                    !qv::odbc::OdbcSucceeded(
                        writer.api()->SQLGetData(select.handle(), 2, SQL_C_SBIGINT, &id, 0, &idLength)))
                    break;
                if (placeLength == SQL_NULL_DATA || idLength == SQL_NULL_DATA || id <= 0 || place < 1 ||
                    place > static_cast<SQLBIGINT>(block.size()))
                    continue;
                for (CacheEntry* entry : block[place - 1]->second)
                    SetDatabaseId(cache.translation_, cache.last_, *entry, id);
                found[place - 1] = true;
            }
            select.Close();
            if (rc != SQL_NO_DATA) {
                qv_dprintf("Warehouse: Table= %s, reading a block of names failed\n", table.c_str());
                return false;
            }
            for (size_t i = 0; i < block.size(); ++i)
                if (found[i]) pending.erase(block[i]);
        }
    }
    if (pending.empty()) return true;

    // The new names, each block with its own ids.
    PreparedStatement insert(writer, "INSERT INTO " + quoted +
                                         " ( \"id\", \"name\" ) SELECT generate_series( ?::bigint, ?::bigint ), unnest( ?::varchar[] )");
    SQLBIGINT first = 0, last = 0;
    if (!insert.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &first, 0, nullptr) ||
        !insert.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &last, 0, nullptr))
        return false;
    TextArray array;
    std::vector<std::vector<CacheEntry*>*> block;
    for (auto next = pending.begin(); next != pending.end();) {
        array.Clear();
        block.clear();
        for (; next != pending.end() && block.size() < kNamesPerBlock; ++next) {
            array.AddText(next->first);
            block.push_back(&next->second);
        }
        first = ReserveIds(writer, table, block.size());
        last = first + static_cast<SQLBIGINT>(block.size()) - 1;
        if (first <= 0 || !array.Bind(insert, 3) || !insert.Execute()) {
            qv_dprintf("Warehouse: Table= %s, writing a block of names failed\n", table.c_str());
            return false;
        }
        for (size_t i = 0; i < block.size(); ++i)
            for (CacheEntry* entry : *block[i])
                SetDatabaseId(cache.translation_, cache.last_, *entry, first + static_cast<int64_t>(i));
    }
    return true;
}

// The bound values of one hit row of an INSERT.
struct RowValues {
    SQLINTEGER ids[kDimensionCount] = {};
    SQLBIGINT seconds = 0;
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLINTEGER status = 0;
    SQLBIGINT size = 0;
};

namespace {

constexpr int kRowParameters = 14;

// Binds the values of one row as parameters base + 1 to base + 14, in the
// order of the hit insert's columns (the session, always 0, is a constant
// of the statement).
bool BindRow(PreparedStatement& insert, DriverKind kind, SQLUSMALLINT base, RowValues& v) {
    // Parameter numbers of the ids in the dimensions' order.
    static const SQLUSMALLINT kIdParameter[kDimensionCount] = {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 14};
    bool bound = true;
    for (size_t i = 0; i < kDimensionCount; ++i)
        bound = bound && insert.Bind(base + kIdParameter[i], SQL_C_SLONG, SQL_INTEGER, 0, &v.ids[i], 0, nullptr);
    if (kind == DriverKind::Postgres)
        bound = bound && insert.Bind(base + 5, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, &v.stamp, 0, nullptr);
    else
        bound = bound && insert.Bind(base + 5, SQL_C_SBIGINT, SQL_BIGINT, 0, &v.seconds, 0, nullptr);
    return bound && insert.Bind(base + 10, SQL_C_SLONG, SQL_INTEGER, 0, &v.status, 0, nullptr) &&
           insert.Bind(base + 11, SQL_C_SBIGINT, SQL_BIGINT, 0, &v.size, 0, nullptr);
}

std::string HitInsertText(const std::string& dataSet, size_t rows) {
    std::string text = "INSERT INTO " + Quoted(TableName(dataSet, "hit")) +
                       " ( \"host_id\", \"user_id\", \"server_id\", \"machine_id\", \"datetime_id\", \"method_id\", "
                       "\"url_id\", \"query_id\", \"protocol_id\", \"status_id\", \"size_id\", \"referer_id\", "
                       "\"agent_id\", \"cookie_id\", \"session_id\" ) VALUES ";
    for (size_t r = 0; r < rows; ++r) text += r ? ", ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0 )"
                                                : "( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0 )";
    return text;
}

}  // namespace

bool ImportBatch::FillRow(const HitRow& row, RowValues& v) const {
    for (size_t i = 0; i < kDimensionCount; ++i) {
        const int64_t id = caches_[i].Translate(row.ids[i]);
        if (id <= 0 || id > std::numeric_limits<SQLINTEGER>::max()) {
            qv_dprintf("Warehouse: a hit's %s has no id\n", Dimensions()[i].role);
            return false;
        }
        v.ids[i] = static_cast<SQLINTEGER>(id);
    }
    v.seconds = row.time;
    const time_t t = row.time;
    struct tm utc {};
    gmtime_r(&t, &utc);
    v.stamp = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(utc.tm_year + 1900),
                                   static_cast<SQLUSMALLINT>(utc.tm_mon + 1),
                                   static_cast<SQLUSMALLINT>(utc.tm_mday),
                                   static_cast<SQLUSMALLINT>(utc.tm_hour),
                                   static_cast<SQLUSMALLINT>(utc.tm_min),
                                   static_cast<SQLUSMALLINT>(utc.tm_sec),
                                   0};
    v.status = row.status;
    v.size = row.size;
    return true;
}

// The hit rows as columns: one array parameter per column, kRowsPerArray
// rows per statement, with ids taken as a block and given in the order of
// the arrays. The time goes as UTC seconds and is made the timestamp on the
// server.
bool ImportBatch::WriteRowArrays(const DbConnection& writer, const std::string& dataSet) {
    const std::string table = TableName(dataSet, "hit");
    std::string text = "INSERT INTO " + Quoted(table) +
                       " ( \"id\", \"host_id\", \"user_id\", \"server_id\", \"machine_id\", \"method_id\", \"url_id\", "
                       "\"query_id\", \"protocol_id\", \"referer_id\", \"agent_id\", \"cookie_id\", \"datetime_id\", "
                       "\"status_id\", \"size_id\", \"session_id\" ) SELECT r.\"i\", r.\"h\", r.\"u\", r.\"s\", r.\"m\", "
                       "r.\"me\", r.\"ur\", r.\"q\", r.\"p\", r.\"re\", r.\"a\", r.\"c\", to_timestamp( r.\"t\" ) AT "
                       "TIME ZONE 'UTC', r.\"st\", r.\"si\", 0 FROM ( SELECT generate_series( ?::bigint, ?::bigint ) AS \"i\"";
    for (const char* column : {"h", "u", "s", "m", "me", "ur", "q", "p", "re", "a", "c"})
        text += std::string(", unnest( ?::integer[] ) AS \"") + column + "\"";
    text += ", unnest( ?::bigint[] ) AS \"t\", unnest( ?::integer[] ) AS \"st\", unnest( ?::bigint[] ) AS \"si\" ) AS r";
    PreparedStatement insert(writer, text);
    SQLBIGINT first = 0, last = 0;
    if (!insert.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &first, 0, nullptr) ||
        !insert.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &last, 0, nullptr))
        return false;
    constexpr size_t kColumns = kDimensionCount + 3;
    TextArray columns[kColumns];
    for (size_t next = 0; next < rows_.size(); next += kRowsPerArray) {
        const size_t count = std::min(kRowsPerArray, rows_.size() - next);
        for (TextArray& column : columns) column.Clear();
        for (size_t r = next; r < next + count; ++r) {
            const HitRow& row = rows_[r];
            for (size_t i = 0; i < kDimensionCount; ++i) {
                const int64_t id = caches_[i].Translate(row.ids[i]);
                if (id <= 0 || id > std::numeric_limits<SQLINTEGER>::max()) {
                    qv_dprintf("Warehouse: a hit's %s has no id\n", Dimensions()[i].role);
                    return false;
                }
                columns[i].AddNumber(id);
            }
            columns[kDimensionCount].AddNumber(row.time);
            columns[kDimensionCount + 1].AddNumber(row.status);
            columns[kDimensionCount + 2].AddNumber(row.size);
        }
        first = ReserveIds(writer, table, count);
        if (first <= 0) return false;
        last = first + static_cast<SQLBIGINT>(count) - 1;
        for (size_t c = 0; c < kColumns; ++c)
            if (!columns[c].Bind(insert, static_cast<SQLUSMALLINT>(c + 3))) return false;
        if (!insert.Execute()) return false;
    }
    return true;
}

bool ImportBatch::WriteRows(const DbConnection& writer, DriverKind kind, const std::string& dataSet,
                            bool multiRow) {
    if (rows_.empty()) return true;
    if (multiRow && kind == DriverKind::Postgres) return WriteRowArrays(writer, dataSet);
    size_t next = 0;
    if (multiRow && rows_.size() >= kRowsPerInsert) {
        // Whole groups of rows through one statement each.
        const std::string text = HitInsertText(dataSet, kRowsPerInsert);
        PreparedStatement insert(writer, kind == DriverKind::Sqlite ? CompiledOnce(text) : text);
        std::vector<RowValues> values(kRowsPerInsert);
        for (size_t r = 0; r < kRowsPerInsert; ++r)
            if (!BindRow(insert, kind, static_cast<SQLUSMALLINT>(r * kRowParameters), values[r])) return false;
        for (; next + kRowsPerInsert <= rows_.size(); next += kRowsPerInsert) {
            for (size_t r = 0; r < kRowsPerInsert; ++r)
                if (!FillRow(rows_[next + r], values[r])) return false;
            if (!insert.Execute()) return false;
        }
    }
    if (next == rows_.size()) return true;
    const std::string text = HitInsertText(dataSet, 1);
    PreparedStatement insert(writer, kind == DriverKind::Sqlite ? CompiledOnce(text) : text);
    RowValues values;
    if (!BindRow(insert, kind, 0, values)) return false;
    for (; next < rows_.size(); ++next)
        if (!FillRow(rows_[next], values) || !insert.Execute()) return false;
    return true;
}

bool ImportBatch::Flush(const DbConnection& writer, DriverKind kind, const std::string& dataSet, bool multiRow) {
    if (!ValidDataSetName(dataSet) || kind == DriverKind::Unknown) return false;
    std::string sizes;
    for (const DimensionCache& c : caches_) sizes += " " + std::to_string(c.size());
    qv_dprintf("Flush: rows= %zu, names=%s\n", rows_.size(), sizes.c_str());
    uint32_t start = QVGetTickCount();
    for (size_t i = 0; i < kDimensionCount; ++i) {
        if (!WriteNames(writer, kind, dataSet, i)) {
            qv_dprintf("Warehouse: writing the names of %s failed\n", Dimensions()[i].role);
            return false;
        }
    }
    qv_dprintf("Writing Dimension Tables: [%u]\n", QVGetTickCount() - start + 1);
    start = QVGetTickCount();
    if (!WriteRows(writer, kind, dataSet, multiRow)) {
        qv_dprintf("Warehouse: writing the hits failed\n");
        return false;
    }
    qv_dprintf("Writing main_hit Table: [%u]\n", QVGetTickCount() - start + 1);
    rows_.clear();
    std::string trim;
    for (DimensionCache& c : caches_) {
        if (c.size() > kCacheLimit) {
            c.Clear();
            trim += 'C';
        } else {
            trim += '.';
        }
    }
    qv_dprintf("Check Cache Size: %s\n", trim.c_str());
    return true;
}

}  // namespace warehouse
