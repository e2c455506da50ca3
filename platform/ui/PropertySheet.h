// Property sheets and wizards: pages (each a Dialog) shown one at a time
// under the sheet's buttons. A page is made when it is first shown, with
// its own parameter; the sheet tells pages what happens through PSN_*
// notifications (onNotify) and acts on their answers:
//
//   PSN_SETACTIVE   the page is shown; -1: skip it (the next page in the
//                   direction of travel is tried instead)
//   PSN_KILLACTIVE  the page is left; non-zero: stay on it
//   PSN_WIZNEXT     Next; 0 goes on to the next page, -1 stays, another
//   PSN_WIZBACK     Back  answer is the index of the page to go to. A page
//                   that selected a page itself (SetCurSel) while handling
//                   it has taken the step: the sheet takes none of its own.
//   PSN_WIZFINISH   Finish; non-zero (or a page selected): stay
//   PSN_APPLY       OK or Apply: sent to every page made so far, first to
//                   last; PSNRET_INVALID shows that page and stays,
//                   PSNRET_INVALID_NOCHANGEPAGE stays where the sheet is
//   PSN_QUERYCANCEL Cancel; non-zero: stay
//   PSN_RESET       after Cancel, to every page made so far
//   PSN_HELP        Help
//
// A page's answer is what its onNotify returns, or what it set with
// SetMsgResult while handling the notification.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace qv::ui {

// The sheet's style bit that shows the "?" button of context help.
inline constexpr unsigned DS_CONTEXTHELP = 0x2000;

struct SheetPage {
    int resource = 0;     // the page's dialog
    std::string title;    // empty: the dialog's caption
    intptr_t param = 0;   // the page's parameter (its param() at init)
    bool help = false;    // the page offers the Help button
    // Adds the page's controls and handlers; runs when the page is made.
    std::function<void(Dialog&)> build;
};

class PropertySheet : public Window {
public:
    PropertySheet(std::string caption, bool wizard) : caption_(std::move(caption)), wizard_(wizard) {}
    ~PropertySheet() override;

    // Building, before Run. Answers the page's index.
    int AddPage(SheetPage page);
    unsigned style = DS_CONTEXTHELP;
    bool applyButton = true;  // a sheet's Apply button (wizards have none)
    int startPage = 0;
    // Runs before the sheet is made and may change its style (the context
    // help bit) and its buttons.
    std::function<void(PropertySheet&)> precreate;

    // Shows the sheet modally through the owner's Ui: 1 when it ended with
    // OK or Finish, 0 with Cancel, kDialogFailed when it could not be shown
    // or never ended.
    int Run(Window* owner);

    // What pages ask of their sheet.
    // Shows a page by index (PSM_SETCURSEL); false when it cannot be shown.
    bool SetCurSel(int index);
    // The wizard's buttons (PSWIZB_* bits).
    void SetWizardButtons(unsigned flags);
    // Presses a button (PSBTN_*) as the person would, once the current
    // delivery is over (the press is posted).
    void PressButton(int button);
    // Changes Cancel into Close: OK reads "Close" and Cancel is disabled.
    void CancelToClose();
    // A page changed something: Apply is enabled.
    void PageChanged() { changed_ = true; }
    // Ends the sheet with a result.
    void End(int result);

    int current() const { return current_; }
    size_t pageCount() const { return pages_.size(); }
    // The page at an index, or null while it has not been made.
    Dialog* page(int index) const;
    bool wizard() const { return wizard_; }
    const std::string& caption() const { return caption_; }
    bool ended() const { return ended_; }
    int result() const { return result_; }
    uint32_t id() const { return windowId_; }
    unsigned wizardButtons() const { return wizardButtons_; }

    // A person's press of a button by name (Next, Back, Finish, OK, Cancel,
    // Apply, Help): "" or why it was refused.
    std::string PressNamed(const std::string& name);

    std::string DescribeText() const override;
    std::string DescribeJson() const override;
    std::string ApplyInput(const Input& input) override;
    void Changed();

private:
    struct Page {
        SheetPage spec;
        std::unique_ptr<Dialog> dialog;
    };
    struct Button {
        std::string name;
        bool enabled;
    };
    std::vector<Button> Buttons() const;
    Dialog* Make(int index);
    intptr_t NotifyPage(int index, int code);
    // Shows the page at index, or the next one in the direction whose
    // set-active does not answer -1 (direction 0: that page only).
    bool Activate(int index, int direction);
    bool Leave();
    void Step(int code, int direction);
    void Finish();
    void Apply(bool close);
    void Cancel();
    void Press(int button);

    std::string caption_;
    bool wizard_;
    std::vector<Page> pages_;
    int current_ = -1;
    bool selected_ = false;  // a page selected a page during the notification
    unsigned wizardButtons_ = PSWIZB_BACK | PSWIZB_NEXT;
    bool changed_ = false;
    bool cancelToClose_ = false;
    bool running_ = false;
    bool ended_ = false;
    int result_ = kDialogFailed;
    uint32_t windowId_ = 0;
    eventloop::Target* target_ = nullptr;
};

}  // namespace qv::ui
