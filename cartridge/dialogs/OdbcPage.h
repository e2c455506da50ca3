// The ODBC page (dialog 17000): the monitor type page of ODBC profiles. It
// edits the data source name and its optional login, with the Monitor
// Timing controls; "Query..." opens the custom query dialog (269).
//
// Controls: group 9070 "ODBC Monitor"; "&Data Source Name" with the edit
// 1026 (80 characters) -> HostName; "&Browse" 1117 (the data source dialog,
// OdbcDataSourceDialog.h; enabled only while ODBC is available); "Query..."
// 1171; the group "Login (optional)" with "Account &Name" 1099 -> UserName
// and "Pass&word" 1008 (a password edit) -> Password, 80 characters each.
//
// Browse only fills the edits; the profile changes when the page is saved.
// The password is never shown back in clear nor traced.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kOdbcPageDialog = 17000;
inline constexpr int kDataSourceEdit = 1026;
inline constexpr int kOdbcBrowseButton = 1117;
inline constexpr int kOdbcQueryButton = 1171;
inline constexpr int kOdbcAccountEdit = 1099;
inline constexpr int kOdbcPasswordEdit = 1008;
inline constexpr size_t kOdbcFieldLength = 80;
inline constexpr uint32_t kOdbcPageHelpContext = 8024;

// Sets up the page (template and handlers); its parameter is the profile.
void OdbcPageDlgProc(qv::ui::Dialog& page);

// HostName, UserName and Password from 1026, 1099 and 1008; then the
// timing controls. PortID is not touched.
void SaveOdbcPage(qv::ui::Dialog& page, MonitorProfile& profile);
// Checks the stored values: an empty HostName fails with "You must enter a
// valid ODBC data source name." (1026), then the timing. An empty user name
// passes: a data source may need no login. Refusals as RefuseProfileData.
bool ValidateOdbcPage(qv::ui::Dialog& window, MonitorProfile& profile);

// The value of keyword (as "DSN", "UID", "PWD") in an ODBC connection string:
// the text after "KEY=" up to the next ";" (a value in braces up to its
// closing brace, braces taken off), or "" when the keyword is missing.
// Keywords match at the start of an attribute, without regard to case.
std::string ConnectionValue(const std::string& connection, const char* keyword);

}  // namespace qvm
