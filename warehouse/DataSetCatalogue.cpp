/*
 * Finds data sets by searching the driver's catalogue for hit tables and cutting the set's name
 * out of the table's. HitTableNames asks for the tables with the pattern from HitTablePattern and
 * sifts the rows through MatchesHitPattern. Its callers then shorten the names with one of the two
 * last functions, a strict one and a lenient one.
 */
#include "warehouse/DataSetCatalogue.h"

#include <strings.h>

#include "warehouse/DebugTrace.h"

namespace warehouse {

std::string HitTablePattern(const std::string& escape) {
    std::string pattern;
    for (char c : std::string("QV_%_hit")) {
        // '%' gets no escape, as it must stay a wildcard: "\" gives "QV\_%\_hit".
        if (c == '_') pattern += escape;
        pattern += c;
    }
    return pattern;
}

bool MatchesHitPattern(const std::string& table) {
    // 3 characters in front, 4 at the end and at least 1 between make 8. Without the length check
    // "QV_hit" would pass, its one '_' counted twice.
    return table.size() >= 8 && strncasecmp(table.c_str(), "QV_", 3) == 0 &&
           strncasecmp(table.c_str() + table.size() - 4, "_hit", 4) == 0;
}

std::optional<std::vector<std::string>> HitTableNames(const DbConnection& connection) {
    if (!connection.IsOpen()) return std::nullopt;
    const qv::odbc::OdbcApi* api = connection.api();
    char escape[8] = {};
    SQLSMALLINT length = 0;
    // Failing to learn the escape is no error: the search runs unescaped and the check on each row
    // does the sorting out.
    if (!qv::odbc::OdbcSucceeded(api->SQLGetInfo(connection.handle(), SQL_SEARCH_PATTERN_ESCAPE, escape,
                                                 static_cast<SQLSMALLINT>(sizeof escape - 1), &length)))
        escape[0] = '\0';
    std::string pattern = HitTablePattern(escape);
    qv_dprintf("Warehouse: data sets by the pattern %s\n", pattern.c_str());
    DbStatement statement(connection);
    if (!statement) return std::nullopt;
    auto fail = [&]() -> std::optional<std::vector<std::string>> {
        ReportDbError(connection.environment(), connection.handle(), statement.handle());
        qv_dprintf("Warehouse: the data source's tables cannot be listed\n");
        return std::nullopt;
    };
    if (!qv::odbc::OdbcSucceeded(api->SQLTables(statement.handle(), nullptr, 0, nullptr, 0,
                                                reinterpret_cast<SQLCHAR*>(pattern.data()), SQL_NTS, nullptr, 0)))
        return fail();
    std::vector<std::string> names;
    char name[101] = {};
    SQLLEN indicator = 0;
    // Column 3 of an SQLTables result is the table's name.
    if (!qv::odbc::OdbcSucceeded(api->SQLBindCol(statement.handle(), 3, SQL_C_CHAR, name, sizeof name, &indicator)))
        return fail();
    for (;;) {
        SQLRETURN rc = api->SQLFetch(statement.handle());
        if (rc == SQL_NO_DATA) break;
        if (!qv::odbc::OdbcSucceeded(rc)) return fail();
        // A driver that does not honour the escape (or has none) lets '_'
        // match any character: only names the pattern means are taken.
        if (indicator != SQL_NULL_DATA && MatchesHitPattern(name)) names.emplace_back(name);
    }
    return names;
}

std::optional<std::string> ChooserDataSetName(const std::string& table) {
    if (table.size() < 3 || strncasecmp(table.c_str(), "QV_", 3) != 0) return std::nullopt;
    const size_t last = table.rfind('_');
    // In "QV_hit" the last '_' is at 2, inside the prefix, so it is refused.
    if (last == std::string::npos || last < 3 || strncasecmp(table.c_str() + last, "_hit", 4) != 0)
        return std::nullopt;
    return table.substr(3, last - 3);
}

std::string ListedDataSetName(const std::string& table) {
    const size_t last = table.rfind('_');
    // The ending is not checked: "QV_Shop_hit_old" has its last '_' at 11 and gives "Shop_hit".
    if (last == std::string::npos || last < 3) return {};
    return table.substr(3, last - 3);
}

}  // namespace warehouse
