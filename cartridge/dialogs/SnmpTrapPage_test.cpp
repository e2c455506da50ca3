/*
 * Drives the trap page and its two Add dialogs through a scripted user interface and checks the
 * rows, the enabled states, the message boxes and the lists stored in the profile. Pressing Add
 * opens a dialog and returns only when it has ended, so the tests first queue the inputs, button
 * presses and calls for that dialog in the script and then press Add. Afterwards they check that
 * the script was used up, that the expected box appeared and that the page's rows are right. The
 * stored lists are looked at after a direct save or after Next, since the page works on its own
 * rows until then.
 */
#include "cartridge/dialogs/SnmpTrapPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/IpAddressDialog.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TrapTypeDialog.h"
#include "platform/ini/Ini.h"
#include "platform/ui/PropertySheet.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class SnmpTrapPageTest : public qvmtest::DetailPageTest {
protected:
    // The base fixture is set up first because it provides the settings; the type set here is what
    // makes Next and the validators treat the profile as an SNMP trap monitor.
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kSnmpTrap);
    }
    // Next on the page: true when it saved and passed (no message box).
    bool NextPasses(Dialog& page) {
        // The boxes are counted before and after instead of being compared with zero, so a box
        // still waiting from an earlier step is not taken for a failure of this Next.
        const size_t boxes = script.boxes.size();
        page.Notify(0, PSN_WIZNEXT);
        return script.boxes.size() == boxes;
    }
    std::vector<std::string> Rows(Dialog& page, int list) {
        std::vector<std::string> rows;
        for (const ListItem& item : page.itemList(list)->items()) rows.push_back(item.text);
        return rows;
    }
    // Adds a trap type through the chooser: the type's row, and the
    // specific number for type 6.
    void ChooseTrapType(Dialog& page, int type, const std::string& specific = "") {
        // These inputs are only queued here; the press of Add below runs the chooser, which uses
        // them up. "#3" selects the row at index 3, and since the chooser lists the types from 0
        // in order, the row index equals the type.
        script.AddInput(kTrapTypeList, "select", "#" + std::to_string(type));
        // The number is given for type 6 only, because the chooser keeps that field disabled for
        // the row it opens with and enables it once type 6 is selected.
        if (type == kEnterpriseSpecificTrap) script.AddInput(kSpecificEdit, "type", specific);
        script.Press("OK");
        // A fatal assertion in a helper ends the helper, not the test that called it, so the
        // caller's later checks still run and may fail as well.
        ASSERT_TRUE(page.Press(kAddTrapTypeButton));
        EXPECT_TRUE(script.Finished()) << script.error();
    }
    // Expects the address dialog to accept the text at the first OK. A duplicate still passes
    // through here, because it is the page that refuses it after the dialog has closed; the caller
    // then takes the box.
    void EnterAddress(Dialog& page, const std::string& typed) {
        script.AddInput(kIpAddressEdit, "type", typed);
        script.Press("OK");
        ASSERT_TRUE(page.Press(kAddAddressButton));
        EXPECT_TRUE(script.Finished()) << script.error();
    }
};

TEST(TrapCodes, AreTheGenericTypeOrTheSpecificNumberOfAnEnterpriseTrap) {
    EXPECT_EQ(TrapCode(0), "s0");
    EXPECT_EQ(TrapCode(3), "s3");
    EXPECT_EQ(TrapCode(6, 25), "s6:25");
    int32_t type = -1, specific = -1;
    // The leading zero must not turn the number into octal: 025 is read as 25, not 21, so both
    // spellings name one trap.
    ParseTrapCode("s6:025", &type, &specific);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(specific, 25);
    // Both variables still hold 6 and 25 from the call before. The expected 4 and 0 therefore show
    // that a code without a colon also writes the specific number, rather than leaving the old
    // one.
    ParseTrapCode("s4", &type, &specific);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(specific, 0);
}

TEST(TrapSourceAddresses, OnlyFourPlainDecimalNumbersAreTakenAsTheListenerWritesThem) {
    struct Case {
        const char* typed;
        const char* stored;  // null: refused
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"192.168.10.254", "192.168.10.254"},
        {"0.0.0.0", "0.0.0.0"},
        // The broadcast address is no trap's source.
        {"255.255.255.255", nullptr},
        // Forms that would be stored as typed and never match a trap.
        {"010.1.1.1", nullptr},
        {"10.1", nullptr},
        {"10", nullptr},
        {"0x7f.0.0.1", nullptr},
        {"256.1.1.1", nullptr},
        {" 10.1.1.1", nullptr},
        {"10.1.1.1 ", nullptr},
        {"router.example.org", nullptr},
        {"::1", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The start value equals none of the expected addresses, so a call that returned true
        // without writing the address would fail the comparison below.
        std::string address = "unchanged";
        EXPECT_EQ(ParseTrapSourceAddress(c.typed, &address), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(address, c.stored);
        }
    }
}

TEST_F(SnmpTrapPageTest, TheAddressDialogRefusesABadAddressAndStaysOpenOnTheField) {
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    // The list and its Add button are disabled until the filter is switched on, so this press has
    // to come before any press of Add.
    ASSERT_TRUE(page->Press(kOnlyAddressesRadio));
    std::string dump;
    // Everything from here to the press of Add is queued and runs inside that press, while the
    // dialog is open. The text is captured there and compared after the dialog has gone.
    script.AddCall([&](Ui& u) { dump = u.DescribeText(u.Top()); });
    for (const char* bad : {"255.255.255.255", "010.1.1.1", "10.1"}) {
        script.AddInput(kIpAddressEdit, "type", bad);
        script.Press("OK");
        // The loop variable is captured by value because the call runs long after the loop has
        // ended; a reference to it would be dangling by then.
        script.AddCall([&, bad](Ui& u) {
            auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
            ASSERT_TRUE(dialog) << bad;
            EXPECT_EQ(dialog->resource(), kIpAddressDialog) << bad << ": the dialog stays open";
            EXPECT_EQ(dialog->focus(), kIpAddressEdit) << bad;
            // Taking the box in each round leaves none behind, so every bad address has to produce
            // its own message.
            EXPECT_EQ(TakeBox(), "Invalid Data: Enter a Valid IP Address") << bad;
        });
    }
    // OK is usable exactly while the edit holds a text.
    script.AddInput(kIpAddressEdit, "set", "");
    script.AddCall([&](Ui& u) {
        auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
        ASSERT_TRUE(dialog);
        // The change notice is sent by hand, so this check does not depend on whether the scripted
        // "set" sends one itself.
        dialog->Command(kIpAddressEdit, EN_CHANGE);
        EXPECT_FALSE(dialog->control(IDOK)->enabled);
    });
    script.AddInput(kIpAddressEdit, "type", "10.0.0.7");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kAddAddressButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_NE(dump.find("\"Enter an IP Address\""), std::string::npos) << dump;
    EXPECT_EQ(Rows(*page, kAddressRows), std::vector<std::string>{"10.0.0.7"});
    // The same address again is refused; the list is unchanged.
    EnterAddress(*page, "10.0.0.7");
    EXPECT_EQ(TakeBox(), "Bad Address Data: You have specified an address that has already been selected");
    EXPECT_EQ(Rows(*page, kAddressRows), std::vector<std::string>{"10.0.0.7"});
    // Cancel adds nothing.
    script.AddInput(kIpAddressEdit, "type", "10.0.0.8");
    script.Press("Cancel");
    ASSERT_TRUE(page->Press(kAddAddressButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(Rows(*page, kAddressRows), std::vector<std::string>{"10.0.0.7"});
}

TEST_F(SnmpTrapPageTest, TheChooserOffersItsRowsAndTakesOnlyADecimalSpecificNumber) {
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    ASSERT_TRUE(page->Press(kOnlyTrapTypesRadio));
    script.AddCall([&](Ui& u) {
        auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->caption(), "Select a Trap Type");
        std::vector<std::string> rows;
        for (const ListItem& item : dialog->itemList(kTrapTypeList)->items()) rows.push_back(item.text);
        EXPECT_EQ(rows, (std::vector<std::string>{"SMTP Service Started (type=0)", "SMTP Service Restarted (type=1)",
                                                  "A Link went Down (type=2)", "A Link came Up (type=3)",
                                                  "Message Failed Authentication (type=4)",
                                                  "Connection to EGP node lost (type=5)",
                                                  "Enterprise Specific (type=6)"}));
        // The chooser opens on type 0, which has no specific number, so the field and its label
        // start disabled.
        EXPECT_EQ(dialog->itemList(kTrapTypeList)->selected(), 0);
        EXPECT_FALSE(dialog->control(kSpecificEdit)->enabled);
        EXPECT_FALSE(dialog->control(kSpecificLabel)->enabled);
    });
    script.AddInput(kTrapTypeList, "select", "#6");
    script.AddCall([&](Ui& u) {
        auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
        EXPECT_TRUE(dialog->control(kSpecificEdit)->enabled);
        // Six characters allow at most 999999, which fits easily into the int32_t that
        // ParseTrapCode writes.
        EXPECT_EQ(dialog->control(kSpecificEdit)->limit, 6u);
    });
    // Empty, then a text that is no number: refused, the chooser stays open.
    for (const char* bad : {"", "12a", "-4", " 7"}) {
        script.AddInput(kSpecificEdit, "set", bad);
        script.Press("OK");
        script.AddCall([&, bad](Ui& u) {
            auto* dialog = dynamic_cast<Dialog*>(u.Find(u.Top()));
            ASSERT_TRUE(dialog) << bad;
            EXPECT_EQ(dialog->resource(), kTrapTypeDialog) << bad;
            EXPECT_EQ(dialog->focus(), kSpecificEdit) << bad;
            EXPECT_EQ(TakeBox(), "Invalid Data: Enter a Enterprise Trap Specific ID") << bad;
        });
    }
    script.AddInput(kSpecificEdit, "set", "25");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kAddTrapTypeButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(Rows(*page, kTrapTypeRows), std::vector<std::string>{"Enterprise Specific (type=6, spec=25)"});
    // 025 is the same code, refused as already listed.
    ChooseTrapType(*page, 6, "025");
    EXPECT_EQ(TakeBox(), "Bad Type Data: You have specified a trap type that has already been selected.");
    ChooseTrapType(*page, 3);
    SaveSnmpTrapPage(*page, profile);
    // The codes are saved in row order, and the refused 025 has left no second entry.
    EXPECT_EQ(Settings().SnmpTrapOidList, (TextList{"s6:25", "s3"}));
}

TEST_F(SnmpTrapPageTest, ARowReadFromTheProfileAndOneAddedNameTypeFourDifferentlyButAreOneCode) {
    // One code for each generic type, an enterprise code with its number, and s9, which lies
    // outside types 0 to 6 and so gets the row that shows the bare code.
    Settings().SnmpTrapOidList = {"s0", "s1", "s2", "s3", "s4", "s5", "s6:12", "s9"};
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    EXPECT_EQ(Rows(*page, kTrapTypeRows),
              (std::vector<std::string>{"SNMP Service Started (type=0)", "SNMP Service Restarted (type=1)",
                                        "A Link went Down (type=2)", "A Link came Up (type=3)",
                                        "Message Failed Authentication (type=4)", "Connection to EGP node lost (type=5)",
                                        "Enterprise Specific (type=6, spec=12)", "Unknown Trap Type (s9)"}));
    ASSERT_TRUE(page->Press(kOnlyTrapTypesRadio));
    // The stored row and the row that would be added have different texts for type 4, so comparing
    // texts would let it in twice. The refusal shows that the codes are compared.
    ChooseTrapType(*page, 4);
    EXPECT_EQ(TakeBox(), "Bad Type Data: You have specified a trap type that has already been selected.");
    // The stored row removed, the chooser's row shows the other text.
    ASSERT_EQ(page->ApplyInput(Input{kTrapTypeRows, "select", "#4"}), "");
    ASSERT_TRUE(page->Press(kRemoveTrapTypeButton));
    ChooseTrapType(*page, 4);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(Rows(*page, kTrapTypeRows).back(), "SNMP Message Failed Authentication (type=4)");
    ChooseTrapType(*page, 4);
    EXPECT_EQ(TakeBox(), "Bad Type Data: You have specified a trap type that has already been selected.");
    // A code the page cannot name is kept as it was read.
    SaveSnmpTrapPage(*page, profile);
    // s4 now stands last instead of fifth, because an added row goes to the end of the list and
    // saving follows the rows.
    EXPECT_EQ(Settings().SnmpTrapOidList, (TextList{"s0", "s1", "s2", "s3", "s5", "s6:12", "s9", "s4"}));
}

TEST_F(SnmpTrapPageTest, RemovingMovesTheSelectionToTheRowInItsPlaceOrTheNewLastRow) {
    Settings().EnableSNMPTrapIPFilter = true;
    Settings().SnmpTrapAddrList = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    ItemList* rows = page->itemList(kAddressRows);
    EXPECT_EQ(rows->selected(), -1);
    EXPECT_FALSE(page->control(kRemoveAddressButton)->enabled);
    // Accepts either way of ignoring the disabled button: the press is refused, or it is taken and
    // the three rows are still there.
    EXPECT_TRUE(page->Press(kRemoveAddressButton) == false || rows->size() == 3u);
    ASSERT_EQ(page->ApplyInput(Input{kAddressRows, "select", "#0"}), "");
    EXPECT_TRUE(page->control(kRemoveAddressButton)->enabled);
    ASSERT_TRUE(page->Press(kRemoveAddressButton));
    EXPECT_EQ(Rows(*page, kAddressRows), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(rows->selected(), 0) << "the row now in its place";
    // The last of two: the remaining row.
    ASSERT_EQ(page->ApplyInput(Input{kAddressRows, "select", "#1"}), "");
    ASSERT_TRUE(page->Press(kRemoveAddressButton));
    EXPECT_EQ(Rows(*page, kAddressRows), std::vector<std::string>{"10.0.0.2"});
    // Index 1 no longer exists after the removal, so the selection falls back to index 0, the new
    // last row.
    EXPECT_EQ(rows->selected(), 0);
    EXPECT_TRUE(page->control(kRemoveAddressButton)->enabled);
    // The only row: no selection, Remove disabled.
    ASSERT_TRUE(page->Press(kRemoveAddressButton));
    EXPECT_EQ(rows->size(), 0u);
    EXPECT_EQ(rows->selected(), -1);
    EXPECT_FALSE(page->control(kRemoveAddressButton)->enabled);
    // The same for trap types, whose codes go with their rows.
    Settings().SnmpTrapOidList = {"s2", "s3"};
    // The page is already open and has read its lists, so codes put into the settings now reach
    // the rows only through this call.
    FillTrapTypeList(*page, Settings().SnmpTrapOidList);
    ASSERT_TRUE(page->Press(kOnlyTrapTypesRadio));
    ASSERT_EQ(page->ApplyInput(Input{kTrapTypeRows, "select", "#1"}), "");
    ASSERT_TRUE(page->Press(kRemoveTrapTypeButton));
    EXPECT_EQ(page->itemList(kTrapTypeRows)->selected(), 0);
    TextList codes;
    SaveTrapTypeList(*page, &codes);
    // The codes are collected from the rows themselves, so this also shows that removing a row
    // took its own code, s3, and not its neighbour's.
    EXPECT_EQ(codes, TextList{"s2"});
}

TEST_F(SnmpTrapPageTest, EachFilterSwitchEnablesItsListAndItsButtons) {
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    EXPECT_EQ(page->Check(kAllTrapTypesRadio), 1);
    EXPECT_EQ(page->Check(kAllAddressesRadio), 1);
    // Both filters start off, which must disable both lists and all of their buttons.
    for (int id : {kTrapTypeRows, kAddTrapTypeButton, kRemoveTrapTypeButton, kAddressRows, kAddAddressButton,
                   kRemoveAddressButton})
        EXPECT_FALSE(page->control(id)->enabled) << id;
    ASSERT_TRUE(page->Press(kOnlyTrapTypesRadio));
    EXPECT_EQ(page->Check(kAllTrapTypesRadio), 0);
    EXPECT_TRUE(page->control(kTrapTypeRows)->enabled);
    EXPECT_TRUE(page->control(kAddTrapTypeButton)->enabled);
    EXPECT_FALSE(page->control(kRemoveTrapTypeButton)->enabled) << "no row selected";
    // The two filters are independent: switching on the one for trap types leaves the address list
    // disabled.
    EXPECT_FALSE(page->control(kAddressRows)->enabled);
    ASSERT_TRUE(page->Press(kOnlyAddressesRadio));
    EXPECT_TRUE(page->control(kAddAddressButton)->enabled);
    page->Destroy();
    // A stored switch opens the page with it on.
    Settings().EnableSNMPTrapOIDFilter = true;
    // A new page is opened because the switches are read from the profile when the page is shown.
    auto again = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    EXPECT_EQ(again->Check(kOnlyTrapTypesRadio), 1);
    EXPECT_EQ(again->Check(kOnlyAddressesRadio), 0);
}

TEST_F(SnmpTrapPageTest, AFilterOnWithAnEmptyListStopsNextAndOffAgainPassesKeepingTheList) {
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    ASSERT_TRUE(page->Press(kOnlyTrapTypesRadio));
    EXPECT_FALSE(NextPasses(*page));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must specify at least one trap type to enable trap type filtering.");
    EXPECT_EQ(page->focus(), kTrapTypeRows);
    // Trap types are checked before addresses, so this filter has to be off again for the next
    // attempt to reach the address check.
    ASSERT_TRUE(page->Press(kAllTrapTypesRadio));
    ASSERT_TRUE(page->Press(kOnlyAddressesRadio));
    EXPECT_FALSE(NextPasses(*page));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must specify at least one IP address to enable IP address filtering.");
    EXPECT_EQ(page->focus(), kAddressRows);
    ASSERT_TRUE(page->Press(kAllAddressesRadio));
    EXPECT_TRUE(NextPasses(*page));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(Settings().SnmpTrapOidList.empty());
    EXPECT_FALSE(Settings().EnableSNMPTrapOIDFilter);
    // A list is kept while its filter is off.
    ASSERT_TRUE(page->Press(kOnlyAddressesRadio));
    // This time the list has an entry when the filter is switched off, so the passing Next below
    // must store the address and the switched-off filter together.
    EnterAddress(*page, "127.0.0.1");
    ASSERT_TRUE(page->Press(kAllAddressesRadio));
    EXPECT_TRUE(NextPasses(*page));
    EXPECT_EQ(Settings().SnmpTrapAddrList, TextList{"127.0.0.1"});
    EXPECT_FALSE(Settings().EnableSNMPTrapIPFilter);
    // The whole-profile validation hands the General page's window, which
    // has no filter buttons: it passes.
    Dialog general(112, "General");
    EXPECT_TRUE(ValidateTypePage(general, profile, 0));
}

TEST_F(SnmpTrapPageTest, SavingStoresTheMonitorAsHostAndPathAndWritesTheListSections) {
    // What an earlier type of the profile left.
    Settings().SetHostName("www.example.org");
    Settings().SetHostPath("/index.html");
    Settings().SnmpTrapAddrList = {"10.9.9.9"};
    auto page = Show(kSnmpTrapDialog, SnmpTrapPageDlgProc);
    ASSERT_TRUE(page->Press(kOnlyTrapTypesRadio));
    ChooseTrapType(*page, 6, "12");
    ASSERT_TRUE(page->Press(kOnlyAddressesRadio));
    // The row is selected by its text here, not by "#" and an index.
    ASSERT_EQ(page->ApplyInput(Input{kAddressRows, "select", "10.9.9.9"}), "");
    ASSERT_TRUE(page->Press(kRemoveAddressButton));
    EnterAddress(*page, "127.0.0.1");
    // Until the page is saved the profile keeps what it had.
    EXPECT_EQ(Settings().SnmpTrapAddrList, TextList{"10.9.9.9"});
    // The trap type chosen above is so far only on the page, and its filter is on. Next can pass
    // only because the page is saved before the stored lists are checked for being empty.
    EXPECT_TRUE(NextPasses(*page));
    EXPECT_EQ(Settings().GetHostName(), kSnmpTrapHost);
    EXPECT_EQ(Settings().GetHostPath(), kSnmpTrapHost);
    EXPECT_TRUE(Settings().EnableSNMPTrapOIDFilter);
    EXPECT_TRUE(Settings().EnableSNMPTrapIPFilter);
    const std::string file = Dat("trap.amp");
    ASSERT_TRUE(Settings().Write(file));
    // The entries of a list section are numbered from l0 in list order.
    EXPECT_EQ(qv::ini::Read(file, "Monitor_SNMP_Trap_OID", "l0").value_or(""), "s6:12");
    EXPECT_EQ(qv::ini::Read(file, "Monitor_SNMP_Trap_Addr", "l0").value_or(""), "127.0.0.1");
    EXPECT_FALSE(qv::ini::Read(file, "Monitor_SNMP_Trap_Addr", "l1").has_value());
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "EnableSNMPTrapOIDFilter").value_or(""), "1");
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "HostName").value_or(""), "SNMP Trap Monitor");
}

}  // namespace
