/*
 * Builds the performance counter page, fills it from a profile's settings and writes the user's
 * choices back. PerfDataPageDlgProc lays out the controls and hands the fill and save steps to the
 * page framework; later list changes arrive through OnCommand. The object list drives the rest:
 * instances and counters are looked up for the selected object, so it is filled first. The page
 * keeps the chosen system and a reader opened for it, and the two must change together. Validation
 * reads the profile rather than the controls, so it judges what the save step has stored.
 */
#include "cartridge/dialogs/PerfDataPage.h"

#include <cstdlib>

#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/MachineNames.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/PerfDataReader.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;
using qv::ui::ItemList;

namespace {

constexpr size_t kTextRoom = 255;
constexpr size_t kComparatorLimit = 128;
constexpr size_t kThresholdLimit = 10;

// One row of the comparison list. Rows with numeric false appear only in the full list and are
// dropped by FillPerfNumericComparisonList.
struct Comparison {
    int32_t code;
    const char* text;
    bool numeric;
};
// The order here is not the order on screen: the list sorts by text, so row 0 is "Equal" (64), not
// "Greater than". The fallbacks to row 0 rely on that.
constexpr Comparison kComparisons[] = {
    {kPerfGreaterThan, "Greater than", true},          {kPerfLessThan, "Less than", true},
    {kPerfStringContains, "String Contains", false},   {kPerfStringNotContains, "String doesn't Contain", false},
    {kPerfEqual, "Equal", true},                       {kPerfNotEqual, "Not Equal", true},
};

// The rows of a list, read only.
const ItemList* RowsOf(const Dialog& page, int list) {
    const qv::ui::Control* c = page.control(list);
    return c ? &c->items : nullptr;
}

// Sorted rows do not follow the order of the reader's indexes, so a saved index has to be searched
// for. A result of -1 lets the caller fall back to the first row.
int RowOfData(const ItemList& rows, intptr_t data) {
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        if (rows.Data(row) == data) return row;
    return -1;
}

// The none value answers both a missing list and an empty selection. Callers pass -1 when asking
// the reader about an object, and 0 when saving, because 0 is what the validator refuses for
// object and counter.
intptr_t SelectedData(const Dialog& page, int list, intptr_t none) {
    const ItemList* rows = RowsOf(page, list);
    return rows && rows->selected() >= 0 ? rows->Data(rows->selected()) : none;
}

std::string SelectedText(const Dialog& page, int list) {
    const ItemList* rows = RowsOf(page, list);
    if (!rows || rows->selected() < 0) return {};
    return rows->items()[static_cast<size_t>(rows->selected())].text.substr(0, kTextRoom);
}

// An empty name stands for this computer, and the caller supplies the wording to show for it.
void ShowSystem(Dialog& page, const std::string& name, const char* local) {
    page.SetText(kPerfSystemName, name.empty() ? local : name);
}

// The name without its two leading backslashes.
size_t MachineNameLength(const std::string& name) {
    // "\\SERVER01" has 10 characters and counts as 8. A name shorter than two characters cannot
    // match the prefix, so the subtraction never goes below zero.
    return name.compare(0, 2, "\\\\") == 0 ? name.size() - 2 : name.size();
}

// Opens a reader for the page's current system if there is none yet. The reference is good only
// until ChooseSystem replaces the reader or the page is destroyed.
PerfDataReader& PageReader(Dialog& page) {
    PerfDataPageState& state = PerfDataPageStateOf(page);
    if (!state.PagePerfReader) state.PagePerfReader = std::make_unique<PerfDataReader>(state.PageSystem.SystemName);
    return *state.PagePerfReader;
}

void ChooseSystem(Dialog& page) {
    PerfDataPageState& state = PerfDataPageStateOf(page);
    // Work on a copy, so that cancelling or a refused name leaves the page's system and reader as
    // they were.
    SelectSystemRecord chosen = state.PageSystem;
    if (RunSelectSystemDialog(page, chosen) != qv::ui::IDOK) return;
    // This computer's own name is stored as empty, the same form the profile uses for the local
    // machine. Doing this first also exempts it from the length check.
    if (!chosen.SystemName.empty() && IsLocalComputer(chosen.SystemName.c_str())) chosen.SystemName.clear();
    // A longer name would be cut to another machine's name.
    if (MachineNameLength(chosen.SystemName) > kMaxSystemNameLength) {
        page.MessageBox("The system name \"" + chosen.SystemName + "\" is too long: a system name has at most 15 characters.",
                        "Invalid Data", qv::ui::MB_OK);
        return;
    }
    state.PageSystem = chosen;
    ShowSystem(page, chosen.SystemName, "Local System");
    // This destroys the previous reader, so no reference to it may be used from here on.
    state.PagePerfReader = std::make_unique<PerfDataReader>(chosen.SystemName);
    PerfDataReader& reader = *state.PagePerfReader;
    // No object is selected by this fill, so the two refills below ask for object -1. Picking an
    // object afterwards brings the real instances and counters through OnCommand.
    FillPerfObjectList(page, reader);
    RefillPerfInstanceList(page, reader);
    RefillPerfCounterList(page, reader);
    FillPerfNumericComparisonList(page, &reader);
}

void FillPerfDataPage(Dialog& page, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    PerfDataPageState& state = PerfDataPageStateOf(page);
    FillMonitorTiming(page, settings);
    // Seeding the page's system from the profile lets a save without a visit to Select System
    // write the same host and account back.
    state.PageSystem.SystemName = settings.GetHostName();
    ShowSystem(page, settings.GetHostName(), "Local Machine");
    state.PageSystem.UserName = settings.GetUserName();
    state.PageSystem.Password = settings.GetPassword();
    state.PagePerfReader = std::make_unique<PerfDataReader>(settings.GetHostName());
    PerfDataReader& reader = *state.PagePerfReader;
    // Use the object actually selected, not the saved one: if the saved index is 0 or no longer
    // listed, the first row is taken, and instances and counters must belong to that row.
    const int32_t object = FillPerfObjectListAndSelect(page, reader, settings.PerfmonObjectID);
    FillPerfInstanceListAndSelect(page, reader, object, settings.GetHostDesc());
    FillPerfCounterListAndSelect(page, reader, object, settings.PerfmonCounterID);
    // All six comparisons are offered on opening, so a saved string comparison stays visible until
    // an object or counter notification narrows the list.
    FillPerfComparisonList(page, &reader, settings.PerfmonCompare);
    page.SetText(kPerfComparatorEdit, settings.PerfmonComparator);
    page.SetUnsigned(kPerfThresholdEdit, static_cast<unsigned>(settings.PerfmonThreshold));
}

void SaveWithPageSystem(Dialog& page, MonitorProfile& profile) {
    SavePerfDataPage(page, profile, PerfDataPageStateOf(page).PageSystem);
}

void OnCommand(Dialog& page, int id, int code) {
    switch (id) {
        case kPerfObjectList:
            if (code != qv::ui::CBN_SELCHANGE) return;
            // Both refills read the new selection from the object list, and each tries to keep its
            // own previous choice.
            RefillPerfInstanceList(page, PageReader(page));
            RefillPerfCounterList(page, PageReader(page));
            FillPerfNumericComparisonList(page, &PageReader(page));
            return;
        // Any notification from the counter list narrows the comparisons; a numeric choice
        // survives the refill.
        case kPerfCounterList: FillPerfNumericComparisonList(page, &PageReader(page)); return;
        case kPerfSelectSystem:
            if (code == qv::ui::BN_CLICKED) ChooseSystem(page);
            return;
        default: return;
    }
}

void BuildTemplate(Dialog& page) {
    // A caption that is already set is kept.
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "Performance Data Monitor");
    page.Add(9080, ControlKind::Static, "System &Name:");
    page.Add(kPerfSystemName, ControlKind::Static);
    page.Add(kPerfSelectSystem, ControlKind::PushButton, "Se&lect System");
    page.Add(9081, ControlKind::Static, "&Object");
    // Sorting is switched on before any row exists, so from here on rows must be found by item
    // data or text, not by insertion order.
    page.Add(kPerfObjectList, ControlKind::DropDownList).items.sorted = true;
    page.Add(9082, ControlKind::Static, "&Instance");
    page.Add(kPerfInstanceList, ControlKind::DropDownList).items.sorted = true;
    page.Add(9083, ControlKind::Static, "&Counter");
    page.Add(kPerfCounterList, ControlKind::DropDownList).items.sorted = true;
    page.Add(9084, ControlKind::Static, "C&omparison");
    page.Add(kPerfCompareList, ControlKind::DropDownList).items.sorted = true;
    page.Add(9085, ControlKind::Static, "Co&mparator");
    page.AddEdit(kPerfComparatorEdit, kComparatorLimit, true);
    page.Add(9086, ControlKind::Static, "&Threshold");
    page.AddEdit(kPerfThresholdEdit, kThresholdLimit, true);
    AddMonitorTimingControls(page, kTimingAll);
}

// Static initialisation registers the validator for this monitor type, so registration does not
// depend on the page being opened.
const bool kRegistered = [] {
    SetTypeValidator(kNtPerfMon, [](Dialog& window, MonitorProfile& profile, int) { return ValidatePerfDataPage(window, profile); });
    return true;
}();

}  // namespace

PerfDataPageState& PerfDataPageStateOf(Dialog& page) { return page.Kept<PerfDataPageState>(); }

void FillPerfObjectList(Dialog& page, PerfDataReader& reader) {
    ItemList* rows = page.itemList(kPerfObjectList);
    if (!rows) return;
    rows->Clear();
    // Passing -1 asks for the first object, and each index leads to the next until kEnd. The index
    // travels as item data because sorting moves the rows.
    for (int32_t object = reader.NextObject(-1); object != PerfDataReader::kEnd; object = reader.NextObject(object))
        rows->Add(reader.GetName(object), object);
}

int32_t FillPerfObjectListAndSelect(Dialog& page, PerfDataReader& reader, int32_t object) {
    FillPerfObjectList(page, reader);
    ItemList* rows = page.itemList(kPerfObjectList);
    if (!rows || rows->size() == 0) return -1;
    // An index of 0 means nothing was saved. If the saved index is 230 but only 4 and 238 are
    // listed, the first sorted row is selected and its index is returned.
    const int row = object != 0 ? RowOfData(*rows, object) : -1;
    rows->Select(row >= 0 ? row : 0);
    return static_cast<int32_t>(rows->Data(rows->selected()));
}

void FillPerfCounterListAndSelect(Dialog& page, PerfDataReader& reader, int32_t object, int32_t counter) {
    ItemList* rows = page.itemList(kPerfCounterList);
    if (!rows) return;
    rows->Clear();
    for (int32_t c = reader.NextCounter(object, -1); c != PerfDataReader::kEnd; c = reader.NextCounter(object, c)) {
        // A counter without a name is skipped and the walk goes on, unlike the instance list,
        // where an empty name ends it.
        const std::string name = reader.GetHelpText(c);
        if (!name.empty()) rows->Add(name, c);
    }
    const int row = counter != 0 ? RowOfData(*rows, counter) : -1;
    rows->Select(row >= 0 ? row : (rows->size() > 0 ? 0 : -1));
}

void FillPerfInstanceListAndSelect(Dialog& page, PerfDataReader& reader, int32_t object, const std::string& instance) {
    ItemList* rows = page.itemList(kPerfInstanceList);
    if (!rows) return;
    rows->Clear();
    // Instances are numbered from 0 without gaps, and the first empty name marks the end. They
    // carry no item data, which is why they are matched and saved by name.
    for (int32_t n = 0;; ++n) {
        const std::string name = reader.GetInstanceName(object, n);
        if (name.empty()) break;
        rows->Add(name);
    }
    const int row = instance.empty() ? -1 : rows->Find(instance);
    rows->Select(row >= 0 ? row : (rows->size() > 0 ? 0 : -1));
}

void RefillPerfInstanceList(Dialog& page, PerfDataReader& reader) {
    const auto object = static_cast<int32_t>(SelectedData(page, kPerfObjectList, -1));
    // Read the text before the fill clears the list, or the previous choice would be lost.
    const std::string instance = page.Text(kPerfInstanceList).substr(0, kTextRoom);
    FillPerfInstanceListAndSelect(page, reader, object, instance);
}

void RefillPerfCounterList(Dialog& page, PerfDataReader& reader) {
    const auto object = static_cast<int32_t>(SelectedData(page, kPerfObjectList, -1));
    // With no counter selected this gives 0, which makes the fill choose the first row.
    const auto counter = static_cast<int32_t>(SelectedData(page, kPerfCounterList, 0));
    FillPerfCounterListAndSelect(page, reader, object, counter);
}

void FillPerfComparisonList(Dialog& page, PerfDataReader*, int32_t code) {
    ItemList* rows = page.itemList(kPerfCompareList);
    if (!rows) return;
    rows->Clear();
    for (const Comparison& c : kComparisons) rows->Add(c.text, c.code);
    // Code 16 finds "String Contains" at row 4 of the sorted six; 0 or an unknown code falls back
    // to row 0.
    const int row = code > 0 ? RowOfData(*rows, code) : -1;
    rows->Select(row >= 0 ? row : 0);
}

void FillPerfNumericComparisonList(Dialog& page, PerfDataReader*) {
    ItemList* rows = page.itemList(kPerfCompareList);
    if (!rows) return;
    // Taken before the list is cleared. A kept 2 finds "Less than" again, while a kept 16 is no
    // longer listed and gives way to "Equal".
    const intptr_t kept = SelectedData(page, kPerfCompareList, 0);
    rows->Clear();
    for (const Comparison& c : kComparisons)
        if (c.numeric) rows->Add(c.text, c.code);
    const int row = RowOfData(*rows, kept);
    rows->Select(row >= 0 ? row : 0);
}

void SavePerfDataPage(Dialog& page, MonitorProfile& profile, const SelectSystemRecord& system) {
    {
        MonitorSettings& settings = *profile.GetSettings();
        // Held while the settings change, and released at the end of this block, before
        // SaveMonitorTiming runs.
        auto lock = LockLiveProfile();
        settings.SetHostName(system.SystemName.c_str());
        settings.SetUserName(system.UserName.c_str());
        settings.SetPassword(system.Password.c_str());
        settings.HostDesc = SelectedText(page, kPerfInstanceList);
        // With nothing selected, 0 is stored here and for the counter, which ValidatePerfDataPage
        // then refuses.
        settings.PerfmonObjectID = static_cast<int32_t>(SelectedData(page, kPerfObjectList, 0));
        settings.PerfmonCounterID = static_cast<int32_t>(SelectedData(page, kPerfCounterList, 0));
        settings.SetHostPath((SelectedText(page, kPerfObjectList) + "," + SelectedText(page, kPerfCounterList)).c_str());
        settings.PerfmonCompare = static_cast<int32_t>(SelectedData(page, kPerfCompareList, 0));
        settings.PerfmonComparator = page.Text(kPerfComparatorEdit).substr(0, kTextRoom);
        // Text that does not begin with a number, including an empty field, is stored as 0.
        settings.PerfmonThreshold = std::atoi(page.Text(kPerfThresholdEdit).c_str());
    }
    SaveMonitorTiming(page, profile);
}

// Checks run in order and stop at the first refusal, which names the control concerned; the timing
// is checked only once the three fields here pass.
bool ValidatePerfDataPage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    if (settings.PerfmonObjectID == 0)
        return RefuseProfileData(window, page, kPerfObjectList, "You must enter a valid object name.");
    if (settings.PerfmonCounterID == 0)
        return RefuseProfileData(window, page, kPerfCounterList, "You must enter a counter name.");
    if (settings.PerfmonComparator.empty())
        return RefuseProfileData(window, page, kPerfComparatorEdit, "You must enter a valid comparator.");
    return ValidateMonitorTiming(window, profile);
}

void PerfDataPageDlgProc(Dialog& page) {
    (void)kRegistered;
    BuildTemplate(page);
    TypePageSteps steps;
    steps.save = SaveWithPageSystem;
    steps.fill = FillPerfDataPage;
    steps.help = [](Dialog&) { return kPerfDataHelpContext; };
    SetTypePageSteps(page, std::move(steps));
    page.onCommand = OnCommand;
    // The reader goes with the page.
    page.onDestroy = [look = page.onDestroy](Dialog& self) {
        // The reader is released before the earlier destroy handler runs. That handler was
        // captured before being replaced, so the chain continues, and it may be empty.
        PerfDataPageStateOf(self).PagePerfReader.reset();
        if (look) look(self);
    };
}

}  // namespace qvm
