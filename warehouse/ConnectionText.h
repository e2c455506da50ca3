// The connection texts that the reading and browsing functions build from a
// data-source name, a user name and a password, and the open text of a data
// set: "data source:data set:user:password".
//
// Both hold passwords: nothing here traces them, and callers never put them
// into a trace, a message or an error text.
#pragma once

#include <optional>
#include <string>

#include "platform/odbc/ConnectionText.h"

namespace warehouse {

// "DSN=<source>;UID=<user>;PWD=<password>;" as the ODBC layer builds it
// (platform/odbc/ConnectionText.h).
using qv::odbc::BuildConnectionText;

struct OpenText {
    std::string connection;  // as BuildConnectionText, without a DSN part when the source is empty
    std::string dataSet;
};

// Splits an open text at its three ':' into data source, data set, user and
// password (any may be empty; a password cannot hold a ':'). Nullopt for a
// null text or one with another number of ':'.
std::optional<OpenText> ParseOpenText(const char* text);

}  // namespace warehouse
