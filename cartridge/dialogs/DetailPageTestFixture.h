// Test fixture of the monitor type pages: the cartridge attached to a
// scratch suite, a Ui of the test's own whose script works the modal
// dialogs a page opens, records every message box (answered as the test
// says, else with its default button) and every file chooser, and a page
// shown modelessly on a profile.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace qvmtest {

class PageScript : public qv::ui::ScriptPresenter {
public:
    int MessageBox(qv::ui::Ui&, const qv::ui::MessageBoxRequest& request) override {
        boxes.push_back(request);
        if (answers.empty()) return request.DefaultAnswer();
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Answers the next of chosen (cancelled once they run out).
    std::optional<std::string> ChooseFile(qv::ui::Ui&, const qv::ui::FileRequest& request) override {
        files.push_back(request);
        if (chosen.empty()) return std::nullopt;
        std::optional<std::string> answer = chosen.front();
        chosen.erase(chosen.begin());
        return answer;
    }
    std::vector<qv::ui::MessageBoxRequest> boxes;
    // The answers of the next boxes, in order; then each box's default.
    std::vector<int> answers;
    std::vector<qv::ui::FileRequest> files;
    std::vector<std::optional<std::string>> chosen;
};

class DetailPageTest : public CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&script);
    }
    std::unique_ptr<qv::ui::Dialog> Show(int resource, void (*procedure)(qv::ui::Dialog&)) {
        auto page = std::make_unique<qv::ui::Dialog>(resource, "");
        procedure(*page);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&profile)));
        return page;
    }
    // The one message box shown since the last call, as "title: text".
    std::string TakeBox() {
        if (script.boxes.size() != 1) return std::to_string(script.boxes.size()) + " boxes";
        std::string box = script.boxes[0].title + ": " + script.boxes[0].text;
        script.boxes.clear();
        return box;
    }
    qvm::MonitorSettings& Settings() { return *profile.GetSettings(); }

    qv::eventloop::EventLoop loop;
    qv::ui::Ui ui{loop};
    PageScript script;
    qv::ui::Window host{ui};
    qvm::MonitorProfile profile;
};

}  // namespace qvmtest
