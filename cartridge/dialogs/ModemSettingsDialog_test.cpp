// The Modem Settings dialog of a pager that calls its paging service.
#include "cartridge/dialogs/ModemSettingsDialog.h"

#include <gtest/gtest.h>

#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Runs the dialog over an owner dialog, as its real caller does. Tests queue their input and
// checks first, then call RunModemSettingsDialog, which works through the queue before it returns.
class ModemSettingsDialogTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        ASSERT_TRUE(owner.Create(&host, 0));
    }
    void TearDown() override {
        // The owner was created on the base fixture's host window, so it goes before the base is
        // torn down.
        owner.Destroy();
        DetailPageTest::TearDown();
    }
    // The top window has to be a Dialog: the cast result is dereferenced unchecked, so call this
    // only while one is open.
    Dialog& Top() { return *dynamic_cast<Dialog*>(ui.Find(ui.Top())); }
    // Queues a check to run at that point of the script. The function is copied into the step, but
    // whatever it captured by reference must still be alive when the dialog runs.
    void Look(std::function<void(Dialog&)> look) {
        script.AddCall([this, look](Ui&) { look(Top()); });
    }
    void ExpectFinished() { EXPECT_TRUE(script.Finished()) << script.error(); }

    Dialog owner{31031, "Pager Alert Profile"};
};

// The selected row's text of a list ("" for none).
std::string Chosen(Dialog& d, int id) {
    const ItemList* list = d.itemList(id);
    return list->selected() < 0 ? "" : list->items()[static_cast<size_t>(list->selected())].text;
}

// Joins the rows as "text=data;" in list order, such as "7=7;8=8;", so one comparison covers
// texts, stored numbers and order.
std::string Rows(Dialog& d, int id) {
    std::string rows;
    for (const ListItem& item : d.itemList(id)->items()) rows += item.text + "=" + std::to_string(item.data) + ";";
    return rows;
}

TEST_F(ModemSettingsDialogTest, ShowsTheStoredSettingsAndNoRowForANumberNoRowHas) {
    // Stored settings and the choices they should lead to. In the COM9 case none of the four
    // numbers has a row, so the lists stay without a choice, while the port gets a row of its own.
    struct Case {
        const char* port;
        int32_t baud, dataBits, stopBits, parity;
        const char* shown;  // port|baud|data|stop|parity
    } cases[] = {
        {"COM1", 300, 7, 2, 2, "COM1|300|7|2|Even"},
        {"com3", 19200, 8, 0, 0, "COM3|19200|8|1|None"},
        {"COM", 2400, 8, 0, 1, "COM1|2400|8|1|Odd"},  // the first port that begins with it
        {"COM9", 4800, 6, 1, 3, "COM9||||"},
        {"/dev/ttyUSB0", 9600, 7, 2, 2, "/dev/ttyUSB0|9600|7|2|Even"},
        {"", 1200, 7, 2, 2, "COM1|1200|7|2|Even"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        PagerAlert pager;
        pager.SetPortName(c.port);
        pager.SetBaudRate(c.baud);
        pager.SetDataBits(c.dataBits);
        pager.SetStopBits(c.stopBits);
        pager.SetParity(c.parity);
        pager.SetInitString("ATZ&F");
        pager.SetDialString("ATDP");
        pager.SetPreDial("9");
        pager.SetPostDial("#");
        pager.SetDialDelay(45);
        pager.SetConnectDelay(12);
        pager.SetPINDelay(3);
        Look([&c](Dialog& d) {
            EXPECT_EQ(d.caption(), "Modem Settings");
            const std::string ports = Rows(d, kModemPortList);
            // Each standard port takes seven characters, "COM1=0;", so the four of them fill the
            // first 28.
            EXPECT_EQ(ports.substr(0, 28), "COM1=0;COM2=0;COM3=0;COM4=0;");
            // Holds both ways: with the standard rows alone the length is 28 and the choice lies
            // before that (COM3 at 14); with an added port the text is longer and the choice
            // starts at 28.
            EXPECT_EQ(ports.size() > 28, ports.find(Chosen(d, kModemPortList)) >= 28) << "only another port is added";
            EXPECT_EQ(Rows(d, kModemBaudRateList), "300=300;1200=1200;2400=2400;9600=9600;19200=19200;");
            EXPECT_EQ(Rows(d, kModemDataBitsList), "7=7;8=8;");
            EXPECT_EQ(Rows(d, kModemStopBitsList), "1=0;2=2;");
            EXPECT_EQ(Rows(d, kModemParityList), "None=0;Odd=1;Even=2;");
            EXPECT_EQ(Chosen(d, kModemPortList) + "|" + Chosen(d, kModemBaudRateList) + "|" +
                          Chosen(d, kModemDataBitsList) + "|" + Chosen(d, kModemStopBitsList) + "|" +
                          Chosen(d, kModemParityList),
                      c.shown);
            EXPECT_EQ(d.Text(kModemInitStringEdit), "ATZ&F");
            EXPECT_EQ(d.Text(kModemDialStringEdit), "ATDP");
            EXPECT_EQ(d.Text(kModemDialPrefixEdit), "9");
            EXPECT_EQ(d.Text(kModemDialSuffixEdit), "#");
            EXPECT_EQ(d.Text(kModemDialDelayEdit), "45");
            EXPECT_EQ(d.Text(kModemConnectDelayEdit), "12");
            EXPECT_EQ(d.Text(kModemPinDelayEdit), "3");
        });
        script.Press("Cancel");
        EXPECT_EQ(RunModemSettingsDialog(owner, pager), 0);
        ExpectFinished();
        EXPECT_EQ(pager.GetBaudRate(), c.baud) << "Cancel stores nothing";
        // Compared with the stored spelling: "com3" was shown as COM3, but cancelling leaves the
        // lower case name in the pager.
        EXPECT_EQ(pager.GetPortName(), c.port);
    }
}

TEST_F(ModemSettingsDialogTest, OkRefusesAMissingChoiceOrADelayOutOfRangeAndStoresNothingUntilAllFit) {
    struct Case {
        const char* what;
        // Stores a number that no row has, so the list opens without a choice. Null where the
        // field is spoiled in the open dialog instead.
        void (*spoil)(PagerAlert&);
        int control;
        const char* typed;  // into control, for a delay
        const char* box;
    } cases[] = {
        {"port", nullptr, kModemPortList, nullptr, "You must choose a port."},
        {"baud", [](PagerAlert& p) { p.SetBaudRate(4800); }, kModemBaudRateList, nullptr, "You must choose a baud rate."},
        {"data", [](PagerAlert& p) { p.SetDataBits(5); }, kModemDataBitsList, nullptr,
         "You must choose a number of data bits."},
        {"stop", [](PagerAlert& p) { p.SetStopBits(1); }, kModemStopBitsList, nullptr,
         "You must choose a number of stop bits."},
        {"parity", [](PagerAlert& p) { p.SetParity(-1); }, kModemParityList, nullptr, "You must choose a parity."},
        {"timeout", nullptr, kModemDialDelayEdit, "301", "The connection timeout must be from 0 to 300 seconds."},
        {"answer", nullptr, kModemConnectDelayEdit, "", "The wait for the paging service to answer must be from 0 to 300 seconds."},
        {"pin", nullptr, kModemPinDelayEdit, "x", "The wait after the PIN must be from 0 to 300 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagerAlert pager;
        if (c.spoil) c.spoil(pager);
        // Read after spoiling, so it is the value expected at the end for the cases that do not
        // choose a new baud rate.
        const int32_t baud = pager.GetBaudRate();
        // A valid edit made before the refused OK; it shows whether anything was stored too early.
        script.AddInput(kModemInitStringEdit, "type", "AT&F");
        if (c.typed) script.AddInput(c.control, "type", c.typed);
        // The port list has a row for any stored port: clear its choice.
        if (c.control == kModemPortList) Look([](Dialog& d) { d.itemList(kModemPortList)->Select(-1); });
        script.Press("OK");
        // Runs between the two presses of OK, with the first one refused and the dialog still
        // open. The init string must still be the pager's initial "ATZ", not the typed "AT&F".
        Look([&c, &pager](Dialog& d) {
            EXPECT_FALSE(d.ended());
            EXPECT_EQ(d.focus(), c.control);
            EXPECT_EQ(pager.GetInitString(), "ATZ") << "nothing stored while a field is refused";
        });
        // Choosing the row (or typing a delay in range) lets OK through.
        if (c.typed)
            script.AddInput(c.control, "type", "300");
        else
            script.AddInput(c.control, "select", "#1");
        // The second OK belongs to the same run of the dialog, so a refusal must leave it usable.
        script.Press("OK");
        EXPECT_EQ(RunModemSettingsDialog(owner, pager), IDOK);
        ExpectFinished();
        // Exactly one message: the first OK reported a single field, and the second reported none.
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Invalid Configuration");
        EXPECT_EQ(script.boxes[0].text, c.box);
        // The script is shared by all the cases, so its boxes are emptied for the next count.
        script.boxes.clear();
        EXPECT_EQ(pager.GetInitString(), "AT&F");
        // "#1" picks the row at index 1, counted from zero, which is 1200 in the baud rate list.
        EXPECT_EQ(pager.GetBaudRate(), c.control == kModemBaudRateList ? 1200 : baud);
    }
}

TEST_F(ModemSettingsDialogTest, OkStoresEveryFieldWithTheListsItemData) {
    PagerAlert pager;
    script.AddInput(kModemPortList, "select", "COM4");
    script.AddInput(kModemBaudRateList, "select", "9600");
    script.AddInput(kModemDataBitsList, "select", "8");
    // Picks the row by its text "1"; the number stored for it is 0, as checked below.
    script.AddInput(kModemStopBitsList, "select", "1");
    script.AddInput(kModemParityList, "select", "None");
    script.AddInput(kModemInitStringEdit, "type", "AT&F&C1");
    script.AddInput(kModemDialStringEdit, "type", "ATDT");
    script.AddInput(kModemDialPrefixEdit, "type", "9,");
    script.AddInput(kModemDialSuffixEdit, "type", ",,1");
    // Zero is below the spin button's lowest value but is accepted when typed.
    script.AddInput(kModemDialDelayEdit, "type", "0");
    script.AddInput(kModemConnectDelayEdit, "type", "120");
    script.AddInput(kModemConnectDelaySpin, "spin", "up");  // the spin stops at 120
    // Above the spin button's 120 yet within the 300 that OK allows, so it has to be stored
    // unchanged.
    script.AddInput(kModemPinDelayEdit, "type", "250");
    script.Press("OK");
    EXPECT_EQ(RunModemSettingsDialog(owner, pager), IDOK);
    ExpectFinished();
    // No message box at all: every value here is within its limits.
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(pager.GetPortName(), "COM4");
    EXPECT_EQ(pager.GetBaudRate(), 9600);
    EXPECT_EQ(pager.GetDataBits(), 8);
    EXPECT_EQ(pager.GetStopBits(), 0);
    EXPECT_EQ(pager.GetParity(), 0);
    EXPECT_EQ(pager.GetInitString(), "AT&F&C1");
    EXPECT_EQ(pager.GetDialString(), "ATDT");
    EXPECT_EQ(pager.GetPreDial(), "9,");
    EXPECT_EQ(pager.GetPostDial(), ",,1");
    EXPECT_EQ(pager.GetDialDelay(), 0);
    EXPECT_EQ(pager.GetConnectDelay(), 120);
    EXPECT_EQ(pager.GetPINDelay(), 250);
}

}  // namespace
