/*
 * Takes dialogs from building their controls to a modal result or a destroy, and checks what their
 * handlers receive and what the controls hold afterwards. The first test shows its dialogs through
 * a host runner that calls the dialog directly. The tests on the UiTest fixture queue steps on a
 * script presenter before the dialog is shown; DoModal then plays them in order, so checks inside
 * AddCall see the open dialog and checks after DoModal see what is left. Time moves only when a
 * test advances the manual ticks. The tab order and Kept tests use dialogs that are never shown.
 */
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

TEST(DialogTest, AWindowWorksTheDialogByControlId) {
    Dialog dialog(7, "Pick", Rect{0, 0, 100, 50});
    dialog.AddButton(IDOK, "OK", Rect{}, true);
    dialog.AddButton(IDCANCEL, "Cancel", Rect{});
    dialog.AddButton(30, "Other", Rect{});
    dialog.AddListView(40, Rect{});
    dialog.onInit = [](Dialog& d) { d.listView(40)->AddItem("one"); };
    std::vector<int> commands;
    // Written without the code parameter, so CommandHandler wraps it and drops the code.
    dialog.onCommand = [&](Dialog& d, int id) {
        commands.push_back(id);
        // The result is the selected row, not the button's id, which is why DoModal is expected to
        // answer 0 below.
        if (id == IDOK) d.End(d.listView(40)->selected());
    };
    EXPECT_FALSE(dialog.Press(IDOK)) << "not shown yet";
    Window window([](Dialog& d) {
        EXPECT_FALSE(d.Press(40)) << "a list view is no button";
        EXPECT_FALSE(d.Press(99));
        EXPECT_TRUE(d.Press(30));
        // The list has the one row added by onInit, so position 1 is refused and 0 accepted.
        EXPECT_FALSE(d.listView(40)->Select(1));
        EXPECT_TRUE(d.listView(40)->Select(0));
        EXPECT_TRUE(d.Press(IDOK));
        EXPECT_FALSE(d.Press(IDCANCEL)) << "ended";
    });
    EXPECT_EQ(0, dialog.DoModal(&window));
    // Only accepted presses reach the handler: the list view, the unknown id 99 and the Cancel
    // after the end leave no trace.
    EXPECT_EQ((std::vector<int>{30, IDOK}), commands);
    // No window, no runner, or a runner that leaves it open: the failure.
    EXPECT_EQ(kDialogFailed, dialog.DoModal(nullptr));
    // The null pointer becomes an empty runner, so CanShow is false although there is a window.
    Window none(nullptr);
    EXPECT_EQ(kDialogFailed, dialog.DoModal(&none));
    Window leaves([](Dialog&) {});
    // The same dialog ended with 0 before, so this also checks that an earlier result is not
    // answered again.
    EXPECT_EQ(kDialogFailed, dialog.DoModal(&leaves));
    // Without a command handler OK and Cancel end it with their ids.
    Dialog plain(8, "Plain", Rect{});
    plain.AddButton(IDCANCEL, "Cancel", Rect{});
    Window cancel([](Dialog& d) { d.Press(IDCANCEL); });
    EXPECT_EQ(IDCANCEL, plain.DoModal(&cancel));
}

}  // namespace

#include "platform/eventloop/EventLoop.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;

// A Ui on a loop of its own with a manual clock and a script presenter.
class UiTest : public ::testing::Test {
protected:
    // The tick source goes in first, so timers set by a test's dialogs count manual ticks.
    UiTest() {
        loop.SetTickSource(&ticks);
        ui.SetPresenter(&script);
    }
    // ticks, loop, ui and host stand in this order because each later one refers to the one before
    // it: members are built from the top and destroyed from the bottom, and a Ui must outlive its
    // windows.
    qv::eventloop::ManualTickSource ticks{0};
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    Window host{ui};
};

// A small form: an edit of 10 characters, a number edit of 5 with a spin of
// 1 to 100, a password, a check box, a drop-down with item data, OK and
// Cancel.
void BuildForm(Dialog& d) {
    // Builds the controls only. A test adds its own handlers; without a command handler OK and
    // Cancel end the form by default.
    d.AddEdit(1001, 10);
    d.AddEdit(1002, 5, true);
    // The spin's range is narrower than what its buddy can hold: five digits allow 500, past the
    // high end of 100.
    d.AddUpDown(1003, 1002, 1, 100);
    d.AddEdit(1004).password = true;
    d.Add(1005, ControlKind::CheckBox, "&Enabled");
    Control& list = d.Add(1006, ControlKind::DropDownList);
    list.items.Add("Seconds", 0);
    list.items.Add("Minutes", 1);
    d.AddButton(IDOK, "OK", Rect{}, true);
    d.AddButton(IDCANCEL, "Cancel", Rect{});
}

TEST_F(UiTest, TypingHonoursTheLimitAndNumberOnlySettingDoesNot) {
    Dialog d(200, "Form");
    BuildForm(d);
    std::vector<std::pair<int, int>> commands;
    d.onCommand = [&](Dialog& self, int id, int code) {
        commands.emplace_back(id, code);
        // With a command handler set, OK no longer ends the dialog by itself, so the handler has
        // to.
        if (id == IDOK) self.End(IDOK);
    };
    struct Case {
        int control;
        const char* action;
        const char* value;
        const char* expected;
    };
    // The cases share one dialog and run in this order. The last one relies on it: the empty text
    // replaces the 99999999 set just before, which shows that typing replaces the text and does
    // not append to it.
    const Case cases[] = {
        {1001, "type", "abcdefghijklmnop", "abcdefghij"},  // cut at the limit, never past it
        {1001, "set", "abcdefghijklmnop", "abcdefghijklmnop"},
        {1002, "type", "12a34x5678", "12345"},  // letters refused, then cut at 5
        {1002, "set", "99999999", "99999999"},
        {1002, "type", "", ""},
    };
    script.AddCall([&](Ui& u) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.action) + " " + c.value);
            // Apply answers an empty text for an accepted input, and typing that is cut short
            // still counts as accepted.
            EXPECT_EQ("", u.Apply(d.id(), Input{c.control, c.action, c.value}));
            EXPECT_EQ(c.expected, d.Text(c.control));
        }
        // Two cases lose characters: the 16 letters cut to 10, and the mixed text that keeps 5
        // digits. The two that set a text and the empty one add no beep.
        EXPECT_EQ(2u, d.beeps()) << "a typed text that lost characters beeps";
    });
    script.Press("OK");
    EXPECT_EQ(IDOK, d.DoModal(&host));
    EXPECT_TRUE(script.Finished()) << script.error();
    // The first command comes from the first case, before OK is pressed.
    EXPECT_EQ((std::pair<int, int>{1001, EN_CHANGE}), commands.front());
    // What the dialog's code sets is never cut.
    Dialog plain(201, "Plain");
    plain.AddEdit(1, 3);
    // This dialog is never shown; its controls can be worked from the moment they are added.
    EXPECT_TRUE(plain.SetText(1, "longer than three"));
    EXPECT_EQ("longer than three", plain.Text(1));
}

TEST_F(UiTest, TheSpinClampsAtBothEndsWhileTypingPastItIsKept) {
    Dialog d(200, "Form");
    BuildForm(d);
    // The start value is 99, one below the high end, so the first step up reaches the limit and
    // the next two test it.
    d.onInit = [](Dialog& self) { self.SetUnsigned(1002, 99); };
    std::vector<std::string> seen;
    // Notes the number edit's text at its place in the script, so that the whole course can be
    // compared at the end.
    auto see = [&](Ui&) { seen.push_back(d.Text(1002)); };
    for (int i = 0; i < 3; ++i) script.AddInput(1003, "spin", "up");
    script.AddCall(see);  // 99 -> 100, and stays at 100
    script.AddInput(1002, "type", "2");
    // From 2 the first step gives 1; the second gives 0, which is clamped back to 1.
    script.AddInput(1003, "spin", "down");
    script.AddInput(1003, "spin", "down");
    script.AddCall(see);  // 2 -> 1, and stays at 1
    script.AddInput(1002, "type", "500");
    script.AddCall(see);  // typed past the range: kept
    // 500 steps up to 501 and is then clamped to 100, so the direction of the spin does not matter
    // for a value this far out.
    script.AddInput(1003, "spin", "up");
    script.AddCall(see);  // the spin brings it back into range
    script.Press("Cancel");
    EXPECT_EQ(IDCANCEL, d.DoModal(&host));
    EXPECT_EQ((std::vector<std::string>{"100", "1", "500", "100"}), seen);

    // A page that handles the spin itself: its answer stops the default.
    Dialog own(202, "Own");
    BuildForm(own);
    // Up arrives as a delta of -1, hence the test for delta <= 0. The answer 1 suppresses the
    // default step, which would otherwise write a number over the word.
    own.onNotify = [](Dialog& self, int id, int code, intptr_t delta) -> intptr_t {
        if (id == 1003 && code == UDN_DELTAPOS) self.SetText(1002, delta <= 0 ? "up" : "down");
        return 1;
    };
    // The script has played its earlier steps by now, so it takes new ones for the second dialog.
    script.AddInput(1003, "spin", "up");
    script.AddCall([&](Ui&) { EXPECT_EQ("up", own.Text(1002)); });
    script.Press("Cancel");
    EXPECT_EQ(IDCANCEL, own.DoModal(&host));
    EXPECT_TRUE(script.Finished()) << script.error();
}

TEST_F(UiTest, BadInputIsRefusedChangesNothingAndIsReported) {
    Dialog d(200, "Form");
    BuildForm(d);
    // Disabled on opening, so the first bad input meets an existing control that may not be used.
    d.onInit = [](Dialog& self) { self.Enable(1001, false); };
    uint32_t window = 0;
    script.AddCall([&](Ui& u) {
        // Kept for the checks after DoModal, when the dialog no longer has a number with the Ui.
        window = d.id();
        // The dump carries the controls' state, so comparing it before and after the six refusals
        // shows that none of them changed anything visible in it.
        const std::string before = u.DescribeText(window);
        const Input bad[] = {
            {1001, "type", "x"},           // disabled
            {4242, "type", "x"},           // no such control
            {1005, "spin", "up"},          // a check box has no spin
            {1006, "select", "Hours"},     // no such item
            {1003, "spin", "sideways"},    //
            {1006, "dance", ""},           // no such action
        };
        // The inputs go straight to the Ui, so a refusal does not break off this loop; the script
        // acts on it only once the call has returned.
        for (const Input& in : bad) EXPECT_NE("", u.Apply(window, in)) << in.action;
        EXPECT_EQ(before, u.DescribeText(window));
        EXPECT_EQ(6u, script.refusals().size());
        EXPECT_NE(std::string::npos, script.refusals()[0].find("disabled"));
        // Selecting without regard to case works and reports the change.
        EXPECT_EQ("", u.Apply(window, Input{1006, "select", "minutes"}));
        // "Minutes" was added second, so its position is 1.
        EXPECT_EQ(1, d.itemList(1006)->selected());
    });
    // Queued but never played: the script has stopped, the dialog does not end, and DoModal
    // answers kDialogFailed, not IDOK.
    script.Press("OK");
    EXPECT_EQ(kDialogFailed, d.DoModal(&host)) << "the script stopped at the first refusal";
    EXPECT_NE("", script.error());
    // The window is gone: input for it is refused too.
    EXPECT_NE("", ui.Apply(window, Input{IDOK, "click", ""}));
    EXPECT_EQ(nullptr, ui.Find(window));
}

// The dialog's own working copy reaches the caller only on OK.
TEST_F(UiTest, AModalSubDialogChangesItsCallerOnlyOnOk) {
    struct Record {
        std::string name = "before";
    };
    // Opens the sub-dialog on the caller's record. The record's address travels as the dialog's
    // parameter, which is sound because DoModal returns only after the dialog is done, while the
    // record is still alive.
    auto edit = [](Window* owner, Record* record) {
        Dialog sub(300, "Edit Name");
        sub.AddEdit(10, 20);
        sub.AddButton(IDOK, "OK", Rect{});
        sub.AddButton(IDCANCEL, "Cancel", Rect{});
        // The name is copied into the edit on opening; from then on typing changes only the edit,
        // and the record is written in the OK branch alone.
        sub.onInit = [](Dialog& self) { self.SetText(10, reinterpret_cast<Record*>(self.param())->name); };
        sub.onCommand = [](Dialog& self, int id) {
            if (id == IDOK) reinterpret_cast<Record*>(self.param())->name = self.Text(10);
            if (id == IDOK || id == IDCANCEL) self.End(id);
        };
        return sub.DoModal(owner, reinterpret_cast<intptr_t>(record));
    };
    Dialog caller(299, "Caller");
    caller.AddButton(50, "&Edit...", Rect{});
    caller.AddButton(IDOK, "OK", Rect{});
    Record record;
    std::vector<int> results;
    caller.onCommand = [&](Dialog& self, int id) {
        // The sub-dialog's modal loop runs inside this handler, so the result is added only when
        // the sub-dialog has ended.
        if (id == 50) results.push_back(edit(&self, &record));
        if (id == IDOK) self.End(IDOK);
    };
    // One script serves both dialogs. The click opens the sub-dialog, the next two steps go to it,
    // and after its Cancel the following step finds the caller again.
    script.AddInput(50, "click");
    script.AddInput(10, "type", "cancelled");
    script.Press("Cancel");
    script.AddCall([&](Ui&) { EXPECT_EQ("before", record.name); });
    script.AddInput(50, "click");
    script.AddInput(10, "type", "kept");
    // The first OK ends the sub-dialog, the second the caller.
    script.Press("OK");
    script.Press("OK");
    EXPECT_EQ(IDOK, caller.DoModal(&host));
    EXPECT_EQ((std::vector<int>{IDCANCEL, IDOK}), results);
    EXPECT_EQ("kept", record.name);
    EXPECT_TRUE(script.Finished()) << script.error();
}

TEST_F(UiTest, ADialogTimerFiresOnTheInjectedClockNotOnWallTime) {
    Dialog d(400, "Ticking");
    d.AddButton(IDCANCEL, "Cancel", Rect{});
    d.Add(20, ControlKind::Progress).format = "%d%%";
    int fired = 0;
    // Set on opening and not before, because SetTimer needs a dialog that is shown through a Ui.
    d.onInit = [](Dialog& self) { EXPECT_TRUE(self.SetTimer(7, 1000)); };
    d.onTimer = [&](Dialog& self, uint32_t id) {
        EXPECT_EQ(7u, id);
        // Each firing adds 25, so two of them leave the position at 50.
        self.control(20)->position = ++fired * 25;
    };
    script.AddCall([&](Ui& u) {
        // Due timers are delivered by pumping, and advancing the ticks alone fires nothing. The
        // interval of 1000 is tested at its edge: not at 999, once at 1000, and a second time at
        // 2000.
        u.loop().Pump(0);
        EXPECT_EQ(0, fired) << "no tick has passed";
        ticks.Advance(999);
        u.loop().Pump(0);
        EXPECT_EQ(0, fired);
        ticks.Advance(1);
        u.loop().Pump(0);
        EXPECT_EQ(1, fired);
        ticks.Advance(1000);
        u.loop().Pump(0);
        // The format turns position 50 into the text 50%, while the position and the range stand
        // beside it as numbers.
        EXPECT_NE(std::string::npos, u.DescribeText(d.id()).find("20 progress \"50%\" position 50 range 0..100"))
            << u.DescribeText(d.id());
    });
    script.Press("Cancel");
    EXPECT_EQ(IDCANCEL, d.DoModal(&host));
    // Still two: closing the dialog let no further firing through.
    EXPECT_EQ(2, fired);
    EXPECT_FALSE(d.SetTimer(7, 1000)) << "a closed dialog has no timers";
}

TEST_F(UiTest, TheTextDumpListsEveryControlWithItsState) {
    Dialog d(112, "General");
    // The controls get their state directly through the references that Add answers, before the
    // dialog is shown.
    d.Add(1089, ControlKind::Picture).bitmap = 11;
    d.Add(9070, ControlKind::Group, "Profile").bold = true;
    d.AddEdit(1055, 80).text = "Web \"front\"";
    d.AddEdit(1060).password = true;
    Control& types = d.Add(1053, ControlKind::TypeList);
    types.items.Add("<H>IP Device Monitors", -1);
    types.items.Add("DNS\t - Domain Name Server", 5);
    // Item positions count every entry, so the second one is 1 although the dump shows the first
    // as a heading.
    types.items.Select(1);
    d.Add(1017, ControlKind::CheckBox, "&Disabled").check = 1;
    ListView& list = d.AddListView(1250, Rect{});
    list.checkImages = true;
    list.AddColumn("Name", 100);
    list.AddColumn("State", 50);
    list.AddItem("Alpha", 3);
    list.SetCell(0, 1, "up");
    list.SetChecked(0, true);
    // Beta gets neither a second cell nor a check mark, which covers the short row and the empty
    // box in the dump.
    list.AddItem("Beta", 4);
    list.Select(1);
    TreeView& tree = *d.Add(1300, ControlKind::TreeView).tree;
    // Parent 0 puts the item at the top level. The id it answers is the parent for the next item
    // and appears in the dump as @1.
    uint32_t root = tree.Add(0, "English", 1, 0, 1);
    tree.Add(root, "Report", 2);
    tree.Expand(root, true);
    Control& grid = d.Add(1400, ControlKind::ScheduleGrid);
    // The indices are day and hour with Sunday as 0, so this marks Monday 9 and 10, the two #
    // signs in the Mon row.
    grid.hours[1][9] = grid.hours[1][10] = true;
    d.AddButton(IDOK, "OK", Rect{}, true);
    d.onInit = [](Dialog& self) {
        self.SetFocus(1055);
        self.Show(1017, false);
        // The dump should tell that a password is set without showing it, hence the checks that
        // neither form contains this text.
        self.SetText(1060, "secret");
    };
    std::string dump, json;
    // Both texts are taken while the dialog is open, since they include its window number and that
    // it is modal.
    script.AddCall([&](Ui& u) {
        dump = u.DescribeText(d.id());
        json = u.DescribeJson(d.id());
    });
    script.Press("OK");
    EXPECT_EQ(IDOK, d.DoModal(&host));
    // Compares the whole text, so any change in the dump's wording, spacing or control order shows
    // here. Controls come in the order they were added. The window number is 1 because the fixture
    // builds a new Ui for each test.
    EXPECT_EQ(
        "window 1 dialog 112 \"General\" modal\n"
        "  1089 picture \"\" bitmap 11\n"
        "  9070 group \"Profile\" bold\n"
        "  1055 edit \"Web \\\"front\\\"\" focus limit 80\n"
        "  1060 edit \"\" password set\n"
        "  1053 typelist \"\" selection 1\n"
        "      #0 \"<H>IP Device Monitors\" data -1 heading\n"
        "      #1 \"DNS\\t - Domain Name Server\" data 5 *\n"
        "  1017 check \"&Disabled\" hidden checked\n"
        "  1250 listview \"\" selection 1\n"
        "      columns \"Name\" | \"State\"\n"
        "      #0 [x] \"Alpha\" | \"up\" data 3\n"
        "      #1 [ ] \"Beta\" data 4 *\n"
        "  1300 tree \"\" selection 0\n"
        "      - @1 \"English\" image 0/1 data 1\n"
        "          @2 \"Report\" image 0/0 data 2\n"
        "  1400 schedule \"\"\n"
        "      Sun ........................\n"
        "      Mon .........##.............\n"
        "      Tue ........................\n"
        "      Wed ........................\n"
        "      Thu ........................\n"
        "      Fri ........................\n"
        "      Sat ........................\n"
        "  1 default-button \"OK\"\n",
        dump);
    EXPECT_EQ(std::string::npos, dump.find("secret"));
    EXPECT_EQ(std::string::npos, json.find("secret"));
    EXPECT_NE(std::string::npos, json.find("{\"id\":1055,\"kind\":\"edit\",\"text\":\"Web \\\"front\\\"\",\"enabled\":true,"
                                           "\"visible\":true,\"focus\":true,\"bold\":false,\"value\":\"limit 80\",\"items\":[]}"))
        << json;
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(0u, json.rfind("{\"window\":1,\"type\":\"dialog\",\"modal\":true,\"dialog\":112,", 0)) << json;
}

TEST_F(UiTest, MessageBoxesAreAnsweredByThePresenterAndRecorded) {
    Dialog d(500, "Ask");
    d.AddButton(IDOK, "OK", Rect{});
    std::vector<int> answers;
    // Each press asks the question once, and the second answer ends the dialog, whatever that
    // answer is.
    d.onCommand = [&](Dialog& self, int id) {
        answers.push_back(self.MessageBox("Save the changes?", "Profile", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        if (id == IDOK && answers.size() == 2) self.End(IDOK);
    };
    // Gives an answer for one box only, so the box of the second press meets no expectation.
    script.ExpectMessageBox("Profile", "Save the changes?", IDYES);
    script.Press("OK");
    script.AddInput(IDOK, "click");  // no answer given: the script stops
    // The result is still IDOK although the script reports an error: the handler had its second
    // answer and ended the dialog itself.
    EXPECT_EQ(IDOK, d.DoModal(&host));
    ASSERT_EQ(2u, script.messageBoxes().size());
    EXPECT_EQ("question", script.messageBoxes()[0].Icon());
    EXPECT_EQ((std::vector<std::string>{"Yes", "No", "Cancel"}), script.messageBoxes()[0].Buttons());
    // MB_DEFBUTTON2 makes the second of Yes, No and Cancel the default, hence IDNO for the
    // unexpected box.
    EXPECT_EQ((std::vector<int>{IDYES, IDNO}), answers) << "an unexpected box gets its default button";
    EXPECT_NE(std::string::npos, script.error().find("unexpected message box \"Profile\"")) << script.error();
    // Without a presenter a box answers its default button.
    Ui bare(loop);
    EXPECT_EQ(IDNO, bare.MessageBox(0, "t", "T", MB_YESNO | MB_DEFBUTTON2));
}

TEST_F(UiTest, ModelessDialogsLiveUntilDestroyedAndHandlesAreWeak) {
    // Held on the heap so that the test can delete the dialog while the Ui goes on, and then use
    // its old number.
    auto d = std::make_unique<Dialog>(600, "Status");
    d->Add(10, ControlKind::Static, "idle");
    intptr_t got = 0;
    bool destroyed = false;
    d->onMessage = [&](Dialog& self, uint32_t m, uintptr_t, intptr_t l) -> intptr_t {
        if (m == qv::eventloop::kUser + 23) {
            got = l;
            self.SetText(10, "busy");
        }
        return 1;
    };
    d->onDestroy = [&](Dialog&) { destroyed = true; };
    ASSERT_TRUE(d->Create(&host));
    const uint32_t id = d->id();
    EXPECT_EQ((std::vector<uint32_t>{id}), ui.Windows());
    // Post only queues the message; the handler runs in the Pump that follows, and got is 0 until
    // then.
    EXPECT_TRUE(d->Post(qv::eventloop::kUser + 23, 0, 77));
    loop.Pump(0);
    EXPECT_EQ(77, got);
    EXPECT_EQ("busy", d->Text(10));
    // onDestroy has run by the time Destroy returns, so the checks need no pump in between.
    d->Destroy();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, ui.Find(id));
    EXPECT_EQ(std::nullopt, ui.Describe(id, false));
    d.reset();
    // An input posted for it is refused on the Ui's thread, and reported.
    EXPECT_TRUE(ui.PostInput(id, Input{10, "set", "x"}));
    loop.Pump(0);
    ASSERT_EQ(1u, script.refusals().size());
    EXPECT_NE(std::string::npos, script.refusals()[0].find("no window")) << script.refusals()[0];
}

// Works on a dialog that is never shown, since moving the focus needs only the controls and
// tabOrder.
TEST(DialogTabOrder, TabWrapsAndSkipsDisabledOrHiddenControls) {
    Dialog d(1, "t");
    for (int id : {10, 11, 12, 13, 14}) d.AddEdit(id);
    d.AddEdit(99);  // not in the order
    d.tabOrder = {10, 11, 12, 13, 14};
    d.Enable(14, false);
    d.Show(12, false);
    // The focus expected after the move; where the move is not handled it equals the starting one.
    struct Case {
        int from;
        bool back;
        int to;
        bool handled;
    } cases[] = {
        {10, false, 11, true},
        {11, false, 13, true},   // 12 is hidden
        {13, false, 10, true},   // 14 is disabled: wraps to the first
        {10, true, 13, true},    // wraps to the last enabled, visible one
        {13, true, 11, true},
        {99, false, 99, false},  // a focus outside the order is not handled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.back ? " back" : ""));
        // Sets the starting point anew, so no case depends on the one before.
        d.SetFocus(c.from);
        EXPECT_EQ(d.TabNavigate(c.back), c.handled);
        EXPECT_EQ(d.focus(), c.to);
    }
    // The place counts every id in the order, the hidden 12 included, so 13 is fourth although Tab
    // skips one before it.
    EXPECT_EQ(d.TabIndex(13), 4);
    EXPECT_EQ(d.TabIndex(99), 0);
    EXPECT_NE(d.DescribeJson().find("\"id\":13,\"kind\":\"edit\""), std::string::npos);
    EXPECT_NE(d.DescribeJson().find(",\"tab\":4}"), std::string::npos);
    // With an empty order there is nowhere to go, even though the focused control is enabled and
    // visible.
    d.tabOrder.clear();
    EXPECT_FALSE(d.TabNavigate(false));
}

// Dialogs of one template keep what their code keeps apart, each kind of
// value on its own, for as long as the dialog lives.
TEST(DialogTest, WhatEachDialogKeepsIsItsOwn) {
    struct Login {
        std::string user;
    };
    struct Counter {
        int count = 0;
    };
    // Both have the same number and caption, so only the objects themselves tell their values
    // apart.
    Dialog first(7, "Page"), second(7, "Page");
    first.Kept<Login>().user = "alice";
    second.Kept<Login>().user = "bob";
    // The first call makes the counter at 0 and the second finds the same one, so the two steps
    // add up to 2. The Login kept beside it has another type and is not touched.
    ++first.Kept<Counter>().count;
    ++first.Kept<Counter>().count;
    EXPECT_EQ(first.Kept<Login>().user, "alice");
    EXPECT_EQ(second.Kept<Login>().user, "bob");
    EXPECT_EQ(first.Kept<Counter>().count, 2);
    // This call makes the second dialog's counter, so it starts at 0 whatever the first dialog has
    // counted.
    EXPECT_EQ(second.Kept<Counter>().count, 0);
}

}  // namespace
