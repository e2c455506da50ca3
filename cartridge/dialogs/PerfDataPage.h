// The Performance Data page (dialog 31035), monitor type 12: a computer,
// one of its performance objects, an instance and a counter of that object,
// and the comparison the counter's value must pass, with the Monitor Timing
// controls. Page 14 of the wizard, page 1 of the edit sheet.
//
// The lists come live from the computer's performance data through a
// PerfDataReader that the page owns from its opening to its end (replaced
// when another system is chosen). Only this computer has performance data;
// another computer answers as one that cannot be reached: its lists stay
// empty and the validator asks for an object.
//
// Controls: group 9070 "Performance Data Monitor"; "System &Name:" 1027
// (the computer, "Local Machine" or "Local System"); "Se&lect System" 1197
// (the Select a System dialog); "&Object" 1118 (sorted, item data the
// object's index) -> PerfmonObjectID; "&Instance" 1057 (sorted) ->
// HostDesc; "&Counter" 1282 (sorted, item data the counter's index) ->
// PerfmonCounterID; "C&omparison" 1283 (sorted, item data the code) ->
// PerfmonCompare; "Co&mparator" 1025 (digits, 128) -> PerfmonComparator;
// "&Threshold" 1284 (digits, 10) -> PerfmonThreshold; HostPath takes
// "object,counter" for display; HostName, UserName and Password take the
// chosen system.
//
// A system name keeps at most 15 characters (after its two backslashes):
// a longer one from the Select a System dialog is refused with a message,
// and the page keeps the system it had.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cartridge/dialogs/SelectSystemDialog.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;
class PerfDataReader;

inline constexpr int kPerfDataDialog = 31035;
inline constexpr int kPerfSystemName = 1027;
inline constexpr int kPerfSelectSystem = 1197;
inline constexpr int kPerfObjectList = 1118;
inline constexpr int kPerfInstanceList = 1057;
inline constexpr int kPerfCounterList = 1282;
inline constexpr int kPerfCompareList = 1283;
inline constexpr int kPerfComparatorEdit = 1025;
inline constexpr int kPerfThresholdEdit = 1284;
inline constexpr uint32_t kPerfDataHelpContext = 8121;
inline constexpr size_t kMaxSystemNameLength = 15;

// Comparison codes (the item data of 1283).
enum PerfComparison : int32_t {
    kPerfGreaterThan = 1,
    kPerfLessThan = 2,
    kPerfStringContains = 16,
    kPerfStringNotContains = 32,
    kPerfEqual = 64,
    kPerfNotEqual = 128,
};

// What the page keeps from its opening to its end.
struct PerfDataPageState {
    SelectSystemRecord PageSystem;
    std::unique_ptr<PerfDataReader> PagePerfReader;
};
// The state of this page, kept with the page.
PerfDataPageState& PerfDataPageStateOf(qv::ui::Dialog& page);

void PerfDataPageDlgProc(qv::ui::Dialog& page);

// The object list: every object of the reader (name and index), none
// selected.
void FillPerfObjectList(qv::ui::Dialog& page, PerfDataReader& reader);
// The same, selecting the row of the object index (when not 0 and listed),
// else the first row; answers the selected row's index, -1 for an empty list.
int32_t FillPerfObjectListAndSelect(qv::ui::Dialog& page, PerfDataReader& reader, int32_t object);
// The object's counters that have a name, selecting the counter index's
// row (when not 0 and listed), else the first.
void FillPerfCounterListAndSelect(qv::ui::Dialog& page, PerfDataReader& reader, int32_t object, int32_t counter);
// The object's instances, selecting the named one (without regard to case)
// when the name is not empty and listed, else the first.
void FillPerfInstanceListAndSelect(qv::ui::Dialog& page, PerfDataReader& reader, int32_t object,
                                   const std::string& instance);
// The two lists again for the selected object, keeping the selected
// instance (by name) or counter (by index) where the object has it.
void RefillPerfInstanceList(qv::ui::Dialog& page, PerfDataReader& reader);
void RefillPerfCounterList(qv::ui::Dialog& page, PerfDataReader& reader);
// All six comparisons, selecting code's row (else the first, "Equal").
void FillPerfComparisonList(qv::ui::Dialog& page, PerfDataReader* reader, int32_t code);
// The four numeric comparisons, keeping the selected one when it is
// numeric (else the first).
void FillPerfNumericComparisonList(qv::ui::Dialog& page, PerfDataReader* reader);

void SavePerfDataPage(qv::ui::Dialog& page, MonitorProfile& profile, const SelectSystemRecord& system);
// An object index of 0 ("You must enter a valid object name.", 1118), a
// counter index of 0 ("You must enter a counter name.", 1282), an empty
// comparator ("You must enter a valid comparator.", 1025), then the timing.
bool ValidatePerfDataPage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
