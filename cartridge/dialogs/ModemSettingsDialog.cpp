/*
 * Shows a pager's modem settings for editing and writes them back as a set. ModemSettingsDlgProc
 * builds the controls and installs handlers that find the PagerAlert through the dialog's
 * parameter. Fill loads the controls from it at the start. On OK, Collect reads and checks the
 * fields into a ModemValues, and only if it succeeds does Store copy that to the pager under the
 * profile lock. The tables of lists and delays drive the checks, and their order fixes which array
 * slot belongs to which setting.
 */
#include "cartridge/dialogs/ModemSettingsDialog.h"

#include <string>

#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PagerSettingsDialogs.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kInvalidConfiguration = "Invalid Configuration";

constexpr int kModemGroup = 9070;
constexpr int kDialingGroup = 9071;
constexpr int kAlphaGroup = 1063;
constexpr int kNumericGroup = 1064;

constexpr size_t kStringRoom = 80;
constexpr size_t kDelayRoom = 5;
// The spin buttons cover 1 to 120, a narrower range than OK accepts: 0 or 250 can still be typed.
constexpr int kSpinLow = 1;
constexpr int kSpinHigh = 120;
constexpr unsigned kLongestDelay = 300;  // seconds

// One list row: the text the user sees and the number the profile stores for it.
struct Row {
    const char* text;
    intptr_t data;
};
constexpr const char* kPorts[] = {"COM1", "COM2", "COM3", "COM4"};
constexpr Row kBaudRates[] = {{"300", 300}, {"1200", 1200}, {"2400", 2400}, {"9600", 9600}, {"19200", 19200}};
constexpr Row kDataBits[] = {{"7", 7}, {"8", 8}};
// The stored number is not the count shown: one stop bit is stored as 0, two as 2. A stored 1
// therefore matches no row.
constexpr Row kStopBits[] = {{"1", 0}, {"2", 2}};
constexpr Row kParities[] = {{"None", 0}, {"Odd", 1}, {"Even", 2}};

// A list of the dialog, what it holds and the word its refusal names.
struct ListField {
    int id;
    const char* what;
};
// Collect puts the choice of entry i into lists[i] and Store reads the slots by fixed number, so
// reordering these rows means changing Store too. The words complete the sentence "You must choose
// a ...".
constexpr ListField kLists[] = {
    {kModemPortList, "port"},
    {kModemBaudRateList, "baud rate"},
    {kModemDataBitsList, "number of data bits"},
    {kModemStopBitsList, "number of stop bits"},
    {kModemParityList, "parity"},
};

struct DelayField {
    int id;
    const char* what;
};
// Order matters here as well: slots 0, 1 and 2 of delays go to the dial, connect and PIN delays.
// Each text is placed between "The" and "must be from 0 to 300 seconds."
constexpr DelayField kDelays[] = {
    {kModemDialDelayEdit, "connection timeout"},
    {kModemConnectDelayEdit, "wait for the paging service to answer"},
    {kModemPinDelayEdit, "wait after the PIN"},
};

void Label(Dialog& dialog, int id, const char* text) { dialog.Add(id, ControlKind::Static, text); }

// The controls have to exist before onInit fills them, so this runs while the dialog is being set
// up.
void BuildTemplate(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Modem Settings");
    dialog.Add(kModemGroup, ControlKind::Group, "Modem Settings");
    Label(dialog, 9080, "&Port");
    dialog.Add(kModemPortList, ControlKind::DropDownList);
    Label(dialog, 9081, "&Baud Rate");
    dialog.Add(kModemBaudRateList, ControlKind::DropDownList);
    Label(dialog, 9082, "&Data Bits");
    dialog.Add(kModemDataBitsList, ControlKind::DropDownList);
    Label(dialog, 9083, "&Stop Bits");
    dialog.Add(kModemStopBitsList, ControlKind::DropDownList);
    Label(dialog, 9084, "P&arity");
    dialog.Add(kModemParityList, ControlKind::DropDownList);
    Label(dialog, 9085, "&Init String");
    dialog.AddEdit(kModemInitStringEdit, kStringRoom);
    Label(dialog, 9086, "Dia&l String");
    dialog.AddEdit(kModemDialStringEdit, kStringRoom);
    dialog.Add(kDialingGroup, ControlKind::Group, "Dialing Property");
    Label(dialog, 9087, "Dial P&refix");
    dialog.AddEdit(kModemDialPrefixEdit, kStringRoom);
    Label(dialog, 9088, "Dial S&uffix");
    dialog.AddEdit(kModemDialSuffixEdit, kStringRoom);
    dialog.Add(kAlphaGroup, ControlKind::Group, "Alphanumeric Settings");
    Label(dialog, 9089, "&Timeout connection after");
    dialog.AddEdit(kModemDialDelayEdit, kDelayRoom);
    // Links the spin button to its edit and gives it its range; the edit itself is not limited to
    // that range.
    dialog.AddUpDown(kModemDialDelaySpin, kModemDialDelayEdit, kSpinLow, kSpinHigh);
    Label(dialog, 9090, "seconds.");
    dialog.Add(kNumericGroup, ControlKind::Group, "Numeric Settings");
    Label(dialog, 9091, "&Wait");
    dialog.AddEdit(kModemConnectDelayEdit, kDelayRoom);
    dialog.AddUpDown(kModemConnectDelaySpin, kModemConnectDelayEdit, kSpinLow, kSpinHigh);
    Label(dialog, 9092, "seconds for the paging service to ");
    Label(dialog, 9093, "answer the phone and be ready for input.");
    Label(dialog, 9094, "&Wait");
    dialog.AddEdit(kModemPinDelayEdit, kDelayRoom);
    dialog.AddUpDown(kModemPinDelaySpin, kModemPinDelayEdit, kSpinLow, kSpinHigh);
    Label(dialog, 9095, "seconds after entering your pin ");
    Label(dialog, 9096, "number for the service to be ready for further input.");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
    dialog.Add(kPagerTimeRangeButton, ControlKind::PushButton, "Ti&me Range");
}

template <size_t N>
void FillRows(Dialog& dialog, int id, const Row (&rows)[N], int32_t stored) {
    qv::ui::ItemList* list = dialog.itemList(id);
    if (!list) return;
    // Cleared first, so filling again does not double the rows.
    list->Clear();
    for (const Row& row : rows) {
        const int index = list->Add(row.text, row.data);
        // A stored number that no row has leaves the list without a choice.
        if (row.data == stored) list->Select(index);
    }
}

// Selects the first listed port that begins with the stored name, ignoring case. "com3" finds
// COM3, while "COM" and an empty name both find COM1, the first row. "COM10" is no beginning of
// "COM1", so it gets a row of its own.
void FillPorts(Dialog& dialog, const std::string& stored) {
    qv::ui::ItemList* list = dialog.itemList(kModemPortList);
    if (!list) return;
    list->Clear();
    for (const char* port : kPorts) list->Add(port);
    for (size_t row = 0; row < list->size(); ++row)
        if (qv::text::StartsWithNoCase(list->items()[row].text, stored)) {
            list->Select(static_cast<int>(row));
            return;
        }
    // Another port the cartridge can open ("COM5" to "COM9", a device
    // path) is offered as it is stored, so that OK keeps it.
    list->Select(list->Add(stored));
}

void Fill(Dialog& dialog, const PagerAlert& pager) {
    FillPorts(dialog, pager.GetPortName());
    FillRows(dialog, kModemBaudRateList, kBaudRates, pager.GetBaudRate());
    FillRows(dialog, kModemDataBitsList, kDataBits, pager.GetDataBits());
    FillRows(dialog, kModemStopBitsList, kStopBits, pager.GetStopBits());
    FillRows(dialog, kModemParityList, kParities, pager.GetParity());
    dialog.SetText(kModemInitStringEdit, pager.GetInitString());
    dialog.SetText(kModemDialStringEdit, pager.GetDialString());
    dialog.SetText(kModemDialPrefixEdit, pager.GetPreDial());
    dialog.SetText(kModemDialSuffixEdit, pager.GetPostDial());
    dialog.SetText(kModemDialDelayEdit, std::to_string(pager.GetDialDelay()));
    dialog.SetText(kModemConnectDelayEdit, std::to_string(pager.GetConnectDelay()));
    dialog.SetText(kModemPinDelayEdit, std::to_string(pager.GetPINDelay()));
}

// Returns false so that Collect can report a problem and fail in one statement. The focus is set
// before the message box, which leaves the user on the offending field once it closes.
bool Refuse(Dialog& dialog, int control, const std::string& text) {
    dialog.SetFocus(control);
    dialog.MessageBox(text, kInvalidConfiguration, qv::ui::MB_OK);
    return false;
}

// What OK stores, read and checked whole before any of it is.
struct ModemValues {
    std::string port, init, dial, prefix, suffix;
    // Slot 0 is filled with the port row's item data but is not stored; the port is saved by its
    // name.
    int32_t lists[5] = {};  // port row, baud rate, data bits, stop bits, parity
    int32_t delays[3] = {};
};

// Stops at the first field that fails, so the user sees one message per OK. Lists are checked
// before delays, in table order. On failure values may be partly filled and must not be stored.
bool Collect(Dialog& dialog, ModemValues* values) {
    for (size_t i = 0; i < std::size(kLists); ++i) {
        const qv::ui::ItemList* list = dialog.itemList(kLists[i].id);
        // A missing list counts as having no choice and is refused in the same way.
        const int row = list ? list->selected() : -1;
        if (row < 0) return Refuse(dialog, kLists[i].id, std::string("You must choose a ") + kLists[i].what + ".");
        values->lists[i] = static_cast<int32_t>(list->Data(row));
        // The port is taken as the row's text, because the name is what the pager stores; this
        // also carries an added row such as "/dev/ttyUSB0" through unchanged.
        if (kLists[i].id == kModemPortList) values->port = list->items()[static_cast<size_t>(row)].text;
    }
    for (size_t i = 0; i < std::size(kDelays); ++i) {
        unsigned seconds = 0;
        // Text that does not read as an unsigned number, such as an empty edit or "x", is refused
        // like one that is too large. The value is unsigned, so only the upper limit needs a test:
        // 300 passes, 301 does not.
        if (!dialog.GetUnsigned(kDelays[i].id, &seconds) || seconds > kLongestDelay)
            return Refuse(dialog, kDelays[i].id,
                          std::string("The ") + kDelays[i].what + " must be from 0 to " + std::to_string(kLongestDelay) +
                              " seconds.");
        values->delays[i] = static_cast<int32_t>(seconds);
    }
    values->init = dialog.Text(kModemInitStringEdit);
    values->dial = dialog.Text(kModemDialStringEdit);
    values->prefix = dialog.Text(kModemDialPrefixEdit);
    values->suffix = dialog.Text(kModemDialSuffixEdit);
    return true;
}

void Store(const ModemValues& values, PagerAlert& pager) {
    // Held until the function returns, so code that takes the same lock sees either the old
    // settings or the complete new set, not a mixture.
    auto lock = LockLiveProfile();
    pager.SetInitString(values.init.c_str());
    pager.SetDialString(values.dial.c_str());
    pager.SetDialDelay(values.delays[0]);
    pager.SetConnectDelay(values.delays[1]);
    pager.SetPINDelay(values.delays[2]);
    pager.SetBaudRate(values.lists[1]);
    pager.SetDataBits(values.lists[2]);
    pager.SetStopBits(values.lists[3]);
    pager.SetParity(values.lists[4]);
    pager.SetPreDial(values.prefix.c_str());
    pager.SetPostDial(values.suffix.c_str());
    pager.SetPortName(values.port.c_str());
}

}  // namespace

void ModemSettingsDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        // Without a pager there is nothing to edit, so the dialog ends at once with the same
        // answer as Cancel.
        auto* pager = reinterpret_cast<PagerAlert*>(self.param());
        if (!pager) {
            self.End(0);
            return;
        }
        for (int group : {kModemGroup, kDialingGroup, kAlphaGroup, kNumericGroup}) self.SetBold(group);
        Fill(self, *pager);
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        // Spin steps go to SpinStep, whose result is the handler's answer; other notifications get
        // 0.
        return code == qv::ui::UDN_DELTAPOS ? SpinStep(self, id, data) : 0;
    };
    dialog.onCommand = [](Dialog& self, int id, int code) {
        auto* pager = reinterpret_cast<PagerAlert*>(self.param());
        switch (id) {
            case kPagerTimeRangeButton:
                // Edits the pager itself and not a ModemValues, so this change does not wait for
                // OK. Notifications other than a click are ignored.
                if (code == qv::ui::BN_CLICKED && pager) EditPagerTimeRange(self, *pager);
                break;
            case qv::ui::IDOK: {
                ModemValues values;
                // Collect has already shown its message; leaving without End keeps the dialog open
                // for a correction.
                if (!Collect(self, &values)) return;
                if (pager) Store(values, *pager);
                self.End(qv::ui::IDOK);
                break;
            }
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kModemSettingsHelpContext); break;
            default: break;
        }
    };
}

int RunModemSettingsDialog(Dialog& owner, PagerAlert& pager) {
    Dialog dialog(kModemSettingsDialog, "Modem Settings");
    ModemSettingsDlgProc(dialog);
    // Folds every answer but IDOK into 0, so a dialog that could not be shown looks to the caller
    // like a cancelled one.
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&pager)) == qv::ui::IDOK ? qv::ui::IDOK : 0;
}

}  // namespace qvm
