/*
 * Runs the two network-server pages as live dialogs over a table of made-up servers and checks
 * what reaches the controls, the profile and the message boxes. Show opens a page on the fixture's
 * profile, and the tests then type, click or call the page's save and validate functions.
 * Validation looks at the stored profile, so a save has to come before it. The modal browsing
 * dialog is driven by steps queued in the script before the button is pressed, whereas the
 * validation test puts a recorder in the script's place to collect refusals.
 */
#include "cartridge/dialogs/NetworkServerPages.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/NetworkTree.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/smb/NetworkBrowser.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {
namespace network_server_pages_test {

using namespace qv::ui;
using namespace qvm;

// Answers every message box outside a modal loop with its default button
// and keeps them.
class BoxRecorder : public Presenter {
public:
    int MessageBox(Ui&, const MessageBoxRequest& request) override {
        // Title and text are joined with a colon and a space, the form in which the expected
        // refusal is written, so one comparison covers both.
        boxes.push_back(request.title + ": " + request.text);
        return request.DefaultAnswer();
    }
    std::vector<std::string> boxes;
};

class ServerPageTest : public qvmtest::CartridgeTest {
protected:
    // The browser is set globally, so the page's browsing dialog reaches the table without being
    // handed it. Poll time 5 and fail time 10 pass the timing check, which leaves the server name
    // to decide whether a page is valid.
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&script);
        network.AddServer("WORKGROUP", "ALPHA");
        qv::smb::SetBrowserForTesting(&network);
        MonitorSettings& settings = *profile.GetSettings();
        settings.SetPollTime(5);
        settings.SetFailTime(10);
    }
    // The global browser pointer refers to a member of this fixture, so it is withdrawn before
    // that member is destroyed.
    void TearDown() override {
        qv::smb::SetBrowserForTesting(nullptr);
        CartridgeTest::TearDown();
    }
    // Settings a test wants to see in the controls must be stored before this call, because
    // creating the page fills it from the profile. The profile is passed as an address and has to
    // outlive the page.
    std::unique_ptr<Dialog> Show(int32_t type) {
        profile.GetSettings()->SetType(type);
        profile.StartSheet(kEditMode);
        auto page = std::make_unique<Dialog>(type == kNetwareServer ? kNetwareServerDialog : kWindowsSystemDialog, "");
        NetworkServerPageDlgProc(*page);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&profile)));
        return page;
    }
    void ExpectFinished() { EXPECT_TRUE(script.Finished()) << script.error(); }
    // Needs a dialog as the topmost window, as there is while a scripted call runs inside the
    // modal dialog.
    Dialog& Top() { return *dynamic_cast<Dialog*>(ui.Find(ui.Top())); }

    // The order of these members matters: ui is built on loop and host on ui, and they are
    // destroyed in reverse.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    BoxRecorder recorder;
    Window host{ui};
    qv::smb::TableBrowser network;
    MonitorProfile profile;
};

TEST_F(ServerPageTest, TwoLeadingBackslashesOrNoneMakeAValidName) {
    // Each backslash is doubled in the literals, so the names begin with two, none, one and three
    // backslashes, and the last name is empty.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"\\\\SERVER", true}, {"server", true}, {"\\server", false}, {"\\\\\\server", false}, {"", false}};
    ui.SetPresenter(&recorder);
    const std::string refusal = "Invalid Profile Data: You must enter a valid host name.";
    for (int32_t type : {kWindowsSystem, kNetwareServer}) {
        auto page = Show(type);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.name);
            page->SetText(kServerNameEdit, c.name);
            // The validators judge the stored name, not the edit, so each case is saved first. The
            // Windows System save serves both types here because the two pages share their control
            // numbers.
            SaveWindowsSystemPage(*page, profile);
            recorder.boxes.clear();
            // Focus starts on another control, so a refusal shows by moving it to the name edit
            // and a valid name by leaving it alone.
            page->SetFocus(kLoginTestCheck);
            const bool valid = type == kWindowsSystem ? ValidateWindowsSystemPage(*page, profile)
                                                      : ValidateNetwareServerPage(*page, profile);
            EXPECT_EQ(valid, c.valid);
            EXPECT_EQ(page->focus(), c.valid ? kLoginTestCheck : kServerNameEdit);
            // The edit sheet's check of a page never shown runs the same one.
            EXPECT_EQ(ValidateTypePage(*page, profile, kEditMode), c.valid);
            const std::vector<std::string> expected = c.valid ? std::vector<std::string>() : std::vector<std::string>(2, refusal);
            EXPECT_EQ(recorder.boxes, expected);
        }
    }
}

TEST_F(ServerPageTest, TypingPastTheLimitsHasNoEffect) {
    auto page = Show(kWindowsSystem);
    struct Case {
        int edit;
        size_t limit;
    } cases[] = {{kServerNameEdit, 80}, {kLoginUserEdit, 40}, {kLoginPasswordEdit, 30}};
    // The user name and password edits are disabled while the login test is off, so it is switched
    // on before anything is typed into them.
    page->SetCheck(kLoginTestCheck, 1);
    page->Command(kLoginTestCheck, BN_CLICKED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        EXPECT_EQ(page->ApplyInput(Input{c.edit, "type", std::string(c.limit, 'a')}), "");
        EXPECT_EQ(page->Text(c.edit).size(), c.limit);
        // One character too many is dropped without an error: 81 characters typed into the name
        // edit leave 80 there, and ApplyInput still returns an empty string.
        EXPECT_EQ(page->ApplyInput(Input{c.edit, "type", std::string(c.limit, 'a') + "b"}), "");
        EXPECT_EQ(page->Text(c.edit), std::string(c.limit, 'a'));
    }
    EXPECT_TRUE(page->control(kLoginPasswordEdit)->password);
}

TEST_F(ServerPageTest, TheLoginTestGreysItsFieldsButSavingKeepsTheirTexts) {
    MonitorSettings& settings = *profile.GetSettings();
    settings.SetHostName("\\\\ALPHA");
    settings.SetUserName("ops");
    settings.SetPassword("pw");
    settings.SetPort(1);
    auto page = Show(kWindowsSystem);
    EXPECT_EQ(page->Check(kLoginTestCheck), 1);
    EXPECT_EQ(page->Text(kServerNameEdit), "\\\\ALPHA");
    EXPECT_EQ(page->Text(kLoginUserEdit), "ops");
    ASSERT_EQ(page->ApplyInput(Input{kLoginTestCheck, "check", "0"}), "");
    for (int id : {kLoginUserEdit, kLoginPasswordEdit, kLoginUserLabel, kLoginPasswordLabel})
        EXPECT_FALSE(page->control(id)->enabled) << id;
    // Saving with the test off writes port 0 but still copies the disabled edits, so "ops" and
    // "pw" survive. The poll time of 5 shows that the timing controls were filled and saved back
    // unchanged.
    SaveWindowsSystemPage(*page, profile);
    EXPECT_EQ(settings.GetPort(), 0);
    EXPECT_EQ(settings.GetUserName(), "ops");
    EXPECT_EQ(settings.GetPassword(), "pw");
    EXPECT_EQ(settings.GetPollTime(), 5);
    ASSERT_EQ(page->ApplyInput(Input{kLoginTestCheck, "check", "1"}), "");
    EXPECT_TRUE(page->control(kLoginUserEdit)->enabled);
    EXPECT_EQ(page->Text(kLoginPasswordEdit), "pw");
    // The Netware save reads the same controls, so it works on a Windows System page and turns the
    // checked box into port 1.
    SaveNetwareServerPage(*page, profile);
    EXPECT_EQ(settings.GetPort(), 1);
}

TEST_F(ServerPageTest, SelectServerBrowsesTheNetworkOfThePagesKind) {
    struct Case {
        int32_t type;
        const char* root;
        const char* group;
        uint32_t help;
    } cases[] = {{kWindowsSystem, "Microsoft Windows Network", "Windows System Monitor", 8089},
                 {kNetwareServer, "Netware or Compatible Network", "Netware Server Monitor", 8088}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        auto page = Show(c.type);
        EXPECT_EQ(page->Text(kSubjectGroup), c.group);
        page->SetText(kServerNameEdit, "typed");
        // Queued before the press because Press returns after the modal dialog has closed. The
        // call runs while that dialog is on top and reads the first root item of its tree, which
        // names the network being browsed.
        script.AddCall([&](Ui&) {
            TreeView* tree = Top().treeView(kNetworkTree);
            ASSERT_TRUE(tree);
            EXPECT_EQ(tree->Get(tree->Children(0).at(0))->text, c.root);
        });
        script.AddInput(0, "press", "Cancel");
        page->Press(kSelectServerButton);
        ExpectFinished();
        EXPECT_EQ(page->Text(kServerNameEdit), "typed");
        page->Notify(0, PSN_HELP);
        EXPECT_EQ(ui.helpRequests().back().context, c.help);
    }
    auto page = Show(kWindowsSystem);
    // The workgroup is selected first because its servers are listed on that selection; ALPHA is
    // not in the tree before it. The tree shows the bare name, while the edit receives it with two
    // leading backslashes.
    script.AddInput(kNetworkTree, "select", "WORKGROUP");
    script.AddInput(kNetworkTree, "select", "ALPHA");
    script.AddInput(0, "press", "OK");
    page->Press(kSelectServerButton);
    ExpectFinished();
    EXPECT_EQ(page->Text(kServerNameEdit), "\\\\ALPHA");
}

}  // namespace network_server_pages_test
}  // namespace
