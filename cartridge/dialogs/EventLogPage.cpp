/*
 * Runs the Event Log page of a monitor profile, where the user picks the event sources, the event
 * types and the system to watch. Opening the page fills both lists from the profile's settings,
 * adding the sources found in this machine's journal. Saving turns the checked rows back into
 * three source lists and a bit mask, which is kept in the settings' port field. Validation looks
 * at the settings and not at the controls, so the page must be saved first. Changes to settings
 * are made under the live profile lock.
 */
#include "cartridge/dialogs/EventLogPage.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "cartridge/dialogs/AdvancedEventFiltersDialog.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/NtServicePage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/PerfDataReader.h"
#include "platform/services/EventJournal.h"
#include "platform/services/SystemJournal.h"
#include "platform/trace/Trace.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;
using qv::ui::ListView;

namespace {

constexpr int kPollLabel = 9072;
// The sum of the bits in kTypeRows: 1 + 2 + 4 + 8 + 16 = 31. A new type needs its bit added here
// too.
constexpr int32_t kAllTypes = 31;
// Entries read at most to find the sources of the logs.
constexpr uint64_t kMostEntries = 2000000;
constexpr int kSourceColumnWidth = 200;
constexpr int kTypeColumnWidth = 150;

struct TypeRow {
    const char* text;
    int32_t bit;
};
constexpr TypeRow kTypeRows[] = {
    {"Error", 1}, {"Warning", 2}, {"Information", 4}, {"Audit Success", 8}, {"Audit Failure", 16}};

// The rows of the logs in the order the page lists them, with the journal's
// log of each.
struct LogRow {
    intptr_t data;
    int journalLog;
};
// Links the row data used on the page with the index of the journal's source set, since the two
// numberings are separate.
constexpr LogRow kLogRows[] = {{kApplicationRow, qv::services::kApplicationLog},
                               {kSystemRow, qv::services::kSystemLog},
                               {kSecurityRow, qv::services::kSecurityLog}};

void SetAll(ListView& list, bool checked) {
    for (size_t row = 0; row < list.rows().size(); ++row) list.SetChecked(row, checked);
}

// The sources of each journal log of system; none for another system or a
// journal that cannot be read.
void ReadSources(const std::string& system, std::set<std::string> (&sources)[3]) {
    if (!IsThisMachine(system)) return;
    std::string error;
    std::unique_ptr<qv::services::JournalReader> journal = qv::services::OpenEventJournal(&error);
    if (!journal) {
        qvTrace("qvm_alrt: the event sources cannot be listed: %s", error.c_str());
        return;
    }
    // A failed read is only traced. The names gathered up to then stay in sources, and stored
    // names that were not found are still listed by FillEventSourceList.
    if (!qv::services::CollectEventSources(*journal, sources, kMostEntries))
        qvTrace("qvm_alrt: the event log cannot be read for its sources");
}

void FillEventLogPage(Dialog& page, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    FillTimeUnitList(page, kPollUnitList, settings.GetPollTimeUnit());
    page.SetText(kPollTimeEdit, std::to_string(settings.GetPollTime()));
    page.SetText(kSystemNameText, SystemNameText(settings.EventHostName));
    // A mask of 0 means that no types were chosen yet, so all five are shown checked.
    FillEventTypeList(page, settings.GetPort() == 0 ? kAllTypes : settings.GetPort());
    FillEventSourceList(page, settings.EventHostName, settings.EventAllSources, settings.EventAppList,
                        settings.EventSecList, settings.EventSysList);
}

void ActivateEventLogPage(Dialog& page, MonitorProfile& profile) {
    // In the wizard, a page entered with an empty mask starts with every type checked again.
    // Outside the wizard, and once a mask is stored, the user's checks are left alone.
    if (PageSheetMode(page) != kWizardMode || profile.GetSettings()->GetPort() != 0) return;
    if (ListView* types = page.listView(kEventTypeList)) SetAll(*types, true);
}

void SelectSystem(Dialog& page) {
    MonitorProfile* profile = PageProfile(page);
    if (!profile) return;
    MonitorSettings& settings = *profile->GetSettings();
    // The dialog works on a copy, so leaving it by anything but OK keeps the system, user name and
    // password as they were.
    SelectSystemRecord record{settings.EventHostName, settings.GetUserName(), settings.GetPassword()};
    if (RunSelectSystemDialog(page, record) == qv::ui::IDOK) {
        // Taken only after the dialog has closed, so the live profile is not locked while the user
        // is choosing.
        auto lock = LockLiveProfile();
        settings.EventHostName = record.SystemName.substr(0, MonitorSettings::kTextLength);
        settings.SetUserName(record.UserName.c_str());
        settings.SetPassword(record.Password.c_str());
    }
    page.SetText(kSystemNameText, SystemNameText(settings.EventHostName));
}

// The checks of the source rows as last seen: a change notice whose row kept
// its check is a selection, not a click on the check.
std::vector<bool> CheckStates(const ListView& list) {
    std::vector<bool> states;
    for (size_t row = 0; row < list.rows().size(); ++row) states.push_back(list.checked(row));
    return states;
}

// A source row changed: when its check was toggled (a click on its state
// image), " All Sources" checks or unchecks every row, and an unchecked
// source unchecks " All Sources".
void RowChanged(Dialog& page, intptr_t row, std::vector<bool>* seen) {
    ListView* list = page.listView(kEventSourceList);
    if (!list) return;
    // A snapshot with another number of rows cannot be compared row by row; the notice is then
    // taken as a toggle.
    const bool known = seen->size() == list->rows().size();
    // The row number is checked against both ends first, because it comes from the notice and is
    // used as an index into seen.
    const bool toggled = row >= 0 && static_cast<size_t>(row) < list->rows().size() &&
                         (!known || (*seen)[static_cast<size_t>(row)] != list->checked(static_cast<size_t>(row)));
    if (!toggled) {
        *seen = CheckStates(*list);
        return;
    }
    // Row 0 is " All Sources", which FillEventSourceList adds before the sorted sources.
    if (row == 0) {
        SetAll(*list, list->checked(0));
    } else if (!list->checked(static_cast<size_t>(row)) && list->checked(0)) {
        // Works one way only: unchecking a source clears " All Sources", but checking the last
        // source does not set it.
        list->SetChecked(0, false);
    }
    *seen = CheckStates(*list);
}

// Runs when the program initialises its globals, so the validator for kNtEvent is in place without
// the page having been opened.
const bool kRegistered = [] {
    SetTypeValidator(kNtEvent, [](Dialog& window, MonitorProfile& profile, int) { return ValidateEventLogPage(window, profile); });
    return true;
}();

}  // namespace

void FillEventTypeList(Dialog& page, int32_t mask) {
    ListView* list = page.listView(kEventTypeList);
    if (!list) return;
    list->Clear();
    for (const TypeRow& type : kTypeRows) {
        // The bit travels as the row's data, and GetCheckedEventTypes reads it from there, so the
        // order of the rows has no bearing on the mask.
        const size_t row = list->AddItem(type.text, type.bit);
        list->SetChecked(row, (mask & type.bit) != 0);
    }
}

int32_t GetCheckedEventTypes(const Dialog& page) {
    const qv::ui::Control* control = page.control(kEventTypeList);
    if (!control || !control->list) return 0;
    // Checked rows are joined by their bits: Error and Information give 1 | 4 = 5. With no row
    // checked, or no list, the result is 0, which ValidateEventLogPage refuses.
    int32_t mask = 0;
    for (const ListView::Row& row : control->list->rows())
        if (row.state == 2) mask |= static_cast<int32_t>(row.data);
    return mask;
}

void FillEventSourceList(Dialog& page, const std::string& system, bool allSources, const TextList& application,
                         const TextList& security, const TextList& systemLog) {
    ListView* list = page.listView(kEventSourceList);
    if (!list) return;
    list->Clear();
    // Added on its own ahead of the sort, so that it stays row 0 as RowChanged expects.
    list->SetChecked(list->AddItem(kAllSourcesRow, kAllSourcesData), allSources);

    // Stays empty for another system, and then the stored names are all listed as not found.
    std::set<std::string> found[3];
    ReadSources(system, found);
    struct Entry {
        std::string text;
        intptr_t data;
        bool checked;
    };
    std::vector<Entry> rows;
    for (const LogRow& log : kLogRows) {
        // Picks the stored list by the row data of the log; what is neither application nor system
        // is security.
        const TextList& stored =
            log.data == kApplicationRow ? application : log.data == kSystemRow ? systemLog : security;
        const std::set<std::string>& names = found[log.journalLog];
        for (const std::string& name : names) {
            const bool named = std::find(stored.begin(), stored.end(), name) != stored.end();
            rows.push_back({name, log.data, allSources || named});
        }
        // Stored sources missing from the journal are kept as marked, checked rows. Without them,
        // opening and saving the page would drop those names from the profile.
        for (const std::string& name : stored)
            if (!names.count(name)) rows.push_back({name + kNotFoundMark, log.data | kNotFoundFlag, true});
    }
    // Sorts by character code, so capitals come before small letters. Being stable, it leaves a
    // name found in several logs in the order application, system, security.
    std::stable_sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) { return a.text < b.text; });
    for (const Entry& entry : rows) list->SetChecked(list->AddItem(entry.text, entry.data), entry.checked);
}

void SaveEventSourceList(const Dialog& page, bool* allSources, TextList* application, TextList* security,
                         TextList* systemLog) {
    *allSources = false;
    // The outputs are emptied before the list is looked up, so a page without the list saves no
    // sources instead of leaving old ones in place.
    application->clear();
    security->clear();
    systemLog->clear();
    const qv::ui::Control* control = page.control(kEventSourceList);
    if (!control || !control->list) return;
    const std::string mark = kNotFoundMark;
    for (const ListView::Row& row : control->list->rows()) {
        // State 2 is the checked state image of a list view row. Rows without text have no name to
        // save.
        if (row.state != 2 || row.cells.empty()) continue;
        std::string name = row.cells[0];
        // The mark is cut only from rows flagged as not found, so a real source whose name ends in
        // the same text keeps it. Without the cut, the mark would become part of the stored name.
        if ((row.data & kNotFoundFlag) && name.size() >= mark.size() &&
            name.compare(name.size() - mark.size(), mark.size(), mark) == 0)
            name.resize(name.size() - mark.size());
        // The flag is masked out so that a source not found still goes back to its own log's list.
        switch (row.data & ~kNotFoundFlag) {
            case kApplicationRow: application->push_back(name); break;
            case kSystemRow: systemLog->push_back(name); break;
            case kSecurityRow: security->push_back(name); break;
            // The names of the checked rows are saved as well, beside this flag.
            case kAllSourcesData: *allSources = true; break;
            default: break;
        }
    }
}

void SaveEventLogPage(Dialog& page, MonitorProfile& profile) {
    {
        MonitorSettings& settings = *profile.GetSettings();
        bool all = false;
        TextList application, security, systemLog;
        // Collected into locals before the lock is taken, so walking the source list does not hold
        // up the live profile.
        SaveEventSourceList(page, &all, &application, &security, &systemLog);
        auto lock = LockLiveProfile();
        settings.EventAllSources = all;
        settings.EventAppList = std::move(application);
        settings.EventSecList = std::move(security);
        settings.EventSysList = std::move(systemLog);
        // The port field carries the mask of event types for this kind of monitor; Error and
        // Warning are stored as 3.
        settings.SetPort(GetCheckedEventTypes(page));
        // A fixed text for the host name field; the chosen system is kept apart in EventHostName.
        settings.SetHostName("NT EventLog");
    }
    // Called after the block has ended, and so with the lock released.
    SaveMonitorTiming(page, profile);
}

bool ValidateEventLogPage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    // " All Sources" is enough by itself; without it at least one of the three lists must hold a
    // name. Sources are checked before types, so with both empty the user hears about the sources
    // first.
    if (!settings.EventAllSources && settings.EventAppList.empty() && settings.EventSecList.empty() &&
        settings.EventSysList.empty())
        return RefuseServiceSelection(window, page, kEventTypeList, "Select at least one Event Source");
    if (settings.GetPort() == 0)
        return RefuseServiceSelection(window, page, kEventTypeList, "Select at least one Event Type");
    return ValidateMonitorTiming(window, profile);
}

// Works on either list by its id. Invert flips each row on its own, and an unknown command returns
// at the first row with nothing changed.
void ApplyListCommand(Dialog& page, int id, int command) {
    ListView* list = page.listView(id);
    if (!list) return;
    for (size_t row = 0; row < list->rows().size(); ++row) {
        switch (command) {
            case kSelectAllCommand: list->SetChecked(row, true); break;
            case kSelectNoneCommand: list->SetChecked(row, false); break;
            case kInvertAllCommand: list->SetChecked(row, !list->checked(row)); break;
            default: return;
        }
    }
}

void EventLogPageDlgProc(Dialog& page) {
    (void)kRegistered;
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "Event Log Settings");
    page.Add(kServiceSystemLabel, ControlKind::Static, "System:");
    page.Add(kSystemNameText, ControlKind::Static);
    page.Add(kSelectSystemButton, ControlKind::PushButton, "Se&lect System");
    ListView& sources = page.AddListView(kEventSourceList, {});
    sources.checkImages = true;
    sources.AddColumn("Event Sources", kSourceColumnWidth);
    ListView& types = page.AddListView(kEventTypeList, {});
    types.checkImages = true;
    types.AddColumn("Event Types", kTypeColumnWidth);
    page.Add(kAdvancedFiltersButton, ControlKind::PushButton, "Advanced &Filters");
    AddMonitorTimingControls(page, kTimingPoll);
    // Comes after the timing controls are added, because it replaces the text of a label that must
    // already exist.
    page.SetText(kPollLabel, "&Poll Event Log every");
    TypePageSteps steps;
    steps.save = SaveEventLogPage;
    steps.fill = FillEventLogPage;
    steps.activate = ActivateEventLogPage;
    steps.help = [](Dialog&) -> uint32_t { return kEventLogPageHelpContext; };
    SetTypePageSteps(page, std::move(steps));
    // Shared by the two handlers below, which keep the snapshot alive for as long as the page
    // holds them.
    auto seen = std::make_shared<std::vector<bool>>();
    // The handler already set on the page is kept and called first, since the snapshot must be
    // taken of the rows as filled. Taken earlier, its size would not match and the first mere
    // selection would pass for a toggle.
    auto init = page.onInit;
    page.onInit = [init, seen](Dialog& self) {
        init(self);
        if (const ListView* list = self.listView(kEventSourceList)) *seen = CheckStates(*list);
    };
    auto notify = page.onNotify;
    page.onNotify = [notify, seen](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        // Item changes of both lists end here and do not reach the earlier handler; only the
        // source list has rows that depend on each other.
        if ((id == kEventSourceList || id == kEventTypeList) && code == qv::ui::LVN_ITEMCHANGED) {
            if (id == kEventSourceList) RowChanged(self, data, seen.get());
            return 0;
        }
        return notify(self, id, code, data);
    };
    page.onCommand = [](Dialog& self, int id, int code) {
        // Other notices from the controls are ignored, so each button opens its dialog only on a
        // click.
        if (code != qv::ui::BN_CLICKED) return;
        if (id == kSelectSystemButton) SelectSystem(self);
        if (id == kAdvancedFiltersButton)
            if (MonitorProfile* profile = PageProfile(self)) RunAdvancedEventFiltersDialog(self, *profile);
    };
}

}  // namespace qvm
