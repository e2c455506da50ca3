// The local web pages' forms: the selector byte picks what the rest is.
//   0: a posted body (application/x-www-form-urlencoded) for a dialog with a
//      control of every kind: decoded as the server decodes it, turned into
//      the inputs a script gives, and those applied to the dialog as the
//      presenter applies them; the dialog is then rendered again.
//   1: a window's description (JSON) read and rendered as a form.
// What must hold: a body decodes the same twice, and its fields encoded
// again decode to the same fields; the inputs of a form are the same twice,
// and the dialog takes every input the form check let through; a refused
// form gives a reason (the presenter then posts none of its inputs); no
// text of a window or of a post comes out of the renderer unescaped.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "host/WebDialogPage.h"
#include "host/WebServer.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Ui.h"

namespace {

using namespace quorvane;
using qv::ui::ControlKind;

// A dialog with a control of every kind the pages render.
std::unique_ptr<qv::ui::Dialog> EveryKind() {
    auto d = std::make_unique<qv::ui::Dialog>(300, "Every kind");
    d->Add(10, ControlKind::Static, "&Name");
    d->AddEdit(11, 10);
    d->AddEdit(12, 0).password = true;
    d->AddEdit(13, 5, true);
    d->AddUpDown(14, 13, 1, 100);
    d->Add(15, ControlKind::CheckBox, "&Remember");
    d->AddRadio(16, "Daily", true);
    d->AddRadio(17, "Weekly");
    d->SetCheck(16, 1);
    d->Add(18, ControlKind::DropDownList);
    d->itemList(18)->Add("First", 100);
    d->itemList(18)->Add("Second", 200);
    d->itemList(18)->Select(0);
    d->Add(19, ControlKind::TypeList);
    d->itemList(19)->Add("<H>Network", -1);
    d->itemList(19)->Add("Ping", 1);
    qv::ui::ListView& list = d->AddListView(20, {});
    list.checkImages = true;
    list.AddColumn("Host", 100);
    list.AddColumn("State", 60);
    list.AddItem("alpha", 1);
    list.SetCell(0, 1, "up");
    list.AddItem("beta", 2);
    d->Add(21, ControlKind::TreeView);
    uint32_t root = d->treeView(21)->Add(0, "Root", 5);
    d->treeView(21)->Add(root, "Leaf", 6);
    d->Add(22, ControlKind::Progress);
    d->Add(24, ControlKind::ScheduleGrid);
    d->AddButton(26, "&Test", {});
    d->Add(27, ControlKind::DropDownEdit, "typed");
    d->itemList(27)->Add("Known", 0);
    d->Add(28, ControlKind::ListBox);
    d->itemList(28)->Add("one", 0);
    d->itemList(28)->Add("two", 0);
    d->Add(29, ControlKind::Tab);
    d->itemList(29)->Add("General", 0);
    d->itemList(29)->Add("Advanced", 0);
    d->AddEdit(30, 0).visible = false;
    d->AddEdit(31, 0).enabled = false;
    d->AddEdit(32, 0).readOnly = true;
    d->AddButton(qv::ui::IDOK, "OK", {});
    d->AddButton(qv::ui::IDCANCEL, "Cancel", {});
    return d;
}

// Calls f with every text a window shows.
void ForEachText(WebWindow& w, const std::function<void(std::string&)>& f) {
    f(w.caption);
    f(w.dialogCaption);
    for (std::string& title : w.titles) f(title);
    for (auto& [name, enabled] : w.buttons) f(name);
    for (WebControl& c : w.controls) {
        f(c.text);
        for (std::string& column : c.columns) f(column);
        for (WebItem& item : c.items) {
            f(item.text);
            for (std::string& cell : item.cells) f(cell);
        }
    }
}

// A window rendered: the same twice, and with no more markup than the same
// window whose texts hold no markup characters (each one written as 'x'): a
// text's '<', '>', '"' or '\'' never comes out as it stands.
void CheckRendered(const WebWindow& w, const std::set<int>& pressed) {
    const std::string html = RenderWindow(w, "/s/T", "CSRF", pressed);
    QV_FUZZ_CHECK(html == RenderWindow(w, "/s/T", "CSRF", pressed), "a window renders otherwise twice");
    WebWindow plain = w;
    ForEachText(plain, [](std::string& text) {
        for (char& c : text)
            if (c == '<' || c == '>' || c == '"' || c == '\'') c = 'x';
    });
    const std::string plainHtml = RenderWindow(plain, "/s/T", "CSRF", pressed);
    for (char markup : {'<', '>', '"', '\''})
        QV_FUZZ_CHECK(std::count(html.begin(), html.end(), markup) == std::count(plainHtml.begin(), plainHtml.end(), markup),
                      std::string("a text's ") + markup + " comes out unescaped");
}

std::string Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void Post(const std::string& body) {
    FormFields fields, twice;
    const bool parsed = ParseFormBody(body, &fields);
    QV_FUZZ_CHECK(ParseFormBody(body, &twice) == parsed && twice == fields, "a body decodes otherwise twice");
    if (!parsed) return;
    std::string encoded;
    for (const auto& [key, value] : fields) encoded += (encoded.empty() ? "" : "&") + Encode(key) + "=" + Encode(value);
    FormFields back;
    QV_FUZZ_CHECK(ParseFormBody(encoded, &back) && back == fields, "fields encoded again decode otherwise");

    std::unique_ptr<qv::ui::Dialog> dialog = EveryKind();
    std::optional<WebWindow> window;
    std::set<int> pressed;
    // The dialog is shown while its runner works it, as the presenter's
    // modal loop shows it.
    qv::ui::Window host([&](qv::ui::Dialog& d) {
        window = ReadWindow(d.DescribeJson());
        QV_FUZZ_CHECK(window.has_value(), "a dialog's description does not read");
        // Every other post comes while a drag over the schedule grid is in
        // progress (an earlier post pressed a cell).
        if (body.size() % 2) {
            QV_FUZZ_CHECK(d.ApplyInput(qv::ui::Input{24, "grid-press", "0 0"}).empty(), "a grid cannot be pressed");
            pressed.insert(24);
        }
        std::vector<WebInput> inputs, again;
        std::string error, error2;
        const bool ok = FormInputs(*window, fields, pressed, &inputs, &error);
        QV_FUZZ_CHECK(FormInputs(*window, fields, pressed, &again, &error2) == ok && again == inputs && error == error2,
                      "a form gives other inputs twice");
        if (!ok) {
            QV_FUZZ_CHECK(!error.empty(), "a form refused without a reason");
            d.End(qv::ui::IDCANCEL);
            return;
        }
        for (const WebInput& input : inputs) {
            if (d.ended()) break;  // a button ended it
            const std::string refused = d.ApplyInput(qv::ui::Input{input.control, input.action, input.value});
            QV_FUZZ_CHECK(refused.empty(), "the dialog refused an input the form let through: " + input.action + " " +
                                                std::to_string(input.control) + " \"" + input.value + "\": " + refused);
        }
        window = ReadWindow(d.DescribeJson());
        QV_FUZZ_CHECK(window.has_value(), "a changed dialog's description does not read");
        if (!d.ended()) d.End(qv::ui::IDCANCEL);
    });
    dialog->DoModal(&host);
    if (window) CheckRendered(*window, pressed);
}

void Description(const std::string& json) {
    std::optional<WebWindow> window = ReadWindow(json);
    if (!window) return;
    CheckRendered(*window, {});
    CheckRendered(*window, {24});
    std::vector<WebInput> inputs;
    std::string error;
    FormInputs(*window, {{"c11", "x"}, {"press", "OK"}, {"click", "26"}}, {}, &inputs, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Selected in = qvfuzz::Select(data, size, 2);
    if (in.which == 0)
        Post(std::string(in.rest));
    else
        Description(std::string(in.rest));
    return 0;
}

// A post of every field kind and the dialog's description, for the seed
// corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    qvfuzz::WriteSeed("post", 0,
                      "csrf=CSRF&c11=hello+world&c12=pw%21&c13=42&k15=1&r16=17&c18=200&c19=1&s20=1&x20=0&x20=1"
                      "&s21=6&c27=Known&c28=1&update=1");
    qvfuzz::WriteSeed("post-click", 0, "csrf=CSRF&c11=x&click=26");
    qvfuzz::WriteSeed("post-press", 0, "csrf=CSRF&press=OK");
    qvfuzz::WriteSeed("post-grid", 0, "csrf=CSRF&grid=24%3A1%3A9");
    qvfuzz::WriteSeed("post-spin", 0, "csrf=CSRF&spin=14%3Aup");
    qvfuzz::WriteSeed("post-tab", 0, "csrf=CSRF&tabctl=29%3A1");
    qvfuzz::WriteSeed("description", 1, EveryKind()->DescribeJson());
    return 0;
}
