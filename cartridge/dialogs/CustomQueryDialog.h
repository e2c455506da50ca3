// "Configure Custom SQL Query" (dialog 269), opened by the ODBC page's
// "Query...": whether the ODBC monitor runs a query of its own after it
// connects, and the query.
//
// Controls: group 9070 "Custom SQL Query"; check box 1256 "&Enable Custom SQL
// Query" -> EnableODBCQuery; the edit 1257 (2047 characters, enabled only
// while 1256 is ticked) -> ODBCQuery; the explanation 9081 and the note 9082
// "The query runs read-only."; "&OK" 1, "&Cancel" 2, "&Help" 9 (help context
// 8100).
//
// OK refuses an enabled query that is empty ("Enter a valid SQL Query.") or
// does not begin with "SELECT" in any case ("Only SQL Query statements are
// allowed. \nEnter a valid SQL Query."), titled "Invalid Query", and keeps
// the dialog open with the profile unchanged. The word is only a hint to the
// user: the monitor runs the query on a read-only connection as one
// statement. A disabled query is stored as it stands. Cancel changes
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kCustomQueryDialog = 269;
inline constexpr int kEnableQueryCheck = 1256;
inline constexpr int kQueryEdit = 1257;
inline constexpr uint32_t kCustomQueryHelpContext = 8100;

// Sets up the dialog; its parameter is the MonitorProfile it edits.
void CustomQueryDlgProc(qv::ui::Dialog& dialog);
// Shows it modally over owner on profile: IDOK or 0.
int RunCustomQueryDialog(qv::ui::Window& owner, MonitorProfile& profile);

// The refusal of a query ("" when it passes): enabled queries must not be
// empty and must begin with "SELECT" (any case).
std::string QueryRefusal(bool enabled, const std::string& query);

}  // namespace qvm
