/*
 * Holds the cartridge's fixed texts in one constant table and connects it to the suite library.
 * RegisterCartridgeStrings hands the table over, and CartridgeString then asks the library for a
 * text instead of searching the table here. Registration therefore has to come before the first
 * lookup.
 */
#include "cartridge/engine/CartridgeStrings.h"

#include <iterator>

#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

// Rows carry their own id and stand in no numeric order, so a new text can go in any place as long
// as its id is in the enum and not used twice. The \001 characters in the report filter separate
// the label from the pattern and end the list; they are part of the text and must stay. Where a
// long text is split over two literals the compiler joins them without a gap, so the blank before
// the break is needed.
const QVUI_StringEntry kStrings[] = {
    {kStrBlankDateOrTime, "Blank date or time entered."},
    {kStrReportFilter, "Hyper Text Markup\001*.HTM\001\001"},
    {kStrFtpLoginHelp, "Enter the authorized username and password required to access this FTP site."},
    {kStrDescription,
     "Report on server health and server accessibility. Monitors servers and generate alerts on server events."},
    {kStrNeedHostName, "You must enter a host name."},
    {kStrBadFailTime, "You must enter a valid minimum downtime required to trigger this alert."},
    {kStrBadPollTime, "You must enter a valid polling frequency. The minimum polling frequency is 30 sec."},
    {kStrInvalidProfileData, "Invalid Profile Data"},
    {kStrHelpDiskSpace,
     "Watches the free space of a local disk volume and alerts when it falls below the amount you set."},
    {kStrHelpDns,
     "Asks a Domain Name Server to resolve a host name and alerts when the server does not answer or the answer "
     "is not the address you expect."},
    {kStrHelpNtService, "Watches a service of this or another computer and alerts when it is not running."},
    {kStrHelpOdbc, "Connects to an ODBC data source, optionally runs a query, and alerts when either fails."},
    {kStrHelpUrl,
     "Fetches a web page or an FTP file and alerts when it cannot be fetched, or when it contains (or lacks) a "
     "text you give."},
    {kStrHelpNtEventLog, "Forwards the entries of the system's event log that match your filters as alerts."},
    {kStrHelpSnmpGet, "Polls an SNMP agent for a value and alerts when the value meets the condition you set."},
    {kStrHelpSnmpTrap, "Receives SNMP traps and forwards those that match your filters as alerts."},
    {kStrHelpWindowsSystem, "Checks that a computer of the Windows network can be reached and logged in to."},
    {kStrHelpLogFile, "Forwards the new lines of a local or remote log file that match your filters as alerts."},
    {kStrHelpFile, "Alerts when a local or remote file changes, appears or disappears."},
    {kStrHelpNetwareServer, "Checks that a Netware server of the IPX/SPX network can be reached."},
    {kStrHelpPerfData, "Polls a performance counter of this computer and alerts when it crosses the limit you set."},
    {kStrNeedSaveTo, "Please enter a \"save to\" address."},
    {kStrNeedEmailAddress, "Please enter an e-Mail address."},
    {kStrBrowse, "&Browse"},
    {kStrLogin, "&Login"},
    {kStrBadSaveAsUrl, "Invalid URL specified for the \"save as\" path."},
    {kStrTabSaveAs, "Save As / Mail To"},
    {kStrTabRangeContent, "Range and Content"},
    {kStrTabStyle, "Style"},
    {kStrSiteQualityHelp,
     "Report on site quality and detect problem areas on your web site: broken links, slow pages, HTML syntax and "
     "more."},
    {kStrBadEmailConfiguration, "Invalid E-mail configuration. You must configure your email settings."},
    {kStrMinutes, "Minute(s)"},
    {kStrHours, "Hour(s)"},
    {kStrDays, "Day(s)"},
    {kStrWeeks, "Week(s)"},
    {kStrMonths, "Month(s)"},
};

}  // namespace

// The count is taken from the array itself, so added or removed rows need no change here. The
// table has static storage and stays valid for as long as the library may refer to it.
void RegisterCartridgeStrings() { QVUI_SetStringTable(kStrings, std::size(kStrings)); }

// The slot is passed on unchanged; a caller that needs two texts at the same time should give them
// different slots.
const char* CartridgeString(unsigned id, int slot) { return QVUI_GetString(id, nullptr, slot); }

}  // namespace qvm
