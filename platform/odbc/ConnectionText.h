// ODBC connection texts: building one from a data-source name, a user and a
// password, and finding out why one does not connect.
//
// Connection texts may hold a password: nothing here traces one, and the
// reason a connection failed never holds the text's password.
#pragma once

#include <string>

namespace qv::odbc {

// A value as it goes into a connection text: as it stands, or braced
// ("{...}", a '}' in it doubled) when it holds ';', '{' or '}', or begins or
// ends with a blank, so that it cannot add attributes of its own.
std::string ConnectionValue(const std::string& value);

// "DSN=<source>;", then "UID=<user>;" when the user is not empty, then
// "PWD=<password>;" when the password is not empty as well (values as
// ConnectionValue writes them). Null arguments count as empty.
std::string BuildConnectionText(const char* source, const char* user, const char* password);

// The value of the PWD attribute of a connection text (braces taken off),
// or empty.
std::string ConnectionPassword(const std::string& connection);

// Connects with the text and disconnects. Empty when it connected;
// otherwise why not: the driver manager's or the driver's message (with
// every copy of the text's password replaced by "***"), or "ODBC is not
// installed" when the driver manager cannot be loaded.
std::string ConnectionFailure(const std::string& connection);

}  // namespace qv::odbc
