#include "warehouse/ConnectionText.h"

#include <vector>

#include "platform/odbc/ConnectionText.h"

namespace warehouse {

std::optional<OpenText> ParseOpenText(const char* text) {
    if (!text) return std::nullopt;
    std::vector<std::string> fields(1);
    for (const char* p = text; *p; ++p) {
        if (*p == ':')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    if (fields.size() != 4) return std::nullopt;
    OpenText open;
    open.dataSet = fields[1];
    // The open text names user and password each on its own: a password
    // goes in even without a user name (the data source may name the user).
    open.connection = fields[0].empty() ? "" : "DSN=" + qv::odbc::ConnectionValue(fields[0]) + ";";
    if (!fields[2].empty()) open.connection += "UID=" + qv::odbc::ConnectionValue(fields[2]) + ";";
    if (!fields[3].empty()) open.connection += "PWD=" + qv::odbc::ConnectionValue(fields[3]) + ";";
    return open;
}

}  // namespace warehouse
