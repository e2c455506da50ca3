// Test fixture of the alert profile dialogs: the page fixture's cartridge,
// script and message boxes, alert queues that take test alerts but do not
// run (the Test Alert Status dialog closes at once), and the dialog opened
// modelessly on a named profile of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "platform/ui/Dialog.h"

namespace qvmtest {

template <int Resource, void (*Procedure)(qv::ui::Dialog&)>
class AlertProfileDialogTest : public DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        qvm::TheCartridge()->CreateAlertQueues();
    }
    std::unique_ptr<qv::ui::Dialog> Open() {
        auto dialog = std::make_unique<qv::ui::Dialog>(Resource, "");
        Procedure(*dialog);
        EXPECT_TRUE(dialog->Create(&host, reinterpret_cast<intptr_t>(&named)));
        return dialog;
    }
    void Input(qv::ui::Dialog& dialog, int id, const std::string& action, const std::string& value = {}) {
        ASSERT_EQ(dialog.ApplyInput(qv::ui::Input{id, action, value}), "") << id << " " << action << " " << value;
    }

    qvm::AlertProfile named;
};

}  // namespace qvmtest
