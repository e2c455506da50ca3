/*
 * Drives real sheets and wizards through a scripted presenter and checks which page is current,
 * what Run answers and the exact order of notifications. Steps are queued before Run, which plays
 * them while it blocks; AddCall steps look at the sheet between presses. LoggingPage supplies
 * pages that write to a shared log, and the answers map given to it makes a page refuse or skip.
 */
#include "platform/ui/PropertySheet.h"

#include <gtest/gtest.h>

#include "platform/eventloop/EventLoop.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;

// Holds one loop, Ui and host window per test, together with the records the logging pages fill
// in.
class SheetTest : public ::testing::Test {
protected:
    SheetTest() { ui.SetPresenter(&script); }

    // A page that logs its notifications as "index:code" and answers what
    // answers[code] says (0 when nothing is set).
    SheetPage LoggingPage(int index, std::map<int, intptr_t>* answers = nullptr) {
        SheetPage page;
        page.resource = 100 + index;
        page.title = "Page " + std::to_string(index);
        page.param = index * 10;
        // answers is kept as a pointer and searched at each notification, so the map must outlive
        // the run, and a test can change a page's answers midway.
        page.build = [this, index, answers](Dialog& d) {
            // build runs when a page is made, so this counts creations, not showings.
            ++made[index];
            d.AddEdit(1001, 10);
            d.onInit = [this, index](Dialog& self) { params[index] = self.param(); };
            d.onNotify = [this, index, answers](Dialog&, int, int code, intptr_t) -> intptr_t {
                log.push_back(std::to_string(index) + ":" + Name(code));
                if (answers) {
                    auto it = answers->find(code);
                    if (it != answers->end()) return it->second;
                }
                return 0;
            };
        };
        return page;
    }
    static std::string Name(int code) {
        switch (code) {
        case PSN_SETACTIVE: return "set";
        case PSN_KILLACTIVE: return "kill";
        case PSN_APPLY: return "apply";
        case PSN_RESET: return "reset";
        case PSN_HELP: return "help";
        case PSN_WIZBACK: return "back";
        case PSN_WIZNEXT: return "next";
        case PSN_WIZFINISH: return "finish";
        case PSN_QUERYCANCEL: return "querycancel";
        }
        // An unlisted code is logged as its number, so an unexpected notification still breaks the
        // log comparison.
        return std::to_string(code);
    }

    // The declaration order matters: ui takes the loop and host takes ui, so each must be
    // constructed after what it refers to.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    Window host{ui};
    std::vector<std::string> log;
    std::map<int, int> made;
    std::map<int, intptr_t> params;
};

// The validator of a wizard page refuses an empty name the way the pages
// do: it selects the page that holds the field, sets the focus on it, shows
// the message and answers PSNRET_INVALID_NOCHANGEPAGE.
TEST_F(SheetTest, WizardNextWithAFailingValidatorStaysShowsTheMessageAndSetsTheFocus) {
    // Two runs share the page spec: the first shows that pressing a disabled button stops the
    // script, the second goes through the refusal, the correction and the jump.
    PropertySheet wizard("Create Profile", true);
    std::string saved;
    SheetPage first;
    first.resource = 112;
    first.title = "General";
    first.build = [&](Dialog& d) {
        d.AddEdit(1055, 80);
        d.Add(1017, ControlKind::CheckBox, "Skip ahead");
        d.onNotify = [&](Dialog& self, int, int code, intptr_t) -> intptr_t {
            // Back is left out of the flags, which is what disables it on this page.
            if (code == PSN_SETACTIVE) self.sheet()->SetWizardButtons(PSWIZB_NEXT);
            if (code != PSN_WIZNEXT) return 0;
            saved = self.Text(1055);
            if (saved.empty()) {
                // Page 0 is already current, so nothing moves, but the call marks the step as
                // taken; Step then returns before it could read the answer as a page index.
                self.sheet()->SetCurSel(0);
                self.SetFocus(1055);
                self.MessageBox("You must enter a profile description.", "Invalid Profile Data", MB_OK | MB_ICONWARNING);
                self.SetMsgResult(PSNRET_INVALID_NOCHANGEPAGE);
                return 1;
            }
            // A page that answers an index jumps there.
            return self.Check(1017) ? 2 : 0;
        };
    };
    wizard.AddPage(first);
    wizard.AddPage(LoggingPage(1));
    wizard.AddPage(LoggingPage(2));
    int pageAfterRefusal = -1, focus = 0;
    script.ExpectMessageBox("Invalid Profile Data", "You must enter a profile description.", IDOK);
    // The script stops here in the first run, so the steps queued below it are not played and page
    // 2 is not made.
    script.Press("Back");  // refused: the first page offers Next alone
    script.Press("Next");
    script.AddCall([&](Ui&) {
        pageAfterRefusal = wizard.current();
        focus = wizard.page(0)->focus();
    });
    script.AddInput(1055, "type", "Web");
    script.AddInput(1017, "check", "1");
    script.Press("Next");
    script.AddCall([&](Ui&) { EXPECT_EQ(2, wizard.current()) << "the answer 2 jumps over page 1"; });
    script.Press("Cancel");
    EXPECT_EQ(kDialogFailed, wizard.Run(&host)) << "the refused Back stopped the script";
    EXPECT_NE(std::string::npos, script.error().find("Back button is disabled")) << script.error();

    // Again without the refused press.
    PropertySheet again("Create Profile", true);
    again.AddPage(first);
    again.AddPage(LoggingPage(1));
    again.AddPage(LoggingPage(2));
    // A new presenter is needed because the first one has stopped with an error and still holds
    // unplayed steps.
    ScriptPresenter s2;
    ui.SetPresenter(&s2);
    s2.ExpectMessageBox("Invalid Profile Data", "You must enter a profile description.", IDOK);
    s2.Press("Next");
    s2.AddCall([&](Ui&) {
        pageAfterRefusal = again.current();
        focus = again.page(0)->focus();
    });
    s2.AddInput(1055, "type", "Web");
    // The ticked box makes the handler answer 2, so Step goes from page 0 straight to page 2.
    s2.AddInput(1017, "check", "1");
    s2.Press("Next");
    s2.AddCall([&](Ui&) { EXPECT_EQ(2, again.current()) << "the answer 2 jumps over page 1"; });
    s2.Press("Cancel");
    EXPECT_EQ(0, again.Run(&host));
    EXPECT_TRUE(s2.Finished()) << s2.error();
    // Selecting page 0 again left the wizard where it was, with the focus on the field to fill in.
    EXPECT_EQ(0, pageAfterRefusal);
    EXPECT_EQ(1055, focus);
    ASSERT_EQ(1u, s2.messageBoxes().size());
    EXPECT_EQ("Invalid Profile Data", s2.messageBoxes()[0].title);
    EXPECT_EQ("warning", s2.messageBoxes()[0].Icon());
    EXPECT_EQ("Web", saved);
    EXPECT_EQ(0, made.count(1)) << "the skipped page was never made";
    // The count covers both wizards, since their logging pages write to the same map; the first
    // run added nothing.
    EXPECT_EQ(1, made[2]);
}

TEST_F(SheetTest, BackAndNextSkipAPageThatAnswersMinusOneOnSetActive) {
    // Page 1 refuses in both directions, so Next must go from 0 to 2 and Back from 2 to 0.
    std::map<int, intptr_t> skip{{PSN_SETACTIVE, -1}};
    PropertySheet wizard("Steps", true);
    wizard.AddPage(LoggingPage(0));
    wizard.AddPage(LoggingPage(1, &skip));
    wizard.AddPage(LoggingPage(2));
    std::vector<int> pages;
    auto note = [&](Ui&) { pages.push_back(wizard.current()); };
    script.Press("Next");
    script.AddCall(note);
    script.Press("Back");
    script.AddCall(note);
    script.Press("Cancel");
    EXPECT_EQ(0, wizard.Run(&host));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ((std::vector<int>{2, 0}), pages);
    // Page 1 logs "set" twice but never "kill", because it refused to be shown and so was never
    // left. It still gets "reset", having been made, while "querycancel" goes to page 0 alone as
    // the current page.
    EXPECT_EQ((std::vector<std::string>{"0:set", "0:next", "0:kill", "1:set", "2:set", "2:back", "2:kill", "1:set", "0:set",
                                        "0:querycancel", "0:reset", "1:reset", "2:reset"}),
              log);
    // The parameters are recorded in onInit, so page 1 was initialised although it was never
    // shown.
    EXPECT_EQ((std::map<int, intptr_t>{{0, 0}, {1, 10}, {2, 20}}), params) << "each page has its own parameter";
}

// OK applies every page made so far, first to last, and no other; a page
// whose apply waits (and so pumps) meets a second apply, which its guard
// stops.
TEST_F(SheetTest, ApplyReachesEveryCreatedPageFirstToLastAndAGuardStopsASecondApply) {
    PropertySheet sheet("Edit Profile", false);
    int saves = 0;
    SheetPage guarded;
    guarded.resource = 31004;
    guarded.title = "General";
    guarded.build = [&](Dialog& d) {
        // guard lives inside the handler, hence mutable: it must keep its value between
        // notifications for the nested one to see it.
        d.onNotify = [&, guard = false](Dialog& self, int, int code, intptr_t) mutable -> intptr_t {
            if (code != PSN_APPLY) return 0;
            log.push_back(guard ? "0:apply-guarded" : "0:apply");
            if (guard) return PSNRET_NOERROR;
            guard = true;
            ++saves;
            // The press is posted, so it would normally wait until this handler returns; the Pump
            // below delivers it now, inside the first apply.
            self.sheet()->PressButton(PSBTN_APPLYNOW);
            self.sheet()->ui()->loop().Pump(0);
            guard = false;
            return PSNRET_NOERROR;
        };
    };
    sheet.AddPage(guarded);
    sheet.AddPage(LoggingPage(1));
    sheet.AddPage(LoggingPage(2));
    // "2" picks the page by index. Jumping there directly leaves page 1 unmade.
    script.AddInput(0, "tab", "2");
    script.AddInput(1001, "type", "x");
    // Drops the notifications of the opening and the tab change, so the log starts at OK.
    script.AddCall([&](Ui&) { log.clear(); });
    script.Press("OK");
    EXPECT_EQ(1, sheet.Run(&host));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(1, saves);
    // OK asks page 2 to be left and applies page 0, whose pump runs the whole second apply:
    // "2:kill", "0:apply-guarded", "2:apply". The outer apply then goes on to page 2, giving the
    // last "2:apply". Page 2 has no guard and is applied twice, while saves stays at 1.
    EXPECT_EQ((std::vector<std::string>{"2:kill", "0:apply", "2:kill", "0:apply-guarded", "2:apply", "2:apply"}), log);
    EXPECT_EQ(0, made.count(1)) << "page 1 was never shown, never made, never applied";
}

// With both pages made and page 1 current, OK reaches page 0 first; its PSNRET_INVALID brings page
// 0 to the front and keeps the sheet open.
TEST_F(SheetTest, AnInvalidApplyKeepsTheSheetOpenOnThatPage) {
    std::map<int, intptr_t> invalid{{PSN_APPLY, PSNRET_INVALID}};
    PropertySheet sheet("Edit", false);
    sheet.AddPage(LoggingPage(0, &invalid));
    sheet.AddPage(LoggingPage(1));
    int page = -1;
    script.AddInput(0, "tab", "Page 1");
    script.Press("OK");
    script.AddCall([&](Ui&) {
        page = sheet.current();
        // The page reads this map at each notification, so emptying it lets the second OK succeed.
        invalid.clear();
    });
    script.Press("OK");
    EXPECT_EQ(1, sheet.Run(&host));
    EXPECT_EQ(0, page);
}

TEST_F(SheetTest, PrecreateHookQueryCancelCancelToCloseAndHelp) {
    // A non-zero answer keeps the sheet open, so the script can go on after its Cancel.
    std::map<int, intptr_t> stay{{PSN_QUERYCANCEL, 1}};
    PropertySheet sheet("Edit", false);
    SheetPage page = LoggingPage(0, &stay);
    page.help = true;
    sheet.AddPage(page);
    sheet.applyButton = false;
    // Clearing the bit is why the expected description has no "context-help" after the page count.
    sheet.precreate = [](PropertySheet& s) { s.style &= ~DS_CONTEXTHELP; };
    std::string dump;
    script.Press("Cancel");  // refused by the page
    script.Press("Help");
    script.AddCall([&](Ui& u) {
        sheet.CancelToClose();
        dump = u.DescribeText(u.Top());
    });
    // The button now reads "Close", yet it is still pressed by the name "OK".
    script.Press("OK");
    EXPECT_EQ(1, sheet.Run(&host));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ("window 1 sheet \"Edit\" page 0 of 1\n"
              "  buttons: Close Cancel(disabled) Help\n"
              "  page 0 dialog 100 \"Page 0\"\n"
              "    1001 edit \"\" limit 10\n",
              dump);
    // The refused Cancel leaves "querycancel" without a "reset" after it.
    EXPECT_EQ((std::vector<std::string>{"0:set", "0:querycancel", "0:help", "0:kill", "0:apply"}), log);
}

TEST_F(SheetTest, TheScriptEndingWithTheSheetOpenFailsIt) {
    PropertySheet sheet("Edit", false);
    sheet.AddPage(LoggingPage(0));
    // With no steps queued the page is shown but nothing ends the sheet, so the modal wait fails.
    EXPECT_EQ(kDialogFailed, sheet.Run(&host));
    // Without an owner there is no Ui to run on, and Run returns before it opens anything.
    EXPECT_EQ(kDialogFailed, sheet.Run(nullptr));
}

}  // namespace
