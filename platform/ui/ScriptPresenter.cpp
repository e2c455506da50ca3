/*
 * Drives the windows from a list of steps. Script lines go through SplitScriptWords and AddLine
 * into steps_, the list that the methods for code fill too. The modal loop calls Idle, and RunNext
 * walks the list from next_: answers and file choices move to the queues expected_ and choices_,
 * dumps are written, and an input or a call ends the turn. Message boxes and file choosers take
 * from the front of those queues, so a scripted answer has to stand before the input that needs
 * it. error_ holds the first failure, and while it is set RunNext runs no step.
 */
#include "platform/ui/ScriptPresenter.h"

#include <cstdlib>

#include "platform/ui/Describe.h"

namespace qv::ui {

namespace {

// At most nine digits are taken, so the largest id is 999999999, which fits a 32-bit int and keeps
// atoi from overflowing. Signs and blanks are refused, and *id is untouched on failure.
bool ParseId(const std::string& word, int* id) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    *id = std::atoi(word.c_str());
    return true;
}

// The rest of the words from index `from`, joined by one blank.
std::string Rest(const std::vector<std::string>& words, size_t from) {
    std::string out;
    // An index past the last word gives an empty string. Blanks between unquoted words shrink to
    // one: a text typed with three blanks between two words arrives with one, unless it was
    // quoted.
    for (size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

}  // namespace

// Quotes open a quoted word only at the start of a word: a"b" is one word with its quotes kept,
// while "a"b gives the two words a and b. A pair of quotes with nothing between them gives an
// empty word. On false, *words still holds the words before the open quote.
bool SplitScriptWords(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // Without this, blanks at the end of a line would add an empty word.
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    word.push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word.push_back(c);
                }
            }
            if (!closed) return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        }
        words->push_back(std::move(word));
    }
    return true;
}

void ScriptPresenter::AddInput(int control, std::string action, std::string value) {
    Step step;
    // The line number stays 0 here; AddLine fills it in for steps that come from a script.
    step.input = Input{control, std::move(action), std::move(value)};
    steps_.push_back(std::move(step));
}

// The expectation counts from the moment RunNext passes this step, so it must be added ahead of
// the input that raises the box. Several are used up in the order they were added.
void ScriptPresenter::ExpectMessageBox(std::string title, std::string text, int answer) {
    Step step;
    step.kind = Step::Kind::Answer;
    step.title = std::move(title);
    step.text = std::move(text);
    step.answer = answer;
    steps_.push_back(std::move(step));
}

void ScriptPresenter::ChooseFile(std::optional<std::string> file) {
    Step step;
    step.kind = Step::Kind::Choose;
    step.file = std::move(file);
    steps_.push_back(std::move(step));
}

void ScriptPresenter::AddDump() {
    Step step;
    step.kind = Step::Kind::Dump;
    steps_.push_back(std::move(step));
}

void ScriptPresenter::AddCall(std::function<void(Ui&)> call) {
    Step step;
    step.kind = Step::Kind::Call;
    step.call = std::move(call);
    steps_.push_back(std::move(step));
}

bool ScriptPresenter::AddLine(const std::string& line, int lineNumber) {
    std::vector<std::string> w;
    if (!SplitScriptWords(line, &w)) {
        Fail(lineNumber, "a quote is not closed");
        return false;
    }
    // A quoted empty first word is no problem here: index 0 of an empty string reads its
    // terminating null, and the line then ends as an unknown command.
    if (w.empty() || w[0][0] == '#') return true;
    const size_t before = steps_.size();
    const std::string& verb = w[0];
    int id = 0;
    if (verb == "set" || verb == "type" || verb == "select") {
        if (w.size() < 2 || !ParseId(w[1], &id)) {
            Fail(lineNumber, verb + " needs a control id");
            return false;
        }
        // Only select insists on a value. A set or type with just an id passes an empty text on.
        if (w.size() < 3 && verb == "select") {
            Fail(lineNumber, "select needs an item");
            return false;
        }
        AddInput(id, verb, Rest(w, 2));
    } else if (verb == "check" || verb == "click" || verb == "spin") {
        if (w.size() < 2 || !ParseId(w[1], &id)) {
            Fail(lineNumber, verb + " needs a control id");
            return false;
        }
        if (verb == "spin" && (w.size() != 3 || (w[2] != "up" && w[2] != "down"))) {
            Fail(lineNumber, "spin needs up or down");
            return false;
        }
        // A check without a value means "1". For click the value is normally empty, and any
        // further words are passed along.
        AddInput(id, verb, verb == "check" && w.size() < 3 ? "1" : Rest(w, 2));
    } else if (verb == "press") {
        static const char* const kButtons[] = {"Next", "Back", "Finish", "OK", "Cancel", "Apply", "Help"};
        bool known = false;
        for (const char* b : kButtons) known = known || (w.size() == 2 && w[1] == b);
        if (!known) {
            Fail(lineNumber, "press needs one of Next, Back, Finish, OK, Cancel, Apply, Help");
            return false;
        }
        Press(w[1]);
    } else if (verb == "answer") {
        // Exactly four words, so a title or text with blanks has to be quoted. AnswerOf gives 0
        // for a name that is not in its table.
        if (w.size() != 4 || AnswerOf(w[3]) == 0) {
            Fail(lineNumber, "answer needs \"Title\" \"Text\" and a button (OK, Cancel, Yes, No, Retry, Abort, Ignore)");
            return false;
        }
        ExpectMessageBox(w[1], w[2], AnswerOf(w[3]));
    } else if (verb == "choose") {
        if (w.size() != 2) {
            Fail(lineNumber, "choose needs a file name, or - to cancel");
            return false;
        }
        // The quotes are gone after splitting, so a quoted - cancels as well.
        ChooseFile(w[1] == "-" ? std::nullopt : std::optional<std::string>(w[1]));
    } else if (verb == "grid") {
        if (w.size() != 4 || (w[1] != "press" && w[1] != "release")) {
            Fail(lineNumber, "grid needs press or release, a day and an hour");
            return false;
        }
        // Day and hour are passed on unchecked: grid press 2 9 becomes the action grid-press with
        // the value "2 9".
        AddInput(0, "grid-" + w[1], w[2] + " " + w[3]);
    } else if (verb == "tab") {
        if (w.size() < 2) {
            Fail(lineNumber, "tab needs a page index or title");
            return false;
        }
        AddInput(0, "tab", Rest(w, 1));
    } else if (verb == "dump") {
        AddDump();
    } else {
        Fail(lineNumber, "no command " + QuoteText(verb));
        return false;
    }
    // Stamps the line on whatever this call appended, so that a later failure of the step can name
    // it.
    for (size_t i = before; i < steps_.size(); ++i) steps_[i].line = lineNumber;
    return true;
}

bool ScriptPresenter::AddScript(const std::string& text) {
    int number = 0;
    size_t start = 0;
    // The <= lets an empty last line through, so "dump\n" is read as two lines, the second one
    // empty. It also ends the loop, since start becomes size + 1 after the last line. Steps of the
    // lines before a bad one stay in steps_, but the error keeps them from running.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++number;
        if (!AddLine(text.substr(start, end - start), number)) return false;
        start = end + 1;
    }
    return true;
}

void ScriptPresenter::Fail(int line, const std::string& reason) {
    // The first reason is kept, because later failures are often just consequences of it.
    if (!error_.empty()) return;
    error_ = line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
}

void ScriptPresenter::Write(const std::string& text) {
    if (print)
        print(text);
    else
        output_ += text;
}

// True means that the turn is used up by an input or a call, and the modal loop pumps again before
// it asks for more. Answers, choices and dumps act on no window, so the loop goes straight on to
// the next step.
bool ScriptPresenter::RunNext(Ui& ui) {
    while (error_.empty()) {
        if (next_ >= steps_.size()) {
            if (!moreLines) return false;
            std::optional<std::string> line = moreLines();
            if (!line) return false;
            // Parsed lines join steps_ and are run by the next round of this loop. A blank line
            // adds nothing and the round simply reads another.
            if (!AddLine(*line, currentLine_ + 1)) {
                // An interactive line that does not parse is reported and
                // skipped; the person types another.
                Write(error_ + "\n");
                error_.clear();
            }
            ++currentLine_;
            continue;
        }
        // next_ moves on before the step runs. An input can open a modal window whose own loop
        // calls Idle again, and that inner call must get the following step and not this one.
        Step& step = steps_[next_++];
        currentLine_ = step.line ? step.line : currentLine_;
        switch (step.kind) {
        case Step::Kind::Answer: expected_.push_back(step); continue;
        case Step::Kind::Choose: choices_.push_back(step); continue;
        case Step::Kind::Dump:
            if (ui.Top() == 0)
                Write("(no window)\n");
            else
                Write(ui.DescribeText(ui.Top()));
            continue;
        case Step::Kind::Call: step.call(ui); return true;
        case Step::Kind::Input: {
            if (ui.Top() == 0) {
                Fail(step.line, "no window is open");
                return false;
            }
            // A refusal is reported through Refused, which fails the script.
            ui.Apply(ui.Top(), step.input);
            if (afterInput) afterInput(ui, step.input);
            // In a script without moreLines, Refused has set error_ during Apply, so a refused
            // input answers false here and Idle gives up.
            return error_.empty();
        }
        }
    }
    return false;
}

Presenter::Next ScriptPresenter::Idle(Ui& ui) {
    return RunNext(ui) ? Next::Acted : Next::GiveUp;
}

// Records the box in any case, then picks the answer from one of four sources: the default after
// an earlier failure, a typed line, the front of expected_, or the default together with a new
// failure.
int ScriptPresenter::MessageBox(Ui&, const MessageBoxRequest& request) {
    boxes_.push_back(request);
    std::string shown = "message box " + QuoteText(request.title) + " " + QuoteText(request.text);
    if (!request.Icon().empty()) shown += " icon " + request.Icon();
    if (!error_.empty()) return request.DefaultAnswer();
    // Queued answers go first even in interactive use; the person is asked when none is left.
    if (expected_.empty() && moreLines) {
        // Asked of the person at the terminal.
        std::string buttons;
        for (const std::string& b : request.Buttons()) buttons += " " + b;
        for (;;) {
            Write(shown + " (answer:" + buttons + ")\n");
            std::optional<std::string> line = moreLines();
            if (!line) return request.DefaultAnswer();
            ++currentLine_;
            std::vector<std::string> w;
            // Takes exactly one word spelled as the button is, capitals included. Anything else
            // shows the box again.
            if (SplitScriptWords(*line, &w) && w.size() == 1)
                for (const std::string& b : request.Buttons())
                    if (b == w[0]) return AnswerOf(b);
        }
    }
    if (expected_.empty()) {
        Fail(currentLine_, "an unexpected " + shown);
        return request.DefaultAnswer();
    }
    // A copy, since the erase below destroys the element that front() refers to.
    Step expected = expected_.front();
    expected_.erase(expected_.begin());
    // Title and text must both match exactly. The expectation is already used up at this point,
    // even when it does not fit.
    if (expected.title != request.title || expected.text != request.text) {
        Fail(expected.line ? expected.line : currentLine_,
             "expected message box " + QuoteText(expected.title) + " " + QuoteText(expected.text) + ", came " + shown);
        return request.DefaultAnswer();
    }
    Write(shown + " answered " + AnswerName(expected.answer) + "\n");
    // Not compared with the box's buttons here. Ui::MessageBox does that and puts the default in
    // place of an answer the box does not offer.
    return expected.answer;
}

std::optional<std::string> ScriptPresenter::ChooseFile(Ui&, const FileRequest& request) {
    // Unlike a message box, a chooser is not asked of the person through moreLines: a choose step
    // must already have been passed.
    if (choices_.empty()) {
        Fail(currentLine_, std::string("an unexpected file chooser ") + QuoteText(request.title));
        return std::nullopt;
    }
    Step choice = choices_.front();
    choices_.erase(choices_.begin());
    Write("file chooser " + QuoteText(request.title) + " answered " + (choice.file ? QuoteText(*choice.file) : "cancel") + "\n");
    return choice.file;
}

void ScriptPresenter::Refused(Ui&, uint32_t window, const Input& input, const std::string& reason) {
    refusals_.push_back("window " + std::to_string(window) + ": " + input.action + ": " + reason);
    if (moreLines)
        Write("refused: " + reason + "\n");  // the person types another line
    else
        Fail(currentLine_, reason);
}

}  // namespace qv::ui
