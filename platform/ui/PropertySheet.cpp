/*
 * Runs a modal sheet or wizard whose pages are dialogs built on first activation. Run opens the
 * window, activates a start page and waits in the Ui's modal loop until ended_ is set. A press
 * goes through Press to Step, Finish, Apply or Cancel, which notify pages and move, stay or End by
 * their answers. current_ is the shown page, and selected_ is how SetCurSel tells a notification
 * in progress that a page was already chosen. A handler may pump the loop, so these methods can be
 * entered again before a notification returns.
 */
#include "platform/ui/PropertySheet.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Ui.h"

namespace qv::ui {

namespace {

constexpr uint32_t kPressButton = eventloop::kUser + 1;  // wParam: PSBTN_*

struct NamedButton {
    const char* name;
    int button;
};
constexpr NamedButton kNamed[] = {{"Back", PSBTN_BACK},     {"Next", PSBTN_NEXT},     {"Finish", PSBTN_FINISH},
                                  {"OK", PSBTN_OK},         {"Apply", PSBTN_APPLYNOW}, {"Cancel", PSBTN_CANCEL},
                                  {"Help", PSBTN_HELP}};

}  // namespace

// After a completed Run target_ and windowId_ are already cleared, so just the pages are closed
// again here.
PropertySheet::~PropertySheet() {
    for (Page& p : pages_)
        if (p.dialog) p.dialog->Close();
    if (ui_ && target_) ui_->loop().Destroy(target_);
    if (ui_ && windowId_) ui_->Close(windowId_);
}

int PropertySheet::AddPage(SheetPage page) {
    pages_.push_back(Page{std::move(page), nullptr});
    return static_cast<int>(pages_.size()) - 1;
}

Dialog* PropertySheet::page(int index) const {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<size_t>(index)].dialog.get();
}

// The dialog is stored and given its sheet before build runs, so build and the handlers can reach
// sheet() and page(index). Open comes last, when the controls and handlers are in place.
Dialog* PropertySheet::Make(int index) {
    Page& p = pages_[static_cast<size_t>(index)];
    if (!p.dialog) {
        p.dialog = std::make_unique<Dialog>(p.spec.resource, p.spec.title);
        p.dialog->sheet_ = this;
        if (p.spec.build) p.spec.build(*p.dialog);
        p.dialog->Open(this, p.spec.param, false);
    }
    return p.dialog.get();
}

// A page not made yet answers 0, which callers read as no objection.
intptr_t PropertySheet::NotifyPage(int index, int code) {
    Dialog* d = page(index);
    return d ? d->Notify(0, code, 0) : 0;
}

// current_ moves before PSN_SETACTIVE, so the handler already sees its page as current; a refusal
// puts it back. Going from page 0 to 1 with direction 1, a -1 from page 1 leads on to page 2. A
// skipped page stays made and still gets PSN_APPLY and PSN_RESET.
bool PropertySheet::Activate(int index, int direction) {
    for (int i = index; i >= 0 && i < static_cast<int>(pages_.size()); i += direction) {
        const int previous = current_;
        current_ = i;
        Make(i);
        if (NotifyPage(i, PSN_SETACTIVE) != -1) return true;
        current_ = previous;
        // With direction 0 the index would never change and the loop would not end.
        if (direction == 0) break;
    }
    return false;
}

// Asks for consent alone; current_ changes later, in Activate.
bool PropertySheet::Leave() {
    return current_ < 0 || NotifyPage(current_, PSN_KILLACTIVE) == 0;
}

bool PropertySheet::SetCurSel(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return false;
    // Set before the same-page return, so a page that selects itself also stops the step in
    // progress.
    selected_ = true;
    if (index == current_) return true;
    const int from = current_;
    if (!Leave()) return false;
    // If this fails, the page left has already agreed to PSN_KILLACTIVE, so it needs a new
    // PSN_SETACTIVE.
    if (Activate(index, 0)) return true;
    // The page refused to show: back to the page that was left.
    if (from >= 0) Activate(from, 0);
    return false;
}

// Sends the Back or Next notification, then moves unless the page refused or chose a page itself.
void PropertySheet::Step(int code, int direction) {
    const int from = current_;
    selected_ = false;
    const intptr_t answer = NotifyPage(from, code);
    if (selected_ || answer == -1) return;
    // An answer of 0 means the neighbour, so page 0 cannot be named as a jump target. From page 0,
    // Next answered with 2 gives to = 2.
    int to = answer == 0 ? from + direction : static_cast<int>(answer);
    // Checked before Leave, so Next on the last page does not send PSN_KILLACTIVE.
    if (to < 0 || to >= static_cast<int>(pages_.size())) return;
    if (!Leave()) return;
    if (!Activate(to, direction)) Activate(from, 0);
}

// Sends no PSN_KILLACTIVE; the current page can object through PSN_WIZFINISH alone.
void PropertySheet::Finish() {
    selected_ = false;
    const intptr_t answer = NotifyPage(current_, PSN_WIZFINISH);
    if (selected_ || answer != 0) return;
    End(1);
}

// The current page must first agree to be left, even when the sheet stays open. A refusal midway
// leaves changed_ as it was, while pages earlier in the order have already applied.
void PropertySheet::Apply(bool close) {
    if (!Leave()) return;
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        if (!page(i)) continue;
        selected_ = false;
        const intptr_t answer = NotifyPage(i, PSN_APPLY);
        if (answer == PSNRET_INVALID) {
            // A page that selected a page in its handler keeps that choice; otherwise the refusing
            // page is shown.
            if (!selected_) SetCurSel(i);
            return;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) return;
        // The handler may have ended the sheet; going on would overwrite its result with 1.
        if (ended_) return;
    }
    changed_ = false;
    if (close) End(1);
}

// The current page alone can veto; after that each made page is told to reset and has no say.
void PropertySheet::Cancel() {
    if (current_ >= 0 && NotifyPage(current_, PSN_QUERYCANCEL) != 0) return;
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
        if (page(i)) NotifyPage(i, PSN_RESET);
    End(0);
}

void PropertySheet::Press(int button) {
    // A posted press can arrive after the sheet has ended, and before the first activation there
    // is no page to ask.
    if (ended_ || current_ < 0) return;
    switch (button) {
    case PSBTN_BACK: Step(PSN_WIZBACK, -1); break;
    case PSBTN_NEXT: Step(PSN_WIZNEXT, 1); break;
    case PSBTN_FINISH: Finish(); break;
    case PSBTN_OK: Apply(true); break;
    case PSBTN_APPLYNOW: Apply(false); break;
    case PSBTN_CANCEL: Cancel(); break;
    case PSBTN_HELP: NotifyPage(current_, PSN_HELP); break;
    default: break;
    }
    Changed();
}

// target_ exists only while Run is active; outside it there is no loop target and the press is
// handled at once.
void PropertySheet::PressButton(int button) {
    if (target_)
        ui_->loop().Post(target_, kPressButton, static_cast<uintptr_t>(button));
    else
        Press(button);
}

void PropertySheet::SetWizardButtons(unsigned flags) {
    wizardButtons_ = flags;
}

void PropertySheet::CancelToClose() {
    cancelToClose_ = true;
}

// Closes nothing itself: Run's modal wait watches ended_, and Run does the closing. A later call
// replaces the result.
void PropertySheet::End(int result) {
    ended_ = true;
    result_ = result;
}

void PropertySheet::Changed() {
    if (ui_ && windowId_) ui_->Changed(windowId_);
}

int PropertySheet::Run(Window* owner) {
    if (!owner || !owner->ui() || running_ || pages_.empty()) return kDialogFailed;
    ui_ = owner->ui();
    running_ = true;
    ended_ = false;
    result_ = kDialogFailed;
    // Runs before the window opens, so a changed style is in effect from its first description.
    if (precreate) precreate(*this);
    target_ = ui_->loop().Create("sheet", [this](eventloop::Target&, uint32_t m, uintptr_t w, intptr_t) -> intptr_t {
        if (m == kPressButton) Press(static_cast<int>(w));
        return 0;
    });
    windowId_ = ui_->Open(this);
    int start = startPage >= 0 && startPage < static_cast<int>(pages_.size()) ? startPage : 0;
    // Refusing start pages are passed over towards the end; pages before the start are not tried.
    if (!Activate(start, 1)) End(kDialogFailed);
    // A page may End the sheet during its first activation; the wait is then skipped and its
    // result kept.
    if (!ended_ && !ui_->RunModal([this] { return ended_; })) End(kDialogFailed);
    for (Page& p : pages_)
        if (p.dialog) p.dialog->Close();
    ui_->Close(windowId_);
    windowId_ = 0;
    ui_->loop().Destroy(target_);
    target_ = nullptr;
    running_ = false;
    return result_;
}

// Built afresh from the current state on each call, so descriptions and PressNamed agree on what
// is enabled.
std::vector<PropertySheet::Button> PropertySheet::Buttons() const {
    std::vector<Button> buttons;
    const bool help = current_ >= 0 && pages_[static_cast<size_t>(current_)].spec.help;
    if (wizard_) {
        buttons.push_back({"Back", (wizardButtons_ & PSWIZB_BACK) != 0});
        buttons.push_back({"Next", (wizardButtons_ & PSWIZB_NEXT) != 0});
        // PSWIZB_DISABLEDFINISH alone shows Finish greyed; with neither bit it is left out.
        if (wizardButtons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH))
            buttons.push_back({"Finish", (wizardButtons_ & PSWIZB_FINISH) != 0});
        buttons.push_back({"Cancel", true});
    } else {
        buttons.push_back({cancelToClose_ ? "Close" : "OK", true});
        buttons.push_back({"Cancel", !cancelToClose_});
        if (applyButton) buttons.push_back({"Apply", changed_});
    }
    if (help) buttons.push_back({"Help", true});
    return buttons;
}

// An empty answer means the button was pressed, not that the pages agreed to it.
std::string PropertySheet::PressNamed(const std::string& name) {
    if (ended_ || current_ < 0) return "the window has ended";
    // After CancelToClose the list holds "Close", so "OK" is looked up under that label but still
    // pressed as PSBTN_OK.
    std::string wanted = name == "OK" && cancelToClose_ ? "Close" : name;
    for (const Button& b : Buttons()) {
        if (b.name != wanted) continue;
        if (!b.enabled) return "the " + name + " button is disabled";
        for (const NamedButton& n : kNamed)
            if (n.name == name) Press(n.button);
        return {};
    }
    return std::string("the ") + (wizard_ ? "wizard" : "sheet") + " has no " + name + " button";
}

std::string PropertySheet::ApplyInput(const Input& input) {
    if (input.action == "press") return PressNamed(input.value);
    if (input.action == "tab") {
        // A person picks a page of a sheet by its tab.
        if (wizard_) return "a wizard has no tabs";
        int index = -1;
        for (size_t i = 0; i < pages_.size(); ++i)
            if (input.value == std::to_string(i) || input.value == pages_[i].spec.title) index = static_cast<int>(i);
        if (index < 0) return "the sheet has no page " + QuoteText(input.value);
        // A refusal by either page is not reported as an input error; the description shows which
        // page is current.
        SetCurSel(index);
        Changed();
        return {};
    }
    Dialog* d = page(current_);
    if (!d || ended_) return "the window has ended";
    return d->ApplyInput(input);
}

std::string PropertySheet::DescribeText() const {
    std::string out = "window " + std::to_string(windowId_) + (wizard_ ? " wizard " : " sheet ") + QuoteText(caption_) + " page " +
                      std::to_string(current_) + " of " + std::to_string(pages_.size());
    if (style & DS_CONTEXTHELP) out += " context-help";
    out += "\n  buttons:";
    for (const Button& b : Buttons()) out += " " + b.name + (b.enabled ? "" : "(disabled)");
    out += "\n";
    if (const Dialog* d = page(current_)) {
        out += "  page " + std::to_string(current_) + " dialog " + std::to_string(d->resource()) + " " + QuoteText(d->caption()) + "\n";
        out += DialogBodyText(*d, "    ");
    }
    return out;
}

std::string PropertySheet::DescribeJson() const {
    std::string json = "{\"window\":" + std::to_string(windowId_) + ",\"type\":" + (wizard_ ? "\"wizard\"" : "\"sheet\"") +
                       ",\"caption\":" + JsonText(caption_) + ",\"page\":" + std::to_string(current_) +
                       ",\"pages\":" + std::to_string(pages_.size()) +
                       (ended_ ? ",\"ended\":true" : "") +
                       ",\"contextHelp\":" + ((style & DS_CONTEXTHELP) ? "true" : "false") + ",\"buttons\":[";
    bool first = true;
    for (const Button& b : Buttons()) {
        json += std::string(first ? "" : ",") + "{\"name\":" + JsonText(b.name) + ",\"enabled\":" + (b.enabled ? "true" : "false") + "}";
        first = false;
    }
    json += "],\"titles\":[";
    for (size_t i = 0; i < pages_.size(); ++i) {
        const Page& p = pages_[i];
        // A page with no title of its own can show its dialog's caption only once made; until then
        // its title is empty.
        json += (i ? "," : "") + JsonText(!p.spec.title.empty() ? p.spec.title : p.dialog ? p.dialog->caption() : std::string());
    }
    json += "],\"current\":";
    const Dialog* d = page(current_);
    json += d ? DialogBodyJson(*d) : "null";
    return json + "}";
}

}  // namespace qv::ui
