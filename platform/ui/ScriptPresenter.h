// A presenter that works the windows from a script: each time the modal
// loop is idle it runs the next step on the newest window. Steps are inputs
// (set, type, select, check, click, spin, press, grid), expected message
// boxes with their answers, file choices and dumps. Tests build the steps in
// code; `quorvane ui` reads them from script lines (docs/ui-scripts.md):
//
//   set ID TEXT          type ID TEXT        select ID TEXT
//   check ID [0|1|ROW]   click ID            spin ID up|down
//   press Next|Back|Finish|OK|Cancel|Apply|Help
//   answer "Title" "Text" BUTTON             choose FILE | choose -
//   grid press|release DAY HOUR              tab PAGE       dump
//
// The first step that cannot run (no window open, no such control, an
// action the control does not have, a message box nobody expected) stops
// the script: error() tells the line and the reason, nothing more is
// applied, and the open modal windows end with kDialogFailed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Ui.h"

namespace qv::ui {

class ScriptPresenter : public Presenter {
public:
    struct Step {
        enum class Kind { Input, Answer, Choose, Dump, Call };
        Kind kind = Kind::Input;
        int line = 0;  // the script line, 0 for a step made in code
        Input input;
        // Answer: the box expected and its answer.
        std::string title, text;
        int answer = 0;
        // Choose: the file chosen (nothing: the chooser is cancelled).
        std::optional<std::string> file;
        std::function<void(Ui&)> call;
    };

    // Steps in code.
    void AddInput(int control, std::string action, std::string value = {});
    void Press(const std::string& button) { AddInput(0, "press", button); }
    void ExpectMessageBox(std::string title, std::string text, int answer);
    void ChooseFile(std::optional<std::string> file);
    void AddDump();
    void AddCall(std::function<void(Ui&)> call);
    // A script line (blank lines and lines starting with '#' are nothing);
    // false with error() set for a line that does not parse.
    bool AddLine(const std::string& line, int lineNumber);
    // Script text, line by line; false at the first line that does not parse.
    bool AddScript(const std::string& text);

    // When the steps run out: more lines from here (interactive use; nothing
    // ends the script). Without it a script that runs out gives up.
    std::function<std::optional<std::string>()> moreLines;
    // Called after each input step was applied (refused ones too).
    std::function<void(Ui&, const Input&)> afterInput;
    // Where dumps and answered message boxes are written (default: kept in
    // output()).
    std::function<void(const std::string&)> print;

    const std::string& error() const { return error_; }
    // The steps read so far, in order (a presenter of its own may run them).
    const std::vector<Step>& steps() const { return steps_; }
    const std::string& output() const { return output_; }
    const std::vector<MessageBoxRequest>& messageBoxes() const { return boxes_; }
    const std::vector<std::string>& refusals() const { return refusals_; }
    // True when every step ran and every expected box came.
    bool Finished() const { return error_.empty() && next_ == steps_.size() && expected_.empty(); }

    Next Idle(Ui& ui) override;
    int MessageBox(Ui& ui, const MessageBoxRequest& request) override;
    std::optional<std::string> ChooseFile(Ui& ui, const FileRequest& request) override;
    void Refused(Ui& ui, uint32_t window, const Input& input, const std::string& reason) override;

private:
    void Fail(int line, const std::string& reason);
    void Write(const std::string& text);
    // Runs steps until one acted on a window; false when none is left.
    bool RunNext(Ui& ui);

    std::vector<Step> steps_;
    size_t next_ = 0;
    int currentLine_ = 0;
    std::vector<Step> expected_;  // answers not yet used, in order
    std::vector<Step> choices_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<std::string> refusals_;
    std::string error_;
    std::string output_;
};

// Splits a script line into words; a word in double quotes may hold blanks
// and the escapes \", \\, \t, \n and \r. False for an unmatched quote.
bool SplitScriptWords(const std::string& line, std::vector<std::string>* words);

}  // namespace qv::ui
