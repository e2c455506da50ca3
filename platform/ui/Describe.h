// How windows are described to presenters: the text dump (what tests
// compare and `--dump` prints) and the same content as JSON.
//
// Text: a header line per window, then one line per control:
//   ID KIND "TEXT" [disabled] [hidden] [focus] [bold] [VALUE]
// and below it, indented, its items (rows of lists with their item data and
// a "*" on the selected ones, tree items, the schedule grid's days).
#pragma once

#include <string>
#include <vector>

namespace qv::ui {

class Control;
class Dialog;

// A control as a presenter sees it.
struct ControlView {
    int id = 0;
    std::string kind;
    std::string text;
    bool enabled = true, visible = true, focus = false, bold = false;
    std::string value;               // the state beyond the text ("checked", "selection 2", ...)
    std::vector<std::string> items;  // one line per item
    int group = 0;                   // a radio button's group (the id of its first button); JSON only
    int tabIndex = 0;                // the place in the dialog's Tab order from 1 (0: none)
};

ControlView ViewOf(const Control& control, int focus);
std::string ControlLine(const ControlView& view);
std::string ControlJson(const ControlView& view);
// The controls of a dialog, one line each (and its items), each line led by
// indent.
std::string DialogBodyText(const Dialog& dialog, const std::string& indent);
// {"dialog":N,"caption":...,"focus":N,"controls":[...]}
std::string DialogBodyJson(const Dialog& dialog);
// A text in double quotes with \" \\ \t \n \r and \xNN escapes.
std::string QuoteText(const std::string& text);
// A JSON string.
std::string JsonText(const std::string& text);

}  // namespace qv::ui
