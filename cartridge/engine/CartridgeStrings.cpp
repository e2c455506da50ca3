#include "cartridge/engine/CartridgeStrings.h"

#include <iterator>

#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

const QVUI_StringEntry kStrings[] = {
    {kStrBlankDateOrTime, "Blank date or time entered."},
    {kStrReportFilter, "Hyper Text Markup\001*.HTM\001\001"},
    {kStrFtpLoginHelp, "Enter the authorized username and password required to access this FTP site."},
    {kStrDescription,
     "Report on server health and server accessibility. Monitors servers and generate alerts on server events."},
    {kStrNeedHostName, "You must enter a host name."},
};

}  // namespace

void RegisterCartridgeStrings() { QVUI_SetStringTable(kStrings, std::size(kStrings)); }

const char* CartridgeString(unsigned id, int slot) { return QVUI_GetString(id, nullptr, slot); }

}  // namespace qvm
