// "Select Data Source" (dialog 17005), the data source chooser of the ODBC
// page's "&Browse": the data sources the driver manager lists (system and
// user, SQLDataSources), with the login to try. OK connects to the chosen
// source with SQLDriverConnect and SQL_DRIVER_NOPROMPT; on success the
// record takes the connection string the driver gives back, on failure the
// driver's message (without the password) is shown and the dialog stays.
//
// Controls: list box 1300 of the data sources (sorted); "Account &Name" 1301
// and "Pass&word" 1302 (a password edit), 80 characters each; "&OK" 1,
// "&Cancel" 2, "&Help" 9. With no data source defined a message says so
// and the dialog does not open.
//
// The connection string is built so that no value can add a keyword: a value
// holding ";" is put in braces, and a value holding "{" or "}" is refused.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kDataSourceDialog = 17005;
inline constexpr int kDataSourceList = 1300;
inline constexpr int kDataSourceAccount = 1301;
inline constexpr int kDataSourcePassword = 1302;

struct DataSourceChoice {
    std::string DataSource;  // in: the page's data source (selected when listed)
    std::string UserName;    // in: the page's login
    std::string Password;
    std::string Connection;  // out: the completed connection string
};

// The data source names the driver manager lists; empty when ODBC is not
// available or none is defined.
std::vector<std::string> ListOdbcDataSources();

// "DSN=...;UID=...;PWD=..." of the three values (UID and PWD left out when
// empty); false, with *why, when a value holds "{" or "}".
bool BuildOdbcConnection(const std::string& dsn, const std::string& user, const std::string& password,
                         std::string* connection, std::string* why);

// Shows the chooser over owner on choice: IDOK (choice.Connection set) or 0.
int RunDataSourceDialog(qv::ui::Window& owner, DataSourceChoice& choice);
void DataSourceDlgProc(qv::ui::Dialog& dialog);

}  // namespace qvm
