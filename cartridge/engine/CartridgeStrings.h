// The cartridge's string table: texts the system names by number. They are
// handed to the suite library when the library is attached and read back
// through QVUI_GetString, as the pages and exports do.
#pragma once

namespace qvm {

enum CartridgeStringId : unsigned {
    kStrBlankDateOrTime = 10,
    kStrReportFilter = 14,    // "Hyper Text Markup\001*.HTM\001\001"
    kStrFtpLoginHelp = 18,
    kStrDescription = 37,     // the cartridge's description (profile help)
    kStrNeedHostName = 41,
    // The monitor type pages' timing refusals and their title.
    kStrBadFailTime = 38,
    kStrBadPollTime = 39,
    kStrInvalidProfileData = 40,
    // Help texts of the built-in monitor types on the General page.
    kStrHelpDiskSpace = 21,
    kStrHelpDns = 22,
    kStrHelpNtService = 29,
    kStrHelpOdbc = 30,
    kStrHelpUrl = 43,
    kStrHelpNtEventLog = 44,
    kStrHelpSnmpGet = 45,
    kStrHelpSnmpTrap = 46,
    kStrHelpWindowsSystem = 47,
    kStrHelpLogFile = 48,
    kStrHelpFile = 49,
    kStrHelpNetwareServer = 50,
    kStrHelpPerfData = 52,
    // The report dialogs: destination refusals, button texts, tab texts.
    kStrNeedSaveTo = 6,
    kStrNeedEmailAddress = 7,
    kStrBrowse = 8,
    kStrLogin = 9,
    kStrBadSaveAsUrl = 13,
    kStrTabSaveAs = 15,
    kStrTabRangeContent = 16,
    kStrTabStyle = 17,
    kStrSiteQualityHelp = 19,
    kStrBadEmailConfiguration = 51,
    // The repeat units of a schedule.
    kStrMinutes = 1,
    kStrHours = 2,
    kStrDays = 3,
    kStrWeeks = 4,
    kStrMonths = 5,
};

// Hands the table to the suite library.
void RegisterCartridgeStrings();
// The text of id in the calling thread's slot (see QVUI_GetString); "" for an
// id the table lacks.
const char* CartridgeString(unsigned id, int slot = 0);

}  // namespace qvm
