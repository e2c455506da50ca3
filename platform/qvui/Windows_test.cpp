/*
 * Drives the window services through opaque handles and checks their effect on the dialog model,
 * without a real screen. The first test fills one dialog with a picture, a group, a type list and
 * a list view, then calls the services in turn; later steps rely on the selections and range set
 * by earlier ones. The second test builds its own event loop with a hand-moved clock and a
 * scripted presenter, so timers and file choosers give fixed results.
 */
#include <gtest/gtest.h>

#include "platform/eventloop/EventLoop.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;

// The window services work on a dialog of the model: pictures, bold fonts,
// places, combo texts, list view rows, progress messages and file choosers.
TEST(SuiteWindowsTest, LookAndProgressServicesChangeTheModel) {
    Dialog d(112, "General");
    d.Add(1089, ControlKind::Picture);
    d.Add(9070, ControlKind::Group, "Device", Rect{5, 6, 100, 40});
    Control& types = d.Add(1053, ControlKind::TypeList);
    types.items.Add("<H>IP Device Monitors", -1);
    types.items.Add("DNS\t - Domain Name Server", 5);
    ListView& list = d.AddListView(1250, Rect{});
    // Check images are on and row 1 is checked below; that mark is the source of the state index 2
    // expected from GetSelectedListItem.
    list.checkImages = true;
    list.AddItem("Alpha", 7);
    list.AddItem("Beta", 8);
    list.SetCell(1, 1, "second column");
    list.SetChecked(1, true);
    // The services take void*, so the dialog is converted to Window* first.
    void* handle = static_cast<Window*>(&d);

    EXPECT_EQ(1, QVUI_SubclassFancyBitmap(handle, 1089, QVUI_GetBitmapResource(11), QVUI_GetBitmapInstance()));
    EXPECT_EQ(11, d.control(1089)->bitmap);
    EXPECT_EQ(0, QVUI_SubclassFancyBitmap(handle, 9070, 11, nullptr)) << "a group is no picture";
    EXPECT_EQ(1, QVUI_UnsubclassWindow(handle, 1089));
    EXPECT_EQ(0, d.control(1089)->bitmap);
    EXPECT_NE(nullptr, QVUI_GetBoldFaceFont(handle));
    EXPECT_EQ(1, SetBoldFont(handle, 9070));
    EXPECT_TRUE(d.control(9070)->bold);
    // An id without a control and a null handle must both be refused rather than reach the model.
    EXPECT_EQ(0, SetBoldFont(handle, 4242));
    EXPECT_EQ(0, SetBoldFont(nullptr, 9070));
    int rect[4];
    ASSERT_EQ(1, QVUI_GetChildClientPosition(handle, 9070, rect));
    // Width and height become edges: 5 + 100 = 105 and 6 + 40 = 46.
    EXPECT_EQ((std::vector<int>{5, 6, 105, 46}), std::vector<int>(rect, rect + 4));
    EXPECT_EQ(1, QVUI_CenterDialog(handle));

    char text[8];
    EXPECT_EQ(-1, QVUI_GetSelectedComboText(handle, 1053, text, sizeof text));
    EXPECT_STREQ("", text);
    types.items.Select(1);
    // The full text has 25 characters, but the 8-byte buffer holds seven of them and the
    // terminator.
    EXPECT_EQ(25, QVUI_GetSelectedComboText(handle, 1053, text, sizeof text));
    EXPECT_STREQ("DNS\t - ", text) << "cut to the buffer";

    // Asks for text, data and state of column 1 and reuses the 8-byte text buffer. The row number
    // starts at -1 and is filled in by the successful call.
    ListViewItem item{LVIF_TEXT | LVIF_PARAM | LVIF_STATE, -1, 1, 0, text, sizeof text, 0};
    EXPECT_EQ(0, GetSelectedListItem(handle, 1250, &item)) << "nothing selected";
    list.Select(1);
    ASSERT_EQ(1, GetSelectedListItem(handle, 1250, &item));
    EXPECT_EQ(1, item.item);
    EXPECT_STREQ("second ", text);
    EXPECT_EQ(8, item.param);
    EXPECT_EQ(LVIS_SELECTED | (2u << 12), item.state);

    ASSERT_EQ(1, QVUI_CreateProgressBar(handle, 1300, QVUI_GetBoldFaceFont(handle), "Sending"));
    EXPECT_EQ(1, QVUI_SendProgressMessage(handle, 1300, QVUI_PROGRESS_SETRANGE, 0, 200));
    EXPECT_EQ(1, QVUI_SendProgressMessage(handle, 1300, QVUI_PROGRESS_SETPOS, 50, 0));
    EXPECT_EQ(1, QVUI_SendProgressMessage(handle, 1300, QVUI_PROGRESS_SETFORMAT, 0, reinterpret_cast<intptr_t>("%d%% done %d")));
    // Position 50 in the range 0 to 200 is 25 percent. "%%" becomes a single percent sign, and the
    // second "%d" stays as it is.
    EXPECT_EQ("25% done %d", d.control(1300)->ProgressText()) << "one %d at most is filled";
    // The control is a progress bar here, so the refusal comes from the unknown message number.
    EXPECT_EQ(0, QVUI_SendProgressMessage(handle, 1300, 2026, 0, 0));
    EXPECT_EQ(0, QVUI_SendProgressMessage(handle, 1053, QVUI_PROGRESS_SETPOS, 1, 0)) << "no progress";
    EXPECT_EQ(0, QVUI_CreateProgressBar(handle, 1053, nullptr, "x")) << "the id is taken by another kind";
}

TEST(SuiteWindowsTest, ModelessDialogsTimersAndFileChoosers) {
    // The tick source is declared before the loop that keeps a pointer to it, so it is destroyed
    // after the loop.
    qv::eventloop::ManualTickSource ticks;
    qv::eventloop::EventLoop loop;
    loop.SetTickSource(&ticks);
    Ui ui(loop);
    ScriptPresenter script;
    ui.SetPresenter(&script);
    Window host(ui);
    Dialog status(700, "Test Alert Status");
    int ticksSeen = 0;
    status.onTimer = [&](Dialog&, uint32_t) { ++ticksSeen; };
    ASSERT_EQ(static_cast<Window*>(&status), QVUI_CreateModeless(&status, &host, 0));
    EXPECT_EQ(nullptr, QVUI_CreateModeless(&status, &host, 0)) << "shown already";
    EXPECT_EQ(1, QVUI_SetTimerEx(&status, 1, 500));
    // Time moves by exactly one interval and the loop is pumped once, so one tick is expected.
    ticks.Advance(500);
    loop.Pump(0);
    EXPECT_EQ(1, ticksSeen);
    EXPECT_EQ(1, QVUI_KillTimerEx(&status, 1));
    EXPECT_EQ(0, QVUI_KillTimerEx(&status, 1));
    status.Destroy();

    char name[64] = "report.htm";
    // The answers are used in the order they are queued: a path for the first chooser, a cancel
    // for the second.
    script.ChooseFile(std::string("/tmp/out/report.htm"));
    script.ChooseFile(std::nullopt);
    // The chooser's answers are steps: run them as the modal loop would.
    script.Idle(ui);
    EXPECT_EQ(1, QVUI_GetFilename(&host, 1, "Save Report", "HTML|*.htm", "/tmp", name, sizeof name));
    EXPECT_STREQ("/tmp/out/report.htm", name);
    EXPECT_EQ(0, QVUI_GetFilename(&host, 0, "Open", "", "", name, sizeof name));
    EXPECT_STREQ("/tmp/out/report.htm", name) << "a cancelled chooser leaves the name";
    // Without an owner there is no Ui to ask, so the call fails before any chooser opens.
    EXPECT_EQ(0, QVUI_GetFilename(nullptr, 0, "Open", "", "", name, sizeof name));
}

}  // namespace
