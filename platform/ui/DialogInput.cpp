// A person's input applied to a dialog: each action checks that the control
// is there, shown, enabled and of a kind that has the action, changes the
// control as the platform's control would, and sends the dialog the command
// or notification that control sends. A refused input changes nothing.
#include <algorithm>
#include <cstdlib>

#include "platform/text/Ascii.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Ui.h"

namespace qv::ui {

namespace {

// Reads "#N" as a zero-based position: "#12" gives 12, while "12", "#" and "#12x" give false and
// leave *index alone, so the callers then look the value up as text.
bool ParseIndex(const std::string& value, int* index) {
    if (value.size() < 2 || value[0] != '#') return false;
    char* end = nullptr;
    long n = std::strtol(value.c_str() + 1, &end, 10);
    // strtol answers LONG_MAX or LONG_MIN for a number too large for it, so the bounds refuse that
    // as well, and the cap keeps the narrowing to int exact.
    if (*end != '\0' || n < 0 || n > 1000000) return false;
    *index = static_cast<int>(n);
    return true;
}

// A day by number (0 Sunday .. 6) or by the first three letters of its name.
bool ParseDay(const std::string& text, int* day) {
    static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '6') {
        *day = text[0] - '0';
        return true;
    }
    // A prefix is enough, so "Mon" and "monday" both give 1 while "mo" gives none. A number of two
    // digits such as "10" also comes here and matches nothing.
    for (int d = 0; d < 7; ++d)
        if (text.size() >= 3 && text::StartsWithNoCase(text, kDays[d])) {
            *day = d;
            return true;
        }
    return false;
}

// Splits at the first space: "mon 9" and "1 9" both give day 1, hour 9. *day may already be
// written when the hour is refused, so use the pair only after true.
bool ParseCell(const std::string& value, int* day, int* hour) {
    size_t space = value.find(' ');
    if (space == std::string::npos) return false;
    if (!ParseDay(value.substr(0, space), day)) return false;
    std::string h = value.substr(space + 1);
    char* end = nullptr;
    long n = std::strtol(h.c_str(), &end, 10);
    // For an empty text strtol stops at once with 0, so without the test for empty "mon " would
    // pass as hour 0.
    if (h.empty() || *end != '\0' || n < 0 || n > 23) return false;
    *hour = static_cast<int>(n);
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The row of a list view by "#index", by exact text, or by text without
// regard to case; -1 when none.
int FindRow(const ListView& list, const std::string& value) {
    int index;
    // A well-formed "#N" is a position and nothing else: with three rows "#3" gives -1 and is not
    // tried as a row's text.
    if (ParseIndex(value, &index)) return index < static_cast<int>(list.rows().size()) ? index : -1;
    // The exact match goes first so that rows differing only in case can each be reached by their
    // own spelling; the loop below answers the first row that matches loosely.
    int row = list.Find(value);
    if (row >= 0) return row;
    for (size_t i = 0; i < list.rows().size(); ++i)
        if (text::EqualsNoCase(list.rows()[i].cells[0], value)) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The guards run from the window to the control to the action, and each refusal returns its reason
// before the control is changed. The branches change the control first and send the command or
// notification after, so a handler reads the new state.
std::string Dialog::ApplyInput(const Input& input) {
    if (!shown_ || ended_) return "the window has ended";
    if (input.action == "press") {
        int button = AnswerOf(input.value);
        if (input.value == "Help" || input.value == "help") button = IDHELP;
        if (button != IDOK && button != IDCANCEL && button != IDHELP)
            return "a dialog has no " + input.value + " button to press";
        Control* c = control(button);
        if (!c) return "the dialog has no " + input.value + " button";
        if (!c->enabled || !c->visible) return "the " + input.value + " button is disabled";
        Press(button);
        Changed();
        return {};
    }
    Control* c = control(input.control);
    // A grid input without an id is for the dialog's schedule grid.
    if (!c && input.control == 0 && input.action.starts_with("grid-"))
        for (auto& each : controls_)
            if (each->kind == ControlKind::ScheduleGrid) {
                // The first grid among the controls is taken, and the tests for hidden and
                // disabled below apply to it as if its id had been given.
                c = each.get();
                break;
            }
    if (!c) return "the window has no control " + std::to_string(input.control);
    if (!c->visible) return "control " + std::to_string(input.control) + " is hidden";
    if (!c->enabled) return "control " + std::to_string(input.control) + " is disabled";
    const std::string kind = KindName(c->kind);
    auto noAction = [&] { return "control " + std::to_string(c->id) + " (" + kind + ") has no action " + input.action; };
    // Taken from the control, not from the input: for a grid found without an id input.control is
    // 0, and the handlers need the real id.
    const int id = c->id;

    if (input.action == "set") {
        // Replaces the text outright, without the limit and read-only tests that typing meets.
        // Only a control that takes typing reports the change with EN_CHANGE.
        if (c->kind == ControlKind::ScheduleGrid || c->kind == ControlKind::Progress) return noAction();
        c->text = input.value;
        if (c->TakesTyping()) Command(id, EN_CHANGE);
    } else if (input.action == "type") {
        if (!c->TakesTyping()) return noAction();
        if (c->readOnly) return "control " + std::to_string(id) + " is read-only";
        // Type's answer is nonzero when characters were lost, which costs one beep however many
        // they were. What was accepted stays, and EN_CHANGE goes out either way.
        if (c->Type(input.value) != 0) Beep();
        Command(id, EN_CHANGE);
    } else if (input.action == "select") {
        switch (c->kind) {
        case ControlKind::DropDownList:
        case ControlKind::DropDownEdit:
        case ControlKind::ListBox:
        case ControlKind::TypeList:
        case ControlKind::Tab: {
            int index;
            if (!ParseIndex(input.value, &index)) index = c->items.Find(input.value);
            // One test refuses both a "#N" past the last item and a text that was not found.
            if (index < 0 || index >= static_cast<int>(c->items.size()))
                return "control " + std::to_string(id) + " has no item " + Quoted(input.value);
            c->items.Select(index);
            if (c->kind == ControlKind::DropDownEdit) c->text = c->items.items()[static_cast<size_t>(index)].text;
            // A tab reports through onNotify with the new index as data, the other lists through
            // onCommand with CBN_SELCHANGE. Selecting the item that is already selected reports
            // too.
            if (c->kind == ControlKind::Tab)
                Notify(id, TCN_SELCHANGE, index);
            else
                Command(id, CBN_SELCHANGE);
            break;
        }
        case ControlKind::ListView: {
            int row = FindRow(*c->list, input.value);
            if (row < 0) return "control " + std::to_string(id) + " has no row " + Quoted(input.value);
            c->list->Select(row);
            Notify(id, LVN_ITEMCHANGED, row);
            break;
        }
        case ControlKind::TreeView: {
            uint32_t item = c->tree->Find(input.value);
            // Tree items are known by id, not by position, and 0 means no item.
            if (item == 0) return "control " + std::to_string(id) + " has no item " + Quoted(input.value);
            c->tree->Select(item);
            Notify(id, TVN_SELCHANGED, item);
            break;
        }
        default: return noAction();
        }
    } else if (input.action == "check") {
        if (c->kind == ControlKind::CheckBox) {
            // Any value but "0", an empty one included, asks for a checked box. Press is called
            // only when the state differs, so asking for what is already there sends no command.
            int want = input.value == "0" ? 0 : 1;
            if (c->check != want) Press(id);
        } else if (c->kind == ControlKind::RadioButton) {
            if (input.value == "0") return "a radio button is cleared by checking another";
            Press(id);
        } else if (c->kind == ControlKind::ListView && c->list->checkImages) {
            int row = FindRow(*c->list, input.value);
            if (row < 0) return "control " + std::to_string(id) + " has no row " + Quoted(input.value);
            // The value names the row, not the wanted state: each input flips the mark, and the
            // same input twice restores it.
            c->list->SetChecked(static_cast<size_t>(row), !c->list->checked(static_cast<size_t>(row)));
            Notify(id, LVN_ITEMCHANGED, row);
        } else {
            return noAction();
        }
    } else if (input.action == "click") {
        if (c->kind == ControlKind::PushButton || c->kind == ControlKind::DefaultPushButton ||
            c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton) {
            Press(id);
        } else if (c->kind == ControlKind::ListView || c->kind == ControlKind::TreeView) {
            // The lists have no press, so a click reports a double click. It selects nothing and
            // carries no row, so a handler has to read the selection from the control.
            Notify(id, NM_DBLCLK, 0);
        } else if (c->kind == ControlKind::ListBox) {
            Command(id, LBN_DBLCLK);
        } else {
            return noAction();
        }
    } else if (input.action == "spin") {
        if (c->kind != ControlKind::UpDown) return noAction();
        if (input.value != "up" && input.value != "down") return "spin takes up or down, not " + Quoted(input.value);
        // The platform's up-down runs from its high end down: the up arrow
        // moves by -1.
        const intptr_t delta = input.value == "up" ? -1 : 1;
        // The handler is asked first. A nonzero answer leaves the buddy alone; 0, which is also
        // the answer without a handler, lets the default step run.
        if (Notify(id, UDN_DELTAPOS, delta) == 0) {
            Control* buddy = control(c->buddy);
            if (buddy) {
                unsigned value = 0;
                GetUnsigned(c->buddy, &value);
                // The number moves against delta, so up (-1) adds 1. The signed type matters at
                // the low end: from 0, down gives -1, which a range of 1 to 100 clamps to 1, where
                // an unsigned value would wrap and clamp to 100.
                long next = static_cast<long>(value) + (delta <= 0 ? 1 : -1);
                // The range may be given with its high end first, and std::clamp needs its low
                // bound not above its high one.
                next = std::clamp<long>(next, std::min(c->rangeMin, c->rangeMax), std::max(c->rangeMin, c->rangeMax));
                SetText(c->buddy, std::to_string(next));
                Command(c->buddy, EN_CHANGE);
            }
        }
    } else if (input.action == "grid-press" || input.action == "grid-release") {
        if (c->kind != ControlKind::ScheduleGrid) return noAction();
        int day, hour;
        if (!ParseCell(input.value, &day, &hour)) return "no cell " + Quoted(input.value) + " (DAY HOUR)";
        if (input.action == "grid-press") {
            c->anchor = std::make_pair(day, hour);
            // Nothing is painted yet. The press fixes the state for the whole drag, the opposite
            // of the pressed cell.
            c->paintOn = !c->hours[static_cast<size_t>(day)][static_cast<size_t>(hour)];
        } else {
            if (!c->anchor) return "control " + std::to_string(id) + " was not pressed";
            auto [d0, h0] = *c->anchor;
            // Paints the rectangle between both corners, in whichever direction the drag went:
            // from "mon 9" to "tue 11" is 2 days by 3 hours, 6 cells. They all take paintOn; none
            // is flipped by itself.
            for (int d = std::min(d0, day); d <= std::max(d0, day); ++d)
                for (int h = std::min(h0, hour); h <= std::max(h0, hour); ++h)
                    c->hours[static_cast<size_t>(d)][static_cast<size_t>(h)] = c->paintOn;
            // Each release needs its own press, so a second one is refused.
            c->anchor.reset();
            Command(id, BN_CLICKED);
        }
    } else {
        return "no action " + Quoted(input.action);
    }
    // Comes after the handlers have run, so the presenter is told once, of the state they left.
    Changed();
    return {};
}

}  // namespace qv::ui
