#include "warehouse/ConnectionText.h"

#include <vector>

namespace warehouse {

namespace {

std::string Value(const std::string& value) {
    const bool brace = value.find_first_of(";{}") != std::string::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!brace) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

}  // namespace

std::string BuildConnectionText(const char* source, const char* user, const char* password) {
    const std::string u = user ? user : "";
    const std::string p = password ? password : "";
    std::string text = "DSN=" + Value(source ? source : "") + ";";
    if (!u.empty()) text += "UID=" + Value(u) + ";";
    if (!u.empty() && !p.empty()) text += "PWD=" + Value(p) + ";";
    return text;
}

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
    open.connection = fields[0].empty() ? "" : "DSN=" + Value(fields[0]) + ";";
    if (!fields[2].empty()) open.connection += "UID=" + Value(fields[2]) + ";";
    if (!fields[3].empty()) open.connection += "PWD=" + Value(fields[3]) + ";";
    return open;
}

}  // namespace warehouse
