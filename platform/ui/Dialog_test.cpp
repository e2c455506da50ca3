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
    dialog.onCommand = [&](Dialog& d, int id) {
        commands.push_back(id);
        if (id == IDOK) d.End(d.listView(40)->selected());
    };
    EXPECT_FALSE(dialog.Press(IDOK)) << "not shown yet";
    Window window([](Dialog& d) {
        EXPECT_FALSE(d.Press(40)) << "a list view is no button";
        EXPECT_FALSE(d.Press(99));
        EXPECT_TRUE(d.Press(30));
        EXPECT_FALSE(d.listView(40)->Select(1));
        EXPECT_TRUE(d.listView(40)->Select(0));
        EXPECT_TRUE(d.Press(IDOK));
        EXPECT_FALSE(d.Press(IDCANCEL)) << "ended";
    });
    EXPECT_EQ(0, dialog.DoModal(&window));
    EXPECT_EQ((std::vector<int>{30, IDOK}), commands);
    // No window, no runner, or a runner that leaves it open: the failure.
    EXPECT_EQ(kDialogFailed, dialog.DoModal(nullptr));
    Window none(nullptr);
    EXPECT_EQ(kDialogFailed, dialog.DoModal(&none));
    Window leaves([](Dialog&) {});
    EXPECT_EQ(kDialogFailed, dialog.DoModal(&leaves));
    // Without a command handler OK and Cancel end it with their ids.
    Dialog plain(8, "Plain", Rect{});
    plain.AddButton(IDCANCEL, "Cancel", Rect{});
    Window cancel([](Dialog& d) { d.Press(IDCANCEL); });
    EXPECT_EQ(IDCANCEL, plain.DoModal(&cancel));
}

}  // namespace
