// The NT EventLog page (dialog 154): the monitor type page of event-log
// profiles. It chooses the system whose logs are watched, the event sources
// of the Application, System and Security logs, the event types, the poll
// interval and, through "Advanced &Filters" (dialog 155), a filter on the
// entries' texts.
//
// Controls: group 9070 "Event Log Settings"; "System:" 1194 with the text
// 1027 (EventHostName, "Local System" when empty); "Se&lect System" 1197;
// the check list 1250 of sources, column "Event Sources": " All Sources"
// first (item data 4), then one row per source of each log, sorted by name
// (item data 1 Application, 2 System, 3 Security); the check list 1251 of
// event types, column "Event Types" (item data the type bit: 1 Error,
// 2 Warning, 4 Information, 8 Audit Success, 16 Audit Failure); "Advanced
// &Filters" 1171; the group 9071 with "&Poll Event Log every" 1092 and the
// unit list 1053.
//
// The sources of a log are the distinct identifiers of its journal entries
// on this machine (platform/services); another system lists none. A stored
// source that is not listed stays as a checked row marked " (not found)",
// and is saved unchanged. Checking " All Sources" checks every row,
// unchecking it unchecks every row; unchecking a source unchecks " All
// Sources".
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/engine/IniLists.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kEventLogPageDialog = 154;
inline constexpr int kEventSourceList = 1250;
inline constexpr int kEventTypeList = 1251;
inline constexpr int kAdvancedFiltersButton = 1171;
inline constexpr uint32_t kEventLogPageHelpContext = 8069;
inline constexpr const char* kAllSourcesRow = " All Sources";
inline constexpr const char* kNotFoundMark = " (not found)";
// Item data of the source rows.
inline constexpr intptr_t kApplicationRow = 1;
inline constexpr intptr_t kSystemRow = 2;
inline constexpr intptr_t kSecurityRow = 3;
inline constexpr intptr_t kAllSourcesData = 4;
// Added to the item data of a stored source that was not found.
inline constexpr intptr_t kNotFoundFlag = 0x100;

// Sets up the page (template and handlers); its parameter is the profile.
void EventLogPageDlgProc(qv::ui::Dialog& page);

// The five type rows, each checked when its bit is set in mask.
void FillEventTypeList(qv::ui::Dialog& page, int32_t mask);
// The OR of the item data of the checked type rows.
int32_t GetCheckedEventTypes(const qv::ui::Dialog& page);
// The source rows: " All Sources" (checked when allSources), then the
// sources of each log of system (empty: this machine), each checked when
// allSources or named (with case) in its log's list, then the stored
// sources not found, checked.
void FillEventSourceList(qv::ui::Dialog& page, const std::string& system, bool allSources, const TextList& application,
                         const TextList& security, const TextList& systemLog);
// Clears the three lists and allSources, then appends the name of every
// checked source row to its log's list, or sets allSources for " All
// Sources".
void SaveEventSourceList(const qv::ui::Dialog& page, bool* allSources, TextList* application, TextList* security,
                         TextList* systemLog);

// The source lists, PortID := the checked types, HostName := "NT EventLog",
// the poll controls.
void SaveEventLogPage(qv::ui::Dialog& page, MonitorProfile& profile);
// Titled "Invalid Service Selection", focus on 1251: no source at all
// ("Select at least one Event Source"), then no type ("Select at least one
// Event Type"), then the poll interval.
bool ValidateEventLogPage(qv::ui::Dialog& window, MonitorProfile& profile);

// The pop-up commands of both lists: 40001 "Select &All", 40002 "Select
// &None", 40003 "&Invert All", applied to every row of list.
inline constexpr int kSelectAllCommand = 40001;
inline constexpr int kSelectNoneCommand = 40002;
inline constexpr int kInvertAllCommand = 40003;
void ApplyListCommand(qv::ui::Dialog& page, int list, int command);

}  // namespace qvm
