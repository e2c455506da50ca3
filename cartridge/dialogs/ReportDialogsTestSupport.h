// Test support of the report dialogs: a script presenter that keeps every
// message box as "title: text" and answers from a list (the default button
// once the list runs out).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ScriptPresenter.h"

namespace qvmtest {

class AnswerScript : public qv::ui::ScriptPresenter {
public:
    int MessageBox(qv::ui::Ui&, const qv::ui::MessageBoxRequest& request) override {
        boxes.push_back(request.title + ": " + request.text);
        if (answers.empty()) return request.DefaultAnswer();
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> boxes;
    std::vector<int> answers;
};

}  // namespace qvmtest
