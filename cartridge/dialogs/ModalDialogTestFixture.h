// Test fixture of the dialogs opened modally over an owner window: the
// cartridge attached to a scratch suite, a Ui of the test's own whose
// script (a ScriptPresenter or one that records more) works the dialogs,
// and the connection test of Select a System recorded as
// "server|user|password" and answered with connects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace qvmtest {

template <class Script = qv::ui::ScriptPresenter>
class ModalDialogTest : public CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&script);
        owner.Create(&host);
        qvm::SetConnectionTestForTesting(
            [this](const std::string& server, const std::string& user, const std::string& password) {
                connections.push_back(server + "|" + user + "|" + password);
                return connects;
            });
    }
    void TearDown() override {
        qvm::SetConnectionTestForTesting({});
        owner.Destroy();
        CartridgeTest::TearDown();
    }
    void ExpectFinished() { EXPECT_TRUE(script.Finished()) << script.error(); }
    // The dialog on top.
    qv::ui::Dialog& Top() { return *dynamic_cast<qv::ui::Dialog*>(ui.Find(ui.Top())); }

    qv::eventloop::EventLoop loop;
    qv::ui::Ui ui{loop};
    Script script;
    qv::ui::Window host{ui};
    qv::ui::Dialog owner{9999, "Owner"};
    std::vector<std::string> connections;
    bool connects = true;
};

}  // namespace qvmtest
