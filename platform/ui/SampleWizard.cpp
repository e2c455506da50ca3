/*
 * Runs a two-page modal wizard on a working copy of the caller's choice and copies it back when
 * the run answers 1. Each page builder adds controls and installs two callbacks: onInit fills the
 * controls from the copy, and onNotify sets the wizard buttons when the page becomes active, then
 * checks and stores the input on Next or Finish. The callbacks keep a pointer to the copy, so it
 * has to live until Run returns.
 */
#include "platform/ui/SampleWizard.h"

#include "platform/ui/PropertySheet.h"

namespace qv::ui {

namespace {

constexpr const char* kTitle = "Invalid Sample Data";

// Refuses a page's input the way the system's validators do.
intptr_t Refuse(Dialog& page, int control, const char* text) {
    page.sheet()->SetCurSel(page.sheet()->current());
    page.SetFocus(control);
    page.MessageBox(text, kTitle, MB_OK | MB_ICONWARNING);
    // The message result keeps the wizard on this page. The 1 returned below marks the
    // notification as handled, so that this result counts; the 0 on the accepting paths lets the
    // sheet go on.
    page.SetMsgResult(PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
}

void BuildNamePage(Dialog& d, SampleChoice* choice) {
    d.Add(1000, ControlKind::Static, "&Name");
    d.AddEdit(1001, 10);
    d.onInit = [choice](Dialog& self) { self.SetText(1001, choice->name); };
    d.onNotify = [choice](Dialog& self, int, int code, intptr_t) -> intptr_t {
        if (code == PSN_SETACTIVE) self.sheet()->SetWizardButtons(PSWIZB_NEXT);
        if (code != PSN_WIZNEXT) return 0;
        choice->name = self.Text(1001);
        if (choice->name.empty()) return Refuse(self, 1001, "You must enter a name.");
        return 0;
    };
}

void BuildDetailsPage(Dialog& d, SampleChoice* choice) {
    d.Add(1006, ControlKind::Static, "&Count");
    d.AddEdit(1002, 3, true);
    d.AddUpDown(1003, 1002, 1, 100);
    ListView& colours = d.AddListView(1004, Rect{});
    colours.AddColumn("Colour", 120);
    d.Add(1005, ControlKind::CheckBox, "&Remember");
    d.onInit = [choice](Dialog& self) {
        self.SetUnsigned(1002, choice->count);
        ListView* list = self.listView(1004);
        list->AddItem("Red", 1);
        list->AddItem("Green", 2);
        list->AddItem("Blue", 3);
        self.SetCheck(1005, choice->remember ? 1 : 0);
    };
    d.onNotify = [choice](Dialog& self, int, int code, intptr_t) -> intptr_t {
        if (code == PSN_SETACTIVE) self.sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        if (code != PSN_WIZFINISH) return 0;
        // A row index, negative when nothing is selected, so the test must come before the cast to
        // size_t below. What is stored is the row's item data and not the index: row 1, Green,
        // gives 2.
        const int row = self.listView(1004)->selected();
        if (row < 0) return Refuse(self, 1004, "Choose a colour.");
        // Stays 1 if GetUnsigned writes nothing.
        unsigned count = 1;
        self.GetUnsigned(1002, &count);
        choice->count = count;
        choice->colour = self.listView(1004)->rows()[static_cast<size_t>(row)].data;
        choice->remember = self.Check(1005) == 1;
        return 0;
    };
}

}  // namespace

int RunSampleWizard(Window* owner, SampleChoice* choice) {
    PropertySheet wizard("Sample Wizard", true);
    SampleChoice working = *choice;
    SheetPage name;
    name.resource = 901;
    name.title = "Name";
    name.build = [&working](Dialog& d) { BuildNamePage(d, &working); };
    SheetPage details;
    details.resource = 902;
    details.title = "Details";
    details.build = [&working](Dialog& d) { BuildDetailsPage(d, &working); };
    wizard.AddPage(name);
    wizard.AddPage(details);
    const int result = wizard.Run(owner);
    if (result == 1) *choice = working;
    return result;
}

}  // namespace qv::ui
