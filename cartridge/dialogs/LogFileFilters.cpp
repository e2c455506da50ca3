/*
 * Lets the user edit the line filter of a log file monitor in a modal dialog. The profile's
 * address travels as the dialog's parameter, which is how the callbacks reach it, as nothing is
 * kept in this code itself. Opening copies the settings into the controls, the check box and radio
 * buttons decide which of them are enabled, and OK checks the input and copies it back under the
 * live profile's lock. Whole-line and field filters share one stored operator and one stored text;
 * a delimiter other than 0 marks a field filter.
 */
#include "cartridge/dialogs/LogFileFilters.h"

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

// The code is what the settings store; it is attached to the list row as its data, so the stored
// value does not depend on the row's position.
struct Row {
    const char* text;
    int32_t code;
};

// The codes are single bits but are compared as whole values, so a stored 3 matches no row instead
// of the first two.
constexpr Row kOperators[] = {
    {"contains", 1}, {"does not contain", 2}, {"equals", 4}, {"does not equal", 8}, {"starts with", 16}, {"ends with", 32},
};

// Each code is the character itself, such as 59 for ';' and 9 for the tab. None is 0, which leaves
// 0 free to mean the whole line.
constexpr Row kDelimiters[] = {
    {"Semicolon (;)", 59},     {"Comma (,)", 44},     {"Period (.)", 46}, {"Colon (:)", 58},
    {"Pipe Symbol (|)", 124}, {"White Space", 32}, {"Tab", 9},
};

constexpr size_t kComparatorRoom = 255;

// Null when the dialog was set up without a profile; both callers check for that.
MonitorProfile* ProfileOf(const Dialog& dialog) { return reinterpret_cast<MonitorProfile*>(dialog.param()); }

template <size_t N>
void FillRows(Dialog& dialog, int list, const Row (&rows)[N], int32_t code, bool firstForCode) {
    qv::ui::ItemList* items = dialog.itemList(list);
    if (!items) return;
    items->Clear();
    for (size_t i = 0; i < N; ++i) items->Insert(static_cast<int>(i), rows[i].text, rows[i].code);
    // -1 leaves the list without a selection. Among the operators, code 16 selects row 4, while an
    // unknown code such as 3 stays at -1.
    int selected = -1;
    if (firstForCode) {
        selected = 0;
    } else {
        for (size_t i = 0; i < N; ++i)
            if (rows[i].code == code) selected = static_cast<int>(i);
    }
    items->Select(selected);
}

// Gives back none when there is no list or no selected row. TakeFilters passes the stored value
// there, so a code the list does not know survives an OK.
intptr_t SelectedCode(Dialog& dialog, int list, intptr_t none) {
    const qv::ui::ItemList* items = dialog.itemList(list);
    if (!items || items->selected() < 0) return none;
    return items->Data(items->selected());
}

void BuildTemplate(Dialog& dialog) {
    dialog.Add(kSubjectGroup, ControlKind::Group, "Advanced Filter Settings");
    dialog.Add(kFilterEnableCheck, ControlKind::CheckBox, "&Enable Advanced Filtering");
    dialog.AddRadio(kRecordRadio, "Search Entire &Record", true);
    dialog.Add(kRecordOperatorList, ControlKind::DropDownList);
    dialog.AddEdit(kRecordTextEdit, kComparatorRoom);
    // One group with the button above, though the record's controls stand
    // between them.
    dialog.AddRadio(kFieldRadio, "Search a &Specific Field").radioGroup = kRecordRadio;
    dialog.Add(kDelimiterLabel, ControlKind::Static, "Field &Delimiter:");
    dialog.Add(kDelimiterList, ControlKind::DropDownList);
    dialog.Add(kFieldNumberLabel, ControlKind::Static, "Field &Number:");
    // Five characters leave room for numbers above 999, and the spin's limits do not hold for
    // typed text, so OK checks the range again.
    dialog.AddEdit(kFieldNumberEdit, 5, true);
    dialog.AddUpDown(kFieldNumberSpin, kFieldNumberEdit, 1, static_cast<int>(kMaxFieldNumber));
    dialog.Add(kFieldOperatorList, ControlKind::DropDownList);
    dialog.AddEdit(kFieldTextEdit, 79);
    dialog.Add(9080, ControlKind::Static,
               "Use this dialog to configure a filter to restrict what log file records get forwarded. A logfile "
               "record is considered to be one line in the text file. You may apply the filter to either an entire "
               "record or a specific field within each record.");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

void InitFilters(Dialog& dialog) {
    dialog.SetBold(kSubjectGroup);
    dialog.SetBold(kRecordRadio);
    dialog.SetBold(kFieldRadio);
    const MonitorProfile* profile = ProfileOf(dialog);
    if (!profile) return;
    const MonitorSettings& settings = *profile->GetSettings();
    dialog.SetCheck(kFilterEnableCheck, settings.LogFileFilter != 0 ? 1 : 0);
    // With delimiter 44, field 3 and operator 4, the field controls show "Comma (,)", 3 and
    // "equals". The set not in use gets its first rows, so that switching over starts from a
    // usable choice.
    if (settings.LogFileFieldDelim != 0) {
        dialog.SetCheck(kFieldRadio, 1);
        FillDelimiterList(dialog, settings.LogFileFieldDelim);
        dialog.SetUnsigned(kFieldNumberEdit, static_cast<unsigned>(settings.LogFileField));
        FillMatchOperatorList(dialog, kFieldOperatorList, settings.LogFileComparison);
        FillMatchOperatorList(dialog, kRecordOperatorList, 0);
        dialog.SetText(kFieldTextEdit, settings.FileComparator);
    } else {
        dialog.SetCheck(kRecordRadio, 1);
        FillDelimiterList(dialog, 0);
        dialog.SetUnsigned(kFieldNumberEdit, 1);
        FillMatchOperatorList(dialog, kFieldOperatorList, 0);
        FillMatchOperatorList(dialog, kRecordOperatorList, settings.LogFileComparison);
        dialog.SetText(kRecordTextEdit, settings.FileComparator);
    }
    // Has to come last, because it reads the check box and the radio buttons set above.
    UpdateLogFilterControls(dialog);
}

// OK: the field number is checked before anything is written, and the
// filter's fields are then written together.
void TakeFilters(Dialog& dialog) {
    MonitorProfile* profile = ProfileOf(dialog);
    if (!profile) {
        dialog.End(qv::ui::IDOK);
        return;
    }
    MonitorSettings& settings = *profile->GetSettings();
    const bool field = dialog.Check(kFieldRadio) == 1;
    unsigned number = 0;
    // The number counts only for a field filter; for the whole line a bad entry in the disabled
    // edit does not block OK.
    if (field && (!dialog.GetUnsigned(kFieldNumberEdit, &number) || number < 1 || number > kMaxFieldNumber)) {
        dialog.SetFocus(kFieldNumberEdit);
        dialog.MessageBox(kBadFieldNumber, kInvalidProfileData, qv::ui::MB_OK);
        // Returns without End, so the dialog stays open with the focus on the number.
        return;
    }
    const int operators = field ? kFieldOperatorList : kRecordOperatorList;
    const std::string text = dialog.Text(field ? kFieldTextEdit : kRecordTextEdit).substr(0, kComparatorRoom);
    {
        // The lock covers just the writes, so another holder of it does not see a half-changed
        // filter, and it is released before the dialog ends.
        auto lock = LockLiveProfile();
        // The other fields are stored even when filtering is off, so the filter is still there
        // when it is enabled again.
        settings.LogFileFilter = dialog.Check(kFilterEnableCheck) == 1 ? 1 : 0;
        settings.LogFileFieldDelim =
            field ? static_cast<int32_t>(SelectedCode(dialog, kDelimiterList, settings.LogFileFieldDelim)) : 0;
        settings.LogFileField = field ? static_cast<int32_t>(number) : 0;
        settings.LogFileComparison =
            static_cast<int32_t>(SelectedCode(dialog, operators, settings.LogFileComparison));
        settings.FileComparator = text;
    }
    dialog.End(qv::ui::IDOK);
}

}  // namespace

void FillMatchOperatorList(Dialog& dialog, int list, int32_t code) { FillRows(dialog, list, kOperators, code, code <= 0); }

// Unlike the operators, where a negative code also picks the first row, only 0 does so here.
void FillDelimiterList(Dialog& dialog, int32_t code) { FillRows(dialog, kDelimiterList, kDelimiters, code, code == 0); }

// Run at opening and after each command from the check box or the two radio buttons. Disabling a
// control leaves its contents alone, so switching back and forth loses no input.
void UpdateLogFilterControls(Dialog& dialog) {
    const bool on = dialog.Check(kFilterEnableCheck) == 1;
    const bool field = dialog.Check(kFieldRadio) == 1;
    dialog.Enable(kFieldRadio, on);
    dialog.Enable(kRecordRadio, on);
    for (int id : {kDelimiterLabel, kDelimiterList, kFieldNumberLabel, kFieldNumberEdit, kFieldNumberSpin,
                   kFieldOperatorList, kFieldTextEdit})
        dialog.Enable(id, on && field);
    for (int id : {kRecordOperatorList, kRecordTextEdit}) dialog.Enable(id, on && !field);
}

void LogFileFiltersDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = InitFilters;
    dialog.onCommand = [](Dialog& self, int id, int code) {
        switch (id) {
            case kFilterEnableCheck:
            case kFieldRadio:
            case kRecordRadio: UpdateLogFilterControls(self); break;
            case qv::ui::IDOK:
                if (code == qv::ui::BN_CLICKED) TakeFilters(self);
                break;
            // Ends with 0 and not with IDCANCEL, so callers should compare the result with IDOK.
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kLogFiltersHelpContext); break;
            default: break;
        }
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        if (code == qv::ui::UDN_DELTAPOS) return SpinStep(self, id, data);
        return 0;
    };
}

int RunLogFileFilters(qv::ui::Window* owner, MonitorProfile& profile) {
    Dialog dialog(kLogFiltersDialog, "Advance Log File Filters");
    LogFileFiltersDlgProc(dialog);
    // The profile is passed by address and OK writes straight into it, so it has to outlive this
    // call.
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(&profile));
}

}  // namespace qvm
