// The two browsing dialogs, Select a System and Select a Computer, over the
// stand-in network browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cartridge/dialogs/ModalDialogTestFixture.h"
#include "cartridge/dialogs/NetworkTree.h"
#include "cartridge/dialogs/SelectComputerDialog.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/smb/NetworkBrowser.h"
#include "platform/text/Ascii.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// The host name up to its first dot: "box.example.org" gives "box", and a name without a dot is
// kept whole because substr then runs to the end. The buffer starts zeroed and its last byte is
// held back, so the text is terminated even when the name is cut.
std::string ThisComputer() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string name(host);
    return name.substr(0, name.find('.'));
}

// Puts a table of made-up servers behind the browsing dialogs: one workgroup with two servers and
// one with none. Each test queues its steps on the script first and then runs the dialog, because
// the Run call returns only when the dialog has closed.
class BrowserDialogTest : public qvmtest::ModalDialogTest<> {
protected:
    void SetUp() override {
        ModalDialogTest::SetUp();
        network.AddServer("WORKGROUP", "ALPHA", "first");
        network.AddServer("WORKGROUP", "Beta");
        network.AddWorkgroup("EMPTY");
        qv::smb::SetBrowserForTesting(&network);
    }
    void TearDown() override {
        // The global browser pointer is taken back before the fixture, and the network object in
        // it, is destroyed.
        qv::smb::SetBrowserForTesting(nullptr);
        ModalDialogTest::TearDown();
    }
    // The texts directly below the node named by parent. An empty name lists the top level, whose
    // parent id is 0.
    std::vector<std::string> Children(const std::string& parent) {
        TreeView* tree = Top().treeView(kNetworkTree);
        std::vector<std::string> texts;
        for (uint32_t child : tree->Children(parent.empty() ? 0 : tree->Find(parent))) texts.push_back(tree->Get(child)->text);
        return texts;
    }

    qv::smb::TableBrowser network;
};

// No backslash or exactly two are accepted, one or three are refused. The host's own name counts
// as this computer with or without backslashes and in lower case too, and comes back empty just
// like "Local System".
TEST(SystemNames, ATypedNameGetsTwoBackslashesAndUpperCaseAndThisComputerIsEmpty) {
    struct Case {
        std::string typed;
        bool valid;
        std::string name;
    } cases[] = {
        {"server1", true, "\\\\SERVER1"},
        {"\\\\files", true, "\\\\FILES"},
        {"Local System", true, ""},
        {"", true, ""},
        {ThisComputer(), true, ""},
        {"\\\\" + qv::text::AsciiLower(ThisComputer()), true, ""},
        {"\\one", false, ""},
        {"\\\\\\three", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A value that none of the cases expects, so an empty result must have been written by the
        // call.
        std::string name = "unchanged";
        EXPECT_EQ(NormaliseSystemName(c.typed, &name), c.valid);
        if (c.valid) {
            EXPECT_EQ(name, c.name);
        }
    }
}

// Follows one choice from the opening of the dialog to the stored record. The servers of a
// workgroup appear once it has been selected, the edit shows a server in the network's own case,
// and OK stores it in upper case: \\Beta becomes \\BETA.
TEST_F(BrowserDialogTest, SelectSystemShowsLocalSystemAndTheNetworkAndTakesAServer) {
    // An empty system name stands for this computer, so the dialog opens on the "Local System"
    // row.
    SelectSystemRecord record{"", "", ""};
    script.AddCall([&](Ui&) {
        EXPECT_EQ(Top().caption(), "Select a System");
        EXPECT_EQ(Children(""), (std::vector<std::string>{"Microsoft Windows Network"}));
        EXPECT_EQ(Children("Microsoft Windows Network"), (std::vector<std::string>{"Local System", "WORKGROUP", "EMPTY"}));
        EXPECT_EQ(Top().Text(kSystemNameEdit), "Local System");
        EXPECT_EQ(Top().treeView(kNetworkTree)->Get(Top().treeView(kNetworkTree)->selected())->text, "Local System");
        EXPECT_TRUE(Children("WORKGROUP").empty()) << "listed when first selected";
    });
    script.AddInput(kNetworkTree, "select", "WORKGROUP");
    script.AddCall([&](Ui&) {
        EXPECT_EQ(Children("WORKGROUP"), (std::vector<std::string>{"ALPHA", "Beta"}));
        EXPECT_EQ(Top().Text(kSystemNameEdit), "Local System") << "a workgroup is no name";
    });
    script.AddInput(kNetworkTree, "select", "EMPTY");
    script.AddInput(kNetworkTree, "select", "Beta");
    script.AddCall([&](Ui&) { EXPECT_EQ(Top().Text(kSystemNameEdit), "\\\\Beta"); });
    script.AddInput(kUserNameEdit, "type", "ops");
    script.AddInput(kPasswordEdit, "type", "pw");
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunSelectSystemDialog(owner, record), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.SystemName, "\\\\BETA");
    EXPECT_EQ(record.UserName, "ops");
    EXPECT_EQ(record.Password, "pw");
    // A single login try, written as name|user|password, made with the upper-case name that is
    // stored.
    EXPECT_EQ(connections, (std::vector<std::string>{"\\\\BETA|ops|pw"}));
}

TEST_F(BrowserDialogTest, SelectSystemRefusesASingleBackslashAndOnlyWarnsWhenTheServerRefuses) {
    SelectSystemRecord record{"\\\\KEEP", "u", "p"};
    // Makes each login try fail; the tries are still noted in connections.
    connects = false;
    script.AddCall([&](Ui&) { EXPECT_EQ(Top().Text(kSystemNameEdit), "\\\\KEEP"); });
    script.AddInput(kSystemNameEdit, "type", "\\lonely");
    // The box that the coming OK raises is queued ahead of the press.
    script.ExpectMessageBox("Invalid Profile Data", "You must enter a valid server name.", IDOK);
    script.AddInput(0, "press", "OK");
    // After a malformed name the dialog is still open, the focus is back on the name, and the
    // caller's record has not been touched.
    script.AddCall([&](Ui&) {
        EXPECT_FALSE(Top().ended());
        EXPECT_EQ(Top().focus(), kSystemNameEdit);
        EXPECT_EQ(record.SystemName, "\\\\KEEP");
    });
    script.AddInput(kSystemNameEdit, "type", "away");
    script.ExpectMessageBox("Warning Unable to Connect to Server", "Warning! Unable to successfully connect to server.", IDOK);
    script.AddInput(0, "press", "OK");
    // A failed login only warns: the dialog still ends with IDOK. The refused "\lonely" before it
    // made no login try, so a single one is noted below.
    EXPECT_EQ(RunSelectSystemDialog(owner, record), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.SystemName, "\\\\AWAY") << "a refused login keeps what was typed";
    EXPECT_EQ(connections, (std::vector<std::string>{"\\\\AWAY|u|p"}));

    // This computer with no user makes no test; with a user it tests itself.
    connections.clear();
    // Logins are still set to fail here and no message box is queued, so a login try would show up
    // as an unexpected warning.
    script.AddInput(kSystemNameEdit, "type", ThisComputer());
    script.AddInput(kUserNameEdit, "type", "");
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunSelectSystemDialog(owner, record), IDOK);
    EXPECT_EQ(record.SystemName, "");
    EXPECT_TRUE(connections.empty());
    connects = true;
    // Only the user has to be typed: the record still holds the empty system name from the run
    // before and the password "p" it started with.
    script.AddInput(kUserNameEdit, "type", "me");
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunSelectSystemDialog(owner, record), IDOK);
    ExpectFinished();
    // The record keeps this computer as an empty name, yet the login goes to its real name, in the
    // case the host reports.
    EXPECT_EQ(connections, (std::vector<std::string>{"\\\\" + ThisComputer() + "|me|p"}));

    // Cancel: the record is left alone; a double click on a server finishes.
    script.AddInput(kSystemNameEdit, "type", "other");
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunSelectSystemDialog(owner, record), 0);
    EXPECT_EQ(record.SystemName, "");
    // The workgroup has to be selected first, since ALPHA is not in the tree until then.
    script.AddInput(kNetworkTree, "select", "WORKGROUP");
    script.AddInput(kNetworkTree, "select", "ALPHA");
    // No press of OK follows: the click on the selected server ends the dialog with IDOK.
    script.AddInput(kNetworkTree, "click");
    EXPECT_EQ(RunSelectSystemDialog(owner, record), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.SystemName, "\\\\ALPHA");
}

// This tree has no "Local System" row, and OK stays disabled until a server is selected. Neither
// the name passed in nor a selected workgroup enables it.
TEST_F(BrowserDialogTest, SelectComputerOffersOnlyServersAndReturnsThemWithTheirBackslashes) {
    SelectComputerRecord record{kWindowsNetworkKind, "typed"};
    script.AddCall([&](Ui&) {
        EXPECT_EQ(Top().caption(), "Select a Computer");
        EXPECT_EQ(Children("Microsoft Windows Network"), (std::vector<std::string>{"WORKGROUP", "EMPTY"}));
        EXPECT_FALSE(Top().control(IDOK)->enabled);
    });
    script.AddInput(kNetworkTree, "select", "WORKGROUP");
    script.AddCall([&](Ui&) { EXPECT_FALSE(Top().control(IDOK)->enabled); });
    script.AddInput(kNetworkTree, "select", "Beta");
    script.AddCall([&](Ui&) { EXPECT_TRUE(Top().control(IDOK)->enabled); });
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunSelectComputerDialog(owner, record), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.ComputerName, "\\\\Beta") << "in the case the network gives";

    // A double click on a workgroup does nothing; Cancel keeps the name.
    script.AddInput(kNetworkTree, "select", "EMPTY");
    // If this click closed the dialog, the run would not end with the 0 that Cancel gives.
    script.AddInput(kNetworkTree, "click");
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunSelectComputerDialog(owner, record), 0);
    ExpectFinished();
    EXPECT_EQ(record.ComputerName, "\\\\Beta");
}

TEST_F(BrowserDialogTest, TheNetwareKindShowsItsFallbackProviderWithNoChildren) {
    SelectComputerRecord record{kNetwareNetworkKind, "FS1"};
    script.AddCall([&](Ui&) {
        EXPECT_EQ(Children(""), (std::vector<std::string>{"Netware or Compatible Network"}));
        EXPECT_TRUE(Children("Netware or Compatible Network").empty());
        EXPECT_FALSE(Top().control(IDOK)->enabled);
    });
    // With no server to select, OK stays disabled and Cancel is the way out; the name passed in
    // survives it.
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunSelectComputerDialog(owner, record), 0);
    ExpectFinished();
    EXPECT_EQ(record.ComputerName, "FS1");
    // A network that cannot be browsed gets the fallback root too.
    network.SetAvailable(false);
    // The same record is reused with the Windows kind, so the root's text shows that the fallback
    // follows the kind asked for.
    record.NetworkKind = kWindowsNetworkKind;
    script.AddCall([&](Ui&) { EXPECT_EQ(Children(""), (std::vector<std::string>{"Microsoft Windows Network"})); });
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunSelectComputerDialog(owner, record), 0);
    ExpectFinished();
}

}  // namespace
