// Windows of the dialog model as web forms: every kind of control rendered
// from its description, every text escaped, passwords never sent back, and
// posted forms turned into the inputs a script gives, refused when a field
// does not fit the window.
#include "host/WebDialogPage.h"

#include <gtest/gtest.h>

#include "platform/ui/Dialog.h"

namespace quorvane {
namespace {

using qv::ui::ControlKind;

// A dialog with a control of every kind.
std::unique_ptr<qv::ui::Dialog> EveryKind() {
    // Controls 10 to 32 are added in id order, and the tests below rely on these ids, texts and
    // states, so a change here has to be followed through their expected strings. The caption
    // mixes angle brackets, an ampersand and quotes to exercise both JSON and HTML escaping.
    auto d = std::make_unique<qv::ui::Dialog>(300, "All <Kinds> & \"More\"");
    d->Add(10, ControlKind::Static, "&Name <b>");
    d->AddEdit(11, 10);
    // A limit of 0 means no limit: edit 31, also made with 0, is expected to render with no
    // maxlength attribute.
    d->AddEdit(12, 0).password = true;
    d->SetText(12, "hunter2-secret");
    d->AddEdit(13, 5, true);
    // The up-down names edit 13 as its buddy and runs from 1 to 100. Its clicks are posted under
    // its own id, as in "14:up".
    d->AddUpDown(14, 13, 1, 100);
    d->Add(15, ControlKind::CheckBox, "&Remember");
    // The true flag opens a radio group, which button 17 then joins. The group takes the id of its
    // first button, so both render as field r16 and differ only in their value, 16 or 17.
    d->AddRadio(16, "Daily", true);
    d->AddRadio(17, "Weekly");
    d->SetCheck(16, 1);
    d->Add(18, ControlKind::DropDownList);
    // The data values 100 and 200 differ from the row numbers 0 and 1, so a mix-up of the two
    // would show: the form carries the data, while the resulting input names the row.
    d->itemList(18)->Add("First", 100);
    d->itemList(18)->Add("Second <i>", 200);
    d->itemList(18)->Select(0);
    d->Add(19, ControlKind::TypeList);
    // The <H> prefix marks a heading row and is dropped from the rendered text. The option's value
    // is the row, "#0", instead of the data -1.
    d->itemList(19)->Add("<H>Network", -1);
    d->itemList(19)->Add("Ping", 1);
    qv::ui::ListView& list = d->AddListView(20, {});
    // With check images on, an added row starts at state 1 (clear), and SetChecked moves it to 2.
    list.checkImages = true;
    list.AddColumn("Host", 100);
    list.AddColumn("State", 60);
    list.AddItem("alpha", 1);
    list.SetCell(0, 1, "up");
    list.AddItem("beta", 2);
    list.SetChecked(1, true);
    d->Add(21, ControlKind::TreeView);
    // Add returns the handle that the next call passes as parent; parent 0 puts an item at the top
    // level. Leaf gets handle 2, which the form cases post.
    uint32_t root = d->treeView(21)->Add(0, "Root", 5);
    d->treeView(21)->Add(root, "Leaf", 6);
    d->treeView(21)->Add(0, "Other", 7);
    qv::ui::Control& progress = d->Add(22, ControlKind::Progress);
    progress.position = 40;
    d->Add(23, ControlKind::Picture).bitmap = 129;
    d->Add(24, ControlKind::ScheduleGrid);
    // Indexed by day, then hour: this cell renders as "24:1:9" with the class "on".
    d->control(24)->hours[1][9] = true;
    d->Add(25, ControlKind::Group, "Options");
    d->AddButton(26, "&Test <now>", {});
    d->Add(27, ControlKind::DropDownEdit, "typed");
    d->itemList(27)->Add("Known", 0);
    d->Add(28, ControlKind::ListBox);
    d->itemList(28)->Add("one", 0);
    d->itemList(28)->Add("two", 0);
    d->Add(29, ControlKind::Tab);
    d->itemList(29)->Add("General", 0);
    d->itemList(29)->Add("Advanced", 0);
    // The last three edits are hidden, disabled and read-only in turn, one for each way a posted
    // text can be refused because of the control's state.
    d->AddEdit(30, 0).visible = false;
    d->AddEdit(31, 0).enabled = false;
    d->AddEdit(32, 0).readOnly = true;
    return d;
}

WebWindow Read(const qv::ui::Window& window) {
    // The JSON comes from the real dialog model, so a change in the description's format shows up
    // here as a failed read.
    std::optional<WebWindow> w = ReadWindow(window.DescribeJson());
    // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value. A
    // failed read prints the JSON and yields an empty window.
    EXPECT_TRUE(w.has_value()) << window.DescribeJson();
    return w.value_or(WebWindow{});
}

TEST(WebDialogPage, ReadsEveryKindFromTheDescription) {
    auto d = EveryKind();
    WebWindow w = Read(*d);
    EXPECT_EQ(w.type, "dialog");
    EXPECT_EQ(w.caption, "All <Kinds> & \"More\"");
    // Ids 10 to 32 make 23 controls. The hidden edit 30 is counted too: hidden controls stay in
    // the record and are left out only when rendering.
    EXPECT_EQ(w.controls.size(), 23u);
    EXPECT_EQ(w.Control(11)->limit, 10u);
    EXPECT_TRUE(w.Control(12)->password);
    EXPECT_TRUE(w.Control(12)->passwordSet);
    // The model holds a password text, yet only the passwordSet flag reaches the record, so
    // rendering has nothing to leak.
    EXPECT_TRUE(w.Control(12)->text.empty());
    EXPECT_TRUE(w.Control(13)->number);
    EXPECT_EQ(w.Control(14)->buddy, 13);
    EXPECT_EQ(w.Control(17)->group, 16);
    // Checked with ASSERT because the next lines index into the rows, which would be out of range
    // in a shorter list.
    ASSERT_EQ(w.Control(18)->items.size(), 2u);
    EXPECT_EQ(w.Control(18)->items[1].text, "Second <i>");
    EXPECT_EQ(w.Control(18)->items[1].data, 200);
    EXPECT_EQ(w.Control(18)->selection, 0);
    EXPECT_TRUE(w.Control(19)->items[0].heading);
    EXPECT_EQ(w.Control(19)->items[0].data, -1);
    ASSERT_EQ(w.Control(20)->items.size(), 2u);
    EXPECT_EQ(w.Control(20)->columns, (std::vector<std::string>{"Host", "State"}));
    EXPECT_EQ(w.Control(20)->items[0].cells, (std::vector<std::string>{"alpha", "up"}));
    EXPECT_EQ(w.Control(20)->items[0].state, 1);
    EXPECT_EQ(w.Control(20)->items[1].state, 2);
    ASSERT_EQ(w.Control(21)->items.size(), 3u);
    // Items come parent first, with children before the next sibling: Root, Leaf, Other. The depth
    // alone tells that Leaf sits under Root.
    EXPECT_EQ(w.Control(21)->items[1].text, "Leaf");
    EXPECT_EQ(w.Control(21)->items[1].depth, 1);
    EXPECT_EQ(w.Control(21)->items[2].depth, 0);
    EXPECT_EQ(w.Control(22)->position, 40);
    EXPECT_EQ(w.Control(23)->bitmap, 129);
    ASSERT_EQ(w.Control(24)->hours.size(), 7u);
    EXPECT_EQ(w.Control(24)->hours[1][9], '#');
    EXPECT_FALSE(w.Control(30)->visible);
    EXPECT_TRUE(w.Control(32)->readOnly);
}

TEST(WebDialogPage, TheDialogsTabOrderBecomesTabindex) {
    qv::ui::Dialog d(1, "Tabs");
    d.AddEdit(11, 10);
    d.AddButton(12, "&Go", {});
    d.AddEdit(13);
    // The order is the reverse of how the controls were added, so button 12 gets tabindex 1 and
    // edit 11 gets 2. Edit 13 is not listed, keeps place 0 and must get no tabindex attribute.
    d.tabOrder = {12, 11};
    const std::string html = RenderWindow(Read(d), "/s/T", "CSRF");
    EXPECT_NE(html.find("<input name=\"c11\" aria-label=\"control 11\" type=\"text\" value=\"\" maxlength=\"10\" tabindex=\"2\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<button name=\"click\" value=\"12\" tabindex=\"1\">Go</button>"), std::string::npos) << html;
    EXPECT_EQ(html.find("c13\" aria-label=\"control 13\" type=\"text\" value=\"\" tabindex"), std::string::npos) << html;
}

TEST(WebDialogPage, RendersEachKindAsItsFormElement) {
    auto d = EveryKind();
    const std::string html = RenderWindow(Read(*d), "/s/T", "CSRF");
    // Snippets are searched for independently, so their order in the page is not tested. Within a
    // snippet the order of attributes does matter, and a change to it in RenderWindow breaks the
    // match.
    const char* expected[] = {
        "action=\"/s/T/w/0\"",
        "name=\"csrf\" value=\"CSRF\"",
        "<input name=\"c11\" aria-label=\"control 11\" type=\"text\" value=\"\" maxlength=\"10\">",
        "name=\"c12\" aria-label=\"control 12\" type=\"password\" value=\"\"",
        "A password is set",
        "maxlength=\"5\" inputmode=\"numeric\"",
        "<button name=\"spin\" value=\"14:down\"",
        "<button name=\"spin\" value=\"14:up\"",
        "<input type=\"checkbox\" name=\"k15\" value=\"1\"> Remember",
        "<input type=\"radio\" name=\"r16\" value=\"16\" checked> Daily",
        "<input type=\"radio\" name=\"r16\" value=\"17\"> Weekly",
        "<option value=\"100\" selected>First</option>",
        "<option value=\"200\">Second &lt;i&gt;</option>",
        "<option value=\"#0\" class=\"heading\">Network</option>",
        "<th>Host</th><th>State</th>",
        "<input type=\"checkbox\" name=\"x20\" value=\"1\" aria-label=\"check row 1\" checked>",
        "<td>alpha</td><td>up</td>",
        "<ul class=\"tree\">",
        "<ul><li><label><input type=\"radio\" name=\"s21\" value=\"2\"> Leaf</label></li></ul>",
        "<progress max=\"100\" value=\"40\">",
        "[picture: bitmap 129]",
        "<button name=\"grid\" value=\"24:1:9\" class=\"on\"",
        "<th colspan=\"6\">Midnight</th><th colspan=\"6\">6 AM</th><th colspan=\"6\">Noon</th>",
        "<th class=\"day\">Wednesday</th>",
        "</span> Not Monitored <span class=\"box on\"></span> Monitored</div>",
        "<div class=\"group\">Options</div>",
        "<button name=\"click\" value=\"26\">Test &lt;now&gt;</button>",
        "list=\"l27\"",
        "<select name=\"c28\" aria-label=\"control 28\" size=\"2\">",
        "<button name=\"tabctl\" value=\"29:1\">Advanced</button>",
        "name=\"c31\" aria-label=\"control 31\" type=\"text\" value=\"\" disabled",
        "readonly",
    };
    for (const char* snippet : expected) EXPECT_NE(html.find(snippet), std::string::npos) << snippet << "\n" << html;
    // The schedule grid is 7 days of 24 hours.
    size_t cells = 0;
    // Stepping one past each match keeps find from returning the same one again; npos ends the
    // loop.
    for (size_t at = 0; (at = html.find("name=\"grid\"", at)) != std::string::npos; ++at) ++cells;
    EXPECT_EQ(cells, 7u * 24u);
    EXPECT_EQ(html.find("c30"), std::string::npos);  // hidden controls are not shown
}

TEST(WebDialogPage, EveryTextIsEscapedAndNoPasswordIsSentBack) {
    auto d = std::make_unique<qv::ui::Dialog>(1, "<script>alert(1)</script>");
    d->Add(10, ControlKind::Static, "<script>alert(2)</script>");
    d->AddEdit(11, 0);
    // The leading quote and bracket would close the value attribute and the input tag if written
    // out raw.
    d->SetText(11, "\"><script>alert(3)</script>");
    d->Add(12, ControlKind::DropDownList);
    d->itemList(12)->Add("<img src=x onerror=alert(4)>", 0);
    d->AddListView(13, {}).AddItem("<script>alert(5)</script>", 0);
    d->AddEdit(14, 0).password = true;
    // The check below looks for "s3cr", the part before the first character that escaping would
    // alter, so a leaked password is found whether escaped or not.
    d->SetText(14, "s3cr\"et<");
    const std::string html = RenderWindow(Read(*d), "/s/T", "CSRF");
    EXPECT_EQ(html.find("<script"), std::string::npos) << html;
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("value=\"&quot;&gt;&lt;script&gt;alert(3)"), std::string::npos);
    EXPECT_EQ(html.find("s3cr"), std::string::npos);
    // The title is passed in raw and must be escaped by WebPage itself, while the body is already
    // markup. The page's own frame must not hold a script element either.
    const std::string page = WebPage("<script>x</script>", html);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(WebDialogPage, ReadsSheetsWithTheirTabsAndButtons) {
    // Written by hand instead of taken from a model. Pages count from 0, so page 1 is the second
    // title, whose mnemonic mark has to vanish from the tab button.
    const std::string json =
        R"({"window":4,"type":"sheet","caption":"Props","page":1,"pages":2,"contextHelp":true,)"
        R"("buttons":[{"name":"OK","enabled":true},{"name":"Apply","enabled":false}],"titles":["General","A&dvanced"],)"
        R"("current":{"dialog":12,"caption":"Adv","focus":0,"controls":[]}})";
    std::optional<WebWindow> w = ReadWindow(json);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->page, 1);
    const std::string html = RenderWindow(*w, "/s/T", "C");
    EXPECT_NE(html.find("<button name=\"tab\" value=\"1\" class=\"current\">Advanced</button>"), std::string::npos) << html;
    EXPECT_NE(html.find("<button name=\"press\" value=\"Apply\" disabled>"), std::string::npos);
    // In turn: no text, an object without fields, an array, an unknown type, a missing closing
    // brace and an invalid escape. Each must give no window instead of a partly filled one.
    for (const char* bad : {"", "{}", "[1]", R"({"window":1,"type":"menu"})", R"({"window":1,"type":"dialog")", "{\"window\":1,\"x\":\"\\q\"}"})
        EXPECT_FALSE(ReadWindow(bad)) << bad;
}

// With no error set, the form must be accepted and give exactly these inputs. Otherwise error is a
// fragment to look for in the reason, and inputs is not compared.
struct FormCase {
    const char* name;
    FormFields form;
    std::vector<WebInput> inputs;
    const char* error = nullptr;  // set: the form is refused with this reason
};

TEST(WebDialogPage, PostedFormsBecomeScriptInputsOrAreRefusedWhole) {
    auto d = EveryKind();
    // One window serves all cases: FormInputs takes it as const and only returns inputs, so no
    // case alters what the next one starts from.
    const WebWindow w = Read(*d);
    // Fields are compared with the window's present state. In the list view case alpha is clear
    // and beta checked; the post ticks only row 0, so both rows differ and each gets a "check"
    // input, which therefore toggles. The empty x20 entry shows the boxes were part of the form:
    // the first case sends no x20, and beta stays as it is.
    const FormCase cases[] = {
        {"nothing changed", {{"csrf", "x"}, {"c11", ""}, {"k15", "0"}, {"r16", "16"}, {"c18", "100"}, {"c12", ""}}, {}},
        {"typed edit and button", {{"c11", "Alice"}, {"click", "26"}}, {{11, "type", "Alice"}, {26, "click", ""}}},
        {"a new password", {{"c12", "new"}}, {{12, "type", "new"}}},
        {"check box on (hidden 0 then 1)", {{"k15", "0"}, {"k15", "1"}}, {{15, "check", "1"}}},
        {"radio", {{"r16", "17"}}, {{17, "check", "1"}}},
        {"drop-down by item data", {{"c18", "200"}}, {{18, "select", "#1"}}},
        {"type list heading row", {{"c19", "#0"}}, {{19, "select", "#0"}}},
        {"list view check toggled and row selected", {{"x20", ""}, {"x20", "0"}, {"s20", "1"}},
         {{20, "check", "#0"}, {20, "check", "#1"}, {20, "select", "#1"}}},
        {"tree item", {{"s21", "2"}}, {{21, "select", "Leaf"}}},
        {"spin", {{"spin", "14:up"}}, {{14, "spin", "up"}}},
        {"grid press", {{"grid", "24:3:17"}}, {{24, "grid-press", "3 17"}}},
        {"combo picks an item by its text", {{"c27", "known"}}, {{27, "select", "#0"}}},
        {"combo typed", {{"c27", "other"}}, {{27, "type", "other"}}},
        {"tab control", {{"tabctl", "29:1"}}, {{29, "select", "#1"}}},
        {"dialog OK", {{"press", "OK"}}, {{0, "press", "OK"}}},
        {"unknown control", {{"c99", "x"}}, {}, "no control 99"},
        {"field of another kind", {{"k11", "1"}}, {}, "has no field"},
        {"unknown field", {{"evil", "1"}}, {}, "no field"},
        {"past the limit", {{"c11", "12345678901"}}, {}, "at most 10"},
        {"letters in a number", {{"c13", "1a"}}, {}, "digits only"},
        {"item not in the list", {{"c18", "300"}}, {}, "no item"},
        // A radio value naming no button of its group checks nothing.
        {"radio of another group", {{"r16", "15"}}, {}},
        {"two buttons", {{"click", "26"}, {"spin", "14:up"}}, {}, "two buttons"},
        {"hidden control", {{"c30", "x"}}, {}, "cannot be changed"},
        {"disabled control", {{"c31", "x"}}, {}, "cannot be changed"},
        {"read-only control", {{"c32", "x"}}, {}, "read-only"},
        {"grid cell outside", {{"grid", "24:7:1"}}, {}, "no cell"},
        {"click on no button", {{"click", "11"}}, {}, "no button"},
        {"list row outside", {{"s20", "5"}}, {}, "no row"},
        {"sheet tab on a dialog", {{"tab", "0"}}, {}, "no page"},
        {"a button the dialog lacks", {{"press", "Next"}}, {}, "no button"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WebInput> inputs;
        std::string error;
        // The empty set says no grid drag is under way, which is why the grid case expects a
        // press.
        const bool ok = FormInputs(w, c.form, {}, &inputs, &error);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_TRUE(ok) << error;
            // Compares order as well as content: changed fields come before the button.
            EXPECT_EQ(inputs, c.inputs);
        }
    }
}

TEST(WebDialogPage, AGridDragIsAPressThenARelease) {
    auto d = EveryKind();
    const WebWindow w = Read(*d);
    std::vector<WebInput> inputs;
    std::string error;
    // The post looks the same as for a press; only the presence of 24 in the set turns it into a
    // release. FormInputs can't change the set, so its caller has to keep track of which grids are
    // pressed.
    ASSERT_TRUE(FormInputs(w, {{"grid", "24:2:5"}}, {24}, &inputs, &error)) << error;
    EXPECT_EQ(inputs, (std::vector<WebInput>{{24, "grid-release", "2 5"}}));
    EXPECT_NE(RenderWindow(w, "/s/T", "C", {24}).find("where the drag ends"), std::string::npos);
}

TEST(WebDialogPage, MnemonicsAreDropped) {
    EXPECT_EQ(WithoutMnemonics("&Name"), "Name");
    // The pair has to be read as one unit: it leaves a single "&", while the mark before "Close"
    // disappears.
    EXPECT_EQ(WithoutMnemonics("Save && &Close"), "Save & Close");
    // A mark at the very end has no character after it and is simply dropped.
    EXPECT_EQ(WithoutMnemonics("end&"), "end");
}

}  // namespace
}  // namespace quorvane
